// A real tree window (wad) for the tree window benchmarks: the process
// record, the window with its renderer and a synthetic tree of about the
// given number of nodes (full ternary over one nine-category field, every
// node showing its statistics table), drawn once. The windowed drivers of
// printing are registered when asked for (before the renderer starts).
// The benchmark of one whole-tree redraw is here too, for every program
// whose fixture holds such a window.
#pragma once

#include <benchmark/benchmark.h>

#include "mswqz.h"

#include "dir.h"
#include "internat.h"
#include "qz_inst.h"
#include "qz_map.h"
#include "qz_split.h"
#include "qz_test_util.h"
#include "trend.h"
#include "uilogic.h"

#include <cstdlib>
#include <vector>

namespace ui_bench {

struct Fixture {
    toplevel_data top{};
    wad *w = nullptr;
    qzd *data = nullptr;
    int nodes = 0;
};

inline qzt *split(wad *w, qzt *node, int ncat, int k)
{
    std::vector<int32_t> groups(static_cast<size_t>(ncat), -1);
    for (int c = 1; c < ncat; ++c)
        groups[static_cast<size_t>(c)] = (c - 1) % k;
    qz_map *m = qz_map_from_groups(groups.data(), ncat);
    qz_split **list = static_cast<qz_split **>(calloc(1, sizeof(qz_split *)));
    list[0] = qz_split_create(0, m);
    bool was_root = node == w->root;
    qzt *grown = qz_tree_grow(node, list, 1);
    qz_split_list_free(list, 1);
    if (was_root)
        w->root = grown;
    return grown;
}

// The process record with its display, catalogues, fonts and renderer
// drivers, and one realized tree window with its graphics contexts and
// renderer (no tree yet). register_more: called after the screen drivers are
// registered and before the renderer starts (the printing drivers), or none.
inline wad *open_window(toplevel_data *top, const char *home, void (*register_more)(void) = nullptr)
{
    XtRegisterWindowClass(GetModuleHandleA(nullptr));
    qz_top = top;
    top->shell = XtVaAppInitialize(&top->app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNwidth,
                                   (XtArgVal)800, XtNheight, (XtArgVal)600, 0);
    top->display = top->app->display;
    top->name = "MswQZ";
    top->show_toolbar = top->show_statusbar = 1;
    top->node_parent_distance = 20;
    top->toolbar_spec_colour = ui_toolbar_spec_colour;
    top->toolbar_spec_mono = ui_toolbar_spec_mono;
    top->colour_pixmaps = 1;
    top->depth = 24;
    home_dir_set(home);
    internat_set_language("en", nullptr);
    internat_open("qz");
    internat_open("qze");
    internat_open("grx");
    qz_engine_locks(0, 0, nullptr);
    top->font = XLoadQueryFont(top->display, nullptr);
    XmFontListEntry e = XmFontListEntryCreate(XmFONTLIST_DEFAULT_TAG, XmFONT_IS_FONT, top->font);
    top->tree_font_list = top->font_list = XmFontListAppendEntry(nullptr, e);
    XmFontListEntryFree(&e);
    top->tree_font = top->font;
    tr_x_register();
    if (register_more)
        register_more();
    trend_init();
    wad *w = wad_create(top, top->shell);
    w->may_load = 1;
    XtRealizeWidget(top->shell);
    wad_create_gcs(w, nullptr);
    wad_create_renderer(w);
    return w;
}

// The window of open_window with the synthetic tree of about max_nodes nodes,
// drawn once.
inline void open(Fixture &f, const char *home, int max_nodes, void (*register_more)(void))
{
    f.w = open_window(&f.top, home, register_more);
    wad *w = f.w;
    // Nine categories of one field; every split deals them round to three
    // children.
    FieldSpec field;
    field.name = "field";
    field.kind = V_INT32;
    for (int c = 1; c < 9; ++c) {
        field.values.push_back(c);
        field.counts.push_back(1);
    }
    f.data = make_data({field}, 8);
    w->root = qz_tree_create(f.data);
    qz_tree_set_inst(w->root, w->inst);
    qz_attr *a = w->root->info->attrs[0];
    qz_map_free(a->map);
    a->map = qz_map_create_identity(9);
    a->initial_map = 0;
    std::vector<qzt *> queue{w->root};
    int count = 1;
    for (size_t i = 0; i < queue.size() && count + 3 <= max_nodes; ++i) {
        qzt *g = split(w, queue[i], 9, 3);
        queue[i] = g;
        for (int c = 0; c < 3; ++c)
            queue.push_back(g->splits[g->cur_split]->children[c]);
        count += 3;
    }
    f.nodes = count;
    w->node = w->root;
    wad_set_state(w, 0);
    XmUpdateDisplay(w->owner);
    wad_redraw(w);
}

// One whole-tree redraw (layout, erase and every node) of the fixture's
// window; items are redraws, the counter "nodes" is the size of the tree.
template <Fixture &(*get)()> void whole_redraw(benchmark::State &state)
{
    Fixture &f = get();
    for (auto _ : state)
        wad_redraw(f.w);
    state.SetItemsProcessed(state.iterations());
    state.counters["nodes"] = f.nodes;
}

} // namespace ui_bench
