// wlentry: the start of every windowed program (Winelib only; see
// CMakeLists.txt). Wine's start-up code calls main; windowed programs are
// linked with --wrap=main, so that call lands here and goes on to the
// program's WinMain (the toolkit's or the framework's entry) with the
// command line after the program name and the show state, as the system's
// start-up code gives them. The program's exit code is WinMain's, with its
// static objects destroyed before the process ends (wlexit.h).
#include <windows.h>

#include "cmdline.h"
#include "wlexit.h"

extern "C" int __wrap_main(int, char **)
{
    // WinMain takes a writable pointer; it only reads the text.
    char *line = GetCommandLineA();
    line += cmdline_arguments(line) - line;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    int show = si.dwFlags & STARTF_USESHOWWINDOW ? si.wShowWindow : SW_SHOWDEFAULT;
    wl_exit_process(static_cast<UINT>(WinMain(GetModuleHandleA(nullptr), nullptr, line, show)));
}
