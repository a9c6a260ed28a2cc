// Host-wide inventory passes over hosts of many VMs, and a replay of the same calls against the
// simulated world alone, so that the component's own share of a pass shows.
#include "model/HyperVServerCollection.h"
#include "model/HyperVServerItem.h"
#include "model/Tolvane.h"
#include "platform/sync/Synchronize.h"
#include "platform/wmi/Backend.h"
#include "platform/wmi/Object.h"
#include "platform/wmi/Services.h"
#include "sim/Backend.h"
#include "sim/World.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kHost = "HV-BENCH";

std::string VmId(int index) {
    char id[40];
    std::snprintf(id, sizeof id, "B3C4D5E6-0000-4000-8000-%012d", index);
    return id;
}

sim::WorldSetup HostOf(int vms) {
    sim::HostSetup local;
    local.Name = "BENCH-PC";
    local.Local = true;
    local.HyperV = false;
    sim::HostSetup host;
    host.Name = kHost;
    host.OsVersion = "6.3.9600";
    for (int i = 0; i < vms; ++i) {
        sim::VmSetup vm;
        vm.Id = VmId(i);
        vm.Name = "VM" + std::to_string(i);
        vm.State = i % 4 == 3 ? sim::VmState::Off : sim::VmState::Running;
        vm.Processors = 2;
        vm.ProcessorLoads = {static_cast<std::uint16_t>(i % 100), 10};
        vm.MemoryUsageMB = 1024;
        host.Vms.push_back(std::move(vm));
    }
    return {{local, host}, {}};
}

// A component connected to a host of `vms` VMs, its own polls off.
class ConnectedHost {
public:
    explicit ConnectedHost(int vms) {
        sim::RegisterBackend();
        wmi::SelectBackend("sim");
        gui::SetGuiThread();
        world = sim::World::Create(HostOf(vms));
        sim::SetCurrentWorld(world);
        tolvane = std::make_unique<model::TTolvane>();
        tolvane->ReconnectMilliSec = 100000000;
        tolvane->PollMachinesActive = false;
        tolvane->PollFocusedMachineActive = false;
        auto item = tolvane->HyperVServerCollection().Add();
        {
            auto lock = tolvane->Lock();
            item->ServerNameOrIP = kHost;
        }
        host = item.get();
        if (host->Connect(-1) != model::ssConnected) {
            throw std::runtime_error("the bench host did not connect");
        }
        connection = tolvane->GetWMIService(*host);
    }
    ~ConnectedHost() {
        tolvane.reset();
        sim::SetCurrentWorld(nullptr);
    }

    void Pass() { tolvane->GetVirtualMachinesInt(connection.Services, host, "", false); }

    std::shared_ptr<sim::World> world;
    std::unique_ptr<model::TTolvane> tolvane;
    model::THyperVServerItem* host = nullptr;
    model::HostConnection connection;
};

// The in-parameters of a logged call, rebuilt from their texts by their declared types.
wmi::ObjectPtr InParametersOf(const wmi::Object& target, const sim::CallRecord& call) {
    wmi::ObjectPtr in = target.InParameters(call.Text);
    if (!in) {
        return in;
    }
    for (const auto& property : in->Properties_()) {
        const std::string text = call.InParameter(property.Name);
        if (text.empty()) {
            continue;
        }
        if (!property.IsArray) {
            in->Set(property.Name, wmi::Variant::FromText(property.Type, text));
            continue;
        }
        std::vector<wmi::Variant> elements;
        std::stringstream parts(text);
        for (std::string part; std::getline(parts, part, '|');) {
            elements.push_back(wmi::Variant::FromText(property.Type, part));
        }
        in->Set(property.Name, wmi::Variant::Array(property.Type, std::move(elements)));
    }
    return in;
}

// One logged call, ready to be sent again.
struct Replayed {
    sim::CallRecord Call;
    wmi::ObjectPtr Target;
    wmi::ObjectPtr In;
};

void HostWidePass(benchmark::State& state) {
    const int vms = static_cast<int>(state.range(0));
    ConnectedHost bench(vms);
    bench.Pass();
    for (auto _ : state) {
        bench.Pass();
    }
    state.counters["per_VM"] =
        benchmark::Counter(static_cast<double>(vms), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void ReplayOfThePass(benchmark::State& state) {
    const int vms = static_cast<int>(state.range(0));
    ConnectedHost bench(vms);
    // The calls of a pass like every timed one: the first pass also reads memory settings.
    bench.Pass();
    bench.world->Calls().Clear();
    bench.Pass();
    std::vector<Replayed> calls;
    wmi::Services& services = *bench.connection.Services;
    for (const auto& call : bench.world->Calls().Records()) {
        if (call.Kind == sim::CallKind::Method) {
            wmi::ObjectPtr target = services.Get(call.Target);
            wmi::ObjectPtr in = InParametersOf(*target, call);
            calls.push_back({call, std::move(target), std::move(in)});
        } else if (call.Kind == sim::CallKind::Query) {
            calls.push_back({call, nullptr, nullptr});
        }
    }
    for (auto _ : state) {
        for (const auto& replayed : calls) {
            if (replayed.Target) {
                benchmark::DoNotOptimize(
                    replayed.Target->ExecMethod_(replayed.Call.Text, replayed.In));
            } else {
                for (const auto& object : services.ExecQuery(replayed.Call.Text)) {
                    benchmark::DoNotOptimize(object);
                }
            }
        }
    }
    state.counters["per_VM"] =
        benchmark::Counter(static_cast<double>(vms), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
    state.counters["calls"] = static_cast<double>(calls.size());
}

BENCHMARK(HostWidePass)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplayOfThePass)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
