// TVirtualMachineCollection: every VM of a component, owned.
#pragma once

#include "model/ServerStatus.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace model {

class THyperVServerItem;
class TTolvane;
class TVirtualMachineItem;

/// Owns every VM of the component. A VM is marked deleted and taken out of its host's list
/// before it leaves the collection; holders keep weak_ptrs. Guarded by the component's lock.
class TVirtualMachineCollection {
public:
    using MachinePtr = std::shared_ptr<TVirtualMachineItem>;

    explicit TVirtualMachineCollection(TTolvane* owner) : MyTolvane(owner) {}
    ~TVirtualMachineCollection();

    std::size_t Count() const { return items_.size(); }
    const MachinePtr& Items(std::size_t index) const { return items_.at(index); }
    /// A new VM of `server` (listed in its VM list) with `version`; it becomes NewItem.
    MachinePtr Add(THyperVServerItem* server, TWMIVersionType version);
    MachinePtr Insert(std::size_t index, THyperVServerItem* server, TWMIVersionType version);
    /// Marks the VM deleted, takes it out of its host's list and drops it.
    void Delete(std::size_t index);
    /// Delete for every VM.
    void Clear();

    /// The first VM of `server` whose Name equals `name` without regard to case.
    MachinePtr ItemByName(const THyperVServerItem* server, const std::string& name) const;
    /// The first VM of `server` whose ElementName equals `name` exactly.
    MachinePtr ItemByElementName(const THyperVServerItem* server, const std::string& name) const;
    int IndexOf(const TVirtualMachineItem* machine) const;

    TTolvane* const MyTolvane;
    /// The VM added last.
    std::weak_ptr<TVirtualMachineItem> NewItem;

private:
    std::vector<MachinePtr> items_;
};

} // namespace model
