// The VM inventory passes of the component and the host's service settings read.
#include "model/Tolvane.h"

namespace model {

bool TTolvane::GetVMSummaryInformationInt(const wmi::ServicesPtr&, const std::string&,
                                          THyperVServerItem*, const std::string&,
                                          const std::string&, TServerThread*,
                                          TSelectedMachineThread*) {
    return false;
}

bool TTolvane::GetVirtualMachinesInt(const wmi::ServicesPtr&, THyperVServerItem*,
                                     const std::string&, bool) {
    return false;
}

bool TTolvane::GetServiceSettings(const wmi::ServicesPtr&, THyperVServerItem*) {
    return false;
}

} // namespace model
