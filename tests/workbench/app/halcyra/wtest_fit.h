// Windowed checks that a window's labels can be read: its caption beside
// its icon and caption buttons, every shown child
// inside the window's client area, apart from every other (a group box may
// hold controls), and every text a label, button, check box, radio button
// or group box shows within its control, measured with the control's own
// font as the control draws it (wrapped where the control wraps). A combo
// box holds its widest entry beside its arrow. A list of faults (empty:
// none), each naming the control by its id and text.
#ifndef TESTS_WORKBENCH_APP_HALCYRA_WTEST_FIT_H
#define TESTS_WORKBENCH_APP_HALCYRA_WTEST_FIT_H

#include <windows.h>

#include "../../../gui/wtest_util.h"

#include <string>
#include <vector>

namespace fit {

struct Child {
  HWND hwnd;
  std::string cls, text;
  LONG style;
  RECT rect; // on the screen
};

inline std::string class_of(HWND h) {
  char buf[64] = {};
  GetClassNameA(h, buf, sizeof buf);
  return buf;
}

inline std::string text_of(HWND h) {
  char buf[1024] = {};
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

inline std::string name_of(const Child &c) {
  return c.cls + " " + std::to_string(GetDlgCtrlID(c.hwnd)) + " '" + c.text + "'";
}

inline std::string rect_text(const RECT &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

// The size text takes in the control's font: one line, or wrapped to width.
inline SIZE text_size(HWND h, const std::string &text, UINT flags, int width) {
  HDC dc = GetDC(h);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  RECT r = {0, 0, width > 0 ? width : 1, 0};
  DrawTextA(dc, text.c_str(), -1, &r, flags | DT_CALCRECT | DT_EXPANDTABS);
  if (old)
    SelectObject(dc, old);
  ReleaseDC(h, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// The shown children of top (at any depth, but not inside another shown
// window's own child controls such as a combo box's edit field).
inline std::vector<Child> children_of(HWND top) {
  std::vector<Child> out;
  for (HWND h = GetWindow(top, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (!IsWindowVisible(h))
      continue;
    Child c{h, class_of(h), text_of(h), GetWindowLongA(h, GWL_STYLE), {}};
    GetWindowRect(h, &c.rect);
    // A child dialog (a page of a sheet, a form in a frame) counts by its
    // controls.
    if (c.cls == "#32770") {
      auto inner = children_of(h);
      out.insert(out.end(), inner.begin(), inner.end());
      continue;
    }
    out.push_back(c);
  }
  return out;
}

inline bool is_group(const Child &c) { return c.cls == "Button" && (c.style & BS_TYPEMASK) == BS_GROUPBOX; }

// The fault of one control's text, empty when it fits.
inline std::string text_fault(const Child &c) {
  if (c.text.empty())
    return "";
  RECT cr;
  GetClientRect(c.hwnd, &cr);
  const int w = cr.right - cr.left, h = cr.bottom - cr.top;
  SIZE need{0, 0};
  int room_w = w, room_h = h;
  if (c.cls == "Static") {
    const LONG type = c.style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE)
      return "";
    const UINT prefix = (c.style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) {
      need = text_size(c.hwnd, c.text, DT_SINGLELINE | prefix, 0);
    } else {
      need = text_size(c.hwnd, c.text, DT_WORDBREAK | prefix, w);
    }
  } else if (c.cls == "Button") {
    const LONG type = c.style & BS_TYPEMASK;
    const bool multi = (c.style & BS_MULTILINE) != 0;
    if (type == BS_GROUPBOX) {
      // The title stands on the frame, indented a little at either end.
      need = text_size(c.hwnd, c.text, DT_SINGLELINE, 0);
      room_w = w - 8;
      room_h = h;
    } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
               type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE) {
      // The box, then the text after a gap.
      const int box = GetSystemMetrics(SM_CXMENUCHECK) + 4;
      room_w = w - box;
      need = multi ? text_size(c.hwnd, c.text, DT_WORDBREAK, room_w) : text_size(c.hwnd, c.text, DT_SINGLELINE, 0);
    } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
      // Inside the raised edge and the focus rectangle.
      room_w = w - 6;
      room_h = h - 2;
      need = multi ? text_size(c.hwnd, c.text, DT_WORDBREAK, room_w) : text_size(c.hwnd, c.text, DT_SINGLELINE, 0);
    } else {
      return "";
    }
  } else {
    return "";
  }
  if (need.cx > room_w || need.cy > room_h)
    return name_of(c) + " needs " + std::to_string(need.cx) + "x" + std::to_string(need.cy) + ", has " +
           std::to_string(room_w) + "x" + std::to_string(room_h);
  return "";
}

// A combo box's widest entry beside its arrow.
inline std::string combo_fault(const Child &c) {
  if (c.cls != "ComboBox")
    return "";
  RECT cr;
  GetClientRect(c.hwnd, &cr);
  const int room = (cr.right - cr.left) - GetSystemMetrics(SM_CXVSCROLL) - 6;
  const LRESULT n = SendMessageA(c.hwnd, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const LRESULT len = SendMessageA(c.hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (len <= 0 || len > 1000)
      continue;
    std::string item(static_cast<size_t>(len) + 1, '\0');
    SendMessageA(c.hwnd, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item[0]));
    item.resize(static_cast<size_t>(len));
    SIZE need = text_size(c.hwnd, item, DT_SINGLELINE | DT_NOPREFIX, 0);
    if (need.cx > room)
      return name_of(c) + " entry '" + item + "' needs " + std::to_string(need.cx) + ", has " + std::to_string(room);
  }
  return "";
}

inline bool overlap(const RECT &a, const RECT &b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A window's caption beside its icon and its caption buttons.
inline std::string caption_fault(HWND top) {
  const LONG style = GetWindowLongA(top, GWL_STYLE);
  if (!(style & WS_CAPTION) || (style & WS_CHILD))
    return "";
  const std::string text = text_of(top);
  if (text.empty())
    return "";
  NONCLIENTMETRICSA ncm = {};
  ncm.cbSize = sizeof ncm;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  HFONT font = CreateFontIndirectA(&ncm.lfCaptionFont);
  HDC dc = GetDC(top);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE need = {0, 0};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &need);
  SelectObject(dc, old);
  ReleaseDC(top, dc);
  DeleteObject(font);
  RECT wr;
  GetWindowRect(top, &wr);
  int buttons = (style & WS_SYSMENU) ? 1 : 0;
  if (style & WS_SYSMENU)
    buttons += ((style & WS_MINIMIZEBOX) ? 1 : 0) + ((style & WS_MAXIMIZEBOX) ? 1 : 0);
  const bool icon = (style & WS_SYSMENU) && !(GetWindowLongA(top, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  const int room = (wr.right - wr.left) - 2 * GetSystemMetrics(SM_CXFRAME) - buttons * GetSystemMetrics(SM_CXSIZE) -
                   (icon ? GetSystemMetrics(SM_CXSMICON) + 4 : 0) - 4;
  if (need.cx > room)
    return "caption '" + text + "' needs " + std::to_string(need.cx) + ", has " + std::to_string(room);
  return "";
}

// Every fault of the window top as it is now.
inline std::vector<std::string> faults(HWND top) {
  std::vector<std::string> out;
  const std::string caption = caption_fault(top);
  if (!caption.empty())
    out.push_back(caption);
  RECT client;
  GetClientRect(top, &client);
  MapWindowPoints(top, nullptr, reinterpret_cast<POINT *>(&client), 2);
  const auto kids = children_of(top);
  for (size_t i = 0; i < kids.size(); ++i) {
    const Child &c = kids[i];
    const RECT &r = c.rect;
    if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom)
      out.push_back(name_of(c) + " at " + rect_text(r) + " outside the client area " + rect_text(client));
    std::string f = text_fault(c);
    if (f.empty())
      f = combo_fault(c);
    if (!f.empty())
      out.push_back(f);
    if (is_group(c))
      continue;
    for (size_t j = i + 1; j < kids.size(); ++j)
      if (!is_group(kids[j]) && GetParent(kids[j].hwnd) == GetParent(c.hwnd) && overlap(r, kids[j].rect))
        out.push_back(name_of(c) + " and " + name_of(kids[j]) + " overlap");
  }
  return out;
}

// Dispatches what is queued until the window has nothing left to paint.
inline void settle(HWND h) {
  for (int i = 0; i < 200; ++i) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    RECT upd;
    if (IsWindowVisible(h) && !GetUpdateRect(h, &upd, FALSE))
      return;
    Sleep(10);
  }
}

// The faults of a window at the size it has and at the least size it
// allows (its minimum tracking size; a window without a sizing border
// keeps its size), each prefixed with "first: " or "least: ", and the
// screenshots <stem>-first.bmp and <stem>-least.bmp. The window gets its
// size back.
template <class Save> std::vector<std::string> at_first_and_least(HWND h, const std::string &stem, Save save) {
  std::vector<std::string> out;
  settle(h);
  for (const std::string &f : faults(h))
    out.push_back("first: " + f);
  save(h, (stem + "-first.bmp").c_str());
  RECT first;
  GetWindowRect(h, &first);
  if (GetWindowLongA(h, GWL_STYLE) & WS_THICKFRAME) {
    MINMAXINFO mmi = {};
    mmi.ptMinTrackSize.x = GetSystemMetrics(SM_CXMINTRACK);
    mmi.ptMinTrackSize.y = GetSystemMetrics(SM_CYMINTRACK);
    mmi.ptMaxTrackSize.x = mmi.ptMaxSize.x = 4000;
    mmi.ptMaxTrackSize.y = mmi.ptMaxSize.y = 4000;
    SendMessageA(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    SetWindowPos(h, nullptr, 0, 0, mmi.ptMinTrackSize.x, mmi.ptMinTrackSize.y,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    settle(h);
  }
  for (const std::string &f : faults(h))
    out.push_back("least: " + f);
  save(h, (stem + "-least.bmp").c_str());
  SetWindowPos(h, nullptr, 0, 0, first.right - first.left, first.bottom - first.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  settle(h);
  return out;
}

// at_first_and_least with the windowed tests' screenshots; each fault is
// reported as a failure of the test, named by what.
inline void check_readable(HWND h, const std::string &stem, const char *what) {
  for (const std::string &f :
       at_first_and_least(h, stem, [](HWND w, const char *path) { wtest_save_window_bmp(w, path); })) {
    dprintf(wtest::report_fd, "%s: %s\n", what, f.c_str());
    wtest::failures++;
  }
}

} // namespace fit

#endif
