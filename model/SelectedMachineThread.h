// TSelectedMachineThread: the component's poll of the focused VM.
#pragma once

#include "model/ModelThread.h"

#include <memory>

namespace model {

class TTolvane;
class TVirtualMachineItem;

/// One per component: reads the summary of CurrentMachine every PollFocusedMachineMilliSec
/// and raises OnSelectedMachineUpdated on the GUI thread. A failed read deselects the VM.
class TSelectedMachineThread : public ModelThread {
public:
    explicit TSelectedMachineThread(TTolvane* tolvane) : Tolvane(tolvane) {}
    ~TSelectedMachineThread() override;

    /// Remembers `machine` as the VM of the last thumbnail report and raises
    /// OnMachineBitMapUpdated for it on the GUI thread; called by the inventory pass.
    void BitmapChanged(const std::shared_ptr<TVirtualMachineItem>& machine);

    TTolvane* const Tolvane;

protected:
    void Execute() override;

private:
    void Pass();

    std::weak_ptr<TVirtualMachineItem> AVMItem;
};

} // namespace model
