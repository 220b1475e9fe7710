// treemap: the legend and treemap companions of a tree window. The
// treemap is a popup shell "treemap" holding a drawing area "da" whose
// user data is the map record (mud): the map renderer (type 1, a child of
// the window's screen renderer), the node popup menu, the area and the
// window. Its size is the tree's extent / 8 (treemapgeom); a click scales
// back to the tree and makes the node there current. Closing the window
// (also by the window manager) turns View/Treemap off and clears the tree
// flag, so the next opening of the tree leaves it closed.
#include "mswqz.h"
#include "treemap.h"

#include "massert.h"
#include "qz_split.h"
#include "treemapgeom.h"
#include "trend.h"
#include "uilogic.h"
#include "wdg.h"

#include <cstdio>
#include <cstdlib>

namespace {

enum : uint32_t { MUD_MAGIC1 = 0xff4d5544u, MUD_MAGIC2 = 0x44554dffu };

struct mud {
    uint32_t magic1;
    trendi *renderer;
    Widget popup;
    Widget area;
    wad *window;
    uint32_t magic2;
};

bool mud_ok(const mud *m)
{
    return m && m->magic1 == MUD_MAGIC1 && m->magic2 == MUD_MAGIC2 && m->window && m->area;
}

#define MUD_OK(m) MASSERT(mud_ok(m))

mud *mud_of(Widget area)
{
    XtPointer data = nullptr;
    if (area)
        XtVaGetValues(area, XmNuserData, &data, 0);
    return static_cast<mud *>(data);
}

int legend_closed_cb(trendi *t, void *user, void *)
{
    companion_closed(t, 2, static_cast<wad *>(user));
    return 1;
}

int map_destroyed_cb(trendi *t, void *user, void *)
{
    companion_closed(t, 32, static_cast<wad *>(user));
    return 1;
}

void expose_cb(Widget, XtPointer closure, XtPointer call)
{
    mud *m = static_cast<mud *>(closure);
    if (!MUD_OK(m))
        return;
    const XmDrawingAreaCallbackStruct *cb = static_cast<const XmDrawingAreaCallbackStruct *>(call);
    if (!MASSERT(cb && cb->reason == XmCR_EXPOSE) || !MASSERT(cb->event && cb->event->type == Expose))
        return;
    if (m->renderer == nullptr)
        return;
    const XExposeEvent &e = cb->event->xexpose;
    int region[4] = {e.x, e.y, e.x + e.width - 1, e.y + e.height - 1};
    trend_draw(m->renderer, nullptr, region);
}

void resize_cb(Widget area, XtPointer closure, XtPointer)
{
    mud *m = static_cast<mud *>(closure);
    if (!MUD_OK(m) || m->renderer == nullptr)
        return;
    trend_set_extent(m->renderer, area->width, area->height);
    if (area->realized) {
        XClearWindow(m->window->display, XtWindow(area));
        trend_draw(m->renderer, nullptr, nullptr);
    }
}

void destroy_cb(Widget area, XtPointer closure, XtPointer)
{
    mud *m = static_cast<mud *>(closure);
    if (!MUD_OK(m))
        return;
    wad *w = m->window;
    if (w->treemap == area) {
        w->treemap = nullptr;
        companion_closed(m->renderer, 32, w);
    }
    trendi *r = m->renderer;
    m->renderer = nullptr;
    if (r)
        trend_destroy(r);
    m->magic1 = m->magic2 = 0;
    std::free(m);
}

void input_cb(Widget area, XtPointer closure, XtPointer call)
{
    mud *m = static_cast<mud *>(closure);
    const XmDrawingAreaCallbackStruct *cb = static_cast<const XmDrawingAreaCallbackStruct *>(call);
    if (!MUD_OK(m) || cb == nullptr || cb->event == nullptr)
        return;
    XEvent *event = cb->event;
    if (!MASSERT(event->type >= KeyPress && event->type <= ButtonRelease))
        return;
    wad *w = m->window;
    if (event->type != ButtonPress || w->busy)
        return;
    if (w->root && w->renderer) {
        long tree_w = 0, tree_h = 0;
        trend_node_extent(w->renderer, nullptr, nullptr, nullptr, &tree_w, &tree_h);
        int x = static_cast<int>(treemap_to_tree(event->xbutton.x, area->width, tree_w));
        int y = static_cast<int>(treemap_to_tree(event->xbutton.y, area->height, tree_h));
        qzt *n = trend_node_at(w->renderer, w->root, x, y);
        if (n && n != w->node)
            wad_set_current(w, n, 1);
    }
    if (event->xbutton.button == 3 && m->popup) {
        XmMenuPosition(m->popup, &event->xbutton);
        XtManageChild(m->popup);
    }
}

void set_title(wad *w, Widget shell)
{
    char title[512];
    qzi *info = w->root ? qz_node_info(w->root) : nullptr;
    // A tree of a data file alone has no name of its own to show.
    if (w->file_name && *w->file_name && info && !(qz_info_open_flags(info) & (QZ_OPEN_FROM_DATA | QZ_OPEN_TEMPORARY)))
        std::snprintf(title, sizeof title, "%s(%s)", qz_msg(0x29000091), w->file_name);
    else
        std::snprintf(title, sizeof title, "%s", qz_msg(0x29000091));
    XtVaSetValues(shell, XtNtitle, (XtArgVal)title, XtNiconName, (XtArgVal)title, 0);
}

} // namespace

