// A registry kept in one text file, written atomically: tree, text format and operations.
#include "platform/os/RegistryFile.h"

#include "platform/os/DurableFile.h"
#include "platform/os/NoCase.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace os {
namespace {

constexpr std::string_view kHeaderLine = "; Tolvane registry 1";
constexpr std::string_view kEndLine = "; end";
constexpr std::size_t kHiveCount = 5;
constexpr std::array<std::string_view, kHiveCount> kHiveNames = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_CURRENT_CONFIG"};

struct Value {
    std::string name;
    std::string data;
};

struct Key {
    std::string name;
    std::vector<Value> values; // in the order they were created
    std::vector<Key> subkeys;  // sorted by name without regard to case
};

using Hives = std::array<Key, kHiveCount>;

/// The key names of a path ("Software\A\B" => Software | A | B). A leading or trailing "\" is
/// ignored; an empty name inside the path ("A\\B") makes the path invalid.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path) {
    while (!path.empty() && path.front() == '\\') {
        path.remove_prefix(1);
    }
    while (!path.empty() && path.back() == '\\') {
        path.remove_suffix(1);
    }
    std::vector<std::string> names;
    if (path.empty()) {
        return names;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        const std::string_view name = path.substr(start, end - start);
        if (name.empty()) {
            return std::nullopt;
        }
        names.emplace_back(name);
        if (end == std::string_view::npos) {
            return names;
        }
        start = end + 1;
    }
}

std::vector<Key>::iterator LowerBound(Key& parent, std::string_view name) {
    return std::lower_bound(
        parent.subkeys.begin(), parent.subkeys.end(), name,
        [](const Key& key, std::string_view n) { return LessNoCase(key.name, n); });
}

Key* FindSubkey(Key& parent, std::string_view name) {
    const auto found = LowerBound(parent, name);
    return found != parent.subkeys.end() && EqualsNoCase(found->name, name) ? &*found : nullptr;
}

Key* FindKey(Key& root, const std::vector<std::string>& names) {
    Key* key = &root;
    for (const std::string& name : names) {
        key = FindSubkey(*key, name);
        if (key == nullptr) {
            return nullptr;
        }
    }
    return key;
}

/// The key at `names` under `root`, created with its missing parents; `created` is set when
/// any key was added.
Key& FindOrCreateKey(Key& root, const std::vector<std::string>& names, bool& created) {
    Key* key = &root;
    for (const std::string& name : names) {
        auto found = LowerBound(*key, name);
        if (found == key->subkeys.end() || !EqualsNoCase(found->name, name)) {
            found = key->subkeys.insert(found, Key{name, {}, {}});
            created = true;
        }
        key = &*found;
    }
    return *key;
}

std::vector<Value>::iterator FindValue(Key& key, std::string_view name) {
    return std::find_if(key.values.begin(), key.values.end(),
                        [name](const Value& value) { return EqualsNoCase(value.name, name); });
}

/// What a text is in the file: a key or value name, or a value's data.
enum class Field { Name, Data };

/// Control characters and "%" are escaped everywhere. Names escape "=" (which ends them), the
/// key separator "\" and the brackets of key lines too; data runs to the end of its line.
bool NeedsEscape(unsigned char c, Field field) {
    if (c < 0x20 || c == 0x7F || c == '%') {
        return true;
    }
    return field == Field::Name && (c == '=' || c == '[' || c == ']' || c == '\\');
}

