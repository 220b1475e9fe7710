// Start-up services of the toolkit: the window class "X", the platform
// flags and the 3-D controls library, the splash window with its painting,
// and palettes for device-independent bitmaps. WinMain itself is in
// xtentry.cpp.
#include "xtintern.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Fills one record, xt_platform, which XInitCtl3d writes and XtGetPlatform hands out read-only.
// The splash keeps its state in three file-level variables: XtShowSplash stores the locked bitmap
// resource before it creates the window, XtSplashWndProc paints straight from that memory, and
// WM_DESTROY resets the three. The splash window is of class "X", so XtRegisterWindowClass has to
// succeed before XtShowSplash can make one.
XtPlatform xt_platform;
HWND xt_splash_window;
static HGLOBAL xt_splash_resource;
static const BITMAPINFOHEADER *xt_splash_bitmap;

const XtPlatform *XtGetPlatform(void) { return &xt_platform; }

// GetVersion packs the major version in its lowest byte and the minor in the next: a low word of
// 0x3303 (3.51) gives 3.
static int xt_major_version(void) { return LOBYTE(LOWORD(GetVersion())); }

// The top bit of GetVersion is clear on the NT family and set on Win32s and Windows 95.
static int xt_is_nt(void) { return (GetVersion() & 0x80000000u) == 0; }

ATOM XtRegisterWindowClass(HINSTANCE instance) {
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  // Only a system that is not NT and has a major version below 4 goes without a private device
  // context per window.
  if (xt_is_nt() || xt_major_version() >= 4)
    wc.style |= CS_OWNDC;
  wc.lpfnWndProc = XtWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  // Without a class brush the default procedure erases nothing, so the window procedure has to
  // fill the background.
  wc.hbrBackground = nullptr;
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = "X";
  return RegisterClassA(&wc);
}

int XtRegisterControlClass(const char *name, WNDPROC proc, LPCSTR cursor) {
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  // Room for one pointer per window.
  wc.cbWndExtra = sizeof(void *);
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, cursor);
  wc.lpszClassName = name;
  // A name registered before counts as success, but the class then keeps its first procedure and
  // cursor.
  return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

static void xt_close_streams(void) {
  std::fclose(stdout);
  std::fclose(stderr);
}

// Binds an entry point by name (void (*)(void) converts to any function type).
template <typename F> static void xt_bind(F &slot, HMODULE lib, const char *name) {
  slot = reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(GetProcAddress(lib, name)));
}

void XInitCtl3d(HINSTANCE instance, HINSTANCE previous) {
  xt_platform.instance = instance;
  xt_platform.previous = previous;
  int major = xt_major_version();
  // 2 is NT, 1 is another system of version 4 up, 0 is the rest. NT 3.51 gives platform 2 with
  // new_shell 0; Windows 95 gives 1 and 1.
  xt_platform.platform = xt_is_nt() ? 2 : major >= 4 ? 1 : 0;
  xt_platform.new_shell = major >= 4;
  if (major < 4) {
    HMODULE lib = LoadLibraryA("ctl3d32.dll");
    if (lib) {
      xt_platform.ctl3d = lib;
      xt_bind(xt_platform.Ctl3dRegister, lib, "Ctl3dRegister");
      xt_bind(xt_platform.Ctl3dUnregister, lib, "Ctl3dUnregister");
      xt_bind(xt_platform.Ctl3dAutoSubclass, lib, "Ctl3dAutoSubclass");
      xt_bind(xt_platform.Ctl3dSubclassCtl, lib, "Ctl3dSubclassCtl");
      xt_bind(xt_platform.Ctl3dCtlColorEx, lib, "Ctl3dCtlColorEx");
      xt_bind(xt_platform.Ctl3dColorChange, lib, "Ctl3dColorChange");
      bool all = xt_platform.Ctl3dRegister && xt_platform.Ctl3dUnregister && xt_platform.Ctl3dAutoSubclass &&
                 xt_platform.Ctl3dSubclassCtl && xt_platform.Ctl3dCtlColorEx && xt_platform.Ctl3dColorChange;
      // Registration is tried only when all six entry points were found, so no null pointer is
      // called.
      bool registered = all && xt_platform.Ctl3dRegister(instance);
      if (!registered || !xt_platform.Ctl3dAutoSubclass(instance)) {
        if (registered)
          xt_platform.Ctl3dUnregister(instance);
        FreeLibrary(lib);
        // Pointers into the library must not outlive FreeLibrary, so the whole record is zeroed
        // and the four plain facts are put back. A further field filled above has to be saved here
        // too.
        HINSTANCE keep_instance = xt_platform.instance, keep_previous = xt_platform.previous;
        int keep_platform = xt_platform.platform, keep_shell = xt_platform.new_shell;
        std::memset(&xt_platform, 0, sizeof xt_platform);
        xt_platform.instance = keep_instance;
        xt_platform.previous = keep_previous;
        xt_platform.platform = keep_platform;
        xt_platform.new_shell = keep_shell;
      }
    }
  }
  // A windowed program has no console: its standard streams go nowhere.
  // (The C library here is the host's, so the null device is /dev/null.)
  if (xt_platform.platform >= 1) {
    if (!std::freopen("/dev/null", "w", stdout))
      std::fclose(stdout);
    if (!std::freopen("/dev/null", "w", stderr))
      std::fclose(stderr);
    std::atexit(xt_close_streams);
  } else {
    std::fclose(stdout);
    std::fclose(stderr);
  }
}

