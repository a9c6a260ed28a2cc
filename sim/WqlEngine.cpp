// Running WQL queries against a CIM store.
#include "sim/WqlEngine.h"

#include "platform/wmi/Error.h"
#include "sim/CimStore.h"
#include "sim/NoCase.h"
#include "sim/SystemProperties.h"
#include "sim/WqlCondition.h"
#include "sim/WqlParser.h"

#include <algorithm>
#include <map>

namespace sim {

namespace {

// Projects results class by class, each class projected once.
class Projector {
public:
    explicit Projector(std::vector<std::string> names) : names_(std::move(names)) {}

    CimInstance operator()(const CimInstance& instance) {
        CimClassPtr& projection = projections_[instance.ClassName()];
        if (!projection)
            projection = ProjectClass(instance.Class(), names_);
        return instance.Projected(projection);
    }

private:
    std::vector<std::string> names_;
    std::map<std::string, CimClassPtr> projections_;
};

// A property list keeps the keys too, so that each result still has its __PATH.
std::vector<CimInstance> Run(const CimStore& store, const WqlSelect& query) {
    const CimClassPtr cimClass = store.GetClass(query.ClassName);
    if (!query.Properties.empty())
        ProjectClass(*cimClass, query.Properties); // refuses unknown names before any work
    if (query.HasWhere)
        CheckCondition(*cimClass, query.Where);
    std::vector<CimInstance> found;
    Projector project(query.Properties);
    for (auto& instance : store.Enumerate(cimClass->Name)) {
        if (query.HasWhere && !MeetsCondition(instance, query.Where, store))
            continue;
        found.push_back(query.Properties.empty() ? std::move(instance) : project(instance));
    }
    return found;
}

// Refuses the walk's options that the simulated world does not model (real WMI answers them
// from the schema and the qualifiers), and walks from a class.
void RefuseUnmodelled(const std::string& path, bool classDefsOnly, bool schemaOnly,
                      bool qualifiers) {
    if (classDefsOnly || schemaOnly || qualifiers)
        throw wmi::Error(wmi::kNotSupported);
    if (ParseObjectPath(path).IsClassPath())
        throw wmi::Error(wmi::kNotSupported);
}

std::vector<CimInstance> KeysOnly(std::vector<CimInstance> found, bool keysOnly) {
    if (!keysOnly)
        return found;
    Projector project({});
    for (auto& instance : found)
        instance = project(instance);
    return found;
}

std::vector<CimInstance> Run(const CimStore& store, const WqlAssociators& query) {
    RefuseUnmodelled(query.ObjectPath, query.ClassDefsOnly, query.SchemaOnly,
                     !query.RequiredQualifier.empty() || !query.RequiredAssocQualifier.empty());
    return KeysOnly(store.Associators(query.ObjectPath, query.Filter), query.KeysOnly);
}

std::vector<CimInstance> Run(const CimStore& store, const WqlReferences& query) {
    RefuseUnmodelled(query.ObjectPath, query.ClassDefsOnly, query.SchemaOnly,
                     !query.RequiredQualifier.empty());
    return KeysOnly(store.References(query.ObjectPath, query.Filter), query.KeysOnly);
}

} // namespace

std::vector<CimInstance> ExecuteWql(const CimStore& store, std::string_view query) {
    return ExecuteWql(store, ParseWql(query));
}

std::vector<CimInstance> ExecuteWql(const CimStore& store, const WqlQuery& query) {
    return std::visit([&](const auto& parsed) { return Run(store, parsed); }, query);
}

CimClassPtr ProjectClass(const CimClass& cimClass, const std::vector<std::string>& names) {
    for (const auto& name : names)
        if (!cimClass.FindProperty(name) && !IsSystemPropertyName(name))
            throw wmi::Error(wmi::kInvalidQuery);
    CimClass projection = cimClass;
    std::erase_if(projection.Properties, [&](const CimProperty& property) {
        return !property.IsKey &&
               std::none_of(names.begin(), names.end(), [&](const std::string& name) {
                   return EqualsNoCase(name, property.Name);
               });
    });
    return std::make_shared<const CimClass>(std::move(projection));
}

} // namespace sim