std::string Escape(std::string_view text, Field field) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte, field)) {
            escaped += '%';
            escaped += kDigits[byte >> 4];
            escaped += kDigits[byte & 0x0F];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/// The text an Escape wrote; empty when `escaped` is not such a text.
std::optional<std::string> Unescape(std::string_view escaped, Field field) {
    std::string text;
    text.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const auto byte = static_cast<unsigned char>(escaped[i]);
        if (byte != '%') {
            if (NeedsEscape(byte, field)) {
                return std::nullopt;
            }
            text += escaped[i];
            continue;
        }
        const int high = i + 2 < escaped.size() ? HexDigit(escaped[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(escaped[i + 2]) : -1;
        if (low < 0) {
            return std::nullopt;
        }
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return text;
}

void WriteKey(std::string& out, const Key& key, const std::string& path, bool isRoot) {
    if (!isRoot || !key.values.empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const Value& value : key.values) {
            out += Escape(value.name, Field::Name);
            out += '=';
            out += Escape(value.data, Field::Data);
            out += '\n';
        }
    }
    for (const Key& subkey : key.subkeys) {
        WriteKey(out, subkey, path + '\\' + Escape(subkey.name, Field::Name), false);
    }
}

std::string FormatHives(const Hives& hives) {
    std::string out(kHeaderLine);
    out += '\n';
    for (std::size_t i = 0; i < kHiveCount; ++i) {
        WriteKey(out, hives[i], std::string(kHiveNames[i]), true);
    }
    out += kEndLine;
    out += '\n';
    return out;
}

/// The key a "[HIVE\path]" line names, created in `hives`; null when the line is malformed.
Key* ParseKeyLine(Hives& hives, std::string_view line) {
    const std::string_view path = line.substr(1, line.size() - 2);
    const std::size_t slash = path.find('\\');
    const std::string_view hiveName = path.substr(0, slash);
    const auto hive = std::find(kHiveNames.begin(), kHiveNames.end(), hiveName);
    if (hive == kHiveNames.end()) {
        return nullptr;
    }
    std::vector<std::string> names;
    if (slash != std::string_view::npos) {
        const std::optional<std::vector<std::string>> escapedNames =
            SplitKeyPath(path.substr(slash + 1));
        if (!escapedNames || escapedNames->empty()) {
            return nullptr;
        }
        for (const std::string& escapedName : *escapedNames) {
            std::optional<std::string> name = Unescape(escapedName, Field::Name);
            if (!name) {
                return nullptr;
            }
            names.push_back(std::move(*name));
        }
    }
    bool created = false;
    return &FindOrCreateKey(hives[static_cast<std::size_t>(hive - kHiveNames.begin())], names,
                            created);
}

/// The hives a file's text holds; empty when the text is not a complete registry file.
std::optional<Hives> ParseHives(std::string_view text) {
    Hives hives;
    Key* current = nullptr;
    bool first = true;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            return std::nullopt; // every line, the end line too, ends in a line feed
        }
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (line != kHeaderLine) {
                return std::nullopt;
            }
            first = false;
        } else if (line == kEndLine) {
            return start == text.size() ? std::optional<Hives>(std::move(hives)) : std::nullopt;
        } else if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = ParseKeyLine(hives, line);
            if (current == nullptr) {
                return std::nullopt;
            }
        } else {
            const std::size_t equals = line.find('=');
            if (current == nullptr || equals == std::string_view::npos) {
                return std::nullopt;
            }
            std::optional<std::string> name = Unescape(line.substr(0, equals), Field::Name);
            std::optional<std::string> data = Unescape(line.substr(equals + 1), Field::Data);
            if (!name || !data || FindValue(*current, *name) != current->values.end()) {
                return std::nullopt;
            }
            current->values.push_back({std::move(*name), std::move(*data)});
        }
    }
    return std::nullopt; // no end line: not a complete file
}

/// The file's hives: empty hives when the file does not exist, nothing when it cannot be read
/// or is not a complete registry file.
std::optional<Hives> LoadHives(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::error_code error;
        const bool exists = std::filesystem::exists(path, error);
        return !exists && !error ? std::optional<Hives>(Hives{}) : std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        return std::nullopt;
    }
    return ParseHives(text.str());
}

std::size_t Index(Hive hive) {
    return static_cast<std::size_t>(hive);
}

/// Loads `filePath` and runs `read` on the key at `key` in `hive`; does nothing when the file
/// cannot be loaded, the path is invalid or the key does not exist.
template <typename Read>
void ReadKey(const std::string& filePath, Hive hive, std::string_view key, Read&& read) {
    const auto names = SplitKeyPath(key);
    if (!names) {
        return;
    }
    std::optional<Hives> hives = LoadHives(filePath);
    if (!hives) {
        return;
    }
    if (Key* found = FindKey((*hives)[Index(hive)], *names)) {
        read(*found);
    }
}

template <typename Item> std::vector<std::string> NamesOf(const std::vector<Item>& items) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const Item& item : items) {
        names.push_back(item.name);
    }
    return names;
}

} // namespace

