// A component with no world behind it, for tests of its lists and items alone.
#pragma once

#include "model/HyperVServerItem.h"
#include "model/Tolvane.h"
#include "model/VirtualMachineCollection.h"
#include "model/VirtualMachineItem.h"
#include "tests/support/FastClock.h"
#include "tests/support/GuiThread.h"
#include "tests/support/ShrunkTiming.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testsupport {

/// A fast clock, the test's thread as GUI thread and a component with shrunk timing.
class BareComponent : public testing::Test {
protected:
    /// A new VM of `host` named `name` in the component's collection.
    std::shared_ptr<model::TVirtualMachineItem> AddVM(model::THyperVServerItem* host,
                                                      const std::string& name) {
        auto vm = tolvane.VirtualMachineCollection().Add(host, model::wmi2012R2);
        auto lock = tolvane.Lock();
        vm->SetName(name);
        return vm;
    }

    FastClock clock;
    GuiThread gui;
    model::TTolvane tolvane{{}, ShrunkTiming()};
};

} // namespace testsupport
