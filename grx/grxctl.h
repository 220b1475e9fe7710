// grxctl: the portable state of a chart window (the chart control): the
// nine text objects with their fonts, the geometry record the chart
// objects read, the display list (the recorded drawing), the colour table
// and the kind tables, and the operations that turn a chart's data into a
// picture on the control's vector graphics context: data copy, update,
// render (object step, view computation, replay), the value axis, the
// layout and the drawing of the texts. The window itself (shell, menus,
// sliders, expose and resize) is windowed code built on this; texts reach
// the display only through the font interface below.
#pragma once

#include "gadata.h"
#include "vogle.h"

#include <cstdint>
#include <string>
#include <vector>

enum { GRX_NTEXT = 9, GRX_PSNAME = 256, GRX_NSLOTS = 5, GRX_NLABELS = 6 };

// Control flags.
enum : unsigned {
    GRX_MODIFIED = 0x1u,
    GRX_REBUILD = 0x2u,
    GRX_LEGEND = 0x400u,
    GRX_FROZEN = 0x800u,
    GRX_LOADFONT = 0x1000u,
    GRX_CURRENT = 0x20000u,
    GRX_COPY = 0x40000u,
    GRX_KINDCHANGE = 0x80000u,
    GRX_PENDING = 0x100000u
};

// Text object indices.
enum {
    GRX_TXT_CATEGORY = 0,
    GRX_TXT_VALUE = 1,
    GRX_TXT_SERIES = 2,
    GRX_TXT_TITLE = 3,
    GRX_TXT_CATTITLE = 4,
    GRX_TXT_VALTITLE = 5,
    GRX_TXT_SERTITLE = 6,
    GRX_TXT_FOOTNOTE = 7,
    GRX_TXT_LEGEND = 8
};

// Fonts as the display has them. Handles are the interface's own; a null
// handle is the display's default font. In a chart window this is the
// toolkit's font list; the tests use fixed cells.
struct grx_font_ops {
    void *ctx;
    // Loads a font by name; none when the name does not load.
    void *(*load)(void *ctx, const char *name);
    void (*release)(void *ctx, void *font);
    // Pixel width, ascent and descent of text in font.
    void (*extent)(void *ctx, void *font, const char *text, int *width, int *ascent, int *descent);
    // Makes font the graphics context's text font (may be empty).
    void (*use)(void *ctx, void *font);
};

struct grx_font_desc {
    std::string name; // empty: none
    void *font = nullptr;
};

// Block metrics, normalised units (widths of vertical objects in characters).
struct grx_metrics {
    double char_w = 0;  // widest character
    double line_h = 0;  // largest ascent + descent, plus 2 pixels
    double max_w = 0;   // widest line
    int max_chars = 0;  // characters of the longest line
    double ascent = 0, descent = 0;
};

struct grx_textobj {
    int keep = 0;
    unsigned flags = 1; // 1 horizontal; 0x8 centred category labels
    int special = 0;    // value labels: index (from the bottom) of the label 0
    int columns = 0, rows = 0; // legend entries per row and rows
    double spacing = 0, slope = 0;
    std::vector<std::string> lines;
    double box[4] = {0, 0, 0, 0}; // left, top, right, bottom (normalised)
    grx_metrics m;
    grx_font_desc font; // own font (empty: the default font)
};

struct grx_box {
    double a[3], b[3];
};
struct grx_slot {
    double x1, y1, x2, y2; // device x and row; -999 empty
};

