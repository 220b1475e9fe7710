// The program entry of a framework program: WinMain hands over to the
// application object (AfRunApplication). The shared start
// (misc/wlentry.cpp) calls WinMain. Kept apart from the library so that
// programs with their own entry (benchmarks) use the library without it.
#include "appframe.h"

int PASCAL WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdline, int show) {
  return AfRunApplication(instance, previous, cmdline, show);
}
