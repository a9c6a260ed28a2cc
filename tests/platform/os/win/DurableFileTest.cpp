// Atomic file replacement and file locks on the Windows file system.
#include "platform/os/DurableFile.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string Content(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST(DurableFile, ReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    const testsupport::TemporaryFolder folder;
    const std::string path = (folder.Path() / "settings.xml").string();
    ASSERT_TRUE(os::ReplaceFileAtomically(path, "first\r\nversion"));
    ASSERT_TRUE(os::ReplaceFileAtomically(path, std::string("second\0x", 8)));
    EXPECT_EQ(Content(path), std::string("second\0x", 8));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_FALSE(os::ReplaceFileAtomically((folder.Path() / "missing" / "f").string(), "x"));
}

TEST(DurableFile, LockKeepsOutOtherThreadsUntilReleased) {
    const testsupport::TemporaryFolder folder;
    const std::string path = (folder.Path() / "lock").string();
    std::atomic<bool> secondHasIt{false};
    std::thread second;
    {
        const os::FileLock first(path);
        ASSERT_TRUE(first.Locked());
        second = std::thread([&] {
            const os::FileLock lock(path);
            secondHasIt = lock.Locked();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(secondHasIt);
    }
    second.join();
    EXPECT_TRUE(secondHasIt);
}

} // namespace
