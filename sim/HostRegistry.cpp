// A simulated host's registry, as StdRegProv sees it: hives of keys with typed values.
#include "sim/HostRegistry.h"

#include "sim/NoCase.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

struct HostRegistry::Key {
    std::string Name;
    std::vector<std::unique_ptr<Key>> SubKeys; // sorted without regard to case
    std::vector<RegistryValueSetup> Values;    // in the order they were made

    Key* SubKey(std::string_view name) const {
        for (const auto& key : SubKeys) {
            if (EqualsNoCase(key->Name, name)) {
                return key.get();
            }
        }
        return nullptr;
    }

    Key& AddSubKey(std::string_view name) {
        auto key = std::make_unique<Key>();
        key->Name = std::string(name);
        const auto place = std::upper_bound(SubKeys.begin(), SubKeys.end(), name,
                                            [](std::string_view wanted, const auto& other) {
                                                return LessNoCase(wanted, other->Name);
                                            });
        return **SubKeys.insert(place, std::move(key));
    }

    RegistryValueSetup* Value(std::string_view name) {
        for (auto& value : Values) {
            if (EqualsNoCase(value.Name, name)) {
                return &value;
            }
        }
        return nullptr;
    }
};

namespace {

struct HiveName {
    std::string_view Short;
    std::string_view Long;
    std::uint32_t Handle;
};

constexpr HiveName kHives[] = {
    {"HKCR", "HKEY_CLASSES_ROOT", kHkeyClassesRoot},
    {"HKCU", "HKEY_CURRENT_USER", kHkeyCurrentUser},
    {"HKLM", "HKEY_LOCAL_MACHINE", kHkeyLocalMachine},
    {"HKU", "HKEY_USERS", kHkeyUsers},
    {"HKCC", "HKEY_CURRENT_CONFIG", kHkeyCurrentConfig},
};

// The key names of a path; empty names from doubled, leading or trailing "\" are skipped.
std::vector<std::string_view> PathNames(std::string_view path) {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start) {
            names.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return names;
}

std::size_t RootIndex(std::uint32_t hive) {
    // Index 4 (HKEY_PERFORMANCE_DATA) and the last index stay without a root.
    return hive >= kHkeyClassesRoot && hive <= kHkeyCurrentConfig ? hive - kHkeyClassesRoot : 6;
}

} // namespace

HostRegistry::HostRegistry() {
    for (const auto& hive : kHives) {
        roots_[RootIndex(hive.Handle)] = std::make_unique<Key>();
        roots_[RootIndex(hive.Handle)]->Name = std::string(hive.Long);
    }
}

HostRegistry::~HostRegistry() = default;

std::optional<std::uint32_t> HostRegistry::HiveOf(std::string_view name) {
    for (const auto& hive : kHives) {
        if (EqualsNoCase(hive.Short, name) || EqualsNoCase(hive.Long, name)) {
            return hive.Handle;
        }
    }
    return std::nullopt;
}

std::uint32_t HostRegistry::OpenKey(std::uint32_t hive, std::string_view path, Key*& key) const {
    key = roots_[RootIndex(hive)].get();
    if (key == nullptr) {
        return kRegistryInvalidHandle;
    }
    for (const auto name : PathNames(path)) {
        key = key->SubKey(name);
        if (key == nullptr) {
            return kRegistryNotFound;
        }
    }
    return kRegistrySuccess;
}

std::uint32_t HostRegistry::CreateKey(std::uint32_t hive, std::string_view path) {
    Key* key = roots_[RootIndex(hive)].get();
    if (key == nullptr) {
        return kRegistryInvalidHandle;
    }
    for (const auto name : PathNames(path)) {
        Key* next = key->SubKey(name);
        key = next != nullptr ? next : &key->AddSubKey(name);
    }
    return kRegistrySuccess;
}

