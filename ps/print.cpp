// print: the print job's plain parts: defaults, printable sizes, the page
// table and the page-counting rule, the fit of a page map, and the job's
// settings to and from a printer's device-mode fields. The printer device,
// starting and ending pages on paper are windowed code (msw.cpp).
#include "prt_job.h"

#include "massert.h"
#include "units.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Overwrites the job without freeing anything, so it suits only fresh memory or a job already
// released; otherwise the device, page table and output name would leak.
void prt_job_defaults(prt_job *job)
{
    std::memset(job, 0, sizeof *job);
    job->flags = PRT_DEFAULT_FLAGS;
    job->paper = PRT_LETTER;
    prt_paper_size(PRT_LETTER, &job->paper_width, &job->paper_height);
    // 3600 is half an inch on each side.
    job->top = job->bottom = job->right = job->left = PRT_DEFAULT_MARGIN;
    job->margin_units = UNIT_INCH;
    job->first_page = 1;
}

// current points into the page table, so it is cleared along with it. With the pointers null, a
// second call does nothing.
void prt_job_release(prt_job *job)
{
    prt_pages_free(job->pages);
    job->pages = nullptr;
    job->current = nullptr;
    job->npages = 0;
    std::free(job->output);
    job->output = nullptr;
}

int prt_printable_size(const prt_job *job, int with_margins, int *width, int *height)
{
    // The two flags exclude each other; both or neither is reported and yields a size of 0 by 0.
    const unsigned o = job->flags & (PRT_PORTRAIT | PRT_LANDSCAPE);
    int w = 0, h = 0;
    if (o != PRT_PORTRAIT && o != PRT_LANDSCAPE) {
        massert_report("FALSE", __FILE__, __LINE__);
    } else {
        const int lr = with_margins ? job->left + job->right : 0;
        const int tb = with_margins ? job->top + job->bottom : 0;
        const int across = o == PRT_PORTRAIT ? job->paper_width : job->paper_height;
        const int down = o == PRT_PORTRAIT ? job->paper_height : job->paper_width;
        // Turns 1/7200 inch into points, rounded to the nearest. Portrait Letter with default
        // margins gives (61200 - 7200) / 100 = 540 across and 720 down.
        w = static_cast<int>((across - lr) * 0.01 + 0.5);
        h = static_cast<int>((down - tb) * 0.01 + 0.5);
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    return h;
}

prt_page *prt_pages_create(int across, int down, int page_width, int page_height, unsigned flags, int *count)
{
    if (count)
        *count = 0;
    if (across < 1 || down < 1)
        return nullptr;
    // Legend and map together still add a single page.
    const bool extra = (flags & (PRT_LEGEND_PAGE | PRT_MAP_PAGE)) != 0;
    const long n = static_cast<long>(across) * down + (extra ? 1 : 0);
    if (n > 1000000)
        return nullptr;
    // Zeroed memory also places the extra page at (0, 0) in the not-started state.
    prt_page *pages = static_cast<prt_page *>(std::calloc(static_cast<size_t>(n), sizeof(prt_page)));
    if (!pages)
        return nullptr;
    for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c) {
            // Pages run row by row: with 3 across, index 5 is row 1, column 2, and its x is twice
            // the page width.
            prt_page &p = pages[r * across + c];
            p.x = c * page_width;
            p.y = r * page_height;
            p.width = page_width;
            p.height = page_height;
            p.state = PRT_NOT_STARTED;
            p.index = r * across + c;
        }
    if (extra) {
        prt_page &p = pages[n - 1];
        p.width = page_width;
        p.height = page_height;
        p.index = static_cast<int>(n - 1);
    }
    if (count)
        *count = static_cast<int>(n);
    return pages;
}

void prt_pages_free(prt_page *pages)
{
    std::free(pages);
}

// The old table goes first, so pointers to its pages are invalid after the call even when it
// fails. Page sizes come from the job's paper, margins and orientation at this moment; a later
// change to those needs a new call. across and down change only on success.
int prt_job_set_pages(prt_job *job, int across, int down)
{
    prt_pages_free(job->pages);
    job->pages = nullptr;
    job->current = nullptr;
    job->npages = 0;
    int pw = 0, ph = 0;
    prt_printable_size(job, 1, &pw, &ph);
    job->pages = prt_pages_create(across, down, pw, ph, job->flags, &job->npages);
    if (!job->pages)
        return 0;
    job->across = across;
    job->down = down;
    job->current = &job->pages[0];
    return 1;
}

int prt_pages_for(long extent, long page)
{
    if (page <= 0)
        return 1;
    // Rounds up: with a page of 540, an extent of 540 takes 1 page and 541 takes 2. An extent of 0
    // comes out as 0 and is raised to 1 below.
    long n = (extent + page - 1) / page;
    if (n < 1)
        n = 1;
    return n > 100000 ? 100000 : static_cast<int>(n);
}

int prt_startup(const char *)
{
    return 0;
}

void prt_shutdown(void) {}

