// msw: the print job over Win32 printing: the printer device record (the
// default printer through the common print dialog without showing it),
// contexts for a printer's names and mode, the device-mode mapping, the
// geometry after a printer was chosen, and pages on paper.
#include "prt_msw.h"

#include "massert.h"

#include <commdlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One buffer serves the whole file. Success doesn't clear it, so the text means something only
// right after a call that reported failure.
char last_error[512];

// The format may hold one %s at most, filled from arg. Longer texts are cut to the 511 characters
// that fit before the terminator.
void set_error(const char *format, const char *arg = "")
{
    std::snprintf(last_error, sizeof last_error, format, arg);
}

// The three names of a DEVNAMES block (driver, device, port); 0 when the
// block is missing or its offsets lie outside it.
int names_of(HGLOBAL handle, char *driver, char *device, char *port, size_t size)
{
    if (!handle)
        return 0;
    // The block's real size is the limit for the checks below, since the offsets come from outside
    // this program.
    const SIZE_T bytes = GlobalSize(handle);
    const DEVNAMES *dn = static_cast<const DEVNAMES *>(GlobalLock(handle));
    if (!dn)
        return 0;
    // A block smaller than its header gets zero offsets instead of having its offset members read,
    // and the loop is then skipped.
    int ok = bytes >= sizeof(DEVNAMES);
    const WORD offsets[3] = {ok ? dn->wDriverOffset : WORD(0), ok ? dn->wDeviceOffset : WORD(0),
                             ok ? dn->wOutputOffset : WORD(0)};
    char *out[3] = {driver, device, port};
    for (int i = 0; i < 3 && ok; ++i) {
        if (offsets[i] >= bytes) {
            ok = 0;
            break;
        }
        const char *s = reinterpret_cast<const char *>(dn) + offsets[i];
        // strnlen stops at the end of the block, so a result equal to the bytes left means there
        // is no terminator. With 60 bytes and an offset of 50, ten non-zero bytes give n = 10 and
        // the name is refused. A name that fills the caller's buffer is refused too, because the
        // terminator would not fit.
        size_t n = strnlen(s, bytes - offsets[i]);
        if (n >= size || n == bytes - offsets[i]) {
            ok = 0;
            break;
        }
        std::memcpy(out[i], s, n + 1);
    }
    GlobalUnlock(handle);
    return ok;
}

// The mapping of a context, kept around calls that reset it.
struct saved_mapping {
    int mode;
    SIZE window, viewport;
    // Keeps the mode and the two extents. The window and viewport origins are not part of what is
    // kept.
    void save(HDC dc)
    {
        mode = GetMapMode(dc);
        GetWindowExtEx(dc, &window);
        GetViewportExtEx(dc, &viewport);
    }
    void restore(HDC dc) const
    {
        SetMapMode(dc, mode);
        // The other mapping modes have fixed extents and GDI ignores attempts to set them. The
        // window extent goes first because in MM_ISOTROPIC mode setting the viewport extent
        // adjusts it to the window's shape.
        if (mode == MM_ANISOTROPIC || mode == MM_ISOTROPIC) {
            SetWindowExtEx(dc, window.cx, window.cy, nullptr);
            SetViewportExtEx(dc, viewport.cx, viewport.cy, nullptr);
        }
    }
};

// The printer's default font as the pages use it: the face the printer
// context holds, at PRT_DEFAULT_FONT_POINTS. The size the context reports
// is in its own pixels and would be taken as points under the pages'
// mapping (a 300 dpi printer's default font came out over an inch high).
HFONT default_font_of(HDC dc)
{
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof lf);
    // With an empty face name, GDI picks a font by the other attributes.
    if (!GetTextFaceA(dc, sizeof lf.lfFaceName, lf.lfFaceName))
        lf.lfFaceName[0] = '\0';
    // A negative height asks for the character height without internal leading; a positive one
    // would mean the full cell height.
    lf.lfHeight = -PRT_DEFAULT_FONT_POINTS; // selected under the point mapping
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    return CreateFontIndirectA(&lf);
}

