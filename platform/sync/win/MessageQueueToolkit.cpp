// The GUI toolkit hook over the GUI thread's Windows message queue. Windows only.
#include "platform/sync/win/MessageQueueToolkit.h"

#include <windows.h>

namespace gui::win {

Toolkit MessageQueueToolkit() {
    const DWORD guiThread = GetCurrentThreadId();
    Toolkit toolkit;
    toolkit.wake = [guiThread] { PostThreadMessageW(guiThread, WM_NULL, 0, 0); };
    toolkit.pump = [] {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT belongs to the program's own loop: put it back for that loop to see.
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    };
    return toolkit;
}

} // namespace gui::win
