#include "model/SafeText.h"

#include "model/StringList.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One hostile or ordinary value and every safe form of it.
struct SafeCase {
    std::string name;
    std::string value;
    std::string wql;                 // StringAsWQLString
    std::string wqlSingle;           // WqlSingleQuoted
    std::optional<std::string> like; // WqlLikeContains
    std::string powerShell;          // PowerShellLiteral
};

void PrintTo(const SafeCase& row, std::ostream* out) {
    *out << row.name;
}

class SafeTextTest : public testing::TestWithParam<SafeCase> {};

TEST_P(SafeTextTest, WqlStringLiteral) {
    EXPECT_EQ(model::StringAsWQLString(GetParam().value), GetParam().wql);
    EXPECT_EQ(model::WqlQuoted(GetParam().value), "\"" + GetParam().wql + "\"");
}

TEST_P(SafeTextTest, WqlSingleQuotedLiteral) {
    EXPECT_EQ(model::WqlSingleQuoted(GetParam().value), GetParam().wqlSingle);
}

TEST_P(SafeTextTest, WqlLikePattern) {
    EXPECT_EQ(model::WqlLikeContains(GetParam().value), GetParam().like);
}

TEST_P(SafeTextTest, PowerShellLiteral) {
    EXPECT_EQ(model::PowerShellLiteral(GetParam().value), GetParam().powerShell);
}

TEST_P(SafeTextTest, CommaTextKeepsTheValue) {
    model::StringList list;
    list.Add(GetParam().value);
    list.Add("next");
    model::StringList readBack;
    readBack.SetCommaText(list.CommaText());
    ASSERT_EQ(readBack.Count(), 2);
    EXPECT_EQ(readBack.Strings(0), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SafeTextTest,
    testing::Values(
        SafeCase{"VMGuid", "9F222654-80B3-4C06-A2A8-42A0F6A9C9A7",
                 "9F222654-80B3-4C06-A2A8-42A0F6A9C9A7", "'9F222654-80B3-4C06-A2A8-42A0F6A9C9A7'",
                 "\"%9F222654-80B3-4C06-A2A8-42A0F6A9C9A7%\"",
                 "'9F222654-80B3-4C06-A2A8-42A0F6A9C9A7'"},
        SafeCase{"HostName", "hv-host01.corp.example", "hv-host01.corp.example",
                 "'hv-host01.corp.example'", "\"%hv-host01.corp.example%\"",
                 "'hv-host01.corp.example'"},
        SafeCase{"Blank", "Web Server 01", "Web Server 01", "'Web Server 01'",
                 "\"%Web Server 01%\"", "'Web Server 01'"},
        SafeCase{"Empty", "", "", "''", std::nullopt, "''"},
        SafeCase{"Folder", R"(C:\VMs)", R"(C:\\VMs)", R"('C:\\VMs')", R"("%C:\\VMs%")",
                 R"('C:\VMs')"},
        SafeCase{"QuotedWord", R"(say "hi")", R"(say \"hi\")", R"('say "hi"')", R"("%say \"hi\"%")",
                 R"('say "hi"')"},
        SafeCase{"Apostrophe", "O'Brien", "O'Brien", R"('O\'Brien')", R"("%O'Brien%")",
                 "'O''Brien'"},
        SafeCase{"CurlyApostrophe", "O\u2019Brien", "O\u2019Brien", "'O\u2019Brien'",
                 "\"%O\u2019Brien%\"", "'O\u2019\u2019Brien'"},
        SafeCase{"Percent", "100%", "100%", "'100%'", R"("%100[%]%")", "'100%'"},
        SafeCase{"Brackets", "a_b[1]", "a_b[1]", "'a_b[1]'", R"("%a[_]b[[]1]%")", "'a_b[1]'"},
        SafeCase{"InstanceIdPath", R"(Microsoft:9F22\Default)", R"(Microsoft:9F22\\Default)",
                 R"('Microsoft:9F22\\Default')", R"("%Microsoft:9F22\\Default%")",
                 R"('Microsoft:9F22\Default')"},
        SafeCase{"TwoBackslashesAndAQuote", R"(a\b\c"d)", R"(a\\b\\c\"d)", R"('a\\b\\c"d')",
                 R"("%a\\b\\c\"d%")", R"('a\b\c"d')"},
        SafeCase{"QuoteBreakout", R"(x" OR Name<>")", R"(x\" OR Name<>\")", R"('x" OR Name<>"')",
                 R"("%x\" OR Name<>\"%")", R"('x" OR Name<>"')"},
        SafeCase{"SingleQuoteBreakout", "x' OR 'a'='a", "x' OR 'a'='a", R"('x\' OR \'a\'=\'a')",
                 "\"%x' OR 'a'='a%\"", "'x'' OR ''a''=''a'"},
        SafeCase{"TrailingBackslash", R"(C:\VMs\)", R"(C:\\VMs\\)", R"('C:\\VMs\\')",
                 R"("%C:\\VMs\\%")", R"('C:\VMs\')"},
        SafeCase{"LikeWildcards", "100%_[a-f]^", "100%_[a-f]^", "'100%_[a-f]^'",
                 "\"%100[%][_][[]a-f]^%\"", "'100%_[a-f]^'"},
        SafeCase{"PowerShellSubexpression", "$(Stop-VM -Name *)", "$(Stop-VM -Name *)",
                 "'$(Stop-VM -Name *)'", "\"%$(Stop-VM -Name *)%\"", "'$(Stop-VM -Name *)'"},
        SafeCase{"PowerShellVariableAndBacktick", "$env:Path`n", "$env:Path`n", "'$env:Path`n'",
                 "\"%$env:Path`n%\"", "'$env:Path`n'"},
        SafeCase{"TypographicQuotes", "a\u2018b\u2019c\u201Ad\u201Be",
                 "a\u2018b\u2019c\u201Ad\u201Be", "'a\u2018b\u2019c\u201Ad\u201Be'",
                 "\"%a\u2018b\u2019c\u201Ad\u201Be%\"",
                 "'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'"},
        SafeCase{"TypographicDoubleQuotesStay", "a\u201Cb\u201D", "a\u201Cb\u201D",
                 "'a\u201Cb\u201D'", "\"%a\u201Cb\u201D%\"", "'a\u201Cb\u201D'"},
        SafeCase{"CmdInjection", "vm & del /q C:\\*", "vm & del /q C:\\\\*",
                 "'vm & del /q C:\\\\*'", "\"%vm & del /q C:\\\\*%\"", "'vm & del /q C:\\*'"},
        SafeCase{"LineBreak", "a\r\nb", "a\r\nb", "'a\r\nb'", "\"%a\r\nb%\"", "'a\r\nb'"},
        SafeCase{"NonAscii", "Caf\u00E9 \u65E5\u672C", "Caf\u00E9 \u65E5\u672C",
                 "'Caf\u00E9 \u65E5\u672C'", "\"%Caf\u00E9 \u65E5\u672C%\"",
                 "'Caf\u00E9 \u65E5\u672C'"},
        SafeCase{"MalformedUtf8", "a\xFF'", "a\xFF'", "'a\xFF\\''", "\"%a\xFF'%\"", "'a\xFF'''"}),
    [](const auto& row) { return row.param.name; });