// A font must not be deleted while a context has it selected, so a stock font takes its place
// first. This needs d->dc to be alive still. Clearing the pointer makes a second call harmless.
void drop_font(prt_device *d)
{
    if (!d->font)
        return;
    if (d->dc && GetCurrentObject(d->dc, OBJ_FONT) == d->font)
        SelectObject(d->dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(d->font);
    d->font = nullptr;
}

// Copies the members whether or not their bits are set in dmFields, so a reader of the result has
// to test fields before using a value.
prt_mode mode_of(const DEVMODEA *dm)
{
    prt_mode m;
    m.fields = dm->dmFields;
    m.orientation = dm->dmOrientation;
    m.paper_size = dm->dmPaperSize;
    m.paper_length = dm->dmPaperLength;
    m.paper_width = dm->dmPaperWidth;
    m.color = dm->dmColor;
    return m;
}

} // namespace

// The pointer addresses the static buffer itself, so the next failure changes the text under a
// caller that kept it.
const char *prt_error(void)
{
    return last_error;
}

// Returns a record that owns the two global memory handles and the context from the dialog call.
// Offsets, font and the print-to-file mark stay zero until prt_device_changed fills them.
prt_device *prt_device_create(void)
{
    PRINTDLGA pd;
    // PD_RETURNDEFAULT requires hDevMode and hDevNames to be null on entry, which the clearing
    // ensures.
    std::memset(&pd, 0, sizeof pd);
    pd.lStructSize = sizeof(PRINTDLGA);
    // PD_RETURNIC yields an information context: it answers capability queries but can't be drawn
    // on. Printing needs one from prt_device_context, installed with prt_device_set_dc.
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNIC;
    if (!PrintDlgA(&pd)) {
        std::snprintf(last_error, sizeof last_error, "no default printer (common dialog error 0x%lx)",
                      static_cast<unsigned long>(CommDlgExtendedError()));
        return nullptr;
    }
    // Zeroed memory matters: prt_device_free and drop_font take null members as nothing to
    // release.
    prt_device *d = static_cast<prt_device *>(std::calloc(1, sizeof(prt_device)));
    if (!d) {
        GlobalFree(pd.hDevMode);
        GlobalFree(pd.hDevNames);
        if (pd.hDC)
            DeleteDC(pd.hDC);
        set_error("out of memory");
        return nullptr;
    }
    d->devmode = pd.hDevMode;
    d->devnames = pd.hDevNames;
    d->dc = pd.hDC;
    return d;
}

// The context goes last, because removing the clip region and deselecting the font both still use
// it.
void prt_device_free(prt_device *d)
{
    if (!d)
        return;
    if (d->devmode)
        GlobalFree(d->devmode);
    if (d->devnames)
        GlobalFree(d->devnames);
    if (d->clip) {
        if (d->dc)
            SelectClipRgn(d->dc, nullptr);
        DeleteObject(d->clip);
    }
    if (d->drawable)
        XFreeDrawable(d->drawable);
    drop_font(d);
    if (d->dc)
        DeleteDC(d->dc);
    std::free(d);
}

// Builds a new context from the stored names and mode without touching the record. The caller owns
// the result until it passes it to prt_device_set_dc. Without a device mode the driver's own
// defaults apply.
HDC prt_device_context(const prt_device *d, int information)
{
    char driver[256], device[256], port[256];
    if (!d || !names_of(d->devnames, driver, device, port, sizeof driver)) {
        set_error("the printer's device names are missing or damaged");
        return nullptr;
    }
    // The mode stays locked until the context has been created, since the call reads through this
    // pointer.
    const DEVMODEA *dm = d->devmode ? static_cast<const DEVMODEA *>(GlobalLock(d->devmode)) : nullptr;
    HDC dc = information ? CreateICA(driver, device, port, dm) : CreateDCA(driver, device, port, dm);
    if (dm)
        GlobalUnlock(d->devmode);
    if (!dc)
        set_error("printer \"%s\" not found", device);
    else if (!information)
        prt_spool_buffering(1);
    return dc;
}

