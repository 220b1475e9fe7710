// grxwin: the chart record (ga_chart) with its operation table, and the
// windowed part of a chart control: the chart window's widgets and
// drawing target, its menus, and the output copies that draw a chart into
// a printer or metafile context. Internal to the chart windows.
#pragma once

#include "Xt.h"
#include "grxapi.h"
#include "grxctl.h"
#include "xmcontainers.h"

#include <cstdint>

struct wad;

// Chart flags.
enum : unsigned { GA_OPEN = 0x1u, GA_PENDING = 0x2u, GA_CLOSING = 0x20u };

// The operation table, in slot order.
struct ga_ops {
    ga_chart *(*show)(ga_chart *chart, int mode);
    ga_chart *(*load)(ga_chart *chart, int mode);
    void *slot3;
    ga_chart *(*data_changed)(ga_chart *chart, int mode, unsigned status);
    ga_chart *(*raise)(ga_chart *chart, int mode);
    ga_chart *(*raise_all)(ga_chart *chart, int mode);
    void *(*reserved7)(void *p);
    void *(*reserved8)(void *p);
    void *slot9;
    const char *(*check_file)(const char *name, int request);
    ga_chart *(*save)(ga_chart *chart);
    int (*close)(ga_chart *chart, int ignored);
    ga_chart *(*close_all)(ga_chart *chart, int save);
};

struct ga_chart {
    int *owner_state; // the tree window's chart_open word
    unsigned flags;
    char *tree_file;
    char *chart_file;
    Widget top;
    ga_env env;
    ga_dta dta;
    ga_ops ops;
    wad *window;
    grxctl *ctl;
    ga_chart *prev, *next;
};

// Messages of the chart window.
enum { GRX_OPEN = 1, GRX_SETCHART = 3, GRX_UPDATE = 4, GRX_RAISE = 5 };
enum { GRXDEV_X11 = 0, GRXDEV_PS = 1 };

// Mode 1 sends a message, mode 2 answers query arg1 (0 the shell's
// address, 1 the flags' address) into *out.
intptr_t grxMsgSend(ga_chart *chart, int mode, int message, intptr_t arg, void *out);
int grxCtlOpen(ga_chart *chart);
int grxCtlUpdate(ga_chart *chart);

// The windowed part of a control.
struct grx_win {
    grxctl *ctl = nullptr;
    wad *w = nullptr;
    ga_chart *chart = nullptr;
    char file_name[GA_FILE_NAME_SIZE] = {};
    Widget shell = nullptr, form = nullptr, menubar = nullptr, drawarea = nullptr;
    Widget vslide = nullptr, hslide = nullptr;
    Display *display = nullptr;
    Window window = nullptr;
    Drawable drawable = nullptr; // an output copy's drawable bound to its context
    GC gc = nullptr;
    Colormap colormap = nullptr;
    int own_display = 0; // an output copy opened its display on a context
    int expose_on = 0;
    int drafted = 0; // the picture shown is the light one of a slider drag
    // Menus.
    Widget kind_items[GA_NKINDS] = {};
    Widget legend_item = nullptr, freeze_item = nullptr;
    Widget title_items[5] = {}, font_items[9] = {};
    Widget title_dialog = nullptr, title_text = nullptr;
    int title_object = 0;
    Widget font_dialog = nullptr;
    int menus_built = 0;
    int renders = 0; // full renders of the window (updates, resizes, menus)
};

inline grx_win *grx_win_of(const grxctl *ctl) { return ctl ? static_cast<grx_win *>(ctl->win) : nullptr; }

// The text of a message id of the chart catalogue ("" when none).
const char *grx_msg(uint32_t id);

// Fonts of a control on its display (XLoadQueryFont and XTextExtents).
grx_font_ops grx_x_font_ops(grx_win *win);
// Sets the device font from the current text object's font (own 1) or the
// tree window's font (own 0, which also becomes the default font); on a
// display other than the tree window's the font is loaded again by name.
int grxFontSetX(grxctl *ctl, int own);

// The library instance of a control: "X11" over its drawable (the
// drawing area's window, or an output copy's drawable), colours loaded,
// viewport set. 1 or 0.
int grxVogleOpen(grxctl *ctl);
void grxVogleClose(grxctl *ctl);
// Colours of a control allocated on its display: foreground and background
// from the given pixels of the tree display, the table's entries by RGB.
void grx_alloc_colors(grxctl *ctl, Display *from, Pixel fg, Pixel bg, int white_background);

// Menus (grxmenu.cpp).
int grxMenuOpen(grxctl *ctl);
void grxMenuSetKindState(grxctl *ctl);
// Kind change as the Graph menu does it; 0 when refused.
int grx_kind_change(grxctl *ctl, int kind);
void grx_legend_toggle(grxctl *ctl);
void grx_freeze_toggle(grxctl *ctl);
void grx_titles_open(grxctl *ctl, int item);
void grx_titles_ok(grxctl *ctl, const char *text);
void grx_fonts_open(grxctl *ctl, int item);
int grx_fonts_ok(grxctl *ctl, const char *name);

// File and Edit output commands (grxmfile.cpp, grxmedit.cpp).
void grx_file_new(grxctl *ctl);
void grx_file_print(grxctl *ctl);
void grx_file_print_setup(grxctl *ctl);
void grx_file_close(grxctl *ctl);
// The chart as a metafile on the clipboard; 1, or 0 with a message shown.
int grx_edit_copy(grxctl *ctl);
// An output copy of ctl drawing into dc at width x height (enhanced
// metafile or printer), none on failure; freed by grx_copy_free.
grxctl *grx_copy_make(grxctl *from);
// Opens the copy's display on dc (use_display: that display instead), its
// drawable, colours (white: a white background), GC, kind tables, graphics
// instance and default font. 1 or 0.
int grx_copy_prepare(grxctl *copy, HDC dc, int width, int height, Display *use_display, int white);
// Takes the window's view angles (and with fonts its texts' fonts) and draws.
void grx_copy_draw(grxctl *copy, grxctl *from, int fonts);
void grx_copy_free(grxctl *copy);

// Windowed part: render fully (rebuild when the recorded drawing is not
// current) and show.
int grx_win_render(grxctl *ctl, int mode);
// Registers the expose callback (after the first update).
void grx_win_expose_on(grxctl *ctl);
// The window forgets dialog when it is destroyed.
void grx_win_dialog_watch(grx_win *win, Widget dialog);
// Moves the sliders in or out as the kind's dimension needs.
void grx_win_sliders(grxctl *ctl, int three_d);
// The chart's modified flag (0x1 of the control).
inline void grx_mark_modified(grxctl *ctl) { ctl->flags |= GRX_MODIFIED; }
