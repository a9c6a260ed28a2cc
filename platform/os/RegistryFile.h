// A registry kept in one text file, written atomically.
#pragma once

#include "platform/os/Registry.h"

#include <functional>
#include <mutex>
#include <string>

namespace os {

/// A Registry whose hives live in the text file `filePath`, read anew by every call, so that
/// processes sharing the file see each other's writes. A change replaces the whole file
/// atomically (a temporary file beside it, flushed to disk, renamed over it): a crash leaves
/// either the old or the new state, and a temporary file left by a crash is ignored. Writers
/// are serialised in the process and, through a lock file beside it, between processes.
/// A file that does not exist is an empty registry and is created (with its folder) by the
/// first change; a file that cannot be read or parsed gives failures and is never overwritten.
///
/// The format: a header line, one "[HIVE\key\path]" line per key followed by its
/// "name=value" lines, and an end line. Control characters and "%", and in key and value
/// names also "=", "[", "]" and "\", are written as "%" and two hexadecimal digits.
class RegistryFile : public Registry {
public:
    explicit RegistryFile(std::string filePath);

    /// The file this registry lives in.
    const std::string& FilePath() const { return filePath_; }

    bool KeyExists(Hive hive, std::string_view key) override;
    bool CreateKey(Hive hive, std::string_view key) override;
    std::optional<std::string> ReadString(Hive hive, std::string_view key,
                                          std::string_view name) override;
    bool WriteString(Hive hive, std::string_view key, std::string_view name,
                     std::string_view value) override;
    bool ValueExists(Hive hive, std::string_view key, std::string_view name) override;
    bool DeleteValue(Hive hive, std::string_view key, std::string_view name) override;
    bool DeleteKey(Hive hive, std::string_view key) override;
    std::optional<std::vector<std::string>> SubKeyNames(Hive hive, std::string_view key) override;
    std::optional<std::vector<std::string>> ValueNames(Hive hive, std::string_view key) override;

private:
    struct Tree;

    /// Under the writers' locks: loads the file, runs `change` and, when it reports a change,
    /// writes the file. False when loading or writing fails or `change` returns false.
    bool Change(const std::function<bool(Tree&, bool& changed)>& change);

    std::string filePath_;
    std::mutex writeMutex_;
};

} // namespace os
