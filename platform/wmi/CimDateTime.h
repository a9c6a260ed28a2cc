// CIM date-time texts: absolute "yyyymmddHHMMSS.mmmmmmsUUU" and interval "ddddddddHHMMSS.mmmmmm:000".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wmi {

/// A parsed CIM date-time. For an absolute value the calendar fields and the UTC offset
/// are set; for an interval (`IsInterval`) only days and the time of day.
struct CimDateTime {
    bool IsInterval = false;
    int Year = 0, Month = 0, Day = 0;  // absolute only
    std::int64_t Days = 0;             // interval only
    int Hour = 0, Minute = 0, Second = 0;
    int Microseconds = 0;
    int UtcOffsetMinutes = 0;  // absolute only: local time minus UTC

    /// 16010101000000.000000-000, the value WMI uses for "never".
    static CimDateTime Never();
    bool IsNever() const;

    /// The absolute value as a UTC time point (the offset applied).
    /// Throws std::invalid_argument for an interval or fields out of range, std::out_of_range
    /// for a time the system clock cannot hold (where it counts nanoseconds, anything before
    /// September 1677, so also the "never" value).
    std::chrono::system_clock::time_point ToUtc() const;
    /// The calendar fields as written, offset not applied, taken as UTC. Throws as ToUtc.
    std::chrono::system_clock::time_point AsWrittenUtc() const;
    /// An interval's length. Throws std::invalid_argument for an absolute value.
    std::chrono::microseconds Length() const;

    /// An absolute value for `utc` written with the given offset (at most 999 minutes either
    /// way, else std::invalid_argument), to the microsecond. Throws std::out_of_range for a
    /// year outside 0000 to 9999.
    static CimDateTime FromUtc(std::chrono::system_clock::time_point utc, int utcOffsetMinutes = 0);
    /// An interval of the given length (must not be negative: std::invalid_argument).
    /// Throws std::out_of_range for more than 99999999 days.
    static CimDateTime Interval(std::chrono::microseconds length);

    friend bool operator==(const CimDateTime&, const CimDateTime&) = default;
};

/// Parses a CIM date-time text. Returns nullopt for text of the wrong length or shape,
/// digits out of range (month 13, minute 60) or a bad sign.
///   "20210730025715.006743-000" => 2021-07-30 02:57:15.006743, offset 0
///   "20210730025715.006743+060" => the same wall time, one hour east of UTC
///   "00000000000500.000000:000" => an interval of 5 minutes
std::optional<CimDateTime> TryParseCimDateTime(std::string_view text);

/// As TryParseCimDateTime; throws std::invalid_argument naming the text when it is not one.
CimDateTime ParseCimDateTime(std::string_view text);

/// The 25-character CIM text of a value; the inverse of ParseCimDateTime. An offset of 0 is
/// written "-000", as WMI writes it. Throws std::invalid_argument for fields out of range.
std::string FormatCimDateTime(const CimDateTime& value);

} // namespace wmi
