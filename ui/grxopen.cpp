// grxopen: the chart window: its messages (grxMsgSend), the control's
// opening and update, the widgets "grxTopLevel" to "hslide", the drawing
// target with the back buffer shown on expose, resize, the sliders, the
// window manager's close, and the shell's destroy callback, the one place
// where a chart ends. Also the control's fonts on its display
// (grxFontSetX) and its vector graphics instance. Windowed code: no
// exception leaves these functions.
#include "grxwin.h"

#include "grxfile.h"
#include "internat.h"
#include "massert.h"
#include "mswqz.h"
#include "qz_split.h"
#include "trend.h"
#include "wdg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char *grx_msg(uint32_t id)
{
    // A missing message file or text gives an empty string and never null, so callers can format
    // the result directly.
    msgfile *mf = internat_lookup("grx");
    const char *text = mf ? internat_get(mf, id) : nullptr;
    return text ? text : "";
}

// --- Fonts ---------------------------------------------------------------------

namespace {

void *font_load(void *ctx, const char *name)
{
    grx_win *win = static_cast<grx_win *>(ctx);
    // Null means no open display, no name, or no such font.
    return win->display && name && *name ? XLoadQueryFont(win->display, name) : nullptr;
}

void font_release(void *ctx, void *font)
{
    grx_win *win = static_cast<grx_win *>(ctx);
    if (font && win->display)
        XFreeFont(win->display, static_cast<XFontStruct *>(font));
}

void font_extent(void *ctx, void *font, const char *text, int *width, int *ascent, int *descent)
{
    grx_win *win = static_cast<grx_win *>(ctx);
    XFontStruct *f = static_cast<XFontStruct *>(font);
    // A null font stands for the control's default font. If that is missing too, all three
    // measures stay 0.
    if (!f && win->ctl)
        f = static_cast<XFontStruct *>(win->ctl->default_font.font);
    *width = *ascent = *descent = 0;
    if (!f)
        return;
    int direction = 0;
    XCharStruct overall = {};
    // Ascent and descent are those of the font as a whole, so they do not vary with the letters.
    // Only the width depends on the text.
    XTextExtents(f, text, (int)std::strlen(text), &direction, ascent, descent, &overall);
    *width = overall.width;
}

void font_use(void *ctx, void *font)
{
    grx_win *win = static_cast<grx_win *>(ctx);
    XFontStruct *f = static_cast<XFontStruct *>(font);
    if (!f && win->ctl)
        f = static_cast<XFontStruct *>(win->ctl->default_font.font);
    if (f)
        vglSetFont(win->ctl, nullptr, 0, nullptr, f);
}

} // namespace

grx_font_ops grx_x_font_ops(grx_win *win)
{
    return grx_font_ops{win, font_load, font_release, font_extent, font_use};
}

int grxFontSetX(grxctl *ctl, int own)
{
    if (!MASSERT(ctl->devtype != GRXDEV_PS && "grxctl->devtype != GRXDEV_PS"))
        return 0;
    grx_win *win = grx_win_of(ctl);
    if (!win)
        return 0;
    // With own set, the font of the current text is put on the device and nothing is loaded.
    // Otherwise the default font is loaded first, under index -1. The result is 1 only if a font
    // was there to set.
    if (own) {
        grx_font_desc *fd = grxTextSelect(ctl, ctl->cur_text);
        if (fd && fd->font)
            vglSetFont(ctl, nullptr, 0, nullptr, static_cast<XFontStruct *>(fd->font));
        return fd && fd->font ? 1 : 0;
    }
    // The tree window's font, by name on this control's display.
    if (ctl->tree_font.empty() || !grxFontLoad(ctl, -1, ctl->tree_font.c_str()))
        return 0;
    vglUse(ctl->device);
    vglSetFont(ctl, nullptr, 0, nullptr, static_cast<XFontStruct *>(ctl->default_font.font));
    return 1;
}

// --- Graphics device -----------------------------------------------------------

