// The part of the drawing layer the toolkit core stands on: displays
// (platform flags and screen size), drawable records bound to Win32
// windows, window creation with native controls subclassed by XtWndProc,
// and the background brush of a drawable. Drawing operations, graphics
// contexts and colormaps build on these records.
#include "xtintern.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>


// Drawables by window handle: the lookup of every message, no allocation.
static std::unordered_map<HWND, Window> *xt_drawables;
static int xt_open_displays;

HPALETTE XtColormapPalette(Colormap colormap) { return colormap ? colormap->palette : nullptr; }

Display *XOpenDisplay(const char *name) {
  Display *display = static_cast<Display *>(std::calloc(1, sizeof(Display)));
  if (!display)
    return nullptr;
  display->platform = xt_platform;
  HDC ic = CreateICA(name ? name : "DISPLAY", nullptr, nullptr, nullptr);
  if (ic) {
    display->width = GetDeviceCaps(ic, HORZRES);
    display->height = GetDeviceCaps(ic, VERTRES);
    display->depth = GetDeviceCaps(ic, BITSPIXEL) * GetDeviceCaps(ic, PLANES);
    DeleteDC(ic);
  } else {
    display->width = GetSystemMetrics(SM_CXSCREEN);
    display->height = GetSystemMetrics(SM_CYSCREEN);
  }
  xt_open_displays++;
  return display;
}

void XCloseDisplay(Display *display) {
  if (!display)
    return;
  if (--xt_open_displays == 0 && xt_platform.ctl3d) {
    if (xt_platform.Ctl3dUnregister)
      xt_platform.Ctl3dUnregister(xt_platform.instance);
    FreeLibrary(xt_platform.ctl3d);
    xt_platform.ctl3d = nullptr;
  }
  std::free(display);
}

Window XtDrawableOfWindow(HWND hwnd) {
  if (!hwnd || !xt_drawables)
    return nullptr;
  auto it = xt_drawables->find(hwnd);
  return it == xt_drawables->end() ? nullptr : it->second;
}

HWND XtWindowHandle(Window window) { return window ? window->hwnd : nullptr; }

XSetWindowAttributes *XtWindowAttributes(Window window) {
  if (!window || !window->hwnd || !window->is_x_class)
    return nullptr;
  return reinterpret_cast<XSetWindowAttributes *>(GetWindowLongPtrA(window->hwnd, GWLP_USERDATA));
}

HBRUSH XtDrawableBackgroundBrush(Window window) {
  XSetWindowAttributes *a = XtWindowAttributes(window);
  if (!a)
    return nullptr;
  if (!a->background_brush)
    a->background_brush = CreateSolidBrush(a->background_pixel);
  return a->background_brush;
}

Window XCreateWindow(Display *display, Window parent, int x, int y, int width, int height, int, int,
                     unsigned, Visual *, unsigned long mask, XSetWindowAttributes *attributes) {
  const char *class_name = "X";
  if (attributes && (mask & XtWAClassName) && attributes->class_name)
    class_name = attributes->class_name;
  const bool is_x = std::strcmp(class_name, "X") == 0;
  DWORD style;
  if (attributes && (mask & XtWAStyle))
    style = attributes->style;
  else
    style = parent ? WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN : WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  style &= ~static_cast<DWORD>(WS_VISIBLE); // windows start hidden; mapping shows them
  if (parent)
    style |= WS_CHILD;
  if (width < 0)
    width = 0;
  if (height < 0)
    height = 0;
  int ox = x == XT_POSITION_UNSET ? 0 : x, oy = y == XT_POSITION_UNSET ? 0 : y;
  int ow = width, oh = height;
  if (!parent) {
    RECT r = {ox, oy, ox + width, oy + height};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    ox = x == XT_POSITION_UNSET ? static_cast<int>(CW_USEDEFAULT) : r.left;
    oy = y == XT_POSITION_UNSET ? static_cast<int>(CW_USEDEFAULT) : r.top;
    ow = r.right - r.left;
    oh = r.bottom - r.top;
  }
  const char *title = attributes && (mask & XtWATitle) && attributes->title ? attributes->title : "";
  HMENU id = nullptr;
  if (parent && attributes && (mask & XtWAControlId))
    id = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(attributes->control_id));
  HINSTANCE instance = display && display->platform.instance ? display->platform.instance
                                                              : GetModuleHandleA(nullptr);
  HWND hwnd = CreateWindowExA(0, class_name, title, style, ox, oy, ow, oh, parent ? parent->hwnd : nullptr, id,
                              instance, nullptr);
  if (!hwnd)
    return nullptr;
  Window window = static_cast<Window>(std::calloc(1, sizeof(_XDrawable)));
  if (!window) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!xt_drawables)
    xt_drawables = new std::unordered_map<HWND, Window>();
  window->hwnd = hwnd;
  window->display = display;
  window->style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  window->is_x_class = is_x;
  if (is_x) {
    XSetWindowAttributes *a = static_cast<XSetWindowAttributes *>(std::calloc(1, sizeof(XSetWindowAttributes)));
    if (a) {
      a->background_pixel = attributes && (mask & XtWABackPixel) ? attributes->background_pixel
                                                                 : GetSysColor(COLOR_BTNFACE);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(a));
    }
  }
  (*xt_drawables)[hwnd] = window;
  if (!is_x) {
    window->previous_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(XtWndProc)));
    if (xt_platform.Ctl3dSubclassCtl)
      xt_platform.Ctl3dSubclassCtl(hwnd);
  }
  if (attributes && (mask & XtWAFont) && attributes->font)
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(attributes->font), 0);
  return window;
}

void XDestroyWindow(Display *, Window window) {
  if (window && window->hwnd)
    DestroyWindow(window->hwnd); // WM_DESTROY frees the drawable record
}

void XDestroyDrawableRec(Window window) {
  if (!window)
    return;
  if (xt_drawables)
    xt_drawables->erase(window->hwnd);
  XSetWindowAttributes *a = XtWindowAttributes(window);
  if (a) {
    if (a->background_brush)
      DeleteObject(a->background_brush);
    std::free(a);
    SetWindowLongPtrA(window->hwnd, GWLP_USERDATA, 0);
  }
  std::free(window);
}
