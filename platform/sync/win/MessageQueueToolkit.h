// The GUI toolkit hook over the GUI thread's Windows message queue. Windows only.
#pragma once

#include "platform/sync/Synchronize.h"

namespace gui::win {

/// A toolkit for SetToolkit, made on the GUI thread: its pump drains that thread's Windows
/// message queue (PeekMessage, TranslateMessage, DispatchMessage); its wake, callable from any
/// thread, posts an empty message to the GUI thread, so a message loop waiting there returns
/// and can call ProcessMessages.
Toolkit MessageQueueToolkit();

} // namespace gui::win
