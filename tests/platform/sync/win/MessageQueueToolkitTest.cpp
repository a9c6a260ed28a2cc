// The GUI thread's Windows message queue as the toolkit of ProcessMessages.
#include "platform/sync/win/MessageQueueToolkit.h"

#include "platform/sync/Synchronize.h"
#include "tests/support/GuiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <windows.h>

namespace {

int windowMessages = 0;

LRESULT CALLBACK CountingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP)
        ++windowMessages;
    return DefWindowProcW(window, message, wParam, lParam);
}

class MessageQueueToolkitTest : public testing::Test {
protected:
    void SetUp() override { gui::SetToolkit(gui::win::MessageQueueToolkit()); }

    testsupport::GuiThread guiThread_;
};

TEST_F(MessageQueueToolkitTest, ProcessMessagesDispatchesWindowMessagesAndKeepsQuit) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = CountingWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TolvaneMessageQueueToolkitTest";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);

    windowMessages = 0;
    PostMessageW(window, WM_APP, 0, 0);
    PostMessageW(window, WM_APP, 0, 0);
    gui::ProcessMessages();
    EXPECT_EQ(windowMessages, 2);

    // The program's own loop must still see the request to quit.
    PostQuitMessage(7);
    gui::ProcessMessages();
    MSG quit;
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 7u);
    DestroyWindow(window);
}

TEST_F(MessageQueueToolkitTest, RequestsFromOtherThreadsWakeAWaitingMessageLoop) {
    std::atomic<bool> ran{false};
    std::thread worker([&] { gui::Synchronize([&] { ran = true; }); });
    // A message loop that sleeps until its queue gets something: the wake is that something.
    for (int round = 0; round < 100 && !ran; ++round) {
        ASSERT_NE(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT), WAIT_TIMEOUT);
        gui::ProcessMessages();
    }
    worker.join();
    EXPECT_TRUE(ran);
}

} // namespace
