// Raising the component's events on the GUI thread.
#include "model/Events.h"

#include "platform/sync/Synchronize.h"

namespace model {

void RaiseServerEvent(TTolvane& tolvane, TOnMachinesUpdated TTolvane::*event,
                      THyperVServerItem* server) {
    gui::Synchronize([&] {
        if (const TOnMachinesUpdated& handler = tolvane.*event) {
            handler(server);
        }
    });
}

void RaiseMachineEvent(TTolvane& tolvane, TOnMachinesBitMapUpdated TTolvane::*event,
                       const std::weak_ptr<TVirtualMachineItem>& machine) {
    gui::Synchronize([&] {
        if (const TOnMachinesBitMapUpdated& handler = tolvane.*event) {
            handler(machine.lock());
        }
    });
}

} // namespace model
