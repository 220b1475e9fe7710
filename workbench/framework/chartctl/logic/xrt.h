/* xrt.h - the workbench's chart component: 2D charts (plot, bar, pie) and
 * 3D charts (surface, bar) behind handles.
 *
 * Owns: the chart handles and their properties (read and written by numeric
 * identifier in zero-terminated identifier/value lists), 2D array data and
 * 3D grid data, data styles, text lists, 3D value labels and distribution
 * tables, text areas, mouse-action bindings, picking, and drawing through a
 * small device interface (xrtdevice.h) into a raster buffer or a Windows
 * bitmap file. Does not own: windows, device contexts and the clipboard
 * (xrtwin.h, the windowed part of this folder).
 *
 * Return values: handles and data objects are null on failure; functions
 * answering a status give 0 for success and -1 for bad arguments; the
 * drawing functions answer 1 for success and 0 for failure.
 *
 * Ownership: a chart copies every text, text list, data style, value label
 * and distribution table it is given (the caller keeps and frees its own);
 * data objects (2D data, 3D grid data) are only referenced: the caller keeps
 * them alive while the chart shows them and destroys them itself. What a
 * get call hands out belongs to the chart and stays valid until the property
 * is set again or the chart is destroyed.
 *
 * Property identifiers. Values are integers unless said otherwise; a 3D
 * real property takes a double (both words of it) and is read into a
 * double. Identifiers not listed are kept as given and returned as given.
 *
 *   id      chart  value                     role
 *   0x105   2D     int 0/1                   inverted orientation (bars and
 *                                            plot drawn sideways)
 *   0x110   both   int                       chart width in pixels
 *   0x111   both   int                       chart height in pixels
 *   0x200   both   COLORREF                  background colour of the chart
 *   0x201   both   COLORREF                  foreground: texts, axes, edges
 *   0x202   both   COLORREF                  background of the plotting area
 *   0x20A   both   COLORREF                  background of the legend
 *   0x300   2D     XrtData*                  the data (referenced)
 *   0x300   3D     Xrt3dData*                the grid data (referenced)
 *   0x301   2D     XrtDataStyle**            data styles, one per set, null
 *                                            terminated (copied)
 *   0x302   3D     Xrt3dData*                second grid data: when it has
 *                                            the first one's size, cells are
 *                                            coloured by its values
 *   0x800   both   XrtFont* or font text     axis annotation font
 *   0x801   both   XrtFont* or font text     header font
 *   0x802   both   XrtFont* or font text     footer font (3D: also legend)
 *   0x803   2D     XrtFont* or font text     legend font
 *   0xA00   both   char** null terminated    header lines (copied)
 *   0xA01   both   char** null terminated    footer lines (copied)
 *   0xC00   2D     char*                     x-axis title
 *   0xC01   2D     char*                     y-axis (value axis) title
 *   0xD02   2D     char** null terminated    point labels (copied)
 *   0xD03   2D     char** null terminated    set labels (legend; copied)
 *   0xE00   3D     char*                     x-axis title
 *   0xE01   3D     char*                     y-axis title
 *   0xE02   3D     char*                     z-axis (value axis) title
 *   0x3100  3D     Xrt3dValueLabel*          x-axis value labels (copied)
 *   0x3101  3D     Xrt3dValueLabel*          y-axis value labels (copied)
 *   0x3200  3D     Xrt3dDistnTable*          distribution levels (copied)
 *   0x4300  both   int                       legend: 0 hidden, else shown
 *                                            at the right
 *   0x4D00  3D     int                       chart type: 0 surface, 1 bar
 *   0x5100  2D     int                       chart type: 1 plot, 2 bar, 3 pie
 *   0x702   3D     double                    perspective depth (0: parallel)
 *   0x70B   3D     double                    turn about the vertical, degrees
 *   0x70F   3D     double                    roll, degrees (kept, not drawn)
 *   0x714   3D     double                    tilt, degrees (negative: seen
 *                                            from above)
 *   0x70C, 0x710, 0x715  3D  double          relative lengths of the x, y
 *                                            and z axes
 *
 * A text value of an unknown identifier is copied and returned as the copy.
 * Font texts (given as a text value, or through XrtSetPropString) are "Face, size,Style" with size in points
 * and style Regular, Bold, Italic or BoldItalic, e.g. "Arial, 10,Bold".
 */
#ifndef XRT_H
#define XRT_H

#include <cstdint>
#include <type_traits>

typedef struct XrtChart *XrtHandle;
typedef struct XrtChart *Xrt3dHandle;
typedef struct XrtTextArea *XrtTextHandle;

