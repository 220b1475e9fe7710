// wad: the tree window: its widgets (form, menu bar, toolbar, scrolled
// drawing area, status line), its engine instance with the status, yield,
// request and message callbacks, the screen renderer, scrolling, keys and
// clicks, the window state, the save question when a changed tree closes,
// closing and destroying. A close that comes while a long operation runs
// cancels it and is carried out when the operation returns.
#include "mswqz.h"
#include "printcmds.h"

#include "fsb.h"
#include "treemap.h"

#include "grxapi.h"

#include "dir.h"
#include "dmz_clipwin.h"
#include "dmz_dbwin.h"
#include "filedmz.h"
#include "openfile.h"
#include "gutil.h"
#include "iff.h"
#include "internat.h"
#include "massert.h"
#include "qz_err.h"
#include "qz_make.h"
#include "qz_inst.h"
#include "qz_label.h"
#include "qz_split.h"
#include "qz_tree.h"
#include "trend.h"
#include "uilogic.h"

#include <algorithm>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The keypad movement keys send key symbols of their own, so input_cb lists both forms of each
// key.
enum : KeySym {
    KEY_ESCAPE = 0xFF1B, KEY_HOME = 0xFF50, KEY_LEFT = 0xFF51, KEY_UP = 0xFF52, KEY_RIGHT = 0xFF53,
    KEY_DOWN = 0xFF54, KEY_PRIOR = 0xFF55, KEY_NEXT = 0xFF56, KEY_KP_HOME = 0xFF95, KEY_KP_LEFT = 0xFF96,
    KEY_KP_UP = 0xFF97, KEY_KP_RIGHT = 0xFF98, KEY_KP_DOWN = 0xFF99, KEY_KP_PRIOR = 0xFF9A, KEY_KP_NEXT = 0xFF9B
};

// move_canvas casts minus the scroll offset to Position, which in Xt is a signed 16-bit number.
// extent_cb cuts a drawing's sides to this length so that the offsets stay within that range.
enum { CANVAS_MAX = 32767 };

// Engine callbacks receive just the instance number. wad_create stores the window as the
// instance's user data, and this gets it back; the callbacks below test the result for null.
wad *window_of_inst(int inst)
{
    return static_cast<wad *>(qz_inst_user_data(inst));
}

// Null while no tree is open, so callers test the result before they read a setting from it.
qzi *info_of(wad *w)
{
    return w->root ? qz_node_info(w->root) : nullptr;
}

// Without a tree the flags read as 0, so the settings tested against them count as off.
int tree_flags(wad *w)
{
    qzi *info = info_of(w);
    return info ? qz_info_flags(info) : 0;
}

// --- Renderer seam -----------------------------------------------------------

qzt *window_root(wad *w)
{
    return w->root;
}
qzt *window_current(wad *w)
{
    return w->node;
}
// The renderer asks for the root and the current node through these functions whenever it needs
// them. So w->root and w->node must be right before a call that draws.
const trend_window_ops window_ops = {window_root, window_current};

// --- Imports' seam -------------------------------------------------------------

int ops_close_tree(wad *w, const char *confirmation)
{
    // wad_close_tree takes the text first and the window second. A result of 0 means the tree is
    // still open, because the user cancelled or the save failed.
    return wad_close_tree(confirmation, w);
}
void ops_set_state(wad *w, int flags)
{
    // Flags of 0 make wad_set_state work out the state from the tree.
    wad_set_state(w, static_cast<unsigned>(flags));
}
void ops_set_title(wad *w, const char *name)
{
    wad_set_title(w, name);
}
void ops_redraw(wad *w)
{
    wad_redraw(w);
}
void ops_message(wad *w, const char *text)
{
    qz_message_box(w->owner, text);
}
void ops_warning(wad *w, const char *text)
{
    qz_warning_box(w->owner, text);
}
void ops_engine_error(wad *w, int code, const char *argument)
{
    show_engine_error(w->owner, code, argument);
}
int ops_question(wad *w, const char *text)
{
    // Answer 1 alone counts as yes; a No and a Cancel both come back as 0.
    return qz_ask(w->owner, nullptr, text) == 1;
}
int ops_instance(wad *w)
{
    return w->inst;
}
void ops_set_tree(wad *w, qzt *tree, qzt *current)
{
    // Just the pointers are replaced: a tree held before is not closed here. A tree without a
    // current node starts at its root, and a null tree clears both, so w->node is never left set
    // without a root.
    w->root = tree;
    w->node = tree ? (current ? current : tree) : nullptr;
}
void ops_set_file_name(wad *w, char *name)
{
    // The window takes the name over and later releases it with free, so it must come from malloc
    // or strdup.
    free(w->file_name);
    w->file_name = name;
}

// A tree just opened or imported: its view follows its settings, and the
// status line names its target (a tree without one opens the target
// dialog instead).
void ops_sync(wad *w)
{
    wad_sync_view(w);
    qzi *info = info_of(w);
    // A window without tree info counts as having target -1, which skips the message below.
    const int32_t target = info ? qz_info_int(info, QZ_INFO_TARGET) : -1;
    if (w->root && target >= 0)
        status_printf(w, qz_msg(0x29000045), qz_field_name(w->root, target));
}

// The entries are matched to the members of dmz_window_ops by position, so a change in either
// order must be made in both places.
const dmz_window_ops import_ops = {ops_close_tree, ops_set_state, ops_set_title, ops_sync, ops_redraw, ops_message, ops_warning, ops_engine_error, ops_question,
                                   ops_instance, ops_set_tree, ops_set_file_name};

HWND clipboard_owner(wad *w)
{
    // A null window or one without a shell gives no owner window.
    return w && w->shell ? XtWidgetHwnd(w->shell) : nullptr;
}

void install_seams(void)
{
    // Each wad_create calls this; the flag lets the installation run once per process.
    static bool done = false;
    if (done)
        return;
    done = true;
    trend_set_window_ops(&window_ops);
    dmz_set_window_ops(&import_ops);
    db_win_install(wad_owner, wad_font_list);
    // The clipboard drivers (File/Import from the clipboard, Edit/Copy/
    // Data) use the system's clipboard.
    clip_win_install(clipboard_owner);
}

// --- Widgets -------------------------------------------------------------------

void destroy_cb(Widget, XtPointer closure, XtPointer);
// Declared ahead because wad_create and wad_create_renderer register these callbacks before their
// bodies appear.
void expose_cb(Widget, XtPointer closure, XtPointer call);
void input_cb(Widget, XtPointer closure, XtPointer call);
void resize_cb(Widget, XtPointer closure, XtPointer call);
void scroll_cb(Widget, XtPointer closure, XtPointer call);
int extent_cb(trendi *, void *user, void *data);
int drawn_cb(trendi *, void *user, void *data);

Widget make_shell(toplevel_data *top)
{
    HDC dc = GetDC(nullptr);
    // Three quarters of the screen, multiplied before dividing so that little is lost to rounding:
    // 1920 by 1080 gives 1440 by 810.
    int width = GetDeviceCaps(dc, HORZRES) * 3 / 4, height = GetDeviceCaps(dc, VERTRES) * 3 / 4;
    ReleaseDC(nullptr, dc);
    return XtVaAppCreateShell(top->name, "Xqz", applicationShellWidgetClass, top->display, XmNmwmFunctions,
                              (XtArgVal)33, XtNwidth, (XtArgVal)width, XtNheight, (XtArgVal)height, 0);
}

