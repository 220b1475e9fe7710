// Helpers of the windowed tests: checks that report to a copy of standard
// error, and screenshots (a window's screen area as a 24-bit BMP file, a
// test artefact, with the colour at one place of it).
#ifndef TESTS_GUI_WTEST_UTIL_H
#define TESTS_GUI_WTEST_UTIL_H

#include <windows.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace wtest {
// The toolkit sends the standard streams to the null device at start-up:
// reports go to a copy of standard error taken before that (at a high
// number: Wine still sets up the low descriptors after this runs).
inline int report_fd = fcntl(2, F_DUPFD, 20);
inline int failures;
} // namespace wtest

#define CHECK(cond)                                                                              \
  do {                                                                                           \
    if (!(cond)) {                                                                               \
      wtest::failures++;                                                                         \
      dprintf(wtest::report_fd, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);        \
    }                                                                                            \
  } while (0)

// Dispatches the messages that come during ms milliseconds.
inline void wtest_pump_idle(DWORD ms) {
  DWORD end = GetTickCount() + ms;
  MSG m;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    Sleep(10);
  }
}

// Writes the screen area of hwnd to path; when probe is given, *probe gets
// the colour at (probe_x, probe_y) of the area. 1 written.
inline bool wtest_save_window_bmp(HWND hwnd, const char *path, int probe_x = 0, int probe_y = 0,
                                  COLORREF *probe = nullptr) {
  RECT r;
  GetWindowRect(hwnd, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  if (probe)
    *probe = GetPixel(mem, probe_x, probe_y);
  int stride = (w * 3 + 3) & ~3;
  BITMAPFILEHEADER fh = {};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  fh.bfSize = fh.bfOffBits + static_cast<DWORD>(stride * h);
  bool ok = false;
  if (FILE *f = std::fopen(path, "wb")) {
    ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
         std::fwrite(bits, static_cast<size_t>(stride) * h, 1, f) == 1;
    ok = std::fclose(f) == 0 && ok;
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

// What a shell command writes on its standard output (the caller adds any
// redirection of its errors).
inline std::string wtest_command_output(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p)
    return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  pclose(p);
  return out;
}

#endif
