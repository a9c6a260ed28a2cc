// Conversion of UTF-8 text to and from the system's ANSI code page, and the Windows-1252 table.
#pragma once

#include <string>
#include <string_view>

namespace os {

/// The name of the system's ANSI code page: "windows-1252" and the like on Windows; elsewhere
/// the character set of the locale the environment selects (LC_ALL, LC_CTYPE, LANG), such as
/// "UTF-8", "ISO-8859-1" or "ANSI_X3.4-1968" for the C locale. Read anew on every call.
std::string AnsiCodePage();

/// `utf8` in the system's ANSI code page. A character the code page lacks, and each byte of
/// malformed UTF-8, becomes "?". No best-fit replacement ("ā" gives "?", not "a").
/// When the code page is UTF-8 the text is returned unchanged.
std::string ToAnsi(std::string_view utf8);

/// `ansi`, text in the system's ANSI code page, as UTF-8. A byte (or sequence) the code page
/// does not define becomes "?". When the code page is UTF-8 the text is returned unchanged.
std::string FromAnsi(std::string_view ansi);

/// `utf8` in Windows-1252. Characters outside the code page, and each byte of malformed UTF-8,
/// become "?". The five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
/// stand for the control characters of the same number, as Windows maps them.
///   "Café €5" => "Caf\xE9 \x80" "5"     "Łódź" => "?\xF3" "d?"
std::string Utf8ToWindows1252(std::string_view utf8);

/// `bytes` in Windows-1252 as UTF-8; every byte maps to one character.
///   "\x80" => "€"     "\x93quoted\x94" => "“quoted”"     "\x81" => U+0081
std::string Windows1252ToUtf8(std::string_view bytes);

} // namespace os
