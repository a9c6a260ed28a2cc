// The component's log: records kept in memory, filtered by level, trimmed to a size limit.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace model {

/// Severities of log records; a record is kept when its severity is at most the level.
enum class Severity { Error = 0, Warning = 1, Information = 2 };

/// One record as it was added.
struct LogRecord {
    std::string Time;
    Severity Level = Severity::Information;
    std::string Title;
    std::string Description;
};

/// The in-memory log that every thread adds to. Adding, trimming and writing run under one
/// lock, so they never interleave. Thread-safe.
class Log {
public:
    /// The default size limit in characters.
    static constexpr std::size_t kDefaultSizeLimit = 20000;

    /// Adds a record with the current local time, when `severity` passes the level; then
    /// drops the oldest records beyond the size limit.
    void Add(Severity severity, std::string_view title, std::string_view description);
    /// Adds a record with the default severity.
    void Add(std::string_view title, std::string_view description);

    /// Records of a severity above the level are not kept (0 errors, 1 and warnings, 2 all).
    void SetLevel(int level);
    int Level() const;
    /// The summed line lengths at which older records are dropped; 0 keeps everything.
    void SetSizeLimit(std::size_t characters);
    std::size_t SizeLimit() const;
    void SetDefaultSeverity(Severity severity);
    void SetFileName(std::string fileName);
    std::string FileName() const;

    /// The records held, oldest first.
    std::vector<LogRecord> Records() const;
    /// Every record as its file line, oldest first:
    ///   "[2026-12-21 20:01:02]Error>Connecting>Connecting to host: Access denied \r\n"
    std::string Text() const;
    /// Replaces the file with all records held, in the system's ANSI code page: the text is
    /// written to a temporary file beside it, which is then renamed over the old one.
    /// Throws std::runtime_error when the file cannot be written.
    void Save() const;

    /// The line of one record: "[" time "]" severity ">" title (each ">" doubled) ">"
    /// description, ended by CR LF.
    ///   {"12:00", Warning, "a>b", "c>d"} => "[12:00]Warning>a>>b>c>d\r\n"
    static std::string FormatLine(const LogRecord& record);

private:
    void TrimLocked();

    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
    int level_ = 0;
    std::size_t sizeLimit_ = kDefaultSizeLimit;
    Severity defaultSeverity_ = Severity::Information;
    std::string fileName_;
};

} // namespace model
