#include "model/WmiVariantHelpers.h"

#include "platform/wmi/ValueToText.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using wmi::CimType;
using wmi::Variant;

TEST(WmiVariantHelpers, IntegersBecomeAnSInt32Array) {
    const Variant array = model::IntegersToVarArray({0, 1, 4});
    ASSERT_TRUE(array.IsArray());
    EXPECT_EQ(array.Type(), CimType::SInt32);
    ASSERT_EQ(array.AsArray().size(), 3u) << "indices 0 to 2";
    EXPECT_EQ(array.AsArray()[2], Variant::SInt32(4));
    EXPECT_EQ(wmi::ValueToText(array), "0|1|4");

    const Variant empty = model::IntegersToVarArray({});
    EXPECT_TRUE(empty.IsArray());
    EXPECT_TRUE(empty.AsArray().empty());
}

TEST(WmiVariantHelpers, VariantArraysTakeTheElementsCommonType) {
    struct Row {
        std::vector<Variant> elements;
        CimType elementType;
    };
    const std::vector<Row> rows = {
        {{Variant("<INSTANCE/>")}, CimType::String},
        {{Variant::Reference("Msvm_ComputerSystem.Name=\"A\""), Variant::Reference("B")},
         CimType::Reference},
        {{Variant::SInt32(1), Variant(), Variant::SInt32(0), Variant::Null()}, CimType::SInt32},
        {{Variant::SInt32(1), Variant("a")}, CimType::Empty},
        {{Variant(), Variant()}, CimType::Empty},
        {{}, CimType::Empty},
    };
    for (const Row& row : rows) {
        const Variant array = model::VariantsToVarArray(row.elements);
        EXPECT_EQ(array.Type(), row.elementType) << wmi::ValueToText(array);
        EXPECT_EQ(array.AsArray(), row.elements) << "elements are kept as given";
    }
}

TEST(WmiVariantHelpers, PropertyListsKeepNamesAndValuesInOrder) {
    model::PropertyList list;
    list.Add("ElementName", Variant("Web 01"));
    list.Add("VirtualQuantity", Variant::SInt32(2048));
    list.Add("DynamicMemoryEnabled", Variant(true));
    list.Add("BootOrder", model::VariantsToVarArray({Variant::SInt32(1), Variant()}));

    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Names(1), "VirtualQuantity");
    EXPECT_EQ(list.Values(1), Variant::SInt32(2048));
    EXPECT_EQ(list.Values(2), Variant(true));
    EXPECT_TRUE(list.Values(3).IsArray());
    EXPECT_EQ(list.IndexOf("virtualquantity"), 1);
    EXPECT_EQ(list.IndexOf("Notes"), -1);
    EXPECT_THROW(list.Values(4), std::out_of_range);
}

} // namespace