TEST(SafeText, NulIsRefusedRatherThanCuttingTheText) {
    const std::string withNul("a\0b", 3);
    EXPECT_THROW(model::StringAsWQLString(withNul), std::invalid_argument);
    EXPECT_THROW(model::WqlSingleQuoted(withNul), std::invalid_argument);
    EXPECT_THROW(model::WqlLikeContains(withNul), std::invalid_argument);
    EXPECT_THROW(model::PowerShellLiteral(withNul), std::invalid_argument);
    EXPECT_THROW(model::CmdEchoText(withNul), std::invalid_argument);
}

struct EchoCase {
    std::string name;
    std::string line;
    std::string text; // CmdEchoText
};

void PrintTo(const EchoCase& row, std::ostream* out) {
    *out << row.name;
}

class CmdEchoTextTest : public testing::TestWithParam<EchoCase> {};

TEST_P(CmdEchoTextTest, EscapesForEcho) {
    EXPECT_EQ(model::CmdEchoText(GetParam().line), GetParam().text);
}

// The script's own lines stay exactly as the system has always written them.
INSTANTIATE_TEST_SUITE_P(
    Lines, CmdEchoTextTest,
    testing::Values(
        EchoCase{"Pipe", "Get-VM | Stop-VM", "Get-VM ^| Stop-VM"},
        EchoCase{"AllSpecials", "a^b&c|d<e>f", "a^^b^&c^|d^<e^>f"},
        EchoCase{"PipeInQuotes", R"(Write-Host "a|b" | Out-Null)",
                 R"(Write-Host "a|b" ^| Out-Null)"},
        EchoCase{"QuotedAmpersand", R"("&")", R"("&")"},
        EchoCase{"QuotedPipe", R"("a|b")", R"("a|b")"},
        EchoCase{"LoneQuote", R"(a "b)", R"(a ^"b)"},
        EchoCase{"PercentsQuotesAndAmpersand", R"(echo "%x%" & y)", R"(echo ^"%^x%^" ^& y)"},
        EchoCase{"JobGuid", R"($JobGUID = "9F222654-80B3")", R"($JobGUID = "9F222654-80B3")"},
        EchoCase{"ErrorsMarker", R"($ErrorsOut ='"Generated Errors:"')",
                 R"($ErrorsOut ='"Generated Errors:"')"},
        EchoCase{"ErrorsAppend", R"({$ErrorsOut = $ErrorsOut+',"'+$Err+'"'})",
                 R"({$ErrorsOut = $ErrorsOut+',"'+$Err+'"'})"},
        EchoCase{"Loop",
                 "While (($Job.State -match 'Running') -OR ($Job.State -match 'NotStarted'))",
                 "While (($Job.State -match 'Running') -OR ($Job.State -match 'NotStarted'))"},
        EchoCase{"Redirection", "Get-VM > C:\\out.txt 2>&1", "Get-VM ^> C:\\out.txt 2^>^&1"},
        EchoCase{"UnpairedQuote", R"(Write-Host "a & b)", R"(Write-Host ^"a ^& b)"},
        EchoCase{"UnpairedAfterPair", R"("a|b" "c|d)", R"("a|b" ^"c^|d)"},
        EchoCase{"OnePercent", "Write-Host 100% & done", "Write-Host 100% ^& done"},
        EchoCase{"OnePercentInQuotes", R"("100%")", R"("100%")"},
        EchoCase{"EnvironmentVariable", "%PATH%", "%^PATH%"},
        EchoCase{"PercentsInQuotes", R"("%USERNAME% & %COMPUTERNAME%")",
                 R"(^"%^USERNAME%^ ^& %^COMPUTERNAME%^")"},
        EchoCase{"DoublePercent", "a%%b", "a%^%b"},
        EchoCase{"PercentBeforeSpecial", "%a%|b", "%^a%^|b"},
        EchoCase{"PercentBeforeQuote", R"(%"x"%)", R"(%^"x^"%)"},
        EchoCase{"DeleteInjection", "x\" & del /q C:\\* & \"", "x\" & del /q C:\\* & \""},
        EchoCase{"DeleteInjectionUnquoted", "x & del /q C:\\*", "x ^& del /q C:\\*"},
        EchoCase{"NonAscii", "Write-Host 'Caf\u00E9' | Out-Null",
                 "Write-Host 'Caf\u00E9' ^| Out-Null"},
        EchoCase{"Empty", "", ""}),
    [](const auto& row) { return row.param.name; });

