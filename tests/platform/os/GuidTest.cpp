// Tests of the GUID texts.
#include "platform/os/Guid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

TEST(Guid, FormatsTheBytesInRegistryForm) {
    const os::GuidBytes bytes = {0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78,
                                 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};
    EXPECT_EQ(os::FormatGuid(bytes, false), "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    EXPECT_EQ(os::FormatGuid(bytes, true), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
}

TEST(Guid, NewGuidsAreRandomVersion4InUpperCase) {
    const std::regex braced(
        R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})");
    const std::regex bare(R"([0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string guid = os::CreateGuid(i % 2 == 0);
        ASSERT_TRUE(std::regex_match(guid, i % 2 == 0 ? bare : braced)) << guid;
        seen.insert(guid.front() == '{' ? guid.substr(1, 36) : guid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

} // namespace
