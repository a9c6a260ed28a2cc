// Files replaced atomically and durably, and exclusive locks, POSIX systems: fsync, rename and
// flock. Only calls available on every supported POSIX system belong here.
#include "platform/os/DurableFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view content) {
    if (path.empty()) {
        return false;
    }
    const std::string temporary = path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // The new file keeps the access rights of the one it replaces.
    struct stat old {};
    bool ok = stat(path.c_str(), &old) != 0 || fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, content) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable. The new state is in place already, so a failure here
    // only means it might not survive a power cut; it is not reported as a failed write.
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

struct FileLock::Impl {
    int fd = -1;
    bool locked = false;
};

FileLock::FileLock(const std::string& path) : impl_(std::make_unique<Impl>()) {
    impl_->fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (impl_->fd < 0) {
        return;
    }
    // flock, not fcntl locks: those belong to the process, so they would not keep out the
    // process's other threads, and closing any descriptor of the file would drop them.
    int result = 0;
    while ((result = flock(impl_->fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    impl_->locked = result == 0;
}

FileLock::~FileLock() {
    if (impl_->fd >= 0) {
        close(impl_->fd);
    }
}

bool FileLock::Locked() const {
    return impl_->locked;
}

} // namespace os
