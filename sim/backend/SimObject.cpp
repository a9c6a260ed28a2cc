// The sim backend's wmi::Object: a copy of an instance or class, linked to its connection.
#include "sim/backend/SimObject.h"

#include "platform/wmi/Error.h"
#include "sim/CimXml.h"
#include "sim/SystemProperties.h"
#include "sim/backend/SimOperations.h"

namespace sim {

SimObject::SimObject(std::shared_ptr<const SimConnection> connection, CimInstance instance,
                     bool stored, bool isClass)
    : connection_(std::move(connection)), instance_(std::move(instance)), stored_(stored),
      isClass_(isClass) {}

StoreLocation SimObject::Location() const {
    return stored_ && connection_ ? connection_->Location() : StoreLocation{};
}

const SimConnection& SimObject::Linked() const {
    // Assumption: an object that belongs to no host (read from embedded text) answers a call
    // that needs one as an object without a path does.
    if (!connection_) {
        throw wmi::Error(wmi::kInvalidObjectPath);
    }
    return *connection_;
}

CimClassPtr SimObject::FullClass() const {
    if (!connection_) {
        return instance_.ClassPtr();
    }
    const std::lock_guard lock(connection_->TheWorld->Mutex());
    auto full = connection_->Store().FindClass(instance_.ClassName());
    return full ? full : instance_.ClassPtr();
}

wmi::Variant SimObject::Get(std::string_view name) const {
    if (IsSystemPropertyName(name)) {
        const auto properties = isClass_ ? ClassSystemProperties(instance_.Class(), Location())
                                         : InstanceSystemProperties(instance_, Location());
        if (const auto property = FindSystemProperty(properties, name)) {
            return property->Value;
        }
        throw wmi::Error(wmi::kNotFound);
    }
    return instance_.Get(name);
}

void SimObject::Set(std::string_view name, const wmi::Variant& value) {
    instance_.Set(name, value);
}

std::vector<wmi::Property> SimObject::Properties_() const {
    std::vector<wmi::Property> properties;
    const auto& definitions = instance_.Class().Properties;
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        properties.push_back({definitions[i].Name, definitions[i].Type, definitions[i].IsArray,
                              instance_.Values()[i]});
    }
    return properties;
}

wmi::ObjectPath SimObject::Path_() const {
    return isClass_ ? ClassPath(instance_.Class(), Location())
                    : InstancePath(instance_, Location());
}

std::vector<std::string> SimObject::Methods_() const {
    std::vector<std::string> names;
    for (const auto& method : FullClass()->Methods) {
        names.push_back(method.Name);
    }
    return names;
}

wmi::ObjectPtr SimObject::InParameters(std::string_view method) const {
    const CimMethod* found = FullClass()->FindMethod(method);
    if (found == nullptr) {
        throw wmi::Error(wmi::kInvalidMethod);
    }
    if (!found->InClass) {
        return nullptr;
    }
    return std::make_shared<SimObject>(connection_, CimInstance(found->InClass), false);
}

wmi::ObjectPtr SimObject::ExecMethod_(std::string_view method, const wmi::ObjectPtr& inParameters) {
    const auto path = Path_();
    if (path.RelPath.empty()) {
        throw wmi::Error(wmi::kInvalidObjectPath);
    }
    Linked();
    return InvokeMethod(connection_, path.RelPath, method, inParameters);
}

wmi::ObjectPtr SimObject::SpawnInstance_() const {
    return std::make_shared<SimObject>(connection_, CimInstance(FullClass()), false);
}

wmi::ObjectPtr SimObject::Clone_() const {
    return std::make_shared<SimObject>(*this);
}

wmi::ObjectPath SimObject::Put_() {
    const SimConnection& connection = Linked();
    if (isClass_) {
        throw wmi::Error(wmi::kProviderNotCapable);
    }
    PutInstance(connection, instance_);
    stored_ = true;
    return Path_();
}

void SimObject::Delete_() {
    const SimConnection& connection = Linked();
    const auto path = Path_();
    if (isClass_ || path.RelPath.empty()) {
        throw wmi::Error(isClass_ ? wmi::kProviderNotCapable : wmi::kInvalidObjectPath);
    }
    DeleteInstance(connection, path.RelPath);
    stored_ = false;
}

wmi::ObjectSet SimObject::Associators_(const wmi::AssociatorFilter& filter) const {
    Linked();
    return Associators(connection_, Path_().RelPath, filter);
}

wmi::ObjectSet SimObject::References_(const wmi::ReferenceFilter& filter) const {
    Linked();
    return References(connection_, Path_().RelPath, filter);
}

std::string SimObject::GetText_(int format) const {
    // The WMI DTD and class text are not modelled: they fail loudly.
    if (format != wmi::kTextFormatCimDtd20 || isClass_) {
        throw wmi::Error(wmi::kNotSupported);
    }
    return InstanceToCimXml(instance_, Location());
}

wmi::ObjectSet ObjectsOf(const std::shared_ptr<const SimConnection>& connection,
                         std::vector<CimInstance> instances) {
    std::vector<wmi::ObjectPtr> objects;
    objects.reserve(instances.size());
    for (auto& instance : instances) {
        objects.push_back(std::make_shared<SimObject>(connection, std::move(instance), true));
    }
    return wmi::ObjectSet(std::move(objects));
}

} // namespace sim
