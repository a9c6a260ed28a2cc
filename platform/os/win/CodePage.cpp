// The system's ANSI code page, Windows: GetACP and the system's conversions.
// Only calls available on every supported Windows version belong here.
#include "platform/os/CodePage.h"

#include "platform/os/Utf8.h"
#include "platform/os/win/WideText.h"

#include <string>
#include <windows.h>

namespace os {

namespace {

bool IsUtf8CodePage() {
    return GetACP() == CP_UTF8;
}

// UTF-16 of `utf8` with each malformed byte as "?", so it converts to "?" as the header says.
std::wstring WidenMarkingMalformed(std::string_view utf8) {
    std::string checked;
    checked.reserve(utf8.size());
    for (std::size_t position = 0; position < utf8.size();) {
        const std::size_t start = position;
        if (NextUtf8(utf8, position))
            checked.append(utf8.substr(start, position - start));
        else
            checked += '?';
    }
    return win::Widen(checked);
}

} // namespace

std::string AnsiCodePage() {
    const UINT codePage = GetACP();
    return codePage == CP_UTF8 ? "UTF-8" : "windows-" + std::to_string(codePage);
}

std::string ToAnsi(std::string_view utf8) {
    if (utf8.empty() || IsUtf8CodePage())
        return std::string(utf8);
    const std::wstring wide = WidenMarkingMalformed(utf8);
    const int inLength = static_cast<int>(wide.size());
    // No best fit: "ā" must become "?", not "a".
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), inLength,
                                           nullptr, 0, "?", nullptr);
    std::string ansi(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), inLength, ansi.data(), length,
                        "?", nullptr);
    return ansi;
}

std::string FromAnsi(std::string_view ansi) {
    if (ansi.empty() || IsUtf8CodePage())
        return std::string(ansi);
    const int inLength = static_cast<int>(ansi.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), inLength, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), inLength, wide.data(), length);
    return win::Narrow(wide);
}

} // namespace os
