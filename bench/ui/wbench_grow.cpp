// Automatic growth in a tree window against the engine's own level-by-
// level growth, in one run, on a generated data file of 1M records (a
// target of three classes that depends on two of seven predictors), to
// depth 3: Grow/Automatic of a real window drawn under the display (the
// per-node cue redraws single nodes; the tree is drawn when the run ends)
// against the same growth by the engine alone, with no window; and the
// grown tree drawn once, whole (the fixed part of the window's cost).
// Items are grown trees; the counters are the nodes of the grown tree and
// its checksum, the same in both. BM_BoundWindowVsEngine times both
// growths in every iteration and reports their medians and ratio (at most
// 1.5).
#include <benchmark/benchmark.h>

#include "grow.h"
#include "ui_bench_window.h"
#include "mswqz.h"

#include "dir.h"
#include "internat.h"
#include "qz_bench_host.h"
#include "qz_inst.h"
#include "qz_split.h"
#include "trend.h"
#include "uilogic.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum { NFIELDS = 8, NRECORDS = 1000000, TARGET = 0, DEPTH = 3 };

int32_t card(int k)
{
    return k == TARGET ? 3 : 2 + k;
}

uint32_t draw(uint32_t *state)
{
    *state = *state * 1103515245u + 12345u;
    return *state >> 8;
}

std::string write_file()
{
    std::string path = "/tmp/wbench_grow_" + std::to_string(getpid()) + ".qzd";
    uint32_t state = 4711;
    bool ok = write_categorical_file(path, NFIELDS, NRECORDS, card, [&](long, int32_t *numbers) {
        for (int k = 1; k < NFIELDS; ++k)
            numbers[k] = static_cast<int32_t>(1 + draw(&state) % card(k));
        // The class follows f01 and f02 most of the time.
        const uint32_t noise = draw(&state) % 10;
        numbers[TARGET] = noise < 7 ? 1 + (numbers[1] + numbers[2]) % 3 : static_cast<int32_t>(1 + noise % 3);
    });
    return ok ? path : "";
}

qzt *open_tree(qzd *data)
{
    qzt *root = qz_tree_create(data);
    if (root == nullptr)
        return nullptr;
    for (int k = 0; k < NFIELDS; ++k)
        root->info->attrs[k]->attr_flags &= ~0x11;
    return root;
}

long count_nodes(qzt *root, uint64_t *sum)
{
    std::vector<qzt *> all;
    qz_tree_nodes(root, all);
    *sum = 0;
    for (qzt *n : all)
        *sum = *sum * 31 + static_cast<uint64_t>(n->stats ? n->stats->cls[n->stats->nclass].count : 0) +
               static_cast<uint64_t>(n->nsplits);
    return static_cast<long>(all.size());
}

struct Fixture {
    toplevel_data top{};
    wad *w = nullptr;
    std::string path;
    qzd *window_data = nullptr, *engine_data = nullptr;
    qzt *engine_root = nullptr;
    bench_host host;
};

Fixture &fixture()
{
    static Fixture f;
    if (f.w)
        return f;
    f.w = ui_bench::open_window(&f.top, UI_HOME);
    wad *w = f.w;
    f.path = write_file();
    int code = 0;
    f.window_data = qz_data_open(f.path.c_str(), &code);
    f.engine_data = qz_data_open(f.path.c_str(), &code);
    w->root = open_tree(f.window_data);
    qz_tree_set_inst(w->root, w->inst);
    qz_tree_set_target(w->root, TARGET);
    w->root->info->max_depth = DEPTH;
    w->node = w->root;
    f.engine_root = open_tree(f.engine_data);
    qz_tree_set_ctx(f.engine_root, f.host.ctx);
    qz_tree_set_target(f.engine_root, TARGET);
    f.engine_root->info->max_depth = DEPTH;
    wad_set_state(w, 0);
    XmUpdateDisplay(w->owner);
    wad_redraw(w);
    return f;
}

