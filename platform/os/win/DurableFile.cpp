// Files replaced atomically and durably, and exclusive locks between processes, Windows:
// flushed writes, MoveFileEx and LockFileEx. Only calls available on every supported Windows
// version belong here.
#include "platform/os/DurableFile.h"

#include "platform/os/win/WideText.h"

#include <windows.h>

namespace os {

namespace {

bool WriteAll(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        const DWORD chunk =
            content.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(content.size());
        DWORD written = 0;
        if (!WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0)
            return false;
        content.remove_prefix(written);
    }
    return true;
}

} // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view content) {
    if (path.empty())
        return false;
    const std::wstring target = win::Widen(path);
    const std::wstring temporary = target + L".tmp";
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = WriteAll(file, content) && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    // MOVEFILE_WRITE_THROUGH returns only once the rename is on disk.
    if (!ok || !MoveFileExW(temporary.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

struct FileLock::Impl {
    HANDLE file = INVALID_HANDLE_VALUE;
    bool locked = false;
};

FileLock::FileLock(const std::string& path) : impl_(std::make_unique<Impl>()) {
    impl_->file = CreateFileW(win::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (impl_->file == INVALID_HANDLE_VALUE)
        return;
    // A lock belongs to its handle, so it keeps out this process's other threads (each lock
    // opens its own handle) as well as other processes.
    OVERLAPPED whole{};
    impl_->locked = LockFileEx(impl_->file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
}

FileLock::~FileLock() {
    if (impl_->file != INVALID_HANDLE_VALUE)
        CloseHandle(impl_->file);
}

bool FileLock::Locked() const {
    return impl_->locked;
}

} // namespace os