void set_canvas(wad *w, int width, int height)
{
    // The canvas is at least as large as the view: a width of 300 in a view of 800 becomes 800.
    // The widget itself gets at least 1 by 1, because an X window cannot have a zero side and the
    // view size is still 0 before the first resize.
    w->canvas_width = std::max(width, w->view_width);
    w->canvas_height = std::max(height, w->view_height);
    XtResizeWidget(w->work_area, static_cast<Dimension>(std::max(w->canvas_width, 1)),
                   static_cast<Dimension>(std::max(w->canvas_height, 1)), 0);
}

// A bar is set only when one of its values changes: every change repaints
// the native control, which costs far more than drawing a tree.
void set_bar(Widget bar, int maximum, int view, int value)
{
    // The order is minimum, maximum, slider size, value, page step and line step, the same as in
    // the get and set calls below. For a canvas of 2000 and a view of 605, the slider is 605, the
    // page step 302 and the line step 61 (rounded up). The lower limits of 1 keep a bar valid
    // while the view or the canvas is still 0.
    const int want[6] = {0,
                         std::max(maximum, 1),
                         std::max(1, std::min(view, maximum)),
                         value,
                         std::max(view / 2, 1),
                         std::max((view + 9) / 10, 1)};
    // The wanted values are all 0 or more, so a resource that the widget does not hand back stays
    // at -1 and counts as changed.
    int have[6] = {-1, -1, -1, -1, -1, -1};
    XtVaGetValues(bar, XmNminimum, (XtArgVal)&have[0], XmNmaximum, (XtArgVal)&have[1], XmNsliderSize,
                  (XtArgVal)&have[2], XmNvalue, (XtArgVal)&have[3], XmNpageIncrement, (XtArgVal)&have[4],
                  XmNincrement, (XtArgVal)&have[5], 0);
    if (std::equal(want, want + 6, have))
        return;
    XtVaSetValues(bar, XmNminimum, (XtArgVal)want[0], XmNmaximum, (XtArgVal)want[1], XmNsliderSize,
                  (XtArgVal)want[2], XmNvalue, (XtArgVal)want[3], XmNpageIncrement, (XtArgVal)want[4],
                  XmNincrement, (XtArgVal)want[5], 0);
}