std::uint32_t HostRegistry::DeleteKey(std::uint32_t hive, std::string_view path) {
    const auto names = PathNames(path);
    if (roots_[RootIndex(hive)] == nullptr) {
        return kRegistryInvalidHandle;
    }
    // Assumption: like RegDeleteKey, StdRegProv refuses a hive's root and a key that still
    // has subkeys with ERROR_ACCESS_DENIED (5).
    if (names.empty()) {
        return kRegistryAccessDenied;
    }
    Key* parent = roots_[RootIndex(hive)].get();
    for (std::size_t i = 0; i + 1 < names.size() && parent != nullptr; ++i) {
        parent = parent->SubKey(names[i]);
    }
    Key* key = parent == nullptr ? nullptr : parent->SubKey(names.back());
    if (key == nullptr) {
        return kRegistryNotFound;
    }
    if (!key->SubKeys.empty()) {
        return kRegistryAccessDenied;
    }
    std::erase_if(parent->SubKeys, [&](const auto& other) { return other.get() == key; });
    return kRegistrySuccess;
}

std::uint32_t HostRegistry::EnumKey(std::uint32_t hive, std::string_view path,
                                    std::vector<std::string>& names) const {
    Key* key = nullptr;
    if (const std::uint32_t status = OpenKey(hive, path, key); status != kRegistrySuccess) {
        return status;
    }
    names.clear();
    for (const auto& sub : key->SubKeys) {
        names.push_back(sub->Name);
    }
    return kRegistrySuccess;
}

std::uint32_t HostRegistry::EnumValues(std::uint32_t hive, std::string_view path,
                                       std::vector<std::string>& names,
                                       std::vector<RegistryValueType>& types) const {
    Key* key = nullptr;
    if (const std::uint32_t status = OpenKey(hive, path, key); status != kRegistrySuccess) {
        return status;
    }
    names.clear();
    types.clear();
    for (const auto& value : key->Values) {
        if (!value.Name.empty()) {
            names.push_back(value.Name);
            types.push_back(value.Value.Type);
        }
    }
    return kRegistrySuccess;
}

std::uint32_t HostRegistry::GetValue(std::uint32_t hive, std::string_view path,
                                     std::string_view name, RegistryValue& value) const {
    Key* key = nullptr;
    if (const std::uint32_t status = OpenKey(hive, path, key); status != kRegistrySuccess) {
        return status;
    }
    const RegistryValueSetup* found = key->Value(name);
    if (found == nullptr) {
        return kRegistryNotFound;
    }
    value = found->Value;
    return kRegistrySuccess;
}

std::uint32_t HostRegistry::SetValue(std::uint32_t hive, std::string_view path,
                                     std::string_view name, const RegistryValue& value) {
    Key* key = nullptr;
    if (const std::uint32_t status = OpenKey(hive, path, key); status != kRegistrySuccess) {
        return status;
    }
    if (RegistryValueSetup* existing = key->Value(name)) {
        existing->Value = value;
    } else {
        key->Values.push_back({std::string(name), value});
    }
    return kRegistrySuccess;
}

std::uint32_t HostRegistry::DeleteValue(std::uint32_t hive, std::string_view path,
                                        std::string_view name) {
    Key* key = nullptr;
    if (const std::uint32_t status = OpenKey(hive, path, key); status != kRegistrySuccess) {
        return status;
    }
    if (key->Value(name) == nullptr) {
        return kRegistryNotFound;
    }
    std::erase_if(key->Values, [&](const auto& value) { return EqualsNoCase(value.Name, name); });
    return kRegistrySuccess;
}

void HostRegistry::Add(const std::vector<RegistryKeySetup>& keys) {
    for (const auto& setup : keys) {
        const auto separator = setup.Path.find('\\');
        const auto hive = HiveOf(std::string_view(setup.Path).substr(0, separator));
        if (!hive) {
            throw std::invalid_argument("the registry key \"" + setup.Path +
                                        "\" does not start with a hive such as HKLM");
        }
        const std::string_view path = separator == std::string::npos
                                          ? std::string_view()
                                          : std::string_view(setup.Path).substr(separator + 1);
        CreateKey(*hive, path);
        for (const auto& value : setup.Values) {
            SetValue(*hive, path, value.Name, value.Value);
        }
    }
}

} // namespace sim
