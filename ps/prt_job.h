// prt_job: the print job of a tree window: printer, paper, orientation,
// margins, page decorations and, while printing, the table of pages. This
// header holds the parts that need no printer (paper table, sizes, page
// table, page counting, the map fit of a page map, device-mode settings);
// the printer device and the pages on paper are in prt_msw.h (windowed).
//
// Lengths in the job are in 1/7200 inch (hundredths of a point); sizes
// handed to drawing are in points (1/72 inch).
#pragma once

#include <cstdint>

// Job flags.
enum : unsigned {
    PRT_HEADER = 0x1,
    PRT_PAGE_NUMBERS = 0x2,
    PRT_LEGEND_PAGE = 0x4,
    PRT_PORTRAIT = 0x8,
    PRT_LANDSCAPE = 0x10,
    PRT_FRAME = 0x20,
    PRT_MAP_PAGE = 0x40,
    PRT_COLOR = 0x80,
    PRT_BITMAP_TEXT = 0x100,
    PRT_DEFAULT_FLAGS = 0x6F
};

enum { PRT_PAPERS = 41, PRT_CUSTOM = 41, PRT_LETTER = 35 };
enum { PRT_CUSTOM_WIDTH = 61200, PRT_CUSTOM_HEIGHT = 79200, PRT_DEFAULT_MARGIN = 3600 };

// Page states.
enum { PRT_NOT_STARTED = 0, PRT_OPENED = 1, PRT_CLOSED = 2 };

struct prt_paper {
    const char *name;
    int width; // 1/7200 inch, portrait
    int height;
    int code; // Win32 paper-size code of a device mode
};
extern const prt_paper prt_papers[PRT_PAPERS];

// Row of a device-mode paper code; PRT_CUSTOM for an unlisted one.
int prt_paper_of_code(int code);

// A page: top-left corner in tree coordinates and size (points), state and
// place in the table.
struct prt_page {
    int x;
    int y;
    int width;
    int height;
    int state;
    int index;
};

struct prt_device; // printer device record (prt_msw.h)

struct prt_job {
    char name[256];      // document name; after its last "\" the page header
    char *output;        // output file (printing to a file) or none; owned
    char info[1024];     // text shown after printing, then emptied
    unsigned flags;      // PRT_*
    prt_device *device;  // owned
    int paper;           // row of the paper table, PRT_CUSTOM for a custom size
    int paper_width;     // portrait, 1/7200 inch
    int paper_height;
    int top, bottom, right, left; // margins, 1/7200 inch
    int margin_units;    // UNIT_INCH, UNIT_CM, UNIT_POINT, UNIT_MM
    int first_page;      // number printed on the first page
    int across, down;    // page counts of the last page counting
    prt_page *current;   // the page being drawn, or none
    prt_page *pages;     // owned table
    int npages;
};

// The defaults of a new job, without a printer.
void prt_job_defaults(prt_job *job);
// Frees the page table and the output file name (not the device).
void prt_job_release(prt_job *job);

// Width and height of a row of the paper table; -1 and -1 for the custom row.
void prt_paper_size(int row, int *width, int *height);
// The printable size in points, with or without the margins; returns the
// height. Both 0 when the orientation flags are not exactly one of 8, 0x10.
int prt_printable_size(const prt_job *job, int with_margins, int *width, int *height);

// Page table of across × down pages (plus one extra page at (0, 0) with
// flag 4 or 0x40); *count gets its size. None when memory runs out.
prt_page *prt_pages_create(int across, int down, int page_width, int page_height, unsigned flags, int *count);
void prt_pages_free(prt_page *pages);
// Replaces the job's page table by a new one for across × down pages of the
// printable size; the current page becomes the first. 0 when memory runs out
// (the job then has no table).
int prt_job_set_pages(prt_job *job, int across, int down);

// The page-counting rule: pages needed for an extent of the printable page
// size, any overhang taking a page of its own (what overhangs would be on
// no page); at least 1.
int prt_pages_for(long extent, long page);

// 0: nothing to do (callers treat other results as errors).
int prt_startup(const char *font_path);
void prt_shutdown(void);

// Device-mode settings, by value, with the Win32 field bits.
enum : uint32_t {
    PRT_DM_ORIENTATION = 0x1,
    PRT_DM_PAPERSIZE = 0x2,
    PRT_DM_PAPERLENGTH = 0x4,
    PRT_DM_PAPERWIDTH = 0x8,
    PRT_DM_COLOR = 0x800
};
struct prt_mode {
    uint32_t fields;
    int orientation;  // 1 portrait, 2 landscape
    int paper_size;   // code
    int paper_length; // 0.1 mm
    int paper_width;  // 0.1 mm
    int color;        // 1 monochrome, 2 colour
};
// Takes a printer's settings into the job; colour only on a device of more
// than one bit per pixel (colour_device nonzero).
void prt_mode_to_job(const prt_mode *mode, int colour_device, prt_job *job);
// Writes the job's orientation, paper and colour field into the settings.
void prt_job_to_mode(const prt_job *job, prt_mode *mode);

// A page map fitted into one page: page (pw × ph points) holds a box of
// height box_h at its top and under it a map of across × down cells of the
// page's shape, centred in what is left.
struct prt_map_fit {
    int cell_width, cell_height;
    long map_width, map_height;       // the map renderer's extent
    long parent_width, parent_height; // the printed tree's extent
    int x, y;                         // the map's offset on the page
};
void prt_fit_map(int pw, int ph, int across, int down, int box_h, prt_map_fit *fit);
