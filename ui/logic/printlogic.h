// printlogic: the plain decisions of printing from a tree window: which
// common-dialog failures are reported and by which error number, the text
// of a print start-up result, the margin check of Page setup (a margin may
// take at most a quarter of the printable page in its direction) with the
// whole dialog read all or nothing, and the size of the print preview
// window (a third of the screen, shaped like the page). Free of Win32; the
// windowed part is ui/print.cpp.
#pragma once

#include <cstdint>

// Extended errors of the common dialogs (their Win32 values; the windowed
// code checks them against the Win32 headers).
enum : uint32_t {
    PRINT_CDERR_STRUCTSIZE = 0x0001, PRINT_CDERR_INITIALIZATION = 0x0002, PRINT_CDERR_NOTEMPLATE = 0x0003,
    PRINT_CDERR_NOHINSTANCE = 0x0004, PRINT_CDERR_LOADSTRFAILURE = 0x0005, PRINT_CDERR_FINDRESFAILURE = 0x0006,
    PRINT_CDERR_LOADRESFAILURE = 0x0007, PRINT_CDERR_LOCKRESFAILURE = 0x0008, PRINT_CDERR_MEMALLOCFAILURE = 0x0009,
    PRINT_CDERR_MEMLOCKFAILURE = 0x000A, PRINT_CDERR_NOHOOK = 0x000B, PRINT_CDERR_REGISTERMSGFAIL = 0x000C,
    PRINT_CDERR_DIALOGFAILURE = 0xFFFF, PRINT_PDERR_SETUPFAILURE = 0x1001, PRINT_PDERR_PARSEFAILURE = 0x1002,
    PRINT_PDERR_RETDEFFAILURE = 0x1003, PRINT_PDERR_LOADDRVFAILURE = 0x1004, PRINT_PDERR_GETDEVMODEFAIL = 0x1005,
    PRINT_PDERR_INITFAILURE = 0x1006, PRINT_PDERR_NODEVICES = 0x1007, PRINT_PDERR_NODEFAULTPRN = 0x1008,
    PRINT_PDERR_DNDMMISMATCH = 0x1009, PRINT_PDERR_CREATEICFAILURE = 0x100A, PRINT_PDERR_PRINTERNOTFOUND = 0x100B,
    PRINT_PDERR_DEFAULTDIFFERENT = 0x100C
};

// The program's error number of an extended error: 22 (invalid use), 12
// (resources or memory), 19 (no such printer or driver); 0 for an error
// outside the table.
int print_error_number(uint32_t extended);

// What the print dialog's outcome reports: 0 nothing, else the error
// number to show. chosen: the dialog answered OK; have_context: a device
// or information context came back and the printer took it. A cancel (no
// extended error) and the initialisation error report nothing; OK without
// a context reports its extended error, or 12 when it gave none.
int print_dialog_report(int chosen, int have_context, uint32_t extended);

// The text shown for a print start-up result.
enum { PRINT_START_OK = 0, PRINT_START_FONTS = 1, PRINT_START_PRINTER = 2, PRINT_START_MEMORY = 3,
       PRINT_START_UNKNOWN = 4 };
int print_startup_kind(int result);

// --- Page setup --------------------------------------------------------------------

// Margin fields of the dialog, in its order of checking.
enum { PRINT_TOP = 0, PRINT_BOTTOM = 1, PRINT_LEFT = 2, PRINT_RIGHT = 3 };

// A margin typed in unit (UNIT_INCH, UNIT_CM, UNIT_POINT) against a page
// extent in points: 1 when it is at most a quarter of it; *limit gets the
// quarter in the unit.
int print_margin_fits(double value, int unit, double page_points, double *limit);

// What the dialog read, and what OK stores.
struct print_setup_values {
    int first_page;
    int unit;          // UNIT_INCH, UNIT_CM, UNIT_POINT
    double margins[4]; // PRINT_TOP.., in unit
};
struct print_setup_result {
    int failed_field; // -1 none, -2 the first page, else PRINT_TOP..
    double value;     // the refused value
    double limit;     // its limit in the unit
    int margins[4];   // in 1/7200 inch, filled only when nothing failed
};
// Checks the values against the printable page (points, without margins):
// the first page must not be negative, top and bottom fit the height, left
// and right the width. 1 when everything may be stored.
int print_setup_check(const print_setup_values *in, int page_width, int page_height, print_setup_result *out);

// A stored margin (1/7200 inch) as the dialog shows it in unit ("%.2f").
double print_margin_in_unit(int margin, int unit);

// --- Preview ------------------------------------------------------------------------

// The width over height of the page, rounded to two decimals.
double print_ratio(double width, double height);
// The preview's first size: a third of the screen in each direction, then
// one direction reduced so that the ratio, at two decimals, is the page's.
void print_preview_size(int screen_width, int screen_height, int page_width, int page_height, int *width,
                        int *height);
// After the user resized the preview to width × height (the old size
// given): 1 and the size with the other dimension resized when the ratios
// differ at two decimals; 0 when they agree (the size is kept).
int print_preview_resize(int old_width, int old_height, int width, int height, int page_width, int page_height,
                         int *new_width, int *new_height);
