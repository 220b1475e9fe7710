// Tests of Julian day numbers and calendar dates.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "date.h"

namespace {

// Checks the conversions between calendar dates and Julian day numbers in both directions against
// one shared table of reference days, then probes day fractions, unusable day numbers, the
// calendar switch of October 1582, months outside 1 to 12 and date texts. The table holds
// midnights, which end in .5 because a Julian day begins at noon. The round trip needs no table,
// since it compares the two conversions with one another.
struct Ymd {
    int y, m, d;
    double jd;
};

// Reference day numbers (midnight) of both calendars, with no year 0.
const Ymd reference[] = {
    {2000, 1, 1, 2451544.5},
    {1970, 1, 1, 2440587.5},
    {1858, 11, 17, 2400000.5},
    {1582, 10, 15, 2299160.5}, // first Gregorian day
    {1582, 10, 4, 2299159.5},  // last Julian day
    {1582, 10, 3, 2299158.5},
    {1600, 3, 1, 2305507.5},
    {1, 1, 1, 1721423.5},      // 1 AD, Julian
    {-1, 12, 31, 1721422.5},   // 31 December 1 BC
    {-1, 1, 1, 1721057.5},     // 1 January 1 BC (a leap year)
    {-4713, 1, 1, -0.5},       // 1 January 4713 BC
    {-4713, 3, 1, 59.5},       // 1 March 4713 BC
    {-44, 3, 15, 1705425.5},
    {1900, 2, 28, 2415078.5},
    {1900, 3, 1, 2415079.5},   // 1900 is no Gregorian leap year
};

} // namespace

TEST(Date, YmdToJdReference)
{
    for (const auto &r : reference)
        EXPECT_EQ(date_ymd_to_jd(r.y, r.m, r.d), r.jd) << r.y << "-" << r.m << "-" << r.d;
}

TEST(Date, JdToYmdReference)
{
    for (const auto &r : reference) {
        if (r.jd < 59.5)
            continue; // before the valid range
        int y = 0, m = 0, d = 0;
        EXPECT_EQ(date_jd_to_ymd(r.jd, &y, &m, &d), 0.0) << r.jd;
        EXPECT_EQ(y, r.y) << r.jd;
        EXPECT_EQ(m, r.m) << r.jd;
        EXPECT_EQ(d, r.d) << r.jd;
    }
}

TEST(Date, FractionOfDay)
{
    int y, m, d;
    // 2000-01-01 began at 2451544.5, so 2451545.0 is noon and half the day has passed.
    EXPECT_EQ(date_jd_to_ymd(2451545.0, &y, &m, &d), 0.5);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20000101);
    EXPECT_EQ(date_jd_to_ymd(2451545.25, &y, &m, &d), 0.75);
    // Null is accepted for the parts a caller does not want.
    EXPECT_EQ(date_jd_to_ymd(2451545.5, nullptr, nullptr, &d), 0.0);
    EXPECT_EQ(d, 2);
}

TEST(Date, AbsurdDayNumbers)
{
    // The error result -1 cannot be mistaken for a fraction of a day, which is at least 0. The
    // parts start at 1, so a sum of 0 shows they were cleared.
    for (double jd : {double(NAN), double(INFINITY), 1e300, -1e300}) {
        int y = 1, m = 1, d = 1;
        EXPECT_EQ(date_jd_to_ymd(jd, &y, &m, &d), -1) << jd;
        EXPECT_EQ(y + m + d, 0) << jd;
    }
}

TEST(Date, CalendarSwitch)
{
    // 5 to 14 October 1582 give the day numbers of 15 to 24 October.
    for (int day = 5; day <= 14; ++day)
        EXPECT_EQ(date_ymd_to_jd(1582, 10, day), date_ymd_to_jd(1582, 10, day + 10)) << day;
    // The Gregorian leap rule: 1700 no, 1600 yes; before the switch every
    // fourth year.
    struct Case {
        // Without a year 0, -5 is 5 BC, a leap year, and -4 is not.
        int year;
        double days; // from 28 February to 1 March
    } cases[] = {{1700, 1}, {1600, 2}, {2000, 2}, {1900, 1}, {1500, 2}, {1300, 2}, {-5, 2}, {-4, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(date_ymd_to_jd(c.year, 3, 1) - date_ymd_to_jd(c.year, 2, 28), c.days) << c.year;
}

TEST(Date, MonthsCarryIntoTheYear)
{
    EXPECT_EQ(date_ymd_to_jd(1999, 13, 1), date_ymd_to_jd(2000, 1, 1));
    EXPECT_EQ(date_ymd_to_jd(2000, 0, 1), date_ymd_to_jd(1999, 12, 1));
    // Month 0 is December 1999 and month -11 is January 1999, so month -12 is December 1998.
    EXPECT_EQ(date_ymd_to_jd(2000, -12, 1), date_ymd_to_jd(1998, 12, 1));
    EXPECT_EQ(date_ymd_to_jd(2000, 25, 1), date_ymd_to_jd(2002, 1, 1));
    EXPECT_EQ(date_ymd_to_jd(-1, 13, 1), date_ymd_to_jd(1, 1, 1)); // no year 0
    EXPECT_EQ(date_ymd_to_jd(1, 0, 1), date_ymd_to_jd(-1, 12, 1));
}

TEST(Date, RoundTripOverManyDays)
{
    // The odd step of 997 days lands on changing months and days, starting at 1 March 4713 BC.
    for (double jd = 59.5; jd < 2600000; jd += 997) {
        int y, m, d;
        date_jd_to_ymd(jd, &y, &m, &d);
        ASSERT_NE(y, 0);
        ASSERT_EQ(date_ymd_to_jd(y, m, d), jd) << y << "-" << m << "-" << d;
    }
}

TEST(Date, Parse)
{
    struct Case {
        const char *text;
        double jd;
    } cases[] = {
        {"1999/12/31", date_ymd_to_jd(1999, 12, 31)},
        {"1999-12-31", date_ymd_to_jd(1999, 12, 31)},
        {" 2000 . 1 . 1 x", 2451544.5},
        {"-44/3/15", 1705425.5},
        {"1999/12", -1},
        {"", -1},
        {"abc", -1},
        {"99999999999/1/1", -1},
    };
    // Blanks around the separators and text after the day are accepted, while a missing day or a
    // year too large gives -1.
    for (const auto &c : cases)
        EXPECT_EQ(date_parse_jd(c.text), c.jd) << c.text;
    EXPECT_EQ(date_parse_jd(nullptr), -1);
}

TEST(Date, NowIsTodaysDayNumber)
{
    double before = 2440587.5 + static_cast<double>(std::time(nullptr)) / 86400.0;
    double now = date_now_jd();
    // std::time counts whole seconds, so one is added to cover the part of a second already gone.
    double after = 2440587.5 + static_cast<double>(std::time(nullptr) + 1) / 86400.0;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}
