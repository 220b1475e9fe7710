// Toolkit internals shared by its modules (not for widget code).
#ifndef GUI_XTINTERN_H
#define GUI_XTINTERN_H

#include "Xt.h"

#include <cstddef>

// The context every event-loop operation makes current.
extern XtAppContext xt_current_app;
// Head of the pending-destroy queue.
extern Widget xt_destroy_queue;
// Platform flags set by XInitCtl3d.
extern XtPlatform xt_platform;
// Splash window (forgotten when destroyed).
extern HWND xt_splash_window;

// Shows the program's bitmap resource 2 centred on the screen, when present.
void XtShowSplash(HINSTANCE instance);
// Handles WM_PAINT and WM_DESTROY of the splash window; 1 when handled.
int XtSplashWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
// Shell and vendor parts, or none for other widgets.
XtShellPart *XtShellPartOf(Widget w);
XtVendorShellPart *XtVendorShellPartOf(Widget w);
XtWMShellPart *XtWMShellPartOf(Widget w);
// Raises the least size of a shell's window in info to what its child needs
// when offered no room at all (its minWidth and minHeight where larger),
// with the window's frame.
void XtShellLeastSize(Widget shell, HWND hwnd, MINMAXINFO *info);

// Kills and frees every timer of a context.
void XtRemoveAllTimeOuts(XtAppContext app);


// Plain resources of a part, stored and returned as they are: integers
// (size 4), one-byte values (1) and pointer-width values (8).
struct XtPlainField {
  XtResourceId id;
  size_t offset;
  unsigned char size;
};
#define XT_FIELD(type, id, field) {id, offsetof(type, field), static_cast<unsigned char>(sizeof(((type *)0)->field))}
int XtPlainSetValue(const XtPlainField *fields, size_t n, void *part, XtResourceId id, XtArgVal v);
int XtPlainGetValue(const XtPlainField *fields, size_t n, void *part, XtResourceId id, XtArgVal a);

// Font lists of shells and labels: copies from the nearest bulletin board,
// vendor shell or menu shell above w (the text list falls back to the label
// list), else one-entry lists of the display's default font; text may be
// none. Answers the ancestor found, or none.
Widget XtInheritFontLists(Widget w, XmFontListRec **button, XmFontListRec **label, XmFontListRec **text);
// Replaces a stored font list by a copy of the list in v (none frees it).
void XtReplaceFontList(XmFontListRec **slot, XtArgVal v);
// The bitmap behind a pixmap, or none.
HBITMAP XtPixmapBitmap(struct _XDrawable *pixmap);
// A system colour (GetSysColor index) allocated in the widget's colormap.
Pixel XtSystemPixel(Widget w, int index);

// XtCreateMSWindowText with an extended style (XT_NO_EX_STYLE: the
// default of XCreateWindow), for controls made again in place: the new
// window is bound to the widget as every control is.
#define XT_NO_EX_STYLE 0xFFFFFFFFu
int XtCreateMSWindowEx(Widget w, const char *win32_class, DWORD style, DWORD ex_style, const char *title,
                       HFONT font);

// A class resource changed the widget's size (a value below 0 keeps that
// dimension): pending geometry, applied by the core's recompute.
void XtRequestSize(Widget w, int width, int height);

// The answer of a query-geometry operation whose preferred size is width by
// height: each dimension named in asked is reported where the proposal (all
// of it when there is none) is smaller; almost when one was reported.
XtGeometryResult XmAnswerGeometry(int width, int height, const XtWidgetGeometry *proposed,
                                  XtWidgetGeometry *preferred, unsigned asked = CWWidth | CWHeight);

// --- Drawing layer internals ------------------------------------------------

// Reports a failed condition as a warning; execution goes on.
void XtAssertReport(const char *condition, const char *file, int line);
// Enters a display's default font into the font cache under no name with one
// reference and makes its structure (which holds no further reference).
XFontStruct *XtEnterDefaultFont(Display *display, HFONT font);
// Releases the display's default font: its cache reference and structure.
void XtCloseDisplayFont(Display *display);
// Builds, selects and realizes the colormap of a palette device; 0 on failure.
int XtCreateColormap(Display *display);
void XtFreeColormap(Display *display);
// Fills the 16-colour pen table from the solid stock pens of the display.
void XtFillPenTable(Display *display);
// Empties the display's pen and brush caches, deleting their GDI objects.
void XtFreePenBrushCaches(Display *display);

// A modeless system box (a text's find box) whose keys go to it through
// IsDialogMessage in the toolkit's dispatch; removed when it goes.
void XtAddModelessDialog(HWND dialog);
void XtRemoveModelessDialog(HWND dialog);

// Registers a control class of the toolkit (global, double clicks, one
// pointer of window data for the control's state); 1 when registered now
// or before.
int XtRegisterControlClass(const char *name, WNDPROC proc, LPCSTR cursor);

// The toolkit's scroll-bar control class (registered at the first call),
// for controls that hold bars of their own; none when it cannot be.
const char *XmScrollBarControlClassName(void);

// Tells the drawn-text proc (XtSetDrawnTextProc) of a text drawn on dc.
void XtTellDrawnText(HWND hwnd, HDC dc, const std::u16string &text, int layout_width);

#endif
