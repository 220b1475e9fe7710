// prt_msw: the print job over the Win32 printing interfaces (windowed
// code): the printer device record, making and destroying jobs, the
// device-mode mapping, the printer's geometry after a printer was chosen,
// and starting and ending pages on paper with their header, page number,
// frame and clip region.
#pragma once

#include "Xt.h"
#include "prt_job.h"

// Size of the header, page numbers and page-map numbers, in points.
enum { PRT_DEFAULT_FONT_POINTS = 10 };

struct prt_device {
    HGLOBAL devmode;  // DEVMODEA
    HGLOBAL devnames; // DEVNAMES
    Drawable drawable; // the toolkit drawable bound to dc while a renderer prints
    HDC dc;           // printer context (or information context)
    int offset_x;     // printable-area offsets from the sheet's edges, 1/7200 inch
    int offset_y;
    HRGN clip;        // current clip region
    int clip_on;      // 1 while clip is selected into dc
    HFONT font;       // the printer's default face at PRT_DEFAULT_FONT_POINTS; owned
    int to_file;      // 1 when the port is "FILE:"
};

// A job with the defaults and the default printer's device; none when
// memory runs out or there is no default printer (prt_error says why).
prt_job *prt_create(void);
void prt_destroy(prt_job *job);
// 1 when the job's printer prints to a file.
int prt_to_file(const prt_job *job);

// The default printer's device (its information context); none without one.
prt_device *prt_device_create(void);
void prt_device_free(prt_device *device);
// A printer context (information = 0) or information context for the
// printer of the device's names and mode; none when the printer is not
// there (prt_error says which).
HDC prt_device_context(const prt_device *device, int information);
// Gives the device a new context; the old one is deleted.
void prt_device_set_dc(prt_device *device, HDC dc);

void prt_from_devmode(const DEVMODEA *mode, prt_job *job);
void prt_to_devmode(const prt_job *job, DEVMODEA *mode);
// After a printer was chosen: print-to-file flag, orientation and paper,
// printable-area offsets (setup 1: the physical offsets; else centred), and
// the printer's default font.
void prt_device_changed(prt_job *job, int setup, int platform);

// Starting and ending page n on paper; 0 when a GDI call fails. Starting
// a page ends the page still open before it; pages before it may have been
// left out (a part of the tree's extent that holds no drawing).
int prt_page_begin(prt_job *job, int n);
// The page that is started and not yet ended, or -1.
int prt_open_page(const prt_job *job);
// 0 when nothing of the box (x, y, width, height), in the context's units,
// can show in the print area; else 1.
int prt_page_shows(const prt_job *job, long x, long y, long width, long height);
int prt_page_end(prt_job *job, int n);

// The print area of a page in points, relative to the printable origin.
void prt_print_area(const prt_job *job, int *x, int *y, int *width, int *height);

// Before drawing the box (x, y, width, height) on the open page, in the
// context's units: 0 when nothing of it can show (it lies wholly outside
// the print area), else 1. The page's clip region is selected only while
// drawing comes near the print area's edges, since a printer's driver
// repeats the clip in its output with every drawing made under one.
// force != 0 selects it always (for drawing whose extent is not known).
int prt_page_clip(prt_job *job, long x, long y, long width, long height, int force);

// Turns on (1) or off (0) the gathering of the printer driver's spooler
// writes into large blocks (Wine's PostScript driver writes every
// fragment it formats on its own); what is printed does not change. Needs
// the driver loaded (a printer context made); 1 when done, 0 when the
// driver or its spooler imports are not found (printing then works as
// before). Printer contexts turn it on.
int prt_spool_buffering(int on);

// The text of the last failure of these operations.
const char *prt_error(void);
