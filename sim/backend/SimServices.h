// The sim backend's wmi::Services: one connection to a namespace of a simulated host.
#pragma once

#include "platform/wmi/Services.h"
#include "sim/backend/SimConnection.h"

#include <memory>

namespace sim {

class SimServices : public wmi::Services {
public:
    explicit SimServices(std::shared_ptr<const SimConnection> connection);

    wmi::ObjectSet ExecQuery(std::string_view query, std::string_view language, int flags) override;
    wmi::ObjectPtr Get(std::string_view path) override;
    wmi::ObjectPtr ExecMethod(std::string_view path, std::string_view method,
                              const wmi::ObjectPtr& inParameters) override;
    wmi::ObjectSet AssociatorsOf(std::string_view path,
                                 const wmi::AssociatorFilter& filter) override;
    wmi::ObjectSet ReferencesTo(std::string_view path, const wmi::ReferenceFilter& filter) override;
    wmi::ObjectSet InstancesOf(std::string_view className) override;
    void Delete(std::string_view path) override;

private:
    /// Runs a SELECT under the world's lock, with the rows of a computed class.
    wmi::ObjectSet Select(const WqlSelect& select, const WqlQuery& query);
    std::shared_ptr<const SimConnection> connection_;
};

} // namespace sim
