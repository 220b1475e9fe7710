// dmz_clipwin: the Win32 clipboard behind the clipboard seam (dmz_clip.h),
// for the windowed program: OpenClipboard on the window's top-level
// window, GetClipboardData(CF_TEXT), and SetClipboardData(CF_TEXT) with a
// movable global memory block. Windowed code (Winelib).
#pragma once

#include <windows.h>

struct wad;

// Installs the Win32 clipboard as the seam. owner_of gives the top-level
// window that opens the clipboard on behalf of a tree window (NULL, or a
// NULL result: the clipboard is opened without an owner window).
void clip_win_install(HWND (*owner_of)(struct wad *window));