// Takes ownership of dc and deletes the previous context. The clip region was computed in the old
// context's device pixels, so it is dropped, and prt_page_begin makes a new one.
void prt_device_set_dc(prt_device *d, HDC dc)
{
    if (!d)
        return;
    if (d->clip) {
        if (d->dc)
            SelectClipRgn(d->dc, nullptr);
        DeleteObject(d->clip);
        d->clip = nullptr;
    }
    d->clip_on = 0;
    // Passing the context already held must not delete it, or the record would keep a dead handle.
    if (d->dc && d->dc != dc)
        DeleteDC(d->dc);
    d->dc = dc;
}

// When the device can't be made, freeing the bare job is enough, as the defaults own no memory.
// The error text is then the one prt_device_create left.
prt_job *prt_create(void)
{
    prt_job *job = static_cast<prt_job *>(std::calloc(1, sizeof(prt_job)));
    if (!job) {
        set_error("out of memory");
        return nullptr;
    }
    prt_job_defaults(job);
    job->device = prt_device_create();
    if (!job->device) {
        std::free(job);
        return nullptr;
    }
    return job;
}

// prt_job_release leaves the device alone, so it is freed separately, while the job still holds
// the pointer.
void prt_destroy(prt_job *job)
{
    if (!job)
        return;
    prt_device_free(job->device);
    prt_job_release(job);
    std::free(job);
}

int prt_to_file(const prt_job *job)
{
    return job && job->device && job->device->to_file == 1;
}

void prt_from_devmode(const DEVMODEA *mode, prt_job *job)
{
    if (!mode || !job)
        return;
    HDC dc = job->device ? job->device->dc : nullptr;
    // Colour means more than one bit per pixel over all planes: 1 bit on 1 plane gives 1 and
    // counts as monochrome, 1 bit on 4 planes gives 4. Without a context the result is 0, and the
    // job's colour flag stays as it was.
    const int colour = dc && GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) > 1;
    prt_mode m = mode_of(mode);
    prt_mode_to_job(&m, colour, job);
}

void prt_to_devmode(const prt_job *job, DEVMODEA *mode)
{
    if (!mode || !job)
        return;
    // Starting from the mode's present values keeps those that prt_job_to_mode doesn't set. Of the
    // colour setting only the field bit goes back; dmColor is not written.
    prt_mode m = mode_of(mode);
    prt_job_to_mode(job, &m);
    mode->dmFields = m.fields;
    mode->dmOrientation = static_cast<short>(m.orientation);
    mode->dmPaperSize = static_cast<short>(m.paper_size);
    mode->dmPaperLength = static_cast<short>(m.paper_length);
    mode->dmPaperWidth = static_cast<short>(m.paper_width);
}

// Brings the job in line with the device's current names, mode and context. The mode is taken over
// before the geometry, because centring uses the job's paper size and orientation.
void prt_device_changed(prt_job *job, int setup, int)
{
    if (!job || !job->device)
        return;
    prt_device *d = job->device;
    char driver[256], device[256], port[256];
    // "FILE:" is the port name Windows uses for printing to a file. Damaged names count as not
    // printing to a file.
    d->to_file = names_of(d->devnames, driver, device, port, sizeof driver) && std::strcmp(port, "FILE:") == 0;
    if (d->devmode) {
        const DEVMODEA *dm = static_cast<const DEVMODEA *>(GlobalLock(d->devmode));
        if (dm) {
            prt_from_devmode(dm, job);
            GlobalUnlock(d->devmode);
        }
    }
    HDC dc = d->dc;
    if (!dc)
        return;
    const int px = GetDeviceCaps(dc, LOGPIXELSX), py = GetDeviceCaps(dc, LOGPIXELSY);
    // Guards the divisions below; the earlier offsets and font then stay in use.
    if (px <= 0 || py <= 0)
        return;
    if (setup == 1) {
        // Pixels become 1/7200 inch: 75 pixels at 300 dpi are 75 * 100 / 300 * 72 = 1800, a
        // quarter inch.
        d->offset_x = static_cast<int>(GetDeviceCaps(dc, PHYSICALOFFSETX) * 100.0 / px * 72);
        d->offset_y = static_cast<int>(GetDeviceCaps(dc, PHYSICALOFFSETY) * 100.0 / py * 72);
    } else {
        const bool portrait = job->flags & PRT_PORTRAIT;
        const int paper_w = portrait ? job->paper_width : job->paper_height;
        const int paper_h = portrait ? job->paper_height : job->paper_width;
        const int print_w = static_cast<int>(GetDeviceCaps(dc, HORZRES) * 100.0 / px * 72);
        const int print_h = static_cast<int>(GetDeviceCaps(dc, VERTRES) * 100.0 / py * 72);
        // Takes the printable area as centred on the paper. Portrait Letter is 61200 wide; with
        // 2400 printable pixels at 300 dpi, print_w is 57600 and the offset 1800.
        d->offset_x = (paper_w - print_w) / 2;
        d->offset_y = (paper_h - print_h) / 2;
    }
    drop_font(d);
    d->font = default_font_of(dc);
}