enum : int {
  XRT_TYPE_PLOT = 1,
  XRT_TYPE_BAR = 2,
  XRT_TYPE_PIE = 3,
  XRT3D_TYPE_SURFACE = 0,
  XRT3D_TYPE_BAR = 1,

  XRTN_INVERT = 0x105,
  XRTN_WIDTH = 0x110,
  XRTN_HEIGHT = 0x111,
  XRTN_BACKGROUND_COLOR = 0x200,
  XRTN_FOREGROUND_COLOR = 0x201,
  XRTN_GRAPH_BACKGROUND_COLOR = 0x202,
  XRTN_LEGEND_BACKGROUND_COLOR = 0x20A,
  XRTN_DATA = 0x300,
  XRTN_DATA_STYLES = 0x301,
  XRT3DN_DATA2 = 0x302,
  XRTN_AXIS_FONT = 0x800,
  XRTN_HEADER_FONT = 0x801,
  XRTN_FOOTER_FONT = 0x802,
  XRTN_LEGEND_FONT = 0x803,
  XRTN_HEADER_STRINGS = 0xA00,
  XRTN_FOOTER_STRINGS = 0xA01,
  XRTN_XAXIS_TITLE = 0xC00,
  XRTN_YAXIS_TITLE = 0xC01,
  XRTN_POINT_LABELS = 0xD02,
  XRTN_SET_LABELS = 0xD03,
  XRT3DN_XAXIS_TITLE = 0xE00,
  XRT3DN_YAXIS_TITLE = 0xE01,
  XRT3DN_ZAXIS_TITLE = 0xE02,
  XRT3DN_XVALUE_LABELS = 0x3100,
  XRT3DN_YVALUE_LABELS = 0x3101,
  XRT3DN_DISTN_TABLE = 0x3200,
  XRTN_LEGEND_SHOW = 0x4300,
  XRT3DN_TYPE = 0x4D00,
  XRTN_TYPE = 0x5100,
  XRT3DN_PERSPECTIVE = 0x702,
  XRT3DN_XROTATION = 0x70B,
  XRT3DN_YROTATION = 0x70F,
  XRT3DN_ZROTATION = 0x714,
  XRT3DN_XSCALE = 0x70C,
  XRT3DN_YSCALE = 0x710,
  XRT3DN_ZSCALE = 0x715,

  /* Text area properties. */
  XRTN_TEXT_X = 0x3400,     /* int: position of the area's top left corner */
  XRTN_TEXT_Y = 0x3401,     /* int */
  XRTN_TEXT_STRING = 0x3402,/* char* (copied) */
  XRTN_TEXT_FONT = 0x3403,  /* opaque font of the device (a Windows HFONT), kept */
  XRTN_TEXT_FILL = 0x3404,  /* COLORREF of the area's background */
  XRTN_TEXT_SHOW = 0x3405,  /* int 0/1 */

  /* XrtPick focus and region codes. */
  XRT_FOCUS_X = 1,
  XRT_FOCUS_Y = 2,
  XRT_FOCUS_XY = 3,
  XRT_RGN_IN_GRAPH = -100,
  XRT_RGN_IN_LEGEND = -101,
  XRT_RGN_IN_HEADER = -102,
  XRT_RGN_IN_FOOTER = -103,
  XRT_RGN_IN_CHART = -104,
  XRT_RGN_NOWHERE = -1,

  /* Actions bound with XrtSetAction. */
  XRT_ACTION_SEND_POINTER = 11, /* parent gets XRT_MSG_POINTER with the position */
  XRT_MSG_POINTER = 0x0FBF,

  /* Output formats. */
  XRT_FORMAT_BITMAP = 1, /* clipboard: bitmap and enhanced metafile; file: Windows BMP */
  XRT_DRAW_GDI = 2,      /* DrawToDC: drawn with the context's own calls */
  XRT_SCALE_TO_FIT = 4   /* DrawToDC: the chart laid out to fill the rectangle */
};

/* ---- property lists ------------------------------------------------------------
 * One value of an identifier/value list; the templates below make them from
 * the caller's arguments (integers and enums, pointers, doubles). */
struct XrtArg {
  enum Kind { INT, REAL, PTR, STR } kind = INT; /* STR: a text (char pointer) */
  intptr_t i = 0;
  double r = 0.0;
  const void *p = nullptr;
};
template <class T> XrtArg xrt_arg(T v) {
  XrtArg a;
  if constexpr (std::is_floating_point_v<T>) {
    a.kind = XrtArg::REAL;
    a.r = static_cast<double>(v);
  } else if constexpr (std::is_same_v<std::remove_cv_t<T>, const char *> || std::is_same_v<std::remove_cv_t<T>, char *>) {
    a.kind = XrtArg::STR;
    a.p = v;
  } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    a.kind = XrtArg::PTR;
    a.p = reinterpret_cast<const void *>(v);
  } else {
    a.i = static_cast<intptr_t>(v);
  }
  return a;
}

