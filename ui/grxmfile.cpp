// grxmfile: the File menu of a chart window (New, Print, Print Setup,
// Close) and the output copies: a second control on the same chart that
// draws into a printer or metafile context through a display opened on
// that context, with the window's data, texts, angles and fonts.
#include "grxwin.h"

#include "massert.h"
#include "fsb.h"
#include "mswqz.h"
#include "printcmds.h"
#include "prt_msw.h"
#include "trend.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// --- Output copies -------------------------------------------------------------

grxctl *grx_copy_make(grxctl *from)
{
    // The copy gets its own grx_win and grxctl but shares the window's ga_chart. Nothing is opened
    // or drawn here: the caller goes on with grx_copy_prepare, then grx_copy_draw, and ends with
    // grx_copy_free whether or not those succeed.
    grx_win *fw = grx_win_of(from);
    ga_chart *chart = static_cast<ga_chart *>(from->chart);
    if (!fw || !chart)
        return nullptr;
    grx_win *cw = new (std::nothrow) grx_win;
    if (!cw)
        return nullptr;
    // These sizes are provisional, since grx_copy_prepare replaces them with the size on the
    // output.
    grxctl *copy = grxCtlCreate(nullptr, from->draw_w, from->draw_h, nullptr);
    cw->ctl = copy;
    cw->w = fw->w;
    cw->chart = chart;
    std::memcpy(cw->file_name, fw->file_name, sizeof cw->file_name);
    copy->win = cw;
    copy->window = from->window;
    copy->chart = chart;
    // The font functions take cw as their context, so the copy's fonts are loaded on and released
    // from the copy's display and not the window's.
    copy->fonts = grx_x_font_ops(cw);
    copy->tree_font = from->tree_font;
    copy->foreground = from->foreground;
    copy->background = from->background;
    // Data and settings come from the chart record, so state held only by the window's control has
    // to be carried over separately below. On failure both new objects are freed here and the
    // caller has nothing to release.
    if (!grxCtlApiDtaCpy(copy, &chart->dta, &chart->env)) {
        MASSERT(!"grxCtlApiDtaCpy");
        grxCtlFree(copy);
        delete cw;
        return nullptr;
    }
    // The window's own state: kind, legend, and its texts without fonts.
    copy->geom.kind = from->geom.kind;
    // view points into the control itself, so it must be aimed at the copy's own member. Taking
    // the pointer from the window's control would tie the copy to the window's view.
    copy->view = gaIs3D(copy->geom.kind) ? &copy->view3d : &copy->view2d;
    copy->flags = (copy->flags & ~GRX_LEGEND) | (from->flags & GRX_LEGEND);
    for (int i = 0; i < GRX_NTEXT; ++i) {
        copy->text[i].lines = from->text[i].lines;
        copy->text[i].flags = from->text[i].flags;
        copy->text[i].m = from->text[i].m;
        std::memcpy(copy->text[i].box, from->text[i].box, sizeof copy->text[i].box);
    }
    copy->geom.flags |= 0x1; // the texts stay through the copy's update
    // GRX_COPY makes grxVogleOpen draw straight into the context.
    copy->flags |= GRX_COPY;
    copy->flags &= ~(GRX_CURRENT | GRX_FROZEN);
    return copy;
}

int grx_copy_prepare(grxctl *copy, HDC dc, int width, int height, Display *use_display, int white)
{
    // A display passed in is borrowed. Without one, a display is opened on the dc and own_display
    // tells grx_copy_free to close it. When 0 is returned, whatever was already made stays in cw
    // for grx_copy_free to release.
    grx_win *cw = grx_win_of(copy);
    if (use_display) {
        cw->display = use_display;
    } else {
        char name[32];
        cw->display = XOpenDisplay(XtDisplayNameOfDC(dc, name));
        if (!cw->display)
            return 0;
        cw->own_display = 1;
    }
    cw->colormap = XDefaultColormap(cw->display, XDefaultScreen(cw->display));
    cw->drawable = XNewDrawable(cw->display, nullptr);
    if (!cw->drawable)
        return 0;
    // The drawable has no window behind it and stands for the caller's dc. It must be set before
    // grxVogleOpen, which prefers it to the window as the target.
    XSetDrawableDC(cw->drawable, dc);
    copy->draw_w = width;
    copy->draw_h = height;
    // The foreground and background pixels belong to the window's display, so they are turned into
    // RGB there and allocated again on the copy's colormap, which must be set by now.
    grx_alloc_colors(copy, cw->w->display, copy->foreground, copy->background, white);
    cw->gc = XCreateGC(cw->display, cw->drawable, 0, nullptr);
    if (!cw->gc)
        return 0;
    grxGraphInitDrivers(copy);
    if (!grxVogleOpen(copy))
        return 0;
    // This needs the device opened just above. Its result is ignored, so a default font that
    // cannot be loaded does not stop the output.
    grxFontSetX(copy, 0);
    return 1;
}

