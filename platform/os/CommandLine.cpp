// Windows command lines: quoting, joining and splitting arguments by the C runtime's rules.
#include "platform/os/CommandLine.h"

namespace os {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool NeedsQuotes(std::string_view argument) {
    return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

} // namespace

std::string QuoteArgument(std::string_view argument) {
    if (!NeedsQuotes(argument)) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are doubled, and the quote gets one of its own.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Backslashes before the closing quote are doubled so that it keeps its role.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            line += ' ';
        }
        line += QuoteArgument(arguments[i]);
    }
    return line;
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    if (commandLine.empty()) {
        return {};
    }
    std::string program;
    bool quoted = false;
    std::size_t position = 0;
    for (; position < commandLine.size(); ++position) {
        const char c = commandLine[position];
        if (c == '"') {
            quoted = !quoted;
        } else if (IsBlank(c) && !quoted) {
            break;
        } else {
            program += c;
        }
    }
    std::vector<std::string> arguments = SplitArguments(commandLine.substr(position));
    arguments.insert(arguments.begin(), std::move(program));
    return arguments;
}

std::vector<std::string> SplitArguments(std::string_view text) {
    std::vector<std::string> arguments;
    std::size_t position = 0;
    while (true) {
        while (position < text.size() && IsBlank(text[position])) {
            ++position;
        }
        if (position == text.size()) {
            return arguments;
        }
        std::string argument;
        bool quoted = false;
        while (position < text.size() && (quoted || !IsBlank(text[position]))) {
            std::size_t backslashes = 0;
            while (position < text.size() && text[position] == '\\') {
                ++backslashes;
                ++position;
            }
            if (position < text.size() && text[position] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && position + 1 < text.size() && text[position + 1] == '"') {
                    // Two quotes inside a quoted part: one literal quote, still quoted.
                    argument += '"';
                    ++position;
                } else {
                    quoted = !quoted;
                }
                ++position;
            } else {
                argument.append(backslashes, '\\');
                if (backslashes == 0 && position < text.size()) {
                    argument += text[position];
                    ++position;
                }
            }
        }
        arguments.push_back(std::move(argument));
    }
}

} // namespace os
