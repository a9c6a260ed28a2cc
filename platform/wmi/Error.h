// The exception every WMI backend throws: the WMI error code and the text WMI gives for it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace wmi {

inline constexpr std::uint32_t kFailed = 0x80041001;
inline constexpr std::uint32_t kNotFound = 0x80041002;
inline constexpr std::uint32_t kAccessDenied = 0x80041003;
inline constexpr std::uint32_t kProviderFailure = 0x80041004;
inline constexpr std::uint32_t kTypeMismatch = 0x80041005;
inline constexpr std::uint32_t kOutOfMemory = 0x80041006;
inline constexpr std::uint32_t kInvalidParameter = 0x80041008;
inline constexpr std::uint32_t kNotAvailable = 0x80041009;
inline constexpr std::uint32_t kNotSupported = 0x8004100C;
inline constexpr std::uint32_t kInvalidNamespace = 0x8004100E;
inline constexpr std::uint32_t kInvalidClass = 0x80041010;
inline constexpr std::uint32_t kProviderLoadFailure = 0x80041013;
inline constexpr std::uint32_t kInvalidOperation = 0x80041016;
inline constexpr std::uint32_t kInvalidQuery = 0x80041017;
inline constexpr std::uint32_t kInvalidQueryType = 0x80041018;
inline constexpr std::uint32_t kAlreadyExists = 0x80041019;
inline constexpr std::uint32_t kInvalidSyntax = 0x80041021;
inline constexpr std::uint32_t kProviderNotCapable = 0x80041024;
inline constexpr std::uint32_t kInvalidMethod = 0x8004102E;
inline constexpr std::uint32_t kInvalidMethodParameters = 0x8004102F;
inline constexpr std::uint32_t kInvalidObjectPath = 0x8004103A;
inline constexpr std::uint32_t kTimedOut = 0x80041069;
/// A system error passed through: "The RPC server is unavailable. "
inline constexpr std::uint32_t kRpcServerUnavailable = 0x800706BA;
/// A system error passed through: "Access is denied. "
inline constexpr std::uint32_t kSystemAccessDenied = 0x80070005;

/// The text WMI's error-text service gives for `code` ("Invalid namespace ", with the
/// trailing blank), or empty for a code it has no text for.
std::string ErrorText(std::uint32_t code);

/// A failed WMI call. `what()` is the description the scripting API reports.
class Error : public std::runtime_error {
public:
    /// An error with WMI's own text for `code`, or "Error code: 0x8004xxxx" when it has none.
    explicit Error(std::uint32_t code);
    /// An error with a description the backend got from the platform.
    Error(std::uint32_t code, std::string description);

    std::uint32_t Code() const { return code_; }

private:
    std::uint32_t code_;
};

} // namespace wmi
