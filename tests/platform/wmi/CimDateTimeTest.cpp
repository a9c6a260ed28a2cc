#include "platform/wmi/CimDateTime.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using namespace std::chrono;
using wmi::CimDateTime;

TEST(CimDateTime, ParsesAbsoluteFields) {
    const CimDateTime value = wmi::ParseCimDateTime("20210730025715.006743+060");
    EXPECT_FALSE(value.IsInterval);
    EXPECT_EQ(value.Year, 2021);
    EXPECT_EQ(value.Month, 7);
    EXPECT_EQ(value.Day, 30);
    EXPECT_EQ(value.Hour, 2);
    EXPECT_EQ(value.Minute, 57);
    EXPECT_EQ(value.Second, 15);
    EXPECT_EQ(value.Microseconds, 6743);
    EXPECT_EQ(value.UtcOffsetMinutes, 60);
    EXPECT_EQ(wmi::ParseCimDateTime("20210730025715.006743-300").UtcOffsetMinutes, -300);
}

TEST(CimDateTime, ParsesIntervalFields) {
    const CimDateTime value = wmi::ParseCimDateTime("00000012235958.500000:000");
    EXPECT_TRUE(value.IsInterval);
    EXPECT_EQ(value.Days, 12);
    EXPECT_EQ(value.Hour, 23);
    EXPECT_EQ(value.Minute, 59);
    EXPECT_EQ(value.Second, 58);
    EXPECT_EQ(value.Microseconds, 500000);
    EXPECT_EQ(value.Length(), days{12} + hours{23} + minutes{59} + seconds{58} + milliseconds{500});
    EXPECT_EQ(wmi::ParseCimDateTime("00000000000500.000000:000").Length(), minutes{5});
}

class CimDateTimeRoundTripTest : public testing::TestWithParam<std::string> {};

