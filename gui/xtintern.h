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

#endif