// The window's tree back to its root, drawn (not timed).
void reset_window(Fixture &f)
{
    qz_node_drop_splits(f.w->root, -1);
    f.w->node = f.w->root;
    wad_redraw(f.w);
}

// Grow/Automatic in the window, until the window shows the grown tree.
void grow_window(Fixture &f)
{
    grow_automatic_cb(nullptr, f.w, nullptr);
    XmUpdateDisplay(f.w->owner);
}

// The engine's own growth of the engine's tree, level by level (each node
// searched and grown with all its candidates); the nodes searched.
long grow_engine(Fixture &f)
{
    std::vector<qzt *> level{f.engine_root}, next;
    long searched = 0;
    for (int depth = 1; depth <= DEPTH && !level.empty(); ++depth) {
        next.clear();
        for (qzt *n : level) {
            if (!qz_node_may_split(n))
                continue;
            int32_t count = 0;
            qz_split **list = qz_tree_eval(n, &count);
            ++searched;
            qzt *g = count > 0 ? qz_tree_grow(n, list, count) : nullptr;
            qz_split_list_free(list, count);
            if (g == nullptr)
                continue;
            if (g->parent == nullptr)
                f.engine_root = g; // a split replaces the node
            qz_split *cur = g->splits[g->cur_split];
            for (int k = 0; k < cur->map->n_out; ++k)
                next.push_back(cur->children[k]);
        }
        level.swap(next);
    }
    return searched;
}

void BM_GrowAutomaticWindow(benchmark::State &state)
{
    Fixture &f = fixture();
    wad *w = f.w;
    if (w->root == nullptr) {
        state.SkipWithError("no data file");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        reset_window(f);
        state.ResumeTiming();
        grow_window(f);
    }
    uint64_t sum = 0;
    state.counters["nodes"] = static_cast<double>(count_nodes(w->root, &sum));
    state.counters["checksum"] = static_cast<double>(sum % 1000000007u);
    state.SetItemsProcessed(state.iterations());
}

void BM_GrowEngineLevels(benchmark::State &state)
{
    Fixture &f = fixture();
    if (f.engine_root == nullptr) {
        state.SkipWithError("no data file");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        qz_node_drop_splits(f.engine_root, -1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(grow_engine(f));
    }
    uint64_t sum = 0;
    state.counters["nodes"] = static_cast<double>(count_nodes(f.engine_root, &sum));
    state.counters["checksum"] = static_cast<double>(sum % 1000000007u);
    state.SetItemsProcessed(state.iterations());
}

// The bound: each iteration times the engine's growth and then the
// window's, one after the other, so that both see the same state of a
// shared machine; the medians of each side and the ratio window / engine
// (wall and CPU) are reported.
void BM_BoundWindowVsEngine(benchmark::State &state)
{
    Fixture &f = fixture();
    if (f.engine_root == nullptr || f.w->root == nullptr) {
        state.SkipWithError("no data file");
        return;
    }
    side engine, window;
    for (auto _ : state) {
        qz_node_drop_splits(f.engine_root, -1);
        engine.time([&] { benchmark::DoNotOptimize(grow_engine(f)); });
        reset_window(f);
        window.time([&] { grow_window(f); });
    }
    report(state, "window", window, "engine", engine);
    uint64_t a = 0, b = 0;
    count_nodes(f.engine_root, &a);
    count_nodes(f.w->root, &b);
    state.counters["same_tree"] = a == b;
}

// The fixed part of the window's cost: the grown tree drawn once, whole
// (layout, erase and every node), as the run's end does it.
void BM_RedrawGrownTree(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        wad_redraw(f.w);
        XmUpdateDisplay(f.w->owner);
    }
    uint64_t sum = 0;
    state.counters["nodes"] = static_cast<double>(count_nodes(f.w->root, &sum));
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_GrowEngineLevels)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GrowAutomaticWindow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RedrawGrownTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BoundWindowVsEngine)->Unit(benchmark::kMillisecond)->Iterations(21);
