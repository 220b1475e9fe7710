// Benchmark of the data viewer's jump to the last row of a node of a 1M
// record data file (the whole row cache filled in one walk), against the
// engine's own walk over the same records: reading each record and testing
// whether it reaches the node (BM_EngineWalk), and the node's single-thread
// cross-tabulation (BM_EngineCrunchPlain). Ratio to report:
// ViewerJumpToLastRow / EngineWalk (target: within 2). The data file and
// the tree are made once with a fixed seed; the last row's record index
// and the walk's count are reported as checksums.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../qz/qz_bench_host.h"
#include "qz_classify.h"
#include "qz_crunch.h"
#include "qz_data.h"
#include "qz_split.h"
#include "qz_stats.h"
#include "qz_tree.h"
#include "viewrows.h"

namespace {

enum { NPRED = 6, NCAT = 4, NCLASS = 3, NRECORDS = 1000000 };

struct bench_node {
    std::string path;
    qzd *data = nullptr;
    qzt *tree = nullptr;
    qzt *node = nullptr; // the root's second child: records with f0 in 3, 4

    bench_node()
    {
        path = "/tmp/ui_bench_viewrows_" + std::to_string(getpid()) + ".qzd";
        if (!write_file())
            return;
        int code = 0;
        data = qz_data_open(path.c_str(), &code);
        if (data == nullptr || (tree = qz_tree_create(data)) == nullptr)
            return;
        qz_tree_set_target(tree, NPRED);
        if (qz_node_stats_from_crosstab(tree) != 0)
            return;
        const int32_t groups[NCAT + 1] = {-1, 0, 0, 1, 1};
        qz_map *m = qz_map_from_groups(groups, NCAT + 1);
        qz_split **list = (qz_split **)calloc(1, sizeof(qz_split *));
        if (m == nullptr || list == nullptr || !(list[0] = qz_split_create(0, m))) {
            qz_map_free(m);
            free(list);
            return;
        }
        qzt *grown = qz_tree_grow(tree, list, 1);
        qz_split_list_free(list, 1);
        if (grown == nullptr)
            return;
        tree = grown;
        node = qz_node_child(grown, 0, 1);
        if (!qz_node_has_stats(node) && qz_node_stats_from_crosstab(node) != 0)
            node = nullptr;
    }
    ~bench_node()
    {
        if (tree != nullptr)
            qz_tree_free(tree);
        if (data != nullptr) {
            FILE *fp = qz_data_free(data);
            if (fp != nullptr)
                fclose(fp);
        }
        remove(path.c_str());
    }

    // Predictors f00..f05 with categories 1..4 and the target (field 6)
    // with 3 classes that depends on the first three.
    bool write_file()
    {
        uint32_t state = 20261216;
        return write_categorical_file(
            path, NPRED + 1, NRECORDS, [](int k) { return k < NPRED ? NCAT : NCLASS; },
            [&](long, int32_t *numbers) {
                int sum = 0;
                for (int f = 0; f < NPRED; f++) {
                    state = state * 1103515245u + 12345u;
                    int k = (int)((state >> 16) % NCAT);
                    sum += f < 3 ? k : 0;
                    numbers[f] = k + 1;
                }
                numbers[NPRED] = sum % NCLASS + 1;
            });
    }
};

bench_node &fixture()
{
    static bench_node b;
    return b;
}

void BM_EngineWalk(benchmark::State &state)
{
    bench_node &b = fixture();
    if (b.node == nullptr) {
        state.SkipWithError("the data file or the tree could not be made");
        return;
    }
    long held = 0;
    for (auto _ : state) {
        held = 0;
        for (long i = 0; i < qz_dataset_nrec(b.data); i++) {
            const qz_row *row = qz_data_read(b.data, i);
            if (row != nullptr && qz_node_holds_record(b.node, b.data, row))
                held++;
        }
        benchmark::DoNotOptimize(held);
    }
    state.counters["records"] = static_cast<double>(held);
    state.SetItemsProcessed(state.iterations() * NRECORDS);
}

void BM_EngineCrunchPlain(benchmark::State &state)
{
    bench_node &b = fixture();
    if (b.node == nullptr) {
        state.SkipWithError("the data file or the tree could not be made");
        return;
    }
    for (auto _ : state) {
        qz_node_crosstabs_free(b.node);
        if (qz_node_crunch_plain(b.node) != 0) {
            state.SkipWithError("crunch failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * NRECORDS);
}

void BM_ViewerJumpToLastRow(benchmark::State &state)
{
    bench_node &b = fixture();
    if (b.node == nullptr) {
        state.SkipWithError("the data file or the tree could not be made");
        return;
    }
    long last = -1, rows = 0;
    for (auto _ : state) {
        view_rows cache;
        rows = view_row_count(b.node);
        view_rows_reset(&cache, b.node, rows);
        last = view_row_record(&cache, rows - 1);
        benchmark::DoNotOptimize(last);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["last_record"] = static_cast<double>(last);
    state.SetItemsProcessed(state.iterations() * NRECORDS);
}

BENCHMARK(BM_EngineWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCrunchPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerJumpToLastRow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
