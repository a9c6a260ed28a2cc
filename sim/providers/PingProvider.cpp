// Win32_PingStatus: one row per query, computed from the queried Address.
#include "platform/wmi/Error.h"
#include "sim/CimStore.h"
#include "sim/NoCase.h"
#include "sim/OsVersion.h"
#include "sim/World.h"
#include "sim/providers/BaseProviders.h"

namespace sim {

namespace {

constexpr std::uint32_t kPingSuccess = 0;
constexpr std::uint32_t kPingTimedOut = 11010;

// The `Property = literal` terms joined by AND at the top of a condition.
void EqualityTerms(const WqlCondition& condition, std::vector<const WqlCondition*>& terms) {
    if (condition.Type == WqlCondition::Kind::And) {
        for (const auto& operand : condition.Operands) {
            EqualityTerms(operand, terms);
        }
    } else if (condition.Type == WqlCondition::Kind::Compare &&
               condition.Operator == WqlOperator::Equal &&
               condition.Literal.Type != WqlLiteral::Kind::Null) {
        terms.push_back(&condition);
    }
}

wmi::Variant LiteralValue(const WqlLiteral& literal) {
    switch (literal.Type) {
    case WqlLiteral::Kind::Boolean:
        return literal.Value;
    case WqlLiteral::Kind::Null:
        return wmi::Variant::Null();
    default:
        return literal.Text;
    }
}

std::vector<CimInstance> Ping(QueryCall& call) {
    std::vector<const WqlCondition*> terms;
    if (call.Query.HasWhere) {
        EqualityTerms(call.Query.Where, terms);
    }
    CimInstance row = call.Store.NewInstance("Win32_PingStatus");
    bool hasAddress = false;
    for (const auto* term : terms) {
        const CimProperty* property = row.Class().FindProperty(term->Property);
        if (property != nullptr && property->IsKey) {
            row.Set(property->Name, LiteralValue(term->Literal));
            hasAddress = hasAddress || EqualsNoCase(property->Name, "Address");
        }
    }
    // Assumption: like the real provider, which cannot enumerate every address, a query
    // that names no Address is refused.
    if (!hasAddress) {
        throw wmi::Error(wmi::kInvalidQuery);
    }
    // Assumption: an address that names no host of the world, or a host that is down, times
    // out (11010); the real provider gives a name it cannot resolve a null StatusCode and
    // PrimaryAddressResolutionStatus 11001, which callers treat the same.
    const std::string address = row.Get("Address").AsString();
    const Host* target = call.TheWorld.FindHost(address);
    const bool reachable =
        !address.empty() && target != nullptr && call.TheWorld.IsReachable(*target);
    row.Set("StatusCode", wmi::Variant::UInt32(reachable ? kPingSuccess : kPingTimedOut));
    row.Set("PrimaryAddressResolutionStatus", wmi::Variant::UInt32(0));
    if (reachable) {
        row.Set("ProtocolAddress", address);
        row.Set("ResponseTime", wmi::Variant::UInt32(1));
        row.Set("ReplySize", row.Get("BufferSize"));
        row.Set("ResponseTimeToLive", wmi::Variant::UInt32(128));
    }
    return {row};
}

} // namespace

void InstallPingProvider(ProviderRegistry& registry) {
    registry.AddQuery(std::string(kCimv2Namespace), "Win32_PingStatus", Ping);
}

} // namespace sim
