// A simulated host's registry, as StdRegProv sees it: hives of keys with typed values.
#pragma once

#include "sim/WorldSetup.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

/// The hDefKey numbers of StdRegProv: HKEY_CLASSES_ROOT 2147483648 ... HKEY_CURRENT_CONFIG
/// 2147483653.
inline constexpr std::uint32_t kHkeyClassesRoot = 0x80000000;
inline constexpr std::uint32_t kHkeyCurrentUser = 0x80000001;
inline constexpr std::uint32_t kHkeyLocalMachine = 0x80000002;
inline constexpr std::uint32_t kHkeyUsers = 0x80000003;
inline constexpr std::uint32_t kHkeyCurrentConfig = 0x80000005;

/// The Windows error codes StdRegProv returns.
inline constexpr std::uint32_t kRegistrySuccess = 0;
inline constexpr std::uint32_t kRegistryNotFound = 2;
inline constexpr std::uint32_t kRegistryAccessDenied = 5;
inline constexpr std::uint32_t kRegistryInvalidHandle = 6;

/// The keys and values of one host. Key and value names are compared without regard to
/// case and keep the case they were made with. Not thread-safe: the world's lock guards it.
class HostRegistry {
public:
    HostRegistry();
    ~HostRegistry();
    HostRegistry(const HostRegistry&) = delete;
    HostRegistry& operator=(const HostRegistry&) = delete;

    /// The hDefKey of a hive named as in world files ("HKLM", "HKEY_LOCAL_MACHINE");
    /// nullopt for another name.
    static std::optional<std::uint32_t> HiveOf(std::string_view name);

    /// Creates the key and its missing parents. Returns a StdRegProv code.
    std::uint32_t CreateKey(std::uint32_t hive, std::string_view path);
    /// Deletes a key that has no subkeys, as RegDeleteKey does.
    std::uint32_t DeleteKey(std::uint32_t hive, std::string_view path);
    /// The names of the key's subkeys, sorted without regard to case.
    std::uint32_t EnumKey(std::uint32_t hive, std::string_view path,
                          std::vector<std::string>& names) const;
    /// The names and types of the key's values (the default value is left out), in the
    /// order they were made.
    std::uint32_t EnumValues(std::uint32_t hive, std::string_view path,
                             std::vector<std::string>& names,
                             std::vector<RegistryValueType>& types) const;
    /// The value `name` of the key ("" is the default value).
    std::uint32_t GetValue(std::uint32_t hive, std::string_view path, std::string_view name,
                           RegistryValue& value) const;
    /// Writes the value of an existing key.
    std::uint32_t SetValue(std::uint32_t hive, std::string_view path, std::string_view name,
                           const RegistryValue& value);
    std::uint32_t DeleteValue(std::uint32_t hive, std::string_view path, std::string_view name);

    /// Fills the registry from a world file's keys ("HKLM\SOFTWARE\Vendor"). Throws
    /// std::invalid_argument for a key whose hive is unknown.
    void Add(const std::vector<RegistryKeySetup>& keys);

private:
    struct Key;
    /// Sets `key` to the key at `path` in `hive`: kRegistrySuccess, kRegistryInvalidHandle for
    /// a hive without keys, kRegistryNotFound for a key that does not exist.
    std::uint32_t OpenKey(std::uint32_t hive, std::string_view path, Key*& key) const;
    std::unique_ptr<Key> roots_[7];
};

} // namespace sim
