// Number formats built from literals and precisions.
#include "numfmt.h"

#include <gtest/gtest.h>

#include <string>

TEST(NumberFormat, LiteralsAndPrecisions)
{
    char buf[512];
    const char *none = nullptr;
    EXPECT_STREQ(make_number_format(buf, "N=", -10, none), "N=%.0f");
    EXPECT_STREQ(make_number_format(buf, "P=", 3, none), "P=%.3f");
    EXPECT_STREQ(make_number_format(buf, "", 0, none), "%g");
    EXPECT_STREQ(make_number_format(buf, "a", 2, " b", 0, none), "a%.2f b%g");
    // -1 ends the format after its literal; the pairs after it are dropped.
    EXPECT_STREQ(make_number_format(buf, "x", -1, "y", 2, none), "x");
    EXPECT_STREQ(make_number_format(buf, "", 12, "%%", -1, none), "%.12f%%");
    EXPECT_STREQ(make_number_format(buf, none), "");
    // The result prints as meant.
    char out[64];
    std::snprintf(out, sizeof out, make_number_format(buf, "CHI=", 2, "; DF=%d", -1, none), 3.14159, 4);
    EXPECT_STREQ(out, "CHI=3.14; DF=4");
}

// A probability shows as its decimals ask, unless they would show a
// positive one as zero: then with its exponent.
TEST(NumberFormat, ProbabilitiesTooSmallForTheirDecimalsShowTheirExponent)
{
    struct Case {
        double p;
        int precision;
        const char *text;
    } cases[] = {
        {3.2e-08, 6, "3.2e-08"},   {4.9e-07, 6, "4.9e-07"}, {6e-07, 6, "0.000001"}, {0.0125, 3, "0.013"},
        {0.00004, 4, "4e-05"},     {0.0, 6, "0.000000"},    {1.0, 6, "1.000000"},   {3.2e-08, 0, "3.2e-08"},
        {1.23e-300, 6, "1.2e-300"}, {0.4, -10, "0.4"},      {0.6, -10, "1"},
    };
    for (const Case &c : cases) {
        char buf[64];
        EXPECT_STREQ(format_probability(buf, sizeof buf, c.p, c.precision), c.text) << c.p << " " << c.precision;
    }
}
