// Tests of the file registry: round trips, case, deletion, bad files and concurrent writers.
#include "platform/os/RegistryFile.h"

#include "tests/platform/os/RegistryFileFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using os::Hive;
using Names = std::vector<std::string>;

using ostest::RegistryFileTest;

TEST_F(RegistryFileTest, MissingFileIsAnEmptyRegistry) {
    EXPECT_FALSE(registry_.KeyExists(Hive::LocalMachine, "Software"));
    EXPECT_TRUE(registry_.KeyExists(Hive::LocalMachine, ""));
    EXPECT_EQ(registry_.ReadString(Hive::LocalMachine, "Software", "x"), std::nullopt);
    EXPECT_EQ(registry_.SubKeyNames(Hive::LocalMachine, ""), Names{});
    EXPECT_EQ(registry_.SubKeyNames(Hive::LocalMachine, "Software"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(FilePath())) << "reading must not create the file";
}

struct HostileCase {
    std::string name;
    std::string key;
    std::string valueName;
    std::string value;
};

std::ostream& operator<<(std::ostream& out, const HostileCase& row) {
    return out << row.name;
}

class RegistryRoundTripTest : public RegistryFileTest,
                              public testing::WithParamInterface<HostileCase> {};

TEST_P(RegistryRoundTripTest, ValueComesBackFromTheFileUnchanged) {
    const HostileCase& c = GetParam();
    ASSERT_TRUE(registry_.WriteString(Hive::CurrentUser, c.key, c.valueName, c.value));
    ASSERT_TRUE(registry_.WriteString(Hive::CurrentUser, c.key, "after", "next"));
    os::RegistryFile other = Reopen();
    EXPECT_EQ(other.ReadString(Hive::CurrentUser, c.key, c.valueName), c.value);
    EXPECT_EQ(other.ValueNames(Hive::CurrentUser, c.key), (Names{c.valueName, "after"}));
    EXPECT_EQ(other.ReadString(Hive::CurrentUser, c.key, "after"), "next");
    EXPECT_FALSE(other.ValueExists(Hive::LocalMachine, c.key, c.valueName)) << "hives are apart";
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, RegistryRoundTripTest,
    testing::Values(
        HostileCase{"Plain", R"(Software\Merrowind\Tolvane)", "Version", "1.0"},
        HostileCase{"LineBreaks", "K", "two\nlines", "a\r\nb\n[HKEY_USERS\\x]\n; end\n"},
        HostileCase{"EqualsSigns", "K", "a=b", "=c=d="},
        HostileCase{"Backslashes", "K", R"(C:\path\)", R"(\\srv\share\)"},
        HostileCase{"PercentAndBrackets", "[K%41]", "%41[", "]%%"},
        HostileCase{"LooksLikeFileSyntax", "[HKEY_USERS]", "; end", "[K]"},
        HostileCase{"NonAscii", "Schl\u00FCssel\\\u041A\u043B\u044E\u0447", "W\u00E4hrung",
                    "\u20AC \u65E5\u672C \U0001F600"},
        HostileCase{"ControlCharacters", "K", "tab\tdel\x7F", std::string("nul\0bell\a", 9)},
        HostileCase{"EmptyNameAndValue", "K", "", ""},
        HostileCase{"RootOfTheHive", "", "AtRoot", "value"},
        HostileCase{"LeadingAndTrailingSeparators", R"(\A\B\)", "v", "w"}),
    [](const auto& row) { return row.param.name; });

TEST_F(RegistryFileTest, NamesAreComparedWithoutRegardToCaseAndKeepTheirCase) {
    ASSERT_TRUE(registry_.WriteString(Hive::LocalMachine, R"(Software\Merrowind)", "Version", "1"));
    EXPECT_TRUE(registry_.KeyExists(Hive::LocalMachine, R"(SOFTWARE\merrowind)"));
    EXPECT_EQ(registry_.ReadString(Hive::LocalMachine, R"(software\MERROWIND)", "VERSION"), "1");
    ASSERT_TRUE(registry_.WriteString(Hive::LocalMachine, R"(SOFTWARE\MERROWIND)", "version", "2"));
    ASSERT_TRUE(registry_.CreateKey(Hive::LocalMachine, R"(software\merrowind\Tolvane)"));
    EXPECT_EQ(registry_.ValueNames(Hive::LocalMachine, R"(Software\Merrowind)"), Names{"Version"});
    EXPECT_EQ(registry_.ReadString(Hive::LocalMachine, R"(Software\Merrowind)", "Version"), "2");
    EXPECT_EQ(registry_.SubKeyNames(Hive::LocalMachine, ""), Names{"Software"});
    EXPECT_EQ(registry_.SubKeyNames(Hive::LocalMachine, "Software"), Names{"Merrowind"});
}

TEST_F(RegistryFileTest, SubkeysAreSortedAndValuesKeepTheirOrder) {
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2"}) {
        ASSERT_TRUE(registry_.CreateKey(Hive::CurrentUser, std::string("Root\\") + name));
    }
    for (const char* name : {"z", "A", "m"}) {
        ASSERT_TRUE(registry_.WriteString(Hive::CurrentUser, "Root", name, "v"));
    }
    EXPECT_EQ(registry_.SubKeyNames(Hive::CurrentUser, "Root"),
              (Names{"Alpha", "ALPHA2", "beta", "gamma"}));
    EXPECT_EQ(registry_.ValueNames(Hive::CurrentUser, "Root"), (Names{"z", "A", "m"}));
}

