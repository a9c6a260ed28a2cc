// The sim backend's wmi::Object: a copy of an instance or class, linked to its connection.
#pragma once

#include "platform/wmi/Object.h"
#include "sim/CimInstance.h"
#include "sim/backend/SimConnection.h"

#include <memory>

namespace sim {

/// An instance or class object. It holds a copy of the values, so reading it never touches
/// the world; calls that reach the host (methods, Put_, associations) lock it. An object not
/// written to the host (spawned, in- and out-parameters, embedded) has no path.
class SimObject : public wmi::Object {
public:
    /// `connection` is null for an object that belongs to no host (embedded text read back).
    SimObject(std::shared_ptr<const SimConnection> connection, CimInstance instance, bool stored,
              bool isClass = false);

    const CimInstance& Instance() const { return instance_; }

    wmi::Variant Get(std::string_view name) const override;
    void Set(std::string_view name, const wmi::Variant& value) override;
    std::vector<wmi::Property> Properties_() const override;
    wmi::ObjectPath Path_() const override;
    std::vector<std::string> Methods_() const override;
    wmi::ObjectPtr InParameters(std::string_view method) const override;
    wmi::ObjectPtr ExecMethod_(std::string_view method,
                               const wmi::ObjectPtr& inParameters) override;
    wmi::ObjectPtr SpawnInstance_() const override;
    wmi::ObjectPtr Clone_() const override;
    wmi::ObjectPath Put_() override;
    void Delete_() override;
    wmi::ObjectSet Associators_(const wmi::AssociatorFilter& filter) const override;
    wmi::ObjectSet References_(const wmi::ReferenceFilter& filter) const override;
    std::string GetText_(int format) const override;

private:
    StoreLocation Location() const;
    /// The complete class (a query with a property list returns a projection of it).
    CimClassPtr FullClass() const;
    const SimConnection& Linked() const;

    std::shared_ptr<const SimConnection> connection_;
    CimInstance instance_;
    bool stored_;
    bool isClass_;
};

/// Wraps instances the host returned (stored) as objects of the connection.
wmi::ObjectSet ObjectsOf(const std::shared_ptr<const SimConnection>& connection,
                         std::vector<CimInstance> instances);

} // namespace sim
