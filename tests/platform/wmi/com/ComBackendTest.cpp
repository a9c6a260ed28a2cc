// The WMI COM backend against the WMI of the computer it runs on (wine's under the win64 tests).
#include "platform/wmi/com/ComBackend.h"

#include "platform/wmi/Backend.h"
#include "platform/wmi/Error.h"
#include "platform/wmi/ValueToText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <regex>
#include <thread>

namespace {

constexpr std::uint32_t kCurrentUser = 0x80000001; // HKEY_CURRENT_USER as StdRegProv takes it
constexpr const char* kTestKey = "Software\\Tolvane\\ComBackendTest";

wmi::ServicesPtr ConnectLocal(std::string nameSpace) {
    wmi::com::RegisterBackend();
    wmi::SelectBackend("com");
    auto locator = wmi::CreateLocator();
    locator->Security_.Authentication = wmi::AuthenticationLevel::PacketPrivacy;
    locator->Security_.Impersonation = wmi::ImpersonationLevel::Impersonate;
    wmi::ConnectArgs args;
    args.Namespace = std::move(nameSpace);
    args.SecurityFlags = wmi::kConnectFlagUseMaxWait;
    return locator->ConnectServer(args);
}

class ComBackendTest : public testing::Test {
protected:
    wmi::ServicesPtr services_ = ConnectLocal("root\\CIMV2");
};

// Calls a StdRegProv method with the parameters spawned from the class's method.
wmi::ObjectPtr CallRegistry(wmi::Services& services, const char* method, const char* valueName,
                            const wmi::Variant& value = {}) {
    const wmi::ObjectPtr registry = services.Get("StdRegProv");
    const wmi::ObjectPtr in = registry->InParameters(method);
    EXPECT_NE(in, nullptr);
    in->Set("hDefKey", wmi::Variant::UInt32(kCurrentUser));
    in->Set("sSubKeyName", kTestKey);
    if (valueName != nullptr)
        in->Set("sValueName", valueName);
    if (!value.IsEmpty())
        in->Set("sValue", value);
    return registry->ExecMethod_(method, in);
}

TEST_F(ComBackendTest, QueryWithTheUsualFlagsReadsTheOperatingSystem) {
    const wmi::ObjectSet systems = services_->ExecQuery(
        "SELECT Caption, Version FROM Win32_OperatingSystem", "WQL", wmi::kFlagsQueryDefault);
    ASSERT_EQ(systems.Count(), 1u);
    const std::string caption = wmi::ValueToText(systems.First()->Get("Caption"));
    const std::string version = wmi::ValueToText(systems.First()->Get("Version"));
    std::cout << "Win32_OperatingSystem: Caption \"" << caption << "\", Version \"" << version
              << "\"\n";
    EXPECT_EQ(caption.rfind("Microsoft Windows", 0), 0u) << caption;
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+)"))) << version;
}

TEST_F(ComBackendTest, MissingNamespaceGivesInvalidNamespaceWithItsText) {
    try {
        ConnectLocal("root\\virtualization");
        FAIL() << "root\\virtualization should not exist here";
    } catch (const wmi::Error& error) {
        std::cout << "root\\virtualization: code 0x" << std::hex << std::uppercase << error.Code()
                  << std::dec << ", text \"" << error.what() << "\"\n";
        EXPECT_EQ(error.Code(), wmi::kInvalidNamespace);
        EXPECT_STREQ(error.what(), "Invalid namespace ");
    }
}

TEST_F(ComBackendTest, FailuresCarryTheirCodeAndText) {
    struct Case {
        std::function<void()> call;
        std::uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {[&] { services_->ExecQuery("SELEC nothing"); }, wmi::kInvalidQuery, "Invalid query "},
        {[&] { services_->Get("StdRegProv")->InParameters("NoSuchMethod"); }, wmi::kInvalidMethod,
         "Invalid method "},
        {[&] { services_->Get("Win32_OperatingSystem")->Get("NoSuchProperty"); }, wmi::kNotFound,
         "Not found "},
    };
    for (const auto& [call, code, text] : cases) {
        try {
            call();
            ADD_FAILURE() << "no error for " << text;
        } catch (const wmi::Error& error) {
            EXPECT_EQ(error.Code(), code) << text;
            EXPECT_STREQ(error.what(), text);
        }
    }
}

