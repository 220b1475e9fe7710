// The widget toolkit's core interface over Win32: program start-up, the
// application context and event loop, events and event handlers,
// accelerators, warnings and fatal errors; widget and class records with
// creation, managing, mapping, sensitivity, realization, geometry and
// destruction; resources, callbacks, protocol callbacks, atoms and timers;
// and the drawing layer: displays, drawables, device contexts, primitives,
// images, graphics contexts, colours, fonts, font lists, compound strings
// and XPM pixmaps.
// Windowed code only (Winelib): ANSI Win32 calls throughout.
//
// How errors travel in the toolkit: a call that makes something returns it,
// or NULL (0 for a status) when it cannot, after writing a warning with
// XtFormatWarning: the text, prefixed with the widget's name and the
// operation set by XtSetOperationName, goes to one message buffer
// (XtLastMessage) and is not shown; the caller decides what to tell the
// user. An unknown or read-only resource, or a value a widget refuses, is
// passed over with a warning and the old value kept. Only a broken invariant of the program is
// fatal (XtFatalError: a message box titled XT_FATAL_TITLE, then the
// process ends): memory gone in XtNewString, a widget of the wrong class
// handed to XtCheckSubclass, or a C++ exception caught at a window or timer
// procedure, where none may unwind into the system's frames.
#ifndef GUI_XT_H
#define GUI_XT_H

#include <windows.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "xmstring.h"
#include "xtcolor.h"
#include "xtfontname.h"
#include "xtgclogic.h"
#include "xtimage.h"
#include "xtlogic.h"
#include "xtnames.h"

typedef struct _WidgetRec *Widget;
typedef struct _WidgetClassRec *WidgetClass;
typedef struct _XtAppStruct *XtAppContext;
typedef struct _XDisplay Display;
typedef struct _XDrawable *Window; // drawable record of a Win32 window
typedef void *XtPointer;
typedef char *String;
typedef uint32_t EventMask;
typedef uint32_t Atom;
typedef uint32_t Time;
typedef uint32_t KeySym;
typedef COLORREF Pixel;
typedef struct _XColormap *Colormap;
typedef struct XtTimerRec *XtIntervalId;

#define XT_POSITION_UNSET INT_MIN

// --- Events -----------------------------------------------------------

enum {
  KeyPress = 2,
  KeyRelease = 3,
  ButtonPress = 4,
  ButtonRelease = 5,
  MotionNotify = 6,
  EnterNotify = 7,
  LeaveNotify = 8,
  FocusIn = 9,
  FocusOut = 10,
  Expose = 12,
  CreateNotify = 16,
  DestroyNotify = 17,
  UnmapNotify = 18,
  MapNotify = 19,
  ConfigureNotify = 22,
  XtOtherMessage = XT_EVENT_OTHER,
  XtButtonDoubleClick = XT_EVENT_DOUBLE_CLICK
};

enum {
  NoEventMask = 0,
  KeyPressMask = 1u << 0,
  KeyReleaseMask = 1u << 1,
  ButtonPressMask = 1u << 2,
  ButtonReleaseMask = 1u << 3,
  PointerMotionMask = 1u << 6,
  Button1MotionMask = 1u << 8,
  Button2MotionMask = 1u << 9,
  Button3MotionMask = 1u << 10,
  ButtonMotionMask = 1u << 13,
  ExposureMask = 1u << 15,
  StructureNotifyMask = 1u << 17,
  SubstructureNotifyMask = 1u << 19,
  FocusChangeMask = 1u << 21,
  XtDoubleClickMask = 1u << 25,
  XtOtherMessageMask = 1u << 26
};

// Modifier and button bits of the event state.
enum {
  ShiftMask = 1,
  ControlMask = 4,
  Mod1Mask = 8,
  Button1Mask = 0x100,
  Button2Mask = 0x200,
  Button3Mask = 0x400
};

// The Win32 message an event was made from.
struct XtWin32Message {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  int x, y; // cursor, screen coordinates
};

#define XT_EVENT_HEADER \
  int type;             \
  uint32_t serial;      \
  int send_event;       \
  Display *display;     \
  Window window;        \
  XtWin32Message msg

struct XAnyEvent {
  XT_EVENT_HEADER;
};
struct XKeyEvent {
  XT_EVENT_HEADER;
  Window root, subwindow;
  Time time;
  int x, y, x_root, y_root;
  unsigned state, keycode;
  int same_screen;
};
struct XButtonEvent {
  XT_EVENT_HEADER;
  Window root, subwindow;
  Time time;
  int x, y, x_root, y_root;
  unsigned state, button;
  int same_screen;
};
struct XMotionEvent {
  XT_EVENT_HEADER;
  Window root, subwindow;
  Time time;
  int x, y, x_root, y_root;
  unsigned state;
  char is_hint;
  int same_screen;
};
struct XFocusChangeEvent {
  XT_EVENT_HEADER;
  int mode, detail;
};
struct XExposeEvent {
  XT_EVENT_HEADER;
  int x, y, width, height, count;
};
struct XCreateWindowEvent {
  XT_EVENT_HEADER;
  Window window_created;
  int x, y, width, height, border_width, override_redirect;
};
struct XDestroyWindowEvent {
  XT_EVENT_HEADER;
  Window window_destroyed;
};
struct XMapEvent {
  XT_EVENT_HEADER;
  Window window_mapped;
  int from_configure;
};
struct XConfigureEvent {
  XT_EVENT_HEADER;
  Window event_window;
  int x, y, width, height, border_width;
  Window above;
  int override_redirect;
};

union XEvent {
  int type;
  XAnyEvent xany;
  XKeyEvent xkey;
  XButtonEvent xbutton;
  XMotionEvent xmotion;
  XFocusChangeEvent xfocus;
  XExposeEvent xexpose;
  XCreateWindowEvent xcreatewindow;
  XDestroyWindowEvent xdestroywindow;
  XMapEvent xmap; // also UnmapNotify
  XConfigureEvent xconfigure;
};

typedef void (*XtEventHandler)(Widget w, XtPointer closure, XEvent *event, Boolean *continue_to_dispatch);

struct XtEventHandlerRec {
  XtEventHandlerRec *next;
  XtEventHandler handler;
  EventMask mask;
  Boolean nonmaskable;
  XtPointer closure;
};

// --- Callbacks, protocols, timers -------------------------------------

typedef void (*XtCallbackProc)(Widget w, XtPointer closure, XtPointer call_data);

struct XtCallbackRec {
  XtCallbackRec *next;
  XtCallbackProc callback;
  XtPointer closure;
};
typedef XtCallbackRec *XtCallbackList;

struct XmAnyCallbackStruct {
  int reason;
  XEvent *event;
};

struct XtProtocolRec {
  XtProtocolRec *next;
  Atom atom;
  XtCallbackProc callback;
  XtPointer closure;
};

typedef void (*XtTimerCallbackProc)(XtPointer closure, XtIntervalId *id);

struct XtTimerRec {
  UINT_PTR timer_id; // Win32 timer id
  XtPointer closure;
  XtTimerCallbackProc callback;
  XtTimerRec *next;
};

// --- Class records ----------------------------------------------------