// --- Splash ------------------------------------------------------------------

static unsigned xt_dib_colours(const BITMAPINFOHEADER *h) {
  // A count of 0 stands for the full table: 8 bits give 1 << 8 = 256 entries, 24 bits give none.
  if (h->biClrUsed)
    return h->biClrUsed;
  return h->biBitCount < 24 ? 1u << h->biBitCount : 0;
}

HPALETTE XtCreateDIBPalette(const BITMAPINFOHEADER *header) {
  if (!header || header->biBitCount > 8 || header->biBitCount == 0)
    return nullptr;
  // With 4 bits the palette has 16 entries. If biClrUsed is 10, ten are copied and calloc leaves
  // the other six black.
  unsigned size = 1u << header->biBitCount;
  unsigned used = header->biClrUsed ? header->biClrUsed : size;
  if (used > size)
    used = size; // a colour count beyond the depth reads no further
  LOGPALETTE *lp = static_cast<LOGPALETTE *>(std::calloc(1, sizeof(LOGPALETTE) + size * sizeof(PALETTEENTRY)));
  if (!lp)
    return nullptr;
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(size);
  const RGBQUAD *table = reinterpret_cast<const RGBQUAD *>(reinterpret_cast<const BYTE *>(header) + header->biSize);
  for (unsigned i = 0; i < used; i++) {
    // Copied field by field because RGBQUAD stores blue first and PALETTEENTRY red first.
    lp->palPalEntry[i].peRed = table[i].rgbRed;
    lp->palPalEntry[i].peGreen = table[i].rgbGreen;
    lp->palPalEntry[i].peBlue = table[i].rgbBlue;
    lp->palPalEntry[i].peFlags = 0;
  }
  // CreatePalette takes its own copy, so the buffer can go at once. The caller owns the palette
  // and has to delete it.
  HPALETTE palette = CreatePalette(lp);
  std::free(lp);
  return palette;
}

int XtSplashWndProc(HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT *result) {
  if (message == WM_PAINT && xt_splash_bitmap) {
    const BITMAPINFOHEADER *h = xt_splash_bitmap;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HPALETTE palette = XtCreateDIBPalette(h);
    HPALETTE old = nullptr;
    if (palette) {
      old = SelectPalette(dc, palette, FALSE);
      RealizePalette(dc);
    }
    // The pixels follow the header and colour table: a 40-byte header with a full 8-bit table puts
    // them at 40 + 256 * 4 = 1064.
    const BYTE *bits = reinterpret_cast<const BYTE *>(h) + h->biSize + xt_dib_colours(h) * sizeof(RGBQUAD);
    const RECT &r = ps.rcPaint;
    int height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    // Only the invalid rectangle is drawn. The source row counts from the bottom: in a picture 200
    // high, rows 50 to 80 start at 200 - 80 = 120.
    SetDIBitsToDevice(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left, height - r.bottom, 0,
                      height, bits, reinterpret_cast<const BITMAPINFO *>(h), DIB_RGB_COLORS);
    if (palette) {
      // The palette has to leave the device context before it is deleted.
      SelectPalette(dc, old, FALSE);
      DeleteObject(palette);
    }
    EndPaint(hwnd, &ps);
    *result = 0;
    return 1;
  }
  if (message == WM_DESTROY) {
    xt_splash_window = nullptr;
    xt_splash_bitmap = nullptr;
    if (xt_splash_resource)
      FreeResource(xt_splash_resource);
    xt_splash_resource = nullptr;
    *result = 0;
    return 1;
  }
  return 0;
}

void XtShowSplash(HINSTANCE instance) {
  HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(2), reinterpret_cast<LPCSTR>(RT_BITMAP));
  if (!found)
    return;
  HGLOBAL loaded = LoadResource(instance, found);
  const BITMAPINFOHEADER *h = loaded ? static_cast<const BITMAPINFOHEADER *>(LockResource(loaded)) : nullptr;
  if (!h)
    return;
  xt_splash_resource = loaded;
  xt_splash_bitmap = h;
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  if (ic) {
    sw = GetDeviceCaps(ic, HORZRES);
    sh = GetDeviceCaps(ic, VERTRES);
    DeleteDC(ic);
  }
  int bw = h->biWidth, bh = h->biHeight < 0 ? -h->biHeight : h->biHeight;
  // Centred: a 400 by 300 bitmap on a 1024 by 768 screen lands at 312, 234.
  xt_splash_window = CreateWindowA("X", "VelSplash", WS_POPUP, (sw - bw) / 2, (sh - bh) / 2, bw, bh, nullptr,
                                   nullptr, instance, nullptr);
  if (!xt_splash_window)
    return;
  ShowWindow(xt_splash_window, SW_SHOW);
  // Sends WM_PAINT at once, so the picture shows before a message loop runs.
  UpdateWindow(xt_splash_window);
}
