// Splitting WQL text into tokens: names, numbers, quoted strings with escapes, operators, {paths}.
#include "sim/WqlLexer.h"

#include "platform/wmi/Error.h"

namespace sim {

namespace {

[[noreturn]] void ThrowInvalidQuery() {
    throw wmi::Error(wmi::kInvalidQuery);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string ReadString(std::string_view query, std::size_t& position) {
    const char quote = query[position++];
    std::string text;
    for (;;) {
        if (position >= query.size())
            ThrowInvalidQuery();
        char c = query[position++];
        if (c == quote)
            return text;
        if (c == '\\') {
            if (position >= query.size())
                ThrowInvalidQuery();
            c = query[position++];
            if (c != '"' && c != '\'' && c != '\\')
                ThrowInvalidQuery();
        }
        text += c;
    }
}

// The text between braces; a quoted key value may hold a brace.
std::string ReadPath(std::string_view query, std::size_t& position) {
    const std::size_t start = ++position;
    char quote = 0;
    for (; position < query.size(); ++position) {
        const char c = query[position];
        if (quote) {
            if (c == '\\')
                ++position;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '}') {
            return std::string(query.substr(start, position++ - start));
        }
    }
    ThrowInvalidQuery();
}

WqlToken ReadNumber(std::string_view query, std::size_t& position) {
    const std::size_t start = position;
    if (query[position] == '-' || query[position] == '+')
        ++position;
    const std::size_t digits = position;
    while (position < query.size() && IsDigit(query[position]))
        ++position;
    if (position == digits)
        ThrowInvalidQuery();
    WqlToken token{WqlToken::Kind::Integer, {}};
    if (position < query.size() && query[position] == '.') {
        token.Type = WqlToken::Kind::Real;
        const std::size_t fraction = ++position;
        while (position < query.size() && IsDigit(query[position]))
            ++position;
        if (position == fraction)
            ThrowInvalidQuery();
    }
    if (position < query.size() && IsNameStart(query[position]))
        ThrowInvalidQuery(); // 12abc
    token.Text = std::string(query.substr(start, position - start));
    return token;
}

WqlToken ReadOperator(std::string_view query, std::size_t& position) {
    static constexpr std::string_view kOperators[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
    for (const std::string_view op : kOperators) {
        if (query.substr(position).starts_with(op)) {
            position += op.size();
            return {WqlToken::Kind::Operator, std::string(op)};
        }
    }
    ThrowInvalidQuery();
}

} // namespace

std::vector<WqlToken> TokenizeWql(std::string_view query) {
    std::vector<WqlToken> tokens;
    std::size_t position = 0;
    while (position < query.size()) {
        const char c = query[position];
        if (IsSpace(c)) {
            ++position;
        } else if (IsNameStart(c)) {
            const std::size_t start = position;
            while (position < query.size() &&
                   (IsNameStart(query[position]) || IsDigit(query[position])))
                ++position;
            tokens.push_back(
                {WqlToken::Kind::Name, std::string(query.substr(start, position - start))});
        } else if (IsDigit(c) || ((c == '-' || c == '+') && position + 1 < query.size() &&
                                  IsDigit(query[position + 1]))) {
            tokens.push_back(ReadNumber(query, position));
        } else if (c == '"' || c == '\'') {
            tokens.push_back({WqlToken::Kind::String, ReadString(query, position)});
        } else if (c == '{') {
            tokens.push_back({WqlToken::Kind::Path, ReadPath(query, position)});
        } else if (c == ',' || c == '*' || c == '(' || c == ')') {
            const auto kind = c == ','   ? WqlToken::Kind::Comma
                              : c == '*' ? WqlToken::Kind::Star
                              : c == '(' ? WqlToken::Kind::LeftParen
                                         : WqlToken::Kind::RightParen;
            tokens.push_back({kind, std::string(1, c)});
            ++position;
        } else {
            tokens.push_back(ReadOperator(query, position));
        }
    }
    tokens.push_back({WqlToken::Kind::End, {}});
    return tokens;
}

} // namespace sim