TEST_P(CimDateTimeRoundTripTest, FormatGivesTheParsedText) {
    EXPECT_EQ(wmi::FormatCimDateTime(wmi::ParseCimDateTime(GetParam())), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Texts, CimDateTimeRoundTripTest,
                         testing::Values("20210730025715.006743-000", "20210730025715.006743+060",
                                         "20211231235959.999999-480", "20240229120000.000000+999",
                                         "00000101000000.000000-999", "16010101000000.000000-000",
                                         "00000000000500.000000:000", "99999999235959.999999:000",
                                         "00000000000000.000000:000"));

TEST(CimDateTime, PlusZeroOffsetIsWrittenAsWmiWritesUtc) {
    EXPECT_EQ(wmi::FormatCimDateTime(wmi::ParseCimDateTime("20210730025715.006743+000")),
              "20210730025715.006743-000");
}

TEST(CimDateTime, NeverIsTheYear1601Value) {
    EXPECT_EQ(wmi::FormatCimDateTime(CimDateTime::Never()), "16010101000000.000000-000");
    EXPECT_TRUE(wmi::ParseCimDateTime("16010101000000.000000-000").IsNever());
    EXPECT_TRUE(wmi::ParseCimDateTime("16010101000000.000000+000").IsNever());
    EXPECT_FALSE(wmi::ParseCimDateTime("16010101000000.000001-000").IsNever());
    EXPECT_FALSE(wmi::ParseCimDateTime("16010101000000.000000+060").IsNever());
    EXPECT_FALSE(CimDateTime::Interval(microseconds::zero()).IsNever());
}

TEST(CimDateTime, NeverOnTheSystemClockIsItsDateOrOutOfRange) {
    // A nanosecond system clock (libstdc++) reaches back only to 1677.
    const sys_days never = 1601y / January / 1;
    if (system_clock::duration::period::den > 10'000'000)
        EXPECT_THROW(CimDateTime::Never().ToUtc(), std::out_of_range);
    else
        EXPECT_EQ(CimDateTime::Never().ToUtc(), never);
}

TEST(CimDateTime, ToUtcAppliesTheOffset) {
    const sys_days date = 2021y / July / 30;
    const auto written = date + hours{2} + minutes{57} + seconds{15} + microseconds{6743};
    const auto east = wmi::ParseCimDateTime("20210730025715.006743+060");
    EXPECT_EQ(east.ToUtc(), written - hours{1});
    EXPECT_EQ(east.AsWrittenUtc(), written);
    const auto west = wmi::ParseCimDateTime("20210730025715.006743-300");
    EXPECT_EQ(west.ToUtc(), written + hours{5});
    EXPECT_EQ(west.AsWrittenUtc(), written);
    // Across midnight, the year and February's leap day.
    EXPECT_EQ(wmi::ParseCimDateTime("20210101003000.000000+060").ToUtc(),
              sys_days{2020y / December / 31} + hours{23} + minutes{30});
    EXPECT_EQ(wmi::ParseCimDateTime("20240228230000.000000-120").ToUtc(),
              sys_days{2024y / February / 29} + hours{1});
}

TEST(CimDateTime, FromUtcWritesTheLocalWallTime) {
    const auto utc =
        sys_days{2021y / July / 30} + hours{1} + minutes{57} + seconds{15} + microseconds{6743};
    EXPECT_EQ(wmi::FormatCimDateTime(CimDateTime::FromUtc(utc, 60)), "20210730025715.006743+060");
    EXPECT_EQ(wmi::FormatCimDateTime(CimDateTime::FromUtc(utc, -120)), "20210729235715.006743-120");
    EXPECT_EQ(wmi::FormatCimDateTime(CimDateTime::FromUtc(utc)), "20210730015715.006743-000");
    for (int offset : {-720, -1, 0, 1, 345, 840}) {
        const CimDateTime value = CimDateTime::FromUtc(utc, offset);
        EXPECT_EQ(value.ToUtc(), utc) << offset;
        EXPECT_EQ(wmi::ParseCimDateTime(wmi::FormatCimDateTime(value)), value) << offset;
    }
}

TEST(CimDateTime, FromUtcDropsWhatIsBelowAMicrosecond) {
    // Before 1970 the time point is negative: dropping must not round up into the next second.
    const auto before1970 = sys_days{1969y / December / 31} + hours{23} + minutes{59} +
                            seconds{59} + microseconds{999999} + nanoseconds{500};
    EXPECT_EQ(wmi::FormatCimDateTime(
                  CimDateTime::FromUtc(time_point_cast<system_clock::duration>(before1970))),
              "19691231235959.999999-000");
}

TEST(CimDateTime, IntervalsFromLengths) {
    EXPECT_EQ(wmi::FormatCimDateTime(CimDateTime::Interval(minutes{5})),
              "00000000000500.000000:000");
    const auto length = days{3} + hours{4} + minutes{5} + seconds{6} + microseconds{7};
    EXPECT_EQ(wmi::FormatCimDateTime(CimDateTime::Interval(length)), "00000003040506.000007:000");
    EXPECT_EQ(CimDateTime::Interval(length).Length(), length);
    EXPECT_THROW(CimDateTime::Interval(microseconds{-1}), std::invalid_argument);
    EXPECT_THROW(CimDateTime::Interval(days{100'000'000}), std::out_of_range);
}

TEST(CimDateTime, RefusesTheWrongKindOrFields) {
    const CimDateTime interval = CimDateTime::Interval(minutes{5});
    EXPECT_THROW(interval.ToUtc(), std::invalid_argument);
    EXPECT_THROW(interval.AsWrittenUtc(), std::invalid_argument);
    EXPECT_THROW(wmi::ParseCimDateTime("20210730025715.006743-000").Length(),
                 std::invalid_argument);
    EXPECT_THROW(CimDateTime::FromUtc(system_clock::now(), 1000), std::invalid_argument);

    CimDateTime month13 = wmi::ParseCimDateTime("20210730025715.006743-000");
    month13.Month = 13;
    EXPECT_THROW(wmi::FormatCimDateTime(month13), std::invalid_argument);
    EXPECT_THROW(month13.ToUtc(), std::invalid_argument);
    CimDateTime longInterval = interval;
    longInterval.Days = 100'000'000;
    EXPECT_THROW(wmi::FormatCimDateTime(longInterval), std::invalid_argument);
    EXPECT_THROW(longInterval.Length(), std::invalid_argument);
}

struct BadText {
    std::string name;
    std::string text;
};

void PrintTo(const BadText& row, std::ostream* out) {
    *out << row.name;
}

class CimDateTimeBadTextTest : public testing::TestWithParam<BadText> {};

TEST_P(CimDateTimeBadTextTest, IsNoDateTime) {
    EXPECT_EQ(wmi::TryParseCimDateTime(GetParam().text), std::nullopt);
    try {
        wmi::ParseCimDateTime(GetParam().text);
        ADD_FAILURE() << "no error thrown";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find('"' + GetParam().text + '"'), std::string::npos)
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CimDateTimeBadTextTest,
    testing::Values(BadText{"Empty", ""}, BadText{"TooShort", "20210730025715.006743-00"},
                    BadText{"TooLong", "20210730025715.006743-0000"},
                    BadText{"LetterInYear", "2O210730025715.006743-000"},
                    BadText{"LetterInMicroseconds", "20210730025715.00674x-000"},
                    BadText{"LetterInOffset", "20210730025715.006743-0a0"},
                    BadText{"BlankInMinutes", "2021073002 715.006743-000"},
                    BadText{"Wildcards", "2021****025715.006743-000"},
                    BadText{"NoDot", "20210730025715,006743-000"},
                    BadText{"Month0", "20210030025715.006743-000"},
                    BadText{"Month13", "20211330025715.006743-000"},
                    BadText{"Day0", "20210700025715.006743-000"},
                    BadText{"Day32", "20210732025715.006743-000"},
                    BadText{"February30", "20240230025715.006743-000"},
                    BadText{"February29NotLeap", "20230229025715.006743-000"},
                    BadText{"Hour24", "20210730245715.006743-000"},
                    BadText{"Minute60", "20210730026015.006743-000"},
                    BadText{"Second60", "20210730025760.006743-000"},
                    BadText{"BadSign", "20210730025715.006743*000"},
                    BadText{"BlankSign", "20210730025715.006743 000"},
                    BadText{"IntervalHour24", "00000000240000.000000:000"},
                    BadText{"IntervalMinute60", "00000000006000.000000:000"},
                    BadText{"IntervalOffset", "00000000000500.000000:060"},
                    BadText{"IntervalLetterInDays", "0000000a000500.000000:000"},
                    BadText{"IsoText", "2021-07-30T02:57:15.006743Z"}),
    [](const auto& row) { return row.param.name; });

} // namespace