// Margins count from the paper's edge, but the context's origin is the corner of the printable
// area, so the offset is subtracted. A margin of 3600 with an offset of 1800 gives 18 points. A
// margin smaller than the offset gives a negative position. The job must not be null.
void prt_print_area(const prt_job *job, int *x, int *y, int *width, int *height)
{
    const prt_device *d = job->device;
    *x = (job->left - (d ? d->offset_x : 0)) / 100;
    *y = (job->top - (d ? d->offset_y : 0)) / 100;
    prt_printable_size(job, 1, width, height);
}

int prt_page_begin(prt_job *job, int n)
{
    if (!job || !job->device || !job->device->dc || !job->pages || n < 0 || n >= job->npages) {
        massert_report("FALSE", __FILE__, __LINE__);
        return 0;
    }
    // The page still open ends; pages between it and this one were left
    // out because nothing of the tree shows on them.
    const int open = prt_open_page(job);
    if (open >= 0 && open != n && !prt_page_end(job, open))
        return 0;
    prt_page *page = &job->pages[n];
    job->current = page;
    // A page already opened or closed only becomes the current one; nothing is started or drawn
    // twice.
    if (page->state != PRT_NOT_STARTED)
        return 1;
    page->state = PRT_OPENED;
    prt_device *d = job->device;
    HDC dc = d->dc;
    int x0, y0, w, h;
    prt_print_area(job, &x0, &y0, &w, &h);

    POINT corners[2] = {{x0, y0}, {x0 + w, y0 + h}};
    // Clip regions are in device pixels whatever the mapping, so the corners are converted first.
    // With one unit per point at 300 dpi, 18 becomes 75.
    LPtoDP(dc, corners, 2);
    HRGN clip = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    if (!clip) {
        set_error("cannot make the page's clip region");
        return 0;
    }
    // Header, page number and frame reach outside the print area, so clipping stays off until they
    // are drawn.
    SelectClipRgn(dc, nullptr);
    d->clip_on = 0;
    if (d->clip)
        DeleteObject(d->clip);
    d->clip = clip;

    saved_mapping m;
    // StartPage can reset the context's mapping, which would put everything drawn afterwards at
    // the wrong scale.
    m.save(dc);
    const int started = StartPage(dc);
    m.restore(dc);
    if (started <= 0) {
        set_error("StartPage failed");
        return 0;
    }

    if (job->flags & (PRT_HEADER | PRT_PAGE_NUMBERS)) {
        HGDIOBJ old_font = d->font ? SelectObject(dc, d->font) : nullptr;
        COLORREF old_bk = SetBkColor(dc, RGB(255, 255, 255));
        COLORREF old_fg = SetTextColor(dc, RGB(0, 0, 0));
        int old_mode = SetBkMode(dc, TRANSPARENT);
        SIZE size;
        if (job->flags & PRT_HEADER) {
            // The header is the document name without its folders: "C:\work\tree1" prints as
            // "tree1".
            const char *slash = std::strrchr(job->name, '\\');
            const char *header = slash ? slash + 1 : job->name;
            const int len = static_cast<int>(std::strlen(header));
            if (len > 0 && XtTextExtent(dc, header, len, &size))
                XtTextOut(dc, x0 + (w - size.cx) / 2, y0 - 4 - size.cy, header, len);
        }
        if (job->flags & PRT_PAGE_NUMBERS) {
            char number[32];
            // With first_page 1, the page at index 0 is numbered 1. The number is centred 4 units
            // below the area, as the header is above it.
            const int len = std::snprintf(number, sizeof number, "%d", job->first_page + n);
            if (GetTextExtentPoint32A(dc, number, len, &size))
                TextOutA(dc, x0 + (w - size.cx) / 2, y0 + h + 4, number, len);
        }
        // Puts the context's text settings back, so the decorations don't affect the drawing that
        // follows.
        SetBkMode(dc, old_mode);
        SetTextColor(dc, old_fg);
        SetBkColor(dc, old_bk);
        if (old_font)
            SelectObject(dc, old_font);
    }
    if (job->flags & PRT_FRAME) {
        HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
        HGDIOBJ old_pen = pen ? SelectObject(dc, pen) : nullptr;
        // Rectangle fills its inside with the current brush; the null brush leaves only the
        // outline.
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, x0, y0, x0 + w, y0 + h);
        SelectObject(dc, old_brush);
        if (old_pen)
            SelectObject(dc, old_pen);
        if (pen)
            DeleteObject(pen);
    }
    // From here on clip_on mirrors the context's state, which lets prt_page_clip skip needless
    // changes.
    SelectClipRgn(dc, d->clip);
    d->clip_on = 1;
    return 1;
}

