// Tests of the temporary folders that tests work in.
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(TemporaryFolder, IsNewAndEmptyAndGoesWithEverythingInIt) {
    std::filesystem::path kept;
    {
        testsupport::TemporaryFolder first;
        testsupport::TemporaryFolder second;
        EXPECT_NE(first.Path(), second.Path());
        EXPECT_TRUE(std::filesystem::is_directory(first.Path()));
        EXPECT_TRUE(std::filesystem::is_empty(first.Path()));

        std::filesystem::create_directories(first.Path() / "Virtual Machines" / "Snapshots");
        std::ofstream(first.Path() / "Virtual Machines" / "vm.xml") << "<configuration/>";
        kept = first.Path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

} // namespace
