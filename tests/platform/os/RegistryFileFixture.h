// The fixture of the file registry's tests: a registry file in a scratch folder.
#pragma once

#include "platform/os/RegistryFile.h"
#include "tests/platform/os/OsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace ostest {

class RegistryFileTest : public testing::Test {
protected:
    std::string FilePath() const { return scratch_ / "store/registry.txt"; }
    /// A new instance on the same file, as another process would open it.
    os::RegistryFile Reopen() const { return os::RegistryFile(FilePath()); }

    ostest::ScratchFolder scratch_;
    os::RegistryFile registry_{FilePath()};
};

} // namespace ostest
