// Tests of the test suite's UI recorder: what it keeps and how it answers.
#include "tests/support/UiRecorder.h"

#include "platform/ui/HeadlessProvider.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(UiRecorder, AnswersMessagesAsScriptedThenWithTheDefault) {
    testsupport::UiRecorder recorder;
    recorder.AnswerMessage(ui::MessageButton::No);
    recorder.AnswerMessage(ui::MessageButton::Cancel);
    const ui::Message confirm{"Remove switch \"External\"?", "Confirm", ui::MessageButtons::YesNo,
                              ui::MessageIcon::Question};
    const ui::Message error{"Error running command", "Error", ui::MessageButtons::OkCancel,
                            ui::MessageIcon::Error};

    EXPECT_EQ(ui::Current()->ShowMessage(confirm), ui::MessageButton::No);
    EXPECT_EQ(ui::Current()->ShowMessage(error), ui::MessageButton::Cancel);
    EXPECT_EQ(ui::Current()->ShowMessage(confirm), ui::MessageButton::Yes);
    EXPECT_EQ(recorder.Messages(), (std::vector<ui::Message>{confirm, error, confirm}));
}

TEST(UiRecorder, FailsTheTestForAButtonTheBoxDoesNotOffer) {
    testsupport::UiRecorder recorder;
    recorder.AnswerMessage(ui::MessageButton::Yes);
    ui::MessageButton answer = ui::MessageButton::Cancel;
    EXPECT_NONFATAL_FAILURE(answer = ui::Current()->ShowMessage({"Done", "Import"}),
                            "does not offer");
    EXPECT_EQ(answer, ui::MessageButton::Ok);
}

TEST(UiRecorder, AnswersPromptsAsScriptedThenCancels) {
    testsupport::UiRecorder recorder;
    recorder.AnswerPrompt("Before update");
    recorder.AnswerPrompt(std::nullopt);
    const ui::Prompt rename{"Rename snapshot", "Name", "Snapshot 1"};
    const ui::Prompt command{"Enter command", "CMD Command to execute on the server:", ""};

    EXPECT_EQ(ui::Current()->ShowPrompt(rename), "Before update");
    EXPECT_EQ(ui::Current()->ShowPrompt(command), std::nullopt);
    EXPECT_EQ(ui::Current()->ShowPrompt(rename), std::nullopt);
    EXPECT_EQ(recorder.Prompts(), (std::vector<ui::Prompt>{rename, command, rename}));
}

TEST(UiRecorder, HandsOutLiveProgressWindowsForTheUserToClose) {
    testsupport::UiRecorder recorder;
    auto window = ui::Current()->NewProgressWindow("Command");
    window->Show();

    // The user closes the window while its owner still holds it.
    ASSERT_EQ(recorder.ProgressWindowAt(0), window);
    recorder.ProgressWindowAt(0)->Hide();
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(recorder.ProgressWindows().at(0).size(), 3u);

    window.reset();
    EXPECT_EQ(recorder.ProgressWindowAt(0), nullptr);
    EXPECT_EQ(recorder.ProgressWindowAt(1), nullptr);
    // What it showed stays on record.
    EXPECT_EQ(recorder.ProgressWindows().at(0).back().caption, "Command");
}

TEST(UiRecorder, PutsTheHeadlessDefaultBackWhenItGoes) {
    {
        testsupport::UiRecorder recorder;
        EXPECT_EQ(dynamic_cast<ui::HeadlessProvider*>(ui::Current().get()), nullptr);
    }
    EXPECT_NE(dynamic_cast<ui::HeadlessProvider*>(ui::Current().get()), nullptr);
}

} // namespace
