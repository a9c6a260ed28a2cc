// Files replaced atomically and durably, and exclusive locks between processes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace os {

/// Replaces the file at `path` with `content`: writes `path` + ".tmp", flushes it to disk and
/// renames it over `path`, so a crash at any point leaves either the old or the new file.
/// The caller serialises writers of one path (FileLock). False on any failure, in which case
/// the old file is untouched.
bool ReplaceFileAtomically(const std::string& path, std::string_view content);

/// An exclusive lock on the file `path` (created when missing), held from construction until
/// destruction. It excludes holders in other processes and in other threads of this one;
/// construction blocks until the lock is had. The system releases it when a process dies.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    /// False when the lock file could not be opened or locked.
    bool Locked() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace os
