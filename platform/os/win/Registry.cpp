// The local registry, Windows: the system registry.
// Only calls available on every supported Windows version belong here.
#include "platform/os/Registry.h"

#include "platform/os/NoCase.h"
#include "platform/os/win/WideText.h"

#include <algorithm>
#include <windows.h>

namespace os {

namespace {

// Both builds see the same keys: the 32-bit one is not redirected to the WOW64 view.
constexpr REGSAM kView = KEY_WOW64_64KEY;

HKEY RootOf(Hive hive) {
    switch (hive) {
    case Hive::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case Hive::CurrentUser:
        return HKEY_CURRENT_USER;
    case Hive::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case Hive::Users:
        return HKEY_USERS;
    case Hive::CurrentConfig:
        return HKEY_CURRENT_CONFIG;
    }
    return nullptr;
}

// The key path without its outer "\"; nullopt for an empty name inside ("A\\B").
std::optional<std::wstring> KeyPath(std::string_view key) {
    while (!key.empty() && key.front() == '\\')
        key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\')
        key.remove_suffix(1);
    if (key.find("\\\\") != std::string_view::npos)
        return std::nullopt;
    return win::Widen(key);
}

// An open key that closes itself; empty when it could not be opened.
class OpenKey {
public:
    OpenKey(Hive hive, std::string_view key, REGSAM access, bool create = false) {
        const HKEY root = RootOf(hive);
        const std::optional<std::wstring> path = KeyPath(key);
        if (root == nullptr || !path)
            return;
        const LONG result =
            create ? RegCreateKeyExW(root, path->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     access | kView, nullptr, &key_, nullptr)
                   : RegOpenKeyExW(root, path->c_str(), 0, access | kView, &key_);
        if (result != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~OpenKey() {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    explicit operator bool() const { return key_ != nullptr; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

class SystemRegistry : public Registry {
public:
    bool KeyExists(Hive hive, std::string_view key) override {
        return static_cast<bool>(OpenKey(hive, key, KEY_QUERY_VALUE));
    }

    bool CreateKey(Hive hive, std::string_view key) override {
        return static_cast<bool>(OpenKey(hive, key, KEY_QUERY_VALUE, true));
    }

    std::optional<std::string> ReadString(Hive hive, std::string_view key,
                                          std::string_view name) override {
        const OpenKey opened(hive, key, KEY_QUERY_VALUE);
        if (!opened)
            return std::nullopt;
        const std::wstring wideName = win::Widen(name);
        const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
        for (;;) {
            DWORD bytes = 0;
            if (RegGetValueW(opened.Get(), nullptr, wideName.c_str(), flags, nullptr, nullptr,
                             &bytes) != ERROR_SUCCESS)
                return std::nullopt;
            std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
            bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
            const LONG result = RegGetValueW(opened.Get(), nullptr, wideName.c_str(), flags,
                                             nullptr, value.data(), &bytes);
            // ERROR_MORE_DATA: the value grew in between; read its new size.
            if (result == ERROR_MORE_DATA)
                continue;
            if (result != ERROR_SUCCESS)
                return std::nullopt;
            value.resize(wcsnlen(value.c_str(), bytes / sizeof(wchar_t)));
            return win::Narrow(value);
        }
    }

    bool WriteString(Hive hive, std::string_view key, std::string_view name,
                     std::string_view value) override {
        const OpenKey opened(hive, key, KEY_SET_VALUE, true);
        if (!opened)
            return false;
        const std::wstring wideValue = win::Widen(value);
        const auto bytes = static_cast<DWORD>((wideValue.size() + 1) * sizeof(wchar_t));
        return RegSetValueExW(opened.Get(), win::Widen(name).c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(wideValue.c_str()),
                              bytes) == ERROR_SUCCESS;
    }

    bool ValueExists(Hive hive, std::string_view key, std::string_view name) override {
        const OpenKey opened(hive, key, KEY_QUERY_VALUE);
        return opened && RegQueryValueExW(opened.Get(), win::Widen(name).c_str(), nullptr, nullptr,
                                          nullptr, nullptr) == ERROR_SUCCESS;
    }

    bool DeleteValue(Hive hive, std::string_view key, std::string_view name) override {
        const OpenKey opened(hive, key, KEY_SET_VALUE);
        return opened && RegDeleteValueW(opened.Get(), win::Widen(name).c_str()) == ERROR_SUCCESS;
    }

    bool DeleteKey(Hive hive, std::string_view key) override {
        const std::optional<std::wstring> path = KeyPath(key);
        if (!path || path->empty())
            return false;
        const auto separator = path->find_last_of(L'\\');
        const std::string parent = separator == std::wstring::npos
                                       ? std::string()
                                       : win::Narrow(path->substr(0, separator));
        const std::wstring name =
            separator == std::wstring::npos ? *path : path->substr(separator + 1);
        {
            const OpenKey opened(hive, key,
                                 DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE);
            if (!opened || RegDeleteTreeW(opened.Get(), nullptr) != ERROR_SUCCESS)
                return false;
        }
        // Deleting a subkey takes no rights on its parent, only DELETE on the key.
        const OpenKey parentKey(hive, parent, KEY_QUERY_VALUE);
        return parentKey &&
               RegDeleteKeyExW(parentKey.Get(), name.c_str(), kView, 0) == ERROR_SUCCESS;
    }

    std::optional<std::vector<std::string>> SubKeyNames(Hive hive, std::string_view key) override {
        const OpenKey opened(hive, key, KEY_ENUMERATE_SUB_KEYS);
        if (!opened)
            return std::nullopt;
        std::vector<std::string> names;
        // A key name has at most 255 characters.
        wchar_t name[256];
        for (DWORD index = 0;; ++index) {
            DWORD length = 256;
            const LONG result = RegEnumKeyExW(opened.Get(), index, name, &length, nullptr, nullptr,
                                              nullptr, nullptr);
            if (result == ERROR_NO_MORE_ITEMS)
                break;
            if (result != ERROR_SUCCESS)
                return std::nullopt;
            names.push_back(win::Narrow(std::wstring_view(name, length)));
        }
        std::sort(names.begin(), names.end(), LessNoCase);
        return names;
    }

    std::optional<std::vector<std::string>> ValueNames(Hive hive, std::string_view key) override {
        const OpenKey opened(hive, key, KEY_QUERY_VALUE);
        if (!opened)
            return std::nullopt;
        DWORD longest = 0;
        if (RegQueryInfoKeyW(opened.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return std::nullopt;
        std::vector<std::string> names;
        std::wstring name(longest + 1, L'\0');
        for (DWORD index = 0;; ++index) {
            auto length = static_cast<DWORD>(name.size());
            const LONG result = RegEnumValueW(opened.Get(), index, name.data(), &length, nullptr,
                                              nullptr, nullptr, nullptr);
            if (result == ERROR_NO_MORE_ITEMS)
                break;
            if (result != ERROR_SUCCESS)
                return std::nullopt;
            names.push_back(win::Narrow(std::wstring_view(name.data(), length)));
        }
        return names;
    }
};

} // namespace

std::unique_ptr<Registry> OpenLocalRegistry() {
    return std::make_unique<SystemRegistry>();
}

} // namespace os
