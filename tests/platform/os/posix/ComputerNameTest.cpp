// Tests of the local computer's name.
#include "platform/os/ComputerName.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>

namespace {

std::string KernelHostName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    gethostname(buffer, sizeof buffer - 1);
    return buffer;
}

TEST(ComputerName, IsTheHostNameWithoutItsDomain) {
    const std::string name = os::ComputerName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.find('.'), std::string::npos);
    EXPECT_EQ(KernelHostName().rfind(name, 0), 0u) << KernelHostName();
}

} // namespace