TEST(SafeText, CmdEchoTextRefusesLineBreaks) {
    EXPECT_THROW(model::CmdEchoText("a\nb"), std::invalid_argument);
    EXPECT_THROW(model::CmdEchoText("a\r"), std::invalid_argument);
}

TEST(SafeText, CmdEchoCommandLines) {
    const std::string path = R"(C:\Windows\Temp\9F222654.ps1)";
    struct Row {
        std::string line;
        bool append;
        std::string commandLine;
    };
    const std::vector<Row> rows = {
        {R"($JobGUID = "9F22")", false,
         R"(cmd /C echo $JobGUID = "9F22">C:\Windows\Temp\9F222654.ps1)"},
        {"Get-VM | Stop-VM", true,
         R"(cmd /C echo Get-VM ^| Stop-VM>>C:\Windows\Temp\9F222654.ps1)"},
        {"Start-Sleep -m 100", true,
         R"(cmd /C echo Start-Sleep -m 100>>C:\Windows\Temp\9F222654.ps1)"},
        {"$a = 1", true, R"(cmd /C >>C:\Windows\Temp\9F222654.ps1 echo $a = 1)"},
        {"2", false, R"(cmd /C >C:\Windows\Temp\9F222654.ps1 echo 2)"},
        {"", true, R"(cmd /C echo(>>C:\Windows\Temp\9F222654.ps1)"},
        {"   ", true, R"(cmd /C echo(   >>C:\Windows\Temp\9F222654.ps1)"},
        {" OFF ", true, R"(cmd /C echo( OFF >>C:\Windows\Temp\9F222654.ps1)"},
        {"on", true, R"(cmd /C echo(on>>C:\Windows\Temp\9F222654.ps1)"},
        {"/? x", true, R"(cmd /C echo(/? x>>C:\Windows\Temp\9F222654.ps1)"},
        {"online", true, R"(cmd /C echo online>>C:\Windows\Temp\9F222654.ps1)"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(model::CmdEchoCommandLine(row.line, path, row.append), row.commandLine)
            << row.line;
}

TEST(SafeText, CmdEchoCommandLinePathsAreQuotedOrRefused) {
    EXPECT_EQ(model::CmdEchoCommandLine("x", R"(D:\My Scripts\a&b.ps1)", false),
              R"(cmd /C echo x>"D:\My Scripts\a&b.ps1")");
    EXPECT_EQ(model::CmdEchoCommandLine("x 1", R"(D:\My Scripts\a.ps1)", true),
              R"(cmd /C >>"D:\My Scripts\a.ps1" echo x 1)");
    for (const std::string path : {"", R"(C:\a"b.ps1)", R"(C:\%TEMP%\a.ps1)", "C:\\a\nb.ps1"})
        EXPECT_THROW(model::CmdEchoCommandLine("x", path, false), std::invalid_argument) << path;
}

} // namespace
