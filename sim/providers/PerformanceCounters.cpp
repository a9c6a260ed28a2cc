// Performance counters of root\CIMV2: the processor information rows and the memory counters.
#include "sim/providers/PerformanceCounters.h"

#include "sim/CimStore.h"
#include "sim/Host.h"
#include "sim/NoCase.h"
#include "sim/OsVersion.h"
#include "sim/Providers.h"
#include "sim/providers/VmReadings.h"
#include "sim/schema/Schema.h"

#include <algorithm>
#include <string>

namespace sim {

namespace {

using wmi::CimType;
using wmi::Variant;

constexpr const char* kProcessorInformation =
    "Win32_PerfFormattedData_Counters_ProcessorInformation";
constexpr const char* kMemory = "Win32_PerfFormattedData_PerfOS_Memory";

// The states of the host's VMs as its virtualization namespace has them now.
std::vector<std::pair<const VmSetup*, VmState>> VmStates(Host& host) {
    CimStore* store = host.Store(kVirtualizationV2Namespace);
    if (store == nullptr) {
        store = host.Store(kVirtualizationV1Namespace);
    }
    std::vector<std::pair<const VmSetup*, VmState>> states;
    for (const VmSetup& vm : host.Setup().Vms) {
        VmState state = VmState::Off;
        if (store != nullptr) {
            if (const auto system = FindComputerSystem(*store, vm.Id)) {
                state = StateOfSystem(*store, *system);
            }
        }
        states.emplace_back(&vm, state);
    }
    return states;
}

// Assumption: the parent partition keeps the first logical processor busy (a few percent
// and more per running VM), while the VMs' virtual processors run on the others in turn. So
// the first row is one core, not the host, as on real hosts.
std::vector<std::uint64_t> CoreLoads(Host& host) {
    const std::uint32_t processors = std::max<std::uint32_t>(1, host.Setup().Processors);
    std::vector<std::uint64_t> loads(processors, 0);
    std::size_t next = 0;
    for (const auto& [vm, state] : VmStates(host)) {
        if (!HasWorker(state)) {
            continue;
        }
        loads[0] += 3;
        for (const std::uint16_t load : ProcessorLoads(*vm, state)) {
            std::uint64_t& core = processors == 1 ? loads[0] : loads[1 + next++ % (processors - 1)];
            core = std::min<std::uint64_t>(100, core + load);
        }
    }
    loads[0] = std::min<std::uint64_t>(100, loads[0] + 5);
    return loads;
}

// Real hosts list one row per logical processor ("0,0", "0,1" ...), then a total per NUMA
// node ("0,_Total") and the grand total ("_Total").
std::vector<CimInstance> ProcessorRows(QueryCall& call) {
    const std::vector<std::uint64_t> loads = CoreLoads(call.TheHost);
    std::vector<CimInstance> rows;
    const auto add = [&](const std::string& name, std::uint64_t load) {
        CimInstance row = call.Store.NewInstance(kProcessorInformation);
        row.Set("Name", name);
        row.Set("PercentProcessorTime", Variant::UInt64(load));
        row.Set("PercentIdleTime", Variant::UInt64(100 - load));
        rows.push_back(std::move(row));
    };
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        sum += loads[i];
        add("0," + std::to_string(i), loads[i]);
    }
    add("0,_Total", sum / loads.size());
    add("_Total", sum / loads.size());
    return rows;
}

// Assumption: committed memory is what the host's VMs use plus a tenth of the host's memory
// for the parent partition, capped at 99 percent.
std::vector<CimInstance> MemoryRows(QueryCall& call) {
    const HostSetup& setup = call.TheHost.Setup();
    std::uint64_t committedMB = setup.MemoryMB / 10;
    for (const auto& [vm, state] : VmStates(call.TheHost)) {
        committedMB += MemoryUsageMB(*vm, state);
    }
    const std::uint64_t percent =
        setup.MemoryMB == 0 ? 0 : std::min<std::uint64_t>(99, committedMB * 100 / setup.MemoryMB);
    CimInstance row = call.Store.NewInstance(kMemory);
    row.Set("PercentCommittedBytesInUse", Variant::UInt32(static_cast<std::uint32_t>(percent)));
    row.Set("CommittedBytes", Variant::UInt64(committedMB * 1048576));
    row.Set("AvailableMBytes",
            Variant::UInt64(setup.MemoryMB - std::min(setup.MemoryMB, committedMB)));
    return {row};
}

} // namespace

void DefinePerformanceCounterClasses(CimStore& store) {
    if (!EqualsNoCase(store.Namespace(), kCimv2Namespace)) {
        return;
    }
    store.DefineClass(
        Class("Win32_Perf", "",
              {Prop("Caption", CimType::String), Prop("Description", CimType::String),
               Prop("Name", CimType::String), Prop("Frequency_Object", CimType::UInt64),
               Prop("Timestamp_Object", CimType::UInt64)}));
    store.DefineClass(Class("Win32_PerfFormattedData", "Win32_Perf", {}));
    store.DefineClass(
        Class(kProcessorInformation, "Win32_PerfFormattedData",
              {KeyProp("Name", CimType::String), Prop("PercentProcessorTime", CimType::UInt64),
               Prop("PercentIdleTime", CimType::UInt64)}));
    store.DefineClass(
        Class(kMemory, "Win32_PerfFormattedData",
              {Prop("PercentCommittedBytesInUse", CimType::UInt32),
               Prop("CommittedBytes", CimType::UInt64), Prop("AvailableMBytes", CimType::UInt64)}));
}

void InstallPerformanceCounterProvider(ProviderRegistry& registry) {
    registry.AddQuery(std::string(kCimv2Namespace), kProcessorInformation, ProcessorRows);
    registry.AddQuery(std::string(kCimv2Namespace), kMemory, MemoryRows);
}

} // namespace sim
