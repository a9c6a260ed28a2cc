// A folder of its own for a test, removed with everything in it at the end.
#pragma once

#include <filesystem>

namespace testsupport {

/// Creates a new, empty folder under the system's temporary folder; the destructor removes it
/// with its contents. Throws std::filesystem::filesystem_error when it cannot be created.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace testsupport
