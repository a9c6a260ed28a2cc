// New GUIDs from the system's generator, in the registry form.
#include "platform/os/Guid.h"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>

namespace {

TEST(Guid, SystemGuidsHaveTheRegistryFormAndTheirVersionInPlace) {
    const std::string braced = os::CreateGuid();
    const std::string bare = os::CreateGuid(true);
    std::cout << "CreateGuid: " << braced << "\n";
    // The version digit (4, random) and the variant digit sit where the text shows them only
    // when the fields of the system's GUID were put in text order.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    ASSERT_EQ(braced.size(), 38u);
    EXPECT_EQ(braced.front(), '{');
    EXPECT_EQ(braced.back(), '}');
    EXPECT_TRUE(std::regex_match(braced.substr(1, 36), form)) << braced;
    EXPECT_TRUE(std::regex_match(bare, form)) << bare;
    EXPECT_NE(braced.substr(1, 36), bare);
}

} // namespace
