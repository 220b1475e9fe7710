// hook: the tree-analysis program's test-script interpreter. When the
// environment variable MSWQZ_TEST_SCRIPT names a script, qz_hook_start reads
// it (script/script.h) and installs the interpreter's table in the
// program's hook seam (qz_hook_install in ui/mswqz.h); the event loop then
// runs it one step per timer tick (see hook.cpp for the steps). Without the
// variable nothing is installed and the program runs as it always does.
#pragma once

#include "mswqz.h"

void qz_hook_start(toplevel_data *top);
// Writes a window as a BMP file (the hook's screenshots); 0 on failure.
int qz_hook_save_bmp(HWND hwnd, const char *path);

// The chart windows' steps of a script (grxhook.cpp). -1 when the step is
// not a chart step, 0 done, 1 failed (why says why).
int grx_hook_step(wad *w, int argc, const char *const *argv, char *why, int why_size);
// The answer of a font dialog as the test hook gives it: face at points
// on the screen, normal weight.
void grx_hook_font_answer(LOGFONTA *font, const char *face, int points);
