// A modal prompt as the core asks for one: caption, prompt line and default text.
#pragma once

#include <string>

namespace ui {

/// One prompt for a line of text.
struct Prompt {
    std::string caption;
    std::string prompt;
    std::string defaultText;

    bool operator==(const Prompt&) const = default;
};

} // namespace ui
