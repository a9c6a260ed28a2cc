// The program's folder and the user's application-data folders.
#include "platform/os/Folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace {

TEST(Folders, NameExistingFoldersWithATrailingSeparator) {
    const std::string program = os::ProgramFolder();
    const std::string appData = os::AppDataFolder();
    std::cout << "ProgramFolder: \"" << program << "\", AppDataFolder: \"" << appData << "\"\n";
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '\\');
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(program + "OsWinTest.exe")));
    ASSERT_FALSE(appData.empty());
    EXPECT_EQ(appData.back(), '\\');
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(appData)));
    EXPECT_EQ(os::ConfigFolder(), appData + "tolvane\\");
}

} // namespace
