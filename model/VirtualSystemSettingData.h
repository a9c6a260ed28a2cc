// A VM's setting data (current settings and snapshots) and their collection.
#pragma once

#include "model/ServerStatus.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace model {

class TVirtualMachineItem;

/// One setting-data object of a VM: its current settings or one snapshot. `Parent` holds
/// the path or InstanceID of the parent snapshot.
struct TVirtualSystemSettingDataItem {
    std::string Caption, Description, ElementName, InstanceID, SystemName, BaseBoardSerialNumber,
        BIOSGUID, BIOSNumLock, BIOSSerialNumber, BootOrder, ChassisAssetTag, ChassisSerialNumber,
        CreationTime, Notes, Parent, VirtualSystemType, ConfigurationID;
    int SettingType = 0;
    TWMIVersionType wmiVersion = wmi2008;
    std::chrono::system_clock::time_point LastPoll{};
    TVirtualMachineItem* VirtualMachineItem = nullptr;
};

/// The setting data of one VM, in the order they were added. Guarded by the component's lock.
class TVirtualSystemSettingDataCollection {
public:
    using ItemPtr = std::shared_ptr<TVirtualSystemSettingDataItem>;

    std::size_t Count() const { return items_.size(); }
    const ItemPtr& Items(std::size_t index) const { return items_.at(index); }
    ItemPtr Add(TWMIVersionType version);
    ItemPtr Insert(std::size_t index, TWMIVersionType version);
    void Delete(std::size_t index);
    void Clear() { items_.clear(); }

    /// From `index` on, the first item whose InstanceID equals `instanceID` exactly; `index`
    /// receives its position. Null (index unchanged) when none or `index` is past the end.
    ItemPtr ItemByInstanceID(const std::string& instanceID, std::size_t& index) const;
    /// From `index` on, the first item whose Parent contains `instanceID`; called with
    /// `index` advanced by one it lists a snapshot's children.
    ItemPtr ItemByParent(const std::string& instanceID, std::size_t& index) const;

    /// The VM the items belong to; copied into every new item.
    TVirtualMachineItem* VirtualMachineItem = nullptr;

private:
    std::vector<ItemPtr> items_;
};

} // namespace model
