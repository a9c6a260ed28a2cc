// A simulated world of hosts, shared by every connection of the process, with its test knobs.
#include "sim/World.h"

#include "sim/NoCase.h"

#include <stdexcept>

namespace sim {

namespace {

struct Current {
    std::mutex mutex;
    std::shared_ptr<World> world;
};

Current& TheCurrent() {
    static Current current;
    return current;
}

// Assumption: a world file that names no local computer describes only remote hosts; the
// programs then run on a plain workstation.
HostSetup DefaultLocalHost() {
    HostSetup host;
    host.Name = "WORKSTATION";
    host.Local = true;
    host.HyperV = false;
    host.OsCaption = "Microsoft Windows 10 Pro";
    host.OsVersion = "10.0.19045";
    return host;
}

} // namespace

std::shared_ptr<World> World::Create(const WorldSetup& setup) {
    std::shared_ptr<World> world(new World());
    bool hasLocal = false;
    for (const auto& hostSetup : setup.Hosts) {
        hasLocal = hasLocal || hostSetup.Local;
        world->hosts_.push_back(std::make_unique<Host>(hostSetup));
    }
    if (!hasLocal) {
        world->hosts_.push_back(std::make_unique<Host>(DefaultLocalHost()));
    }
    InstallProviders(world->providers_);
    for (const auto& fault : setup.Faults) {
        world->AddFault(fault);
    }
    return world;
}

Host* World::FindHost(std::string_view serverName) {
    if (serverName.empty() || serverName == "." || EqualsNoCase(serverName, "localhost")) {
        return &LocalHost();
    }
    for (const auto& host : hosts_) {
        if (host->IsNamed(serverName)) {
            return host.get();
        }
    }
    return nullptr;
}

Host& World::LocalHost() {
    for (const auto& host : hosts_) {
        if (host->IsLocal()) {
            return *host;
        }
    }
    throw std::logic_error("the world has no local computer");
}

std::vector<Host*> World::Hosts() {
    std::vector<Host*> hosts;
    for (const auto& host : hosts_) {
        hosts.push_back(host.get());
    }
    return hosts;
}

bool World::IsReachable(const Host& host) const {
    return host.Up() && faults_.Find(host.Name(), FaultKind::Down) == nullptr;
}

void World::AddFault(FaultSetup fault) {
    const std::lock_guard lock(mutex_);
    Host* host = FindHost(fault.Host);
    if (host == nullptr || fault.Host.empty()) {
        throw std::invalid_argument("a fault for an unknown host \"" + fault.Host + "\"");
    }
    fault.Host = host->Name();
    faults_.Add(std::move(fault));
}

void World::RemoveFaults(std::string_view host, std::optional<FaultKind> kind) {
    const std::lock_guard lock(mutex_);
    const Host* found = host.empty() ? nullptr : FindHost(host);
    faults_.Remove(found != nullptr ? std::string_view(found->Name()) : host, kind);
}

void World::SetHostUp(std::string_view name, bool up) {
    const std::lock_guard lock(mutex_);
    Host* host = FindHost(name);
    if (host == nullptr || name.empty()) {
        throw std::invalid_argument("no host is named \"" + std::string(name) + "\"");
    }
    host->SetUp(up);
}

void SetCurrentWorld(std::shared_ptr<World> world) {
    auto& current = TheCurrent();
    const std::lock_guard lock(current.mutex);
    current.world = std::move(world);
}

std::shared_ptr<World> CurrentWorld() {
    auto& current = TheCurrent();
    const std::lock_guard lock(current.mutex);
    return current.world;
}

} // namespace sim