typedef int (*XtInitProc)(Widget w);
typedef void (*XtWidgetProc)(Widget w);
// Answer 0: not a resource of this class; else the changed bits.
typedef unsigned (*XtSetValuesFunc)(Widget w, void *part, XtResourceId id, XtArgVal value);
// Answer 0: not a resource of this class; 1: stored at the address.
typedef int (*XtGetValuesFunc)(Widget w, void *part, XtResourceId id, XtArgVal address);
typedef void (*XtRecomputeProc)(Widget w, void *part, unsigned changed);
typedef int (*XtRealizeProc)(Widget w);
typedef int (*XtEventProc)(Widget w, XEvent *event);
typedef XtGeometryResult (*XtQueryGeometryProc)(Widget w, XtWidgetGeometry *intention,
                                                XtWidgetGeometry *preferred);
typedef XtGeometryResult (*XtGeometryManagerProc)(Widget child, XtWidgetGeometry *request,
                                                  XtWidgetGeometry *reply);
typedef int (*XtUpdateProc)(Widget w, int code, Widget child);

struct _WidgetClassRec {
  const char *name;
  WidgetClass superclass;
  WidgetClass constraint_class;
  Cardinal part_size;
  XtInitProc initialize;
  XtWidgetProc destroy;
  XtSetValuesFunc set_values;
  XtGetValuesFunc get_values;
  XtRecomputeProc recompute;
  XtRealizeProc realize;
  XtEventProc event;
  XtWidgetProc resize;
  XtQueryGeometryProc query_geometry;
  XtGeometryManagerProc geometry_manager;
  XtUpdateProc update;
};

// Update codes of XtCallClassUpdate.
enum {
  XtUpdateInsertChild = 0,
  XtUpdateRemoveChild = 1,
  XtUpdateManage = 2,
  XtUpdateUnmanage = 3,
  XtUpdateInsensitive = 5,
  XtUpdateSensitive = 6,
  XtUpdatePopup = 7,
  XtUpdatePopdown = 8,
  XtUpdateFocusIn = 9,
  XtUpdateFocusOut = 10
};

struct XtClassPartEntry {
  WidgetClass widget_class;
  void *part;
  unsigned changed;
};

// One allocation: this record, the class-part table, the instance parts,
// the constraint part and the name.
struct _WidgetRec {
  char *name;
  WidgetClass widget_class;
  Widget parent;
  Widget popup_list;
  Widget next_popup;
  Cardinal num_popups;
  Widget first_child;
  Widget last_child;
  Widget next_sibling;
  Cardinal num_children;
  XtEventHandlerRec *event_handlers;
  XtAppContext app;
  XtArgVal accelerators;
  Boolean ancestor_sensitive;
  Pixel background;
  XtArgVal background_pixmap;
  XtArgVal border_color;
  XtArgVal border_pixmap;
  int border_width;
  Colormap colormap;
  int depth;
  XtCallbackList destroy_callbacks;
  XtProtocolRec *protocols;
  int height;
  Boolean initial_resources_persistent;
  Boolean mapped_when_managed;
  XtArgVal screen;
  Boolean sensitive;     // effective: own and every ancestor's
  Boolean own_sensitive; // the value last set for this widget
  Boolean traversal_on;
  Boolean tab_group;
  unsigned traversal_keys;
  XtArgVal translations;
  int width;
  int x;
  int y;
  XtArgVal insert_position;
  Widget *children_array;
  Widget focus_widget;
  unsigned pending_geometry;
  Boolean managed;
  Boolean mapped;
  Boolean realized;
  Boolean window_made;
  Window window;
  HWND saved_focus;
  Boolean being_destroyed;
  Widget prev_queued;
  Widget next_queued;
  uint16_t command_id;
  HMENU menu;
  Widget next_in_command_bucket;
  Widget next_in_menu_bucket;
  int previous_width; // size before a pending width or height change
  int previous_height;
  Cardinal entry_count;
  XtClassPartEntry *table;
};

#define XtName(w) ((w)->name)
#define XtParent(w) ((w)->parent)
#define XtClass(w) ((w)->widget_class)
#define XtWindow(w) ((w)->window)
#define XtIsRealized(w) ((w)->realized)
#define XtIsManaged(w) ((w)->managed)
#define XtIsSensitive(w) ((w)->sensitive)

// --- Drawing layer: displays, drawables, windows, pixmaps ---------------

// Platform flags of the start-up (copied into each display).
struct XtPlatform {
  HINSTANCE instance;
  HINSTANCE previous;
  int platform;  // 2 Windows NT, 1 Windows 95 family, 0 older
  int new_shell; // major version 4 or more
  HMODULE ctl3d;
  BOOL(WINAPI *Ctl3dRegister)(HINSTANCE);
  BOOL(WINAPI *Ctl3dUnregister)(HINSTANCE);
  BOOL(WINAPI *Ctl3dAutoSubclass)(HINSTANCE);
  BOOL(WINAPI *Ctl3dSubclassCtl)(HWND);
  HBRUSH(WINAPI *Ctl3dCtlColorEx)(UINT, WPARAM, LPARAM);
  BOOL(WINAPI *Ctl3dColorChange)(void);
};

typedef struct _XDrawable *Pixmap;
typedef struct _XDrawable *Drawable;
typedef HCURSOR Cursor;
typedef HFONT Font;

// The record behind every Window and Pixmap. All records are in one
// process-wide doubly linked list.
struct _XDrawable {
  HWND hwnd;             // none for a pixmap
  HBITMAP bitmap;        // pixmaps only
  Colormap colormap;     // the display's, copied at creation
  WNDPROC previous_proc; // DefWindowProc for class "X" and pixmaps; a control's own
  DWORD style;
  int menu_flag;         // the window has a menu bar
  char *class_name;      // Win32 class name
  GC last_gc;            // GC last applied to the drawable's context
  uint32_t last_gc_count; // its change count then
  Widget widget;         // a window's widget
  HBITMAP previous_bitmap; // a pixmap: what its memory context held before
  _XDrawable *prev, *next;
  Display *display;
  int is_x_class;        // class "X" window
};

// Window attributes of XCreateWindow: X's bits, then the Win32 ones.
enum : unsigned long {
  CWBackPixmap = 0x1,
  CWBackPixel = 0x2,
  CWBorderPixmap = 0x4,
  CWBorderPixel = 0x8,
  CWBitGravity = 0x10,
  CWWinGravity = 0x20,
  CWBackingStore = 0x40,
  CWBackingPlanes = 0x80,
  CWBackingPixel = 0x100,
  CWOverrideRedirect = 0x200,
  CWColormap = 0x2000,
  CWCursor = 0x4000,
  XtWABackPixel = CWBackPixel,
  XtWAClassName = 0x8000,
  XtWATitle = 0x10000,
  XtWAStyle = 0x20000,
  XtWAExStyle = 0x40000,
  XtWAControlId = 0x80000, // also the menu handle of a top-level window
  XtWAFont = 0x100000
};
// Kept in a class "X" window's user-data slot.
struct XSetWindowAttributes {
  Pixmap background_pixmap;
  Pixel background_pixel;
  Pixmap border_pixmap;
  Pixel border_pixel;
  int bit_gravity;
  int win_gravity;
  int backing_store;
  uint32_t backing_planes;
  Pixel backing_pixel;
  int save_under;
  uint32_t event_mask;
  uint32_t do_not_propagate_mask;
  int override_redirect;
  Colormap colormap;
  Cursor cursor;
  const char *class_name;
  const char *title;
  DWORD style;
  DWORD ex_style;
  union {
    int control_id;
    HMENU menu;
  };
  HBRUSH background_brush; // derived from background_pixel
  HFONT font;
};

