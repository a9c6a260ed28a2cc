// The security a connection sets on its proxies: levels and, for a remote host, credentials.
// Windows only.
#include "platform/wmi/com/ProxySecurity.h"

#include "platform/os/win/WideText.h"
#include "platform/wmi/com/ComError.h"

#include <objbase.h>

namespace wmi::com {

namespace {

// WMI numbers its levels as RPC does.
static_assert(static_cast<int>(AuthenticationLevel::PacketPrivacy) ==
              RPC_C_AUTHN_LEVEL_PKT_PRIVACY);
static_assert(static_cast<int>(AuthenticationLevel::Default) == RPC_C_AUTHN_LEVEL_DEFAULT);
static_assert(static_cast<int>(ImpersonationLevel::Impersonate) == RPC_C_IMP_LEVEL_IMPERSONATE);
static_assert(static_cast<int>(ImpersonationLevel::Delegate) == RPC_C_IMP_LEVEL_DELEGATE);

ULONG Length(const std::wstring& text) {
    return static_cast<ULONG>(text.size());
}

USHORT* Units(std::wstring& text) {
    return reinterpret_cast<USHORT*>(text.data());
}

} // namespace

ProxySecurity::ProxySecurity(const Security& levels, std::string_view user,
                             std::string_view password)
    : authentication_(static_cast<DWORD>(levels.Authentication)),
      impersonation_(static_cast<DWORD>(levels.Impersonation)), user_(os::win::Widen(user)),
      // Made in place, so that no temporary copy of the password is left behind.
      password_(user.empty() ? std::wstring() : os::win::Widen(password)) {
    if (user.empty())
        return;
    // "DOMAIN\user" names the domain apart; "user@domain" goes whole as the user name.
    if (const auto slash = user_.find(L'\\'); slash != std::wstring::npos) {
        domain_ = user_.substr(0, slash);
        user_.erase(0, slash + 1);
    }
    identity_.User = Units(user_);
    identity_.UserLength = Length(user_);
    identity_.Domain = Units(domain_);
    identity_.DomainLength = Length(domain_);
    identity_.Password = Units(password_);
    identity_.PasswordLength = Length(password_);
    identity_.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    hasIdentity_ = true;
}

ProxySecurity::~ProxySecurity() {
    SecureZeroMemory(password_.data(), password_.size() * sizeof(wchar_t));
}

void ProxySecurity::Apply(IUnknown* proxy) const {
    const HRESULT result = CoSetProxyBlanket(
        proxy, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT, COLE_DEFAULT_PRINCIPAL, authentication_,
        impersonation_, hasIdentity_ ? &identity_ : nullptr, EOAC_NONE);
    // E_NOINTERFACE: the object lives in this process and has no proxy to secure.
    if (result != E_NOINTERFACE)
        ThrowIfFailed(result);
}

} // namespace wmi::com
