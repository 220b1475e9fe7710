// The program entry of a windowed program: WinMain splits the command line,
// sets the toolkit up and calls the program's main. The shared start
// (misc/wlentry.cpp) calls WinMain. Kept apart from the other start-up
// services so that programs with their own entry (the benchmarks) can use
// those without it.
#include "xtintern.h"

// The program's own main (the linker's --wrap=main names it so).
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
