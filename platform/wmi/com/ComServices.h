// The Windows backend's connection to one namespace of one host, over IWbemServices.
// Windows only.
#pragma once

#include "platform/wmi/Services.h"
#include "platform/wmi/com/ProxySecurity.h"

#include <memory>
#include <string_view>
#include <wbemcli.h>
#include <wrl/client.h>

namespace wmi::com {

/// An open connection (SWbemServices) over IWbemServices. Objects it returns keep it alive
/// and make their own host calls through it. Belongs to the thread that opened it.
class ComServices : public Services, public std::enable_shared_from_this<ComServices> {
public:
    ComServices(Microsoft::WRL::ComPtr<IWbemServices> services,
                std::shared_ptr<const ProxySecurity> security);

    ObjectSet ExecQuery(std::string_view query, std::string_view language = "WQL",
                        int flags = kFlagsQueryDefault) override;
    ObjectPtr Get(std::string_view path) override;
    ObjectPtr ExecMethod(std::string_view path, std::string_view method,
                         const ObjectPtr& inParameters) override;
    ObjectSet AssociatorsOf(std::string_view path, const AssociatorFilter& filter = {}) override;
    ObjectSet ReferencesTo(std::string_view path, const ReferenceFilter& filter = {}) override;
    ObjectSet InstancesOf(std::string_view className) override;
    void Delete(std::string_view path) override;

    /// An object of this connection around a WMI class object or instance.
    ObjectPtr Wrap(Microsoft::WRL::ComPtr<IWbemClassObject> object);
    /// The class object at `path` (a class name) as WMI hands it over.
    Microsoft::WRL::ComPtr<IWbemClassObject> GetClassObject(std::string_view className);
    /// Writes an instance (create or update) and returns the path WMI gives for it.
    std::string PutInstance(IWbemClassObject* instance);

private:
    ObjectSet Enumerate(Microsoft::WRL::ComPtr<IEnumWbemClassObject> enumerator);

    Microsoft::WRL::ComPtr<IWbemServices> services_;
    std::shared_ptr<const ProxySecurity> security_;
};

} // namespace wmi::com