void grx_alloc_colors(grxctl *ctl, Display *from, Pixel fg, Pixel bg, int white_background)
{
    grx_win *win = grx_win_of(ctl);
    // Multiplying by 257 spreads 0 to 255 exactly over the 16-bit range: 128 becomes 32896 and 255
    // becomes 65535.
    auto rgb = [&](Pixel p) {
        COLORREF c = XtPixelRGB(from, p);
        return vgl_color{0, (uint16_t)(GetRValue(c) * 257), (uint16_t)(GetGValue(c) * 257),
                         (uint16_t)(GetBValue(c) * 257)};
    };
    auto alloc = [&](vgl_color &e) {
        XColor c = {};
        c.red = e.red;
        c.green = e.green;
        c.blue = e.blue;
        c.flags = DoRed | DoGreen | DoBlue;
        // If the allocation fails, or there is no display, the entry keeps the pixel it had.
        if (win && win->display && XAllocColor(win->display, win->colormap, &c))
            e.pixel = c.pixel;
    };
    // fg and bg are pixels of the display in from, which need not be the control's own. The
    // entries in ctl->colors already hold RGB values and only need pixels on this display.
    ctl->fg_color = rgb(fg);
    ctl->bg_color = white_background ? vgl_color{0, 0xFFFF, 0xFFFF, 0xFFFF} : rgb(bg);
    alloc(ctl->fg_color);
    alloc(ctl->bg_color);
    for (vgl_color &e : ctl->colors)
        alloc(e);
}

int grxVogleOpen(grxctl *ctl)
{
    grx_win *win = grx_win_of(ctl);
    if (!win)
        return 0;
    vgl_device *d = vglNew();
    if (!d)
        return 0;
    ctl->device = d;
    // The new instance must be made current before vopen, because vopen and the calls after it
    // name no device and act on the current one.
    vglUse(d);
    Drawable target = win->drawable ? win->drawable : win->window;
    // An output copy draws straight into its context.
    d->x11.draw_directly = (ctl->flags & GRX_COPY) ? 1 : 0;
    vopen(ctl->devtype == GRXDEV_PS ? "PostScript" : "X11");
    // vopen's outcome is read from the instance. On failure ctl->device goes back to null, which
    // the rest of the code takes as the sign that nothing can be drawn.
    if (!d->initialised) {
        vglFree(d);
        ctl->device = nullptr;
        return 0;
    }
    vglOpenScreen(win->display, target, nullptr, ctl->draw_w, ctl->draw_h);
    // Drawing goes to a back buffer, which is what expose_cb copies to the window.
    backbuf();
    setsync(0);
    const double *vp = ctl->view->viewport;
    // The last two values are handed over in swapped order. resize does the same, and the two must
    // stay alike or the picture would change its placing after the first resize.
    viewport(vp[0], vp[1], vp[3], vp[2]);
    unitmatrix(d->transmat->m);
    move(0, 0, 0);
    return 1;
}

void grxVogleClose(grxctl *ctl)
{
    // A null device makes a repeated call harmless, which print_now and grx_copy_free rely on when
    // both close the same copy.
    if (!ctl->device)
        return;
    vglUse(ctl->device);
    vexit();
    vglFree(ctl->device);
    ctl->device = nullptr;
}

// --- Drawing ------------------------------------------------------------------

int grx_win_render(grxctl *ctl, int mode)
{
    grx_win *win = grx_win_of(ctl);
    if (!ctl->device)
        return 0;
    if (win)
        win->renders++;
    // A failed update skips the rendering and gives 0.
    return grxUpdate(ctl) && grxRender(ctl, mode);
}

