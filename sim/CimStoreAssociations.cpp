// The association walks of the CIM store: ASSOCIATORS OF and REFERENCES OF.
#include "platform/wmi/Error.h"
#include "sim/CimStore.h"

#include <algorithm>

namespace sim {

const CimStore::Entry* CimStore::ReferenceTarget(const wmi::Variant& reference) const {
    if (!reference.IsText())
        return nullptr;
    try {
        const ParsedPath path = ParseObjectPath(reference.AsString());
        if (path.IsClassPath() || !FindClass(path.Class))
            return nullptr;
        return LocateParsed(path);
    } catch (const wmi::Error&) {
        return nullptr; // a reference to no object of this store links nothing
    }
}

std::vector<const CimProperty*> CimStore::ReferencesToStart(const CimInstance& association,
                                                            const Entry& start,
                                                            std::string_view role) const {
    std::vector<const CimProperty*> found;
    const CimClass& cimClass = association.Class();
    for (std::size_t i = 0; i < cimClass.Properties.size(); ++i) {
        const CimProperty& property = cimClass.Properties[i];
        if (property.Type != wmi::CimType::Reference || property.IsArray)
            continue;
        if (!role.empty() && !EqualsNoCase(property.Name, role))
            continue;
        if (ReferenceTarget(association.Values()[i]) == &start)
            found.push_back(&property);
    }
    return found;
}

// Assumption: an AssocClass or ResultClass that names no class matches nothing rather than
// failing the walk.
std::vector<CimInstance> CimStore::Associators(std::string_view path,
                                               const wmi::AssociatorFilter& filter) const {
    const Entry* start = Locate(path);
    if (!start)
        throw wmi::Error(wmi::kNotFound);
    std::vector<CimInstance> found;
    for (const auto& [sequence, entry] : instances_) {
        const CimInstance& association = entry.Instance;
        const CimClass& cimClass = association.Class();
        if (!cimClass.IsAssociation() ||
            (!filter.AssocClass.empty() && !cimClass.IsA(filter.AssocClass)))
            continue;
        const auto roles = ReferencesToStart(association, *start, filter.Role);
        std::vector<const Entry*> ends; // each end once per association
        for (std::size_t i = 0; i < cimClass.Properties.size(); ++i) {
            const CimProperty& property = cimClass.Properties[i];
            if (property.Type != wmi::CimType::Reference || property.IsArray)
                continue;
            if (!filter.ResultRole.empty() && !EqualsNoCase(property.Name, filter.ResultRole))
                continue;
            // The far end must be reached through another property than one that names the start.
            const bool otherRole =
                std::any_of(roles.begin(), roles.end(),
                            [&](const CimProperty* role) { return role != &property; });
            if (!otherRole)
                continue;
            const Entry* end = ReferenceTarget(association.Values()[i]);
            if (!end || std::find(ends.begin(), ends.end(), end) != ends.end())
                continue;
            if (!filter.ResultClass.empty() && !end->Instance.Class().IsA(filter.ResultClass))
                continue;
            ends.push_back(end);
            found.push_back(end->Instance);
        }
    }
    return found;
}

std::vector<CimInstance> CimStore::References(std::string_view path,
                                              const wmi::ReferenceFilter& filter) const {
    const Entry* start = Locate(path);
    if (!start)
        throw wmi::Error(wmi::kNotFound);
    std::vector<CimInstance> found;
    for (const auto& [sequence, entry] : instances_) {
        const CimClass& cimClass = entry.Instance.Class();
        if (!cimClass.IsAssociation() ||
            (!filter.ResultClass.empty() && !cimClass.IsA(filter.ResultClass)))
            continue;
        if (!ReferencesToStart(entry.Instance, *start, filter.Role).empty())
            found.push_back(entry.Instance);
    }
    return found;
}

} // namespace sim
