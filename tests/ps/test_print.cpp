// The print job's plain parts: the paper table and device-mode settings,
// printable sizes, the page table and the page-counting rule, the fit of a
// page map.
#include "prt_job.h"

#include "units.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

// Hands each test its own job with only prt_job_defaults applied, so expectations on fields a test
// leaves alone rest on those defaults.
prt_job fresh()
{
    prt_job job;
    prt_job_defaults(&job);
    return job;
}

// Lengths in a job are in 1/7200 inch: 61200 is 8.5 inches, 79200 is 11 and a margin of 3600 is
// half an inch.
TEST(Print, DefaultsAreLetterPortraitWithHalfInchMargins)
{
    prt_job job = fresh();
    EXPECT_EQ(job.flags, 0x6Fu);
    EXPECT_EQ(job.paper, 35);
    EXPECT_EQ(job.paper_width, 61200);
    EXPECT_EQ(job.paper_height, 79200);
    EXPECT_EQ(job.top, 3600);
    EXPECT_EQ(job.bottom, 3600);
    EXPECT_EQ(job.left, 3600);
    EXPECT_EQ(job.right, 3600);
    EXPECT_EQ(job.first_page, 1);
    EXPECT_EQ(job.across, 0);
    EXPECT_EQ(job.down, 0);
    // A font path that does not exist must not fail the start-up; 0 is the result print_fixture.h
    // goes on with.
    EXPECT_EQ(prt_startup("/no/such/font/path"), 0);
    prt_shutdown();
}

