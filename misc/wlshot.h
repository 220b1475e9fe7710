// wlshot: a window's picture as a 24-bit BMP file (Winelib only; see
// CMakeLists.txt). One writer for the framework's screenshot call, the
// tree program's test hook and the windowed tests.
#pragma once

#include <windows.h>

// Where the picture is read from.
enum WlShotSource {
    // The screen under the window's rectangle, as it shows now (windows
    // over it included).
    WL_SHOT_SCREEN,
    // The window's own surface, after it has painted itself in full: a
    // window just shown or partly covered comes out as it draws itself.
    WL_SHOT_WINDOW
};

// Writes the picture of hwnd to path; when probe is given, *probe gets the
// colour at (probe_x, probe_y) of the picture. False when the window has no
// area or the file cannot be written.
bool wl_save_window_bmp(HWND hwnd, const char *path, WlShotSource source, int probe_x = 0, int probe_y = 0,
                        COLORREF *probe = nullptr);
