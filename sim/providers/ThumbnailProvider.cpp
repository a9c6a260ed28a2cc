// GetVirtualSystemThumbnailImage of the management service: a VM's screen at a requested size.
#include "platform/wmi/Error.h"
#include "sim/CimStore.h"
#include "sim/Host.h"
#include "sim/providers/VmMonitoringProviders.h"
#include "sim/providers/VmReadings.h"

namespace sim {

namespace {

constexpr std::uint32_t kInvalidParameterReturn = 32773;

} // namespace

std::uint32_t GetVirtualSystemThumbnailImage(MethodCall& call) {
    const wmi::Variant target = call.InParameter("TargetSystem");
    const wmi::Variant width = call.InParameter("WidthPixels");
    const wmi::Variant height = call.InParameter("HeightPixels");
    if (target.IsNull() || width.IsNull() || height.IsNull() || width.AsUInt64() == 0 ||
        height.AsUInt64() == 0) {
        return kInvalidParameterReturn;
    }
    std::optional<CimInstance> object;
    try {
        object = call.Store.FindInstance(target.AsString());
    } catch (const wmi::Error&) {
        return kInvalidParameterReturn;
    }
    if (!object) {
        return kInvalidParameterReturn;
    }
    // The target is a VM's setting data or, as v1 also takes it, its computer system.
    const bool system = object->ClassPtr()->IsA("CIM_ComputerSystem");
    if (!system && !object->ClassPtr()->IsA("CIM_VirtualSystemSettingData")) {
        return kInvalidParameterReturn;
    }
    // Assumption: a snapshot's setting data shows no picture (null ImageData).
    if (!system && IsSnapshotSettings(*object)) {
        return 0;
    }
    const std::string id = system ? object->Get("Name").AsString() : VmIdOfSettings(*object);
    const auto computer = FindComputerSystem(call.Store, id);
    if (!computer) {
        return kInvalidParameterReturn;
    }
    static const VmSetup kDefault;
    const VmSetup* setup = FindVmSetup(call.TheHost.Setup(), id);
    const auto picture =
        RenderThumbnail(setup != nullptr ? *setup : kDefault, StateOfSystem(call.Store, *computer),
                        static_cast<int>(width.AsUInt64()), static_cast<int>(height.AsUInt64()));
    // Assumption: a VM without a worker process returns 0 with null ImageData.
    if (picture) {
        std::vector<wmi::Variant> bytes;
        bytes.reserve(picture->size());
        for (const auto byte : *picture) {
            bytes.push_back(wmi::Variant::UInt8(byte));
        }
        call.SetOut("ImageData", wmi::Variant::Array(wmi::CimType::UInt8, std::move(bytes)));
    }
    return 0;
}

} // namespace sim