struct RegistryFile::Tree {
    Hives hives;
};

RegistryFile::RegistryFile(std::string filePath) : filePath_(std::move(filePath)) {}

bool RegistryFile::Change(const std::function<bool(Tree&, bool& changed)>& change) {
    if (filePath_.empty()) {
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path(filePath_).parent_path();
    std::error_code error;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            return false;
        }
    }
    const std::lock_guard<std::mutex> guard(writeMutex_);
    const FileLock lock(filePath_ + ".lock");
    if (!lock.Locked()) {
        return false;
    }
    std::optional<Hives> hives = LoadHives(filePath_);
    if (!hives) {
        return false;
    }
    Tree tree{std::move(*hives)};
    bool changed = false;
    if (!change(tree, changed)) {
        return false;
    }
    return !changed || ReplaceFileAtomically(filePath_, FormatHives(tree.hives));
}

bool RegistryFile::KeyExists(Hive hive, std::string_view key) {
    bool exists = false;
    ReadKey(filePath_, hive, key, [&](Key&) { exists = true; });
    return exists;
}

bool RegistryFile::CreateKey(Hive hive, std::string_view key) {
    const auto names = SplitKeyPath(key);
    return names && Change([&](Tree& tree, bool& changed) {
               FindOrCreateKey(tree.hives[Index(hive)], *names, changed);
               return true;
           });
}

std::optional<std::string> RegistryFile::ReadString(Hive hive, std::string_view key,
                                                    std::string_view name) {
    std::optional<std::string> data;
    ReadKey(filePath_, hive, key, [&](Key& found) {
        const auto value = FindValue(found, name);
        if (value != found.values.end()) {
            data = std::move(value->data);
        }
    });
    return data;
}

bool RegistryFile::WriteString(Hive hive, std::string_view key, std::string_view name,
                               std::string_view value) {
    const auto names = SplitKeyPath(key);
    return names && Change([&](Tree& tree, bool& changed) {
               Key& found = FindOrCreateKey(tree.hives[Index(hive)], *names, changed);
               const auto existing = FindValue(found, name);
               if (existing == found.values.end()) {
                   found.values.push_back({std::string(name), std::string(value)});
                   changed = true;
               } else if (existing->data != value) {
                   existing->data = std::string(value);
                   changed = true;
               }
               return true;
           });
}

bool RegistryFile::ValueExists(Hive hive, std::string_view key, std::string_view name) {
    return ReadString(hive, key, name).has_value();
}

bool RegistryFile::DeleteValue(Hive hive, std::string_view key, std::string_view name) {
    const auto names = SplitKeyPath(key);
    return names && Change([&](Tree& tree, bool& changed) {
               Key* found = FindKey(tree.hives[Index(hive)], *names);
               if (found == nullptr) {
                   return false;
               }
               const auto value = FindValue(*found, name);
               if (value == found->values.end()) {
                   return false;
               }
               found->values.erase(value);
               changed = true;
               return true;
           });
}

bool RegistryFile::DeleteKey(Hive hive, std::string_view key) {
    auto names = SplitKeyPath(key);
    if (!names || names->empty()) {
        return false;
    }
    const std::string last = names->back();
    names->pop_back();
    return Change([&](Tree& tree, bool& changed) {
        Key* parent = FindKey(tree.hives[Index(hive)], *names);
        if (parent == nullptr) {
            return false;
        }
        const auto found = LowerBound(*parent, last);
        if (found == parent->subkeys.end() || !EqualsNoCase(found->name, last)) {
            return false;
        }
        parent->subkeys.erase(found);
        changed = true;
        return true;
    });
}

std::optional<std::vector<std::string>> RegistryFile::SubKeyNames(Hive hive, std::string_view key) {
    std::optional<std::vector<std::string>> names;
    ReadKey(filePath_, hive, key, [&](Key& found) { names = NamesOf(found.subkeys); });
    return names;
}

std::optional<std::vector<std::string>> RegistryFile::ValueNames(Hive hive, std::string_view key) {
    std::optional<std::vector<std::string>> names;
    ReadKey(filePath_, hive, key, [&](Key& found) { names = NamesOf(found.values); });
    return names;
}

} // namespace os