int legend_treemap_apply(wad *w, int flags)
{
    if (w->renderer == nullptr)
        return 1;
    trend_remove_callback(w->renderer, TREND_EV_LEGEND_CLOSED, legend_closed_cb, w);
    if (flags & 0x2) {
        trend_set_config(w->renderer, TREND_LEGEND);
        trend_add_callback(w->renderer, TREND_EV_LEGEND_CLOSED, legend_closed_cb, w);
    } else {
        trend_clear_config(w->renderer, TREND_LEGEND);
    }
    if (!(flags & 0x20))
        treemap_close(w);
    else if (w->treemap == nullptr)
        return treemap_create(w);
    return 1;
}

void treemap_close(wad *w)
{
    if (w->treemap == nullptr)
        return;
    mud *m = mud_of(w->treemap);
    trendi *r = mud_ok(m) ? m->renderer : nullptr;
    if (r) {
        // Its event 4 closes the window (companion_closed).
        m->renderer = nullptr;
        trend_destroy(r);
    }
    if (w->treemap) {
        Widget shell = w->treemap->parent;
        w->treemap = nullptr;
        XtDestroyWidget(shell);
    }
}

void companion_closed(trendi *, int what, wad *w)
{
    if (w == nullptr)
        return;
    if (w->destroying || (w->owner && w->owner->being_destroyed)) {
        // The window goes with its companions: the tree keeps its flags.
        if (what == 32)
            w->treemap = nullptr;
        return;
    }
    int32_t flag = 0;
    if (what == 2) {
        menu_set_toggle(w, "view/legend", 0);
        flag = 0x2;
    } else if (what == 32) {
        if (w->treemap) {
            Widget shell = w->treemap->parent;
            w->treemap = nullptr;
            XtDestroyWidget(shell);
        }
        menu_set_toggle(w, "view/treemap", 0);
        flag = 0x20;
    } else {
        MASSERT(what == 2 || what == 32);
        return;
    }
    // The flag goes with the tree: a changed tree asks to be saved, and the
    // companion stays closed when the tree is opened again.
    qzi *info = w->root ? qz_node_info(w->root) : nullptr;
    if (info && (qz_info_flags(info) & flag)) {
        qz_info_set(info, QZ_INFO_FLAGS, qz_info_flags(info) & ~flag);
        qz_tree_set_modified(w->root);
    }
}

int treemap_create(wad *w)
{
    if (w->renderer == nullptr || w->treemap)
        return w->treemap != nullptr;
    mud *m = static_cast<mud *>(std::calloc(1, sizeof(mud)));
    if (m == nullptr)
        return 0;
    m->magic1 = MUD_MAGIC1;
    m->magic2 = MUD_MAGIC2;
    m->window = w;
    Widget shell = XtVaCreatePopupShell("treemap", transientShellWidgetClass, w->owner, XmNmwmDecorations,
                                        (XtArgVal)94, XmNdeleteResponse, (XtArgVal)XmDESTROY, 0);
    if (shell == nullptr) {
        std::free(m);
        return 0;
    }
    set_title(w, shell);
    long x = 0, y = 0, tree_w = 0, tree_h = 0;
    trend_node_extent(w->renderer, nullptr, &x, &y, &tree_w, &tree_h);
    if (tree_w == 0 || tree_h == 0) {
        // Not laid out yet: one drawing lays it out.
        trend_draw(w->renderer, nullptr, nullptr);
        trend_node_extent(w->renderer, nullptr, &x, &y, &tree_w, &tree_h);
    }
    int map_w = 1, map_h = 1;
    treemap_size(tree_w, tree_h, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), &map_w, &map_h);
    Widget area = XtVaCreateManagedWidget("da", xmDrawingAreaWidgetClass, shell, XtNwidth, (XtArgVal)map_w,
                                          XtNheight, (XtArgVal)map_h, XmNresizePolicy, (XtArgVal)2, 0);
    if (area == nullptr) {
        XtDestroyWidget(shell);
        std::free(m);
        return 0;
    }
    m->area = area;
    m->popup = menu_build(popup_items, area, MENU_POPUP, w);
    XtAddCallback(area, XtNdestroyCallback, destroy_cb, m);
    XtAddCallback(area, XmNexposeCallback, expose_cb, m);
    XtAddCallback(area, XmNresizeCallback, resize_cb, m);
    XtAddCallback(area, XmNinputCallback, input_cb, m);
    // Beside the tree window, at the map's size.
    wdg_popup_placed(shell, w->owner, map_w, map_h);
    XmUpdateDisplay(shell);
    XtVaSetValues(area, XmNuserData, (XtArgVal)m, 0);
    w->treemap = area;
    m->renderer = trend_create(w->renderer, w, 1);
    if (m->renderer == nullptr) {
        w->treemap = nullptr;
        XtDestroyWidget(shell);
        return 0;
    }
    trend_set_extent(m->renderer, area->width, area->height);
    trend_add_callback(m->renderer, TREND_EV_DESTROY, map_destroyed_cb, w);
    // The first exposure came before the map renderer: draw it now.
    if (area->realized)
        trend_draw(m->renderer, nullptr, nullptr);
    qz_hook_dialog(area, "treemap");
    wad_set_state(w, 0);
    return 1;
}

void treemap_set_state(wad *w, unsigned state)
{
    mud *m = w->treemap ? mud_of(w->treemap) : nullptr;
    if (mud_ok(m) && m->popup)
        menu_apply_state(m->popup, state);
}

trendi *treemap_renderer(wad *w)
{
    mud *m = w->treemap ? mud_of(w->treemap) : nullptr;
    return mud_ok(m) ? m->renderer : nullptr;
}
