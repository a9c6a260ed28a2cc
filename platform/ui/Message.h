// A message box as the core asks for one: text, caption, buttons and icon.
#pragma once

#include <string>
#include <vector>

namespace ui {

/// A button the user can choose in a message box.
enum class MessageButton { Ok, Cancel, Yes, No };

/// The set of buttons a message box offers.
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };

/// The icon beside the text; Plain shows none.
enum class MessageIcon { Plain, Information, Warning, Error, Question };

/// One message box to show.
struct Message {
    std::string text;
    std::string caption;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::Plain;

    bool operator==(const Message&) const = default;
};

/// The buttons of a set, in the order they are shown: YesNoCancel => Yes, No, Cancel.
std::vector<MessageButton> ButtonsOf(MessageButtons buttons);

/// The button an unattended answer picks, the first of the set: OkCancel => Ok, YesNo => Yes.
MessageButton DefaultButton(MessageButtons buttons);

} // namespace ui
