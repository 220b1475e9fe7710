// Toolkit internals shared by its modules (not for widget code).
#ifndef GUI_XTINTERN_H
#define GUI_XTINTERN_H

#include "Xt.h"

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

// Kills and frees every timer of a context.
void XtRemoveAllTimeOuts(XtAppContext app);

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

#endif