// The canvas moved to (x, y), clamped to the canvas; the bars follow
// unless they wait for the end of a drawing.
void move_canvas(wad *w, int x, int y, bool bars)
{
    // The lower limit comes first and the far edge second. With a canvas of 2000 and a view of
    // 600, an x of 1700 is pulled back to 1400; a canvas no larger than the view ends at 0.
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (x + w->view_width >= w->canvas_width)
        x = std::max(w->canvas_width - w->view_width, 0);
    if (y + w->view_height >= w->canvas_height)
        y = std::max(w->canvas_height - w->view_height, 0);
    w->scroll_x = x;
    w->scroll_y = y;
    // Drawings of the whole tree draw what shows; the rest is drawn as it
    // comes into view.
    const long shown[4] = {x, y, x + std::max(w->view_width, 1) - 1, y + std::max(w->view_height, 1) - 1};
    // Both corners belong to the rectangle: x 100 with a view 600 wide gives 100 to 699.
    trend_set_shown(w->renderer, shown);
    // The canvas is a child of the drawing area, so scrolling right by x means placing it at minus
    // x.
    XtMoveWidget(w->work_area, static_cast<Position>(-x), static_cast<Position>(-y));
    // Remembers that the bars lag behind the canvas. drawn_cb or wad_redraw catches up through
    // wad_set_scroll, which clears the mark again.
    w->bars_pending = !bars;
    if (bars) {
        set_bar(w->hsb, w->canvas_width, w->view_width, x);
        set_bar(w->vsb, w->canvas_height, w->view_height, y);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

wad *wad_create(toplevel_data *top, Widget parent)
{
    // A null parent gives the window a shell of its own. Otherwise the given parent serves as the
    // shell: it carries the title and the close protocols, and wad_destroy destroys it.
    install_seams();
    Widget shell = parent;
    const bool own_shell = parent == nullptr;
    if (own_shell) {
        shell = make_shell(top);
        if (shell == nullptr)
            return nullptr;
    }
    // The zeroed record matters: fonts, graphics contexts, renderer, timer and pending texts are
    // all tested against null before they are created or freed.
    wad *w = static_cast<wad *>(calloc(1, sizeof(wad)));
    if (w == nullptr) {
        if (own_shell)
            XtDestroyWidget(shell);
        return nullptr;
    }
    int inst = -1;
    int rc = qz_inst_create("", home_dir(), internat_language_code(), &inst);
    if (rc != 0) {
        // The record is not yet in the window list and has no widgets, so a plain free is enough
        // here.
        show_engine_error(shell, rc, "qz_inst_create()");
        free(w);
        if (own_shell)
            XtDestroyWidget(shell);
        return nullptr;
    }
    w->top = top;
    w->display = top->display;
    w->shell = shell;
    w->show_toolbar = top->show_toolbar;
    w->show_statusbar = top->show_statusbar;
    w->inst = inst;
    // New windows go to the head of the list, which is why wad_nth counts backwards. The record is
    // linked before the widgets exist, so that destroy_cb finds it there if a later step fails.
    w->next = top->windows;
    top->windows = w;

    // Set before the callbacks are registered, because they find their window through it.
    qz_inst_set_user_data(inst, w);
    // The renderer keeps data of its own in the engine's nodes, so it supplies the size and the
    // functions that set that data up and release it.
    qz_inst_set_node_data_size(inst, trend_query(nullptr, TREND_Q_DATA_SIZE));
    qz_inst_set_node_data_init(inst, trend_node_data_init);
    qz_inst_set_node_data_free(inst, trend_node_data_free);
    qz_inst_set_request_cb(inst, wad_request_cb);
    qz_inst_set_progress(inst, top->timer);
    // Without a status line the engine gets no status callback; wad_status_hook makes the same
    // choice again later.
    qz_inst_set_status_cb(inst, w->show_statusbar ? wad_status_cb : nullptr);
    qz_inst_set_yield_cb(inst, wad_yield_cb);
    qz_inst_set_message_cb(inst, wad_message_cb);

    // Created unmanaged and managed at the end, so the form is laid out once, with the attachments
    // of its children in place.
    w->owner = XtVaCreateWidget(top->name, xmFormWidgetClass, shell, XmNresizePolicy, (XtArgVal)2, 0);
    bool ok = w->owner != nullptr;
    if (ok) {
        XtAddCallback(w->owner, XmNhelpCallback, ui_help_cb, w);
        // From here on, destroying this form, or a shell above it, runs destroy_cb, which releases
        // the record and all it holds.
        XtAddCallback(w->owner, XtNdestroyCallback, destroy_cb, w);
        w->main_area = XtVaCreateWidget("mainwinSW", xmFormWidgetClass, w->owner, XmNresizePolicy, (XtArgVal)2, 0);
    }
    Widget frame = nullptr;
    if (ok && w->main_area) {
        w->vsb = XtVaCreateManagedWidget("vsb", xmScrollBarWidgetClass, w->main_area, XmNorientation,
                                         (XtArgVal)XmVERTICAL, 0);
        w->hsb = XtVaCreateManagedWidget("hsb", xmScrollBarWidgetClass, w->main_area, XmNorientation,
                                         (XtArgVal)XmHORIZONTAL, 0);
        frame = XtVaCreateManagedWidget("frame", xmFrameWidgetClass, w->main_area, XmNshadowType, (XtArgVal)0,
                                        XmNshadowThickness, (XtArgVal)2, 0);
        if (frame)
            w->draw_area = XtVaCreateManagedWidget("da", xmDrawingAreaWidgetClass, frame, XmNresizePolicy,
                                                   (XtArgVal)2, 0);
        // The drawing area is the fixed view and the work area inside it is the canvas, which
        // move_canvas shifts about. Drawing and input belong to the canvas, resizing to the view.
        if (w->draw_area)
            w->work_area = XtVaCreateManagedWidget("work_area", xmDrawingAreaWidgetClass, w->draw_area,
                                                   XmNresizePolicy, (XtArgVal)2, XtNx, (XtArgVal)0, XtNy,
                                                   (XtArgVal)0, 0);
    }
    ok = ok && w->main_area && w->vsb && w->hsb && frame && w->draw_area && w->work_area;
    if (ok) {
        // The offsets leave the corner between the bars empty. With bars 16 wide, the frame keeps
        // 8 from each bar, and each bar stops 26 short of the corner: 2 for the margin, 16 for the
        // other bar and 8 for the gap.
        const int sw = std::max(w->vsb->width, 12);
        XtVaSetValues(frame, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, (XtArgVal)2, XmNleftAttachment,
                      XmATTACH_FORM, XmNleftOffset, (XtArgVal)2, XmNbottomAttachment, XmATTACH_WIDGET,
                      XmNbottomWidget, (XtArgVal)w->hsb, XmNbottomOffset, (XtArgVal)(sw / 2), XmNrightAttachment,
                      XmATTACH_WIDGET, XmNrightWidget, (XtArgVal)w->vsb, XmNrightOffset, (XtArgVal)(sw / 2), 0);
        XtVaSetValues(w->hsb, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, (XtArgVal)2, XmNbottomAttachment,
                      XmATTACH_FORM, XmNbottomOffset, (XtArgVal)2, XmNrightAttachment, XmATTACH_FORM,
                      XmNrightOffset, (XtArgVal)(3 * sw / 2 + 2), 0);
        XtVaSetValues(w->vsb, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, (XtArgVal)2, XmNtopAttachment,
                      XmATTACH_FORM, XmNtopOffset, (XtArgVal)2, XmNbottomAttachment, XmATTACH_FORM,
                      XmNbottomOffset, (XtArgVal)(3 * sw / 2 + 2), 0);
        XtAddCallback(w->work_area, XmNexposeCallback, expose_cb, w);
        XtAddCallback(w->work_area, XmNinputCallback, input_cb, w);
        XtAddCallback(w->draw_area, XmNresizeCallback, resize_cb, w);
        XtAddCallback(w->draw_area, XmNhelpCallback, ui_help_cb, w);
        // Dragging and releasing share one handler, so the canvas already follows the slider
        // during the drag.
        for (Widget bar : {w->vsb, w->hsb}) {
            XtAddCallback(bar, XmNvalueChangedCallback, scroll_cb, w);
            XtAddCallback(bar, XmNdragCallback, scroll_cb, w);
        }
        // Each part is built only if the one before it succeeded, so after a failure the later
        // pointers stay null and the test at the end catches it.
        w->menubar = menubar_build(menubar_items, w->owner, w);
        w->status_line = w->menubar ? status_line_create(w->owner) : nullptr;
        w->popup = w->status_line ? menu_build(popup_items, w->work_area, MENU_POPUP, w) : nullptr;
        w->toolbar = w->popup ? toolbar_create(w, w->owner) : nullptr;
        Widget message = w->toolbar ? gu_msgd_create(w->owner, internat_lookup("qz")) : nullptr;
        ok = w->menubar && w->status_line && w->toolbar && w->popup && message;
    }
    if (!ok) {
        // The destroy callback unlinks and frees the record.
        if (w->owner == nullptr) {
            top->windows = w->next;
            qz_inst_free(inst);
            free(w);
        }
        XtDestroyWidget(own_shell ? shell : w->owner);
        // An error number set by the step that failed is kept; 12 is used when none was set.
        qz_errno = qz_errno ? qz_errno : 12;
        return nullptr;
    }
    XtVaSetValues(w->menubar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, 0);
    XtVaSetValues(w->toolbar, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)w->menubar,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, 0);
    XtVaSetValues(w->status_line, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNbottomAttachment, XmATTACH_FORM, 0);
    // The main area hangs from the toolbar or, when that is hidden, from the menu bar, and
    // likewise ends at the status line or the form's edge. A hidden bar therefore leaves no gap.
    XtVaSetValues(w->main_area, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                  (XtArgVal)(w->show_toolbar ? w->toolbar : w->menubar), XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                  w->show_statusbar ? XmATTACH_WIDGET : XmATTACH_FORM, XmNbottomWidget, (XtArgVal)w->status_line, 0);
    XtManageChild(w->menubar);
    // Hidden bars exist but stay unmanaged, so wad_set_state can address the toolbar without
    // asking whether it shows.
    if (w->show_toolbar)
        XtManageChild(w->toolbar);
    if (w->show_statusbar)
        XtManageChild(w->status_line);
    XtManageChild(w->main_area);
    XtManageChild(w->owner);
    // Closing from the window manager takes the same path as File/Exit, including the question
    // about a changed tree.
    Atom del = XmInternAtom(top->display, "WM_DELETE_WINDOW", 0);
    Atom shut = XmInternAtom(top->display, "WM_SHUTDOWN", 0);
    XmAddWMProtocolCallback(shell, del, wad_close_request_cb, w);
    XmAddWMProtocolCallback(shell, shut, wad_close_request_cb, w);
    wad_set_title(w, nullptr);
    // A shell passed in by the caller is left for the caller to realize.
    if (own_shell)
        XtRealizeWidget(shell);
    return w;
}

void wad_destroy(wad *w)
{
    // A second call does nothing. The record itself is freed in destroy_cb, which Xt may run only
    // after the current callback has returned; until then the flag marks the window as going.
    if (w == nullptr || w->destroying)
        return;
    w->destroying = 1;
    XtDestroyWidget(w->shell);
}

Widget wad_owner(wad *w)
{
    return w->owner;
}

void wad_close_viewer(wad *w, qzt *)
{
    // One viewer belongs to the window whatever the node, so the node argument is not used.
    // Clearing the pointer makes a repeated call harmless.
    if (w->viewer) {
        XtDestroyWidget(w->viewer);
        w->viewer = nullptr;
    }
}

int wad_alive(const wad *w)
{
    // The argument is compared but never read through, so a caller may ask about a window whose
    // record has already been freed.
    for (wad *v = qz_top ? qz_top->windows : nullptr; v; v = v->next)
        if (v == w)
            return !v->destroying;
    return 0;
}

int wad_count(void)
{
    // Windows being destroyed still count until destroy_cb takes them off the list.
    int n = 0;
    for (wad *w = qz_top ? qz_top->windows : nullptr; w; w = w->next)
        n++;
    return n;
}

wad *wad_nth(int index)
{
    // Index 0 is the oldest window. With three windows, i is 2 at the newest and reaches 0 at the
    // end of the list. A negative index or one past the end gives null.
    int n = wad_count();
    int i = n - 1; // the list is newest first
    for (wad *w = qz_top ? qz_top->windows : nullptr; w; w = w->next, i--)
        if (i == index)
            return w;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Graphics contexts, renderer, icon

namespace {

Pixel resource_pixel(Widget w, XtResourceId id)
{
    // Zeroed first, so a resource the widget does not set reads as pixel 0.
    XtArgVal v = 0;
    XtVaGetValues(w, id, &v, 0);
    return static_cast<Pixel>(v);
}

GC make_gc(wad *w, Pixel fg, Pixel bg, bool stipple)
{
    XGCValues values = {};
    values.foreground = fg;
    values.background = bg;
    // X reads only the fields of values whose bits are in the mask, so a new field needs its bit
    // here too. If the stipple bitmap could not be made, the context falls back to solid fill.
    unsigned long mask = GCForeground | GCBackground;
    if (stipple && w->stipple) {
        values.fill_style = FillOpaqueStippled;
        values.stipple = w->stipple;
        mask |= GCFillStyle | GCStipple;
    }
    return XCreateGC(w->display, XtWindow(w->work_area), mask, &values);
}

} // namespace

void wad_create_gcs(wad *w, const char *font_name)
{
    // Graphics contexts need an existing X window, so before the canvas is realized this does
    // nothing and must be called again. What has already been created is kept, which makes
    // repeated calls possible.
    if (!w->work_area->realized)
        return;
    Pixel fg = resource_pixel(w->work_area, XmNforeground);
    Pixel bg = w->work_area->background;
    Pixel top = resource_pixel(w->work_area, XmNtopShadowColor);
    Pixel bottom = resource_pixel(w->work_area, XmNbottomShadowColor);
    // Must come before the contexts, because make_gc uses the bitmap for stippled edges.
    if (w->stipple == nullptr) {
        static const char bits[] = {'\xaa', '\x55', '\xaa', '\x55', '\xaa', '\x55', '\xaa', '\x55'};
        w->stipple = XCreateBitmapFromData(w->display, XtWindow(w->work_area), bits, 8, 8);
    }
    if (w->gc_normal == nullptr)
        w->gc_normal = make_gc(w, fg, bg, false);
    if (w->gc_inverse == nullptr)
        w->gc_inverse = make_gc(w, bg, fg, false);
    // A shadow colour equal to the background would be invisible, so the edge is then stippled
    // with the foreground mixed in. On a display of depth 1 the top edge is always stippled.
    if (w->gc_top == nullptr)
        w->gc_top = make_gc(w, top, top == bg ? fg : bg, w->top->depth == 1 || top == bg);
    if (w->gc_bottom == nullptr)
        w->gc_bottom = make_gc(w, bottom, bottom == bg ? fg : bg, bottom == bg);
    // A font that loads is set in the contexts by wad_load_tree_font itself, so the contexts have
    // to exist by now. Otherwise the window's own font is used, or failing that the one of the top
    // level.
    if (!(font_name && *font_name && wad_load_tree_font(w, font_name))) {
        // A copy, because destroy_cb frees the window's list while the top level keeps its own.
        if (w->tree_font_list == nullptr)
            w->tree_font_list = w->top->tree_font_list ? XmFontListCopy(w->top->tree_font_list) : nullptr;
        XFontStruct *use = w->tree_font ? w->tree_font : w->top->tree_font;
        if (use)
            for (GC gc : {w->gc_normal, w->gc_inverse, w->gc_top, w->gc_bottom})
                XSetFont(w->display, gc, use->fid);
    }
}

int wad_load_tree_font(wad *w, const char *font_name)
{
    // The new font and the copy of its name are both obtained before anything old is released. On
    // failure the result is 0 and the window keeps the font it had.
    XFontStruct *font = font_name && *font_name ? XLoadQueryFont(w->display, font_name) : nullptr;
    char *name = font ? strdup(font_name) : nullptr;
    if (name == nullptr) {
        if (font)
            XFreeFont(w->display, font);
        return 0;
    }
    XmFontListEntry entry = XmFontListEntryCreate(XmFONTLIST_DEFAULT_TAG, XmFONT_IS_FONT, font);
    if (w->tree_font_list)
        XmFontListFree(w->tree_font_list);
    w->tree_font_list = XmFontListAppendEntry(nullptr, entry);
    XmFontListEntryFree(&entry);
    if (w->tree_font)
        XFreeFont(w->display, w->tree_font);
    w->tree_font = font;
    free(w->tree_font_name);
    w->tree_font_name = name;
    // The contexts are still null when a font is loaded before wad_create_gcs has run.
    for (GC gc : {w->gc_normal, w->gc_inverse, w->gc_top, w->gc_bottom})
        if (gc)
            XSetFont(w->display, gc, font->fid);
    return 1;
}

int wad_create_renderer(wad *w)
{
    // A renderer that exists already counts as success, so callers may ask for one whenever they
    // need it.
    if (w->renderer)
        return 1;
    w->renderer = trend_create(nullptr, w, 0);
    if (w->renderer == nullptr)
        return 0;
    // During a drawing the renderer reports the size it needs to extent_cb, which fits the canvas
    // to it, and the end of the drawing to drawn_cb.
    trend_add_callback(w->renderer, TREND_EV_EXTENT, extent_cb, w);
    trend_add_callback(w->renderer, TREND_EV_DRAWN, drawn_cb, w);
    legend_treemap_apply(w, tree_flags(w));
    return 1;
}

XmFontList wad_font_list(wad *w)
{
    return w->top->font_list;
}

void wad_set_icon(wad *w, Widget shell, int index)
{
    (void)index;
    // The program's icon image; the window manager shows it.
    if (w->icon_pixmap == nullptr) {
        // The image is read once per window and freed in destroy_cb. A failed read leaves the
        // pointer null, so the shell's icon is not touched and the next call tries again.
        const char *path = path_find_file("pixmaps/mswqz.xpm");
        XtXpmAttributes attrs = {shell->background, 0, 0};
        Pixmap shape = nullptr;
        if (path && XpmReadFileToPixmap(w->display, XDefaultRootWindow(w->display), path, &w->icon_pixmap, &shape,
                                        &attrs) != XpmSuccess)
            w->icon_pixmap = nullptr;
    }
    if (w->icon_pixmap)
        XtVaSetValues(shell, XtNiconPixmap, (XtArgVal)w->icon_pixmap, 0);
}

// ---------------------------------------------------------------------------
// State, title, view

void wad_set_state(wad *w, unsigned flags)
{
    // Flags other than 0, such as WAD_BUSY, are applied as given. With 0 the state is derived from
    // the tree, the current node and the print job, so callers pass 0 after changing one of these.
    unsigned state = flags;
    if (flags == 0) {
        if (w->root == nullptr) {
            state = WAD_NO_TREE;
        } else {
            state = w->node && qz_node_nsplits(w->node) > 0 ? WAD_SPLIT : WAD_LEAF;
            if (w->print_job)
                state |= WAD_PRINT_JOB;
            if (qz_tree_type(w->root) == T_DISC)
                state |= WAD_CATEGORICAL;
            qzi *info = info_of(w);
            if (info && qz_info_int(info, QZ_INFO_PARTITIONED))
                state |= WAD_PARTITIONED;
        }
        if (w->may_load > 0)
            state |= WAD_MAY_LOAD;
        // A current node other than the root proves that the root is split, so the whole tree need
        // not be searched.
        if (w->root && w->node && (qz_node_nsplits(w->node) > 0 || w->node != w->root))
            state |= WAD_MANY_NODES;
    }
    // The menu bar, the popup, the toolbar and the treemap get the same state word, which keeps
    // their items in step.
    menu_apply_state(w->menubar, state);
    menu_apply_state(w->popup, state);
    menu_apply_state(w->toolbar, state);
    treemap_set_state(w, state);
}

void wad_set_title(wad *w, const char *file_name)
{
    // The name follows the program's name in parentheses. snprintf cuts a long title at 127
    // characters.
    char title[128];
    const char *program = qz_msg(0x29000090);
    if (file_name && *file_name)
        snprintf(title, sizeof title, "%s(%s)", program, file_name);
    else
        snprintf(title, sizeof title, "%s", program);
    XtVaSetValues(w->shell, XtNtitle, (XtArgVal)title, XtNiconName, (XtArgVal)title, 0);
}

const char *wad_tree_name(wad *w)
{
    // Null for a null window, for an empty name, and for a tree made from data or held in
    // temporary files, whose file name is not one the user chose.
    qzi *info = w ? info_of(w) : nullptr;
    if (w == nullptr || w->file_name == nullptr || *w->file_name == '\0' ||
        (info && (qz_info_open_flags(info) & (QZ_OPEN_FROM_DATA | QZ_OPEN_TEMPORARY))))
        return nullptr;
    return w->file_name;
}

void wad_view_reset(wad *w)
{
    // The canvas shrinks to the view first, because the scroll bars set next take their maximum
    // from its size.
    set_canvas(w, w->view_width, w->view_height);
    wad_set_scroll(w, 0, 0);
    if (w->renderer) {
        trend_clear_config(w->renderer, TREND_LEGEND);
        trend_invalidate(w->renderer, w, TREND_INV_TREE);
    }
    if (w->work_area->realized)
        XClearWindow(w->display, XtWindow(w->work_area));
}

void wad_redraw(wad *w)
{
    // Without a renderer nothing happens. Before the canvas is realized the tree is just marked
    // for a new layout, and the drawing waits for a later call.
    if (w->renderer) {
        trend_invalidate(w->renderer, w, TREND_INV_TREE);
        if (w->work_area->realized) {
            // What waits to be painted in the window (all of it, when the
            // window has only just been shown) is painted first: painted
            // later, it would cover the tree drawn here, whose drawing
            // leaves nothing of the canvas waiting.
            RedrawWindow(XtWidgetHwnd(w->shell), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            // Laid out and centred first, the tree is drawn once where it
            // shows.
            if (trend_layout(w->renderer))
                wad_center_current(w);
            XClearWindow(w->display, XtWindow(w->work_area));
            trend_draw(w->renderer, nullptr, nullptr);
            // A drawing that failed before its end leaves the bars to set.
            if (w->bars_pending)
                wad_set_scroll(w, w->scroll_x, w->scroll_y);
        }
    }
}

void wad_status_hook(wad *w)
{
    // Must be called after show_statusbar changes, since the engine keeps the callback it was
    // given last.
    qz_inst_set_status_cb(w->inst, w->show_statusbar ? wad_status_cb : nullptr);
}

void wad_tree_flag(wad *w, int32_t flag, int on)
{
    qzi *info = info_of(w);
    if (info == nullptr)
        return;
    // Other flags keep their value: with 0x42 set, switching off 0x2 leaves 0x40.
    if (on)
        qz_info_set(info, QZ_INFO_FLAGS, qz_info_flags(info) | flag);
    else
        qz_info_set(info, QZ_INFO_FLAGS, qz_info_flags(info) & ~flag);
    // The flags are settings of the tree, so changing one makes the tree count as changed and
    // wad_close_tree will offer to save it.
    qz_tree_set_modified(w->root);
    // The mask passes on just the legend (0x2) and the treemap (0x20). When they cannot be shown
    // as asked, the treemap flag is taken back and its menu toggle switched off, so that both
    // agree with what is on the screen.
    if (!legend_treemap_apply(w, qz_info_flags(info) & 0x22)) {
        qz_info_set(info, QZ_INFO_FLAGS, qz_info_flags(info) & ~0x20);
        menu_set_toggle(w, "view/treemap", 0);
    }
    // Orientation, legend, revenue and treemap colours need a new drawing; the others, such as
    // moving the focus by nodes (0x40), do not.
    if (flag & (0x1 | 0x2 | 0x4 | 0x100))
        wad_redraw(w);
}

void wad_sync_view(wad *w)
{
    // The menu toggles follow the flags stored in the tree, except for the status bar and the
    // toolbar, which are settings of the window. Without a tree the flags are 0 and the tree's
    // toggles go off.
    const int flags = tree_flags(w);
    menu_set_toggle(w, "options/moveFocusByNodes", flags & 0x40);
    menu_set_toggle(w, "view/legend", flags & 0x2);
    menu_set_toggle(w, "view/revenue", flags & 0x4);
    menu_set_toggle(w, "view/treeHorizontally", flags & 0x1);
    menu_set_toggle(w, "view/treemap", flags & 0x20);
    menu_set_toggle(w, "view/treemapColors", flags & 0x100);
    menu_set_toggle(w, "file/printPreview", flags & 0x400);
    menu_set_toggle(w, "window/statusBar", w->show_statusbar);
    menu_set_toggle(w, "window/toolBar", w->show_toolbar);
    legend_treemap_apply(w, flags);
    qzi *info = info_of(w);
    if (info) {
        // A partition setting of 0 is passed on as -1, 1 stays 1, and other values become 0. The
        // depth below likewise turns 0 into -1; file_close_cb sends -1 to both once the tree is
        // closed.
        status_sample(w, qz_info_int(info, QZ_INFO_PARTITIONED) == 0 ? -1 : qz_info_int(info, QZ_INFO_PARTITIONED) == 1 ? 1 : 0);
        status_levels(w, qz_info_int(info, QZ_INFO_MAX_DEPTH) == 0 ? -1 : qz_info_int(info, QZ_INFO_MAX_DEPTH));
    }
    if (w->root && qz_tree_type(w->root) == T_NONE && info && qz_info_int(info, QZ_INFO_TARGET) < 0)
        wad_target_dialog(w);
}

void wad_set_scroll(wad *w, int x, int y)
{
    // Clamps the position and sets the bars at once, which also clears bars_pending.
    move_canvas(w, x, y, true);
}

void wad_scroll_by(wad *w, int flags)
{
    // The bits are 1 up, 2 down, 4 left and 8 right, each moving by half a view: with a view 600
    // high, flag 2 takes y from 1000 to 1300. Opposite bits cancel out, and move_canvas stops the
    // move at the edges.
    int x = w->scroll_x, y = w->scroll_y;
    if (flags & 4)
        x -= w->view_width / 2;
    if (flags & 8)
        x += w->view_width / 2;
    if (flags & 1)
        y -= w->view_height / 2;
    if (flags & 2)
        y += w->view_height / 2;
    wad_set_scroll(w, x, y);
}

void wad_center_node(wad *w, qzt *node)
{
    long x = 0, y = 0, width = 0, height = 0;
    // A node whose extent the renderer cannot give leaves the view where it is.
    if (w->renderer == nullptr || node == nullptr || !trend_node_extent(w->renderer, node, &x, &y, &width, &height))
        return;
    // The middle of the node goes to the middle of the view: a node at x 1000, 100 wide, in a view
    // of 600 scrolls to 1000 + 50 - 300 = 750. Nodes near an edge end up off centre, because the
    // position is clamped.
    wad_set_scroll(w, static_cast<int>(x + width / 2 - w->view_width / 2),
                   static_cast<int>(y + height / 2 - w->view_height / 2));
}

void wad_center_current(wad *w)
{
    wad_center_node(w, w->node);
}

void wad_set_current(wad *w, qzt *node, int center)
{
    if (node == nullptr || node == w->node)
        return;
    qzt *old = w->node;
    // The window's node changes before the old one is redrawn, because the renderer asks
    // window_current which node to show as current. Drawn earlier, the old node would keep its
    // highlight.
    if (old) {
        dmz_node_set_current(old, 0);
        w->node = node;
        if (w->renderer)
            trend_draw(w->renderer, old, nullptr);
    }
    w->node = node;
    dmz_node_set_current(node, 1);
    // Centring comes before the drawing, so that the new node is drawn where it ends up.
    if (center)
        wad_center_node(w, node);
    if (w->renderer)
        trend_draw(w->renderer, node, nullptr);
    // Which commands apply depends on whether the new node is split, so the state is worked out
    // again.
    wad_set_state(w, 0);
}

void wad_rebuild_root(wad *w)
{
    if (w->root == nullptr)
        return;
    // The viewer shows the records of a node and is closed before the tree changes. The current
    // node then moves to the root, so that w->node does not point further down while the target is
    // set again. The code goes on using w->root afterwards, so that pointer has to stay valid.
    wad_close_viewer(w, nullptr);
    dmz_node_set_current(w->node, 0);
    w->node = w->root;
    dmz_node_set_current(w->root, 1);
    wad_set_state(w, WAD_BUSY);
    qz_inst_clear_errors(w->inst);
    qzi *info = info_of(w);
    // Sets the tree's present target again, or -1 when there is no info to read it from.
    qz_tree_set_target(w->root, info ? qz_info_int(info, QZ_INFO_TARGET) : -1);
    qz_tree_set_modified(w->root);
    wad_set_state(w, 0);
    if (w->renderer)
        trend_enable_drawing(w->renderer, 1);
    wad_redraw(w);
}

// ---------------------------------------------------------------------------
// Busy bracket and guard

namespace {

void deferred_close(XtPointer closure, XtIntervalId *)
{
    // The window may have gone between the request and this call, so the pointer is looked up in
    // the window list before it is used. The close then takes the usual path, with the question
    // about a changed tree.
    wad *w = static_cast<wad *>(closure);
    for (wad *p = qz_top ? qz_top->windows : nullptr; p; p = p->next)
        if (p == w) {
            wad_close_request_cb(nullptr, w, nullptr);
            return;
        }
}

} // namespace

void wad_busy_begin(wad *w)
{
    // A cancel left over from an earlier Escape would stop the new operation at its first yield.
    // Each call needs a matching wad_busy_end, which also carries out a close that had to wait.
    w->cancel = 0;
    qz_inst_clear_errors(w->inst);
    w->busy = 1;
    // The menus are not switched to busy here but at the first yield that is due, so a short
    // command does not make them flicker.
    w->busy_shown = 0;
    // Progress reaches the window once the command has run a period.
    w->status_tick = w->yield_tick = GetTickCount();
}

void wad_busy_show(wad *w)
{
    // wad_yield_cb calls this again and again; the flag lets the state be applied once per
    // operation.
    if (!w->busy || w->busy_shown)
        return;
    w->busy_shown = 1;
    wad_set_state(w, WAD_BUSY);
}

void wad_busy_end(wad *w)
{
    w->busy = 0;
    w->busy_shown = 0;
    // Only the items whose state differs from what they show change.
    wad_set_state(w, 0);
    if (w->close_pending) {
        w->close_pending = 0;
        // Carried out from the event loop, after the command that ran the
        // long operation has returned.
        XtAppAddTimeOut(w->top->app, 0, deferred_close, w);
    }
}

int wad_refuse_busy(wad *w)
{
    // Commands call this first and return when it gives 1; the status line then tells the user why
    // nothing happened.
    if (!w->busy)
        return 0;
    status_text(w, qz_msg(0x24000012));
    return 1;
}

// ---------------------------------------------------------------------------
// Closing

namespace {

// Saves a changed tree: in place, or, for a temporary tree and for one that
// cannot be written where it is (an example, a write-protected file), under
// a name the user gives ("*.qzt"), data and tree. 1 saved, 0 not.
// The name the last save of a changed tree wrote (the charts follow it).
std::string saved_tree_name;

int save_changed_tree(wad *w)
{
    // A 0 from here makes wad_close_tree keep the tree open, so a cancelled file name or a failed
    // write loses no changes.
    qzi *info = info_of(w);
    if (info == nullptr || w->file_name == nullptr)
        return 0;
    std::string target = w->file_name;
    if (qz_info_open_flags(info) & (QZ_OPEN_TEMPORARY | QZ_OPEN_NOT_WRITABLE)) {
        char *name = qz_ask_file_name(w, "*.qzt");
        if (name == nullptr)
            return 0;
        target = name;
        free(name);
        qzd *data = qz_tree_data(w->root);
        // The copy is made from the file by name, so buffered writes have to reach the file first.
        if (FILE *fp = qz_dataset_file(data))
            fflush(fp);
        // The data is copied before the tree is saved, because the tree's info must already name
        // the new data file when it is written.
        char *data_name = qz_data_copy_file(target.c_str(), w->file_name);
        if (data_name == nullptr) {
            show_engine_error(w->owner, qz_errno_code(errno ? errno : EIO), target.c_str());
            return 0;
        }
        qz_info_set_data_file(info, data_name);
    }
    int rc = qz_tree_save(target.c_str(), w->root);
    if (rc != 0) {
        show_engine_error(w->owner, rc, target.c_str());
        return 0;
    }
    // Set after a successful save only. wad_close_tree takes an empty name to mean that nothing
    // was saved.
    saved_tree_name = target;
    return 1;
}

} // namespace

int wad_close_tree(const char *reason, wad *w)
{
    // The result says whether the caller may go on: 1 yes, 0 when the user cancelled or the save
    // failed.
    if (w->may_load == 0)
        return 1;
    if (w->root == nullptr)
        return 1;
    // Cleared so that a name left by the close of another tree does not decide where this one's
    // charts are written.
    saved_tree_name.clear();
    // A temporary tree's data file goes with it, also when a save copied
    // it under a name (the save reopens the tree file and takes the flag).
    qzi *info = info_of(w);
    const bool remove = info && (qz_info_open_flags(info) & QZ_OPEN_TEMPORARY);
    // Nothing is written beside a tree that is not writable where it is.
    const bool stays = remove || (info && (qz_info_open_flags(info) & QZ_OPEN_NOT_WRITABLE));
    // Changed charts (kinds, angles, texts, fonts, a chart closed) are
    // changes of the tree too: their file is written with it, and a No
    // leaves it as it was.
    bool declined = false;
    if (qz_tree_modified(w->root) || (w->chart && gaIsModified(w))) {
        char text[512];
        snprintf(text, sizeof text, "%s", reason && *reason ? reason : qz_msg(0x29000024));
        // Answer 1 saves, 2 goes on without saving and 4 keeps the tree open with nothing changed.
        int answer = qz_ask(w->owner, qz_msg(0x29000090), text);
        if (answer == 4)
            return 0;
        if (answer == 1 && !save_changed_tree(w))
            return 0;
        declined = answer == 2;
    }
    // Viewer, charts, treemap and preview all show this tree, so they go before qz_tree_close
    // releases it.
    wad_close_viewer(w, nullptr);
    // The charts are written beside the tree as it was saved and closed
    // with it; a temporary or read-only tree that was not saved keeps no
    // chart file.
    if (w->chart)
        gaCloseAll(w, !declined && (!stays || !saved_tree_name.empty()) ? 1 : 0,
                   saved_tree_name.empty() ? nullptr : saved_tree_name.c_str());
    treemap_close(w);
    // The print preview shows this tree: it goes with it (the tree's flag
    // that it was open stays as the tree was saved).
    if (w->preview) {
        preview_forget(w);
        menu_set_toggle(w, "file/printPreview", 0);
    }
    qz_tree_close(w->root);
    if (w->file_name) {
        // The temporary files are removed after the tree has been closed and while its name is
        // still held.
        if (remove)
            qz_tree_remove_files(w->file_name);
        free(w->file_name);
        w->file_name = nullptr;
    }
    // Cleared before the view is reset, because the renderer asks for the root through window_root
    // and must not get the closed tree.
    w->root = w->node = nullptr;
    wad_view_reset(w);
    if (w->renderer)
        trend_invalidate(w->renderer, w, TREND_INV_LAYOUT);
    wad_set_title(w, nullptr);
    return 1;
}

void file_close_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (wad_refuse_busy(w))
        return;
    wad_close_tree(qz_msg(0x29000023), w);
    wad_set_state(w, 0);
    status_sample(w, -1);
    status_levels(w, -1);
}

void file_exit_cb(Widget widget, XtPointer closure, XtPointer call)
{
    wad_close_request_cb(widget, closure, call);
}

void wad_close_request_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    // A window already on its way out ignores further requests.
    if (w->destroying)
        return;
    if (w->busy) {
        // The long operation holds the tree: cancel it and close when it
        // has returned.
        w->cancel++;
        // The cancel is passed to the engine by the next yield, and wad_busy_end then starts
        // deferred_close, which comes back here with the window no longer busy.
        w->close_pending = 1;
        return;
    }
    // No window follows in the list and this is not its head: the oldest window, with newer ones
    // still open. It is refused with a message until the others are closed.
    if (w->next == nullptr && w->top->windows != w) {
        qz_message_box(w->owner, qz_msg(0x2400001a));
        return;
    }
    if (!wad_close_tree(qz_msg(0x29000024), w))
        return;
    wad_destroy(w);
}

namespace {

void destroy_cb(Widget, XtPointer closure, XtPointer)
{
    // Runs whichever way the widgets are destroyed, and frees the record at the end, so no pointer
    // to this window may be used afterwards.
    wad *w = static_cast<wad *>(closure);
    toplevel_data *top = w->top;
    w->destroying = 1;
    // The timer holds a pointer to the record and would otherwise fire after it has been freed.
    if (w->status_timer) {
        XtRemoveTimeOut(w->status_timer);
        w->status_timer = nullptr;
    }
    wad_status_forget_waiting(w);
    wad_close_viewer(w, nullptr);
    print_window_gone(w);
    if (w->renderer) {
        trend_destroy(w->renderer);
        w->renderer = nullptr;
    }
    for (GC *gc : {&w->gc_normal, &w->gc_inverse, &w->gc_top, &w->gc_bottom})
        if (*gc) {
            XFreeGC(w->display, *gc);
            *gc = nullptr;
        }
    if (w->tree_font_list)
        XmFontListFree(w->tree_font_list);
    if (w->tree_font)
        XFreeFont(w->display, w->tree_font);
    free(w->tree_font_name);
    // A tree still open at this point is closed without a question; wad_close_request_cb has asked
    // before it destroys the window. The temporary flag is read first, since the info belongs to
    // the tree.
    if (w->root) {
        qzi *info = info_of(w);
        const bool remove = info && (qz_info_open_flags(info) & QZ_OPEN_TEMPORARY);
        qz_tree_close(w->root);
        if (remove && w->file_name)
            qz_tree_remove_files(w->file_name);
    }
    free(w->file_name);
    if (w->stipple)
        XFreePixmap(w->display, w->stipple);
    fsb_destroy_for(w->owner);
    gu_msgd_destroy(w->owner);
    if (w->icon_pixmap)
        XFreePixmap(w->display, w->icon_pixmap);
    // The instance goes after the tree, which was opened in it.
    qz_inst_free(w->inst);
    // Walking the links rather than the records removes the head and a later entry in the same
    // way.
    for (wad **link = &top->windows; *link; link = &(*link)->next)
        if (*link == w) {
            *link = w->next;
            break;
        }
    // Tested after the unlinking, so it is true when this was the only window left.
    const bool last = top->windows == nullptr;
    Widget shell = w->shell;
    free(w);
    // The last window takes the top level's shell with it, unless that is the very shell being
    // destroyed. The shell was read before the record was freed.
    if (last && top->shell && shell != top->shell)
        XtDestroyWidget(top->shell);
}

} // namespace

// ---------------------------------------------------------------------------
// Drawing area callbacks

namespace {

void expose_cb(Widget, XtPointer closure, XtPointer call)
{
    wad *w = static_cast<wad *>(closure);
    const XmDrawingAreaCallbackStruct *cb = static_cast<const XmDrawingAreaCallbackStruct *>(call);
    if (!MASSERT(cb && cb->reason == XmCR_EXPOSE) || !MASSERT(cb->event && cb->event->type == Expose))
        return;
    if (w->renderer == nullptr || w->root == nullptr)
        return;
    const XExposeEvent &e = cb->event->xexpose;
    // The event gives a width, the renderer wants the last pixel: x 10 with width 5 covers 10 to
    // 14.
    int region[4] = {e.x, e.y, e.x + e.width - 1, e.y + e.height - 1};
    trend_draw(w->renderer, nullptr, region);
}

void resize_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    // The view is the size of the drawing area. It must be stored first, since the canvas size,
    // the clamping and the centring below all use it.
    w->view_width = w->draw_area->width;
    w->view_height = w->draw_area->height;
    // The canvas grows to fill a larger view but is not cut down here when the view shrinks.
    if (w->canvas_width < w->view_width || w->canvas_height < w->view_height)
        set_canvas(w, w->canvas_width, w->canvas_height);
    // When the focus moves by nodes (0x40), the current node is kept in the middle. Otherwise the
    // old position is set again, which clamps it to the new size and updates the bars.
    if (tree_flags(w) & 0x40)
        wad_center_current(w);
    else
        wad_set_scroll(w, w->scroll_x, w->scroll_y);
    wad_redraw(w);
}

void scroll_cb(Widget bar, XtPointer closure, XtPointer call)
{
    wad *w = static_cast<wad *>(closure);
    const XmScrollBarCallbackStruct *cb = static_cast<const XmScrollBarCallbackStruct *>(call);
    if (cb == nullptr)
        return;
    // set_bar gives a bar the canvas length as its maximum and the view as its slider, so its
    // value is the scroll offset in pixels and needs no conversion.
    if (bar == w->vsb)
        wad_set_scroll(w, w->scroll_x, cb->value);
    else
        wad_set_scroll(w, cb->value, w->scroll_y);
}

void move_focus(wad *w, int direction, int scroll_flags)
{
    // An arrow key either moves to the neighbouring node or scrolls by half a view, depending on
    // the tree's flag 0x40. Directions are 0 up, 1 down, 2 left and 3 right, and the scroll bit is
    // 1 shifted left by the direction: right is 3 and 8.
    if (tree_flags(w) & 0x40) {
        // Where there is no neighbour in that direction, the current node stays.
        qzt *n = w->node ? qz_node_navigate(w->node, direction) : nullptr;
        if (n)
            wad_set_current(w, n, 1);
    } else {
        wad_scroll_by(w, scroll_flags);
    }
}

void input_cb(Widget, XtPointer closure, XtPointer call)
{
    wad *w = static_cast<wad *>(closure);
    const XmDrawingAreaCallbackStruct *cb = static_cast<const XmDrawingAreaCallbackStruct *>(call);
    if (cb == nullptr || cb->event == nullptr)
        return;
    XEvent *event = cb->event;
    if (event->type < KeyPress || event->type > MotionNotify) {
        MASSERT(event->type >= KeyPress && event->type <= MotionNotify);
        return;
    }
    if (event->type == KeyPress) {
        char buf[8];
        KeySym sym = 0;
        XLookupString(&event->xkey, buf, sizeof buf, &sym, nullptr);
        // Handled before the test for a tree, so that Escape also stops an operation while no tree
        // is open. The count is picked up by wad_yield_cb.
        if (sym == KEY_ESCAPE) {
            w->cancel++;
            return;
        }
        if (w->root == nullptr)
            return;
        switch (sym) {
        case KEY_HOME:
        case KEY_KP_HOME:
            // Home brings the current node back into view after free scrolling. When the focus
            // moves by nodes, wad_set_current has centred it already.
            if (!(tree_flags(w) & 0x40))
                wad_center_current(w);
            break;
        case KEY_LEFT:
        case KEY_KP_LEFT: move_focus(w, 2, 4); break;
        case KEY_UP:
        case KEY_KP_UP:
        case KEY_PRIOR:
        case KEY_KP_PRIOR: move_focus(w, 0, 1); break;
        case KEY_RIGHT:
        case KEY_KP_RIGHT: move_focus(w, 3, 8); break;
        case KEY_DOWN:
        case KEY_KP_DOWN:
        case KEY_NEXT:
        case KEY_KP_NEXT: move_focus(w, 1, 2); break;
        default: break;
        }
        return;
    }
    if (event->type == ButtonPress && !w->busy) {
        if (w->root && w->renderer) {
            // The event comes from the canvas, not the view, so its coordinates are canvas
            // coordinates and need no scroll offset added.
            qzt *n = trend_node_at(w->renderer, w->root, event->xbutton.x, event->xbutton.y);
            // The clicked node is not centred, so the tree does not jump away under the pointer.
            if (n && n != w->node)
                wad_set_current(w, n, 0);
        }
        // The node under the pointer has become current by now, so the popup's commands and their
        // state apply to it.
        if (event->xbutton.button == 3 && w->popup) {
            XmMenuPosition(w->popup, &event->xbutton);
            XtManageChild(w->popup);
        }
    }
}

int extent_cb(trendi *, void *user, void *data)
{
    wad *w = static_cast<wad *>(user);
    trend_extent *e = static_cast<trend_extent *>(data);
    if (e == nullptr)
        return 1;
    // The renderer reads the size back from the structure, so raising or cutting it here decides
    // how large the canvas becomes. A small tree is given at least the whole view.
    e->width = std::max(e->width, static_cast<long>(w->view_width));
    e->height = std::max(e->height, static_cast<long>(w->view_height));
    // A side of 32767 or more counts as too large: 32766 passes without a warning, while 40000 is
    // cut to 32767.
    const bool wide = e->width > CANVAS_MAX - 1, high = e->height > CANVAS_MAX - 1;
    if ((wide || high) && !w->size_warned) {
        char text[512];
        if (wide && high)
            qz_msg_printf(text, sizeof text, 0x24000069, static_cast<int>(e->width), static_cast<int>(e->height),
                          CANVAS_MAX);
        else if (wide)
            qz_msg_printf(text, sizeof text, 0x24000068, static_cast<int>(e->width), CANVAS_MAX);
        else
            qz_msg_printf(text, sizeof text, 0x24000067, static_cast<int>(e->height), CANVAS_MAX);
        // Set before the box opens, so that a drawing that comes while it is up does not open a
        // second one. The flag is kept in the window, so later drawings do not repeat the warning.
        w->size_warned = 1;
        qz_warning_box(w->owner, text);
    }
    if (wide)
        e->width = CANVAS_MAX;
    if (high)
        e->height = CANVAS_MAX;
    // An unchanged size leaves the canvas and the scroll position alone, which saves a resize at
    // every drawing.
    if (e->width != w->canvas_width || e->height != w->canvas_height) {
        set_canvas(w, static_cast<int>(e->width), static_cast<int>(e->height));
        // The drawing ends by centring the current node (drawn_cb), which
        // sets the bars.
        move_canvas(w, w->scroll_x, w->scroll_y, false);
    }
    return 1;
}

int drawn_cb(trendi *, void *user, void *)
{
    wad *w = static_cast<wad *>(user);
    // The whole canvas has just been drawn: nothing of it waits to be
    // painted again (the centring below makes parts it newly shows wait).
    if (HWND canvas = XtWidgetHwnd(w->work_area))
        ValidateRect(canvas, nullptr);
    // Centring normally sets the bars that extent_cb left waiting. With no current node, or one
    // without an extent, it returns early, and the test below sets them instead.
    wad_center_current(w);
    if (w->bars_pending)
        wad_set_scroll(w, w->scroll_x, w->scroll_y);
    return 1;
}

} // namespace

