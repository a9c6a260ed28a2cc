// Tests of the program's and the user's folders.
#include "platform/os/Folders.h"

#include "tests/platform/os/OsTestSupport.h"
#include "tests/platform/os/posix/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(Folders, ProgramFolderHoldsTheRunningProgram) {
    const std::string folder = os::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "PosixFoldersTest")) << folder;
}

struct AppDataCase {
    std::string name;
    std::optional<std::string> configHome;
    std::optional<std::string> home;
    std::string appData;
};

std::ostream& operator<<(std::ostream& out, const AppDataCase& row) {
    return out << row.name;
}

class AppDataFolderTest : public testing::TestWithParam<AppDataCase> {};

TEST_P(AppDataFolderTest, FollowsTheXdgRules) {
    const ostest::ScopedEnvironment configHome("XDG_CONFIG_HOME", GetParam().configHome);
    const ostest::ScopedEnvironment home("HOME", GetParam().home);
    EXPECT_EQ(os::AppDataFolder(), GetParam().appData);
    EXPECT_EQ(os::ConfigFolder(), GetParam().appData + "tolvane/");
}

INSTANTIATE_TEST_SUITE_P(
    Environments, AppDataFolderTest,
    testing::Values(AppDataCase{"ConfigHome", "/srv/config", "/home/ann", "/srv/config/"},
                    AppDataCase{"ConfigHomeWithSlash", "/srv/config/", "/home/ann", "/srv/config/"},
                    AppDataCase{"NoConfigHome", std::nullopt, "/home/ann", "/home/ann/.config/"},
                    AppDataCase{"EmptyConfigHome", "", "/home/ann/", "/home/ann/.config/"},
                    AppDataCase{"RelativeConfigHomeIsIgnored", "config", "/home/ann",
                                "/home/ann/.config/"}),
    [](const auto& row) { return row.param.name; });

TEST(Folders, WithoutHomeTheAccountsHomeFolderServes) {
    const ostest::ScopedEnvironment configHome("XDG_CONFIG_HOME", std::nullopt);
    const ostest::ScopedEnvironment home("HOME", std::nullopt);
    const std::string folder = os::AppDataFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_TRUE(folder.ends_with("/.config/")) << folder;
}

} // namespace
