// Tests of the Windows-1252 code page, the same on every platform.
#include "platform/os/CodePage.h"

#include "OsTestSupport.h"
#include "platform/os/CommandLine.h"
#include "platform/os/Process.h"

#include <gtest/gtest.h>

#include <map>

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

} // namespace
