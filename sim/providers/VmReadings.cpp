// The readings of a VM as its host reports them, with the defaults of a world file that gives none.
#include "sim/providers/VmReadings.h"

#include "platform/bitmap/Rgb565.h"
#include "platform/wmi/ValueToText.h"
#include "sim/CimStore.h"
#include "sim/NoCase.h"
#include "sim/ObjectPathText.h"
#include "sim/OsVersion.h"
#include "sim/content/Content.h"

#include <numeric>

namespace sim {

namespace {

// Assumption: a running VM whose world file gives no picture shows a plain blue desktop.
constexpr std::uint32_t kDefaultScreen = 0x3A6EA5;

} // namespace

bool HasWorker(VmState state) {
    return state != VmState::Off && state != VmState::Saved;
}

const VmSetup* FindVmSetup(const HostSetup& host, std::string_view id) {
    // The providers pass the identifiers as the world file spells them; the exact look first
    // keeps a host of thousands of VMs quick.
    for (const VmSetup& vm : host.Vms) {
        if (vm.Id == id) {
            return &vm;
        }
    }
    for (const VmSetup& vm : host.Vms) {
        if (EqualsNoCase(vm.Id, id)) {
            return &vm;
        }
    }
    return nullptr;
}

std::uint64_t MemoryUsageMB(const VmSetup& vm, VmState state) {
    if (!HasWorker(state)) {
        return 0;
    }
    return vm.MemoryUsageMB.value_or(vm.MemoryMB);
}

std::vector<std::uint16_t> ProcessorLoads(const VmSetup& vm, VmState state) {
    std::vector<std::uint16_t> loads(vm.Processors, 0);
    if (HasWorker(state)) {
        for (std::size_t i = 0; i < loads.size() && i < vm.ProcessorLoads.size(); ++i) {
            loads[i] = vm.ProcessorLoads[i];
        }
    }
    return loads;
}

std::uint16_t MeanProcessorLoad(const VmSetup& vm, VmState state) {
    const auto loads = ProcessorLoads(vm, state);
    if (loads.empty()) {
        return 0;
    }
    const unsigned sum = std::accumulate(loads.begin(), loads.end(), 0U);
    return static_cast<std::uint16_t>(sum / loads.size());
}

std::optional<std::uint32_t> ScreenColour(const VmSetup& vm, VmState state) {
    if (!HasWorker(state) || vm.Thumbnail == "none") {
        return std::nullopt;
    }
    if (vm.Thumbnail.empty()) {
        return kDefaultScreen;
    }
    return static_cast<std::uint32_t>(std::stoul(vm.Thumbnail.substr(1), nullptr, 16));
}

std::optional<std::vector<std::uint8_t>> RenderThumbnail(const VmSetup& vm, VmState state,
                                                         int width, int height) {
    const auto colour = ScreenColour(vm, state);
    if (!colour || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    const std::uint16_t pixel = bitmap::ToRgb565({static_cast<std::uint8_t>(*colour >> 16),
                                                  static_cast<std::uint8_t>(*colour >> 8),
                                                  static_cast<std::uint8_t>(*colour)});
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2);
    for (int i = 0; i < width * height; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(pixel & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
    }
    return bytes;
}

VmState StateOfEnabledState(std::uint16_t enabledState, bool v1) {
    const Generation generation = v1 ? Generation::V1 : Generation::V2;
    for (const VmState state :
         {VmState::Running, VmState::Off, VmState::Saved, VmState::Paused, VmState::Starting,
          VmState::Stopping, VmState::Saving, VmState::Pausing, VmState::Resuming}) {
        if (EnabledStateOf(state, generation) == enabledState) {
            return state;
        }
    }
    return VmState::Off;
}

std::string VmIdOfSettings(const CimInstance& settings) {
    const char* key = settings.Class().FindProperty("VirtualSystemIdentifier")
                          ? "VirtualSystemIdentifier"
                          : "SystemName";
    const auto& value = settings.Get(key);
    return value.IsNull() || value.IsEmpty() ? std::string() : value.AsString();
}

bool IsSnapshotSettings(const CimInstance& settings) {
    const auto& type = settings.Get("VirtualSystemType");
    if (type.Type() == wmi::CimType::String) {
        return type.AsString().find("Snapshot") != std::string::npos;
    }
    return settings.Class().FindProperty("SettingType") != nullptr &&
           wmi::ValueToText(settings.Get("SettingType")) == "5";
}

std::optional<CimInstance> FindComputerSystem(const CimStore& store, std::string_view id) {
    // By path, not by enumeration: a summary of every VM stays linear in the VMs.
    for (const char* className : {"Msvm_ComputerSystem", "Msvm_PlannedComputerSystem"}) {
        if (store.FindClass(className) == nullptr) {
            continue;
        }
        const std::string path =
            FormatRelPath(className, {{"CreationClassName", className}, {"Name", std::string(id)}});
        if (auto system = store.FindInstance(path)) {
            return system;
        }
    }
    return std::nullopt;
}

VmState StateOfSystem(const CimStore& store, const CimInstance& system) {
    const bool v1 = EqualsNoCase(store.Namespace(), kVirtualizationV1Namespace);
    const auto& enabled = system.Get("EnabledState");
    if (enabled.IsNull() || enabled.IsEmpty()) {
        return VmState::Off;
    }
    return StateOfEnabledState(static_cast<std::uint16_t>(enabled.AsUInt64()), v1);
}

} // namespace sim
