// A captioned window's title as the desktop shows it, measured from the
// outside (the window may belong to another process): the room its caption
// bar leaves for the title, the window's width less the frame on both
// sides, the caption buttons and the icon as the system's metrics size
// them, and the title's extent in the caption font.
//
// A window manager may draw the title in a larger font of its own (a bold
// 11-point title where the prefix's caption font is 8-point), so a title is
// counted whole when its room holds it half as wide again.
#ifndef WTEST_CAPTION_H
#define WTEST_CAPTION_H

#include <windows.h>

#include <string>

struct CaptionRoom {
  std::string title;
  int room = 0; // pixels between the icon (or the frame) and the buttons
  int text = 0; // the title's extent in the caption font
  bool whole() const { return text > 0 && room >= text; }
  bool whole_in_larger_font() const { return text > 0 && 2 * room >= 3 * text; }
};

inline CaptionRoom caption_room(HWND h) {
  CaptionRoom c;
  char title[512] = "";
  const int length = GetWindowTextA(h, title, sizeof title);
  c.title.assign(title, length > 0 ? static_cast<size_t>(length) : 0);
  RECT r;
  if (length <= 0 || !GetWindowRect(h, &r))
    return c;
  const LONG style = GetWindowLongA(h, GWL_STYLE);
  const LONG ex_style = GetWindowLongA(h, GWL_EXSTYLE);
  const bool tool = (ex_style & WS_EX_TOOLWINDOW) != 0;
  NONCLIENTMETRICSA metrics = {};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    return c;
  HFONT font = CreateFontIndirectA(tool ? &metrics.lfSmCaptionFont : &metrics.lfCaptionFont);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE extent = {0, 0};
  GetTextExtentPoint32A(dc, title, length, &extent);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  c.text = extent.cx;
  const int frame = GetSystemMetrics((style & WS_THICKFRAME) ? SM_CXFRAME : SM_CXDLGFRAME);
  const int button = GetSystemMetrics(tool ? SM_CXSMSIZE : SM_CXSIZE);
  int buttons = 0;
  if (style & WS_SYSMENU)
    buttons = 1 + ((style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) ? 2 : 0);
  const bool icon = (style & WS_SYSMENU) && !(ex_style & WS_EX_DLGMODALFRAME) && !tool;
  c.room = (r.right - r.left) - 2 * frame - buttons * button - (icon ? GetSystemMetrics(SM_CXSMICON) : 0);
  return c;
}

#endif
