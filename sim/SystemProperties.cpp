// The system properties of instances and classes (__PATH, __CLASS, __GENUS ...).
#include "sim/SystemProperties.h"

#include "sim/NoCase.h"
#include "sim/ObjectPathText.h"

namespace sim {

namespace {

constexpr std::int32_t kGenusClass = 1;
constexpr std::int32_t kGenusInstance = 2;

wmi::Variant TextOrNull(std::string_view text) {
    return text.empty() ? wmi::Variant::Null() : wmi::Variant(std::string(text));
}

// Assumption: GetText_ writes all ten system properties in this order; the recorded output
// we know of is trimmed but starts with __PATH and ends with __GENUS.
std::vector<wmi::Property> Properties(const CimClass& cimClass, const wmi::ObjectPath& path,
                                      StoreLocation where, std::int32_t genus) {
    std::vector<wmi::Variant> derivation(cimClass.Derivation.begin(), cimClass.Derivation.end());
    const auto text = [](const char* name, wmi::Variant value) {
        return wmi::Property{name, wmi::CimType::String, false, std::move(value)};
    };
    const auto number = [](const char* name, std::int32_t value) {
        return wmi::Property{name, wmi::CimType::SInt32, false, wmi::Variant::SInt32(value)};
    };
    const bool isRoot = cimClass.Superclass.empty();
    return {
        text("__PATH", TextOrNull(path.Path)),
        text("__NAMESPACE", TextOrNull(where.Namespace)),
        text("__SERVER", TextOrNull(where.Server)),
        wmi::Property{"__DERIVATION", wmi::CimType::String, true,
                      wmi::Variant::Array(wmi::CimType::String, std::move(derivation))},
        number("__PROPERTY_COUNT", static_cast<std::int32_t>(cimClass.Properties.size())),
        text("__RELPATH", TextOrNull(path.RelPath)),
        text("__DYNASTY", wmi::Variant(cimClass.Dynasty())),
        text("__SUPERCLASS", isRoot ? wmi::Variant::Null() : wmi::Variant(cimClass.Superclass)),
        text("__CLASS", wmi::Variant(cimClass.Name)),
        number("__GENUS", genus),
    };
}

} // namespace

bool IsSystemPropertyName(std::string_view name) {
    return name.starts_with("__");
}

wmi::ObjectPath InstancePath(const CimInstance& instance, StoreLocation where) {
    wmi::ObjectPath path;
    path.Class = instance.ClassName();
    path.RelPath = instance.RelPath();
    const bool stored = !where.Server.empty() && !path.RelPath.empty();
    if (stored) {
        path.Server = where.Server;
        path.Namespace = where.Namespace;
        path.Path = FormatPath(where.Server, where.Namespace, path.RelPath);
    }
    return path;
}

wmi::ObjectPath ClassPath(const CimClass& cimClass, StoreLocation where) {
    wmi::ObjectPath path;
    path.Class = cimClass.Name;
    path.RelPath = cimClass.Name;
    path.IsClass = true;
    if (!where.Server.empty()) {
        path.Server = where.Server;
        path.Namespace = where.Namespace;
        path.Path = FormatPath(where.Server, where.Namespace, path.RelPath);
    }
    return path;
}

std::vector<wmi::Property> InstanceSystemProperties(const CimInstance& instance,
                                                    StoreLocation where) {
    return Properties(instance.Class(), InstancePath(instance, where), where, kGenusInstance);
}

std::vector<wmi::Property> ClassSystemProperties(const CimClass& cimClass, StoreLocation where) {
    return Properties(cimClass, ClassPath(cimClass, where), where, kGenusClass);
}

std::optional<wmi::Property> FindSystemProperty(const std::vector<wmi::Property>& properties,
                                                std::string_view name) {
    for (const auto& property : properties)
        if (EqualsNoCase(property.Name, name))
            return property;
    return std::nullopt;
}

} // namespace sim