TEST_F(ComBackendTest, PropertiesKeepTheirCimTypes) {
    const wmi::ObjectPtr system =
        services_->ExecQuery("SELECT * FROM Win32_OperatingSystem").First();
    ASSERT_NE(system, nullptr);
    const std::vector<wmi::Property> properties = system->Properties_();
    const auto find = [&](const char* name) {
        const auto found = std::find_if(properties.begin(), properties.end(),
                                        [&](const wmi::Property& p) { return p.Name == name; });
        EXPECT_NE(found, properties.end()) << name;
        return found == properties.end() ? wmi::Property{} : *found;
    };
    EXPECT_EQ(find("Caption").Type, wmi::CimType::String);
    const wmi::Property memory = find("FreePhysicalMemory");
    EXPECT_EQ(memory.Type, wmi::CimType::UInt64);
    EXPECT_EQ(memory.Value.Type(), wmi::CimType::UInt64);
    EXPECT_TRUE(memory.Value.IsText());
    EXPECT_GT(memory.Value.AsUInt64(), 0u);
    EXPECT_EQ(find("OSLanguage").Type, wmi::CimType::UInt32);
    EXPECT_FALSE(std::any_of(properties.begin(), properties.end(),
                             [](const wmi::Property& p) { return p.Name.rfind("__", 0) == 0; }));

    const wmi::ObjectPath path = system->Path_();
    EXPECT_EQ(path.Class, "Win32_OperatingSystem");
    EXPECT_FALSE(path.IsClass);
}

TEST_F(ComBackendTest, RegistryMethodsTakeSpawnedInParameters) {
    const wmi::ObjectPtr registry = services_->Get("StdRegProv");
    const std::vector<std::string> methods = registry->Methods_();
    EXPECT_NE(std::find(methods.begin(), methods.end(), "GetStringValue"), methods.end());

    ASSERT_EQ(CallRegistry(*services_, "CreateKey", nullptr)->Get("ReturnValue").AsInt64(), 0);
    const std::string text = "Tolvane ✓ Käse";
    EXPECT_EQ(
        CallRegistry(*services_, "SetStringValue", "Probe", text)->Get("ReturnValue").AsInt64(), 0);

    const wmi::ObjectPtr read = CallRegistry(*services_, "GetStringValue", "Probe");
    std::cout << "StdRegProv.GetStringValue: ReturnValue "
              << wmi::ValueToText(read->Get("ReturnValue")) << ", sValue \""
              << wmi::ValueToText(read->Get("sValue")) << "\"\n";
    EXPECT_EQ(read->Get("ReturnValue").AsInt64(), 0);
    EXPECT_EQ(wmi::ValueToText(read->Get("sValue")), text);

    const wmi::ObjectPtr missing = CallRegistry(*services_, "GetStringValue", "NoSuchValue");
    EXPECT_NE(missing->Get("ReturnValue").AsInt64(), 0);
    EXPECT_EQ(CallRegistry(*services_, "DeleteKey", nullptr)->Get("ReturnValue").AsInt64(), 0);
}

TEST_F(ComBackendTest, EachThreadConnectsOnItsOwn) {
    std::string caption;
    std::thread worker([&] {
        try {
            caption = wmi::ValueToText(ConnectLocal("root\\CIMV2")
                                           ->ExecQuery("SELECT Caption FROM Win32_OperatingSystem")
                                           .First()
                                           ->Get("Caption"));
        } catch (const wmi::Error& error) {
            caption = error.what();
        }
    });
    worker.join();
    EXPECT_EQ(caption,
              wmi::ValueToText(services_->ExecQuery("SELECT Caption FROM Win32_OperatingSystem")
                                   .First()
                                   ->Get("Caption")));
}

TEST_F(ComBackendTest, AssociationWalksFollowTheFilters) {
    const wmi::ObjectPtr disk =
        services_->ExecQuery("SELECT * FROM Win32_LogicalDisk WHERE DeviceID = 'C:'").First();
    ASSERT_NE(disk, nullptr);
    const std::string relPath = disk->Path_().RelPath;
    EXPECT_EQ(relPath.find('\0'), std::string::npos);
    EXPECT_EQ(relPath.back(), '"') << relPath;

    wmi::AssociatorFilter filter;
    filter.AssocClass = "Win32_LogicalDiskToPartition";
    filter.ResultClass = "Win32_DiskPartition";
    const wmi::ObjectSet partitions = disk->Associators_(filter);
    ASSERT_EQ(partitions.Count(), 1u);
    EXPECT_EQ(partitions.First()->Path_().Class, "Win32_DiskPartition");
    EXPECT_EQ(services_->AssociatorsOf(relPath, filter).Count(), 1u);

    // Filter names go into the query unquoted: anything but a plain name is refused.
    filter.ResultClass = "Win32_DiskPartition WHERE";
    try {
        disk->Associators_(filter);
        ADD_FAILURE() << "a filter with a blank was taken";
    } catch (const wmi::Error& error) {
        EXPECT_EQ(error.Code(), wmi::kInvalidParameter);
    }
}

TEST_F(ComBackendTest, InstancesOfListsEveryDisk) {
    const wmi::ObjectSet disks = services_->InstancesOf("Win32_LogicalDisk");
    ASSERT_FALSE(disks.Empty());
    for (const auto& disk : disks) {
        const std::string id = wmi::ValueToText(disk->Get("DeviceID"));
        EXPECT_TRUE(std::regex_match(id, std::regex("[A-Z]:"))) << id;
    }
}

} // namespace
