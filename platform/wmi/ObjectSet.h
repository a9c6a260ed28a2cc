// The objects a query or an association walk returned, in the order the host gave them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace wmi {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

/// An SWbemObjectSet, already enumerated: the objects in the order they came.
class ObjectSet {
public:
    ObjectSet() = default;
    explicit ObjectSet(std::vector<ObjectPtr> objects) : objects_(std::move(objects)) {}

    std::size_t Count() const { return objects_.size(); }
    bool Empty() const { return objects_.empty(); }
    /// The first and last objects; null when the set is empty.
    ObjectPtr First() const { return objects_.empty() ? nullptr : objects_.front(); }
    ObjectPtr Last() const { return objects_.empty() ? nullptr : objects_.back(); }

    auto begin() const { return objects_.begin(); }
    auto end() const { return objects_.end(); }

private:
    std::vector<ObjectPtr> objects_;
};

} // namespace wmi
