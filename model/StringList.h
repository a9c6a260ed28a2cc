// The string list the system keeps names, lines and comma texts in, with an object per entry.
#pragma once

#include <any>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace model {

/// An ordered list of strings, each with an attached object of any type (empty by default).
/// Behaves as the system's string lists do: lookups ignore case unless `SetCaseSensitive`,
/// entries of the form Name=Value are read and written by name, and the whole list reads
/// and writes as comma text and as lines. Indices are 0-based; an index out of range throws
/// std::out_of_range ("List index out of bounds (7)"). Not thread-safe.
class StringList {
public:
    StringList() = default;
    /// A list holding `strings`, in order, without objects.
    StringList(std::initializer_list<std::string> strings);

    int Count() const { return static_cast<int>(entries_.size()); }
    /// Appends an entry and returns its index.
    int Add(std::string text, std::any object = {});
    /// Inserts an entry before `index` (Count() appends).
    void Insert(int index, std::string text, std::any object = {});
    /// Removes an entry and its object.
    void Delete(int index);
    void Clear() { entries_.clear(); }

    const std::string& Strings(int index) const;
    /// Replaces an entry's text; its object stays.
    void SetString(int index, std::string text);
    const std::any& Objects(int index) const;
    void SetObject(int index, std::any object);
    /// The entry's object when it holds a T, else nullptr.
    template <typename T> const T* ObjectAs(int index) const {
        return std::any_cast<T>(&Objects(index));
    }

    /// The index of the first entry equal to `text`, or -1.
    int IndexOf(std::string_view text) const;
    bool CaseSensitive() const { return caseSensitive_; }
    /// Makes IndexOf and IndexOfName compare exactly (the default ignores case, EqualsNoCase).
    void SetCaseSensitive(bool caseSensitive) { caseSensitive_ = caseSensitive; }

    /// The part of an entry before its first "=", empty when it has none:
    ///   "Drive=D:" => "Drive"     "=x" => ""     "plain" => ""
    std::string Names(int index) const;
    /// The part of an entry after its first "=", empty when it has none:
    ///   "Drive=D:" => "D:"     "a=b=c" => "b=c"     "plain" => ""
    std::string ValueFromIndex(int index) const;
    /// The index of the first entry whose name (Names) equals `name`, or -1.
    int IndexOfName(std::string_view name) const;
    /// The value of the first entry named `name`; empty when there is none.
    std::string Values(std::string_view name) const;
    /// Sets the entry named `name` to name=value, appending one when there is none; an empty
    /// value deletes the entry instead. The object of a replaced entry stays.
    /// Throws std::invalid_argument for a name that holds "=" (it could never be found).
    void SetValue(std::string_view name, std::string_view value);

    /// The entries as comma text: joined by ",", an entry holding a blank, a control
    /// character, a comma or a double quote in double quotes with its quotes doubled; a list
    /// of one empty entry gives "" (two quotes), an empty list the empty text.
    ///   a | b c | d"e  => a,"b c","d""e"
    ///   a | (empty) | b => a,,b
    std::string CommaText() const;
    /// Replaces the entries (and drops all objects) with those of comma text. Outside double
    /// quotes, commas and blanks (any character up to U+0020) separate entries and blanks
    /// around entries are dropped; a double quote at the start of an entry opens a quoted part
    /// that holds anything up to the next lone double quote, "" standing for one quote; an
    /// unterminated quoted part runs to the end of the text. A comma at the end adds an empty
    /// entry.
    ///   a,"b c","d""e"  => a | b c | d"e
    ///   a b , c,        => a | b | c | (empty)
    ///   ""              => (one empty entry)
    void SetCommaText(std::string_view text);

    /// The entries as lines, each followed by CR LF: a | b => "a\r\nb\r\n".
    std::string Text() const;
    /// Replaces the entries with the lines of `text`, split at CR LF, CR or LF; a line break
    /// at the end adds no empty line: "a\r\nb\nc\r" => a | b | c.
    void SetText(std::string_view text);

private:
    struct Entry {
        std::string text;
        std::any object;
    };
    const Entry& At(int index) const;
    Entry& At(int index);
    bool Same(std::string_view a, std::string_view b) const;

    std::vector<Entry> entries_;
    bool caseSensitive_ = false;
};

} // namespace model