// Settings whose field bit is clear leave the job as it was.
void prt_mode_to_job(const prt_mode *mode, int colour_device, prt_job *job)
{
    if (mode->fields & PRT_DM_ORIENTATION) {
        // Setting one flag and clearing the other keeps exactly one set, which prt_printable_size
        // requires. Values other than 1 count as landscape.
        if (mode->orientation == 1)
            job->flags = (job->flags | PRT_PORTRAIT) & ~static_cast<unsigned>(PRT_LANDSCAPE);
        else
            job->flags = (job->flags | PRT_LANDSCAPE) & ~static_cast<unsigned>(PRT_PORTRAIT);
    }
    if (mode->fields & PRT_DM_PAPERSIZE) {
        job->paper = prt_paper_of_code(mode->paper_size);
        if (job->paper == PRT_CUSTOM) {
            // A provisional size for an unlisted code; lengths marked in the mode replace it
            // below.
            job->paper_width = PRT_CUSTOM_WIDTH;
            job->paper_height = PRT_CUSTOM_HEIGHT;
        } else {
            prt_paper_size(job->paper, &job->paper_width, &job->paper_height);
        }
    }
    // Lengths of a device mode are in 0.1 mm. Printers report the lengths
    // of a listed paper too: they make a custom size only when the paper
    // has no row (or no code is given).
    const bool listed = (mode->fields & PRT_DM_PAPERSIZE) && job->paper != PRT_CUSTOM;
    if ((mode->fields & PRT_DM_PAPERLENGTH) && !listed) {
        job->paper = PRT_CUSTOM;
        // 2970 tenths of a millimetre are 297 mm or 841.88 points, stored as 84188, the same as
        // the A4 row.
        job->paper_height = static_cast<int>(units_convert(UNIT_MM, mode->paper_length / 10.0, UNIT_POINT) * 100);
    }
    if ((mode->fields & PRT_DM_PAPERWIDTH) && !listed) {
        job->paper = PRT_CUSTOM;
        job->paper_width = static_cast<int>(units_convert(UNIT_MM, mode->paper_width / 10.0, UNIT_POINT) * 100);
    }
    if (colour_device && (mode->fields & PRT_DM_COLOR)) {
        if (mode->color == 2)
            job->flags |= PRT_COLOR;
        else
            job->flags &= ~static_cast<unsigned>(PRT_COLOR);
    }
}

void prt_job_to_mode(const prt_job *job, prt_mode *mode)
{
    mode->fields |= PRT_DM_ORIENTATION;
    mode->orientation = (job->flags & PRT_PORTRAIT) ? 1 : 2;
    // Rows outside the table are handled as custom, so the lookup in the other branch stays within
    // bounds.
    if (job->paper == PRT_CUSTOM || job->paper < 0 || job->paper > PRT_CUSTOM) {
        mode->fields |= PRT_DM_PAPERLENGTH | PRT_DM_PAPERWIDTH;
        mode->paper_length = static_cast<int>(units_convert(UNIT_POINT, job->paper_height / 100.0, UNIT_MM) * 10);
        mode->paper_width = static_cast<int>(units_convert(UNIT_POINT, job->paper_width / 100.0, UNIT_MM) * 10);
    } else {
        // A listed paper by its code alone: lengths left marked would make
        // the printer take them over the code.
        mode->fields |= PRT_DM_PAPERSIZE;
        mode->fields &= ~static_cast<uint32_t>(PRT_DM_PAPERLENGTH | PRT_DM_PAPERWIDTH);
        mode->paper_size = prt_papers[job->paper].code;
    }
    // Only the field bit follows the job's flag; mode->color keeps its value.
    if (job->flags & PRT_COLOR)
        mode->fields |= PRT_DM_COLOR;
    else
        mode->fields &= ~static_cast<uint32_t>(PRT_DM_COLOR);
}

void prt_fit_map(int pw, int ph, int across, int down, int box_h, prt_map_fit *fit)
{
    std::memset(fit, 0, sizeof *fit);
    if (across < 1)
        across = 1;
    if (down < 1)
        down = 1;
    // Leaves 8 points on each side of the map. For a page of 540 by 720, 3 by 2 cells and a box of
    // 40, cw is 524 / 3 = 174 and ch is 664 / 2 = 332.
    int cw = (pw - 16) / across, ch = (ph - box_h - 16) / down;
    if (cw < 1)
        cw = 1;
    if (ch < 1)
        ch = 1;
    // The larger scale comes down to the smaller, so cells keep the page's
    // shape.
    if (pw > 0 && ph > 0) {
        // In that example sx is 0.322 and sy 0.461, so ch drops to 720 * 0.322 = 232 and the map
        // becomes 522 by 464.
        const double sx = static_cast<double>(cw) / pw, sy = static_cast<double>(ch) / ph;
        if (sx > sy)
            cw = static_cast<int>(std::lround(pw * sy));
        else if (sy > sx)
            ch = static_cast<int>(std::lround(ph * sx));
    }
    fit->cell_width = cw;
    fit->cell_height = ch;
    fit->map_width = static_cast<long>(cw) * across;
    fit->map_height = static_cast<long>(ch) * down;
    fit->parent_width = static_cast<long>(pw) * across;
    fit->parent_height = static_cast<long>(ph) * down;
    // Centres the map across the page and, below the box, down it: here x = 18 / 2 = 9 and y = 40
    // + 216 / 2 = 148.
    fit->x = static_cast<int>((pw - fit->map_width) / 2);
    fit->y = static_cast<int>(box_h + (ph - box_h - fit->map_height) / 2);
}