TEST_F(RegistryFileTest, DeleteKeyTakesItsSubkeysAndLeavesItsSiblings) {
    ASSERT_TRUE(registry_.WriteString(Hive::LocalMachine, R"(A\B\C)", "deep", "1"));
    ASSERT_TRUE(registry_.WriteString(Hive::LocalMachine, R"(A\B)", "mid", "2"));
    ASSERT_TRUE(registry_.WriteString(Hive::LocalMachine, R"(A\D)", "sibling", "3"));
    EXPECT_TRUE(registry_.DeleteKey(Hive::LocalMachine, R"(a\b)"));
    os::RegistryFile other = Reopen();
    EXPECT_FALSE(other.KeyExists(Hive::LocalMachine, R"(A\B)"));
    EXPECT_FALSE(other.KeyExists(Hive::LocalMachine, R"(A\B\C)"));
    EXPECT_EQ(other.SubKeyNames(Hive::LocalMachine, "A"), Names{"D"});
    EXPECT_EQ(other.ReadString(Hive::LocalMachine, R"(A\D)", "sibling"), "3");
    // A key made again under the old name starts empty.
    ASSERT_TRUE(other.CreateKey(Hive::LocalMachine, R"(A\B\C)"));
    EXPECT_EQ(other.ValueNames(Hive::LocalMachine, R"(A\B\C)"), Names{});

    EXPECT_FALSE(registry_.DeleteKey(Hive::LocalMachine, R"(A\Missing)"));
    EXPECT_FALSE(registry_.DeleteKey(Hive::LocalMachine, R"(Missing\B)"));
    EXPECT_FALSE(registry_.DeleteKey(Hive::LocalMachine, ""));
    EXPECT_TRUE(registry_.KeyExists(Hive::LocalMachine, "A"));
}

TEST_F(RegistryFileTest, DeleteValueRemovesOnlyThatValue) {
    ASSERT_TRUE(registry_.WriteString(Hive::LocalMachine, "K", "keep", "1"));
    ASSERT_TRUE(registry_.WriteString(Hive::LocalMachine, "K", "drop", "2"));
    EXPECT_TRUE(registry_.ValueExists(Hive::LocalMachine, "K", "DROP"));
    EXPECT_TRUE(registry_.DeleteValue(Hive::LocalMachine, "K", "DROP"));
    EXPECT_FALSE(registry_.ValueExists(Hive::LocalMachine, "K", "drop"));
    EXPECT_FALSE(registry_.DeleteValue(Hive::LocalMachine, "K", "drop"));
    EXPECT_FALSE(registry_.DeleteValue(Hive::LocalMachine, "Missing", "keep"));
    EXPECT_EQ(Reopen().ValueNames(Hive::LocalMachine, "K"), Names{"keep"});
}

