// preview: the print preview window of a tree window ("printPreview"): a
// shell with the drawing area "da" shaped like the printed page, the
// page-counting renderer (a child of the window's screen renderer) and
// the page map drawn into the area through an anisotropic mapping of the
// page in points onto the area; File/Print preview turns it on and off
// with tree flag 0x400.
#include "printcmds.h"

#include "printlogic.h"
#include "prt_msw.h"
#include "qz_split.h"
#include "strerr.h"
#include "tr_msw.h"
#include "trend.h"
#include "wdg.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

enum { TREE_PREVIEW = 0x400 };

struct preview_rec {
    wad *w;
    Widget shell;
    Widget area;
    trendi *pages; // the page counter; its child draws the page map
    trendi *map;
    HDC dc;        // the area's context, bound to it while the preview lives
    int width, height;
    preview_rec *next;
};

preview_rec *previews;

preview_rec *find(wad *w)
{
    for (preview_rec *p = previews; p; p = p->next)
        if (p->w == w)
            return p;
    return nullptr;
}

void unlink(preview_rec *rec)
{
    for (preview_rec **link = &previews; *link; link = &(*link)->next)
        if (*link == rec) {
            *link = rec->next;
            return;
        }
}

prt_job *job_of(wad *w)
{
    return static_cast<prt_job *>(w->print_job);
}

void page_size(wad *w, int *width, int *height)
{
    *width = *height = 0;
    if (prt_job *job = job_of(w))
        prt_printable_size(job, 1, width, height);
}

void set_tree_flag(wad *w, bool on)
{
    qzi *info = w->root ? qz_node_info(w->root) : nullptr;
    if (info == nullptr)
        return;
    if (on)
        qz_info_set(info, QZ_INFO_FLAGS, qz_info_flags(info) | TREE_PREVIEW);
    else
        qz_info_set(info, QZ_INFO_FLAGS, qz_info_flags(info) & ~TREE_PREVIEW);
}

// The page in points onto the area's pixels.
void map_page(preview_rec *rec)
{
    if (rec->dc == nullptr)
        return;
    int pw = 0, ph = 0;
    page_size(rec->w, &pw, &ph);
    SetMapMode(rec->dc, MM_ANISOTROPIC);
    SetWindowExtEx(rec->dc, pw > 0 ? pw : 1, ph > 0 ? ph : 1, nullptr);
    SetViewportExtEx(rec->dc, rec->width > 0 ? rec->width : 1, rec->height > 0 ? rec->height : 1, nullptr);
}

void draw(preview_rec *rec, const int *region)
{
    if (rec->pages == nullptr || rec->area == nullptr || !rec->area->realized)
        return;
    if (region == nullptr)
        XClearWindow(rec->w->display, XtWindow(rec->area));
    trend_draw(rec->pages, nullptr, region);
}

int pages_gone_cb(trendi *, void *user, void *)
{
    preview_rec *rec = static_cast<preview_rec *>(user);
    rec->pages = nullptr;
    rec->map = nullptr;
    return 1;
}

void release_dc(preview_rec *rec)
{
    if (rec->dc == nullptr)
        return;
    if (rec->area && rec->area->realized) {
        XSetDrawableDC(XtWindow(rec->area), nullptr);
        ReleaseDC(XtWidgetHwnd(rec->area), rec->dc);
    }
    rec->dc = nullptr;
}

// An exposed preview is painted whole: its background first, then the
// page with its map (a region alone would leave the rest of the area as
// the window system left it).
void expose_cb(Widget, XtPointer closure, XtPointer)
{
    draw(static_cast<preview_rec *>(closure), nullptr);
}