void grx_copy_draw(grxctl *copy, grxctl *from, int fonts)
{
    // The sliders change the angles in the window's control and not in the chart record, so the
    // current ones are taken from there at drawing time.
    copy->view2d.angle1 = from->view2d.angle1;
    copy->view2d.angle2 = from->view2d.angle2;
    copy->view3d.angle1 = from->view3d.angle1;
    copy->view3d.angle2 = from->view3d.angle2;
    // Loaded fonts cannot be shared between displays, so each named font is loaded afresh by its
    // name.
    if (fonts)
        for (int i = 0; i < GRX_NTEXT; ++i)
            if (!from->text[i].font.name.empty())
                grxFontLoad(copy, i, from->text[i].font.name.c_str());
    copy->flags &= ~GRX_CURRENT;
    grxUpdate(copy);
    grxRender(copy, 1);
}

void grx_copy_free(grxctl *copy)
{
    grx_win *cw = grx_win_of(copy);
    if (!copy)
        return;
    grxVogleClose(copy);
    // Fonts go while the display is still open.
    copy->geom.flags = 0;
    for (grx_textobj &t : copy->text)
        if (t.font.font) {
            // The descriptor is emptied after the release, because grxCtlFree runs when the
            // display may already be closed and must find no font handle in it.
            copy->fonts.release(copy->fonts.ctx, t.font.font);
            t.font = grx_font_desc{};
        }
    if (copy->default_font.font) {
        copy->fonts.release(copy->fonts.ctx, copy->default_font.font);
        copy->default_font = grx_font_desc{};
    }
    if (cw->gc)
        XFreeGC(cw->display, cw->gc);
    if (cw->drawable) {
        // The dc belongs to the caller, so it is detached before the drawable is freed.
        XSetDrawableDC(cw->drawable, nullptr);
        XFreeDrawable(cw->drawable);
    }
    if (cw->own_display && cw->display)
        XCloseDisplay(cw->display);
    grxCtlFree(copy);
    delete cw;
}

// --- File menu ---------------------------------------------------------------------

namespace {

void show(grx_win *win, const char *text) { qz_message_box(win->shell, text); }

bool file_exists(const char *path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0;
}

// Prints the copy on one page; the file name (or none) is the output.
// An existing file was agreed to by the caller.
int print_now(grx_win *win, prt_job *job, grxctl *copy, const char *file)
{
    // The job owns its output name, so the previous one is freed before it is replaced. A null
    // name leaves the output to the printer.
    std::free(job->output);
    job->output = file ? strdup(file) : nullptr;
    std::snprintf(job->name, sizeof job->name, "%.255s", file ? file : win->file_name);
    HDC dc = job->device ? job->device->dc : nullptr;
    if (!dc)
        return 0;
    int page_w = GetDeviceCaps(dc, PHYSICALWIDTH), page_h = GetDeviceCaps(dc, PHYSICALHEIGHT);
    int off_x = GetDeviceCaps(dc, PHYSICALOFFSETX), off_y = GetDeviceCaps(dc, PHYSICALOFFSETY);
    // A context that reports no physical page is taken by its printable area, which has no margin
    // offset.
    if (page_w <= 0 || page_h <= 0) {
        page_w = GetDeviceCaps(dc, HORZRES);
        page_h = GetDeviceCaps(dc, VERTRES);
        off_x = off_y = 0;
    }
    int x = 0, y = 0, w = 0, h = 0;
    if (!grxPrintFit(page_w, page_h, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY),
                     win->ctl->draw_w, win->ctl->draw_h, &x, &y, &w, &h))
        return 0;
    DOCINFOA di = {};
    di.cbSize = sizeof di;
    di.lpszDocName = job->name;
    di.lpszOutput = job->output;
    if (StartDocA(dc, &di) <= 0)
        return 0;
    if (StartPage(dc) <= 0) {
        EndDoc(dc);
        return 0;
    }
    // The fitted position counts from the paper's edge, but the device's origin is the corner of
    // the printable area. With x at 300 and an offset of 100 the origin goes to 200, which is 300
    // from the edge.
    SetViewportOrgEx(dc, x - off_x, y - off_y, nullptr);
    int ok = grx_copy_prepare(copy, dc, w, h, nullptr, 1);
    if (ok)
        grx_copy_draw(copy, win->ctl, 1);
    // Drawing ends while the page is still open. The later grxVogleClose in grx_copy_free then
    // finds no device and does nothing.
    grxVogleClose(copy);
    EndPage(dc);
    // The document is ended even when the copy could not be prepared, and a failure here also
    // counts as a failed print.
    if (EndDoc(dc) <= 0)
        ok = 0;
    SetViewportOrgEx(dc, 0, 0, nullptr);
    if (job->info[0]) {
        char text[1300];
        std::snprintf(text, sizeof text, "%s\n%s", qz_msg(0x2900006a), job->info);
        qz_message_box(win->shell, text);
        job->info[0] = 0;
    }
    return ok;
}

} // namespace

