// Failed COM and WMI calls (HRESULT) as wmi::Error. Windows only.
#include "platform/wmi/com/ComError.h"

#include "platform/wmi/com/Bstr.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <wbemcli.h>
#include <wrl/client.h>

namespace wmi::com {

namespace {

// The text a service gives when it knows none, "Error code: 0x8004100e" (wine's answers
// only this), compared without regard to the case of the digits.
bool IsBareCode(const std::string& text, std::uint32_t code) {
    char bare[32];
    std::snprintf(bare, sizeof bare, "Error code: 0x%08x", static_cast<unsigned>(code));
    return text.size() == std::strlen(bare) && strncasecmp(text.c_str(), bare, text.size()) == 0;
}

// The service's text for the code; empty when there is none.
std::string ServiceText(HRESULT result) {
    Microsoft::WRL::ComPtr<IWbemStatusCodeText> service;
    if (FAILED(CoCreateInstance(CLSID_WbemStatusCodeText, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWbemStatusCodeText,
                                reinterpret_cast<void**>(service.GetAddressOf()))))
        return {};
    Bstr text;
    if (FAILED(service->GetErrorCodeText(result, 0, 0, text.Out())))
        return {};
    std::string utf8 = text.ToUtf8();
    // System messages end in a line break; the scripting layer hands the text over without it.
    while (!utf8.empty() && (utf8.back() == '\r' || utf8.back() == '\n'))
        utf8.pop_back();
    return utf8;
}

} // namespace

wmi::Error ErrorFromHresult(HRESULT result) {
    const auto code = static_cast<std::uint32_t>(result);
    std::string text = ServiceText(result);
    if (text.empty() || IsBareCode(text, code))
        return wmi::Error(code);
    return wmi::Error(code, std::move(text));
}

void ThrowIfFailed(HRESULT result) {
    if (FAILED(result))
        throw ErrorFromHresult(result);
}

} // namespace wmi::com