// Palette-backed colormap of a palette device.
struct _XColormap {
  HPALETTE palette;
  uint32_t *pixels; // 2^depth entries: palette RGB | 0x01000000 when in use
  LOGPALETTE *logical;
  int size;
};
#define XT_PIXEL_IN_USE 0x01000000u
#define XT_PALETTE_PIXEL 0x01000000u

struct XCharStruct {
  int16_t lbearing, rbearing, width, ascent, descent;
  int16_t attributes;
};
struct XFontProp {
  Atom name;
  uintptr_t card32; // atom 1: the font name (a char pointer)
};
// One allocation with its per-character array, widths and property.
struct XFontStruct {
  void *ext_data;
  Font fid;
  unsigned direction;
  unsigned min_char_or_byte2, max_char_or_byte2;
  unsigned min_byte1, max_byte1;
  int all_chars_exist;
  unsigned default_char;
  int n_properties;
  XFontProp *properties;
  XCharStruct min_bounds, max_bounds, avg_bounds;
  XCharStruct *per_char;
  int ascent, descent;
  Display *display;
  int *widths;
};
#define XA_FONT_NAME 1

// One per opened device.
struct _XDisplay {
  char *name;
  HDC dc;
  XtPlatform platform; // the start-up's platform block
  void *reserved;
  XFontStruct *default_font;
  Visual *default_visual; // &visual
  Window root;            // &root_record
  int depth;
  int default_screen;
  Colormap colormap; // none without a palette
  XtAppContext app;
  XtCacheEntry *pens;
  XtCacheEntry *brushes;
  Visual visual;
  _XDrawable root_record;
  int width, height;   // screen size
  int own_dc;          // the context was made by XOpenDisplay
  HFONT previous_font; // the context's font before the default font
  HGDIOBJ previous_pen, previous_brush; // the context's own, given back at close
};

struct XWindowChanges {
  int x, y, width, height, border_width;
  Window sibling;
  int stack_mode;
};

struct XGCValues {
  int function;
  uint32_t plane_mask;
  Pixel foreground;
  Pixel background;
  int line_width;
  int line_style;
  int cap_style;
  int join_style;
  int fill_style;
  int fill_rule;
  int arc_mode;
  Pixmap tile;
  Pixmap stipple;
  int ts_x_origin;
  int ts_y_origin;
  Font font; // XGetGCValues stores the font structure (XFontStruct *) here
  int subwindow_mode;
  int graphics_exposures;
  int clip_x_origin;
  int clip_y_origin;
  Pixmap clip_mask;
  int dash_offset;
  char dashes;
};

struct XRectangle {
  int16_t x, y;
  uint16_t width, height;
};

enum { Complex = 0, Nonconvex = 1, Convex = 2 };
enum { CoordModeOrigin = 0, CoordModePrevious = 1 };
enum { XC_arrow = 2, XC_crosshair = 34, XC_watch = 150, XC_clock = 26 };

// Displays. A name "#<n>" opens on the existing device context whose handle
// is the pointer-width unsigned decimal n (closing keeps that context).
Display *XOpenDisplay(const char *name);
void XCloseDisplay(Display *display);
// The "#<n>" name of a device context (buffer of at least 24 characters).
char *XtDisplayNameOfDC(HDC dc, char *buffer);
Visual *XDefaultVisual(Display *display, int screen);
int XDefaultScreen(Display *display);
int XDefaultDepth(Display *display, int screen);
Colormap XDefaultColormap(Display *display, int screen);
Window XDefaultRootWindow(Display *display);
void XSync(Display *display, int discard);
void XGrabServer(Display *display);
void XUngrabServer(Display *display);
void XFlush(Display *display = nullptr);
void XBell(Display *display, int duration);
int XtOpenDisplayCount(void);

// Drawables.
Window XNewDrawable(Display *display, HWND hwnd);
void XFreeDrawable(Window drawable);
Window XDrawableOfHwnd(HWND hwnd);
Window XtDrawableOfWindow(HWND hwnd); // same as XDrawableOfHwnd
HWND XtWindowHandle(Window window);
// The window's attribute block (class "X" windows), or none.
XSetWindowAttributes *XtWindowAttributes(Window window);
HBRUSH XtDrawableBackgroundBrush(Window window);
// The Win32 palette of a colormap, or none.
HPALETTE XtColormapPalette(Colormap colormap);

// A Win32 window as a drawable; none on failure. Native controls (a class
// name other than "X") are subclassed with XtWndProc.
Window XCreateWindow(Display *display, Window parent, int x, int y, int width, int height, int border_width,
                     int depth, unsigned window_class, Visual *visual, unsigned long mask,
                     XSetWindowAttributes *attributes);
Window XCreateSimpleWindow(Display *display, Window parent, int x, int y, int width, int height,
                           int border_width, Pixel border, Pixel background);
void XDestroyWindow(Display *display, Window window);
void XDestroyDrawableRec(Window window);
int XChangeWindowAttributes(Display *display, Window window, unsigned long mask,
                            XSetWindowAttributes *attributes);
void XSelectInput(Display *display, Window window, uint32_t mask);
void XMapWindow(Display *display, Window window);
void XUnmapWindow(Display *display, Window window);
void XMoveWindow(Display *display, Window window, int x, int y);
void XResizeWindow(Display *display, Window window, int width, int height);
void XConfigureWindow(Display *display, Window window, unsigned mask, XWindowChanges *changes);
int XGetGeometry(Display *display, Drawable drawable, Window *root, int *x, int *y, unsigned *width,
                 unsigned *height, unsigned *border, unsigned *depth);
void XWindowFrameRect(Window window, RECT *rect, int menu_flag);
Pixmap XCreatePixmap(Display *display, Drawable drawable, unsigned width, unsigned height, unsigned depth);
void XFreePixmap(Display *display, Pixmap pixmap);
Pixmap XCreateIconPixmap(Display *display, Drawable drawable, int icon, Pixel background);
Pixmap XCreateBitmapFromData(Display *display, Drawable drawable, const char *data, unsigned width,
                             unsigned height);
Cursor XCreateFontCursor(Display *display, unsigned shape);

// Device-context cache.
HDC XGetDrawableDC(Drawable drawable);
HDC XGetDrawableDCAndGC(Drawable drawable, GC *gc);
void XReleaseDrawableDC(Drawable drawable, HDC dc);
void XFreeDrawableDC(Drawable drawable, HDC dc);
void XSetDrawableDC(Drawable drawable, HDC dc);
void XSetDrawableDCGC(Drawable drawable, HDC dc, GC gc);

// Drawing.
void XClearArea(Display *display, Window window, int x, int y, unsigned width, unsigned height,
                int exposures);
void XClearWindow(Display *display, Window window);
void XCopyArea(Display *display, Drawable source, Drawable destination, GC gc, int src_x, int src_y,
               unsigned width, unsigned height, int dest_x, int dest_y);
void XDrawLine(Display *display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2);
void XDrawRectangle(Display *display, Drawable drawable, GC gc, int x, int y, unsigned width, unsigned height);
void XFillRectangle(Display *display, Drawable drawable, GC gc, int x, int y, unsigned width, unsigned height);
void XDrawArc(Display *display, Drawable drawable, GC gc, int x, int y, unsigned width, unsigned height,
              int angle1, int angle2);
