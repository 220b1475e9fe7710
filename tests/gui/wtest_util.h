// Shared helpers of the toolkit's windowed test programs: plain checks
// reported on a copy of standard error, a recorded sequence of events
// compared with an expected table, turns of the event loop that never block
// for long, and screenshots of windows kept as test artefacts.
#ifndef TESTS_GUI_WTEST_UTIL_H
#define TESTS_GUI_WTEST_UTIL_H

#include "xtintern.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

// The toolkit sends the standard streams to the null device at start-up:
// the report goes to a copy of standard error taken before that (at a high
// number: Wine still sets up the low descriptors after this runs).
inline int report_fd = fcntl(2, F_DUPFD, 20);
inline int failures;
inline std::vector<std::string> events; // what callbacks, handlers and timers saw, in order

#define CHECK(cond)                                                                              \
  do {                                                                                           \
    if (!(cond)) {                                                                               \
      failures++;                                                                                \
      dprintf(report_fd, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                \
    }                                                                                            \
  } while (0)

#define CHECK_EVENTS(...)                                                                        \
  do {                                                                                           \
    const std::vector<std::string> expected = {__VA_ARGS__};                                     \
    if (events != expected) {                                                                    \
      failures++;                                                                                \
      std::string got, want;                                                                     \
      for (const auto &e : events)                                                               \
        got += e + " ";                                                                          \
      for (const auto &e : expected)                                                             \
        want += e + " ";                                                                         \
      dprintf(report_fd, "%s:%d: events [%s] expected [%s]\n", __FILE__, __LINE__, got.c_str(),  \
              want.c_str());                                                                     \
    }                                                                                            \
    events.clear();                                                                              \
  } while (0)

inline void note(const std::string &what) { events.push_back(what); }

inline XtAppContext app;

inline void wake(XtPointer, XtIntervalId *) {}

// One turn of the loop that never blocks for long: with nothing waiting,
// the loop empties the pending-destroy queue and then waits for a short
// timer.
inline void pump_once() {
  if (XtAppPending(app)) {
    XtAppProcessEvent(app, 0);
  } else if (xt_destroy_queue) {
    XtAppAddTimeOut(app, 10, wake, nullptr);
    XtAppProcessEvent(app, 0);
  } else {
    Sleep(5);
  }
}

// Runs the loop until done() or the time runs out.
template <typename F> bool pump_until(F done, DWORD ms = 3000) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms)
      return false;
    pump_once();
  }
  return true;
}

inline void pump_idle(DWORD ms = 200) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms)
    pump_once();
}

// Copies a window's screen area into a 24-bit BMP file under the test
// artefacts; true when the file was written.
inline bool save_screenshot(HWND hwnd, const char *file_name) {
  RECT r;
  if (!hwnd || !GetWindowRect(hwnd, &r))
    return false;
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
  int stride = (w * 3 + 3) & ~3;
  BITMAPFILEHEADER fh = {};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  fh.bfSize = fh.bfOffBits + static_cast<DWORD>(stride * h);
  CreateDirectoryA(TEST_ARTEFACT_DIR, nullptr);
  std::string path = std::string(TEST_ARTEFACT_DIR "/") + file_name;
  bool ok = false;
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    ok = bits && std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
         std::fwrite(bits, static_cast<size_t>(stride) * h, 1, f) == 1;
    ok = std::fclose(f) == 0 && ok;
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  if (ok)
    dprintf(report_fd, "screenshot: %s\n", path.c_str());
  return ok;
}

// Posts a key press and release to a window and runs the loop until both
// have been handled.
inline void post_key(HWND hwnd, unsigned vk) {
  PostMessageA(hwnd, WM_KEYDOWN, vk, 1);
  PostMessageA(hwnd, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
  pump_idle(60);
}

#endif
