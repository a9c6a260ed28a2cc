// TVMList: a host's list of references to its VMs.
#pragma once

#include "model/ServerStatus.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace model {

class THyperVServerItem;
class TVirtualMachineItem;

/// The VMs of one host, by `Name`. It owns nothing: entries hold the VMs weakly, and every
/// lookup first drops entries whose VM is gone, deleted or no longer of this host.
/// Each call takes the component's lock.
class TVMList {
public:
    using MachinePtr = std::shared_ptr<TVirtualMachineItem>;

    explicit TVMList(THyperVServerItem* server) : MyServerItem(server) {}

    /// Drops stale entries (from the last to the first), then returns the number left.
    std::size_t Count();
    MachinePtr Items(std::size_t index);
    /// The first VM whose Name equals `name` without regard to case; null when none.
    MachinePtr ItemByName(const std::string& name);
    /// The VM of the first entry whose text equals `name` without regard to case.
    MachinePtr ItemByStrName(const std::string& name);
    /// The index of `machine`, -1 when absent.
    int IndexOf(const TVirtualMachineItem* machine);

    /// Appends `machine` and links it to this list's host.
    void Add(const MachinePtr& machine);
    /// A new VM of this list's host in the component's VM collection (listed here once).
    MachinePtr Add(TWMIVersionType version);
    void Insert(std::size_t index, const MachinePtr& machine);
    /// Removes the entry; the VM's host link is cleared when it still names this host.
    void Delete(std::size_t index);

    THyperVServerItem* const MyServerItem;
    /// While set, the inventory pass leaves the list alone; the pass clears it.
    bool Locked = false;

private:
    struct Entry {
        std::string Name;
        std::weak_ptr<TVirtualMachineItem> Machine;
    };
    bool IsStale(const Entry& entry) const;
    /// Removes the entry without touching any other state; for the VM's own host change.
    void Forget(const TVirtualMachineItem* machine);
    friend class TVirtualMachineItem;

    std::vector<Entry> entries_;
};

} // namespace model
