// date: conversions between Julian day numbers and calendar dates (see
// date.h).
#include "date.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

// Day number of the first Gregorian day, 15 October 1582.
static const double GREGORIAN_START = 2299160.5;

double date_ymd_to_jd(int year, int month, int day)
{
    // Astronomical year numbering (1 BC is 0) for the arithmetic; months
    // carry into it.
    long long y = year < 0 ? static_cast<long long>(year) + 1 : year;
    long long m = static_cast<long long>(month) - 1;
    long long carry = m >= 0 ? m / 12 : -((-m + 11) / 12);
    y += carry;
    m = m - carry * 12 + 1;
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    double base = std::floor(365.25 * (static_cast<double>(y) + 4716)) + std::floor(30.6001 * (static_cast<double>(m) + 1)) +
                  day - 1524.5;
    double a = std::floor(static_cast<double>(y) / 100);
    double gregorian = base + 2 - a + std::floor(a / 4);
    // The Gregorian rule applies to dates from 15 October 1582 on; the
    // Julian day numbers of 5 to 14 October already reach that day.
    return gregorian >= GREGORIAN_START ? gregorian : base;
}

double date_jd_to_ymd(double jd, int *year, int *month, int *day)
{
    // Day numbers whose year has no int (or no number at all): no date.
    if (!(jd > -7e11 && jd < 7e11)) {
        if (year)
            *year = 0;
        if (month)
            *month = 0;
        if (day)
            *day = 0;
        return -1;
    }
    double z = std::floor(jd + 0.5);
    double fraction = jd + 0.5 - z;
    double a = z;
    if (z >= 2299161) {
        double alpha = std::floor((z - 1867216.25) / 36524.25);
        a = z + 1 + alpha - std::floor(alpha / 4);
    }
    double b = a + 1524;
    double c = std::floor((b - 122.1) / 365.25);
    double d = std::floor(365.25 * c);
    double e = std::floor((b - d) / 30.6001);
    int dd = static_cast<int>(b - d - std::floor(30.6001 * e));
    int mm = static_cast<int>(e < 14 ? e - 1 : e - 13);
    long long yy = static_cast<long long>(mm > 2 ? c - 4716 : c - 4715);
    if (yy <= 0)
        yy -= 1; // no year 0
    if (year)
        *year = static_cast<int>(yy);
    if (month)
        *month = mm;
    if (day)
        *day = dd;
    return fraction;
}

double date_now_jd(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    double seconds = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    return 2440587.5 + seconds / 86400.0;
}

// Reads the next decimal number of the text behind *p, skipping
// characters that are not digits (a '-' right before the digits counts as
// the sign when allowed); false when none is left or it is out of range.
static bool next_number(const char **p, bool allow_sign, int *out)
{
    const char *s = *p;
    while (*s && !std::isdigit(static_cast<unsigned char>(*s)) &&
           !(allow_sign && *s == '-' && std::isdigit(static_cast<unsigned char>(s[1]))))
        ++s;
    if (!*s)
        return false;
    char *end;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *out = static_cast<int>(v);
    *p = end;
    return true;
}

double date_parse_jd(const char *text)
{
    if (!text)
        return -1;
    int y, m, d;
    const char *p = text;
    if (!next_number(&p, true, &y) || !next_number(&p, false, &m) || !next_number(&p, false, &d))
        return -1;
    return date_ymd_to_jd(y, m, d);
}
