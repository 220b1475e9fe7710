// Helpers of the windowed tests: checks that report to a copy of standard
// error, and screenshots (a window's screen area as a 24-bit BMP file, a
// test artefact, with the colour at one place of it).
#ifndef TESTS_GUI_WTEST_UTIL_H
#define TESTS_GUI_WTEST_UTIL_H

#include <windows.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "wlshot.h"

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
  return wl_save_window_bmp(hwnd, path, WL_SHOT_SCREEN, probe_x, probe_y, probe);
}

// The framework's test-script step that sends the command id to the main
// window ("command <id>" and its line end). Scripts name the id by its
// constant from the resource or framework headers, never by its number.
inline std::string wtest_command(unsigned id) { return "command " + std::to_string(id) + "\n"; }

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

// The text with every run of white space made one blank: blanks, tabs,
// line ends, and the no-break space (U+00A0, in UTF-8 or as its one Latin-1
// byte) that text extraction writes between some words depending on the
// fonts' spacing. Leading and trailing white space goes.
inline std::string wtest_normalise_space(const std::string &text) {
  std::string out;
  bool blank = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
      space = true;
      ++i;
    }
    if (space) {
      blank = !out.empty();
      continue;
    }
    if (blank)
      out += ' ';
    blank = false;
    out += static_cast<char>(c);
  }
  return out;
}

// The text of a printed PostScript file (ps2ascii) with its white space
// normalised; compare it with wanted texts normalised the same way.
inline std::string wtest_printed_text(const std::string &ps) {
  return wtest_normalise_space(wtest_command_output("ps2ascii '" + ps + "' 2>/dev/null"));
}

#ifdef TEST_ARTEFACT_DIR
// Makes the folder name of a test's kept artefacts (screenshots) below the
// build's artefact folder, one level at a time. Its files are overwritten
// at each run, never cleared. True when the folder is there.
inline bool wtest_artefact_folder(const char *name) {
  const std::string top = TEST_ARTEFACT_DIR;
  for (const std::string &path : {top, top + "/" + name})
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
      return false;
  return true;
}
#endif

#endif
