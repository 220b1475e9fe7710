// wlexit: the end of a windowed program. Wine ends a process in two steps:
// the Win32 side first (the wine server drops the process and its windows),
// then the C library's exit, which runs the program's static destructors.
// A destructor that still calls into Win32 at that point (destroying a menu,
// a window, a GDI object) finds the server gone, and Wine ends the process
// there with exit code 0, losing the code the program asked for. The system's
// own start-up code destroys static objects before it ends the process, and
// so does this.
#pragma once

#include <windows.h>

// Runs the program's static destructors and atexit functions (the ones of
// the program's own module, which is where everything of ours is linked) while
// Win32 still works; they do not run again when the process exits.
void wl_destroy_statics();

// wl_destroy_statics, then the end of the process with that exit code.
[[noreturn]] void wl_exit_process(UINT code);
