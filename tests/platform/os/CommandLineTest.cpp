// Tests of Windows command-line quoting and splitting.
#include "platform/os/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::string>;

struct QuoteCase {
    std::string name;
    std::string argument;
    std::string quoted;
};

std::ostream& operator<<(std::ostream& out, const QuoteCase& row) {
    return out << row.name;
}

class QuoteArgumentTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteArgumentTest, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(os::QuoteArgument(GetParam().argument), GetParam().quoted);
}

TEST_P(QuoteArgumentTest, ReadsBackUnchanged) {
    EXPECT_EQ(os::SplitArguments(os::QuoteArgument(GetParam().argument)),
              Arguments{GetParam().argument});
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, QuoteArgumentTest,
    testing::Values(QuoteCase{"Plain", "abc", "abc"}, QuoteCase{"Empty", "", R"("")"},
                    QuoteCase{"Blank", "a b", R"("a b")"}, QuoteCase{"Tab", "a\tb", "\"a\tb\""},
                    QuoteCase{"LineBreak", "a\nb", "\"a\nb\""},
                    QuoteCase{"Quote", R"(a"b)", R"("a\"b")"},
                    QuoteCase{"OnlyAQuote", R"(")", R"("\"")"},
                    QuoteCase{"BackslashBeforeQuote", R"(a\"b)", R"("a\\\"b")"},
                    QuoteCase{"BackslashesWithoutQuotes", R"(C:\dir\)", R"(C:\dir\)"},
                    QuoteCase{"TrailingBackslashWithBlank", R"(C:\my dir\)", R"("C:\my dir\\")"},
                    QuoteCase{"TrailingBackslashes", R"(a b\\)", R"("a b\\\\")"},
                    QuoteCase{"InnerBackslashesStay", R"(\\srv\share x)", R"("\\srv\share x")"},
                    QuoteCase{"ShellCharacters", "$(rm);|&>*`%PATH%", "$(rm);|&>*`%PATH%"},
                    QuoteCase{"Switch", R"(Password="p w")", R"("Password=\"p w\"")"},
                    QuoteCase{"NonAscii", "\u00C5sa \u20AC", "\"\u00C5sa \u20AC\""}),
    [](const auto& row) { return row.param.name; });

struct SplitCase {
    std::string name;
    std::string text;
    Arguments arguments;
};

std::ostream& operator<<(std::ostream& out, const SplitCase& row) {
    return out << row.name;
}

class SplitArgumentsTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitArgumentsTest, ReadsAsTheCRuntime) {
    EXPECT_EQ(os::SplitArguments(GetParam().text), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitArgumentsTest,
    testing::Values(
        SplitCase{"Nothing", "", {}}, SplitCase{"OnlyBlanks", " \t ", {}},
        SplitCase{"BlanksAndTabsSeparate", " a \tb  c ", {"a", "b", "c"}},
        SplitCase{"QuotedBlanks", R"("a b c" d e)", {"a b c", "d", "e"}},
        SplitCase{"EscapedQuoteAndBackslash", R"("ab\"c" "\\" d)", {"ab\"c", "\\", "d"}},
        SplitCase{"BackslashesAlone", R"(a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
        SplitCase{"OddBackslashesBeforeQuote", R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        SplitCase{"EvenBackslashesBeforeQuote", R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
        SplitCase{"DoubledQuoteInsideQuotes", R"(a"b"" c d)", {"ab\" c d"}},
        SplitCase{"EmptyArguments", R"("" x "")", {"", "x", ""}},
        SplitCase{"UnclosedQuoteRunsToTheEnd", R"(a "b c)", {"a", "b c"}},
        SplitCase{"LineBreakIsNoSeparator", "a\nb", {"a\nb"}}),
    [](const auto& row) { return row.param.name; });

TEST(SplitCommandLine, ProgramIsReadByThePathRule) {
    EXPECT_EQ(os::SplitCommandLine(R"("C:\Program Files\a.exe" x "y z")"),
              (Arguments{R"(C:\Program Files\a.exe)", "x", "y z"}));
    // In the program, backslashes are plain and quotes only group.
    EXPECT_EQ(os::SplitCommandLine(R"("C:\dir\"a.exe b)"), (Arguments{R"(C:\dir\a.exe)", "b"}));
    EXPECT_EQ(os::SplitCommandLine("prog\targ"), (Arguments{"prog", "arg"}));
    EXPECT_EQ(os::SplitCommandLine(" prog"), (Arguments{"", "prog"}));
    EXPECT_EQ(os::SplitCommandLine(""), Arguments{});
}

TEST(JoinArguments, RoundTripsThroughSplitCommandLine) {
    const Arguments arguments = {R"(C:\Program Files\Tolvane\Pardell.exe)",
                                 "Host=\"hv01\"",
                                 "",
                                 R"(C:\trailing dir\)",
                                 R"(\\"quoted\\")",
                                 "tab\there",
                                 "\\",
                                 "\"",
                                 "; rm -rf / #"};
    const std::string line = os::JoinArguments(arguments);
    EXPECT_EQ(os::SplitCommandLine(line), arguments) << line;
}

} // namespace
