// The string list the system keeps names, lines and comma texts in, with an object per entry.
#include "model/StringList.h"

#include "model/NoCase.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace model {

namespace {

constexpr char kQuote = '"';
constexpr char kDelimiter = ',';
constexpr std::string_view kLineBreak = "\r\n";

// Blanks in comma text: every character up to the space, as the system's lists read them.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

bool NeedsQuotes(std::string_view text) {
    for (const char c : text) {
        if (IsBlank(c) || c == kQuote || c == kDelimiter)
            return true;
    }
    return false;
}

std::string Quoted(std::string_view text) {
    std::string quoted(1, kQuote);
    for (const char c : text) {
        quoted += c;
        if (c == kQuote)
            quoted += kQuote;
    }
    quoted += kQuote;
    return quoted;
}

// Reads the quoted part that starts at `position` (on its opening quote) and moves past its
// closing quote, or to the end when there is none.
std::string ReadQuoted(std::string_view text, std::size_t& position) {
    std::string value;
    ++position;
    while (position < text.size()) {
        const char c = text[position++];
        if (c != kQuote) {
            value += c;
        } else if (position < text.size() && text[position] == kQuote) {
            value += kQuote;
            ++position;
        } else {
            break;
        }
    }
    return value;
}

[[noreturn]] void ThrowOutOfBounds(int index) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

void SkipBlanks(std::string_view text, std::size_t& position) {
    while (position < text.size() && IsBlank(text[position]))
        ++position;
}

} // namespace

StringList::StringList(std::initializer_list<std::string> strings) {
    for (const std::string& text : strings)
        Add(text);
}

int StringList::Add(std::string text, std::any object) {
    entries_.push_back({std::move(text), std::move(object)});
    return Count() - 1;
}

void StringList::Insert(int index, std::string text, std::any object) {
    if (index < 0 || index > Count())
        ThrowOutOfBounds(index);
    entries_.insert(entries_.begin() + index, {std::move(text), std::move(object)});
}

void StringList::Delete(int index) {
    At(index);
    entries_.erase(entries_.begin() + index);
}

const std::string& StringList::Strings(int index) const {
    return At(index).text;
}

void StringList::SetString(int index, std::string text) {
    At(index).text = std::move(text);
}

const std::any& StringList::Objects(int index) const {
    return At(index).object;
}

void StringList::SetObject(int index, std::any object) {
    At(index).object = std::move(object);
}

int StringList::IndexOf(std::string_view text) const {
    for (int i = 0; i < Count(); ++i) {
        if (Same(entries_[i].text, text))
            return i;
    }
    return -1;
}

std::string StringList::Names(int index) const {
    const std::string& text = Strings(index);
    const std::size_t separator = text.find('=');
    return separator == std::string::npos ? std::string() : text.substr(0, separator);
}

std::string StringList::ValueFromIndex(int index) const {
    const std::string& text = Strings(index);
    const std::size_t separator = text.find('=');
    return separator == std::string::npos ? std::string() : text.substr(separator + 1);
}

int StringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string_view text = entries_[i].text;
        const std::size_t separator = text.find('=');
        if (separator != std::string_view::npos && Same(text.substr(0, separator), name))
            return i;
    }
    return -1;
}

std::string StringList::Values(std::string_view name) const {
    const int index = IndexOfName(name);
    return index < 0 ? std::string() : ValueFromIndex(index);
}

void StringList::SetValue(std::string_view name, std::string_view value) {
    if (name.find('=') != std::string_view::npos)
        throw std::invalid_argument("A list entry's name cannot hold \"=\": " + std::string(name));
    int index = IndexOfName(name);
    if (value.empty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    if (index < 0)
        index = Add({});
    SetString(index, std::string(name) + "=" + std::string(value));
}

std::string StringList::CommaText() const {
    if (Count() == 1 && entries_[0].text.empty())
        return std::string(2, kQuote);
    std::string text;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i > 0)
            text += kDelimiter;
        text += NeedsQuotes(entries_[i].text) ? Quoted(entries_[i].text) : entries_[i].text;
    }
    return text;
}

void StringList::SetCommaText(std::string_view text) {
    Clear();
    std::size_t position = 0;
    SkipBlanks(text, position);
    while (position < text.size()) {
        if (text[position] == kQuote) {
            Add(ReadQuoted(text, position));
        } else {
            const std::size_t start = position;
            while (position < text.size() && !IsBlank(text[position]) &&
                   text[position] != kDelimiter)
                ++position;
            Add(std::string(text.substr(start, position - start)));
        }
        SkipBlanks(text, position);
        if (position < text.size() && text[position] == kDelimiter) {
            if (position + 1 == text.size())
                Add({});
            ++position;
            SkipBlanks(text, position);
        }
    }
}

std::string StringList::Text() const {
    std::string text;
    for (const Entry& entry : entries_) {
        text += entry.text;
        text += kLineBreak;
    }
    return text;
}

void StringList::SetText(std::string_view text) {
    Clear();
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", position);
        if (end == std::string_view::npos) {
            Add(std::string(text.substr(position)));
            break;
        }
        Add(std::string(text.substr(position, end - position)));
        position = end + 1;
        if (text[end] == '\r' && position < text.size() && text[position] == '\n')
            ++position;
    }
}

const StringList::Entry& StringList::At(int index) const {
    if (index < 0 || index >= Count())
        ThrowOutOfBounds(index);
    return entries_[static_cast<std::size_t>(index)];
}

StringList::Entry& StringList::At(int index) {
    return const_cast<Entry&>(static_cast<const StringList&>(*this).At(index));
}

bool StringList::Same(std::string_view a, std::string_view b) const {
    return caseSensitive_ ? a == b : EqualsNoCase(a, b);
}

} // namespace model
