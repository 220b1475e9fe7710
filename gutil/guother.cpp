// The colour chooser (the Win32 colour dialog through the toolkit's
// common-dialog runner, sixteen custom colours kept process-wide) and the
// clipboard inquiry.
#include "gutil.h"

#include <cstring>

namespace {

// Runs the colour dialog and measures clipboard text, two jobs that share no state. The dialog
// reads and writes this array, so custom colours edited in one run appear in the next. The length
// inquiry pairs its own open and close around the lookup.
COLORREF gu_custom_colors[16];

// Climbs to the nearest ancestor that has a window; null gives a dialog without owner.
HWND window_of(Widget w) {
  for (Widget p = w; p; p = p->parent)
    if (HWND hwnd = XtWidgetHwnd(p))
      return hwnd;
  return nullptr;
}

} // namespace

int gu_choose_color(Widget *pair, int *red, int *green, int *blue) {
  Widget owner = pair ? pair[0] : nullptr;
  Widget busy = pair ? pair[1] : nullptr;
  CHOOSECOLORA cc = {};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = window_of(owner);
  cc.lpCustColors = gu_custom_colors;
  // Without CC_RGBINIT the incoming red, green and blue are not used; they are outputs only.
  cc.Flags = 0;
  HWND active = GetActiveWindow();
  if (busy)
    XtSetSensitive(busy, 0);
  DWORD error = 0;
  const BOOL chosen = XtRunCommonDialog(XtColorDialog, &cc, &error);
  if (busy)
    XtSetSensitive(busy, 1);
  // The window may have been destroyed while the dialog ran.
  if (active && IsWindow(active))
    SetActiveWindow(active);
  // A zero error means the user cancelled; the colour outputs stay untouched.
  if (!chosen)
    return error ? 2 : 1;
  if (red)
    *red = GetRValue(cc.rgbResult);
  if (green)
    *green = GetGValue(cc.rgbResult);
  if (blue)
    *blue = GetBValue(cc.rgbResult);
  return 0;
}

UINT XmClipboardFormatOf(const char *format) {
  return format && std::strcmp(format, "STRING") == 0 ? CF_TEXT : 0;
}

int XmClipboardOpen(Display *, Window window) { return OpenClipboard(XtWindowHandle(window)) ? 0 : 1; }

int XmClipboardClose(Display *, Window) { return CloseClipboard() ? 0 : 4; }

int XmClipboardInquireLength(Display *display, Window window, const char *format, unsigned long *length) {
  if (XmClipboardOpen(display, window) != 0)
    return 1;
  const UINT win32_format = XmClipboardFormatOf(format);
  int result;
  if (win32_format && IsClipboardFormatAvailable(win32_format)) {
    // The clipboard owns this handle, so it is not freed here.
    HANDLE data = GetClipboardData(win32_format);
    if (data) {
      if (length)
        *length = static_cast<unsigned long>(GlobalSize(data));
      result = 0;
    } else {
      result = 4;
    }
  } else {
    result = 2;
  }
  // A failed close overrides the result, even when the length was already stored.
  if (XmClipboardClose(display, window) != 0)
    return 4;
  return result;
}
