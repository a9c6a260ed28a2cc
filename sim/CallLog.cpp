// The log of every call the world answered, for tests to read and assert on.
#include "sim/CallLog.h"

#include "sim/NoCase.h"

namespace sim {

std::string CallRecord::InParameter(std::string_view name) const {
    for (const auto& [parameter, text] : InParameters) {
        if (EqualsNoCase(parameter, name)) {
            return text;
        }
    }
    return {};
}

void CallLog::Add(CallRecord record) {
    const std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
}

std::vector<CallRecord> CallLog::Records() const {
    const std::lock_guard lock(mutex_);
    return records_;
}

std::vector<CallRecord> CallLog::Records(CallKind kind, std::string_view host) const {
    const std::lock_guard lock(mutex_);
    std::vector<CallRecord> matching;
    for (const auto& record : records_) {
        if (record.Kind == kind && (host.empty() || EqualsNoCase(record.Host, host))) {
            matching.push_back(record);
        }
    }
    return matching;
}

std::vector<std::string> CallLog::Queries(std::string_view host) const {
    std::vector<std::string> texts;
    for (const auto& record : Records(CallKind::Query, host)) {
        texts.push_back(record.Text);
    }
    return texts;
}

void CallLog::Clear() {
    const std::lock_guard lock(mutex_);
    records_.clear();
}

} // namespace sim
