#include "platform/wmi/Backend.h"

#include "platform/wmi/Error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A locator that only tells which factory made it; the registry never connects.
class TaggedLocator : public wmi::Locator {
public:
    explicit TaggedLocator(std::string tag) : Tag(std::move(tag)) {}

    wmi::ServicesPtr ConnectServer(const wmi::ConnectArgs&) override {
        throw wmi::Error(wmi::kNotSupported);
    }

    const std::string Tag;
};

wmi::LocatorFactory MakesTagged(std::string tag) {
    return [tag] { return std::make_unique<TaggedLocator>(tag); };
}

std::string TagOf(const std::unique_ptr<wmi::Locator>& locator) {
    return dynamic_cast<const TaggedLocator&>(*locator).Tag;
}

class BackendTest : public testing::Test {
protected:
    void SetUp() override { wmi::ResetBackends(); }
    void TearDown() override { wmi::ResetBackends(); }
};

TEST_F(BackendTest, CreatesLocatorsOfTheSelectedBackend) {
    wmi::RegisterBackend("com", MakesTagged("com"));
    wmi::RegisterBackend("sim", MakesTagged("sim"));
    EXPECT_EQ(wmi::RegisteredBackends(), (std::vector<std::string>{"com", "sim"}));
    EXPECT_EQ(wmi::SelectedBackend(), "");

    wmi::SelectBackend("sim");
    EXPECT_EQ(wmi::SelectedBackend(), "sim");
    EXPECT_EQ(TagOf(wmi::CreateLocator()), "sim");
    wmi::SelectBackend("com");
    EXPECT_EQ(TagOf(wmi::CreateLocator()), "com");
}

TEST_F(BackendTest, ASecondRegistrationReplacesTheFirst) {
    wmi::RegisterBackend("sim", MakesTagged("first"));
    wmi::RegisterBackend("com", MakesTagged("com"));
    wmi::SelectBackend("sim");
    wmi::RegisterBackend("sim", MakesTagged("second"));
    EXPECT_EQ(wmi::RegisteredBackends(), (std::vector<std::string>{"sim", "com"}));
    EXPECT_EQ(TagOf(wmi::CreateLocator()), "second");
}

TEST_F(BackendTest, AnUnknownNameKeepsTheSelection) {
    wmi::RegisterBackend("sim", MakesTagged("sim"));
    wmi::SelectBackend("sim");
    EXPECT_THROW(wmi::SelectBackend("com"), std::invalid_argument);
    EXPECT_THROW(wmi::SelectBackend("SIM"), std::invalid_argument);
    EXPECT_THROW(wmi::SelectBackend(""), std::invalid_argument);
    EXPECT_EQ(wmi::SelectedBackend(), "sim");
    EXPECT_EQ(TagOf(wmi::CreateLocator()), "sim");
}

TEST_F(BackendTest, ResetForgetsRegistrationsAndSelection) {
    wmi::RegisterBackend("sim", MakesTagged("sim"));
    wmi::SelectBackend("sim");
    wmi::ResetBackends();
    EXPECT_TRUE(wmi::RegisteredBackends().empty());
    EXPECT_EQ(wmi::SelectedBackend(), "");
    EXPECT_THROW(wmi::CreateLocator(), std::logic_error);
    EXPECT_THROW(wmi::SelectBackend("sim"), std::invalid_argument);
}

TEST_F(BackendTest, RefusesIncompleteBackends) {
    EXPECT_THROW(wmi::RegisterBackend("", MakesTagged("x")), std::invalid_argument);
    EXPECT_THROW(wmi::RegisterBackend("sim", nullptr), std::invalid_argument);
    EXPECT_TRUE(wmi::RegisteredBackends().empty());

    wmi::RegisterBackend("broken", [] { return std::unique_ptr<wmi::Locator>(); });
    wmi::SelectBackend("broken");
    EXPECT_THROW(wmi::CreateLocator(), std::logic_error);
}

TEST_F(BackendTest, ThreadsCreateLocatorsWhileBackendsChange) {
    wmi::RegisterBackend("a", MakesTagged("a"));
    wmi::SelectBackend("a");
    std::atomic<bool> stop = false;
    std::vector<std::thread> creators;
    std::atomic<int> wrongTags = 0;
    for (int i = 0; i < 4; ++i) {
        creators.emplace_back([&] {
            while (!stop) {
                const std::string tag = TagOf(wmi::CreateLocator());
                if (tag != "a" && tag != "b")
                    ++wrongTags;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        wmi::RegisterBackend(i % 2 ? "a" : "b", MakesTagged(i % 2 ? "a" : "b"));
        wmi::SelectBackend(i % 2 ? "a" : "b");
        EXPECT_FALSE(wmi::SelectedBackend().empty());
        EXPECT_EQ(wmi::RegisteredBackends().size(), 2u);
    }
    stop = true;
    for (auto& thread : creators)
        thread.join();
    EXPECT_EQ(wrongTags, 0);
}

} // namespace