namespace {

ga_chart *chart_of(grxctl *ctl) { return static_cast<ga_chart *>(ctl->chart); }

void expose_cb(Widget, XtPointer closure, XtPointer call);
void resize_cb(Widget, XtPointer closure, XtPointer);

void resize(grx_win *win)
{
    grxctl *ctl = win->ctl;
    // Before the drawing area has a window and the device is open there is nothing to fit.
    if (!win->drawarea || !XtWindow(win->drawarea) || !ctl->device)
        return;
    // An area squeezed to nothing still counts as 1 by 1, so the sizes passed on are never 0.
    int w = std::max<int>(win->drawarea->width, 1), h = std::max<int>(win->drawarea->height, 1);
    grxResize(ctl, w, h);
    vglUse(ctl->device);
    vglResizeScreen(w, h);
    const double *vp = ctl->view->viewport;
    viewport(vp[0], vp[1], vp[3], vp[2]);
    // While GRX_KINDCHANGE is set, only the sizes and the viewport are brought up to date.
    // Otherwise GRX_CURRENT is dropped first, so that the picture is worked out anew for the new
    // size.
    if (!(ctl->flags & GRX_KINDCHANGE)) {
        ctl->flags &= ~GRX_CURRENT;
        grx_win_render(ctl, 2);
    }
}

void expose_cb(Widget, XtPointer closure, XtPointer call)
{
    grx_win *win = static_cast<grx_win *>(closure);
    grxctl *ctl = win->ctl;
    if (!ctl->device)
        return;
    vgl_device *d = ctl->device;
    // Without a back buffer there is nothing to copy, so the chart is fitted and rendered again
    // instead.
    if (!d->x11.back_exists || d->x11.back == VGL_NONE) {
        resize(win);
        return;
    }
    const XmDrawingAreaCallbackStruct *cb = static_cast<const XmDrawingAreaCallbackStruct *>(call);
    // The whole drawing is copied unless a real Expose event narrows it to the uncovered
    // rectangle.
    int x = 0, y = 0, w = d->sizeSx, h = d->sizeSy;
    if (cb && cb->event && cb->event->type == Expose) {
        x = cb->event->xexpose.x;
        y = cb->event->xexpose.y;
        w = cb->event->xexpose.width;
        h = cb->event->xexpose.height;
    }
    // Source and target use the same coordinates, so only the uncovered part is restored and
    // nothing is rendered. The device's own gc serves if the window has none.
    XCopyArea(win->display, d->x11.back, win->window, win->gc ? win->gc : d->x11.gc, x, y, (unsigned)w, (unsigned)h,
              x, y);
}

void resize_cb(Widget, XtPointer closure, XtPointer) { resize(static_cast<grx_win *>(closure)); }

void slide_cb(Widget w, XtPointer closure, XtPointer call)
{
    grx_win *win = static_cast<grx_win *>(closure);
    grxctl *ctl = win->ctl;
    const XmScaleCallbackStruct *cb = static_cast<const XmScaleCallbackStruct *>(call);
    if (!cb || !ctl->device)
        return;
    // While the slider is dragged the chart turns as its light picture
    // (outlines); the release draws the full one.
    const int dragging = cb->reason == XmCR_DRAG;
    int mode = 2;
    if (w == win->vslide) {
        // An unchanged angle needs no drawing, with one exception. After a drag to 40 the picture
        // on show is the outline at 40, and the release reports 40 again but must still bring the
        // full picture, which drafted makes happen.
        if (ctl->view->angle1 == cb->value && (dragging || !win->drafted))
            return;
        ctl->view->angle1 = cb->value;
        ctl->flags |= GRX_CURRENT; // the recorded objects stay
        mode = 1;
    } else {
        ctl->view3d.angle2 = cb->value;
    }
    // draft holds for this one rendering only, so a redraw from elsewhere is a full one. drafted
    // remembers what kind of picture is now on show.
    ctl->draft = dragging;
    grxRender(ctl, mode);
    ctl->draft = 0;
    win->drafted = dragging;
}

void protocol_close_cb(Widget, XtPointer closure, XtPointer)
{
    grx_win *win = static_cast<grx_win *>(closure);
    // The drawing callbacks are taken off before the shell is destroyed, so that no expose or
    // resize can draw into a window on its way out. The shell's destroy callback then does the
    // freeing.
    if (win->expose_on)
        XtRemoveCallback(win->drawarea, XmNexposeCallback, expose_cb, win);
    XtRemoveCallback(win->drawarea, XmNresizeCallback, resize_cb, win);
    win->expose_on = 0;
    XtDestroyWidget(win->shell);
}

void dialog_gone_cb(Widget w, XtPointer closure, XtPointer)
{
    // A dialog that is destroyed on its own must not leave its widget behind in win, because
    // destroy_cb would later touch it.
    grx_win *win = static_cast<grx_win *>(closure);
    if (w == win->title_dialog)
        win->title_dialog = nullptr;
    if (w == win->font_dialog)
        win->font_dialog = nullptr;
}

void destroy_cb(Widget, XtPointer closure, XtPointer)
{
    // Frees the chart record, its control and win once the shell goes, so none of them may be used
    // after the window is destroyed. A window whose device is not open is left alone; a failed
    // opening is cleaned up by grxCtlOpen itself.
    grx_win *win = static_cast<grx_win *>(closure);
    grxctl *ctl = win->ctl;
    ga_chart *chart = chart_of(ctl);
    wad *w = win->w;
    if (!w || !ctl->device)
        return;
    // The tree is kept from drawing while the chart list is changed, and is released again at the
    // very end.
    if (w->renderer)
        trend_enable_drawing(w->renderer, 0);
    // Unlink the chart.
    ga_chart *head = static_cast<ga_chart *>(w->chart);
    if (chart->prev)
        chart->prev->next = chart->next;
    if (chart->next)
        chart->next->prev = chart->prev;
    if (head == chart)
        w->chart = chart->next;
    // This must be worked out before the links are cleared on the next line, as they are the only
    // sign here that other charts remain.
    const bool others = chart->prev || chart->next;
    chart->prev = chart->next = nullptr;
    if (others) {
        // With charts left, the one now at the head of the list is marked modified and the tree
        // window's chart state stays.
        ga_chart *h = static_cast<ga_chart *>(w->chart);
        if (h && h->ctl)
            grx_mark_modified(h->ctl);
    } else {
        // The renderer callback and the open bits belong to the tree window and serve its charts
        // together, so they go only with the last chart.
        if (w->renderer)
            trend_remove_callback(w->renderer, TREND_EV_CURRENT, gaNodeDrawn, w);
        w->chart_open &= ~3;
        w->chart = nullptr;
        if (w->root) {
            if (qzi *info = qz_node_info(w->root))
                qz_info_set(info, QZ_INFO_FLAGS, qz_info_flags(info) & ~0x200);
            qz_tree_set_modified(w->root);
        }
    }
    // Dialogs of the window go with it; they no longer report here.
    for (Widget d : {win->title_dialog, win->font_dialog})
        if (d)
            XtRemoveCallback(d, XtNdestroyCallback, dialog_gone_cb, win);
    if (win->gc)
        XFreeGC(win->display, win->gc);
    win->gc = nullptr;
    // The marks that grxCtlOpen set on the texts and the geometry are taken back before the
    // control is freed.
    for (grx_textobj &t : ctl->text)
        t.keep = 0;
    ctl->geom.flags = 0;
    // The order matters: closing the device needs the control, and the control's font functions
    // hold win as their context, so win goes last.
    grxVogleClose(ctl);
    grxCtlFree(ctl);
    gaDtaFree(&chart->dta);
    std::free(chart->tree_file);
    std::free(chart->chart_file);
    std::free(chart);
    delete win;
    // w was read from win at the top, because win no longer exists here.
    if (w->renderer)
        trend_enable_drawing(w->renderer, 1);
}

void set_title(grx_win *win)
{
    // There is room for the longest file name and 128 more characters for the message text and
    // brackets. Anything longer is cut.
    char title[GA_FILE_NAME_SIZE + 128];
    // The tree's own file, never an import's temporary data file.
    if (win->file_name[0] && (win->w == nullptr || wad_tree_name(win->w) != nullptr))
        std::snprintf(title, sizeof title, "%s(%s)", grx_msg(0x02000069), win->file_name);
    else
        std::snprintf(title, sizeof title, "%s", grx_msg(0x02000069));
    XtVaSetValues(win->shell, XtNtitle, (XtArgVal)title, XtNiconName, (XtArgVal)title, 0);
}

int grxOpen(grx_win *win)
{
    // Builds the window in steps and returns 0 at the first that fails, leaving what was made in
    // win for grxCtlOpen to clear away. win->display and win->window are set only after the window
    // is up.
    grxctl *ctl = win->ctl;
    wad *w = win->w;
    win->shell = XtVaCreatePopupShell("grxTopLevel", topLevelShellWidgetClass, w->shell, XmNmwmDecorations,
                                      (XtArgVal)1, XmNdeleteResponse, (XtArgVal)XmDESTROY, XtNwidth,
                                      (XtArgVal)ctl->width, XtNheight, (XtArgVal)ctl->height, 0);
    if (!win->shell)
        return 0;
    Atom del = XmInternAtom(w->display, "WM_DELETE_WINDOW", 0);
    Atom shut = XmInternAtom(w->display, "WM_SHUTDOWN", 0);
    // Closing the window and shutting down the window manager take the same way out.
    XmAddWMProtocolCallback(win->shell, del, protocol_close_cb, win);
    XmAddWMProtocolCallback(win->shell, shut, protocol_close_cb, win);
    // The destroy callback is in place as soon as the shell exists, so a failed opening must
    // remove it before destroying the shell.
    XtAddCallback(win->shell, XtNdestroyCallback, destroy_cb, win);
    win->form = XtVaCreateWidget("grxMainWindow", xmFormWidgetClass, win->shell, XtNwidth, (XtArgVal)ctl->width,
                                 XtNheight, (XtArgVal)ctl->height, XmNresizePolicy, (XtArgVal)2, 0);
    if (!win->form)
        return 0;
    set_title(win);
    if (!grxMenuOpen(ctl))
        return 0;
    XtVaSetValues(win->menubar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, 0);
    win->drawarea = XtVaCreateWidget("drawarea", xmDrawingAreaWidgetClass, win->form, XtNwidth,
                                     (XtArgVal)(ctl->width - 20), XtNheight, (XtArgVal)(ctl->height - 20),
                                     XmNforeground, (XtArgVal)ctl->foreground, XtNbackground,
                                     (XtArgVal)ctl->background, XmNresizePolicy, (XtArgVal)2, 0);
    if (!win->drawarea)
        return 0;
    // Each slider takes 20 pixels, so a chart 500 wide starts with 480 for the drawing. The real
    // size replaces this once the form has been laid out.
    ctl->draw_w = ctl->width - 20;
    ctl->draw_h = ctl->height - 20;
    win->vslide = XtVaCreateWidget("vslide", xmScaleWidgetClass, win->form, XmNorientation, (XtArgVal)XmVERTICAL,
                                   XtNwidth, (XtArgVal)20, XmNminimum, (XtArgVal)10, XmNmaximum, (XtArgVal)90,
                                   XmNvalue, (XtArgVal)ctl->view->angle1, 0);
    win->hslide = XtVaCreateWidget("hslide", xmScaleWidgetClass, win->form, XmNorientation,
                                   (XtArgVal)XmHORIZONTAL, XtNheight, (XtArgVal)20, XmNminimum, (XtArgVal)0,
                                   XmNmaximum, (XtArgVal)90, XmNvalue, (XtArgVal)ctl->view3d.angle2, 0);
    if (!win->vslide || !win->hslide)
        return 0;
    // The offset of 20 at the bottom, like the one at the right of the horizontal slider, keeps
    // the corner free so the two do not overlap.
    XtVaSetValues(win->vslide, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)win->menubar,
                  XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset,
                  (XtArgVal)20, 0);
    XtVaSetValues(win->hslide, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNrightOffset, (XtArgVal)20, XmNbottomAttachment, XmATTACH_FORM, 0);
    // The right and bottom sides are left open here, because grx_win_sliders attaches them either
    // to the sliders or to the form.
    XtVaSetValues(win->drawarea, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)win->menubar,
                  XmNleftAttachment, XmATTACH_FORM, 0);
    for (Widget s : {win->vslide, win->hslide}) {
        XtAddCallback(s, XmNdragCallback, slide_cb, win);
        XtAddCallback(s, XmNvalueChangedCallback, slide_cb, win);
    }
    XtManageChild(win->vslide);
    XtManageChild(win->hslide);
    grx_win_sliders(ctl, gaIs3D(ctl->geom.kind));
    XtManageChild(win->menubar);
    XtManageChild(win->drawarea);
    XtManageChild(win->form);
    // Beside the tree window, at the chart's size.
    wdg_popup_placed(win->shell, w->shell, ctl->width, ctl->height);
    // The widgets have windows only after the popup above, so the drawing area's window, the gc
    // and the final size cannot be fetched earlier.
    win->display = w->display;
    win->window = XtWindow(win->drawarea);
    win->colormap = XDefaultColormap(win->display, XDefaultScreen(win->display));
    win->gc = XCreateGC(win->display, win->window, 0, nullptr);
    if (win->gc) {
        XSetForeground(win->display, win->gc, ctl->foreground);
        XSetBackground(win->display, win->gc, ctl->background);
    }
    ctl->draw_w = std::max<int>(win->drawarea->width, 1);
    ctl->draw_h = std::max<int>(win->drawarea->height, 1);
    grxGraphInitDrivers(ctl);
    grx_alloc_colors(ctl, w->display, ctl->foreground, ctl->background, 0);
    if (!grxVogleOpen(ctl))
        return 0;
    // This comes last, so the layout during the popup does not call resize. The expose callback is
    // not added here but by grx_win_expose_on.
    XtAddCallback(win->drawarea, XmNresizeCallback, resize_cb, win);
    return 1;
}

} // namespace

