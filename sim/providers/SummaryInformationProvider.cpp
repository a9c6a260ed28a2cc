// GetSummaryInformation of the management service: the summary of VMs and snapshots.
#include "platform/wmi/Error.h"
#include "platform/wmi/ValueToText.h"
#include "sim/CimStore.h"
#include "sim/Host.h"
#include "sim/providers/EmbeddedInstance.h"
#include "sim/providers/VmMonitoringProviders.h"
#include "sim/providers/VmReadings.h"

#include <string>

namespace sim {

namespace {

using wmi::CimType;
using wmi::Variant;

constexpr std::uint32_t kInvalidParameterReturn = 32773;

// A VM the world file does not describe (one made by a method) reads as a default one.
const VmSetup& SetupOrDefault(const Host& host, const std::string& id) {
    static const VmSetup kDefault;
    const VmSetup* setup = FindVmSetup(host.Setup(), id);
    return setup != nullptr ? *setup : kDefault;
}

struct Subject {
    const CimInstance& Settings;
    const std::optional<CimInstance>& System; // the VM's; unset for a missing VM
    const VmSetup& Setup;
    VmState State;
    bool Snapshot;
    const CimStore& Store;
};

std::string NotesText(const CimInstance& settings) {
    const auto& notes = settings.Get("Notes");
    if (notes.IsArray()) {
        std::string text;
        for (const auto& line : notes.AsArray()) {
            text += (text.empty() ? "" : "\n") + line.AsString();
        }
        return text;
    }
    return notes.IsNull() || notes.IsEmpty() ? std::string() : notes.AsString();
}

Variant Snapshots(const Subject& subject) {
    std::vector<Variant> snapshots;
    const std::string id = VmIdOfSettings(subject.Settings);
    for (auto& settings : subject.Store.Enumerate("Msvm_VirtualSystemSettingData", false)) {
        if (IsSnapshotSettings(settings) && EqualsNoCase(VmIdOfSettings(settings), id)) {
            snapshots.push_back(Variant::Object(MakeEmbeddedObject(std::move(settings))));
        }
    }
    return snapshots.empty() ? Variant::Null() : Variant::Array(CimType::Object, snapshots);
}

Variant LoadHistory(std::uint16_t load) {
    // The host keeps the previous 100 samples. Assumption: a steady load, so every sample is
    // the current one.
    return Variant::Array(CimType::UInt16, std::vector<Variant>(100, Variant::UInt16(load)));
}

// The value of one code, or nullopt for a code that reads nothing for this subject.
std::optional<std::pair<const char*, Variant>> Reading(const Subject& subject, std::uint32_t code) {
    const VmSetup& vm = subject.Setup;
    const VmState state = subject.State;
    switch (code) {
    case 1:
        return {{"ElementName", subject.Settings.Get("ElementName")}};
    case 2:
        return {{"CreationTime", subject.Settings.Get("CreationTime")}};
    case 3:
        return {{"Notes", Variant(NotesText(subject.Settings))}};
    case 4:
        return {{"NumberOfProcessors", Variant::UInt16(static_cast<std::uint16_t>(vm.Processors))}};
    case 5:
    case 6:
    case 7: {
        const int scale = code == 5 ? 1 : code == 6 ? 2 : 4;
        const auto picture =
            subject.Snapshot ? std::nullopt : RenderThumbnail(vm, state, 80 * scale, 60 * scale);
        if (!picture) {
            return {{"ThumbnailImage", Variant::Null()}};
        }
        std::vector<Variant> bytes;
        bytes.reserve(picture->size());
        for (const auto byte : *picture) {
            bytes.push_back(Variant::UInt8(byte));
        }
        return {{"ThumbnailImage", Variant::Array(CimType::UInt8, std::move(bytes))}};
    }
    case 107:
        return {{"Snapshots", Snapshots(subject)}};
    default:
        break;
    }
    // 100 to 199 concern VMs only; a snapshot's entry leaves them null.
    if (subject.Snapshot || !subject.System || code < 100 || code > 199) {
        return std::nullopt;
    }
    const CimInstance& system = *subject.System;
    const bool worker = HasWorker(state);
    switch (code) {
    case 100:
        return {{"EnabledState", system.Get("EnabledState")}};
    case 101:
        return {{"ProcessorLoad", Variant::UInt16(MeanProcessorLoad(vm, state))}};
    case 102:
        return {{"ProcessorLoadHistory", LoadHistory(MeanProcessorLoad(vm, state))}};
    case 103:
        return {{"MemoryUsage", Variant::UInt64(MemoryUsageMB(vm, state))}};
    case 104:
        // Assumption: a VM without a worker process reports no heartbeat (null).
        return {{"Heartbeat", worker ? Variant::UInt16(vm.Heartbeat) : Variant::Null()}};
    case 105: {
        const Variant onTime = system.Get("OnTimeInMilliseconds");
        const std::uint64_t uptime = !worker           ? 0
                                     : vm.UptimeMs     ? *vm.UptimeMs
                                     : onTime.IsNull() ? 0
                                                       : onTime.AsUInt64();
        return {{"UpTime", Variant::UInt64(uptime)}};
    }
    case 106:
        return {{"GuestOperatingSystem", worker && !vm.GuestOperatingSystem.empty()
                                             ? Variant(vm.GuestOperatingSystem)
                                             : Variant::Null()}};
    case 108:
        return {{"AsynchronousTasks", Variant::Null()}};
    case 109:
        return {{"HealthState", system.Get("HealthState")}};
    case 110:
        return {{"OperationalStatus", system.Get("OperationalStatus")}};
    case 111:
        return {{"StatusDescriptions", system.Get("StatusDescriptions")}};
    case 112:
        return {{"MemoryAvailable", worker && vm.DynamicMemory ? Variant::SInt32(vm.MemoryAvailable)
                                                               : Variant::Null()}};
    case 113:
        return {{"AvailableMemoryBuffer",
                 worker && vm.DynamicMemory ? Variant::SInt32(vm.MemoryBuffer) : Variant::Null()}};
    default:
        return std::nullopt;
    }
}

// The summary of one setting-data path: an entry with an empty Name when nothing is there.
CimInstance Summarize(MethodCall& call, const std::string& path,
                      const std::vector<std::uint32_t>& codes) {
    CimInstance info = call.Store.NewInstance("Msvm_SummaryInformation");
    std::optional<CimInstance> settings;
    try {
        settings = call.Store.FindInstance(path);
    } catch (const wmi::Error&) {
        settings.reset();
    }
    if (!settings || !settings->ClassPtr()->IsA("CIM_VirtualSystemSettingData")) {
        info.Set("Name", std::string());
        return info;
    }
    const bool snapshot = IsSnapshotSettings(*settings);
    const std::string vmId = VmIdOfSettings(*settings);
    const auto system = FindComputerSystem(call.Store, vmId);
    const VmState state = system ? StateOfSystem(call.Store, *system) : VmState::Off;
    const Subject subject{*settings, system,   SetupOrDefault(call.TheHost, vmId),
                          state,     snapshot, call.Store};
    // A snapshot's Name is its own identifier, the part of its InstanceID after "Microsoft:".
    std::string name = snapshot ? wmi::ValueToText(settings->Get("InstanceID")) : vmId;
    if (snapshot && name.starts_with("Microsoft:")) {
        name.erase(0, 10);
    }
    info.Set("Name", name);
    for (const auto code : codes) {
        if (auto reading = Reading(subject, code)) {
            info.Set(reading->first, reading->second);
        }
    }
    return info;
}

// Every VM's current settings, for a call without SettingData.
std::vector<std::string> AllVmSettings(const CimStore& store) {
    std::vector<std::string> paths;
    for (const auto& settings : store.Enumerate("Msvm_VirtualSystemSettingData", false)) {
        if (!IsSnapshotSettings(settings)) {
            paths.push_back(settings.RelPath());
        }
    }
    return paths;
}

} // namespace

std::uint32_t GetSummaryInformation(MethodCall& call) {
    std::vector<std::uint32_t> codes;
    const Variant requested = call.InParameter("RequestedInformation");
    if (requested.IsArray()) {
        for (const auto& code : requested.AsArray()) {
            codes.push_back(static_cast<std::uint32_t>(code.AsUInt64()));
        }
    }
    std::vector<std::string> paths;
    const Variant settingData = call.InParameter("SettingData");
    if (settingData.IsArray()) {
        for (const auto& path : settingData.AsArray()) {
            paths.push_back(path.AsString());
        }
    } else if (!settingData.IsNull()) {
        return kInvalidParameterReturn;
    } else {
        paths = AllVmSettings(call.Store);
    }
    std::vector<Variant> summaries;
    summaries.reserve(paths.size());
    for (const auto& path : paths) {
        summaries.push_back(Variant::Object(MakeEmbeddedObject(Summarize(call, path, codes))));
    }
    call.SetOut("SummaryInformation", Variant::Array(CimType::Object, std::move(summaries)));
    return 0;
}

} // namespace sim
