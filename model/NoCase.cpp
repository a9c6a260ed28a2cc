// Comparing texts without regard to case, as the system's lists and lookups compare names.
#include "model/NoCase.h"

#include "platform/os/Utf8.h"

#include <cstddef>
#include <optional>

namespace model {

namespace {

// The small letter of a capital in the blocks the system meets in names; others unchanged.
char32_t ToLower(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs a capital with the next code point, with the run
        // U+0139..U+0148 and U+0179..U+017E shifted by one; U+0130, U+0131, U+0138,
        // U+0149 and U+017F stand alone.
        const bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        if (c == 0x178)
            return 0xFF;
        const bool capital = shifted ? (c % 2 == 1) : (c % 2 == 0);
        return capital ? c + 1 : c;
    }
    if ((c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

// The next character of `text`, case-folded; a malformed byte gives a value no character has.
char32_t NextFolded(std::string_view text, std::size_t& position) {
    const std::size_t start = position;
    if (const std::optional<char32_t> c = os::NextUtf8(text, position))
        return ToLower(*c);
    return 0x110000 + static_cast<unsigned char>(text[start]);
}

} // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (NextFolded(a, i) != NextFolded(b, j))
            return false;
    }
    return i == a.size() && j == b.size();
}

std::u32string FoldedNoCase(std::string_view text) {
    std::u32string folded;
    folded.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        folded.push_back(NextFolded(text, i));
    }
    return folded;
}

} // namespace model
