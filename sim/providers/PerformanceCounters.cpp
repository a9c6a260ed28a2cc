// Performance counters of root\CIMV2: the processor information rows and the memory counters.
#include "sim/providers/PerformanceCounters.h"

#include "sim/CimStore.h"
#include "sim/Host.h"
#include "sim/NoCase.h"
#include "sim/OsVersion.h"
#include "sim/Providers.h"
#include "sim/schema/Schema.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace sim {

namespace {

using wmi::CimType;
using wmi::Variant;

constexpr const char* kProcessorInformation = "Win32_PerfFormattedData_Counters_ProcessorInformation";
constexpr const char* kMemory = "Win32_PerfFormattedData_PerfOS_Memory";

// Assumption: real loads wander; here each logical processor's load is a fixed function of
// the clock's second and the processor's number, so every poll may differ and tests can
// still tell the rows apart.
std::uint64_t CoreLoad(clocktime::TimePoint now, std::uint32_t processor) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return static_cast<std::uint64_t>((seconds * 13 + processor * 29 + 7) % 100);
}

// Real hosts list one row per logical processor ("0,0", "0,1" ...), then a total per NUMA
// node ("0,_Total") and the grand total ("_Total").
std::vector<CimInstance> ProcessorRows(QueryCall& call) {
    const std::uint32_t processors = std::max<std::uint32_t>(1, call.TheHost.Spec().Processors);
    std::vector<CimInstance> rows;
    std::uint64_t sum = 0;
    const auto add = [&](const std::string& name, std::uint64_t load) {
        CimInstance row = call.Store.NewInstance(kProcessorInformation);
        row.Set("Name", name);
        row.Set("PercentProcessorTime", Variant::UInt64(load));
        row.Set("PercentIdleTime", Variant::UInt64(100 - load));
        rows.push_back(std::move(row));
    };
    for (std::uint32_t i = 0; i < processors; ++i) {
        const std::uint64_t load = CoreLoad(call.Now, i);
        sum += load;
        add("0," + std::to_string(i), load);
    }
    add("0,_Total", sum / processors);
    add("_Total", sum / processors);
    return rows;
}

// Assumption: committed memory is what the host's running VMs were given plus a tenth of the
// host's memory for the parent partition, capped at 99 percent.
std::vector<CimInstance> MemoryRows(QueryCall& call) {
    const HostSpec& spec = call.TheHost.Spec();
    std::uint64_t committedMB = spec.MemoryMB / 10;
    for (const VmSpec& vm : spec.Vms) {
        if (vm.State == VmState::Running) {
            committedMB += vm.MemoryMB;
        }
    }
    const std::uint64_t percent =
        spec.MemoryMB == 0 ? 0 : std::min<std::uint64_t>(99, committedMB * 100 / spec.MemoryMB);
    CimInstance row = call.Store.NewInstance(kMemory);
    row.Set("PercentCommittedBytesInUse", Variant::UInt32(static_cast<std::uint32_t>(percent)));
    row.Set("CommittedBytes", Variant::UInt64(committedMB * 1048576));
    row.Set("AvailableMBytes", Variant::UInt64(spec.MemoryMB - std::min(spec.MemoryMB, committedMB)));
    return {row};
}

} // namespace

void DefinePerformanceCounterClasses(CimStore& store) {
    if (!EqualsNoCase(store.Namespace(), kCimv2Namespace)) {
        return;
    }
    store.DefineClass(Class("Win32_Perf", "",
                            {Prop("Caption", CimType::String), Prop("Description", CimType::String),
                             Prop("Name", CimType::String), Prop("Frequency_Object", CimType::UInt64),
                             Prop("Timestamp_Object", CimType::UInt64)}));
    store.DefineClass(Class("Win32_PerfFormattedData", "Win32_Perf", {}));
    store.DefineClass(Class(kProcessorInformation, "Win32_PerfFormattedData",
                            {KeyProp("Name", CimType::String),
                             Prop("PercentProcessorTime", CimType::UInt64),
                             Prop("PercentIdleTime", CimType::UInt64)}));
    store.DefineClass(Class(kMemory, "Win32_PerfFormattedData",
                            {Prop("PercentCommittedBytesInUse", CimType::UInt32),
                             Prop("CommittedBytes", CimType::UInt64),
                             Prop("AvailableMBytes", CimType::UInt64)}));
}

void InstallPerformanceCounterProvider(ProviderRegistry& registry) {
    registry.AddQuery(std::string(kCimv2Namespace), kProcessorInformation, ProcessorRows);
    registry.AddQuery(std::string(kCimv2Namespace), kMemory, MemoryRows);
}

} // namespace sim
