// tr_msw: the renderer's output drivers of types 2 to 7 (windowed code):
// the printed tree and its map page, the page counter and page map of the
// print preview, and the tree as a metafile on the clipboard. They draw
// through the toolkit's drawing layer opened on a Win32 device context
// ("#<handle>" display, a drawable bound to the context, four GCs copied
// from the tree window's pens and the window's fonts loaded on the device).
#pragma once

#include "Xt.h"
#include "trend.h"

#include <cstdint>

struct prt_job;

// What the drivers take from a tree window: copied (fonts, pens) or
// borrowed. The tree window installs a function that fills it; tests
// install their own.
struct tr_msw_window {
    Display *display;      // the window's display
    XmFontList fonts;      // its tree font list
    GC pens[4];            // its pen GCs 1..4
    const char *file_name; // the tree's file name, or none
    Window area;           // its drawing area (reference of the clipboard picture)
    trendi *renderer;      // its screen renderer (the clipboard picture's extent)
    prt_job *job;          // its print job, or none
    Widget preview_area;   // the print preview's drawing area, or none
};
typedef int (*tr_msw_window_fn)(wad *window, tr_msw_window *out);
void tr_msw_set_window(tr_msw_window_fn fn);

// Registers the drivers of types 2..7 (before trend_init).
int tr_msw_register(void);

// Output kinds.
enum { MSW_OLD_METAFILE = 1, MSW_ENH_METAFILE = 2, MSW_PRINT_MAP = 3, MSW_PRINT_TREE = 4, MSW_PREVIEW = 5 };
enum : uint32_t { MSDATA_MAGIC1 = 0x4D535744u, MSDATA_MAGIC2 = 0x4457534Du };

struct msw_extents; // text extents measured on the device (tr_msw.cpp)

struct msw_legend {
    char *title;
    char **lines;
    int nlines;
    int box_width;
    int line_height;
};

// Driver data of one renderer.
struct msdata {
    uint32_t magic1;
    prt_job *job;       // borrowed; types 2..5
    trendi *renderer;   // borrowed
    wad *window;        // borrowed
    Display *display;   // owned unless it is the window's
    int kind;           // MSW_*
    Drawable drawable;  // bound to the device context
    XmFontList fonts;   // owned
    Colormap colormap;  // the display's
    int pen;            // 1..4
    GC gc;              // current
    GC pens[4];         // owned
    int job_id;         // StartDoc's, -1 without a document
    long origin_x;
    long origin_y;
    int cell_width;     // a page as drawn in a map
    int cell_height;
    msw_legend *legend; // owned; present while configuration bit 1 is on
    HDC metafile;       // clipboard only
    HGLOBAL picture;    // header of an old-format metafile
    int raster_font;    // 1 when the printer's first font is a raster font
    int type;           // the driver type
    HDC dc;             // the device context drawn on
    int own_dc;         // dc is deleted at close (information contexts)
    int picture_w;      // clipboard picture, 0.01 mm
    int picture_h;
    int fitted;         // a map: fitted to its page
    HWND owner;         // clipboard owner (the drawing area's window)
    msw_extents *extents; // owned; texts measured with fonts
    Pixmap scratch;     // owned; bitmap text's picture, reused while large enough
    int scratch_w;      // its pixels
    int scratch_h;
    int scratch_lw;     // the text box its mapping is set for, in points
    int scratch_lh;
    int dpi_x;          // the device's resolution, 0 until asked
    int dpi_y;
    int pending_page;   // printed tree: the page chosen, started when something shows on it; -1 none
    int page_failed;    // printed tree: a page could not be started
    unsigned char *shows; // owned; preview pages: 1 for a page something of the tree shows on (it prints)
    int shows_size;       // its pages
    int shown_page;       // preview pages: the page drawn, -1 none
    uint32_t magic2;
};

#define MSDATA_OK(d)                                                                                          \
    ((d) != nullptr && (d)->magic1 == MSDATA_MAGIC1 && (d)->magic2 == MSDATA_MAGIC2 && (d)->renderer &&          \
     (d)->display && (d)->drawable && (d)->window && (d)->gc &&                                                  \
     ((d)->gc == (d)->pens[0] || (d)->gc == (d)->pens[1] || (d)->gc == (d)->pens[2] || (d)->gc == (d)->pens[3]) && \
     (d)->kind >= 1 && (d)->kind <= 5)

// The pages a print preview's page counter (type 4) found something of
// the tree on in its last drawing, the pages that print; -1 for another
// renderer or before it has drawn.
int tr_msw_preview_pages(trendi *t);

// The last failure of an open or of the clipboard copy, as text.
const char *tr_msw_error(void);
// 1 when the last clipboard copy (closing a type 6 renderer) reached the
// clipboard; 0 when the clipboard could not be opened or emptied (the copy
// is then lost, and tr_msw_error says so).
int tr_msw_clipboard_placed(void);
