// Tests of the code-page conversions: the Windows-1252 table and the locale's character set.
#include "platform/os/CodePage.h"

#include "OsTestSupport.h"
#include "platform/os/CommandLine.h"
#include "platform/os/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

// glibc's newlocale leaks its copy of LOCPATH on every call; only these tests set LOCPATH.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_create_sep\nleak:__argz_add_sep\n";
}

namespace {

/// Windows-1252 from 0x80 to 0x9F as published; the undefined bytes as Windows maps them.
const std::map<unsigned char, std::string> kWindows1252High = {
    {0x80, "\u20AC"}, {0x81, "\u0081"}, {0x82, "\u201A"}, {0x83, "\u0192"}, {0x84, "\u201E"},
    {0x85, "\u2026"}, {0x86, "\u2020"}, {0x87, "\u2021"}, {0x88, "\u02C6"}, {0x89, "\u2030"},
    {0x8A, "\u0160"}, {0x8B, "\u2039"}, {0x8C, "\u0152"}, {0x8D, "\u008D"}, {0x8E, "\u017D"},
    {0x8F, "\u008F"}, {0x90, "\u0090"}, {0x91, "\u2018"}, {0x92, "\u2019"}, {0x93, "\u201C"},
    {0x94, "\u201D"}, {0x95, "\u2022"}, {0x96, "\u2013"}, {0x97, "\u2014"}, {0x98, "\u02DC"},
    {0x99, "\u2122"}, {0x9A, "\u0161"}, {0x9B, "\u203A"}, {0x9C, "\u0153"}, {0x9D, "\u009D"},
    {0x9E, "\u017E"}, {0x9F, "\u0178"},
};

/// The UTF-8 text of `byte` by the published table; the rest of the code page is ISO-8859-1,
/// whose characters are U+0000 to U+00FF.
std::string Windows1252Reference(unsigned char byte) {
    if (const auto high = kWindows1252High.find(byte); high != kWindows1252High.end()) {
        return high->second;
    }
    if (byte < 0x80) {
        return std::string(1, static_cast<char>(byte));
    }
    return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}

TEST(Windows1252, EveryByteMapsBothWaysAsTheTableSays) {
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<unsigned char>(value);
        const std::string single(1, static_cast<char>(byte));
        const std::string utf8 = Windows1252Reference(byte);
        EXPECT_EQ(os::Windows1252ToUtf8(single), utf8) << "byte " << value;
        EXPECT_EQ(os::Utf8ToWindows1252(utf8), single) << "byte " << value;
    }
}

struct EncodeCase {
    std::string name;
    std::string utf8;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const EncodeCase& row) {
    return out << row.name;
}

class Utf8ToWindows1252Test : public testing::TestWithParam<EncodeCase> {};

TEST_P(Utf8ToWindows1252Test, GivesTheBytesWithQuestionMarksForTheRest) {
    EXPECT_EQ(os::Utf8ToWindows1252(GetParam().utf8), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8ToWindows1252Test,
    testing::Values(EncodeCase{"Ascii", "Tolvane-log.txt", "Tolvane-log.txt"},
                    EncodeCase{"Latin", "Caf\u00E9 \u20AC5",
                               "Caf\xE9 \x80"
                               "5"},
                    EncodeCase{"OutsideTheCodePage", "\u0141\u00F3d\u017A",
                               "?\xF3"
                               "d?"},
                    EncodeCase{"NoBestFit", "\u0101", "?"},
                    EncodeCase{"FourByteCharacterIsOneMark", "a\U0001F600b", "a?b"},
                    EncodeCase{"StrayContinuationByte", "a\x80z", "a?z"},
                    EncodeCase{"TruncatedSequence", "a\xE2\x82", "a??"},
                    EncodeCase{"OverlongSlash", "\xC0\xAF", "??"},
                    EncodeCase{"Surrogate", "\xED\xA0\x80", "???"},
                    EncodeCase{"EmbeddedNul", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& row) { return row.param.name; });

/// Runs a test under the locale `name`, found in `locales` (a LOCPATH folder) when given.
class LocaleTest : public testing::Test {
protected:
    void UseLocale(const std::string& name, const std::optional<std::string>& locales) {
        locPath_.emplace("LOCPATH", locales);
        lcAll_.emplace("LC_ALL", name);
    }

    /// Generates the ISO-8859-1 variant of en_US into the scratch folder.
    void UseGeneratedLatin1Locale() {
        const std::string target = scratch_ / "en_US.ISO-8859-1";
        const int exitCode = os::RunAndWait(
            os::JoinArguments({"localedef", "-i", "en_US", "-f", "ISO-8859-1", target}));
        ASSERT_EQ(exitCode, 0) << "localedef could not generate " << target;
        ASSERT_TRUE(std::filesystem::is_directory(target));
        UseLocale("en_US.ISO-8859-1", scratch_.Path());
    }

    ostest::ScratchFolder scratch_;
    // Declared after the folder so that the environment is restored first.
    std::optional<ostest::ScopedEnvironment> locPath_;
    std::optional<ostest::ScopedEnvironment> lcAll_;
};

TEST_F(LocaleTest, Latin1LocaleConvertsBothWays) {
    ASSERT_NO_FATAL_FAILURE(UseGeneratedLatin1Locale());
    EXPECT_EQ(os::AnsiCodePage(), "ISO-8859-1");
    EXPECT_EQ(os::ToAnsi("Gr\u00FC\u00DFe [\u20AC] \u00FF"), "Gr\xFC\xDF"
                                                             "e [?] \xFF");
    EXPECT_EQ(os::ToAnsi("bad \xC3 byte"), "bad ? byte");
    EXPECT_EQ(os::FromAnsi("\xE9t\xE9 \x80\xA0"), "\u00E9t\u00E9 \u0080\u00A0");
    std::string everyByte;
    for (int value = 1; value < 256; ++value) {
        everyByte += static_cast<char>(value);
    }
    EXPECT_EQ(os::ToAnsi(os::FromAnsi(everyByte)), everyByte);
}

TEST_F(LocaleTest, Utf8LocaleLeavesTextAsItIs) {
    UseLocale("C.UTF-8", std::nullopt);
    EXPECT_EQ(os::AnsiCodePage(), "UTF-8");
    const std::string text = "\u20AC \u00E9 \xC3 stays";
    EXPECT_EQ(os::ToAnsi(text), text);
    EXPECT_EQ(os::FromAnsi(text), text);
}

TEST_F(LocaleTest, CLocaleKeepsOnlyAscii) {
    UseLocale("C", std::nullopt);
    EXPECT_EQ(os::ToAnsi("caf\u00E9 \u20AC"), "caf? ?");
    EXPECT_EQ(os::FromAnsi("caf\xE9"), "caf?");
}

TEST_F(LocaleTest, MissingLocaleFallsBackToTheCLocale) {
    UseLocale("xx_NOWHERE.ISO-8859-1", std::nullopt);
    EXPECT_EQ(os::ToAnsi("caf\u00E9"), "caf?");
}

} // namespace
