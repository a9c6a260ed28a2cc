// The component's log: records, line format, level filter, trimming and the file.
#include "model/Log.h"

#include "model/DateTimeText.h"
#include "platform/os/CodePage.h"
#include "platform/os/DurableFile.h"

#include <stdexcept>

namespace model {
namespace {

const char* SeverityText(Severity severity) {
    switch (severity) {
    case Severity::Error:
        return "Error";
    case Severity::Warning:
        return "Warning";
    case Severity::Information:
        break;
    }
    return "Information";
}

} // namespace

void Log::Add(Severity severity, std::string_view title, std::string_view description) {
    std::lock_guard lock(mutex_);
    if (static_cast<int>(severity) > level_) {
        return;
    }
    records_.push_back({NowAsText(), severity, std::string(title), std::string(description)});
    TrimLocked();
}

void Log::Add(std::string_view title, std::string_view description) {
    Severity severity;
    {
        std::lock_guard lock(mutex_);
        severity = defaultSeverity_;
    }
    Add(severity, title, description);
}

void Log::SetLevel(int level) {
    std::lock_guard lock(mutex_);
    level_ = level;
}

int Log::Level() const {
    std::lock_guard lock(mutex_);
    return level_;
}

void Log::SetSizeLimit(std::size_t characters) {
    std::lock_guard lock(mutex_);
    sizeLimit_ = characters;
    TrimLocked();
}

std::size_t Log::SizeLimit() const {
    std::lock_guard lock(mutex_);
    return sizeLimit_;
}

void Log::SetDefaultSeverity(Severity severity) {
    std::lock_guard lock(mutex_);
    defaultSeverity_ = severity;
}

void Log::SetFileName(std::string fileName) {
    std::lock_guard lock(mutex_);
    fileName_ = std::move(fileName);
}

std::string Log::FileName() const {
    std::lock_guard lock(mutex_);
    return fileName_;
}

std::vector<LogRecord> Log::Records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::string Log::Text() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const LogRecord& record : records_) {
        text += FormatLine(record);
    }
    return text;
}

void Log::Save() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const LogRecord& record : records_) {
        text += FormatLine(record);
    }
    if (!os::ReplaceFileAtomically(fileName_, os::ToAnsi(text))) {
        throw std::runtime_error("Cannot write the log file " + fileName_);
    }
}

std::string Log::FormatLine(const LogRecord& record) {
    std::string line = "[" + record.Time + "]" + SeverityText(record.Level) + ">";
    for (char c : record.Title) {
        line += c;
        if (c == '>') {
            line += '>';
        }
    }
    line += ">" + record.Description + "\r\n";
    return line;
}

void Log::TrimLocked() {
    if (sizeLimit_ == 0) {
        return;
    }
    std::size_t sum = 0;
    for (std::size_t i = records_.size(); i > 0; --i) {
        sum += FormatLine(records_[i - 1]).size();
        if (sum >= sizeLimit_) {
            records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(i - 1));
            return;
        }
    }
}

} // namespace model
