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