TEST_F(RegistryFileTest, PathWithAnEmptyKeyNameIsRefused) {
    EXPECT_FALSE(registry_.CreateKey(Hive::CurrentUser, R"(A\\B)"));
    EXPECT_FALSE(registry_.WriteString(Hive::CurrentUser, R"(A\\B)", "v", "w"));
    EXPECT_FALSE(registry_.KeyExists(Hive::CurrentUser, "A"));
}

struct BadFileCase {
    std::string name;
    std::string content;
};

std::ostream& operator<<(std::ostream& out, const BadFileCase& row) {
    return out << row.name;
}

class RegistryBadFileTest : public RegistryFileTest,
                            public testing::WithParamInterface<BadFileCase> {};

TEST_P(RegistryBadFileTest, GivesFailuresAndIsNeverOverwritten) {
    std::filesystem::create_directories(scratch_ / "store");
    ostest::WriteFile(FilePath(), GetParam().content);
    EXPECT_EQ(registry_.ReadString(Hive::CurrentUser, "K", "v"), std::nullopt);
    EXPECT_EQ(registry_.SubKeyNames(Hive::CurrentUser, ""), std::nullopt);
    EXPECT_FALSE(registry_.WriteString(Hive::CurrentUser, "K", "v", "w"));
    EXPECT_FALSE(registry_.CreateKey(Hive::CurrentUser, "K"));
    EXPECT_EQ(ostest::ReadFile(FilePath()), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RegistryBadFileTest,
    testing::Values(BadFileCase{"Garbage", "this is not a registry\n"}, BadFileCase{"Empty", ""},
                    BadFileCase{"NoEndLine", "; Tolvane registry 1\n[HKEY_CURRENT_USER\\K]\nv=1\n"},
                    BadFileCase{"CutInTheEndLine", "; Tolvane registry 1\n; en"},
                    BadFileCase{"TextAfterTheEnd", "; Tolvane registry 1\n; end\nv=1\n"},
                    BadFileCase{"UnknownHive", "; Tolvane registry 1\n[HKEY_NOWHERE\\K]\n; end\n"},
                    BadFileCase{"ValueBeforeAnyKey", "; Tolvane registry 1\nv=1\n; end\n"},
                    BadFileCase{"BadEscape",
                                "; Tolvane registry 1\n[HKEY_CURRENT_USER\\K]\nv=%4\n; end\n"},
                    BadFileCase{"DuplicateValue",
                                "; Tolvane registry 1\n[HKEY_CURRENT_USER\\K]\nv=1\nV=2\n; end\n"}),
    [](const auto& row) { return row.param.name; });

TEST_F(RegistryFileTest, StrayTemporaryFileIsIgnored) {
    ASSERT_TRUE(registry_.WriteString(Hive::LocalMachine, "K", "v", "good"));
    ostest::WriteFile(FilePath() + ".tmp", "; Tolvane registry 1\n[HKEY_LOCAL_MACHINE\\K]\nv=ba");
    EXPECT_EQ(Reopen().ReadString(Hive::LocalMachine, "K", "v"), "good");
    ASSERT_TRUE(registry_.WriteString(Hive::LocalMachine, "K", "w", "next"));
    EXPECT_EQ(Reopen().ReadString(Hive::LocalMachine, "K", "v"), "good");
    EXPECT_FALSE(std::filesystem::exists(FilePath() + ".tmp"));
}

TEST_F(RegistryFileTest, ConcurrentWritersInOneProcessLoseNothing) {
    // Two threads share one instance (its mutex), two have their own (the lock file).
    os::RegistryFile own1 = Reopen();
    os::RegistryFile own2 = Reopen();
    os::RegistryFile* writers[] = {&registry_, &registry_, &own1, &own2};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                EXPECT_TRUE(writers[t]->WriteString(Hive::CurrentUser, "Shared", name, name));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const auto names = Reopen().ValueNames(Hive::CurrentUser, "Shared");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->size(), 100u);
}

} // namespace
