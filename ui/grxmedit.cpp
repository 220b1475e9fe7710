// grxmedit: Edit/Copy of a chart window: the chart drawn again through an
// output copy into a metafile (enhanced, with the description "Dendrava",
// NUL, the tree file name, two NULs; on the oldest platform an old-style
// metafile with its picture record) that goes on the clipboard. A
// clipboard that cannot be had is told to the user.
#include "grxwin.h"

#include "massert.h"
#include "mswqz.h"

#include <cstdlib>
#include <cstring>

// Draws the chart again into a metafile through a temporary copy of the control and puts the
// result on the clipboard, returning 1 only when it got there. The order is fixed: measure the
// drawing area, open the metafile, draw, close it to obtain a handle, place the handle. Once
// placed, the handle and the old format's picture block belong to the system; until then they are
// freed here.
int grx_edit_copy(grxctl *ctl)
{
    grx_win *win = grx_win_of(ctl);
    if (!win || !win->drawarea)
        return 0;
    const int w = ctl->draw_w, h = ctl->draw_h;
    HDC ref = XGetDrawableDC(win->window);
    if (!ref)
        return 0;
    const int hres = GetDeviceCaps(ref, HORZRES), vres = GetDeviceCaps(ref, VERTRES);
    const int hmm = GetDeviceCaps(ref, HORZSIZE), vmm = GetDeviceCaps(ref, VERTSIZE);
    // Sizes in hundredths of a millimetre. A chart 640 pixels wide on a display of 1280 pixels and
    // 320 mm gives 100 * 320 * 640 / 1280 = 16000, that is 160 mm.
    const int pic_w = hres > 0 ? 100 * hmm * w / hres : w, pic_h = vres > 0 ? 100 * vmm * h / vres : h;
    const XtPlatform *p = XtGetPlatform();
    const bool enhanced = !(p && p->platform == 0);
    HDC mf = nullptr;
    HGLOBAL picture = nullptr;
    if (enhanced) {
        const size_t fl = std::strlen(win->file_name);
        // Eight letters and a NUL make 9, then come the name and two NULs: a name of 10 bytes
        // needs 21. calloc's zeros serve as the terminators.
        char *desc = static_cast<char *>(std::calloc(9 + fl + 2, 1));
        RECT frame = {0, 0, pic_w, pic_h};
        if (desc) {
            std::memcpy(desc, "Dendrava", 8);
            std::memcpy(desc + 9, win->file_name, fl);
            mf = CreateEnhMetaFileA(ref, nullptr, &frame, desc);
            std::free(desc);
        }
    } else {
        mf = CreateMetaFileA(nullptr);
        if (mf) {
            SetMapMode(mf, MM_ANISOTROPIC);
            SetWindowExtEx(mf, w, h, nullptr);
            SetViewportExtEx(mf, w, h, nullptr);
            picture = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, sizeof(METAFILEPICT));
        }
    }
    XReleaseDrawableDC(win->window, ref);
    if (!mf) {
        qz_message_box(win->shell, qz_msg(0x24000042));
        return 0;
    }
    grxctl *copy = grx_copy_make(ctl);
    bool drawn = false;
    if (copy && grx_copy_prepare(copy, mf, w, h, enhanced ? nullptr : win->display, 0)) {
        grx_copy_draw(copy, ctl, 0);
        drawn = true;
    }
    if (copy)
        grx_copy_free(copy);
    bool placed = false;
    HWND owner = XtWidgetHwnd(win->shell);
    if (enhanced) {
        // Closed even when drawing failed, since only closing turns the context into a handle that
        // can be deleted.
        HENHMETAFILE emf = CloseEnhMetaFile(mf);
        if (emf && drawn && OpenClipboard(owner)) {
            // Emptying the clipboard also makes this window its owner, so it has to come before
            // the data is set.
            placed = EmptyClipboard() && SetClipboardData(CF_ENHMETAFILE, emf);
            CloseClipboard();
        }
        if (emf && !placed)
            DeleteEnhMetaFile(emf);
    } else {
        HMETAFILE wmf = CloseMetaFile(mf);
        METAFILEPICT *mp = picture ? static_cast<METAFILEPICT *>(GlobalLock(picture)) : nullptr;
        if (mp) {
            mp->mm = MM_ANISOTROPIC;
            mp->xExt = pic_w;
            mp->yExt = pic_h;
            mp->hMF = wmf;
            GlobalUnlock(picture);
        }
        // After the unlock mp is no longer used for access, just as a sign that the picture record
        // was filled.
        if (wmf && mp && drawn && OpenClipboard(owner)) {
            placed = EmptyClipboard() && SetClipboardData(CF_METAFILEPICT, picture);
            CloseClipboard();
        }
        if (!placed) {
            if (wmf)
                DeleteMetaFile(wmf);
            if (picture)
                GlobalFree(picture);
        }
    }
    if (!placed)
        qz_message_box(win->shell, grx_msg(drawn ? 0x020000c8 : 0x020000c9));
    return placed ? 1 : 0;
}
