// Benchmarks of the split search and tree growth: qz_tree_eval at the root
// of 1M records x 20 predictors (categorical and continuous target), the
// merging of one free predictor of 200 categories, and automatic growth to
// depth 5 (crunch, eval and grow level by level). The data file is made
// once from a generated source with planted structure (fixed seed); the
// counters report candidates, nodes and a checksum of the results.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "import_driver.h"
#include "qz_bench_host.h"
#include "qz_crunch.h"
#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_hdl.h"
#include "qz_import.h"
#include "qz_rec.h"
#include "qz_search.h"
#include "qz_split.h"

namespace {

// Fields: 0 categorical target (3 classes), 1 continuous target, 2..21
// predictors (2 has 200 categories, the others 3 to 12).
enum { NPRED = 20, NFIELDS = NPRED + 2, FREE200 = 2 };

// A record source that the importer pulls from through the static op_ functions, each given the
// object as an opaque pointer. The values depend only on state and on the order of the draws, so
// the same seed gives the same table. The object owns both rows and must outlive the import.
struct gen_source {
    long n = 0;
    long pos = 0;
    uint32_t state = 7;
    char names[NFIELDS][16];
    qz_row *fields = nullptr;
    qz_row *row = nullptr;

    explicit gen_source(long records) : n(records)
    {
        fields = qz_row_create(NFIELDS);
        row = qz_row_create(NFIELDS);
        for (int k = 0; k < NFIELDS; k++) {
            snprintf(names[k], sizeof names[k], "f%02d", k);
            // Field 1 is the only double. op_next sets the value types by the same test, so the
            // two must change together.
            int kind = k == 1 ? V_DOUBLE : V_INT32;
            fields->slots[k].name = row->slots[k].name = names[k];
            fields->slots[k].kind = row->slots[k].kind = kind;
        }
    }
    ~gen_source()
    {
        qz_row_free(fields);
        qz_row_free(row);
    }
    // Linear congruential step modulo 2^32. The low bits of such a generator repeat quickly, so
    // eight are dropped before callers take remainders. From state 7 the first result is 13397077,
    // which gives the first record category 1 + 77 = 78 in the 200-category field.
    uint32_t draw()
    {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
    static gen_source *of(void *h) { return static_cast<gen_source *>(h); }
    static qz_row *op_fields(void *h) { return of(h)->fields; }
    static qz_row *op_next(void *h)
    {
        gen_source *g = of(h);
        // Cleared on every call, so the null at the end of the records comes back with errno at 0.
        errno = 0;
        if (g->pos >= g->n)
            return nullptr;
        g->pos++;
        int32_t x[NFIELDS];
        // Category counts follow from the index: field 3 has 6, field 9 has 12, field 10 has 3.
        // Entries 0 and 1 stay unset and are not read below. Each record takes 22 draws, 20 here
        // and two for the targets; adding or reordering a draw changes the data and so the
        // checksums.
        for (int k = 2; k < NFIELDS; k++)
            x[k] = 1 + (int32_t)(g->draw() % (k == FREE200 ? 200u : (uint32_t)(3 + (k % 10))));
        // Planted: the class leans on fields 3, 4 and the 200-category field.
        uint32_t u = g->draw() % 100;
        int score = (x[3] == 1 ? 25 : 0) + (x[4] % 3 == 0 ? 20 : 0) + (x[FREE200] % 4 == 0 ? 15 : 0);
        // With score 0 the classes get about 20, 50 and 30 percent. With the top score of 60 the
        // first threshold is 80, past the 70 of class 2, which leaves 80 percent for class 1 and
        // 20 for class 3.
        int cls = u < (uint32_t)(20 + score) ? 1 : u < 70 ? 2 : 3;
        // Ranges from 12 to 33.996: field 5 adds 2 to 16, the 200-category field 0 to 4, and noise
        // less than 4.
        double y = 10.0 + 2.0 * x[5] + (x[FREE200] % 5) + (double)(g->draw() % 1000) / 250.0;
        for (int k = 0; k < NFIELDS; k++) {
            qz_value &v = g->row->slots[k].value;
            if (k == 1) {
                v.type = V_DOUBLE;
                v.payload.d = y;
            } else {
                v.type = V_INT32;
                v.payload.i = k == 0 ? cls : x[k];
            }
        }
        // The same row is returned each time and overwritten by the next call; the source keeps
        // ownership.
        return g->row;
    }
    static int op_rewind(void *h)
    {
        of(h)->pos = 0;
        // The seed has to go back with the position, or a second pass would yield different
        // records from the first.
        of(h)->state = 7;
        return 1;
    }
    // Nothing to release: the source is a local of make_data, and its destructor frees the rows.
    static void op_close(void *) {}
};

bench_host &host()
{
    static bench_host h;
    return h;
}

// A data set of n generated records (its file removed once open).
qzd *make_data(long n)
{
    // Process id and record count keep parallel runs and the two data sizes from writing to the
    // same file.
    std::string path = "/tmp/bench_search_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".qzd";
    gen_source src(n);
    import_ops ops{};
    ops.fields = gen_source::op_fields;
    ops.next = gen_source::op_next;
    ops.rewind = gen_source::op_rewind;
    ops.close = gen_source::op_close;
    FILE *fp = fopen(path.c_str(), "wb+");
    if (!fp)
        return nullptr;
    qzd *d = qz_data_import(host().handle, &ops, &src, fp, nullptr);
    if (!d) {
        fclose(fp);
        return nullptr;
    }
    long block = 0;
    rewind(fp);
    qz_data_read_header(fp, &block);
    fseek(fp, block, SEEK_SET);
    qz_data_write_block(fp, d);
    // Detached before the free because fp is closed here.
    d->fp = nullptr;
    qz_data_free(d);
    fclose(fp);
    int code = 0;
    qzd *data = qz_data_open(path.c_str(), &code);
    // An unlinked file stays readable through an open descriptor, so the data set keeps working
    // and no file is left behind.
    remove(path.c_str());
    return data;
}

// A tree over the data with the given target; free predictors of type 0
// for the 200-category field, ordinal for the rest.
qzt *make_tree(qzd *data, int target)
{
    qzt *t = qz_tree_create(data);
    if (!t)
        return nullptr;
    qz_tree_set_ctx(t, host().ctx);
    qzi *info = t->info;
    for (int f = 0; f < info->nattrs; ++f) {
        info->attrs[f]->attr_flags &= ~0x11;
        info->attrs[f]->initial_map = 0;
        info->attrs[f]->current_map = 0;
        info->attrs[f]->pred_type = f == FREE200 ? 0 : 2;
    }
    info->attrs[1]->attr_flags |= 1; // the other target stays out
    info->attrs[0]->attr_flags |= 1;
    // Both targets are flagged first and the chosen one is then cleared, so exactly one of them
    // stays out.
    info->attrs[target]->attr_flags &= ~1;
    if (target == 1)
        info->attrs[1]->current_map = 1;
    qz_tree_set_target(t, target);
    return t;
}

// Made on the first call and shared by the benchmarks after it, which must therefore not free it.
// A failed attempt is kept too: later calls get the same null.
qzd *big_data()
{
    static qzd *d = make_data(1000000);
    return d;
}

// One candidate on predictor 3 with 4 groups and statistic 250 gives 1 + 3000 + 4 + 0.00025 =
// 3005.00025.
double checksum_of(qz_split **list, int32_t count)
{
    double sum = count;
    for (int32_t i = 0; i < count; ++i)
        sum += list[i]->predictor * 1000.0 + list[i]->map->n_out + list[i]->stat * 1e-6;
    return sum;
}

void eval_root(benchmark::State &state, int target)
{
    qzd *d = big_data();
    qzt *t = d ? make_tree(d, target) : nullptr;
    if (!t || !t->crosstabs) {
        state.SkipWithError("no tree");
        return;
    }
    int32_t count = 0;
    double sum = 0;
    for (auto _ : state) {
        qz_split **list = qz_tree_eval(t, &count);
        sum = checksum_of(list, count);
        qz_split_list_free(list, count);
    }
    state.SetItemsProcessed(state.iterations() * NPRED);
    state.counters["candidates"] = count;
    state.counters["checksum"] = sum;
    // The data set belongs to big_data, so it is taken off the tree before the tree is freed.
    t->data = nullptr;
    qz_tree_free(t);
}

void BM_EvalRootCategorical(benchmark::State &state)
{
    eval_root(state, 0);
}
BENCHMARK(BM_EvalRootCategorical)->Unit(benchmark::kMillisecond);

void BM_EvalRootContinuous(benchmark::State &state)
{
    eval_root(state, 1);
}
BENCHMARK(BM_EvalRootContinuous)->Unit(benchmark::kMillisecond);

void BM_CrunchRoot(benchmark::State &state)
{
    qzd *d = big_data();
    qzt *t = d ? make_tree(d, 0) : nullptr;
    if (!t) {
        state.SkipWithError("no tree");
        return;
    }
    for (auto _ : state)
        qz_node_crunch(t);
    state.SetItemsProcessed(state.iterations() * d->nrec);
    state.counters["cases"] = t->cases;
    t->data = nullptr;
    qz_tree_free(t);
}
BENCHMARK(BM_CrunchRoot)->Unit(benchmark::kMillisecond);

void BM_Free200Categories(benchmark::State &state)
{
    qzd *d = big_data();
    qzt *t = d ? make_tree(d, 0) : nullptr;
    if (!t || !t->crosstabs) {
        state.SkipWithError("no tree");
        return;
    }
    double sum = 0;
    int groups = 0;
    for (auto _ : state) {
        qz_split *sp = qz_best_split(t, FREE200);
        groups = sp ? sp->map->n_out : 0;
        sum = sp ? sp->stat : 0;
        qz_split_free(sp);
    }
    state.counters["groups"] = groups;
    state.counters["checksum"] = sum;
    t->data = nullptr;
    qz_tree_free(t);
}
BENCHMARK(BM_Free200Categories)->Unit(benchmark::kMillisecond);

// Automatic growth: every leaf above the depth limit is crunched,
// evaluated and grown with all its candidates, level by level.
void BM_GrowToDepth5(benchmark::State &state)
{
    // Keeps one data set per record count across calls.
    static std::map<long, qzd *> made;
    qzd *&d = made[state.range(0)];
    if (!d)
        d = state.range(0) == 1000000 ? big_data() : make_data(state.range(0));
    if (!d) {
        state.SkipWithError("no data");
        return;
    }
    long nodes = 0;
    double sum = 0;
    int height = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qzt *t = make_tree(d, 0);
        state.ResumeTiming();
        nodes = 0;
        sum = 0;
        std::vector<qzt *> level{t}, next;
        // Four rounds at most, so the nodes of depth 5 are created but not searched, and nodes
        // does not count them.
        for (int depth = 1; depth < 5 && !level.empty(); ++depth) {
            next.clear();
            grow_level(level, next, nodes, [&](qz_split **list, int32_t count) { sum += checksum_of(list, count); });
            if (depth == 1 && !level.empty())
                t = next.empty() ? t : next.front()->parent;
            level.swap(next);
        }
        state.PauseTiming();
        // The last round may leave no children, in which case the root is reached from t.
        qzt *root = qz_node_root(level.empty() ? t : level.front());
        height = qz_tree_height(root);
        root->data = nullptr;
        qz_tree_set_data(root, nullptr);
        qz_tree_free(root);
        state.ResumeTiming();
    }
    state.counters["nodes_searched"] = nodes;
    state.counters["height"] = height;
    state.counters["checksum"] = sum;
}
BENCHMARK(BM_GrowToDepth5)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
