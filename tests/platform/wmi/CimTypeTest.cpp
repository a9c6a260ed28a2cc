#include "platform/wmi/CimType.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using wmi::CimType;

constexpr CimType kTypes[] = {
    CimType::SInt8,    CimType::UInt8,     CimType::SInt16, CimType::UInt16,
    CimType::SInt32,   CimType::UInt32,    CimType::SInt64, CimType::UInt64,
    CimType::Real32,   CimType::Real64,    CimType::String, CimType::Boolean,
    CimType::DateTime, CimType::Reference, CimType::Char16, CimType::Object,
};

TEST(CimType, NamesReadBack) {
    for (CimType type : kTypes)
        EXPECT_EQ(wmi::CimTypeFromName(wmi::CimTypeName(type)), type) << wmi::CimTypeName(type);
    EXPECT_EQ(wmi::CimTypeName(CimType::UInt16), "uint16");
    EXPECT_EQ(wmi::CimTypeName(CimType::DateTime), "datetime");
    EXPECT_EQ(wmi::CimTypeName(CimType::Empty), "");
}

TEST(CimType, UnknownNamesAreNone) {
    for (const char* name : {"", "UInt16", "int", "uint128", "string "})
        EXPECT_EQ(wmi::CimTypeFromName(name), std::nullopt) << name;
}

TEST(CimType, IntegerTypesAreTheEightToSixtyFourBitOnes) {
    const std::set<CimType> integers = {CimType::SInt8,  CimType::UInt8,  CimType::SInt16,
                                        CimType::UInt16, CimType::SInt32, CimType::UInt32,
                                        CimType::SInt64, CimType::UInt64};
    for (CimType type : kTypes)
        EXPECT_EQ(wmi::IsIntegerType(type), integers.contains(type)) << wmi::CimTypeName(type);
    EXPECT_FALSE(wmi::IsIntegerType(CimType::Empty));
}

} // namespace
