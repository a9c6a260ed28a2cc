// ModifyServiceSettings of the management service: the host's default folders for new VMs.
#include "platform/wmi/Error.h"
#include "sim/CimStore.h"
#include "sim/CimXml.h"
#include "sim/providers/VmMonitoringProviders.h"

namespace sim {

namespace {

constexpr const char* kSettingsClass = "Msvm_VirtualSystemManagementServiceSettingData";

} // namespace

std::uint32_t ModifyServiceSettings(MethodCall& call) {
    const wmi::Variant text = call.InParameter("SettingData");
    if (text.IsNull()) {
        return 32773;
    }
    // Strict CIM-XML: text built wrong fails here as on a real host.
    const CimInstance changes = InstanceFromCimXml(call.Store, text.AsString());
    if (!changes.ClassPtr()->IsA(kSettingsClass)) {
        throw wmi::Error(wmi::kInvalidParameter);
    }
    auto stored = call.Store.Enumerate(kSettingsClass);
    if (stored.empty()) {
        throw wmi::Error(wmi::kNotFound);
    }
    CimInstance& settings = stored.back();
    // Assumption: properties the text leaves null keep their values; InstanceID picks nothing.
    for (std::size_t i = 0; i < changes.Values().size(); ++i) {
        const auto& property = changes.Class().Properties[i];
        const auto& value = changes.Values()[i];
        if (!value.IsNull() && !value.IsEmpty() && !property.IsKey) {
            settings.Set(property.Name, value);
        }
    }
    call.Store.UpdateInstance(settings);
    return 0;
}

} // namespace sim