// prt_page_begin ends the open page before it starts another, so the first match is enough.
int prt_open_page(const prt_job *job)
{
    for (int i = 0; job && job->pages && i < job->npages; ++i)
        if (job->pages[i].state == PRT_OPENED)
            return i;
    return -1;
}

// Room around a drawing for the pen's width, glyphs reaching past their
// advance and the rounding of the region to device pixels.
constexpr long clip_room = 4;

int prt_page_shows(const prt_job *job, long x, long y, long width, long height)
{
    // A drawing of unknown size counts as showing, so that it isn't lost.
    if (!job || width < 0 || height < 0)
        return 1;
    int ax, ay, aw, ah;
    prt_print_area(job, &ax, &ay, &aw, &ah);
    // With the area starting at x = 18, a drawing from 0 to 14 is left out (14 + 4 <= 18), while
    // one reaching 15 shows.
    return !(x + width + clip_room <= ax || y + height + clip_room <= ay || x - clip_room >= ax + aw ||
             y - clip_room >= ay + ah);
}

// Returns 0 when the drawing can be skipped and 1 when it should be drawn. Clipping is switched on
// for a drawing that may cross the edge and off for one well inside. With force, or a negative
// size, it is on.
int prt_page_clip(prt_job *job, long x, long y, long width, long height, int force)
{
    prt_device *d = job ? job->device : nullptr;
    if (!d || !d->dc || !d->clip)
        return 1;
    int on = 1;
    if (!force && width >= 0 && height >= 0) {
        if (!prt_page_shows(job, x, y, width, height))
            return 0;
        int ax, ay, aw, ah;
        prt_print_area(job, &ax, &ay, &aw, &ah);
        const long room = clip_room;
        // In an area from 18 to 558, a drawing from 22 to 554 needs no clipping across; one
        // starting at 20 does.
        on = !(x - room >= ax && y - room >= ay && x + width + room <= ax + aw && y + height + room <= ay + ah);
    }
    if (on != d->clip_on) {
        SelectClipRgn(d->dc, on ? d->clip : nullptr);
        d->clip_on = on;
    }
    return 1;
}

int prt_page_end(prt_job *job, int n)
{
    if (!job || !job->device || !job->device->dc || !job->pages || n < 0 || n >= job->npages ||
        job->pages[n].state != PRT_OPENED) {
        massert_report("FALSE", __FILE__, __LINE__);
        return 0;
    }
    // Marked closed before EndPage, so after a failure prt_open_page no longer reports this page
    // and it isn't ended twice.
    job->pages[n].state = PRT_CLOSED;
    HDC dc = job->device->dc;
    saved_mapping m;
    m.save(dc);
    const int ended = EndPage(dc);
    m.restore(dc);
    if (ended <= 0) {
        set_error("EndPage failed");
        return 0;
    }
    return 1;
}
