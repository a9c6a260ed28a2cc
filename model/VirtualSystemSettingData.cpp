// A VM's setting data and their collection.
#include "model/VirtualSystemSettingData.h"

#include <algorithm>

namespace model {

TVirtualSystemSettingDataCollection::ItemPtr
TVirtualSystemSettingDataCollection::Add(TWMIVersionType version) {
    return Insert(items_.size(), version);
}

TVirtualSystemSettingDataCollection::ItemPtr
TVirtualSystemSettingDataCollection::Insert(std::size_t index, TWMIVersionType version) {
    auto item = std::make_shared<TVirtualSystemSettingDataItem>();
    item->wmiVersion = version;
    item->VirtualMachineItem = VirtualMachineItem;
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())),
                  item);
    return item;
}

void TVirtualSystemSettingDataCollection::Delete(std::size_t index) {
    if (index < items_.size()) {
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

TVirtualSystemSettingDataCollection::ItemPtr
TVirtualSystemSettingDataCollection::ItemByInstanceID(const std::string& instanceID,
                                                      std::size_t& index) const {
    for (std::size_t i = index; i < items_.size(); ++i) {
        if (items_[i]->InstanceID == instanceID) {
            index = i;
            return items_[i];
        }
    }
    return nullptr;
}

TVirtualSystemSettingDataCollection::ItemPtr
TVirtualSystemSettingDataCollection::ItemByParent(const std::string& instanceID,
                                                  std::size_t& index) const {
    for (std::size_t i = index; i < items_.size(); ++i) {
        if (items_[i]->Parent.find(instanceID) != std::string::npos) {
            index = i;
            return items_[i];
        }
    }
    return nullptr;
}

} // namespace model
