// Tests of the length units.
#include <gtest/gtest.h>

#include <cerrno>

#include "massert.h"
#include "units.h"

// Checks conversion between inches, centimetres, millimetres and points, and the answer to an
// unknown unit. A good call sets errno to 0 instead of leaving it alone, which is why EBADF is put
// there first. An unknown unit on either side gives 0, EINVAL and one fired assertion.
TEST(Units, Table)
{
    struct Case {
        int from;
        double value;
        int to;
        double want;
    } cases[] = {
        {UNIT_INCH, 1, UNIT_POINT, 72},
        {UNIT_CM, 2.54, UNIT_INCH, 1},
        {UNIT_INCH, 1, UNIT_MM, 25.4},
        {UNIT_MM, 25.4, UNIT_CM, 2.54},
        {UNIT_POINT, 36, UNIT_INCH, 0.5},
        {UNIT_MM, 210, UNIT_POINT, 595.2755905511812},
        {UNIT_CM, 1, UNIT_MM, 10},
        {UNIT_INCH, -2, UNIT_INCH, -2},
        {UNIT_POINT, 0, UNIT_CM, 0},
    };
    for (const auto &c : cases) {
        errno = EBADF;
        EXPECT_NEAR(units_convert(c.from, c.value, c.to), c.want, 1e-9) << c.from << "->" << c.to;
        EXPECT_EQ(errno, 0);
    }
}

TEST(Units, UnknownUnit)
{
    // The lambda below captures nothing, so the counter it raises has to be static.
    static int fired;
    fired = 0;
    massert_hook_fn old = massert_set_hook([](const char *, const char *, int) { ++fired; });
    for (auto [from, to] : {std::pair{4, 0}, std::pair{0, -1}}) {
        errno = 0;
        EXPECT_EQ(units_convert(from, 5, to), 0);
        EXPECT_EQ(errno, EINVAL);
    }
    massert_set_hook(old);
    EXPECT_EQ(fired, 2);
}