void resize_cb(Widget, XtPointer closure, XtPointer)
{
    preview_rec *rec = static_cast<preview_rec *>(closure);
    int pw = 0, ph = 0;
    page_size(rec->w, &pw, &ph);
    const int width = rec->area->width, height = rec->area->height;
    int nw = width, nh = height;
    if (print_preview_resize(rec->width, rec->height, width, height, pw, ph, &nw, &nh)) {
        // The other dimension follows; the resize that brings comes back
        // here with the ratios agreeing.
        rec->width = width;
        rec->height = height;
        XtVaSetValues(rec->shell, XtNwidth, (XtArgVal)nw, XtNheight, (XtArgVal)nh, 0);
        XtVaSetValues(rec->area, XtNwidth, (XtArgVal)nw, XtNheight, (XtArgVal)nh, 0);
        return;
    }
    rec->width = width;
    rec->height = height;
    map_page(rec);
    draw(rec, nullptr);
}

// Renderers, context and record go; the window forgets its preview.
void teardown(preview_rec *rec)
{
    wad *w = rec->w;
    if (rec->pages) {
        trendi *pages = rec->pages;
        trend_remove_callback(pages, TREND_EV_DESTROY, pages_gone_cb, rec);
        rec->pages = nullptr;
        trend_destroy(pages);
    }
    release_dc(rec);
    if (rec->area) {
        XtRemoveCallback(rec->area, XmNexposeCallback, expose_cb, rec);
        XtRemoveCallback(rec->area, XmNresizeCallback, resize_cb, rec);
    }
    unlink(rec);
    std::free(rec);
    w->preview = nullptr;
}

void destroy_cb(Widget, XtPointer closure, XtPointer)
{
    preview_rec *rec = static_cast<preview_rec *>(closure);
    wad *w = rec->w;
    teardown(rec);
    set_tree_flag(w, false);
    if (!w->destroying)
        wad_sync_view(w);
}

// The title: the preview's name, with the tree's file when the tree has
// one of its own (not a data file alone, not an import's temporary file).
void set_title(wad *w, Widget shell)
{
    char title[512];
    if (const char *name = wad_tree_name(w))
        std::snprintf(title, sizeof title, "%s(%s)", qz_msg(0x33000001), name);
    else
        std::snprintf(title, sizeof title, "%s", qz_msg(0x33000001));
    XtVaSetValues(shell, XtNtitle, (XtArgVal)title, XtNiconName, (XtArgVal)title, 0);
}

} // namespace

Widget preview_area(wad *w)
{
    preview_rec *rec = w ? find(w) : nullptr;
    return rec ? rec->area : nullptr;
}

trendi *preview_renderer(wad *w)
{
    preview_rec *rec = w ? find(w) : nullptr;
    return rec ? rec->pages : nullptr;
}

void preview_refresh(wad *w)
{
    preview_rec *rec = find(w);
    if (rec == nullptr || rec->pages == nullptr)
        return;
    // The page counter's resize gives the area the page's new shape; the
    // area's resize callback then maps the page onto it.
    trend_invalidate(rec->pages, w, TREND_INV_GEOMETRY);
    map_page(rec);
    draw(rec, nullptr);
    // A page of another shape changes the preview's size: it is placed
    // again, inside the screen.
    if (rec->shell->realized && IsWindowVisible(XtWidgetHwnd(rec->shell)))
        wdg_place_realized(rec->shell, w->owner, rec->area->width, rec->area->height);
}