void XFillArc(Display *display, Drawable drawable, GC gc, int x, int y, unsigned width, unsigned height,
              int angle1, int angle2);
void XFillPolygon(Display *display, Drawable drawable, GC gc, XPoint *points, int count, int shape, int mode);
void XFillPolygons(Display *display, Drawable drawable, GC gc, XPoint *points, int *counts, int polygons,
                   int shape, int mode);
void XDrawString(Display *display, Drawable drawable, GC gc, int x, int y, const char *text, int length);
void XDrawImageString(Display *display, Drawable drawable, GC gc, int x, int y, const char *text, int length);
typedef struct _XFontSet *XFontSet;
void XmbDrawString(Display *display, Drawable drawable, XFontSet set, GC gc, int x, int y, const char *text,
                   int length);
void XPutImage(Display *display, Drawable drawable, GC gc, XImage *image, int src_x, int src_y, int dest_x,
               int dest_y, unsigned width, unsigned height);

// --- Graphics contexts and colours ----------------------------------------

GC XCreateGC(Display *display, Drawable drawable, unsigned long mask, XGCValues *values);
void XFreeGC(Display *display, GC gc);
void XChangeGC(Display *display, GC gc, unsigned long mask, XGCValues *values);
void XCopyGC(Display *display, GC source, unsigned long mask, GC destination);
int XGetGCValues(Display *display, GC gc, unsigned long mask, XGCValues *values);
void XSetFont(Display *display, GC gc, Font font);
// The drawable's context with the GC applied, or none.
HDC XGCToDC(Display *display, Drawable drawable, GC gc);
HPEN XCachedPen(Display *display, Pixel pixel, int style);
HBRUSH XCachedBrush(Display *display, Pixel pixel, int style);

int XAllocColor(Display *display, Colormap colormap, XColor *color);
void XQueryColors(Display *display, Colormap colormap, XColor *colors, int count);
void XQueryColor(Display *display, Colormap colormap, XColor *color);
void XFreeColors(Display *display, Colormap colormap, Pixel *pixels, int count, uint32_t planes);
int XParseColor(Display *display, Colormap colormap, const char *spec, XColor *color);
// Parses and allocates; 1 with *pixel set, 0 for an unknown colour.
int XtAllocNamedPixel(Display *display, const char *spec, Pixel *pixel);
// The COLORREF a pixel value stands for.
COLORREF XtPixelRGB(Display *display, Pixel pixel);

// --- Fonts, font lists and compound strings -------------------------------

// The logical font a name describes (a static record, overwritten by the
// next call).
LOGFONTA *XParseFontName(Display *display, const char *name);
Font XLoadFontHandle(Display *display, const char *name);
void XReleaseFontHandle(Display *display, Font font);
// References held on a cached handle (0 when not cached).
int XtFontHandleReferences(Display *display, Font font);
XFontStruct *XQueryFont(Display *display, Font font);
XFontStruct *XLoadQueryFont(Display *display, const char *name);
void XFreeFont(Display *display, XFontStruct *font);
void XFreeFontInfo(char **names, XFontStruct *info, int count);
int XGetFontProperty(XFontStruct *font, Atom atom, uintptr_t *value);
void XTextExtents(XFontStruct *font, const char *text, int length, int *direction, int *ascent, int *descent,
                  XCharStruct *overall);
int XTextWidth(XFontStruct *font, const char *text, int length);
struct XFontSetExtents {
  XRectangle max_ink_extent, max_logical_extent;
};
int XmbTextExtents(XFontSet set, const char *text, int length, XRectangle *ink, XRectangle *logical);
XFontSetExtents *XExtentsOfFontSet(XFontSet set);
int XFontsOfFontSet(XFontSet set, XFontStruct ***fonts, char ***names);
void XmSetWidgetFont(Widget w, XFontStruct *font);

enum { XmFONT_IS_FONT = 0, XmFONT_IS_FONTSET = 1 };
typedef int XmFontType;
struct XmFontListEntryRec {
  char *tag; // the tag text at the end of the entry
  XmFontType type;
  XFontStruct *font;
  int loaded; // the entry made its font structure and frees it
  Display *display;
  char tag_text[1];
};
typedef XmFontListEntryRec *XmFontListEntry;
struct XmFontListRec {
  Cardinal count;
  Cardinal reserved;
  XmFontListEntry entries[1];
};
typedef XmFontListRec *XmFontList;
struct XmFontListContextRec {
  XmFontList list;
  Cardinal next;
};
typedef XmFontListContextRec *XmFontContext;

XmFontListEntry XmFontListEntryCreate(const char *tag, XmFontType type, XtPointer font);
XmFontListEntry XmFontListEntryLoad(Display *display, const char *name, XmFontType type, const char *tag);
XmFontListEntry XmFontListEntryCopy(XmFontListEntry entry);
void XmFontListEntryFree(XmFontListEntry *entry);
XtPointer XmFontListEntryGetFont(XmFontListEntry entry, XmFontType *type);
char *XmFontListEntryGetTag(XmFontListEntry entry);
XmFontList XmFontListAppendEntry(XmFontList list, XmFontListEntry entry);
XmFontList XmFontListCopy(XmFontList list);
void XmFontListFree(XmFontList list);
XmFontList XmFontListRemoveEntry(XmFontList list, XmFontListEntry entry);
int XmFontListInitFontContext(XmFontContext *context, XmFontList list);
XmFontListEntry XmFontListNextEntry(XmFontContext context);
int XmFontListGetNextFont(XmFontContext context, char **tag, XFontStruct **font);
void XmFontListFreeFontContext(XmFontContext context);
XFontStruct *XmFontListGetDefaultFont(XmFontList list);
XFontStruct *XmFontListFontOfTag(XmFontList list, const char *tag, int tag_length);

void XmStringExtent(XmFontList list, const unsigned char *string, Dimension *width, Dimension *height);
Dimension XmStringWidth(XmFontList list, const unsigned char *string);
Dimension XmStringHeight(XmFontList list, const unsigned char *string);
Dimension XmStringBaseline(XmFontList list, const unsigned char *string);
void XmStringDraw(Display *display, Window window, XmFontList list, const unsigned char *string, GC gc,
                  Position x, Position y, Dimension width, unsigned char alignment, unsigned char direction,
                  XRectangle *clip);
void XmStringDrawImage(Display *display, Window window, XmFontList list, const unsigned char *string, GC gc,
                       Position x, Position y, Dimension width, unsigned char alignment,
                       unsigned char direction, XRectangle *clip);

// --- Text through Win32's wide calls ----------------------------------------
//
// Text stays the bytes its file or catalogue holds. Where it reaches GDI or
// a control it is turned into UTF-16 and goes through the W call: bytes
// that are valid UTF-8 with a character beyond ASCII are read as UTF-8, any
// other bytes as the A call would read them (the font's code page in a
// device context, the ANSI code page in a control), so 1252 and Shift-JIS
// catalogue texts show as before. Text read back from a control is turned
// into UTF-8 or into the ANSI code page, as the caller's text is.

