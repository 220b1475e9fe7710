// Scrolling a tree window against redrawing it whole, in one run: a real
// tree window (wad) shows a synthetic tree of 10,000 nodes (full ternary,
// every node showing its statistics table); a half-page scroll down and
// back up (the canvas moves, only the uncovered strips are drawn through
// the expose callback) against a whole-tree redraw (layout, erase and every
// node drawn). Items are scrolls or redraws; the counter "nodes" is the
// size of the tree.
#include <benchmark/benchmark.h>

#include "bench_window.h"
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

namespace {

constexpr int kNodes = 10000;

struct Fixture {
    toplevel_data top{};
    wad *w = nullptr;
    qzd *data = nullptr;
    int nodes = 0;
};

qzt *split(wad *w, qzt *node, int ncat, int k)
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

Fixture &fixture()
{
    static Fixture f;
    if (f.w)
        return f;
    f.w = bench_window(&f.top, UI_HOME);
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
    for (size_t i = 0; i < queue.size() && count + 3 <= kNodes; ++i) {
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
    return f;
}

void BM_HalfPageScroll(benchmark::State &state)
{
    Fixture &f = fixture();
    wad *w = f.w;
    HWND area = XtWidgetHwnd(w->work_area);
    wad_set_scroll(w, w->canvas_width / 2, w->canvas_height / 2);
    UpdateWindow(area);
    int flip = 0;
    for (auto _ : state) {
        wad_scroll_by(w, flip ? 1 : 2); // half a page down, then back up
        UpdateWindow(area);
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["nodes"] = f.nodes;
}

void BM_WholeRedraw(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        wad_redraw(f.w);
    state.SetItemsProcessed(state.iterations());
    state.counters["nodes"] = f.nodes;
}

} // namespace

BENCHMARK(BM_HalfPageScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRedraw)->Unit(benchmark::kMillisecond);
