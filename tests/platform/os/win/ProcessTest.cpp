// Starting processes on Windows: exit codes, time-outs, working folders and the shell.
#include "platform/os/Process.h"

#include "platform/os/CommandLine.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits (bounded) for a file a started process writes.
bool AppearsSoon(const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(path) && std::filesystem::file_size(path) > 0)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(Process, RunAndWaitGivesTheExitCodeOrEndsTheProcessAtTheTimeOut) {
    EXPECT_EQ(os::RunAndWait("cmd.exe /c exit 3"), 3);
    EXPECT_EQ(os::RunAndWait("cmd.exe /c exit 0", 20s), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(os::RunAndWait("ping.exe -n 60 127.0.0.1", 300ms), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_EQ(os::RunAndWait("no-such-program-here.exe"), -1);
}

TEST(Process, StartedProgramsRunOnTheirOwn) {
    const testsupport::TemporaryFolder folder;
    const auto run = folder.Path() / "run.txt";
    const auto started = folder.Path() / "started.txt";
    ASSERT_TRUE(os::RunProcess("cmd.exe /c echo run> " + os::QuoteArgument(run.string())));
    ASSERT_TRUE(os::StartProgram("cmd.exe /c echo started> " + os::QuoteArgument(started.string()),
                                 os::WindowShow::Hidden));
    EXPECT_TRUE(AppearsSoon(run));
    EXPECT_TRUE(AppearsSoon(started));
    EXPECT_FALSE(os::RunProcess("no-such-program-here.exe"));
    // WinExec takes the ANSI code page: a line it cannot carry is refused, not mangled.
    EXPECT_FALSE(os::StartProgram("cmd.exe /c echo ☕"));
}

TEST(Process, ShellOpenRunsProgramsInTheWorkingFolder) {
    const testsupport::TemporaryFolder folder;
    ASSERT_TRUE(os::ShellOpen("cmd.exe", "/c echo shell> here.txt", folder.Path().string(),
                              os::WindowShow::Hidden));
    EXPECT_TRUE(AppearsSoon(folder.Path() / "here.txt"));
    EXPECT_FALSE(os::ShellOpen("no-such-program-here.exe"));
    EXPECT_FALSE(os::ShellOpen(""));
}

} // namespace
