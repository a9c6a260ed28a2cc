// The provider for programs without a GUI.
#include "platform/ui/HeadlessProvider.h"

#include <utility>

namespace ui {

namespace {

class HeadlessProgressWindow : public ProgressWindow {
public:
    using ProgressWindow::ProgressWindow;

protected:
    void Changed(const ProgressState&) override {}
};

} // namespace

std::shared_ptr<ProgressWindow> HeadlessProvider::NewProgressWindow(std::string caption) {
    return std::make_shared<HeadlessProgressWindow>(std::move(caption));
}

MessageButton HeadlessProvider::ShowMessage(const Message& message) {
    return DefaultButton(message.buttons);
}

std::optional<std::string> HeadlessProvider::ShowPrompt(const Prompt&) {
    return std::nullopt;
}

} // namespace ui
