// Raising the component's events on the GUI thread.
#pragma once

#include "model/Tolvane.h"

#include <memory>

namespace model {

/// Runs `event` (when bound) with `server` on the GUI thread and waits for the handler.
void RaiseServerEvent(TTolvane& tolvane, TOnMachinesUpdated TTolvane::*event,
                      THyperVServerItem* server);

/// Runs `event` (when bound) on the GUI thread with the VM, null when it is gone by then.
void RaiseMachineEvent(TTolvane& tolvane, TOnMachinesBitMapUpdated TTolvane::*event,
                       const std::weak_ptr<TVirtualMachineItem>& machine);

} // namespace model
