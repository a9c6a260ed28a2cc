// A fixture world of the simulated backend, installed for the lifetime of a test.
#include "tests/support/FixtureWorld.h"

#include "platform/wmi/Backend.h"
#include "sim/Backend.h"
#include "sim/World.h"
#include "sim/WorldLoader.h"
#include "tests/support/Worlds.h"

namespace testsupport {

FixtureWorld::FixtureWorld(std::string_view fileName)
    : world_(sim::LoadWorldFile(WorldsDir() / std::string(fileName))) {
    sim::RegisterBackend();
    wmi::SelectBackend("sim");
    sim::SetCurrentWorld(world_);
}

FixtureWorld::~FixtureWorld() {
    sim::SetCurrentWorld(nullptr);
}

wmi::ServicesPtr FixtureWorld::Connect(std::string_view server, std::string_view nameSpace,
                                       std::string_view user, std::string_view password) const {
    wmi::ConnectArgs args;
    args.Server = std::string(server);
    args.Namespace = std::string(nameSpace);
    args.User = std::string(user);
    args.Password = std::string(password);
    return wmi::CreateLocator()->ConnectServer(args);
}

} // namespace testsupport