// The code page GDI's A calls read text in on dc (its font's character set).
unsigned XtCodePageOfDC(HDC dc);
// The UTF-16 of text[0..length) (codepage 0: the ANSI code page).
std::u16string XtWideText(const char *text, int length, unsigned codepage);
// 1 when text[0..length) is UTF-8 with a character beyond ASCII.
int XtTextIsUtf8(const char *text, int length);
// The bytes of UTF-16 text: UTF-8 when utf8, else the ANSI code page.
std::string XtBytesOfWide(const WCHAR *text, size_t length, int utf8);
// Text drawn and measured on dc through TextOutW, ExtTextOutW and
// GetTextExtentPoint32W.
BOOL XtTextOut(HDC dc, int x, int y, const char *text, int length);
BOOL XtExtTextOut(HDC dc, int x, int y, UINT options, const RECT *box, const char *text, int length);
BOOL XtTextExtent(HDC dc, const char *text, int length, SIZE *size);
// How many characters of text the font selected in dc has no glyph for.
int XtMissingGlyphs(HDC dc, const std::u16string &text);
// The same for text shown in a control, in the font it draws with. A
// system control given a text its font lacks glyphs of (XtSetControlText,
// XtSendControlString) takes the font XtGlyphFont draws that text in.
int XtControlMissingGlyphs(HWND hwnd, const std::u16string &text);

// For as long as it lives, a font that has the glyphs of text selected in
// dc when the one selected there lacks some (a raster font holds one code
// page; a printer's own font Latin alone): the same height, weight and
// slant in a TrueType face. Nothing changes when the font has them all.
class XtGlyphFont {
public:
  XtGlyphFont(HDC dc, const std::u16string &text);
  ~XtGlyphFont();
  XtGlyphFont(const XtGlyphFont &) = delete;
  XtGlyphFont &operator=(const XtGlyphFont &) = delete;

private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// A control's text set, a string of a list or combo box added or inserted
// (LB_ADDSTRING, LB_INSERTSTRING, CB_ADDSTRING, CB_INSERTSTRING), and the
// control's text read back: through the control's own procedure in
// UTF-16 for the system's controls, as bytes for the toolkit's own.
BOOL XtSetControlText(HWND hwnd, const char *text);
LRESULT XtSendControlString(HWND hwnd, UINT message, WPARAM wp, const char *text);
std::string XtControlText(HWND hwnd, int utf8);
// A message with wide strings to one of the system's controls, through its
// own procedure (0 for any other window).
LRESULT XtCallControlWide(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);
// The UTF-16 of a control's text (empty for the toolkit's own controls).
std::u16string XtControlWideText(HWND hwnd);

// Every text the drawing layer draws is told to the proc set here (the
// test hook's record): the window drawn in (none for a pixmap), the UTF-16
// drawn, its extent on the context, and the width the layout measured for
// it with the font structure (XTextWidth), -1 when it had none, and how
// many of its characters the font it was drawn with has no glyph for.
typedef void (*XtDrawnTextProc)(HWND hwnd, const std::u16string &text, int drawn_width, int layout_width,
                                int missing_glyphs);
void XtSetDrawnTextProc(XtDrawnTextProc proc);

// --- XPM pixmaps -----------------------------------------------------------

enum { XpmSuccess = 0, XpmColorError = 1, XpmOpenFailed = -1, XpmFileInvalid = -2, XpmNoMemory = -3,
       XpmColorFailed = -4 };
// What the toolkit's XPM readers take and give back (not libXpm's record).
struct XtXpmAttributes {
  Pixel none_pixel; // pixel of transparent ("None") colours
  unsigned width, height; // out
};
// Pixmap of an XPM file or built-in array; transparent pixels get
// none_pixel (the display's white when no attributes are given). No mask
// is made (*shape, when asked for, is none).
int XpmReadFileToPixmap(Display *display, Drawable drawable, const char *path, Pixmap *pixmap, Pixmap *shape,
                        XtXpmAttributes *attributes);
int XpmCreatePixmapFromData(Display *display, Drawable drawable, char **data, Pixmap *pixmap, Pixmap *shape,
                            XtXpmAttributes *attributes);

// --- Start-up and application context ---------------------------------

int PASCAL WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdline, int show);
// Windowed programs are linked with --wrap=main: Wine's start-up code then
// enters the shared start (misc/wlentry.cpp), which calls WinMain, and
// WinMain calls the program's main.
void XInitCtl3d(HINSTANCE instance, HINSTANCE previous);
// Registers the window class "X" (WinMain does this for the program).
ATOM XtRegisterWindowClass(HINSTANCE instance);
const XtPlatform *XtGetPlatform(void);

struct XrmOptionDescRec;
Widget XtAppInitialize(XtAppContext *app, const char *application_class, XrmOptionDescRec *options,
                       Cardinal num_options, int *argc, char **argv, String *fallback, ArgList args,
                       Cardinal num_args);
Widget XtVaAppInitialize(XtAppContext *app, const char *application_class, XrmOptionDescRec *options,
                         Cardinal num_options, int *argc, char **argv, String *fallback, ...);
Widget XtAppCreateShell(const char *name, const char *class_name, WidgetClass widget_class,
                        Display *display, ArgList args, Cardinal num_args);
Widget XtVaAppCreateShell(const char *name, const char *class_name, WidgetClass widget_class,
                          Display *display, ...);
Display *XtOpenDisplay(XtAppContext app, ...);
XtAppContext XtCreateApplicationContext(void);
void XtDestroyApplicationContext(XtAppContext app);
void XtToolkitInitialize(void);
void XtSetLanguageProc(XtAppContext app, void *proc, XtPointer closure);

struct _XtAppStruct {
  Display *display;
  Widget top_widget;
  XtTimerRec *timers;
  int top_level_count;
};

// --- Event loop -------------------------------------------------------

int XtAppPending(XtAppContext app);
int XtAppPeekEvent(XtAppContext app, XEvent *event);
void XtAppNextEvent(XtAppContext app, XEvent *event);
int XtDispatchEvent(XEvent *event);
void XtAppProcessEvent(XtAppContext app, unsigned mask);
[[noreturn]] void XtAppMainLoop(XtAppContext app);
[[noreturn]] void XtAppExit(XtAppContext app, int code);

// Dispatch depth: above 0 while callbacks, protocol callbacks or handlers
// run; XtDestroyWidget then only marks and queues.
int XtDispatchDepth(void);
void XtEnterDispatch(void);
void XtLeaveDispatch(void);

// --- Event handlers ---------------------------------------------------

void XtAddEventHandler(Widget w, EventMask mask, Boolean nonmaskable, XtEventHandler proc, XtPointer closure);
void XtRemoveEventHandler(Widget w, EventMask mask, Boolean nonmaskable, XtEventHandler proc,
                          XtPointer closure);
Boolean XtDispatchEventToHandlers(Widget w, XEvent *event);

// --- Accelerators -----------------------------------------------------

// Shell part of a shell (its first fields as Part of the Shell class).
struct XtShellPart {
  Boolean allow_shell_resize;
  XtArgVal create_popup_child_proc;
  char *geometry;
  Boolean override_redirect;
  XtCallbackList popdown_callbacks;
  XtCallbackList popup_callbacks;
  Boolean save_under;
  XtArgVal visual;
  XtAccelList accel;
  HACCEL accel_table;
};

void XtAddAccelerator(Widget w, const char *text);
void XtRemoveAccelerator(Widget w, const char *text);
int XtParseAccelerator(ACCEL *entry, Widget w, const char *text);
HACCEL XtShellAcceleratorTable(Widget w);
XtShellPart *XtFindShellPart(Widget w);

// --- Keys -------------------------------------------------------------

