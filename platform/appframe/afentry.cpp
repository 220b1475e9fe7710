// The program entry of a framework program: WinMain hands over to the
// application object (AfRunApplication). Kept apart from the library so that
// programs with their own entry (benchmarks) use the library without it.
#include "appframe.h"

int PASCAL WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdline, int show) {
  return AfRunApplication(instance, previous, cmdline, show);
}

// Wine's start-up code calls main; programs are linked with --wrap=main, so
// the call lands here and goes on to WinMain with the command line after
// the program name, as the system's start-up code gives it.
extern "C" int __wrap_main(int, char **) {
  char *line = GetCommandLineA();
  if (*line == '"') {
    for (line++; *line && *line != '"'; line++) {
    }
    if (*line == '"')
      line++;
  } else {
    while (*line && *line != ' ' && *line != '\t')
      line++;
  }
  while (*line == ' ' || *line == '\t')
    line++;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  GetStartupInfoA(&si);
  int show = si.dwFlags & STARTF_USESHOWWINDOW ? si.wShowWindow : SW_SHOWDEFAULT;
  return WinMain(GetModuleHandleA(nullptr), nullptr, line, show);
}
