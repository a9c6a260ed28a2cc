// WMI error codes and the texts WMI's error-text service gives for them.
#include "platform/wmi/Error.h"

#include <cstdio>
#include <utility>

namespace wmi {

namespace {

struct CodeText {
    std::uint32_t code;
    const char* text;
};

// WMI's English texts, with the trailing blank the scripting layer hands over.
constexpr CodeText kTexts[] = {
    {kFailed, "Generic failure "},
    {kNotFound, "Not found "},
    {kAccessDenied, "Access denied "},
    {kProviderFailure, "Provider failure "},
    {kTypeMismatch, "Type mismatch "},
    {kOutOfMemory, "Out of memory "},
    {kInvalidParameter, "Invalid parameter "},
    {kNotAvailable, "Not available "},
    {kNotSupported, "Not supported "},
    {kInvalidNamespace, "Invalid namespace "},
    {kInvalidClass, "Invalid class "},
    {kProviderLoadFailure, "Provider load failure "},
    {kInvalidOperation, "Invalid operation "},
    {kInvalidQuery, "Invalid query "},
    {kInvalidQueryType, "Invalid query type "},
    {kAlreadyExists, "Already exists "},
    {kInvalidSyntax, "Invalid syntax "},
    {kInvalidMethod, "Invalid method "},
    {kInvalidMethodParameters, "Invalid method Parameter(s) "},
    {kInvalidObjectPath, "Invalid object path "},
    {kTimedOut, "Timed out "},
    {kRpcServerUnavailable, "The RPC server is unavailable. "},
    {kSystemAccessDenied, "Access is denied. "},
};

std::string TextOrCode(std::uint32_t code) {
    std::string text = ErrorText(code);
    if (!text.empty())
        return text;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Error code: 0x%08X", static_cast<unsigned>(code));
    return buffer;
}

} // namespace

std::string ErrorText(std::uint32_t code) {
    for (const auto& entry : kTexts)
        if (entry.code == code)
            return entry.text;
    return {};
}

Error::Error(std::uint32_t code) : std::runtime_error(TextOrCode(code)), code_(code) {}

Error::Error(std::uint32_t code, std::string description)
    : std::runtime_error(std::move(description)), code_(code) {}

} // namespace wmi