Widget preview_create(wad *w, Widget parent)
{
    if (preview_rec *rec = find(w))
        return rec->shell;
    prt_job *job = job_of(w);
    if (job == nullptr || w->renderer == nullptr) {
        qz_errno = EINVAL;
        return nullptr;
    }
    preview_rec *rec = static_cast<preview_rec *>(std::calloc(1, sizeof(preview_rec)));
    if (rec == nullptr) {
        qz_errno = ENOMEM;
        return nullptr;
    }
    rec->w = w;
    int pw = 0, ph = 0;
    page_size(w, &pw, &ph);
    print_preview_size(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), pw, ph, &rec->width,
                       &rec->height);
    rec->shell = XtVaCreatePopupShell("printPreview", transientShellWidgetClass, parent, XtNwidth,
                                      (XtArgVal)rec->width, XtNheight, (XtArgVal)rec->height, 0);
    if (rec->shell == nullptr) {
        std::free(rec);
        qz_errno = ENOMEM;
        return nullptr;
    }
    XtVaSetValues(rec->shell, XmNdeleteResponse, (XtArgVal)XmDESTROY, 0);
    set_title(w, rec->shell);
    rec->area = XtVaCreateManagedWidget("da", xmDrawingAreaWidgetClass, rec->shell, XtNwidth, (XtArgVal)rec->width,
                                        XtNheight, (XtArgVal)rec->height, 0);
    if (rec->area == nullptr) {
        XtDestroyWidget(rec->shell);
        std::free(rec);
        qz_errno = ENOMEM;
        return nullptr;
    }
    XtRealizeWidget(rec->shell);
    rec->next = previews;
    previews = rec;
    w->preview = rec->shell;
    XtAddCallback(rec->shell, XtNdestroyCallback, destroy_cb, rec);
    // The area's own context, kept bound to it: the map draws through it.
    rec->dc = GetDC(XtWidgetHwnd(rec->area));
    if (rec->dc) {
        map_page(rec);
        XSetDrawableDC(XtWindow(rec->area), rec->dc);
    }
    rec->pages = trend_create(w->renderer, w, 4);
    rec->map = rec->pages ? trend_create(rec->pages, w, 5) : nullptr;
    if (rec->pages == nullptr || rec->map == nullptr) {
        // The shell's destroy callback frees the record.
        XtDestroyWidget(rec->shell);
        qz_errno = EIO;
        return nullptr;
    }
    trend_add_callback(rec->pages, TREND_EV_DESTROY, pages_gone_cb, rec);
    if (job->flags & PRT_COLOR)
        trend_set_config(rec->map, TREND_COLORS);
    else
        trend_clear_config(rec->map, TREND_COLORS);
    XtVaSetValues(rec->area, XmNuserData, (XtArgVal)rec->map, 0);
    XtAddCallback(rec->area, XmNexposeCallback, expose_cb, rec);
    XtAddCallback(rec->area, XmNresizeCallback, resize_cb, rec);
    draw(rec, nullptr);
    return rec->shell;
}

void file_print_preview_cb(Widget, XtPointer closure, XtPointer call)
{
    wad *w = static_cast<wad *>(closure);
    const XmToggleButtonCallbackStruct *cb = static_cast<const XmToggleButtonCallbackStruct *>(call);
    if (w == nullptr || w->root == nullptr) {
        menu_set_toggle(w, "file/printPreview", 0);
        return;
    }
    const bool on = cb ? cb->set != 0 : w->preview == nullptr;
    if (print_job_of(w) == nullptr) {
        menu_set_toggle(w, "file/printPreview", w->preview != nullptr);
        return;
    }
    qz_tree_set_modified(w->root);
    if (!on) {
        set_tree_flag(w, false);
        if (w->preview)
            XtDestroyWidget(w->preview);
        return;
    }
    set_tree_flag(w, true);
    Widget shell = preview_create(w, w->shell);
    if (shell == nullptr) {
        char text[1024];
        std::snprintf(text, sizeof text, "%s: %s", qz_msg(0x33000001),
                      qz_errno == EIO && *tr_msw_error() ? tr_msw_error() : strerr_text(qz_errno));
        set_tree_flag(w, false);
        menu_set_toggle(w, "file/printPreview", 0);
        qz_message_box(w->owner, text);
        return;
    }
    // Beside the tree window, at the page's size on the screen (a shown
    // transient window is first put over its owner).
    const int width = shell->width, height = shell->height;
    XtPopup(shell, 0);
    wdg_place_realized(shell, w->owner, width, height);
}

void preview_forget(wad *w)
{
    preview_rec *rec = find(w);
    if (rec == nullptr)
        return;
    // The window is going: nothing of it is touched once its preview's
    // shell (perhaps destroyed later, with the window's) goes.
    Widget shell = rec->shell;
    XtRemoveCallback(shell, XtNdestroyCallback, destroy_cb, rec);
    teardown(rec);
    if (!shell->being_destroyed)
        XtDestroyWidget(shell);
}
