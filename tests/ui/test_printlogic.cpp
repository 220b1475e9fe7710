// Printing from the tree window, its plain decisions: the common-dialog
// errors reported and their error numbers, the start-up texts, the margin
// check of Page setup in each unit (read all or nothing) and the size of
// the print preview for portrait and landscape pages.
#include "printlogic.h"

#include "units.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintDialogErrors, TableOfExtendedErrors)
{
    struct row {
        uint32_t extended;
        int number;
    };
    // Win32's values, written out.
    const row rows[] = {
        {0x0001, 22}, {0x0003, 22}, {0x0004, 22}, {0x000B, 22}, {0x1003, 22}, {0x100C, 22},
        {0x0002, 12}, {0x0005, 12}, {0x0007, 12}, {0x0008, 12}, {0x0009, 12}, {0x000A, 12},
        {0x1006, 12}, {0x100A, 12}, {0xFFFF, 12},
        {0x1002, 19}, {0x1004, 19}, {0x1005, 19}, {0x1007, 19}, {0x1008, 19}, {0x100B, 19},
        // Outside the table: nothing.
        {0x0006, 0},  {0x000C, 0},  {0x1001, 0},  {0x1009, 0},  {0x3001, 0},  {0, 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(print_error_number(r.extended), r.number) << std::hex << r.extended;
}

TEST(PrintDialogErrors, WhatIsReported)
{
    // Cancel, and the initialisation error: nothing.
    EXPECT_EQ(print_dialog_report(0, 0, 0), 0);
    EXPECT_EQ(print_dialog_report(0, 0, PRINT_CDERR_INITIALIZATION), 0);
    EXPECT_EQ(print_dialog_report(0, 0, PRINT_PDERR_NODEFAULTPRN), 19);
    EXPECT_EQ(print_dialog_report(0, 0, PRINT_CDERR_STRUCTSIZE), 22);
    EXPECT_EQ(print_dialog_report(0, 0, PRINT_PDERR_DNDMMISMATCH), 0);
    // OK with a context: nothing; without one: its error, else 12.
    EXPECT_EQ(print_dialog_report(1, 1, 0), 0);
    EXPECT_EQ(print_dialog_report(1, 0, 0), 12);
    EXPECT_EQ(print_dialog_report(1, 0, PRINT_PDERR_PRINTERNOTFOUND), 19);
}

TEST(PrintStartup, Texts)
{
    EXPECT_EQ(print_startup_kind(0), PRINT_START_OK);
    EXPECT_EQ(print_startup_kind(2), PRINT_START_FONTS);
    EXPECT_EQ(print_startup_kind(3), PRINT_START_PRINTER);
    EXPECT_EQ(print_startup_kind(12), PRINT_START_MEMORY);
    EXPECT_EQ(print_startup_kind(1), PRINT_START_UNKNOWN);
    EXPECT_EQ(print_startup_kind(-1), PRINT_START_UNKNOWN);
}

// Letter portrait without margins: 612 × 792 points less 18 points on
// each edge, 576 × 756; a quarter is 144 across and 189 down.
TEST(PageSetupMargins, QuarterOfThePageInEachUnit)
{
    struct row {
        int unit;
        double quarter_down;   // 189 points in the unit
        double quarter_across; // 144 points in the unit
    };
    const row rows[] = {
        {UNIT_POINT, 189.0, 144.0},
        {UNIT_INCH, 189.0 / 72.0, 2.0},
        {UNIT_CM, 189.0 / 72.0 * 2.54, 5.08},
    };
    for (const row &r : rows) {
        const double point = units_convert(UNIT_POINT, 1.0, r.unit);
        double limit = 0;
        EXPECT_EQ(print_margin_fits(r.quarter_down, r.unit, 756, &limit), 1) << r.unit;
        EXPECT_NEAR(limit, r.quarter_down, 1e-9);
        EXPECT_EQ(print_margin_fits(r.quarter_down + point, r.unit, 756, &limit), 0) << r.unit;
        EXPECT_NEAR(limit, r.quarter_down, 1e-9);

        print_setup_values in = {3, r.unit, {r.quarter_down, 0.5 * r.quarter_down, r.quarter_across, 0}};
        print_setup_result out;
        ASSERT_EQ(print_setup_check(&in, 576, 756, &out), 1) << r.unit;
        EXPECT_EQ(out.failed_field, -1);
        EXPECT_EQ(out.margins[PRINT_TOP], 18900);
        EXPECT_EQ(out.margins[PRINT_BOTTOM], 9450);
        EXPECT_EQ(out.margins[PRINT_LEFT], 14400);
        EXPECT_EQ(out.margins[PRINT_RIGHT], 0);

        // One point more on the right: refused, the limit in the unit, and
        // nothing to store.
        in.margins[PRINT_RIGHT] = r.quarter_across + point;
        out.margins[PRINT_TOP] = -7;
        EXPECT_EQ(print_setup_check(&in, 576, 756, &out), 0);
        EXPECT_EQ(out.failed_field, PRINT_RIGHT);
        EXPECT_NEAR(out.value, r.quarter_across + point, 1e-9);
        EXPECT_NEAR(out.limit, r.quarter_across, 1e-9);
        EXPECT_EQ(out.margins[PRINT_TOP], -7);
    }
}

TEST(PageSetupMargins, OrderAndFirstPage)
{
    print_setup_values in = {-1, UNIT_POINT, {500, 500, 500, 500}};
    print_setup_result out;
    EXPECT_EQ(print_setup_check(&in, 576, 756, &out), 0);
    EXPECT_EQ(out.failed_field, -2);
    in.first_page = 0;
    EXPECT_EQ(print_setup_check(&in, 576, 756, &out), 0);
    EXPECT_EQ(out.failed_field, PRINT_TOP);
    in.margins[PRINT_TOP] = 10;
    EXPECT_EQ(print_setup_check(&in, 576, 756, &out), 0);
    EXPECT_EQ(out.failed_field, PRINT_BOTTOM);
    in.margins[PRINT_BOTTOM] = 10;
    EXPECT_EQ(print_setup_check(&in, 576, 756, &out), 0);
    EXPECT_EQ(out.failed_field, PRINT_LEFT);
    // A margin stored as 1/7200 inch reads back in each unit.
    EXPECT_NEAR(print_margin_in_unit(3600, UNIT_INCH), 0.5, 1e-12);
    EXPECT_NEAR(print_margin_in_unit(3600, UNIT_CM), 1.27, 1e-12);
    EXPECT_NEAR(print_margin_in_unit(3600, UNIT_POINT), 36.0, 1e-12);
}

TEST(PreviewSize, PortraitAndLandscapePages)
{
    struct row {
        int screen_w, screen_h, page_w, page_h, want_w, want_h;
    };
    // A 1024 × 768 screen: a third is 341 × 256. A portrait Letter page
    // with half-inch margins (540 × 720, 0.75) keeps the height: 192 ×
    // 256. Landscape (720 × 540, 1.33) keeps the width: 341 × 256 has
    // ratio 1.33 already. A wide page (2:1) reduces the height, a
    // portrait one on a wider screen the width.
    const row rows[] = {
        {1024, 768, 540, 720, 192, 256},
        {1024, 768, 720, 540, 341, 256},
        {1020, 768, 800, 400, 340, 170},
        {1200, 900, 612, 792, 232, 300},
    };
    for (const row &r : rows) {
        int w = 0, h = 0;
        print_preview_size(r.screen_w, r.screen_h, r.page_w, r.page_h, &w, &h);
        EXPECT_EQ(w, r.want_w) << r.page_w << "x" << r.page_h;
        EXPECT_EQ(h, r.want_h) << r.page_w << "x" << r.page_h;
        EXPECT_DOUBLE_EQ(print_ratio(w, h), print_ratio(r.page_w, r.page_h));
        EXPECT_LE(w, r.screen_w / 3);
        EXPECT_LE(h, r.screen_h / 3);
    }
}

TEST(PreviewSize, ResizeKeepsTheRatio)
{
    int w = 0, h = 0;
    // Wider: the height follows.
    EXPECT_EQ(print_preview_resize(192, 256, 300, 256, 540, 720, &w, &h), 1);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 400);
    // Taller only: the width follows.
    EXPECT_EQ(print_preview_resize(192, 256, 192, 400, 540, 720, &w, &h), 1);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 400);
    // Already in shape: kept.
    EXPECT_EQ(print_preview_resize(192, 256, 300, 400, 540, 720, &w, &h), 0);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 400);
}

} // namespace
