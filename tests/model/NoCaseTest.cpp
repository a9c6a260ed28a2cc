#include "model/NoCase.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct NoCaseCase {
    std::string name;
    std::string a;
    std::string b;
    bool equal;
};

void PrintTo(const NoCaseCase& row, std::ostream* out) {
    *out << row.name;
}

class EqualsNoCaseTest : public testing::TestWithParam<NoCaseCase> {};

TEST_P(EqualsNoCaseTest, ComparesAsWindowsDoes) {
    EXPECT_EQ(model::EqualsNoCase(GetParam().a, GetParam().b), GetParam().equal);
    EXPECT_EQ(model::EqualsNoCase(GetParam().b, GetParam().a), GetParam().equal);
    EXPECT_EQ(model::FoldedNoCase(GetParam().a) == model::FoldedNoCase(GetParam().b),
              GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EqualsNoCaseTest,
    testing::Values(NoCaseCase{"Ascii", "Host01", "HOST01", true},
                    NoCaseCase{"Empty", "", "", true},
                    NoCaseCase{"TrailingBlank", "a", "a ", false},
                    NoCaseCase{"Prefix", "Host", "Host01", false},
                    NoCaseCase{"Latin1", "M\xC3\xBCller", "M\xC3\x9CLLER", true},
                    NoCaseCase{"LatinExtendedA", "\xC5\x81\xC3\xB3\x64\xC5\xBA",
                               "\xC5\x82\xC3\x93\x44\xC5\xB9", true},
                    NoCaseCase{"YWithDiaeresis", "\xC3\xBF", "\xC5\xB8", true},
                    NoCaseCase{"DotlessIStandsAlone", "\xC4\xB1", "I", false},
                    NoCaseCase{"Greek", "\xCE\xB1\xCF\x89", "\xCE\x91\xCE\xA9", true},
                    NoCaseCase{"Cyrillic", "\xD1\x85\xD0\xBE\xD1\x81\xD1\x82\xD1\x91",
                               "\xD0\xA5\xD0\x9E\xD0\xA1\xD0\xA2\xD0\x81", true},
                    NoCaseCase{"MultiplicationSignIsNoLetter", "\xC3\x97", "\xC3\xB7", false},
                    NoCaseCase{"MalformedBytesCompareExactly", "a\xFF", "A\xFF", true},
                    NoCaseCase{"MalformedBytesDiffer", "a\xFF", "a\xFE", false},
                    NoCaseCase{"NulIsACharacter", std::string("a\0b", 3), "a", false}),
    [](const auto& row) { return row.param.name; });

} // namespace
