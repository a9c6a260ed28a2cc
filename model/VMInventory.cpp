// The inventory pass of the component: refresh stages, summary, and removal of vanished VMs.
#include "model/BlockingCall.h"
#include "model/ExecThread.h"
#include "model/HyperVServerItem.h"
#include "model/Numbers.h"
#include "model/RequestLists.h"
#include "model/StringList.h"
#include "model/Tolvane.h"
#include "model/VMInventoryPass.h"
#include "model/VirtualMachineCollection.h"
#include "model/VirtualMachineItem.h"
#include "platform/clock/Clock.h"

#include <stdexcept>

namespace model {
namespace {

constexpr const char* kPassLogTitle = "Get VM Information";

// Clears the host's VM list lock when the pass ends, also with an error.
class UnlockAtEnd {
public:
    UnlockAtEnd(TTolvane& tolvane, THyperVServerItem& server)
        : tolvane_(tolvane), server_(server) {}
    ~UnlockAtEnd() {
        auto lock = tolvane_.Lock();
        server_.VMList.Locked = false;
    }
    UnlockAtEnd(const UnlockAtEnd&) = delete;
    UnlockAtEnd& operator=(const UnlockAtEnd&) = delete;

private:
    TTolvane& tolvane_;
    THyperVServerItem& server_;
};

// The request list's codes in list order, "0" and "1" appended when missing.
std::vector<std::int32_t> RequestCodes(const std::string& reqInfo) {
    StringList list;
    list.SetCommaText(reqInfo);
    for (const char* always : {"0", "1"}) {
        if (list.IndexOf(always) < 0) {
            list.Add(always);
        }
    }
    std::vector<std::int32_t> codes;
    for (int i = 0; i < list.Count(); ++i) {
        const auto code = TryStrToInt(list.Strings(i));
        if (!code) {
            throw std::invalid_argument("'" + list.Strings(i) + "' is not a valid integer value");
        }
        codes.push_back(*code);
    }
    return codes;
}

// Deletes the host's VMs that no pass has met in the removal window before this pass began.
void RemoveVanishedMachines(InventoryPass& pass) {
    TTolvane& tolvane = pass.Tolvane;
    auto lock = tolvane.Lock();
    for (std::size_t index = pass.Server.VMList.Count(); index > 0; --index) {
        const auto machine = pass.Server.VMList.Items(index - 1);
        if (!machine || machine->LastUpdate + tolvane.Times.VMRemovalAge >= pass.Time) {
            continue;
        }
        tolvane.LogAdd(Severity::Information, kPassLogTitle,
                       "VM: " + machine->Name() + " From host:" + pass.Server.ServerNameOrIP);
        const int position = tolvane.VirtualMachineCollection().IndexOf(machine.get());
        if (position >= 0) {
            tolvane.VirtualMachineCollection().Delete(static_cast<std::size_t>(position));
        }
    }
}

} // namespace

bool TTolvane::GetVMSummaryInformationInt(const wmi::ServicesPtr& services,
                                          const std::string& machineName, THyperVServerItem* server,
                                          const std::string& resInfo, const std::string& reqInfo,
                                          TServerThread* fromThread,
                                          TSelectedMachineThread* fromSelThread) {
    {
        auto lock = Lock();
        if (server && server->VMList.Locked) {
            return false;
        }
    }
    if (DebugMode()) {
        LogAdd(Severity::Information, kPassLogTitle, "VM: " + machineName + ", ResInfo:" + resInfo);
    }
    const std::string guid = CreateGuid(true);
    const auto time = clocktime::Now();
    if (!server || server->Status() != ssConnected) {
        return false;
    }
    UnlockAtEnd unlockAtEnd(*this, *server);
    HostConnection own;
    if (!services) {
        own = GetWMIService(*server);
    }
    const wmi::ServicesPtr connection = services ? services : own.Services;
    std::string hostCSName;
    {
        auto lock = Lock();
        hostCSName = server->CSName;
    }
    InventoryPass pass{*this,       *server, connection, *connection,
                       machineName, time,    guid,       server->ServerVersion(),
                       hostCSName};

    StringList stages;
    stages.SetCommaText(resInfo);
    const auto codes = RequestCodes(reqInfo);
    const auto has = [&stages](const char* code) { return stages.IndexOf(code) >= 0; };

    if (stages.Count() == 0) {
        RunQuickRefresh(pass);
    }
    if (has("0")) {
        RunComputerSystemStage(pass);
    }
    if (has("1")) {
        RunHeartbeatStage(pass);
    }
    if (has("2")) {
        RunSettingDataStage(pass);
    }
    if (has("3")) {
        RunSummaryStage(pass, codes, fromThread, fromSelThread);
    }
    // Only a pass whose stages listed every VM of the host may conclude that one is gone.
    if (pass.HostWide() && pass.EnumeratedAll) {
        RemoveVanishedMachines(pass);
    }
    return false;
}

bool TTolvane::GetVirtualMachinesInt(const wmi::ServicesPtr& services, THyperVServerItem* server,
                                     const std::string&, bool) {
    return GetVMSummaryInformationInt(services, "", server, "3", kHostPollRequestList, nullptr,
                                      nullptr);
}

bool TTolvane::GetVMSummaryInformation(const std::string& machineName, THyperVServerItem* server,
                                       const std::string& resultInfo, const std::string& reqInfo,
                                       int waitime) {
    const auto worker = RunBlockingCall(
        server, "GetVMSummaryInformation",
        [&](TExecThread& thread) {
            thread.MachineName = machineName;
            thread.ResultInfo = resultInfo;
            thread.ReqInfo = reqInfo;
        },
        waitime);
    return worker && worker->ResultAsBool();
}

} // namespace model
