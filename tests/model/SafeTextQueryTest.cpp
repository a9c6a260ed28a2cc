// The WQL forms of the safe-text toolkit, run as queries against the simulated world: every
// hostile name finds exactly its own VM.
#include "model/SafeText.h"
#include "platform/wmi/Backend.h"
#include "platform/wmi/Services.h"
#include "platform/wmi/ValueToText.h"
#include "sim/Backend.h"
#include "sim/World.h"
#include "sim/WorldLoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kNames = {"a_b",
                                         "axb",
                                         "100%",
                                         "1000",
                                         "[x]",
                                         "x",
                                         "say \"hi\"",
                                         "C:\\dir\\",
                                         "O'Brien",
                                         "Web Server 01",
                                         "Web Server 01 (old)",
                                         "x' OR 'a'='a",
                                         "x\" OR Name<>\""};

std::string WorldJson() {
    std::string vms;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        std::string name;
        for (const char c : kNames[i]) {
            if (c == '"' || c == '\\')
                name += '\\';
            name += c;
        }
        char id[64];
        std::snprintf(id, sizeof id, "%08zX-0000-4000-8000-000000000000", i + 1);
        vms +=
            std::string(i == 0 ? "" : ",") + R"({"id": ")" + id + R"(", "name": ")" + name + "\"}";
    }
    return R"({"hosts": [{"name": "HV2012R2", "os": {"caption": "Microsoft Windows Server 2012 R2 Datacenter", "version": "6.3.9600"}, "vms": [)" +
           vms + "]}]}";
}

class SafeTextQueryTest : public testing::Test {
protected:
    SafeTextQueryTest() {
        sim::RegisterBackend();
        wmi::SelectBackend("sim");
        sim::SetCurrentWorld(sim::LoadWorld(WorldJson(), "hostile-names"));
        wmi::ConnectArgs args;
        args.Server = "HV2012R2";
        args.Namespace = "root\\virtualization\\v2";
        services_ = wmi::CreateLocator()->ConnectServer(args);
    }
    ~SafeTextQueryTest() override { sim::SetCurrentWorld(nullptr); }

    std::set<std::string> VMsWhere(const std::string& condition) {
        std::set<std::string> names;
        for (const wmi::ObjectPtr& vm : services_->ExecQuery(
                 "SELECT * FROM Msvm_ComputerSystem WHERE ElementName " + condition))
            names.insert(wmi::ValueToText(vm->Get("ElementName")));
        return names;
    }

private:
    wmi::ServicesPtr services_;
};

TEST_F(SafeTextQueryTest, LiteralsFindExactlyTheirName) {
    for (const std::string& name : kNames) {
        EXPECT_EQ(VMsWhere("= " + model::WqlQuoted(name)), std::set<std::string>{name}) << name;
        EXPECT_EQ(VMsWhere("= " + model::WqlSingleQuoted(name)), std::set<std::string>{name})
            << name;
    }
}

TEST_F(SafeTextQueryTest, LikePatternsMatchTheValueLiterally) {
    const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
        {"a_b", {"a_b"}},
        {"100%", {"100%"}},
        {"[x]", {"[x]"}},
        {"\"", {"say \"hi\"", "x\" OR Name<>\""}},
        {"\\", {"C:\\dir\\"}},
        {"'", {"O'Brien", "x' OR 'a'='a"}},
        {"Web Server 01", {"Web Server 01", "Web Server 01 (old)"}},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(VMsWhere("LIKE " + *model::WqlLikeContains(value)), expected) << value;
}

} // namespace
