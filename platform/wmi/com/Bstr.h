// An owned BSTR, the string type of COM calls, made from and read as UTF-8. Windows only.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <windows.h>

namespace wmi::com {

/// A BSTR that frees itself. COM calls that cross a process need real BSTRs (their length is
/// marshalled), never plain wide-character pointers.
class Bstr {
public:
    Bstr() = default;
    /// A BSTR holding `utf8`; empty text gives an empty, non-null BSTR. Throws std::bad_alloc.
    explicit Bstr(std::string_view utf8);
    ~Bstr();
    Bstr(Bstr&& other) noexcept;
    Bstr& operator=(Bstr&& other) noexcept;
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR Get() const { return value_; }
    /// Frees the held text and gives the slot an out-parameter fills.
    BSTR* Out();
    /// The text as UTF-8, up to its first NUL; empty for a null BSTR.
    std::string ToUtf8() const;
    /// Gives the BSTR up to a new owner (a VARIANT).
    BSTR Release() { return std::exchange(value_, nullptr); }
    /// Overwrites the text with zeros (for passwords) before it is freed.
    void Wipe();

private:
    BSTR value_ = nullptr;
};

/// The UTF-8 text of a BSTR someone else owns, up to its first NUL; empty for null.
std::string BstrToUtf8(BSTR text);

} // namespace wmi::com
