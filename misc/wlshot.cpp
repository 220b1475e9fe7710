// wlshot: the BMP writer of window pictures (see wlshot.h).
#include "wlshot.h"

#include <cstdio>

// Copies the picture into a DIB section and writes its rows behind the two BMP headers.
bool wl_save_window_bmp(HWND hwnd, const char *path, WlShotSource source, int probe_x, int probe_y,
                        COLORREF *probe)
{
    RECT r;
    if (!path || !GetWindowRect(hwnd, &r))
        return false;
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return false;
    HWND dc_owner = nullptr;
    int x = r.left, y = r.top;
    if (source == WL_SHOT_WINDOW) {
        // RDW_UPDATENOW has the painting done before the call returns, so the copy below reads a
        // finished picture.
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        dc_owner = hwnd;
        // A window DC starts at the window's own corner, the screen DC at the screen's origin.
        x = y = 0;
    }
    HDC from = source == WL_SHOT_WINDOW ? GetWindowDC(hwnd) : GetDC(nullptr);
    if (!from)
        return false;
    HDC mem = CreateCompatibleDC(from);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A positive height means bottom-up rows, the usual BMP order, so the bits are written
    // unchanged.
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bmp = CreateDIBSection(from, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bmp && bits) {
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, w, h, from, x, y, SRCCOPY);
        // GDI may batch the copy; it must be complete before bits is read directly.
        GdiFlush();
        if (probe)
            *probe = GetPixel(mem, probe_x, probe_y);
        // Rows are padded to four bytes; the file header says "BM".
        const size_t stride = static_cast<size_t>((w * 3 + 3) & ~3);
        BITMAPFILEHEADER fh = {};
        fh.bfType = 'B' | ('M' << 8);
        fh.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        // For w = 5 and h = 2 the stride is 16 and the size 54 + 32 = 86.
        fh.bfSize = static_cast<DWORD>(fh.bfOffBits + stride * static_cast<size_t>(h));
        if (FILE *f = std::fopen(path, "wb")) {
            ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
                 std::fwrite(bits, stride * static_cast<size_t>(h), 1, f) == 1;
            // Closing comes first in the expression, so it happens after a failed write too.
            ok = std::fclose(f) == 0 && ok;
        }
        SelectObject(mem, old);
        DeleteObject(bmp);
    }
    DeleteDC(mem);
    ReleaseDC(dc_owner, from);
    return ok;
}