int XLookupString(XKeyEvent *event, char *buffer, int length, KeySym *keysym, void *status);
KeySym XLookupKeysym(XKeyEvent *event, int index);

// --- Messages ---------------------------------------------------------

#define XT_MESSAGE_SIZE 512
void XtSetOperationName(const char *name);
char *XtMessagePrefix(Widget w);
void XtFormatWarning(Widget w, const char *format, ...);
[[noreturn]] void XtFatalError(Widget w, const char *format, ...);
// The text of the last warning (kept in the message buffer, not shown).
const char *XtLastMessage(void);
#define XT_FATAL_TITLE "Dendrava - Widget Fatal Error"

// --- Window procedures ------------------------------------------------

LRESULT CALLBACK XtWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK XtControlWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Fills header and body of an event from its msg fields (type 1 on entry
// marks an event built in the window procedure); returns the drawable of
// the event's window, none when the window's rectangle cannot be read.
Window XEventFromMessage(XEvent *event);
HPALETTE XtCreateDIBPalette(const BITMAPINFOHEADER *header);

// --- Widgets ----------------------------------------------------------

Widget XtCreateWidget(const char *name, WidgetClass widget_class, Widget parent, ArgList args, Cardinal n);
Widget XtVaCreateWidget(const char *name, WidgetClass widget_class, Widget parent, ...);
Widget XtCreateManagedWidget(const char *name, WidgetClass widget_class, Widget parent, ArgList args,
                             Cardinal n);
Widget XtVaCreateManagedWidget(const char *name, WidgetClass widget_class, Widget parent, ...);
Widget XtVaCreateArgsWidget(const char *name, WidgetClass widget_class, Widget parent, ArgList args,
                            Cardinal n, ...);
Widget XtCreatePopupShell(const char *name, WidgetClass widget_class, Widget parent, ArgList args, Cardinal n);
Widget XtVaCreatePopupShell(const char *name, WidgetClass widget_class, Widget parent, ...);
Widget XtCreateWidgetRec(WidgetClass widget_class, Widget parent, const char *name, int popup, va_list *va,
                         ArgList args, Cardinal n, XtAppContext app);

void *XtClassPart(Widget w, const char *class_name);
void *XtGetClassPart(Widget w, const char *class_name, ...);
void *XtFindClassPart(Widget w, const char *class_name);
int XtIsSubclass(Widget w, WidgetClass widget_class);
void XtCheckSubclass(Widget w, WidgetClass widget_class, const char *message);
Widget XtFindAncestorOfClass(Widget w, WidgetClass widget_class, ...);
int XtCallClassUpdate(Widget w, int code, Widget child);

Widget XtNameToWidget(Widget w, const char *pattern);
const char *XtWidgetFullName(Widget w);
XtAppContext XtWidgetToApplicationContext(Widget w);
// The Win32 window handle behind a widget, or none.
HWND XtWidgetHwnd(Widget w);
Window XtWindowOfWidget(Widget w);
int XtManagedChildIndex(Widget parent, Widget child);
int XtManagedInsertIndex(Widget parent, Widget child);

void XtManageChild(Widget w);
void XtManageChildren(Widget *widgets, Cardinal n);
void XtUnmanageChild(Widget w);
void XtUnmanageChildren(Widget *widgets, Cardinal n);
void XtChangeManagedSet(Widget *widgets, Cardinal n, int code);
void XtMapWidget(Widget w);
void XtUnmapWidget(Widget w);
void XtSetMappedWhenManaged(Widget w, Boolean flag);
void XtSetSensitive(Widget w, Boolean flag);
void XtPropagateSensitive(Widget w);

void XtRealizeWidget(Widget w);
void XtUnrealizeWidget(Widget w);
int XtRealizeWindowOf(Widget w);
void XtCreateWindow(Widget w, unsigned window_class, void *visual, unsigned long mask,
                    XSetWindowAttributes *attributes);
int XtCreateMSWindow(Widget w, const char *win32_class, DWORD style);
// The same with a window text other than the name and a font (each may be
// none).
int XtCreateMSWindowText(Widget w, const char *win32_class, DWORD style, const char *title, HFONT font);
// Window-subclass switch (on by default; "-kb" turns it off).
void XtSetWindowSubclassing(int on);
int XtWindowSubclassing(void);

void XtMoveWidget(Widget w, Position x, Position y);
void XtResizeWidget(Widget w, Dimension width, Dimension height, Dimension border_width);
void XtConfigureWidget(Widget w, Position x, Position y, Dimension width, Dimension height,
                       Dimension border_width);
void XtResizeWindow(Widget w);
XtGeometryResult XtMakeGeometryRequest(Widget w, XtWidgetGeometry *request, XtWidgetGeometry *reply);
XtGeometryResult XtMakeResizeRequest(Widget w, Dimension width, Dimension height, Dimension *width_return,
                                     Dimension *height_return);
XtGeometryResult XtQueryGeometry(Widget w, XtWidgetGeometry *intention, XtWidgetGeometry *preferred);
// Asks w's parent for w's preferred size, taking its compromise once.
XtGeometryResult XtMakePreferredResizeRequest(Widget w);

void XtPopup(Widget shell, int grab);
void XtPopdown(Widget shell);
void XtDestroyWidget(Widget w);
Widget XtPhase2Destroy(Widget w);
Widget XtDestroyHandlers(Widget w);
void XtUnlinkAndFree(Widget w);
void XtMarkBeingDestroyed(Widget w);
void XtPhase2DestroyUnlink(Widget w);
int XtIsPopupOf(Widget w);

unsigned XtNewCommandId(Widget w);
void XtAddCommandId(Widget w, unsigned id);
void XtRemoveCommandId(Widget w);
Widget XtWidgetOfCommandId(unsigned id);
void XtAddMenuHandle(Widget w, HMENU menu);
void XtRemoveMenuHandle(Widget w);
Widget XtWidgetOfMenu(HMENU menu);

char *XtNewString(const char *text);
void XtFree(void *memory);
void *XtCalloc(size_t count, size_t size);

// --- Resources, callbacks, timers -------------------------------------

void XtSetValues(Widget w, ArgList args, Cardinal n);
void XtVaSetValues(Widget w, ...);
void XtGetValues(Widget w, ArgList args, Cardinal n);
void XtVaGetValues(Widget w, ...);
int XtSetResource(Widget w, const Arg *arg);
int XtGetResource(Widget w, const Arg *arg);
int XtRecompute(Widget w);
// Helpers of set/get-values operations.
void XtStoreInt(XtArgVal address, int value);
void XtStorePointer(XtArgVal address, const void *value);
void XtReplaceString(char **slot, XtArgVal value);
void XtWarnReadOnly(Widget w, XtResourceId id);

XtCallbackRec *XtAddCallback(Widget w, XtResourceId id, XtCallbackProc proc, XtPointer closure);
void XtCallCallbackList(Widget w, XtCallbackList list, XtPointer call_data);
void XtCallCallbacks(Widget w, XtResourceId id, XtPointer call_data);
void XtRemoveCallback(Widget w, XtResourceId id, XtCallbackProc proc, XtPointer closure);
void XtRemoveAllCallbacks(Widget w, XtResourceId id);
void XtVaRemoveAllCallbacks(Widget w, ...);
// Frees a list directly (class destroy operations).
void XtFreeCallbackList(XtCallbackList *list);
int XtHasCallbacks(Widget w, XtResourceId id);

XtProtocolRec *XmAddWMProtocolCallback(Widget shell, Atom atom, XtCallbackProc proc, XtPointer closure);
XtProtocolRec *XmAddProtocolCallbackEntry(Widget shell, Atom atom, XtCallbackProc proc, XtPointer closure);
int XmCallWMProtocolCallbacks(Widget shell, Atom atom);
void XmFreeWMProtocolCallbacks(Widget shell);
Atom XmInternAtom(Display *display, const char *name, Boolean only_if_exists);
Atom XInternAtom(Display *display, const char *name, Boolean only_if_exists);

XtIntervalId XtAppAddTimeOut(XtAppContext app, unsigned long interval, XtTimerCallbackProc proc,
                             XtPointer closure);
void XtRemoveTimeOut(XtIntervalId id);
void *XtParseTranslationTable(const char *text);

// --- Base classes ------------------------------------------------------

extern WidgetClass coreWidgetClass;
extern WidgetClass compositeWidgetClass;
extern WidgetClass shellWidgetClass;
extern WidgetClass wmShellWidgetClass;
extern WidgetClass vendorShellWidgetClass;
extern WidgetClass topLevelShellWidgetClass;
extern WidgetClass applicationShellWidgetClass;

struct XmFontListRec;

// WMShell part, fields in resource order.
struct XtWMShellPart {
  int base_height, base_width, height_inc;
  XtArgVal icon_mask;
  struct _XDrawable *icon_pixmap;
  XtArgVal icon_window;
  int icon_x, icon_y, initial_state;
  Boolean input;
  int max_aspect_x, max_aspect_y, max_height, max_width;
  int min_aspect_x, min_aspect_y, min_height, min_width;
  char *title;
  XtArgVal title_encoding;
  Boolean transient;
  Boolean waitforwm;
  int width_inc;
  XtArgVal window_group;
  int win_gravity;
  int wm_timeout;
};
struct XtVendorShellPart {
  XmFontListRec *button_font_list, *default_font_list, *label_font_list, *text_font_list;
  unsigned char audible_warning;
  unsigned char delete_response; // 0 destroy, 1 unmap, 2 do nothing
  char *input_method;
  unsigned char keyboard_focus_policy;
  int mwm_decorations, mwm_functions, mwm_input_mode;
  char *mwm_menu;
  char *preedit_type;
  unsigned char shell_unit_type;
  Boolean use_async_geometry;
};
struct XtTopLevelShellPart {
  Boolean iconic;
  char *icon_name;
  XtArgVal icon_name_encoding;
};
struct XtApplicationShellPart {
  int argc;
  char **argv;
};
enum { XmDESTROY = 0, XmUNMAP = 1, XmDO_NOTHING = 2 };


// --- Motif base classes and more shells ----------------------------------

#include "xmlogic.h"

extern WidgetClass constraintWidgetClass;
extern WidgetClass xmPrimitiveWidgetClass;
extern WidgetClass xmManagerWidgetClass;
extern WidgetClass overrideShellWidgetClass;
extern WidgetClass xmMenuShellWidgetClass;
extern WidgetClass transientShellWidgetClass;
extern WidgetClass xmDialogShellWidgetClass;

struct XmPrimitivePart {
  Pixel bottom_shadow_color;
  XtArgVal bottom_shadow_pixmap;
  Pixel foreground;
  Pixel highlight_color;
  XtArgVal highlight_pixmap;
  Pixel top_shadow_color;
  XtArgVal top_shadow_pixmap;
  int navigation_type;
  int highlight_thickness;
  int shadow_thickness;
  Boolean highlight_on_enter;
  unsigned char unit_type;
  XtPointer user_data;
  XtCallbackList help_callbacks;
};
struct XmManagerPart {
  Pixel bottom_shadow_color;
  XtArgVal bottom_shadow_pixmap;
  Pixel foreground;
  Pixel highlight_color;
  XtArgVal highlight_pixmap;
  Widget initial_focus;
  int navigation_type;
  int shadow_thickness;
  int string_direction;
  Pixel top_shadow_color;
  XtArgVal top_shadow_pixmap;
  unsigned char unit_type;
  XtPointer user_data;
  XtCallbackList help_callbacks;
};
struct XtTransientShellPart {
  Widget transient_for;
};
struct XmMenuShellPart {
  XmFontListRec *button_font_list, *default_font_list, *label_font_list;
};
// Not a resource part: what a dialog shell keeps while it is shown.
struct XmDialogShellPart {
  Widget disabled_shell; // the parent shell it disabled, while shown
  Boolean modal_on;      // its modality is switched on
};

XmPrimitivePart *XmPrimitivePartOf(Widget w);
XmManagerPart *XmManagerPartOf(Widget w);

Widget XmCreateDialogShell(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateMenuShell(Widget parent, const char *name, ArgList args, Cardinal n);

// Switches a dialog shell's modality on (shown) or off (hidden) by the
// dialogStyle of its first child (read as a resource: the bulletin board's):
// 1 and 5 modeless, 2 every shell of the program, others the parent shell.
void XmDialogShellModality(Widget shell, int shown);

// Esc in a dialog presses its Cancel button, as desktop dialogs do: the
// Cancel button of the innermost box holding w (a message or selection
// box's own, or a bulletin board's cancelButton) when it is managed and
// sensitive, else none (then Esc does nothing in the dialog). A shell's
// own widgets are not in a dialog.
Widget XmDialogCancelButton(Widget w);
// Presses that button for the key event (its activate callbacks, reason
// XmCR_ACTIVATE); 1 when there was one to press.
int XmDialogEscape(Widget w, XEvent *event);

// Callback reasons of the toolkit.
enum {
  XmCR_ACTIVATE = 0,
  XmCR_CASCADING = 1,
  XmCR_EXPOSE = 2,
  XmCR_INPUT = 3,
  XmCR_RESIZE = 4,
  XmCR_ARM = 5,
  XmCR_DISARM = 6,
  XmCR_BROWSE_SELECT = 8,
  XmCR_DEFAULT_ACTION = 9,
  XmCR_EXTENDED_SELECT = 10,
  XmCR_MULTIPLE_SELECT = 11,
  XmCR_SINGLE_SELECT = 12,
  XmCR_CANCEL = 13,
  XmCR_OK = 14,
  XmCR_APPLY = 23,
  XmCR_FOCUS = 30,
  XmCR_LOSING_FOCUS = 31,
  XmCR_MODIFYING_TEXT_VALUE = 34,
  XmCR_HELP = 36,
  XmCR_MAP = 37,
  XmCR_UNMAP = 38
};
// Event type a label or scale turns a ConfigureNotify into, so that no
// later class event operation takes it for one.
enum { XtConfigureHandled = 37 };

// --- Keyboard traversal and focus --------------------------------------------

int XmProcessTraversal(Widget w, int direction);
int XmSetFocusWidget(Widget w);
Widget XmTabGroupOf(Widget w);
Widget XmShellChildOf(Widget w);
Widget XmTraversalNext(Widget root, Widget w);
Widget XmTraversalPrev(Widget root, Widget w);
Widget XmPrevSibling(Widget w);
int XmIsTraversable(Widget w);
Widget XmNearestInDirection(Widget w, int direction);
void XmUpdateDisplay(Widget w);
// Forgets a widget that is being destroyed wherever traversal remembers it.
void XmForgetFocusWidget(Widget w);



// --- Labels and buttons -------------------------------------------------------

extern WidgetClass xmLabelWidgetClass;
extern WidgetClass xmLabelGadgetClass;
extern WidgetClass xmPushButtonWidgetClass;
extern WidgetClass xmPushButtonGadgetClass;
extern WidgetClass xmCascadeButtonWidgetClass;
extern WidgetClass xmCascadeButtonGadgetClass;
extern WidgetClass xmToggleButtonWidgetClass;
extern WidgetClass xmToggleButtonGadgetClass;
extern WidgetClass xmDrawnButtonWidgetClass;
extern WidgetClass xmSeparatorWidgetClass;
extern WidgetClass xmSeparatorGadgetClass;

enum { XmALIGNMENT_BEGINNING = 0, XmALIGNMENT_CENTER = 1, XmALIGNMENT_END = 2 };
enum { XmSTRING = 0, XmPIXMAP = 1 };
// Pending-geometry bit: the label's size is to be recomputed.
enum { XmLabelRecomputeSize = 0x20 };

struct XmLabelPart {
  char *accelerator;
  XmString accelerator_text;
  unsigned char alignment;
  XmFontList font_list;
  Pixmap label_insensitive_pixmap;
  Pixmap label_pixmap;
  XmString label_string;
  unsigned char label_type;
  int margin_bottom, margin_height, margin_left, margin_right, margin_top, margin_width;
  unsigned mnemonic; // a byte, or Shift-JIS lead * 256 + trail
  char *mnemonic_char_set;
  int recompute_size;
  int string_direction;
  HMENU item_menu;     // the menu holding the widget as an item (set by the row column)
  uintptr_t item_id;   // a cascade button's sub-menu handle, else 0
  unsigned item_flags; // MF_GRAYED 1, MF_DISABLED 2, MF_POPUP 0x10
};
struct XmPushButtonPart {
  Pixel arm_color;
  Pixmap arm_pixmap;
  int default_button_shadow_thickness;
  int fill_on_arm;
  unsigned char multi_click;
  int show_as_default;
  XtCallbackList activate_callbacks, arm_callbacks, disarm_callbacks;
};
struct XmCascadeButtonPart {
  Pixmap cascade_pixmap;
  int mapping_delay;
  Widget sub_menu_id;
  XtCallbackList activate_callbacks, cascading_callbacks;
};
struct XmToggleButtonPart {
  int fill_on_select;
  int indicator_on;
  int indicator_size;
  unsigned char indicator_kind; // 1 one-of-many (set by a radio row column)
  Pixel select_color;
  Pixmap select_insensitive_pixmap;
  Pixmap select_pixmap;
  int set;
  int spacing;
  int visible_when_off;
  XtCallbackList arm_callbacks, disarm_callbacks, value_changed_callbacks;
};
struct XmDrawnButtonPart {
  unsigned char multi_click;
  unsigned char shadow_type;
  int push_button_enabled;
  XtCallbackList activate_callbacks, arm_callbacks, disarm_callbacks, expose_callbacks, resize_callbacks;
};
struct XmSeparatorPart {
  int margin;
  unsigned char orientation; // 1 horizontal, 0 vertical
  unsigned char separator_type;
  HMENU item_menu;
};

struct XmPushButtonCallbackStruct {
  int reason;
  XEvent *event;
  int click_count;
};
struct XmToggleButtonCallbackStruct {
  int reason;
  XEvent *event;
  int set;
};
struct XmDrawnButtonCallbackStruct {
  int reason;
  XEvent *event;
  Window window;
  int click_count;
};

Widget XmCreatePushButton(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreatePushButtonGadget(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateCascadeButton(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateCascadeButtonGadget(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateToggleButton(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateToggleButtonGadget(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateDrawnButton(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateSeparator(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateSeparatorGadget(Widget parent, const char *name, ArgList args, Cardinal n);

int XmToggleButtonGetState(Widget w);
void XmToggleButtonSetState(Widget w, int state, int notify);

// The label part of a label, button or their gadgets; none for others.
XmLabelPart *XmLabelPartOf(Widget w);
XmPushButtonPart *XmPushButtonPartOf(Widget w);
XmCascadeButtonPart *XmCascadeButtonPartOf(Widget w);
XmToggleButtonPart *XmToggleButtonPartOf(Widget w);
XmDrawnButtonPart *XmDrawnButtonPartOf(Widget w);
XmSeparatorPart *XmSeparatorPartOf(Widget w);
// 1 when the widget is an item of its parent row column's menu.
int XmIsMenuItem(Widget w);
// The text the widget shows as a menu item (valid until the next call).
const char *XmMenuItemTextOf(Widget w);
// The armed menu push button and toggle (none after an activation or when
// the widget is destroyed).
Widget XmArmedMenuPushButton(void);
Widget XmArmedMenuToggleButton(void);
// A drawn-button pen of the shared cache (XM_PEN_...), none when the cache
// holds none.
HPEN XmDrawnButtonPen(int pen);
// Draws a drawn button's frame on a device context.
void XmDrawnButtonDrawFrame(Widget w, HDC dc, int pressed);

// --- Scroll bar and scale ----------------------------------------------------

extern WidgetClass xmScrollBarWidgetClass;
extern WidgetClass xmScaleWidgetClass;

enum { XmVERTICAL = 0, XmHORIZONTAL = 1 };

struct XmScrollBarPart {
  int increment;
  int initial_delay;
  int maximum;
  int minimum;
  unsigned char orientation; // 0 vertical, 1 horizontal
  int page_increment;
  unsigned char processing_direction;
  int repeat_delay;
  int show_arrows;
  int slider_size;
  Pixel trough_color;
  int value;
  XtCallbackList decrement_callbacks, drag_callbacks, increment_callbacks, page_decrement_callbacks,
      page_increment_callbacks, to_bottom_callbacks, to_top_callbacks, value_changed_callbacks;
  int highest;
  int scaled; // the control works in 0..32768
};
struct XmScrollBarCallbackStruct {
  int reason;
  XEvent *event;
  int value;
  int pixel;
};

struct XmScalePart {
  short decimal_points;
  XmFontListRec *font_list;
  int highlight_on_enter;
  int highlight_thickness;
  int maximum;
  int minimum;
  unsigned char orientation;
  unsigned char processing_direction;
  int scale_height;
  int scale_multiple;
  int scale_width;
  int show_value;
  XmString title_string;
  int value;
  XtCallbackList drag_callbacks, value_changed_callbacks;
  Widget value_label;
  Widget title_label;
};
struct XmScaleCallbackStruct {
  int reason;
  XEvent *event;
  int value;
};

Widget XmCreateScrollBar(Widget parent, const char *name, ArgList args, Cardinal n);
void XmScrollBarGetValues(Widget w, int *value, int *slider_size, int *increment, int *page_increment);
void XmScrollBarSetValues(Widget w, int value, int slider_size, int increment, int page_increment);
// Sets value; the control shows it with its next repaint instead of at once
// (for owners that move the bar on every scroll step).
void XmScrollBarSetValueDeferred(Widget w, int value);
Widget XmCreateScale(Widget parent, const char *name, ArgList args, Cardinal n);
void XmScaleGetValue(Widget w, int *value);
void XmScaleSetValue(Widget w, int value);

#include "xmcontainers.h"
#include "xmtext.h"
#include "xmlist.h"
#include "xmdialogs.h"

#endif
