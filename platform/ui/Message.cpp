// The button sets of message boxes.
#include "platform/ui/Message.h"

namespace ui {

std::vector<MessageButton> ButtonsOf(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        return {MessageButton::Ok};
    case MessageButtons::OkCancel:
        return {MessageButton::Ok, MessageButton::Cancel};
    case MessageButtons::YesNo:
        return {MessageButton::Yes, MessageButton::No};
    case MessageButtons::YesNoCancel:
        return {MessageButton::Yes, MessageButton::No, MessageButton::Cancel};
    }
    return {MessageButton::Ok};
}

MessageButton DefaultButton(MessageButtons buttons) {
    return ButtonsOf(buttons).front();
}

} // namespace ui
