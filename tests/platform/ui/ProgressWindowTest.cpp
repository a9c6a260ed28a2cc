// Tests of the progress window's state as its owner writes it, seen through the UI recorder.
#include "platform/ui/ProgressWindow.h"

#include "platform/ui/Provider.h"
#include "tests/support/UiRecorder.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace {

ui::ProgressState With(ui::ProgressState state, void (*edit)(ui::ProgressState&)) {
    edit(state);
    return state;
}

TEST(ProgressWindow, RecordsEachChangeOnceInOrder) {
    testsupport::UiRecorder recorder;
    const auto window = ui::Current()->NewProgressWindow("Command");
    window->SetHeader("Add VM to Cluster");
    window->SetText("Adding to cluster");
    window->SetMarquee(true);
    window->Show();
    window->SetMarquee(true); // no change: nothing recorded
    window->SetText("Adding to cluster");
    window->SetCloseVisible(true);
    window->Hide();

    ui::ProgressState state;
    state.caption = "Command";
    std::vector<ui::ProgressState> expected{state};
    expected.push_back(state = With(state, [](auto& s) { s.header = "Add VM to Cluster"; }));
    expected.push_back(state = With(state, [](auto& s) { s.text = "Adding to cluster"; }));
    expected.push_back(state = With(state, [](auto& s) { s.marquee = true; }));
    expected.push_back(state = With(state, [](auto& s) { s.shown = true; }));
    expected.push_back(state = With(state, [](auto& s) { s.closeVisible = true; }));
    expected.push_back(state = With(state, [](auto& s) { s.shown = false; }));

    const auto windows = recorder.ProgressWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0], expected);
    EXPECT_EQ(window->State(), expected.back());
}

struct PercentCase {
    const char* name;
    int written;
    int shown;
};

class ProgressPercentTest : public testing::TestWithParam<PercentCase> {};

TEST_P(ProgressPercentTest, IsClampedToTheBar) {
    testsupport::UiRecorder recorder;
    const auto window = ui::Current()->NewProgressWindow("Import");
    window->SetPercent(GetParam().written);
    EXPECT_EQ(window->State().percent, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(ProgressWindow, ProgressPercentTest,
                         testing::Values(PercentCase{"BelowZero", -5, 0}, PercentCase{"Zero", 0, 0},
                                         PercentCase{"Forty", 40, 40},
                                         PercentCase{"Hundred", 100, 100},
                                         PercentCase{"AboveHundred", 150, 100}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ProgressWindow, WritesFromSeveralThreadsArriveInTheirOrder) {
    testsupport::UiRecorder recorder;
    const auto window = ui::Current()->NewProgressWindow("Command");
    auto percent = std::async(std::launch::async, [&] {
        for (int value = 0; value <= 100; ++value) {
            window->SetPercent(value);
        }
    });
    auto text = std::async(std::launch::async, [&] {
        for (int line = 0; line < 100; ++line) {
            window->SetText("line " + std::to_string(line));
        }
    });
    percent.get();
    text.get();

    const auto states = recorder.ProgressWindows().at(0);
    int lastPercent = 0;
    int backwards = 0;
    for (const auto& state : states) {
        backwards += state.percent < lastPercent ? 1 : 0;
        lastPercent = state.percent;
    }
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(states.back(), window->State());
    EXPECT_EQ(states.back().percent, 100);
    EXPECT_EQ(states.back().text, "line 99");
}

} // namespace
