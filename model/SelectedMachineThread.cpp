// TSelectedMachineThread: the component's poll of the focused VM.
#include "model/SelectedMachineThread.h"

#include "model/Events.h"
#include "model/RequestLists.h"
#include "model/Tolvane.h"
#include "model/VirtualMachineItem.h"
#include "platform/clock/Clock.h"

#include <exception>

namespace model {

TSelectedMachineThread::~TSelectedMachineThread() {
    Terminate();
    Join();
}

void TSelectedMachineThread::Execute() {
    while (!Terminated() && !Tolvane->Destroying()) {
        try {
            Pass();
        } catch (const std::exception& error) {
            Tolvane->LogAdd(Severity::Error, "Selected Machine Thread", error.what());
        }
        Pause(Tolvane->Times.ThreadPassPause);
    }
}

void TSelectedMachineThread::Pass() {
    const std::shared_ptr<TVirtualMachineItem> machine = Tolvane->CurrentMachine();
    if (!machine || !Tolvane->PollFocusedMachineActive) {
        return;
    }
    std::string name;
    THyperVServerItem* host = nullptr;
    {
        auto lock = Tolvane->Lock();
        if (clocktime::Now() - machine->LastFocusPoll <=
            std::chrono::milliseconds(Tolvane->PollFocusedMachineMilliSec)) {
            return;
        }
        name = machine->Name;
        host = machine->Host();
    }
    const auto stampPoll = [&] {
        auto lock = Tolvane->Lock();
        machine->LastFocusPoll = clocktime::Now();
    };
    try {
        try {
            Tolvane->GetVMSummaryInformationInt(nullptr, name, host, kAllRefreshStages,
                                                FocusedPollRequestList(Tolvane->ImageSize), nullptr,
                                                this);
        } catch (...) {
            stampPoll();
            throw;
        }
        stampPoll();
        RaiseMachineEvent(*Tolvane, &TTolvane::OnSelectedMachineUpdated, AVMItem);
    } catch (...) {
        // A failed poll deselects the VM; nothing is shown to the user.
        Tolvane->DOSelectMachine(nullptr);
    }
}

void TSelectedMachineThread::BitmapChanged(const std::shared_ptr<TVirtualMachineItem>& machine) {
    AVMItem = machine;
    RaiseMachineEvent(*Tolvane, &TTolvane::OnMachineBitMapUpdated, machine);
}

} // namespace model
