// The Windows backend's locator (SWbemLocator) over IWbemLocator. Windows only.
#include "platform/wmi/com/ComLocator.h"

#include "platform/wmi/com/Bstr.h"
#include "platform/wmi/com/ComApartment.h"
#include "platform/wmi/com/ComError.h"
#include "platform/wmi/com/ComServices.h"
#include "platform/wmi/com/ProxySecurity.h"

#include <memory>
#include <string>

namespace wmi::com {

using Microsoft::WRL::ComPtr;

namespace {

static_assert(kConnectFlagUseMaxWait == WBEM_FLAG_CONNECT_USE_MAX_WAIT);

// An optional text argument: empty text goes as null, "not given".
BSTR OrNull(const Bstr& text) {
    return SysStringLen(text.Get()) == 0 ? nullptr : text.Get();
}

} // namespace

ComLocator::ComLocator() {
    EnsureComForThread();
    ThrowIfFailed(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWbemLocator,
                                   reinterpret_cast<void**>(locator_.GetAddressOf())));
}

ServicesPtr ComLocator::ConnectServer(const ConnectArgs& args) {
    EnsureComForThread();
    // As the scripting locator does: no server is the local computer.
    const std::string resource =
        "\\\\" + (args.Server.empty() ? std::string(".") : args.Server) + "\\" + args.Namespace;
    const Bstr user(args.User);
    Bstr password(args.Password);
    const Bstr locale(args.Locale);
    const Bstr authority(args.Authority);
    ComPtr<IWbemServices> services;
    // Assumption: as through the scripting locator, an empty user or password means the
    // caller's own account, not a blank password.
    const HRESULT result = locator_->ConnectServer(
        Bstr(resource).Get(), OrNull(user), OrNull(password), OrNull(locale), args.SecurityFlags,
        OrNull(authority), nullptr, services.GetAddressOf());
    password.Wipe();
    ThrowIfFailed(result);
    auto security = std::make_shared<const ProxySecurity>(Security_, args.User, args.Password);
    security->Apply(services.Get());
    return std::make_shared<ComServices>(std::move(services), std::move(security));
}

} // namespace wmi::com
