// A printed chart page: its date without leading zeros, and the chart
// scaled to the page's full width or height and centred in the other
// direction (hand-worked values), with sizes that leave nothing to draw.
#include "hcprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HcPrintPage, DateHasNoLeadingZeros)
{
    EXPECT_EQ(hc_PrintDate(3, 5, 1998), "3/5/1998");
    EXPECT_EQ(hc_PrintDate(12, 31, 2026), "12/31/2026");
}

TEST(HcPrintPage, ChartFillsOneDirectionAndIsCentredInTheOther)
{
    const struct {
        int w, h, H, V;
        int window_ext, viewport_ext, origin_x, origin_y, dev_w, dev_h;
    } cases[] = {
        // 400 x 300 on a 4800 x 6000 page: wide, so full width 4800,
        // height 300 * 4800 / 400 = 3600, top (6000 - 3600) / 2 = 1200.
        {400, 300, 4800, 6000, 400, 4800, 0, 1200, 4800, 3600},
        // 200 x 600 on the same page: tall, full height 6000,
        // width 200 * 6000 / 600 = 2000, left (4800 - 2000) / 2 = 1400.
        {200, 600, 4800, 6000, 600, 6000, 1400, 0, 2000, 6000},
        // Same proportions as the page: full width, no margin.
        {480, 600, 4800, 6000, 480, 4800, 0, 0, 4800, 6000},
    };
    for (const auto &c : cases) {
        HcChartMapping m;
        ASSERT_TRUE(hc_ChartMapping(c.w, c.h, c.H, c.V, m)) << c.w << "x" << c.h;
        EXPECT_EQ(m.window_ext, c.window_ext);
        EXPECT_EQ(m.viewport_ext, c.viewport_ext);
        EXPECT_EQ(m.origin_x, c.origin_x);
        EXPECT_EQ(m.origin_y, c.origin_y);
        EXPECT_EQ(m.dev_w, c.dev_w);
        EXPECT_EQ(m.dev_h, c.dev_h);
    }
    HcChartMapping m;
    EXPECT_FALSE(hc_ChartMapping(0, 300, 4800, 6000, m));
    EXPECT_FALSE(hc_ChartMapping(400, 0, 4800, 6000, m));
    EXPECT_FALSE(hc_ChartMapping(400, 300, 0, 6000, m));
}

// Header lines: a width of one unit a character, so the breaks can be
// worked by hand.
TEST(HcPrintPage, HeaderTextsBreakWhereTheyMayAndFitTheirWidth)
{
    const auto chars = [](std::string_view s) { return static_cast<int>(s.size()); };
    const struct {
        const char *text;
        int width;
        const char *breaks;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 10, " ", {}},
        {"short", 10, " ", {"short"}},
        // A title breaks at blanks, which go.
        {"Evaluation View for the model 'Discovery Model'", 20, " ",
         {"Evaluation View for", "the model", "'Discovery Model'"}},
        // A path breaks after its separators; a part longer than the width
        // is cut where the width ends.
        {"C:\\Studies\\Stdy_12\\StudyDoc.hcs", 12, "\\/", {"C:\\Studies\\", "Stdy_12\\", "StudyDoc.hcs"}},
        {"abcdefghij", 4, " ", {"abcd", "efgh", "ij"}},
        // No room at all: one character a line, nothing lost.
        {"ab", 0, " ", {"a", "b"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> lines = hc_BreakToWidth(c.text, c.width, c.breaks, chars);
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

} // namespace