struct grx_geom {
    unsigned flags = 0; // 0x1 text fonts survive refreshes, 0x2 the PostScript block does
    int kind = 0;
    int reversed = 0;
    int rows = 0, cells = 0, columns = 0;
    int pie3d = 0;
    double band = 0.08;
    double pie_angle1 = 0, pie_angle2 = 0;
    double smax = 0, smin = 0, vmax = 0, vmin = 0;
    std::vector<double> values; // rows x columns
    grx_box A{}, B{}, S{};
    grx_slot slots[GRX_NSLOTS]{};
    std::vector<grx_box> pie_cells;
    // Device positions of each pie's centre (first point) and of the lowest
    // point of its rim (second), located as slots GRX_NSLOTS + pie.
    std::vector<grx_slot> pie_slots;
    double pie_unit = 0; // 2D pies: plot units per pixel, set by the layout
    std::vector<char> ps; // 9 x 256 bytes, or empty
    // Value axis: labels from axis_lo to axis_lo + 5 step.
    int divisions = GRX_NLABELS, zero_div = 0;
    long axis_lo = 0, step = 1;
};

// Display list.
enum {
    DL_MOVE2 = 1, DL_MOVE, DL_DRAW2, DL_DRAW, DL_SEGMENT, DL_ARC, DL_PIESIDE, DL_RECT, DL_CIRCLE, DL_FILL,
    DL_POLY, DL_COLOR, DL_ROTATE, DL_TRANSLATE, DL_MATRIX, DL_CIRCLESEGS, DL_ORTHO, DL_LOOKAT, DL_CLEAR,
    DL_SWAP, DL_HATCH, DL_LOCATE, DL_CULL = 24
};
struct grx_dl_entry {
    int op = 0;
    int arg = 0;
    double p1[3] = {0, 0, 0};
    double p2[3] = {0, 0, 0};
    double w = 0;
};
struct grx_dlist {
    std::vector<grx_dl_entry> entries;
    size_t bytes = 0;
};

// Appends one entry from a zero-terminated list of keys with their values
// (see grxobj.cpp). 1.
int grxObjAppend(grx_dlist *list, ...);
// Typed append.
void grxObjAdd(grx_dlist *list, int op, int arg = 0, double x1 = 0, double y1 = 0, double z1 = 0, double x2 = 0,
               double y2 = 0, double z2 = 0, double w = 0);
// Changes the first entry of opcode: DL_ROTATE (axis 'x', 'y' or 'z', an
// angle), DL_TRANSLATE (x, y, z), DL_ORTHO (six values), DL_LOOKAT
// (viewpoint x, y, z). 0 when there is no such entry.
int grxObjUpdate(grx_dlist *list, int op, const double *values, char axis = 0);
void grxObjClear(grx_dlist *list);

struct grx_kept; // a chart read from a chart file (grxfile.h)

struct grxctl;
typedef int (*grx_kind_fn)(grxctl *ctl);

struct grxctl {
    void *window = nullptr; // the tree window
    int devtype = 0;
    void *chart = nullptr;
    vgl_device *device = nullptr;
    unsigned flags = 0;
    int width = 400, height = 400;
    uint32_t background = 0, foreground = 0;
    int draw_w = 0, draw_h = 0; // drawing area in pixels
    ga_viewset view2d{}, view3d{};
    ga_viewset *view = nullptr;
    grx_geom geom;
    int cur_text = 0;
    grx_textobj text[GRX_NTEXT];
    grx_dlist dl;
    grx_kept *pending = nullptr;
    // Colour table: category colours from index 10, then the foreground
    // (9) and the background (8) as RGB.
    int color_first = 10;
    std::vector<vgl_color> colors;
    vgl_color fg_color{}, bg_color{};
    // Kind tables.
    int nkinds = 0;
    grx_kind_fn open_ops[GA_NKINDS]{}, draw_ops[GA_NKINDS]{}, finish_ops[GA_NKINDS]{};
    grx_font_ops fonts{};
    grx_font_desc default_font;
    std::string tree_font; // name of the tree window's font (the default font's source)
    int draws = 0;         // draw operations run (rebuilds of the objects)
    // The replay under way draws the light picture shown while a slider
    // is dragged (see grxReplay); the picture on release is the full one.
    int draft = 0;
    void *win = nullptr;   // the window's own part (widgets, display), none without a window
};

