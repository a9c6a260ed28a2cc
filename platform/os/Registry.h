// The local registry: hives of keys with subkeys and string values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

/// The root keys. (Named without the "HKEY_" prefix, which Windows headers take as macros.)
enum class Hive { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

/// A registry of keys and string values. A key is named by its hive and a path of key names
/// separated by "\" ("Software\Merrowind\Tolvane"); a leading or trailing "\" is ignored and
/// the empty path is the hive's root. Key and value names are compared without regard to case
/// and keep the case they were created with; the empty value name is the key's default value.
/// No call throws: failures give false, an empty optional or nothing. Thread-safe.
class Registry {
public:
    virtual ~Registry() = default;

    /// True when the key exists.
    virtual bool KeyExists(Hive hive, std::string_view key) = 0;

    /// Opens the key, creating it and any missing parent keys. True when it exists afterwards.
    virtual bool CreateKey(Hive hive, std::string_view key) = 0;

    /// The string value `name` of the key; empty when the key or the value is missing.
    virtual std::optional<std::string> ReadString(Hive hive, std::string_view key,
                                                  std::string_view name) = 0;

    /// Writes the string value `name` of the key, creating the key when it is missing.
    /// True when written.
    virtual bool WriteString(Hive hive, std::string_view key, std::string_view name,
                             std::string_view value) = 0;

    /// True when the key has a value `name`.
    virtual bool ValueExists(Hive hive, std::string_view key, std::string_view name) = 0;

    /// Deletes the value `name` of the key. True when it existed and is gone.
    virtual bool DeleteValue(Hive hive, std::string_view key, std::string_view name) = 0;

    /// Deletes the key with all its subkeys and values. True when it existed and is gone.
    /// A hive's root cannot be deleted.
    virtual bool DeleteKey(Hive hive, std::string_view key) = 0;

    /// The names of the key's direct subkeys, sorted without regard to case; empty when the
    /// key is missing.
    virtual std::optional<std::vector<std::string>> SubKeyNames(Hive hive,
                                                                std::string_view key) = 0;

    /// The names of the key's values in the order they were created; empty when the key is
    /// missing.
    virtual std::optional<std::vector<std::string>> ValueNames(Hive hive, std::string_view key) = 0;
};

/// The registry of this computer for the current user. Windows: the system registry.
/// Elsewhere: a RegistryFile at ConfigFolder() + "registry.txt" holding every hive.
std::unique_ptr<Registry> OpenLocalRegistry();

} // namespace os
