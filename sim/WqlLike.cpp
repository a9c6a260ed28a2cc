// WQL's LIKE patterns: % any run, _ one character, [a-f] a set or range, [^a-f] its complement.
#include "sim/WqlLike.h"

#include "platform/os/Utf8.h"
#include "platform/wmi/Error.h"

namespace sim {

namespace {

char32_t Fold(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

std::vector<char32_t> Characters(std::string_view text) {
    std::vector<char32_t> characters;
    std::size_t position = 0;
    while (position < text.size())
        characters.push_back(Fold(os::NextUtf8(text, position).value_or(U'\uFFFD')));
    return characters;
}

bool ElementMatches(const WqlLikePattern::Element& element, char32_t c) {
    using Kind = WqlLikePattern::Element::Kind;
    switch (element.Type) {
    case Kind::AnyOne:
        return true;
    case Kind::Literal:
        return element.Character == c;
    case Kind::Set: {
        bool inSet = false;
        for (const auto& [low, high] : element.Ranges)
            inSet = inSet || (c >= low && c <= high);
        return inSet != element.Negated;
    }
    case Kind::AnyRun:
        break;
    }
    return false;
}

} // namespace

WqlLikePattern::WqlLikePattern(std::string_view pattern) {
    const std::vector<char32_t> characters = Characters(pattern);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        Element element;
        const char32_t c = characters[i];
        if (c == U'%') {
            element.Type = Element::Kind::AnyRun;
        } else if (c == U'_') {
            element.Type = Element::Kind::AnyOne;
        } else if (c == U'[') {
            element.Type = Element::Kind::Set;
            ++i;
            if (i < characters.size() && characters[i] == U'^') {
                element.Negated = true;
                ++i;
            }
            for (; i < characters.size() && characters[i] != U']'; ++i) {
                const char32_t low = characters[i];
                char32_t high = low;
                if (i + 2 < characters.size() && characters[i + 1] == U'-' &&
                    characters[i + 2] != U']') {
                    high = characters[i + 2];
                    i += 2;
                }
                if (high < low)
                    throw wmi::Error(wmi::kInvalidQuery);
                element.Ranges.emplace_back(low, high);
            }
            if (i >= characters.size() || element.Ranges.empty())
                throw wmi::Error(wmi::kInvalidQuery);
        } else {
            element.Character = c;
        }
        elements_.push_back(std::move(element));
    }
}

bool WqlLikePattern::Matches(std::string_view text) const {
    const std::vector<char32_t> characters = Characters(text);
    std::size_t p = 0;
    std::size_t t = 0;
    // Where the last % stood and how much of the text it has taken so far.
    std::size_t runPattern = elements_.size();
    std::size_t runText = 0;
    while (t < characters.size()) {
        if (p < elements_.size() && elements_[p].Type == Element::Kind::AnyRun) {
            runPattern = p++;
            runText = t;
        } else if (p < elements_.size() && ElementMatches(elements_[p], characters[t])) {
            ++p;
            ++t;
        } else if (runPattern < elements_.size()) {
            p = runPattern + 1;
            t = ++runText;
        } else {
            return false;
        }
    }
    while (p < elements_.size() && elements_[p].Type == Element::Kind::AnyRun)
        ++p;
    return p == elements_.size();
}

} // namespace sim
