// grxapi: the chart record of a tree window and its operation table: open,
// show, load from the chart file, refresh after the current node changed,
// raise, save, close; the node-drawn callback on the window's screen
// renderer; the "view/graph" command. The chart record reaches its window
// only through the messages of grxopen.cpp.
#include "grxwin.h"

#include "grxfile.h"
#include "massert.h"
#include "mswqz.h"
#include "qz_split.h"
#include "trend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Builds chart records from the current tree node, links them at the head of the window's chart
// list and drives them through the function table copied into each record. Opening runs gaOpen,
// then load, which calls show for the charts kept in the chart file. show registers gaNodeDrawn on
// the renderer; later node draws are compared with the head chart's data and passed to
// data_changed. The shared state is in the record's flags (open, pending, closing) and the
// window's chart_open bits. Once closing is set, show, load, data_changed and raise refuse the
// record.
int grx_node_drawn_calls; // node-drawn callbacks that did chart work (test hook)

namespace {

// Handed to the colour builder and to the data comparison as a callback. The default screen's
// colormap serves while the window has no top record; 1 means the colour was granted.
int alloc_color(void *ctx, XColor *c)
{
    wad *w = static_cast<wad *>(ctx);
    Colormap map = w->top ? w->top->colormap : XDefaultColormap(w->display, XDefaultScreen(w->display));
    return XAllocColor(w->display, map, c) ? 1 : 0;
}

char *dup(const char *s) { return strdup(s ? s : ""); }

// The chart file name: the last three characters swapped for "qzg".
char *chart_file_of(const char *tree_file)
{
    // Five characters leave at least one in front of a dot and three letters. Only the last three
    // bytes change: "iris.abc" becomes "iris.qzg". The caller frees the result.
    if (!tree_file || std::strlen(tree_file) < 5)
        return nullptr;
    char *name = strdup(tree_file);
    if (name)
        std::memcpy(name + std::strlen(name) - 3, "qzg", 3);
    return name;
}

// A null record counts as closing, so one test covers both cases.
bool closing(const ga_chart *c) { return !c || (c->flags & GA_CLOSING); }

// The title is rebuilt whatever the bits say, so a call with 0 refreshes the title alone.
void build_data(ga_chart *c, unsigned what)
{
    wad *w = c->window;
    if (what & GA_DTAMATRIX) {
        gaMtrxFree(&c->dta.mtrx);
        gaMtrxBuild(w->root, w->node, &c->dta.mtrx);
    }
    // Colours are stored in the same mtrx record, hence this step follows the matrix step when
    // both bits are set.
    if (what & GA_DTACOLORS) {
        gaColorFree(&c->dta.mtrx);
        gaColorBuild(w->root, alloc_color, w, &c->dta.mtrx);
    }
    std::free(c->dta.title);
    c->dta.title = nullptr;
    gaTitleBuild(w->root, w->node, &c->dta);
    if (!c->dta.title)
        c->dta.title = dup("");
}

ga_chart *op_show(ga_chart *c, int)
{
    if (closing(c))
        return nullptr;
    wad *w = c->window;
    // The flag is up only while the open message runs; the failure path and the normal path both
    // clear it.
    c->dta.flags |= GA_LOAD_FONT;
    if (!grxMsgSend(c, 1, GRX_OPEN, 0, nullptr)) {
        c->dta.flags &= ~GA_LOAD_FONT;
        return nullptr;
    }
    if (!(w->chart_open & 0x2) && w->renderer) {
        // Never twice on the renderer.
        trend_remove_callback(w->renderer, TREND_EV_CURRENT, gaNodeDrawn, w);
        trend_add_callback(w->renderer, TREND_EV_CURRENT, gaNodeDrawn, w);
        // Bit 0x2 remembers the registration, so further charts of this window skip the block.
        w->chart_open |= 0x2;
    }
    // gaOpen puts each new record at the head, so during a load the head is the chart just shown.
    if (ga_chart *head = static_cast<ga_chart *>(w->chart))
        head->flags |= GA_OPEN | GA_PENDING;
    c->dta.flags &= ~GA_LOAD_FONT;
    return c;
}

ga_chart *op_load(ga_chart *c, int mode)
{
    if (closing(c) || !c->window)
        return nullptr;
    wad *w = c->window;
    std::vector<grx_kept *> kept;
    long corrupt_at = -1;
    const bool read = c->chart_file && grxFileReadAll(c->chart_file, &kept, &corrupt_at);
    if (!read && corrupt_at >= 0) {
        // A damaged chart file is not taken for one without charts.
        char text[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(text, sizeof text, grx_msg(0x020000ca), c->chart_file, corrupt_at);
#pragma GCC diagnostic pop
        qz_message_box(w->owner, text);
    }
    // With nothing to restore, the record that gaOpen already filled is shown as one new chart.
    if (!read || kept.empty())
        return c->ops.show(c, mode) ? c : nullptr;
    // The given record takes the first kept chart and gaOpen supplies one for each further chart:
    // three kept charts need two more records.
    ga_chart *first = c, *cur = c;
    for (size_t i = 0; i < kept.size(); ++i) {
        cur->owner_state = &w->chart_open;
        const grx_kept *k = kept[i];
        // A kind out of range falls back to the 3D bar. The kind then decides which of the two
        // view sets receives the kept angles.
        const int kind = k->kind >= 0 && k->kind < GA_NKINDS ? k->kind : GA_3DBAR;
        ga_viewset &v = gaIs3D(kind) ? cur->env.view3d : cur->env.view2d;
        cur->env.selected = &v;
        v.angle1 = k->angle1;
        v.angle2 = k->angle2;
        gaDtaSetKind(&cur->dta, kind);
        if (cur->ops.show(cur, mode)) {
            grxMsgSend(cur, 1, GRX_SETCHART, 0, kept[i]);
            kept[i] = nullptr; // the control owns it now
            grxMsgSend(cur, 1, GRX_UPDATE, 0, nullptr);
            grx_win_expose_on(cur->ctl);
        }
        if (i + 1 < kept.size()) {
            cur = gaOpen(w);
            if (!cur) {
                // The charts shown so far stay open. The null result makes ga_view_graph skip its
                // final data_changed call.
                grxKeptFreeAll(&kept);
                return nullptr;
            }
        }
    }
    // Entries handed to a control were set to null above, so this releases just those whose chart
    // could not be shown.
    grxKeptFreeAll(&kept);
    return first;
}

ga_chart *op_data_changed(ga_chart *c, int mode, unsigned status)
{
    if (closing(c))
        return nullptr;
    // A pending chart is updated alone: this branch returns before the loop over the window's
    // other charts.
    if (c->flags & GA_PENDING) {
        // A node change that reaches a pending chart brings its data along,
        // or the chart would go on showing the node it was opened on.
        if (mode == 3 && status)
            build_data(c, status);
        const intptr_t updated = grxMsgSend(c, 1, GRX_UPDATE, 0, nullptr);
        grx_win_expose_on(c->ctl);
        c->flags &= ~GA_PENDING;
        return updated ? c : nullptr;
    }
    // Only mode 3 carries a comparison result. In other modes the loop refreshes titles and leaves
    // matrix and colours as they are.
    if (mode != 3)
        status = 0;
    for (ga_chart *o = static_cast<ga_chart *>(c->window->chart); o; o = o->next) {
        if (!(o->flags & GA_OPEN) || !o->ctl)
            continue;
        build_data(o, status);
        grx_mark_modified(o->ctl);
        grxMsgSend(o, 1, GRX_UPDATE, 0, nullptr);
    }
    return c;
}

ga_chart *op_raise(ga_chart *c, int)
{
    if (closing(c))
        return nullptr;
    return grxMsgSend(c, 1, GRX_RAISE, 0, nullptr) ? c : nullptr;
}

ga_chart *op_raise_all(ga_chart *c, int mode)
{
    if (closing(c))
        return nullptr;
    for (ga_chart *o = c; o; o = o->next)
        o->ops.raise(o, mode);
    return c;
}

void *op_reserved(void *p) { return p; }

const char *op_check_file(const char *name, int request)
{
    if (request != -1)
        return name;
    return name && grxFileCheck(name, -1, nullptr) ? name : nullptr;
}

ga_chart *op_save(ga_chart *c)
{
    if (!c)
        return nullptr;
    if (!c->chart_file)
        return c; // a window without a file name keeps no chart file
    // The walk starts at c, so calling save on the head writes all charts of the window, newest
    // first, into one file.
    std::vector<const grxctl *> ctls;
    for (ga_chart *o = c; o; o = o->next)
        ctls.push_back(o->ctl);
    return grxFileWrite(c->chart_file, ctls.data(), (int)ctls.size(), nullptr) ? c : nullptr;
}

// A chart that never got its window: nothing else frees it.
void free_unshown(ga_chart *c)
{
    // Both neighbours and the window's head pointer must let go of the record before it is freed.
    wad *w = c->window;
    if (c->prev)
        c->prev->next = c->next;
    if (c->next)
        c->next->prev = c->prev;
    if (w && w->chart == c)
        w->chart = c->next;
    gaDtaFree(&c->dta);
    std::free(c->tree_file);
    std::free(c->chart_file);
    std::free(c);
}

int op_close(ga_chart *c, int)
{
    Widget *shell = nullptr;
    grxMsgSend(c, 2, 0, 0, &shell);
    if (!shell || !*shell) {
        free_unshown(c);
        return 0;
    }
    // Set before the shell is destroyed, so that operations reached during the teardown refuse the
    // record.
    c->flags |= GA_CLOSING;
    XtDestroyWidget(*shell);
    return 1;
}

ga_chart *op_close_all(ga_chart *c, int save)
{
    if (!c)
        return nullptr;
    wad *w = c->window;
    // Saving comes first because it reads the controls that closing takes down.
    if (save == 1)
        c->ops.save(c);
    ga_chart *o = static_cast<ga_chart *>(w->chart);
    while (o) {
        // Read before the close, which may free the record.
        ga_chart *next = o->next;
        o->flags |= GA_CLOSING;
        o->ops.close(o, 0);
        o = next;
    }
    return c;
}

// The initialisers are positional and must follow the field order of ga_ops. The null slots have
// no operation behind them.
const ga_ops the_ops = {op_show,     op_load,       nullptr,       op_data_changed, op_raise,
                        op_raise_all, op_reserved,  op_reserved,   nullptr,         op_check_file,
                        op_save,     op_close,      op_close_all};

} // namespace

ga_chart *gaOpen(wad *w)
{
    if (!w)
        return nullptr;
    const char *name = w->file_name;
    // A null or empty name passes: such a chart has no chart file, and save then returns without
    // writing.
    if (name && *name && std::strlen(name) < 5)
        return nullptr;
    ga_chart *c = static_cast<ga_chart *>(std::calloc(1, sizeof(ga_chart)));
    if (!c)
        return nullptr;
    c->ops = the_ops;
    c->window = w;
    c->tree_file = dup(name);
    c->chart_file = name && *name ? chart_file_of(name) : nullptr;
    if (!c->tree_file || (name && *name && !c->chart_file)) {
        std::free(c->tree_file);
        std::free(c->chart_file);
        std::free(c);
        return nullptr;
    }
    c->top = w->shell;
    XtArgVal fg = 0, bg = 0;
    XtVaGetValues(w->owner ? w->owner : w->shell, XmNforeground, &fg, XtNbackground, &bg, 0);
    gaEnvDefaults(&c->env, (uint32_t)bg, (uint32_t)fg, name);
    c->dta.title = dup("");
    for (char *&s : c->dta.strings)
        s = dup("");
    // Linked only after all strings were allocated, so the failure path above has no list to
    // repair.
    c->next = static_cast<ga_chart *>(w->chart);
    if (c->next)
        c->next->prev = c;
    w->chart = c;
    gaMtrxBuild(w->root, w->node, &c->dta.mtrx);
    std::free(c->dta.title);
    c->dta.title = nullptr;
    gaTitleBuild(w->root, w->node, &c->dta);
    if (!c->dta.title)
        c->dta.title = dup("");
    gaDtaSetKind(&c->dta, GA_3DBAR);
    gaColorBuild(w->root, alloc_color, w, &c->dta.mtrx);
    return c;
}

int gaCloseAll(wad *w, int save, const char *tree_file)
{
    if (!w)
        return 0;
    ga_chart *head = static_cast<ga_chart *>(w->chart);
    if (!head)
        return 1;
    const char *file = tree_file ? tree_file : w->file_name;
    // Renaming the head is enough, because save writes the whole list under the head's chart_file.
    if (file && std::strlen(file) >= 5) {
        char *name = chart_file_of(file);
        if (name) {
            std::free(head->chart_file);
            head->chart_file = name;
        }
    }
    head->ops.close_all(head, save);
    return 1;
}

int gaIsModified(wad *w)
{
    if (!w)
        return 0;
    for (ga_chart *c = static_cast<ga_chart *>(w->chart); c; c = c->next) {
        unsigned *flags = nullptr;
        grxMsgSend(c, 2, 0, 1, &flags);
        if (flags && (*flags & GRX_MODIFIED))
            return 1;
    }
    return 0;
}

int gaNodeDrawn(trendi *, void *window, void *)
{
    wad *w = static_cast<wad *>(window);
    if (!w)
        return 0;
    ga_chart *head = static_cast<ga_chart *>(w->chart);
    if (!head || (head->flags & GA_CLOSING) || !w->root || !w->node)
        return 1;
    grx_node_drawn_calls++;
    // The head stands for the other charts: its differences give the status with which
    // data_changed rebuilds the open ones.
    const unsigned status = gaDtaCompare(w->root, w->node, alloc_color, w, &head->dta);
    MASSERT(status != GA_DTAMODERROR && "dtastatus != GA_DTAMODERROR");
    if (status && status != GA_DTAMODERROR)
        head->ops.data_changed(head, 3, status);
    return 1;
}

void ga_view_graph(wad *w)
{
    if (!w || !w->root)
        return;
    if (ga_chart *head = static_cast<ga_chart *>(w->chart)) {
        head->ops.raise_all(head, 1);
        return;
    }
    if (w->renderer)
        trend_enable_drawing(w->renderer, 0);
    ga_chart *c = gaOpen(w);
    if (c) {
        w->chart = c;
        w->chart_open = 1;
        if (qzi *info = qz_node_info(w->root)) {
            // Bit 0x200 is kept in the root's info, and setting it for the first time marks the
            // tree as modified. Opening charts again later does not.
            if (!(qz_info_flags(info) & 0x200))
                qz_tree_set_modified(w->root);
            qz_info_set(info, QZ_INFO_FLAGS, qz_info_flags(info) | 0x200);
        }
        c->owner_state = &w->chart_open;
        // show left the first chart pending, so this call sends its update and clears the flag.
        if (ga_chart *r = c->ops.load(c, 1))
            r->ops.data_changed(r, 1, 0);
    }
    if (w->renderer)
        trend_enable_drawing(w->renderer, 1);
}

void ga_view_graph_cb(Widget, XtPointer closure, XtPointer) { ga_view_graph(static_cast<wad *>(closure)); }
