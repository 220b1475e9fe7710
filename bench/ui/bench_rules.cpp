// Rule export over a two-level tree of 500 and of 5,000 leaves (50 groups
// at the root, each split into 10 or 100 groups), every form: the time
// should grow about linearly with the leaves, and the nested forms cost
// about what SQL costs.
#include "../qz/qz_bench_host.h"
#include "qz_classify.h"
#include "rules_export.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

// Splits the node on field f with one child per category. The caller must go on with the returned
// node, as the constructor does for the root; null means that the node's statistics could not be
// made.
qzt *grow_on(qzt *node, int32_t f, int32_t groups)
{
    if (!qz_node_has_crosstabs(node) && qz_node_stats_from_crosstab(node) != 0)
        return nullptr;
    std::vector<int32_t> g(static_cast<size_t>(groups) + 1);
    // The array is indexed by category number, and the file's categories start at 1, so slot 0
    // belongs to no group. With groups = 3 it holds -1, 0, 1, 2.
    g[0] = -1;
    for (int32_t k = 1; k <= groups; ++k)
        g[static_cast<size_t>(k)] = k - 1;
    qz_map *m = qz_map_from_groups(g.data(), static_cast<int32_t>(g.size()));
    qz_split **list = static_cast<qz_split **>(calloc(1, sizeof(qz_split *)));
    list[0] = qz_split_create(f, m);
    qzt *grown = qz_tree_grow(node, list, 1);
    qz_split_list_free(list, 1);
    return grown;
}

struct bench_tree {
    bench_host host;
    std::string path;
    qzt *tree = nullptr;
    explicit bench_tree(int inner)
    {
        path = "/tmp/qz_bench_rules_" + std::to_string(getpid()) + "_" + std::to_string(inner) + ".qzd";
        const int outer = 50;
        // Two records per leaf, one of each target class. With inner = 10, record 37 gets 37 / 20
        // + 1 = 2, 18 % 10 + 1 = 9 and 37 % 2 + 1 = 2.
        write_categorical_file(
            path, 3, static_cast<long>(outer) * inner * 2,
            [&](int k) { return k == 0 ? outer : k == 1 ? inner : 2; },
            [&](long r, int32_t *n) {
                n[0] = static_cast<int32_t>(r / (2L * inner)) + 1;
                n[1] = static_cast<int32_t>(r / 2 % inner) + 1;
                n[2] = static_cast<int32_t>(r % 2) + 1;
            });
        tree = open_tree_on(path, host.ctx);
        if (!tree)
            return;
        qz_tree_set_target(tree, 2);
        if (qz_node_stats_from_crosstab(tree) != 0)
            return;
        tree = grow_on(tree, 0, outer);
        int nchildren = 0;
        qzt *const *children = qz_node_children(tree, &nchildren);
        for (int32_t g = 0; g < nchildren; ++g)
            grow_on(children[g], 1, inner);
    }
    ~bench_tree()
    {
        free_tree_and_file(tree, path);
    }
};

bench_tree &tree_of(int leaves)
{
    // Kept for the whole run, so the forms of one size share a tree and its building stays outside
    // the timed loop.
    static std::map<int, std::unique_ptr<bench_tree>> trees;
    auto &t = trees[leaves];
    if (!t)
        t = std::make_unique<bench_tree>(leaves / 50);
    return *t;
}

const char *plain_text(uint32_t)
{
    // The same format for every message number, so the export needs no message catalogue here.
    return "%d ";
}

void BM_Rules(benchmark::State &state)
{
    auto form = static_cast<rules_form>(state.range(0));
    bench_tree &t = tree_of(static_cast<int>(state.range(1)));
    if (!t.tree) {
        state.SkipWithError("no tree");
        return;
    }
    rules_request rq;
    rq.form = form;
    rq.selection = form == RULES_SAS || form == RULES_VB ? RULES_ALL : RULES_TERMINAL;
    rq.msg = plain_text;
    size_t bytes = 0;
    for (auto _ : state) {
        string_sink out;
        // Reserving 1 MiB up front spares the timed export the repeated regrowth of a small
        // string.
        out.text.reserve(1 << 20);
        rules_export(t.tree, rq, out);
        bytes = out.text.size();
        benchmark::DoNotOptimize(out.text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_Rules)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {500, 5000}})->Unit(benchmark::kMillisecond);

} // namespace


