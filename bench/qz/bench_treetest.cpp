// Benchmark of the tree test: records tested per second when all records of
// a data file of 1M records run down a tree of depth 5 (binary splits on
// five of the predictors), with test statistics kept in every node. The
// data file and the tree are made once outside the timed loop with fixed
// seeds; the score and the hit count are reported as a checksum.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qz_classify.h"
#include "qz_data.h"
#include "qz_rec.h"
#include "qz_split.h"
#include "qz_stats.h"
#include "qz_treetest.h"

namespace {

enum { NPRED = 6, NCAT = 4, NCLASS = 3, NRECORDS = 1000000, DEPTH = 5 };

struct bench_tree {
    std::string path;
    qzd *data = nullptr;
    qzt *tree = nullptr;

    bench_tree()
    {
        path = "/tmp/qz_bench_treetest_" + std::to_string(getpid()) + ".qzd";
        if (!write_file())
            return;
        int code = 0;
        data = qz_data_open(path.c_str(), &code);
        if (data == nullptr)
            return;
        tree = qz_tree_create(data);
        if (tree == nullptr)
            return;
        qz_tree_set_target(tree, NPRED);
        if (qz_node_stats_from_crosstab(tree) != 0 || !(tree = grow(tree, 0))) {
            tree = nullptr;
            return;
        }
    }
    ~bench_tree()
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

    // Predictors f0..f5 with categories 1..4, target y with 3 classes that
    // depends on f0..f3 and a little noise.
    bool write_file()
    {
        qzd *d = qz_data_alloc(NPRED + 1);
        if (d == nullptr)
            return false;
        for (int f = 0; f <= NPRED; f++) {
            char name[8];
            snprintf(name, sizeof name, f < NPRED ? "f%d" : "y", f);
            qz_field *field = qz_field_create(name, V_INT32);
            field->flags = 2; // integers: an ordinal predictor
            int n = f < NPRED ? NCAT : NCLASS;
            for (int k = 1; k <= n; k++) {
                qz_value v{};
                v.type = V_INT32;
                v.payload.i = k;
                field->categories = qz_array_add(field->categories, &v, nullptr);
            }
            field->ncat = n + 1;
            d->fields[f] = field;
        }
        FILE *fp = fopen(path.c_str(), "wb+");
        bool ok = fp != nullptr;
        if (ok) {
            d->fp = fp;
            d->nrec = NRECORDS;
            d->data_pos = qz_data_write_header(d);
            ok = d->data_pos > 0;
        }
        qz_row *row = ok ? qz_data_row(d) : nullptr;
        uint32_t state = 20261216;
        for (long r = 0; ok && row != nullptr && r < NRECORDS; r++) {
            int sum = 0;
            for (int f = 0; f < NPRED; f++) {
                state = state * 1103515245u + 12345u;
                int k = (int)((state >> 16) % NCAT);
                if (f < 4)
                    sum += k;
                row->slots[f].value.type = V_INDEX;
                row->slots[f].value.payload.i = k + 1;
            }
            state = state * 1103515245u + 12345u;
            int noise = (state >> 16) % 10 == 0 ? 1 : 0;
            row->slots[NPRED].value.type = V_INDEX;
            row->slots[NPRED].value.payload.i = (sum / 2 + noise) % NCLASS + 1;
            ok = qz_data_write(d, r, row) == 1;
        }
        ok = ok && qz_data_write_header(d) > 0 &&
             fseek(fp, d->data_pos + (long)NRECORDS * qz_data_reclen(d), SEEK_SET) == 0 &&
             qz_data_write_block(fp, d) == 0;
        d->fp = nullptr;
        qz_data_free(d);
        if (fp != nullptr)
            fclose(fp);
        return ok;
    }

    // Splits node on field f (categories 1, 2 left, 3, 4 right) and its
    // children on the next fields down to the depth.
    static qzt *grow(qzt *node, int f)
    {
        if (qz_node_depth(node) >= DEPTH)
            return node;
        if (node->crosstabs == nullptr && qz_node_stats_from_crosstab(node) != 0)
            return nullptr;
        const int32_t groups[NCAT + 1] = {-1, 0, 0, 1, 1};
        qz_map *m = qz_map_from_groups(groups, NCAT + 1);
        qz_split **list = (qz_split **)calloc(1, sizeof(qz_split *));
        if (m == nullptr || list == nullptr || !(list[0] = qz_split_create(f, m))) {
            qz_map_free(m);
            free(list);
            return nullptr;
        }
        qzt *grown = qz_tree_grow(node, list, 1);
        qz_split_list_free(list, 1);
        if (grown == nullptr)
            return nullptr;
        for (int g = 0; g < 2; g++)
            if (!grow(grown->splits[0]->children[g], f + 1))
                return nullptr;
        return grown;
    }
};

void BM_TreeTestAllRecords(benchmark::State &state)
{
    static bench_tree fixture;
    if (fixture.tree == nullptr) {
        state.SkipWithError("the data file or the tree could not be made");
        return;
    }
    double score = 0;
    long hits = 0;
    for (auto _ : state) {
        qz_tree_test_free(fixture.tree);
        qz_test *t = qz_tree_test(fixture.tree, QZ_TEST_ALL, nullptr, nullptr, nullptr, nullptr);
        if (t == nullptr) {
            state.SkipWithError("the test failed");
            return;
        }
        score = t->score;
        hits = t->hit_stats->cls[t->hit_stats->nclass].count;
        qz_test_free(t);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)NRECORDS);
    state.counters["score"] = score;
    state.counters["hits"] = (double)hits;
    state.counters["height"] = qz_tree_height(fixture.tree);
    state.counters["resubstitution"] = qz_node_test_score(fixture.tree); // equals score on all records
}
BENCHMARK(BM_TreeTestAllRecords)->Unit(benchmark::kMillisecond);

} // namespace
