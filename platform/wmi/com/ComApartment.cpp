// COM for the threads that use WMI: initialised by the backend itself. Windows only.
#include "platform/wmi/com/ComApartment.h"

#include "platform/wmi/com/ComError.h"

#include <mutex>
#include <objbase.h>

namespace wmi::com {

namespace {

class ThreadApartment {
public:
    ThreadApartment() {
        const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // RPC_E_CHANGED_MODE: the thread is already in another apartment, which serves as well.
        if (FAILED(result) && result != RPC_E_CHANGED_MODE)
            ThrowIfFailed(result);
        initialised_ = SUCCEEDED(result);
    }
    ~ThreadApartment() {
        if (initialised_)
            CoUninitialize();
    }
    ThreadApartment(const ThreadApartment&) = delete;
    ThreadApartment& operator=(const ThreadApartment&) = delete;

private:
    bool initialised_ = false;
};

void InitialiseProcessSecurity() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The proxies of each connection get their own levels (packet privacy and so on);
        // this sets only what the process offers by default.
        const HRESULT result =
            CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
        // RPC_E_TOO_LATE: the program (or a toolkit) has set the process's security already.
        if (FAILED(result) && result != RPC_E_TOO_LATE)
            ThrowIfFailed(result);
    });
}

} // namespace

void EnsureComForThread() {
    thread_local ThreadApartment apartment;
    InitialiseProcessSecurity();
}

} // namespace wmi::com
