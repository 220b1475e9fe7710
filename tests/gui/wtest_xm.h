// Helpers of the widget-class windowed tests, over wtest_util.h: a recorded
// sequence of events compared with an expected table, turns of the event
// loop that never block for long, posted keys, and a screenshot of each
// class kept as a test artefact.
#ifndef TESTS_GUI_WTEST_XM_H
#define TESTS_GUI_WTEST_XM_H

#include "wtest_util.h"
#include "xtintern.h"

#include <string>
#include <vector>

using wtest::failures;
using wtest::report_fd;

inline std::vector<std::string> events; // what callbacks and handlers saw, in order

#define CHECK_EVENTS(...)                                                                        \
  do {                                                                                           \
    const std::vector<std::string> expected = {__VA_ARGS__};                                     \
    if (events != expected) {                                                                    \
      wtest::failures++;                                                                         \
      std::string got, want;                                                                     \
      for (const auto &e : events)                                                               \
        got += e + " ";                                                                          \
      for (const auto &e : expected)                                                             \
        want += e + " ";                                                                         \
      dprintf(wtest::report_fd, "%s:%d: events [%s] expected [%s]\n", __FILE__, __LINE__,       \
              got.c_str(), want.c_str());                                                        \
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

inline void pump_idle(DWORD ms = 200) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms)
    pump_once();
}

// The window's screen area as TEST_ARTEFACT_DIR/file_name.
inline bool save_screenshot(HWND hwnd, const char *file_name) {
  if (!hwnd)
    return false;
  CreateDirectoryA(TEST_ARTEFACT_DIR, nullptr);
  std::string path = std::string(TEST_ARTEFACT_DIR "/") + file_name;
  bool ok = wtest_save_window_bmp(hwnd, path.c_str());
  if (ok)
    dprintf(wtest::report_fd, "screenshot: %s\n", path.c_str());
  return ok;
}

// Posts a key press and release to a window and runs the loop over them.
inline void post_key(HWND hwnd, unsigned vk) {
  PostMessageA(hwnd, WM_KEYDOWN, vk, 1);
  PostMessageA(hwnd, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
  pump_idle(60);
}

#endif