/* Sets the properties of the list "id, value, id, value, ..., 0"; stops at
 * identifier 0. -1 when the list is malformed or a value does not suit its
 * property (the properties before it are set). */
int XrtSetValuesV(XrtHandle chart, const XrtArg *args, int count);
/* Reads "id, address, ..., 0": integers into int, 3D reals into double,
 * texts, lists and objects into a pointer of their type. -1 for an
 * identifier the chart never had. */
int XrtGetValuesV(XrtHandle chart, const XrtArg *args, int count);

template <class... A> int XrtSetValues(XrtHandle chart, A... args) {
  const XrtArg list[] = {xrt_arg(args)..., XrtArg{}};
  return XrtSetValuesV(chart, list, static_cast<int>(sizeof...(A)));
}
template <class... A> int XrtGetValues(XrtHandle chart, A... args) {
  const XrtArg list[] = {xrt_arg(args)..., XrtArg{}};
  return XrtGetValuesV(chart, list, static_cast<int>(sizeof...(A)));
}
template <class... A> int Xrt3dSetValues(Xrt3dHandle chart, A... args) { return XrtSetValues(chart, args...); }
template <class... A> int Xrt3dGetValues(Xrt3dHandle chart, A... args) { return XrtGetValues(chart, args...); }

/* ---- life ------------------------------------------------------------------------ */
XrtHandle XrtCreate();
Xrt3dHandle Xrt3dCreate();
void XrtDestroy(XrtHandle chart);
void Xrt3dDestroy(Xrt3dHandle chart);
/* 2 for a 2D chart, 3 for a 3D chart, 0 for null. */
int XrtChartDimension(XrtHandle chart);

/* One property from its text: fonts, texts, integers and reals; -1 when
 * the text does not read as a value of that property. */
int XrtSetPropString(XrtHandle chart, int id, const char *text);
int Xrt3dSetPropString(Xrt3dHandle chart, int id, const char *text);
/* Header line n (from 0), or null. */
const char *XrtGetNthHeaderString(XrtHandle chart, int n);
const char *Xrt3dGetNthHeaderString(Xrt3dHandle chart, int n);

struct XrtFont {
  char face[32];
  int size;    /* points */
  int bold;    /* 0/1 */
  int italic;  /* 0/1 */
};
/* Reads "Face, size,Style"; -1 when it does not read. */
int XrtParseFont(const char *text, XrtFont *out);

/* ---- text lists ------------------------------------------------------------------ */
char **XrtDupStrings(char *const *list);
void XrtFreeStrings(char **list);
inline char **Xrt3dDupStrings(char *const *list) { return XrtDupStrings(list); }
inline void Xrt3dFreeStrings(char **list) { XrtFreeStrings(list); }

/* ---- 2D data -----------------------------------------------------------------------
 * Array data: nsets sets of the same points; point p of set s has the x
 * value x[p] and the y value y[s][p]. A y of XRT_HOLE is not drawn. */
constexpr double XRT_HOLE = 3.4e38;
enum { XRT_DATA_ARRAY = 1 };
struct XrtData;
/* nsets >= 1 sets of npoints >= 0 points (x = 1, 2, ...; y = 0). */
XrtData *XrtDataCreate(int type, int nsets, int npoints);
/* Appends one point: x and one y per set. -1 on failure. */
int XrtArrDataAppendPts(XrtData *data, double x, const double *y);
/* Removes count points from first on. -1 when out of range. */
int XrtArrDataRemovePts(XrtData *data, int first, int count);
/* New data whose sets are the points of data and whose points its sets. */
XrtData *XrtDataTranspose(const XrtData *data);
XrtData *XrtDataCopy(const XrtData *data);
void XrtDataDestroy(XrtData *data);
int XrtDataGetNSets(const XrtData *data);
int XrtDataGetNPoints(const XrtData *data, int set);
int XrtDataGetLastSet(const XrtData *data);
int XrtDataGetLastPoint(const XrtData *data, int set);
int XrtDataGetYElementIndirect(const XrtData *data, int set, int point, double *out);
int XrtDataGetXElementIndirect(const XrtData *data, int set, int point, double *out);
int XrtDataSetYElement(XrtData *data, int set, int point, double y);

