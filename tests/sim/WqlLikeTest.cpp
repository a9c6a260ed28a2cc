// LIKE patterns on their own: runs that need backtracking, sets, ranges, case and UTF-8.
#include "sim/WqlLike.h"

#include "platform/wmi/Error.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

struct LikeCase {
    std::string name;
    std::string pattern;
    std::string text;
    bool matches;
};

class WqlLikeTest : public testing::TestWithParam<LikeCase> {};

TEST_P(WqlLikeTest, MatchesAsWqlDoes) {
    EXPECT_EQ(WqlLikePattern(GetParam().pattern).Matches(GetParam().text), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, WqlLikeTest,
    testing::Values(LikeCase{"Exact", "abc", "ABC", true}, LikeCase{"Longer", "abc", "abcd", false},
                    LikeCase{"EmptyPattern", "", "", true}, LikeCase{"EmptyText", "%", "", true},
                    LikeCase{"RunNeedsBacktracking", "%a%b", "aaxab", true},
                    LikeCase{"RunBacktracksToTheEnd", "%ab", "abab", true},
                    LikeCase{"RunWithoutEnd", "%a%b", "aaxa", false},
                    LikeCase{"UnderscoreIsOne", "a_c", "ac", false},
                    LikeCase{"UnderscoreInRun", "%_x", "x", false},
                    LikeCase{"RangeWithoutCase", "[A-C]x", "bX", true},
                    LikeCase{"NegatedSet", "[^abc]%", "a1", false},
                    LikeCase{"SetOfSpecials", "[%_]", "%", true},
                    LikeCase{"DashAtTheEnd", "[a-]", "-", true},
                    LikeCase{"Utf8IsOneCharacter", "_b",
                             "\xC3\xA9"
                             "b",
                             true},
                    LikeCase{"Utf8InRange", "[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true}),
    [](const auto& row) { return row.param.name; });

TEST(WqlLike, MalformedSetsAreInvalidQueries) {
    for (const std::string pattern : {"[abc", "[]", "[^]", "[c-a]"}) {
        try {
            WqlLikePattern{pattern};
            ADD_FAILURE() << pattern;
        } catch (const wmi::Error& error) {
            EXPECT_EQ(error.Code(), wmi::kInvalidQuery) << pattern;
        }
    }
}

} // namespace
} // namespace sim
