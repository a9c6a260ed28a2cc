// The local computer's name and domain as the system reports them.
#include "platform/os/ComputerName.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace {

TEST(ComputerName, IsTheNameTheSystemGivesItsProcesses) {
    const std::string name = os::ComputerName();
    const std::string domain = os::ComputerDomainName();
    std::cout << "ComputerName: \"" << name << "\", domain \"" << domain << "\"\n";
    const char* environment = std::getenv("COMPUTERNAME");
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(name, environment);
    EXPECT_EQ(name.find('.'), std::string::npos);
    EXPECT_TRUE(domain.empty() || domain.front() != '.') << domain;
}

} // namespace