/* ---- data styles ------------------------------------------------------------------ */
struct XrtDataStyle {
  uint32_t color;      /* COLORREF of the bar, slice or line */
  int line_width;      /* pixels */
  int point_style;     /* 0 none, 1 square */
  int point_size;      /* pixels */
};
/* The chart's style of set n (a default one for a set without a style
 * of its own); null for a bad handle or n < 0. */
const XrtDataStyle *XrtGetNthDataStyle(XrtHandle chart, int n);
int XrtSetNthDataStyle(XrtHandle chart, int n, const XrtDataStyle *style);
XrtDataStyle **XrtDupDataStyles(XrtDataStyle *const *styles);
void XrtFreeDataStyles(XrtDataStyle **styles);

/* ---- 3D data ------------------------------------------------------------------------
 * Grid data: values[ix][iy] for ix < nx, iy < ny at x = xorig + ix * xstep,
 * y = yorig + iy * ystep. */
struct Xrt3dData {
  int nx, ny;
  double hole;
  double xstep, ystep, xorig, yorig;
  double **values;
};
/* A grid of nx x ny values, all 0 (or the hole value when fill_holes). */
Xrt3dData *Xrt3dMakeGridData(int nx, int ny, double hole, double xstep, double ystep, double xorig,
                             double yorig, int fill_holes);
Xrt3dData *Xrt3dDataCopy(const Xrt3dData *data);
/* Frees the record; the values too when free_values is set (otherwise the
 * caller took them and frees them with Xrt3dFreeValues). */
void Xrt3dDestroyData(Xrt3dData *data, int free_values);
void Xrt3dFreeValues(double **values, int nx);

struct Xrt3dValueLabel {
  double value; /* position on the axis */
  char *label;  /* null ends a list */
};
enum { XRT3D_AXIS_X = 0, XRT3D_AXIS_Y = 1 };
/* Sets (or replaces) the label at a position of an axis; a null text removes it. */
int Xrt3dSetValueLabel(Xrt3dHandle chart, int axis, double position, const char *text);
/* The label at that position, or null. */
const char *Xrt3dGetValueLabel(Xrt3dHandle chart, int axis, double position);
Xrt3dValueLabel *Xrt3dDupValueLabels(const Xrt3dValueLabel *labels);
void Xrt3dFreeValueLabels(Xrt3dValueLabel *labels);

struct Xrt3dDistnTable {
  int nlevels;
  double *levels; /* ascending */
};
Xrt3dDistnTable *Xrt3dMakeDistnTable(const double *levels, int n);
Xrt3dDistnTable *Xrt3dDupDistnTable(const Xrt3dDistnTable *table);
void Xrt3dFreeDistnTable(Xrt3dDistnTable *table);

/* ---- interaction -------------------------------------------------------------------- */
/* Binds a mouse message (e.g. 0x200, pointer moved) with key-state
 * modifiers to an action; action 0 removes the binding. */
int XrtSetAction(XrtHandle chart, unsigned event, unsigned modifiers, unsigned modifiers2, int action);
/* The action bound to the event, 0 when none. */
int XrtGetAction(XrtHandle chart, unsigned event, unsigned modifiers);

struct XrtPickResult {
  int set;
  int point;
  int distance; /* pixels from the nearest element; 0 on it */
  int x, y;     /* XrtUnpick: the point's position on the chart */
};
/* The region of (x, y) and the nearest point of any set (focus 3: by
 * distance in both directions, 1: along x, 2: along y). */
int XrtPick(XrtHandle chart, int dataset, int x, int y, XrtPickResult *result, int focus);
/* The drawn position of a point: 0, or -1 when it is not shown. */
int XrtUnpick(XrtHandle chart, int dataset, int set, int point, XrtPickResult *result);

/* A text label drawn over the chart; it ends with XrtTextAreaDestroy or
 * with its chart (a later destroy of its handle is then harmless). */
XrtTextHandle XrtTextAreaCreate(XrtHandle chart);
int XrtTextAreaSetValuesV(XrtTextHandle area, const XrtArg *args, int count);
template <class... A> int XrtTextAreaSetValues(XrtTextHandle area, A... args) {
  const XrtArg list[] = {xrt_arg(args)..., XrtArg{}};
  return XrtTextAreaSetValuesV(area, list, static_cast<int>(sizeof...(A)));
}
void XrtTextAreaDestroy(XrtTextHandle area);

/* ---- output -------------------------------------------------------------------------- */
/* A Windows bitmap file (format 1) of the chart at its size; 1 written. */
int XrtDrawToFile(XrtHandle chart, const char *path, int format);
int Xrt3dDrawToFile(Xrt3dHandle chart, const char *path, int format);

#endif