void grx_file_print(grxctl *ctl)
{
    grx_win *win = grx_win_of(ctl);
    if (!win)
        return;
    // The tree window's job (made on first use) and the print dialog.
    prt_job *job = print_job_of(win->w);
    if (!job || !print_dialog(win->w, 0))
        return;
    grxctl *copy = grx_copy_make(ctl);
    if (!copy) {
        show(win, qz_msg(0x24000042));
        return;
    }
    if (!prt_to_file(job)) {
        if (!print_now(win, job, copy, nullptr))
            show(win, qz_msg(0x2400004d));
    } else {
        // The file box stays up until a file is chosen that may be
        // written (an existing one only when the user agrees) or it is
        // cancelled.
        for (;;) {
            int type = 0;
            // The name is owned here and freed on each way out of this pass. Refusing to overwrite
            // opens the box again, while a failed print is reported and ends the loop.
            char *name = file_request(win->w, win->shell, 0x2900006d, "*.prt", qz_msg(0x2900006e), 0, 1, &type);
            if (!name || !*name) {
                std::free(name);
                break;
            }
            if (file_exists(name)) {
                char text[1024];
                std::snprintf(text, sizeof text, qz_msg(0x29000001), name);
                if (qz_ask(win->shell, qz_msg(0x29000026), text) != 1) {
                    std::free(name);
                    continue;
                }
            }
            if (!print_now(win, job, copy, name))
                show(win, qz_msg(0x2400004d));
            std::free(name);
            break;
        }
    }
    grx_copy_free(copy);
}

void grx_file_print_setup(grxctl *ctl)
{
    grx_win *win = grx_win_of(ctl);
    if (!win)
        return;
    print_setup_cb(win->shell, win->w, nullptr);
}

void grx_file_close(grxctl *ctl)
{
    grx_win *win = grx_win_of(ctl);
    // The destruction leads to destroy_cb, which frees the control, so ctl must not be used
    // afterwards.
    if (win && win->shell)
        XtDestroyWidget(win->shell);
}

void grx_file_new(grxctl *ctl)
{
    grx_win *win = grx_win_of(ctl);
    if (!win)
        return;
    wad *w = win->w;
    ga_chart *from = static_cast<ga_chart *>(ctl->chart);
    // Tree drawing stays off while the new chart is set up. Each path from here reaches the call
    // at the end that turns it on again.
    if (w->renderer)
        trend_enable_drawing(w->renderer, 0);
    ga_chart *c = gaOpen(w);
    bool ok = c != nullptr;
    if (ok) {
        c->owner_state = &w->chart_open;
        w->chart_open &= ~0x2;
        // The view is copied whole and its angles are then replaced by the live ones. If the
        // record says 30 and the slider stands at 55, the new chart gets 55. This comes before
        // show, so that the window opens with these values.
        c->env.view2d = from->env.view2d;
        c->env.view3d = from->env.view3d;
        c->env.view2d.angle1 = ctl->view2d.angle1;
        c->env.view2d.angle2 = ctl->view2d.angle2;
        c->env.view3d.angle1 = ctl->view3d.angle1;
        c->env.view3d.angle2 = ctl->view3d.angle2;
        gaDtaSetKind(&c->dta, ctl->geom.kind);
        ok = c->ops.show(c, 1) != nullptr;
    }
    if (ok) {
        grxctl *n = c->ctl;
        ok = grxCtlApiDtaCpy(n, &c->dta, &c->env) != 0;
        if (ok) {
            grxTextCopyAll(n, ctl);
            n->flags = (n->flags & ~GRX_LEGEND) | (ctl->flags & GRX_LEGEND);
            c->flags |= GA_PENDING;
            ok = c->ops.data_changed(c, 1, 0) != nullptr;
        }
    }
    // A chart that failed after its window opened does not stay half made.
    // (close also frees a record that never got its window).
    if (!ok && c)
        c->ops.close(c, 0);
    if (w->renderer)
        trend_enable_drawing(w->renderer, 1);
}
