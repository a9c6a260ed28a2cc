// The ANSI code page and the system's conversions to and from it.
#include "platform/os/CodePage.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

TEST(CodePage, SystemConversionsAgreeWithTheWindows1252Table) {
    const std::string codePage = os::AnsiCodePage();
    std::cout << "AnsiCodePage: \"" << codePage << "\"\n";
    if (codePage != "windows-1252")
        GTEST_SKIP() << "the system's code page is " << codePage;
    for (const std::string text : {"Café €5", "“quoted” – ‰", "Łódź ā", "plain"}) {
        EXPECT_EQ(os::ToAnsi(text), os::Utf8ToWindows1252(text)) << text;
        EXPECT_EQ(os::FromAnsi(os::ToAnsi(text)), os::Windows1252ToUtf8(os::ToAnsi(text))) << text;
    }
    // No best fit, and one "?" for each malformed byte.
    EXPECT_EQ(os::ToAnsi("ā"), "?");
    EXPECT_EQ(os::ToAnsi("a\xC3"
                         "b\xFF\xFE"),
              "a?b??");
    EXPECT_EQ(os::FromAnsi("\x80\x93x\x94"), "€“x”");
}

} // namespace
