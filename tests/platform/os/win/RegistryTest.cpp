// The system registry through os::Registry: keys, string values, listing and deletion.
#include "platform/os/Registry.h"

#include "platform/os/Guid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace {

using os::Hive;

class RegistryTest : public testing::Test {
protected:
    void TearDown() override { registry_->DeleteKey(Hive::CurrentUser, key_); }

    std::unique_ptr<os::Registry> registry_ = os::OpenLocalRegistry();
    const std::string key_ = "Software\\Tolvane\\RegistryTest-" + os::CreateGuid(true);
};

TEST_F(RegistryTest, StringValuesMakeTheRoundTrip) {
    EXPECT_FALSE(registry_->KeyExists(Hive::CurrentUser, key_));
    EXPECT_FALSE(registry_->ReadString(Hive::CurrentUser, key_, "Name").has_value());

    const std::string text = "Käse ☕ 𝄞 \"quoted\" C:\\path";
    ASSERT_TRUE(registry_->WriteString(Hive::CurrentUser, key_ + "\\Deeper", "Name", text));
    EXPECT_TRUE(registry_->KeyExists(Hive::CurrentUser, "\\" + key_ + "\\"));
    EXPECT_EQ(registry_->ReadString(Hive::CurrentUser, key_ + "\\Deeper", "name"), text);
    EXPECT_TRUE(registry_->WriteString(Hive::CurrentUser, key_, "", "default"));
    EXPECT_EQ(registry_->ReadString(Hive::CurrentUser, key_, ""), "default");
    EXPECT_TRUE(registry_->WriteString(Hive::CurrentUser, key_, "Empty", ""));
    EXPECT_EQ(registry_->ReadString(Hive::CurrentUser, key_, "Empty"), "");

    EXPECT_TRUE(registry_->ValueExists(Hive::CurrentUser, key_, "EMPTY"));
    EXPECT_TRUE(registry_->DeleteValue(Hive::CurrentUser, key_, "Empty"));
    EXPECT_FALSE(registry_->DeleteValue(Hive::CurrentUser, key_, "Empty"));
    EXPECT_FALSE(registry_->ValueExists(Hive::CurrentUser, key_, "Empty"));
}

TEST_F(RegistryTest, ListsSubkeysSortedAndValuesInOrder) {
    for (const char* name : {"beta", "Alpha", "gamma"})
        ASSERT_TRUE(registry_->CreateKey(Hive::CurrentUser, key_ + "\\" + name));
    for (const char* name : {"Zeta", "eta", "Theta"})
        ASSERT_TRUE(registry_->WriteString(Hive::CurrentUser, key_, name, name));
    EXPECT_EQ(registry_->SubKeyNames(Hive::CurrentUser, key_),
              (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    // The system lists values in its own order: creation order on Windows, by name in wine.
    std::vector<std::string> values = registry_->ValueNames(Hive::CurrentUser, key_).value();
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"Theta", "Zeta", "eta"}));
    EXPECT_FALSE(registry_->SubKeyNames(Hive::CurrentUser, key_ + "\\Missing").has_value());
}

TEST_F(RegistryTest, DeletesWholeTreesButNeverAHive) {
    ASSERT_TRUE(registry_->WriteString(Hive::CurrentUser, key_ + "\\A\\B", "Value", "x"));
    EXPECT_TRUE(registry_->DeleteKey(Hive::CurrentUser, key_));
    EXPECT_FALSE(registry_->KeyExists(Hive::CurrentUser, key_));
    EXPECT_FALSE(registry_->DeleteKey(Hive::CurrentUser, key_));
    EXPECT_FALSE(registry_->DeleteKey(Hive::CurrentUser, ""));
    EXPECT_FALSE(registry_->DeleteKey(Hive::CurrentUser, "\\"));
    EXPECT_TRUE(registry_->KeyExists(Hive::CurrentUser, "Software"));
}

TEST_F(RegistryTest, RefusesPathsWithAnEmptyName) {
    EXPECT_FALSE(registry_->CreateKey(Hive::CurrentUser, key_ + "\\\\Inner"));
    EXPECT_FALSE(registry_->WriteString(Hive::CurrentUser, key_ + "\\\\Inner", "Name", "x"));
    EXPECT_FALSE(registry_->KeyExists(Hive::CurrentUser, key_));
}

TEST_F(RegistryTest, ReadsTheMachineHive) {
    const auto version = registry_->ReadString(
        Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion");
    ASSERT_TRUE(version.has_value());
    std::cout << "HKLM ... CurrentVersion: \"" << *version << "\"\n";
    EXPECT_FALSE(version->empty());
}

} // namespace