// ---------------------------------------------------------------------------
// Engine callbacks

namespace {

// Whether progress may reach the window now (then *tick becomes now): the
// engine reports far more often than a person can follow, and every report
// shown or dispatched costs the window system round trips. Scripted runs
// of the test hook see every report.
bool progress_due(unsigned long *tick)
{
    const unsigned long now = GetTickCount();
    if (!qz_hook_active() && !wad_progress_due(*tick, now))
        return false;
    *tick = now;
    return true;
}

void show_status(wad *w, const char *text)
{
    status_printf(w, "%s", text);
    // The engine is working and the event loop is not running, so the paint requests are carried
    // out here; otherwise the text would appear only at the next yield.
    XmUpdateDisplay(w->draw_area);
}

void status_timer_cb(XtPointer closure, XtIntervalId *)
{
    wad *w = static_cast<wad *>(closure);
    // An Xt timeout fires once, so its id is no longer valid. Clearing it lets wad_status_cb start
    // another and keeps destroy_cb from removing a dead one.
    w->status_timer = nullptr;
    // The text is taken out of the window before it is shown, because status_printf drops a
    // waiting text and would free the one being printed.
    char *text = w->status_waiting;
    w->status_waiting = nullptr;
    if (text == nullptr)
        return;
    w->status_tick = GetTickCount();
    show_status(w, text);
    free(text);
}

} // namespace