void grx_win_sliders(grxctl *ctl, int three_d)
{
    grx_win *win = grx_win_of(ctl);
    if (!win || !win->vslide)
        return;
    // In 3D the sliders take the control's angles and are managed before the drawing area is
    // attached to them.
    if (three_d) {
        XmScaleSetValue(win->vslide, ctl->view3d.angle1);
        XmScaleSetValue(win->hslide, ctl->view3d.angle2);
        XtManageChild(win->vslide);
        XtManageChild(win->hslide);
        XtVaSetValues(win->drawarea, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, (XtArgVal)win->vslide,
                      XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, (XtArgVal)win->hslide, 0);
    } else {
        // In 2D the drawing area is first attached to the form and the sliders are hidden
        // afterwards, so it never hangs on an unmanaged widget.
        XtVaSetValues(win->drawarea, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, 0);
        XtUnmanageChild(win->vslide);
        XtUnmanageChild(win->hslide);
    }
}

void grx_win_expose_on(grxctl *ctl)
{
    grx_win *win = grx_win_of(ctl);
    // expose_on lets repeated calls add the callback once only, which matches the single removal
    // in protocol_close_cb.
    if (win && !win->expose_on && win->drawarea) {
        XtAddCallback(win->drawarea, XmNexposeCallback, expose_cb, win);
        win->expose_on = 1;
    }
}

