// Many threads querying and calling methods on one host at once, each with its own connection.
#include "platform/wmi/Backend.h"
#include "platform/wmi/Error.h"
#include "sim/World.h"
#include "tests/support/FastClock.h"
#include "tests/support/FixtureWorld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(Concurrency, ThreadsQueryAndCallMethodsOnOneHost) {
    testsupport::FastClock clock(1000.0);
    testsupport::FixtureWorld world("two-generations.json");
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                auto v2 = world.Connect("HV12", "root\\virtualization\\v2");
                auto cimv2 = world.Connect("HV12");
                const std::string key = "SOFTWARE\\Thread" + std::to_string(t);
                for (int round = 0; round < kRounds; ++round) {
                    auto vms = v2->ExecQuery(
                        "SELECT * FROM Msvm_ComputerSystem WHERE Caption = 'Virtual Machine'");
                    if (vms.Count() != 2) {
                        ++failures;
                    }
                    auto in = vms.First()->InParameters("RequestStateChange");
                    in->Set("RequestedState", wmi::Variant::UInt16(round % 2 == 0 ? 2 : 3));
                    const auto code = vms.First()
                                          ->ExecMethod_("RequestStateChange", in)
                                          ->Get("ReturnValue")
                                          .AsInt64();
                    if (code == 4096) {
                        ++started;
                    } else if (code != 32775) {
                        ++failures;
                    }
                    auto create = cimv2->Get("StdRegProv")->InParameters("CreateKey");
                    create->Set("sSubKeyName", key);
                    cimv2->ExecMethod("StdRegProv", "CreateKey", create);
                    auto set = cimv2->Get("StdRegProv")->InParameters("SetStringValue");
                    set->Set("sSubKeyName", key);
                    set->Set("sValueName", "Round");
                    set->Set("sValue", std::to_string(round));
                    cimv2->ExecMethod("StdRegProv", "SetStringValue", set);
                    v2->ExecQuery("SELECT * FROM Msvm_ConcreteJob");
                    world.Connect(".")->ExecQuery(
                        "SELECT * FROM Win32_PingStatus WHERE Address = 'HV12'");
                }
            } catch (const wmi::Error& error) {
                ADD_FAILURE() << error.what();
                ++failures;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(started.load(), 0);
    EXPECT_GE(world.World().Calls().Records(sim::CallKind::Method, "HV12").size(),
              static_cast<std::size_t>(kThreads * kRounds * 3));
}

} // namespace