// A second row with the same code would make insert().second false, and the way back from code to
// row would be ambiguous. The round trips through a device mode below depend on this.
TEST(Print, PaperTableHasEveryCodeOnceAndTheCustomRowNone)
{
    std::set<int> codes;
    for (int i = 0; i < PRT_PAPERS; ++i) {
        EXPECT_TRUE(codes.insert(prt_papers[i].code).second) << prt_papers[i].name;
        EXPECT_EQ(prt_paper_of_code(prt_papers[i].code), i);
    }
    // The set is ordered, so its first and last elements are the smallest and largest code.
    EXPECT_EQ(*codes.begin(), 1);
    EXPECT_EQ(*codes.rbegin(), 41);
    int w = 0, h = 0;
    prt_paper_size(PRT_CUSTOM, &w, &h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    prt_paper_size(3, &w, &h);
    EXPECT_STREQ(prt_papers[3].name, "A4");
    EXPECT_EQ(w, 59527);
    EXPECT_EQ(h, 84188);
}

// A device mode names a paper by the printer's code, a job by its row in prt_papers: code 9 is row
// 3. Code 256 keeps the sizes the job had, while code 0 puts in the custom defaults.
TEST(Print, DeviceModePaperCodes)
{
    struct row {
        int code;
        int paper;
        int width, height;
    } rows[] = {
        {9, 3, 59527, 84188},                          // A4
        {1, 35, 61200, 79200},                         // Letter
        {3, 40, 79200, 122400},                        // Tabloid
        {256, PRT_CUSTOM, 61200, 79200},               // a driver's own size: custom
        {0, PRT_CUSTOM, PRT_CUSTOM_WIDTH, PRT_CUSTOM_HEIGHT},
    };
    for (const row &r : rows) {
        prt_job job = fresh();
        // Only the row changes here; the sizes are still Letter's. The A4 case therefore shows
        // that the sizes are set, and the Letter case that the row is.
        job.paper = 3;
        prt_mode m{PRT_DM_PAPERSIZE, 0, r.code, 0, 0, 0};
        prt_mode_to_job(&m, 1, &job);
        EXPECT_EQ(job.paper, r.paper) << r.code;
        EXPECT_EQ(job.paper_width, r.width) << r.code;
        EXPECT_EQ(job.paper_height, r.height) << r.code;
    }
}

TEST(Print, LengthsOfAListedPaperDoNotMakeItCustom)
{
    // As printers report Letter: the code and its lengths in 0.1 mm.
    prt_job job = fresh();
    // The third value is the paper code, followed by length and then width: 2159 tenths of a
    // millimetre × 7200 / 254 = 61200.
    prt_mode m{PRT_DM_PAPERSIZE | PRT_DM_PAPERLENGTH | PRT_DM_PAPERWIDTH, 0, 1, 2794, 2159, 0};
    prt_mode_to_job(&m, 1, &job);
    EXPECT_EQ(job.paper, 35);
    EXPECT_EQ(job.paper_width, 61200);
    EXPECT_EQ(job.paper_height, 79200);
    // An unlisted code takes the lengths.
    m.paper_size = 256;
    // These are A4's lengths, yet the paper stays custom: the code decides, and a size is not
    // looked up in the table. 2100 × 7200 / 254 is 59527.6, hence the tolerance.
    m.paper_length = 2970;
    m.paper_width = 2100;
    prt_mode_to_job(&m, 1, &job);
    EXPECT_EQ(job.paper, PRT_CUSTOM);
    EXPECT_NEAR(job.paper_width, 59528, 2);
    EXPECT_NEAR(job.paper_height, 84189, 2);
    // Writing a listed paper unmarks the lengths.
    job.paper = 3;
    prt_mode out{PRT_DM_PAPERLENGTH | PRT_DM_PAPERWIDTH, 0, 0, 1, 1, 0};
    prt_job_to_mode(&job, &out);
    EXPECT_EQ(out.fields & (PRT_DM_PAPERLENGTH | PRT_DM_PAPERWIDTH | PRT_DM_PAPERSIZE), PRT_DM_PAPERSIZE);
    EXPECT_EQ(out.paper_size, 9);
}

TEST(Print, ListedPapersRoundTripThroughADeviceMode)
{
    for (int row = 0; row < PRT_PAPERS; ++row) {
        for (unsigned orient : {PRT_PORTRAIT, PRT_LANDSCAPE}) {
            prt_job job = fresh();
            job.paper = row;
            prt_paper_size(row, &job.paper_width, &job.paper_height);
            job.flags = (job.flags & ~(PRT_PORTRAIT | PRT_LANDSCAPE)) | orient;
            prt_mode m{};
            prt_job_to_mode(&job, &m);
            // The comparison is exact, so a listed paper must mark neither length, and a job
            // without PRT_COLOR must not mark colour.
            EXPECT_EQ(m.fields, PRT_DM_ORIENTATION | PRT_DM_PAPERSIZE);
            EXPECT_EQ(m.paper_size, prt_papers[row].code);
            EXPECT_EQ(m.orientation, orient == PRT_PORTRAIT ? 1 : 2);
            prt_job back = fresh();
            // The sum less orient is the other orientation, so the job starts out wrong and can
            // pass only if the mode's orientation is really taken over.
            back.flags = PRT_LANDSCAPE + PRT_PORTRAIT - orient;
            prt_mode_to_job(&m, 1, &back);
            EXPECT_EQ(back.paper, row);
            EXPECT_EQ(back.flags & (PRT_PORTRAIT | PRT_LANDSCAPE), orient);
            prt_mode again{};
            prt_job_to_mode(&back, &again);
            EXPECT_EQ(again.paper_size, m.paper_size);
        }
    }
}

// A custom size is cut down to whole tenths of a millimetre on its way into the mode, so it may
// come back smaller but never larger. 12345 is 435.5 tenths; 435 is kept and comes back as about
// 12331, within the 28.3 units of one tenth.
TEST(Print, CustomSizesTruncateByAtMostATenthOfAMillimetre)
{
    // One tenth of a millimetre in 1/7200 inch.
    const double tenth_mm = units_convert(UNIT_MM, 0.1, UNIT_POINT) * 100;
    for (int w : {61200, 59527, 12345, 100000}) {
        prt_job job = fresh();
        job.paper = PRT_CUSTOM;
        job.paper_width = w;
        // A height different from the width makes an exchange of the two fields show up.
        job.paper_height = w + 7777;
        prt_mode m{};
        prt_job_to_mode(&job, &m);
        EXPECT_EQ(m.fields & (PRT_DM_PAPERLENGTH | PRT_DM_PAPERWIDTH), PRT_DM_PAPERLENGTH | PRT_DM_PAPERWIDTH);
        // The code must stay unmarked, since a listed code would win over the lengths when the
        // mode is read back.
        EXPECT_FALSE(m.fields & PRT_DM_PAPERSIZE);
        prt_job back = fresh();
        prt_mode_to_job(&m, 1, &back);
        EXPECT_EQ(back.paper, PRT_CUSTOM);
        EXPECT_LE(back.paper_width, w);
        EXPECT_GT(back.paper_width, w - tenth_mm - 1) << w;
        EXPECT_LE(back.paper_height, w + 7777);
        EXPECT_GT(back.paper_height, w + 7777 - tenth_mm - 1) << w;
    }
    // Letter in tenths of a millimetre: 2159 × 2794.
    prt_job job = fresh();
    prt_mode m{PRT_DM_PAPERLENGTH | PRT_DM_PAPERWIDTH, 0, 0, 2794, 2159, 0};
    prt_mode_to_job(&m, 1, &job);
    EXPECT_EQ(job.paper, PRT_CUSTOM);
    EXPECT_NEAR(job.paper_width, 61200, 1);
    EXPECT_NEAR(job.paper_height, 79200, 1);
}

// The middle argument of prt_mode_to_job tells whether the device has colour. With 0 a mode asking
// for colour (2) leaves the flag clear; with 1 the flag follows the mode both ways.
TEST(Print, ColourFollowsTheModeOnlyOnAColourDevice)
{
    prt_job job = fresh();
    prt_mode colour{PRT_DM_COLOR, 0, 0, 0, 0, 2};
    prt_mode mono{PRT_DM_COLOR, 0, 0, 0, 0, 1};
    prt_mode_to_job(&colour, 0, &job);
    EXPECT_FALSE(job.flags & PRT_COLOR);
    prt_mode_to_job(&colour, 1, &job);
    EXPECT_TRUE(job.flags & PRT_COLOR);
    prt_mode_to_job(&mono, 1, &job);
    EXPECT_FALSE(job.flags & PRT_COLOR);
    // Writing marks the colour field by the flag and leaves the value.
    prt_mode out{PRT_DM_COLOR, 0, 0, 0, 0, 2};
    prt_job_to_mode(&job, &out);
    EXPECT_FALSE(out.fields & PRT_DM_COLOR);
    EXPECT_EQ(out.color, 2);
    job.flags |= PRT_COLOR;
    prt_job_to_mode(&job, &out);
    EXPECT_TRUE(out.fields & PRT_DM_COLOR);
}

// Sizes come out in points, a hundredth of the job's units: 612 less two margins of 36 is 540.
// Landscape exchanges the sides, and a job with neither orientation or with both gets 0 × 0.
TEST(Print, PrintableSizes)
{
    struct row {
        unsigned orientation;
        int with_margins;
        int width, height;
    } rows[] = {
        {PRT_LANDSCAPE, 1, 720, 540},
        {PRT_PORTRAIT, 1, 540, 720},
        {PRT_PORTRAIT, 0, 612, 792},
        {PRT_LANDSCAPE, 0, 792, 612},
        {0, 1, 0, 0},
        {PRT_PORTRAIT | PRT_LANDSCAPE, 1, 0, 0},
    };
    for (const row &r : rows) {
        prt_job job = fresh();
        job.flags = (job.flags & ~(PRT_PORTRAIT | PRT_LANDSCAPE)) | r.orientation;
        // Starting from -1 shows that the zeros of the invalid orientations are written and not
        // just left over.
        int w = -1, h = -1;
        EXPECT_EQ(prt_printable_size(&job, r.with_margins, &w, &h), r.height);
        EXPECT_EQ(w, r.width);
        EXPECT_EQ(h, r.height);
    }
    // Rounded to the nearest point: A4 with margins of 1 cm.
    prt_job a4 = fresh();
    a4.paper = 3;
    prt_paper_size(3, &a4.paper_width, &a4.paper_height);
    // 2835 is 28.35 points, so the width is 595.27 - 56.70 = 538.57; cutting it off instead of
    // rounding would give 538.
    a4.left = a4.right = a4.top = a4.bottom = 2835;
    int w = 0, h = 0;
    prt_printable_size(&a4, 1, &w, &h);
    EXPECT_EQ(w, 539); // 538.57
    EXPECT_EQ(h, 785); // 785.18
}

// Pages are rounded up with no tolerance: 540 fits one page and 541 needs two. An empty extent
// still counts as one page, since a table with no pages across is refused.
TEST(Print, PageCountingRule)
{
    const long pw = 540;
    struct row {
        long extent;
        int pages;
    } rows[] = {
        {0, 1}, {1, 1}, {540, 1}, // one page
        {541, 2}, {567, 2},       // an overhang of a point, of 1.05 pages
        {594, 2},                 // 1.1 pages
        {1080, 2},                // exactly 2
        {1081, 3}, {1134, 3},     // 2.1
    };
    for (const row &r : rows)
        EXPECT_EQ(prt_pages_for(r.extent, pw), r.pages) << r.extent;
}

TEST(Print, PageTableHasTheExtraPageOnlyForLegendOrMap)
{
    // 0x4 and 0x40 each ask for the extra page, and both together still add just one. 0x3B holds
    // the other bits below 0x40, which must add none.
    for (unsigned flags : {0u, 0x4u, 0x40u, 0x44u, 0x3Bu}) {
        int n = -1;
        prt_page *pages = prt_pages_create(3, 2, 540, 720, flags, &n);
        ASSERT_NE(pages, nullptr);
        const bool extra = flags & 0x44;
        EXPECT_EQ(n, 6 + (extra ? 1 : 0)) << flags;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(pages[i].index, i);
            // Pages run row by row: index 4 of three across is column 1, row 1, at (540, 720).
            EXPECT_EQ(pages[i].x, (i % 3) * 540);
            EXPECT_EQ(pages[i].y, (i / 3) * 720);
            EXPECT_EQ(pages[i].state, PRT_NOT_STARTED);
        }
        if (extra) {
            // The extra page comes after the grid and has no place in it, so its origin is 0, 0.
            EXPECT_EQ(pages[6].index, 6);
            EXPECT_EQ(pages[6].x, 0);
            EXPECT_EQ(pages[6].y, 0);
        }
        prt_pages_free(pages);
    }
    int n = -1;
    // A grid without columns gives no table, and the count is set to 0 so that a caller's loop
    // over it does nothing.
    EXPECT_EQ(prt_pages_create(0, 2, 540, 720, 0, &n), nullptr);
    EXPECT_EQ(n, 0);

    prt_job job = fresh();
    ASSERT_TRUE(prt_job_set_pages(&job, 2, 2));
    EXPECT_EQ(job.npages, 5); // default flags ask for legend and map
    EXPECT_EQ(job.current, &job.pages[0]);
    EXPECT_EQ(job.pages[3].x, 540);
    EXPECT_EQ(job.pages[3].y, 720);
    // The job holds the table made by prt_job_set_pages, and current points into it, so neither
    // may be used after this.
    prt_job_release(&job);
}