void grx_win_dialog_watch(grx_win *win, Widget dialog)
{
    // destroy_cb removes this callback by the same function and the same win, so both must match
    // there.
    XtAddCallback(dialog, XtNdestroyCallback, dialog_gone_cb, win);
}

int grxCtlOpen(ga_chart *chart)
{
    wad *w = chart->window;
    if (!w)
        return 0;
    grx_win *win = new (std::nothrow) grx_win;
    if (!win)
        return 0;
    // The size of the chart record covers the sliders as well, hence the 20 less for the drawing
    // on each side.
    grxctl *ctl = grxCtlCreate(nullptr, chart->env.width - 20, chart->env.height - 20, nullptr);
    win->ctl = ctl;
    win->w = w;
    win->chart = chart;
    // The control, win and the chart are tied together before any data is copied or widget made,
    // because the font functions and callbacks find their way through these pointers.
    ctl->win = win;
    ctl->window = w;
    ctl->chart = chart;
    ctl->fonts = grx_x_font_ops(win);
    chart->ctl = ctl;
    std::snprintf(win->file_name, sizeof win->file_name, "%s", chart->tree_file ? chart->tree_file : "");
    // The default font: the tree window's font, by its name.
    XFontStruct *tf = w->tree_font ? w->tree_font : w->top ? w->top->tree_font : nullptr;
    // The name is looked for in three places in turn: the font's own name property, the name kept
    // by the tree window, and last a name built from the face of its Windows font.
    uintptr_t font_name = 0;
    if (tf && XGetFontProperty(tf, XA_FONT_NAME, &font_name) && font_name)
        ctl->tree_font = reinterpret_cast<const char *>(font_name);
    else if (w->tree_font_name)
        ctl->tree_font = w->tree_font_name;
    else if (tf) {
        // The display's default font has no name: name it by its face.
        LOGFONTA lf = {};
        if (GetObjectA(reinterpret_cast<HFONT>(tf->fid), sizeof lf, &lf) == sizeof lf) {
            HDC screen = GetDC(nullptr);
            // The name depends on the screen's resolution, and 96 is assumed if none is reported.
            const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
            ReleaseDC(nullptr, screen);
            ctl->tree_font = XqmFontNameOfLogFont(lf, ppi > 0 ? ppi : 96);
        }
    }
    if (!grxCtlApiDtaCpy(ctl, &chart->dta, &chart->env) || !grxOpen(win)) {
        MASSERT(!"grxCtlOpen");
        // destroy_cb is taken off first, because it would work on the chart, control and win. Here
        // only the control and win are freed, and the chart record stays with the caller with its
        // ctl set back to null.
        if (win->shell) {
            XtRemoveCallback(win->shell, XtNdestroyCallback, destroy_cb, win);
            XtDestroyWidget(win->shell);
        }
        if (win->gc)
            XFreeGC(win->display, win->gc);
        grxVogleClose(ctl);
        grxCtlFree(ctl);
        delete win;
        chart->ctl = nullptr;
        return 0;
    }
    // The texts are marked only after a complete opening, and destroy_cb takes the marks back.
    for (grx_textobj &t : ctl->text)
        t.keep = 1;
    ctl->geom.flags |= 0x1;
    return 1;
}