// Control life: a control over a vector graphics context of width x
// height pixels (the context is the caller's, opened on its device).
grxctl *grxCtlCreate(vgl_device *device, int width, int height, const grx_font_ops *fonts);
void grxCtlFree(grxctl *ctl);
// Takes flags, environment (colours, both view sets; plot frames reset,
// viewing distances from the viewpoints) and data from the chart; computes
// the view. 1 or 0.
int grxCtlApiDtaCpy(grxctl *ctl, const ga_dta *dta, const ga_env *env);
// Colour table and data copy from the chart data.
int grxDataCopyUpdate(grxctl *ctl, const ga_dta *dta);
int grxDataCopyObject(grxctl *ctl, const ga_dta *dta);
// The drawing area changed size: discards the recorded drawing.
void grxResize(grxctl *ctl, int width, int height);
// A printer copy's drawing: a drawing of width x height scaled into the
// printable area of a page of page_w x page_h pixels less half an inch
// (ppi_x / 2, ppi_y / 2) on every side, keeping its shape, rounded to the
// nearest pixel and centred on the page. 0 when nothing fits.
int grxPrintFit(int page_w, int page_h, int ppi_x, int ppi_y, int width, int height, int *x, int *y, int *out_w,
                int *out_h);
// Kind change as the Graph menu does it (refused when frozen).
int grxSetKind(grxctl *ctl, int kind);

void grxGraphInitDrivers(grxctl *ctl);
int grxUpdate(grxctl *ctl);
int grxRender(grxctl *ctl, int mode);
// The view set's viewpoint from its two angles (keep_y: y stays).
void grxViewCompute(grxctl *ctl, bool keep_y);
// Replays the display list on the control's context. With ctl->draft set
// it draws the light picture of a slider drag instead: no figure is
// filled or hatched, a filled rectangle is drawn as its outline in its
// own colour and the edge drawn over it right after (the same rectangle
// unfilled) is left out; colour changes take effect when something is
// drawn. The objects and the view are those of the full picture.
void grxReplay(grxctl *ctl);

// Value axis of the kind over values: fills axis_lo, step, zero_div.
void grxAxisScale(grx_geom *g);
// Data ranges, boxes, value axis and value labels (a rebuild).
void grxGeomData(grxctl *ctl);
// Layout of the text objects and the projection fit.
void grxGeomCalc(grxctl *ctl);
void grxTextDraw(grxctl *ctl);

// Text objects.
void grxTextXmTitleSet(grxctl *ctl, int index, const char *text);
void grxTextObjCopy(grx_textobj *obj, const char *const *texts, int count);
// Copies the nine text objects (fonts loaded again by name through to's
// interface) and the PostScript block.
void grxTextCopyAll(grxctl *to, const grxctl *from);
// Makes object index current; its font description (own, else default).
grx_font_desc *grxTextSelect(grxctl *ctl, int index);
// Loads a font by name for an object (index < 0: the default font); a name
// that does not load is dropped. 1 loaded, 0 not.
int grxFontLoad(grxctl *ctl, int index, const char *name);

// Objects of the kinds (grxobj2d.cpp, grxobj3d.cpp, grx2d3d.cpp).
double grxScale(const grx_geom *g);    // world height of one value unit
double grxBaseline(const grx_geom *g); // world y of the value 0
void grxReverseRows(grx_geom *g);
void grxPieCells(std::vector<grx_box> &cells, int n, double w, double h);
void grx3DWalls(grxctl *ctl);
void grx3DBars(grxctl *ctl);
void grx3DRibbons(grxctl *ctl);
void grx3DPies(grxctl *ctl);
void grx2DFrame(grxctl *ctl);
void grx2DClosing(grxctl *ctl);
void grx2DBars(grxctl *ctl);
void grx2DLines(grxctl *ctl);
void grx2DLayers(grxctl *ctl);
void grx2DSteps(grxctl *ctl);
void grx2DPies(grxctl *ctl);
