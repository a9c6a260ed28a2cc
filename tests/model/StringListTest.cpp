#include "model/StringList.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Entries(const model::StringList& list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list.Count(); ++i)
        entries.push_back(list.Strings(i));
    return entries;
}

model::StringList ListOf(const std::vector<std::string>& entries) {
    model::StringList list;
    for (const std::string& entry : entries)
        list.Add(entry);
    return list;
}

struct CommaCase {
    std::string name;
    std::vector<std::string> entries;
    std::string text;
};

void PrintTo(const CommaCase& row, std::ostream* out) {
    *out << row.name;
}

// Entries and their comma text: written exactly so, and read back to the same entries.
class CommaTextRoundTrip : public testing::TestWithParam<CommaCase> {};

TEST_P(CommaTextRoundTrip, WritesTheSystemsText) {
    EXPECT_EQ(ListOf(GetParam().entries).CommaText(), GetParam().text);
}

TEST_P(CommaTextRoundTrip, ReadsTheEntriesBack) {
    model::StringList list;
    list.SetCommaText(GetParam().text);
    EXPECT_EQ(Entries(list), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, CommaTextRoundTrip,
    testing::Values(
        CommaCase{"Plain", {"a", "b"}, "a,b"},
        CommaCase{"Blank", {"a", "b c", "d\"e"}, R"(a,"b c","d""e")"},
        CommaCase{"StageCodes", {"0", "1", "2", "3"}, "0,1,2,3"},
        CommaCase{"JobNames",
                  {"Taking Snapshot", "Restoring", "Adding Resource", "Removing Resource"},
                  R"("Taking Snapshot",Restoring,"Adding Resource","Removing Resource")"},
        CommaCase{"BootOrder",
                  {"CD/DVD", "IDE", "Network (Emulated)", "Floppy"},
                  R"x(CD/DVD,IDE,"Network (Emulated)",Floppy)x"},
        CommaCase{"NameValue",
                  {"VolumeSerial=1A2B", "VolumeText=Msft Virtual Disk"},
                  R"(VolumeSerial=1A2B,"VolumeText=Msft Virtual Disk")"},
        CommaCase{"Comma", {"a,b"}, R"("a,b")"}, CommaCase{"OnlyQuote", {"\""}, R"("""")"},
        CommaCase{"Tab", {"a\tb"}, "\"a\tb\""},
        CommaCase{"LineBreak", {"line1\r\nline2"}, "\"line1\r\nline2\""},
        CommaCase{"Nul", {std::string("a\0b", 3)}, std::string("\"a\0b\"", 5)},
        CommaCase{"LeadingBlank", {" a"}, R"(" a")"},
        CommaCase{"NonAscii", {"Caf\xC3\xA9", "\xD0\x92\xD0\x9C"}, "Caf\xC3\xA9,\xD0\x92\xD0\x9C"},
        CommaCase{"Backslash", {R"(C:\VMs\a b)"}, R"("C:\VMs\a b")"},
        CommaCase{"EmptyInTheMiddle", {"a", "", "b"}, "a,,b"},
        CommaCase{"EmptyAtTheEnd", {"a", ""}, "a,"}, CommaCase{"OneEmpty", {""}, R"("")"},
        CommaCase{"TwoEmpty", {"", ""}, ","}, CommaCase{"None", {}, ""}),
    [](const auto& row) { return row.param.name; });

// Comma texts that other writers produce (blanks as separators, stray quotes), read as the
// system reads them.
class CommaTextReading : public testing::TestWithParam<CommaCase> {};

TEST_P(CommaTextReading, SplitsAsTheSystemDoes) {
    model::StringList list;
    list.Add("old");
    list.SetCommaText(GetParam().text);
    EXPECT_EQ(Entries(list), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CommaTextReading,
    testing::Values(CommaCase{"BlanksSeparate", {"a", "b", "c", ""}, "a b , c,"},
                    CommaCase{"BlanksAroundDropped", {"a", "b"}, "  a  ,\t b  "},
                    CommaCase{"BlankBetweenCommas", {"a", "", "b"}, "a, ,b"},
                    CommaCase{"LoneComma", {"", ""}, ","}, CommaCase{"OnlyBlanks", {}, "   "},
                    CommaCase{"TextAfterClosingQuote", {"ab", "cd"}, R"("ab"cd)"},
                    CommaCase{"QuoteInsideEntry", {"a\"b"}, "a\"b"},
                    CommaCase{"UnterminatedQuote", {"a", "b,c d"}, R"(a,"b,c d)"},
                    CommaCase{"ScriptErrors",
                              {"Generated Errors:", "Cannot find \"VM1\"", "Access denied"},
                              R"("Generated Errors:","Cannot find ""VM1""","Access denied")"}),
    [](const auto& row) { return row.param.name; });

TEST(StringList, SetCommaTextDropsTheObjects) {
    model::StringList list;
    list.Add("a", 1);
    list.SetCommaText("a");
    EXPECT_FALSE(list.Objects(0).has_value());
}

TEST(StringList, IndexOfIgnoresCaseUnlessAsked) {
    model::StringList list{"Alpha", "B\xC3\xA9ta"};
    EXPECT_EQ(list.IndexOf("ALPHA"), 0);
    EXPECT_EQ(list.IndexOf("B\xC3\x89TA"), 1);
    EXPECT_EQ(list.IndexOf("Alph"), -1);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("ALPHA"), -1);
    EXPECT_EQ(list.IndexOf("Alpha"), 0);
}

TEST(StringList, InsertAndDeleteKeepObjectsWithTheirEntries) {
    model::StringList list;
    list.Add("b", std::string("object b"));
    list.Insert(0, "a", 1);
    list.Insert(2, "c");
    ASSERT_EQ(Entries(list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(*list.ObjectAs<int>(0), 1);
    EXPECT_EQ(*list.ObjectAs<std::string>(1), "object b");
    EXPECT_EQ(list.ObjectAs<int>(1), nullptr) << "a wrong type gives no object";
    EXPECT_FALSE(list.Objects(2).has_value());
    list.Delete(0);
    EXPECT_EQ(*list.ObjectAs<std::string>(0), "object b");
    list.SetString(0, "renamed");
    EXPECT_EQ(*list.ObjectAs<std::string>(0), "object b");
}

TEST(StringList, IndicesOutOfRangeThrow) {
    model::StringList list{"a"};
    EXPECT_THROW(list.Strings(1), std::out_of_range);
    EXPECT_THROW(list.Strings(-1), std::out_of_range);
    EXPECT_THROW(list.Delete(1), std::out_of_range);
    EXPECT_THROW(list.Insert(2, "x"), std::out_of_range);
    EXPECT_THROW(list.SetObject(3, 1), std::out_of_range);
    try {
        model::StringList().Names(0);
        FAIL();
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "List index out of bounds (0)");
    }
    EXPECT_EQ(Entries(list), std::vector<std::string>{"a"});
}

struct NameValueCase {
    std::string entry;
    std::string name;
    std::string value;
};

TEST(StringList, NamesAndValuesSplitAtTheFirstEqualsSign) {
    const std::vector<NameValueCase> cases = {
        {"Drive=D:", "Drive", "D:"}, {"a=b=c", "a", "b=c"}, {"=x", "", "x"}, {"x=", "x", ""},
        {"plain", "", ""},           {"", "", ""}};
    for (const NameValueCase& row : cases) {
        const model::StringList list{row.entry};
        EXPECT_EQ(list.Names(0), row.name) << row.entry;
        EXPECT_EQ(list.ValueFromIndex(0), row.value) << row.entry;
    }
}

TEST(StringList, ValuesByNameIgnoreCase) {
    model::StringList list{"plain", "Drive=D:", "drive=E:", "Path=C:\\a=b"};
    EXPECT_EQ(list.IndexOfName("DRIVE"), 1);
    EXPECT_EQ(list.Values("dRiVe"), "D:");
    EXPECT_EQ(list.Values("path"), "C:\\a=b");
    EXPECT_EQ(list.IndexOfName("plain"), -1) << "an entry without '=' has no name";
    EXPECT_EQ(list.Values("missing"), "");
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.Values("drive"), "E:");
}

TEST(StringList, SettingAValueReplacesAddsOrDeletes) {
    model::StringList list;
    list.Add("resource=old", 7);
    list.SetValue("RESOURCE", "node2");
    list.SetValue("Other", "x y");
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"RESOURCE=node2", "Other=x y"}));
    EXPECT_EQ(*list.ObjectAs<int>(0), 7) << "a replaced entry keeps its object";
    list.SetValue("resource", "");
    EXPECT_EQ(Entries(list), std::vector<std::string>{"Other=x y"});
    list.SetValue("missing", "");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_THROW(list.SetValue("a=b", "c"), std::invalid_argument);
    EXPECT_EQ(list.Count(), 1);
}

TEST(StringList, TextEndsEveryLineWithCrLf) {
    EXPECT_EQ(model::StringList({"a", "", "b"}).Text(), "a\r\n\r\nb\r\n");
    EXPECT_EQ(model::StringList().Text(), "");
}

TEST(StringList, SetTextSplitsAtEveryKindOfLineBreak) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"a\r\nb\nc\r", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\r\r", {"", ""}},
        {"\n\r", {"", ""}},
        {"single", {"single"}},
        {"", {}}};
    for (const auto& [text, lines] : cases) {
        model::StringList list{"old"};
        list.SetText(text);
        EXPECT_EQ(Entries(list), lines);
    }
}

} // namespace
