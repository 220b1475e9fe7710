// wlexit: the end of a windowed program (see wlexit.h).
#include "wlexit.h"

#include <cstdio>

// The C library's handle of the module this is linked into: the compiler
// registers each static object's destructor under it, and __cxa_finalize
// runs them (newest first) as unloading the module would.
extern "C" void *__dso_handle __attribute__((visibility("hidden")));
extern "C" void __cxa_finalize(void *);

void wl_destroy_statics() {
    __cxa_finalize(&__dso_handle);
    std::fflush(nullptr);
}

void wl_exit_process(UINT code) {
    wl_destroy_statics();
    ExitProcess(code);
}
