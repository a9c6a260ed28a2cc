// CIM date-time texts: absolute "yyyymmddHHMMSS.mmmmmmsUUU" and interval
// "ddddddddHHMMSS.mmmmmm:000".
#include "platform/wmi/CimDateTime.h"

#include <cstdlib>
#include <stdexcept>

namespace wmi {

namespace {

using namespace std::chrono;

using MicrosecondTime = sys_time<microseconds>;

constexpr std::size_t kTextLength = 25;
constexpr std::size_t kSeparatorPos = 21; // the offset's sign, or ':' of an interval
constexpr std::int64_t kMaxIntervalDays = 99'999'999;
constexpr int kMaxOffsetMinutes = 999;
constexpr int kMaxYear = 9999;

// The number written in `count` decimal digits at `pos`; nullopt when one is not a digit.
std::optional<std::int64_t> Digits(std::string_view text, std::size_t pos, std::size_t count) {
    std::int64_t value = 0;
    for (char c : text.substr(pos, count)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsValidTimeOfDay(const CimDateTime& value) {
    return value.Hour >= 0 && value.Hour <= 23 && value.Minute >= 0 && value.Minute <= 59 &&
           value.Second >= 0 && value.Second <= 59 && value.Microseconds >= 0 &&
           value.Microseconds <= 999'999;
}

year_month_day CalendarDate(const CimDateTime& value) {
    return year_month_day{year{value.Year}, month{static_cast<unsigned>(value.Month)},
                          day{static_cast<unsigned>(value.Day)}};
}

// True when the fields can be written as a CIM text: a real calendar date (no 30 February),
// a time of day, and an offset or a day count that fits its digits.
bool IsValid(const CimDateTime& value) {
    if (!IsValidTimeOfDay(value))
        return false;
    if (value.IsInterval)
        return value.Days >= 0 && value.Days <= kMaxIntervalDays;
    return value.Year >= 0 && value.Year <= kMaxYear && value.Month >= 1 && value.Month <= 12 &&
           value.Day >= 1 && value.Day <= 31 && CalendarDate(value).ok() &&
           std::abs(value.UtcOffsetMinutes) <= kMaxOffsetMinutes;
}

void RequireValid(const CimDateTime& value) {
    if (!IsValid(value))
        throw std::invalid_argument("The fields do not make a valid CIM date-time");
}

void RequireAbsolute(const CimDateTime& value) {
    if (value.IsInterval)
        throw std::invalid_argument("A CIM interval is not a point in time");
    RequireValid(value);
}

MicrosecondTime WrittenTime(const CimDateTime& value) {
    return sys_days{CalendarDate(value)} + hours{value.Hour} + minutes{value.Minute} +
           seconds{value.Second} + microseconds{value.Microseconds};
}

// system_clock counts nanoseconds on some platforms and then reaches back only to 1677, so
// the "never" value (1601) does not fit there.
system_clock::time_point ToSystemClock(MicrosecondTime time) {
    static const MicrosecondTime earliest = ceil<microseconds>(system_clock::time_point::min());
    static const MicrosecondTime latest = floor<microseconds>(system_clock::time_point::max());
    if (time < earliest || time > latest)
        throw std::out_of_range("The CIM date-time lies outside the range of the system clock");
    return time_point_cast<system_clock::duration>(time);
}

// Appends a number that is not negative and fits `width` digits, padded with zeros.
void AppendDigits(std::string& text, std::int64_t value, std::size_t width) {
    const std::string digits = std::to_string(value);
    text.append(width - digits.size(), '0');
    text += digits;
}

void SetTimeOfDay(CimDateTime& value, microseconds sinceMidnight) {
    const hh_mm_ss<microseconds> timeOfDay{sinceMidnight};
    value.Hour = static_cast<int>(timeOfDay.hours().count());
    value.Minute = static_cast<int>(timeOfDay.minutes().count());
    value.Second = static_cast<int>(timeOfDay.seconds().count());
    value.Microseconds = static_cast<int>(timeOfDay.subseconds().count());
}

} // namespace

CimDateTime CimDateTime::Never() {
    CimDateTime value;
    value.Year = 1601;
    value.Month = 1;
    value.Day = 1;
    return value;
}

bool CimDateTime::IsNever() const {
    return *this == Never();
}

system_clock::time_point CimDateTime::ToUtc() const {
    RequireAbsolute(*this);
    return ToSystemClock(WrittenTime(*this) - minutes{UtcOffsetMinutes});
}

system_clock::time_point CimDateTime::AsWrittenUtc() const {
    RequireAbsolute(*this);
    return ToSystemClock(WrittenTime(*this));
}

microseconds CimDateTime::Length() const {
    if (!IsInterval)
        throw std::invalid_argument("A CIM absolute date-time has no length");
    RequireValid(*this);
    return days{Days} + hours{Hour} + minutes{Minute} + seconds{Second} +
           microseconds{Microseconds};
}

CimDateTime CimDateTime::FromUtc(system_clock::time_point utc, int utcOffsetMinutes) {
    if (std::abs(utcOffsetMinutes) > kMaxOffsetMinutes)
        throw std::invalid_argument("A CIM date-time offset has at most three digits");
    const MicrosecondTime local = floor<microseconds>(utc) + minutes{utcOffsetMinutes};
    const sys_days date = floor<days>(local);
    const year_month_day calendar{date};
    const int year = static_cast<int>(calendar.year());
    if (year < 0 || year > kMaxYear)
        throw std::out_of_range("A CIM date-time holds only the years 0000 to 9999");
    CimDateTime value;
    value.Year = year;
    value.Month = static_cast<int>(static_cast<unsigned>(calendar.month()));
    value.Day = static_cast<int>(static_cast<unsigned>(calendar.day()));
    value.UtcOffsetMinutes = utcOffsetMinutes;
    SetTimeOfDay(value, local - date);
    return value;
}

CimDateTime CimDateTime::Interval(microseconds length) {
    if (length < microseconds::zero())
        throw std::invalid_argument("A CIM interval cannot be negative");
    const days wholeDays = floor<days>(length);
    if (wholeDays.count() > kMaxIntervalDays)
        throw std::out_of_range("A CIM interval holds at most 99999999 days");
    CimDateTime value;
    value.IsInterval = true;
    value.Days = wholeDays.count();
    SetTimeOfDay(value, length - wholeDays);
    return value;
}

std::optional<CimDateTime> TryParseCimDateTime(std::string_view text) {
    if (text.size() != kTextLength || text[14] != '.')
        return std::nullopt;
    const auto hour = Digits(text, 8, 2), minute = Digits(text, 10, 2),
               second = Digits(text, 12, 2), micro = Digits(text, 15, 6);
    if (!hour || !minute || !second || !micro)
        return std::nullopt;

    CimDateTime value;
    value.Hour = static_cast<int>(*hour);
    value.Minute = static_cast<int>(*minute);
    value.Second = static_cast<int>(*second);
    value.Microseconds = static_cast<int>(*micro);

    const char separator = text[kSeparatorPos];
    if (separator == ':') {
        const auto dayCount = Digits(text, 0, 8);
        if (!dayCount || text.substr(kSeparatorPos + 1) != "000")
            return std::nullopt;
        value.IsInterval = true;
        value.Days = *dayCount;
    } else if (separator == '+' || separator == '-') {
        const auto yearDigits = Digits(text, 0, 4), monthDigits = Digits(text, 4, 2),
                   dayDigits = Digits(text, 6, 2), offset = Digits(text, kSeparatorPos + 1, 3);
        if (!yearDigits || !monthDigits || !dayDigits || !offset)
            return std::nullopt;
        value.Year = static_cast<int>(*yearDigits);
        value.Month = static_cast<int>(*monthDigits);
        value.Day = static_cast<int>(*dayDigits);
        value.UtcOffsetMinutes = static_cast<int>(separator == '-' ? -*offset : *offset);
    } else {
        return std::nullopt;
    }
    if (!IsValid(value))
        return std::nullopt;
    return value;
}

CimDateTime ParseCimDateTime(std::string_view text) {
    if (auto value = TryParseCimDateTime(text))
        return *value;
    throw std::invalid_argument("Not a CIM date-time: \"" + std::string(text) + "\"");
}

std::string FormatCimDateTime(const CimDateTime& value) {
    RequireValid(value);
    std::string text;
    text.reserve(kTextLength);
    if (value.IsInterval) {
        AppendDigits(text, value.Days, 8);
    } else {
        AppendDigits(text, value.Year, 4);
        AppendDigits(text, value.Month, 2);
        AppendDigits(text, value.Day, 2);
    }
    AppendDigits(text, value.Hour, 2);
    AppendDigits(text, value.Minute, 2);
    AppendDigits(text, value.Second, 2);
    text += '.';
    AppendDigits(text, value.Microseconds, 6);
    if (value.IsInterval) {
        text += ":000";
    } else {
        // WMI writes UTC as "-000", as in the "never" value.
        text += value.UtcOffsetMinutes > 0 ? '+' : '-';
        AppendDigits(text, std::abs(value.UtcOffsetMinutes), 3);
    }
    return text;
}

} // namespace wmi
