// Tests of the file registry across processes, POSIX systems: writers in two processes, a writer
// killed at any point, and the default location.
#include "platform/os/RegistryFile.h"

#include "tests/platform/os/RegistryFileFixture.h"
#include "tests/platform/os/posix/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using os::Hive;

using ostest::RegistryFileTest;

TEST_F(RegistryFileTest, WritersInTwoProcessesLoseNothing) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    const char* side = child == 0 ? "child" : "parent";
    bool ok = true;
    for (int i = 0; i < 40; ++i) {
        ok = Reopen().WriteString(Hive::CurrentUser, "Shared", side + std::to_string(i), "v") && ok;
    }
    if (child == 0) {
        _exit(ok ? 0 : 1);
    }
    EXPECT_TRUE(ok);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto names = registry_.ValueNames(Hive::CurrentUser, "Shared");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->size(), 80u);
}

/// The value a crash-test writer stores for its n-th write: the number, then filler that
/// depends on it, so that a half-written state cannot pass for a whole one.
std::string CrashTestState(int n) {
    std::string state = std::to_string(n) + ":";
    for (int i = 0; i < 2000; ++i) {
        state += std::to_string((n + i) % 10) + "0123456789";
    }
    return state;
}

TEST_F(RegistryFileTest, SurvivesAWriterKilledAtAnyPoint) {
    ASSERT_TRUE(registry_.WriteString(Hive::LocalMachine, "Crash", "state", CrashTestState(0)));
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            os::RegistryFile writer(FilePath());
            for (int n = 1;; ++n) {
                writer.WriteString(Hive::LocalMachine, "Crash", "state", CrashTestState(n));
                writer.WriteString(Hive::LocalMachine, "Crash\\Sub" + std::to_string(n % 7), "n",
                                   std::to_string(n));
            }
        }
        // Let the child get well into its loop, at a different point each round.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 3));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        os::RegistryFile reader = Reopen();
        const std::optional<std::string> state =
            reader.ReadString(Hive::LocalMachine, "Crash", "state");
        ASSERT_TRUE(state) << "round " << round << ": the file does not load";
        const int n = std::stoi(state->substr(0, state->find(':')));
        EXPECT_EQ(*state, CrashTestState(n)) << "round " << round;
        // The killed writer held the lock: it must be free again.
        ASSERT_TRUE(
            reader.WriteString(Hive::LocalMachine, "Crash", "after", std::to_string(round)));
    }
}

TEST(LocalRegistry, LivesInTheUsersConfigFolder) {
    ostest::ScratchFolder scratch;
    const ostest::ScopedEnvironment configHome("XDG_CONFIG_HOME", scratch.Path());
    const std::unique_ptr<os::Registry> registry = os::OpenLocalRegistry();
    ASSERT_TRUE(registry->WriteString(Hive::LocalMachine, R"(Software\Merrowind\Brenlow)",
                                      "Version", "6.3"));
    EXPECT_EQ(os::RegistryFile(scratch / "tolvane/registry.txt")
                  .ReadString(Hive::LocalMachine, R"(SOFTWARE\Merrowind\Brenlow)", "Version"),
              "6.3");
}

} // namespace
