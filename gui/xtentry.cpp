// The program entry of a windowed program: WinMain splits the command line,
// sets the toolkit up and calls the program's main. Kept apart from the
// other start-up services so that programs with their own entry (the
// benchmarks) can use those without it.
#include "xtintern.h"

#include <cstring>

// The program's own main (see __wrap_main below).
extern "C" int __real_main(int argc, char **argv);

#define XT_MODULE_PATH_SIZE 257 // 256 characters and the zero

int PASCAL WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdline, int) {
  static char module_path[XT_MODULE_PATH_SIZE];
  static char *argv[XT_MAX_ARGS + 2];
  const bool splash = XtWantSplash(cmdline) != 0;
  DWORD n = GetModuleFileNameA(nullptr, module_path, sizeof module_path);
  if (n >= sizeof module_path)
    module_path[sizeof module_path - 1] = '\0';
  argv[0] = module_path;
  // Split a copy: the arguments live as long as the program.
  char *line = XtNewString(cmdline ? cmdline : "");
  int argc = XtSplitCommandLine(line, argv, XT_MAX_ARGS);
  if (!previous)
    XtRegisterWindowClass(instance);
  XInitCtl3d(instance, previous);
  if (splash)
    XtShowSplash(instance);
  return __real_main(argc, argv);
}

// Entry of a windowed program. Wine's start-up code calls main; windowed
// programs are linked with --wrap=main, so that call lands here and the
// program's own main (__real_main) runs from WinMain after the toolkit is
// set up. WinMain gets the command line without the program name, as the
// system's start-up code gives it.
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
  STARTUPINFOA si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  GetStartupInfoA(&si);
  int show = si.dwFlags & STARTF_USESHOWWINDOW ? si.wShowWindow : SW_SHOWDEFAULT;
  return WinMain(GetModuleHandleA(nullptr), nullptr, line, show);
}