int grxCtlUpdate(ga_chart *chart)
{
    grxctl *ctl = chart->ctl;
    if (!ctl)
        return 0;
    // A frozen chart reports success but takes over no data and draws nothing.
    if (ctl->flags & GRX_FROZEN)
        return 1;
    if (!grxDataCopyUpdate(ctl, &chart->dta)) {
        MASSERT(!"grxDataCopyUpdate");
        return 0;
    }
    // Colours of the new data on the window's display.
    if (grx_win *win = grx_win_of(ctl))
        grx_alloc_colors(ctl, win->w->display, ctl->foreground, ctl->background, 0);
    // A rebuild must not reuse the recorded objects, so GRX_CURRENT is dropped before rendering.
    if (ctl->flags & GRX_REBUILD)
        ctl->flags &= ~GRX_CURRENT;
    return grx_win_render(ctl, 0);
}

intptr_t grxMsgSend(ga_chart *chart, int mode, int message, intptr_t arg, void *out)
{
    if (!chart)
        return 0;
    grxctl *ctl = chart->ctl;
    // Mode 2 is a query that hands out the address of a field and not its value, so the caller
    // sees later changes but must not keep the pointer beyond the chart's window. An arg other
    // than 0 or 1 leaves out untouched.
    if (mode == 2) {
        if (!out)
            return 0;
        grx_win *win = grx_win_of(ctl);
        if (arg == 0)
            *static_cast<Widget **>(out) = win ? &win->shell : nullptr;
        else if (arg == 1)
            *static_cast<unsigned **>(out) = ctl ? &ctl->flags : nullptr;
        return ctl ? 1 : 0;
    }
    if (mode != 1)
        return 0;
    switch (message) {
    case GRX_OPEN: return grxCtlOpen(chart);
    case GRX_SETCHART:
        if (arg != 0 || !ctl)
            return 0;
        // The control takes over the object in out and only notes it as pending. If a second one
        // arrives before the first is used, the first is freed here.
        grxKeptFree(ctl->pending);
        ctl->pending = static_cast<grx_kept *>(out);
        ctl->flags |= GRX_PENDING;
        return 1;
    case GRX_UPDATE: return grxCtlUpdate(chart);
    case GRX_RAISE:
        // The shell is popped up before it is raised, and 0 is returned if the chart has no
        // window.
        if (grx_win *win = grx_win_of(ctl)) {
            XtPopup(win->shell, 0);
            BringWindowToTop(XtWidgetHwnd(win->shell));
            return 1;
        }
        return 0;
    default: return 0;
    }
}