void wad_status_forget_waiting(wad *w)
{
    // A timer that is still running is left alone; it finds no text and does nothing.
    free(w->status_waiting);
    w->status_waiting = nullptr;
}

void wad_status_cb(int inst, const char *text)
{
    wad *w = window_of_inst(inst);
    if (w == nullptr)
        return;
    if (progress_due(&w->status_tick)) {
        show_status(w, text ? text : "");
        return;
    }
    // Too soon: the newest text shows when the period ends, unless another
    // text is put in the status line before (status_printf drops it).
    char *copy = strdup(text ? text : "");
    if (copy == nullptr)
        return;
    // A newer text replaces the one that was waiting, while the timer already running stays. Of
    // ten reports in one period just the last is shown, and steady reports cannot put the display
    // off.
    free(w->status_waiting);
    w->status_waiting = copy;
    if (w->status_timer == nullptr)
        w->status_timer = XtAppAddTimeOut(w->top->app, WAD_PROGRESS_MS, status_timer_cb, w);
}

void wad_yield_cb(int inst)
{
    wad *w = window_of_inst(inst);
    if (w == nullptr)
        return;
    // Under the test hook the busy state shows at the first yield, before the hook itself runs.
    if (qz_hook_active())
        wad_busy_show(w);
    qz_hook_yield(w);
    // A cancel that is already waiting does not have to sit out the period; it is passed on at
    // this yield.
    if (!w->cancel && !progress_due(&w->yield_tick))
        return;
    wad_busy_show(w);
    XtAppContext app = w->top->app;
    qz_yield_depth++;
    // Escape and close requests are handled in this loop and raise w->cancel, which is why it is
    // tested afterwards. A close request finds the window busy and is merely noted, so w is still
    // valid after the loop.
    while (XtAppPending(app))
        XtAppProcessEvent(app, 0);
    qz_yield_depth--;
    // Reset once the engine has been told, so that one request cancels one operation.
    if (w->cancel) {
        qz_inst_cancel(inst);
        w->cancel = 0;
    }
}

void wad_message_cb(int inst, const char *text)
{
    wad *w = window_of_inst(inst);
    // Messages for an instance without a window, and null texts, are dropped.
    if (w == nullptr || text == nullptr)
        return;
    wad_log_append(w, text);
}

