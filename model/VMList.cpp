// TVMList: a host's list of references to its VMs.
#include "model/VMList.h"

#include "model/HyperVServerItem.h"
#include "model/NoCase.h"
#include "model/Tolvane.h"
#include "model/VirtualMachineCollection.h"
#include "model/VirtualMachineItem.h"

namespace model {

bool TVMList::IsStale(const Entry& entry) const {
    const MachinePtr machine = entry.Machine.lock();
    // A VM leaves the component's collection only after it was marked deleted, so the flag
    // answers the membership test without a search.
    return !machine || machine->deleted_ || machine->host_ != MyServerItem;
}

std::size_t TVMList::Count() {
    auto lock = MyServerItem->MyTolvane->Lock();
    for (std::size_t i = entries_.size(); i > 0; --i) {
        if (IsStale(entries_[i - 1])) {
            Delete(i - 1);
        }
    }
    return entries_.size();
}

TVMList::MachinePtr TVMList::Items(std::size_t index) {
    auto lock = MyServerItem->MyTolvane->Lock();
    Count();
    return index < entries_.size() ? entries_[index].Machine.lock() : nullptr;
}

TVMList::MachinePtr TVMList::ItemByName(const std::string& name) {
    auto lock = MyServerItem->MyTolvane->Lock();
    Count();
    for (const Entry& entry : entries_) {
        MachinePtr machine = entry.Machine.lock();
        if (machine && EqualsNoCase(machine->Name, name)) {
            return machine;
        }
    }
    return nullptr;
}

TVMList::MachinePtr TVMList::ItemByStrName(const std::string& name) {
    auto lock = MyServerItem->MyTolvane->Lock();
    Count();
    for (const Entry& entry : entries_) {
        if (EqualsNoCase(entry.Name, name)) {
            return entry.Machine.lock();
        }
    }
    return nullptr;
}

int TVMList::IndexOf(const TVirtualMachineItem* machine) {
    auto lock = MyServerItem->MyTolvane->Lock();
    Count();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].Machine.lock().get() == machine) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TVMList::Add(const MachinePtr& machine) {
    Insert(entries_.size(), machine);
}

TVMList::MachinePtr TVMList::Add(TWMIVersionType version) {
    return MyServerItem->MyTolvane->VirtualMachineCollection().Add(MyServerItem, version);
}

void TVMList::Insert(std::size_t index, const MachinePtr& machine) {
    auto lock = MyServerItem->MyTolvane->Lock();
    if (!machine) {
        return;
    }
    index = std::min(index, entries_.size());
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index),
                    Entry{machine->Name, machine});
    machine->host_ = MyServerItem;
}

void TVMList::Delete(std::size_t index) {
    auto lock = MyServerItem->MyTolvane->Lock();
    if (index >= entries_.size()) {
        return;
    }
    if (const MachinePtr machine = entries_[index].Machine.lock();
        machine && machine->host_ == MyServerItem) {
        machine->host_ = nullptr;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TVMList::Forget(const TVirtualMachineItem* machine) {
    auto lock = MyServerItem->MyTolvane->Lock();
    std::erase_if(entries_, [machine](const Entry& entry) {
        const MachinePtr held = entry.Machine.lock();
        return !held || held.get() == machine;
    });
}

} // namespace model
