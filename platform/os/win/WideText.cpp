// UTF-8 to and from UTF-16 at the Windows API boundary. Windows only.
#include "platform/os/win/WideText.h"

#include <climits>
#include <stdexcept>
#include <windows.h>

namespace os::win {

namespace {

int CheckedLength(std::size_t size) {
    if (size > INT_MAX)
        throw std::length_error("Text too long for the Windows API");
    return static_cast<int>(size);
}

} // namespace

std::wstring Widen(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int inLength = CheckedLength(utf8.size());
    // Without MB_ERR_INVALID_CHARS malformed bytes become U+FFFD instead of failing the call.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLength, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLength, wide.data(), length);
    return wide;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty())
        return {};
    const int inLength = CheckedLength(utf16.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), inLength, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), inLength, text.data(), length, nullptr, nullptr);
    return text;
}

} // namespace os::win