TEST(Print, MapFitKeepsThePageShape)
{
    prt_map_fit f;
    // Portrait page, 2 × 2 pages, a legend box of 60 points.
    prt_fit_map(540, 720, 2, 2, 60, &f);
    // Cells (262, 322): the width scale is the larger and comes down.
    EXPECT_EQ(f.cell_height, 322);
    EXPECT_EQ(f.cell_width, 242); // 540 × 322 / 720 = 241.5, to the nearest unit
    EXPECT_EQ(f.map_width, 484);
    EXPECT_EQ(f.map_height, 644);
    // The parent size is the whole grid at full scale, 2 × 540 by 2 × 720.
    EXPECT_EQ(f.parent_width, 1080);
    EXPECT_EQ(f.parent_height, 1440);
    // The map is centred across the page, (540 - 484) / 2, and lies below the box.
    EXPECT_EQ(f.x, 28);
    EXPECT_EQ(f.y, 60 + 8);
    // Without a box, three pages across: the height comes down.
    prt_fit_map(540, 720, 3, 1, 0, &f);
    // (540 - 16) / 3 is 174.67, cut to 174 so that three cells still fit.
    EXPECT_EQ(f.cell_width, 174);
    EXPECT_EQ(f.cell_height, 232); // 720 × 174 / 540
    EXPECT_EQ(f.x, (540 - 522) / 2);
    EXPECT_EQ(f.y, (720 - 232) / 2);
}

} // namespace
