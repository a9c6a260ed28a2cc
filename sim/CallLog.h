// The log of every call the world answered, for tests to read and assert on.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sim {

/// What a logged call did.
enum class CallKind { Connect, Query, Get, Method, Put, Delete };

/// One call as the host saw it. `Text` is the query text, the path of a Get, Put or
/// Delete, or the method name; `Target` is the path a method was called on.
/// `InParameters` are the names and texts (wmi::ValueToText) of the set in-parameters.
struct CallRecord {
    std::string Host;
    std::string Namespace;
    CallKind Kind = CallKind::Query;
    std::string Text;
    std::string Target;
    std::vector<std::pair<std::string, std::string>> InParameters;

    /// The text of an in-parameter; empty when it was not given.
    std::string InParameter(std::string_view name) const;
};

/// The calls in the order they arrived. Thread-safe.
class CallLog {
public:
    void Add(CallRecord record);
    /// A copy of every record so far.
    std::vector<CallRecord> Records() const;
    /// The records of one kind (host empty: of every host; compared without regard to case).
    std::vector<CallRecord> Records(CallKind kind, std::string_view host = {}) const;
    /// The query texts sent to a host, in order.
    std::vector<std::string> Queries(std::string_view host = {}) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<CallRecord> records_;
};

} // namespace sim
