// UTF-8 to and from UTF-16 at the Windows API boundary. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace os::win {

/// `utf8` as UTF-16. Each malformed byte becomes U+FFFD.
std::wstring Widen(std::string_view utf8);

/// `utf16` as UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

} // namespace os::win
