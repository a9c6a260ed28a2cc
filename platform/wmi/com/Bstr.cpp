// An owned BSTR, the string type of COM calls, made from and read as UTF-8. Windows only.
#include "platform/wmi/com/Bstr.h"

#include "platform/os/win/WideText.h"

#include <cwchar>
#include <new>
#include <utility>
#include <windows.h>

namespace wmi::com {

Bstr::Bstr(std::string_view utf8) {
    std::wstring wide = os::win::Widen(utf8);
    value_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    // The text may be a password: leave no copy of it behind.
    SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    if (value_ == nullptr)
        throw std::bad_alloc();
}

Bstr::~Bstr() {
    SysFreeString(value_);
}

Bstr::Bstr(Bstr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
    if (this != &other) {
        SysFreeString(value_);
        value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
}

BSTR* Bstr::Out() {
    SysFreeString(value_);
    value_ = nullptr;
    return &value_;
}

std::string Bstr::ToUtf8() const {
    return BstrToUtf8(value_);
}

void Bstr::Wipe() {
    if (value_ != nullptr)
        SecureZeroMemory(value_, SysStringByteLen(value_));
}

std::string BstrToUtf8(BSTR text) {
    if (text == nullptr)
        return {};
    // CIM strings hold no NUL; some providers (wine's) hand over BSTRs padded with them.
    return os::win::Narrow(std::wstring_view(text, wcsnlen(text, SysStringLen(text))));
}

} // namespace wmi::com
