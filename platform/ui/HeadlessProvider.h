// The provider for programs without a GUI: it shows nothing and answers unattended.
#pragma once

#include "platform/ui/Provider.h"

namespace ui {

/// Shows nothing. Progress windows keep their state but appear nowhere; a message box is
/// answered with its default button (DefaultButton); a prompt is answered with nothing.
class HeadlessProvider : public Provider {
public:
    std::shared_ptr<ProgressWindow> NewProgressWindow(std::string caption) override;
    MessageButton ShowMessage(const Message& message) override;
    std::optional<std::string> ShowPrompt(const Prompt& prompt) override;
};

} // namespace ui
