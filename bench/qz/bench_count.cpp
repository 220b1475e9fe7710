// Benchmarks of node counting and import on 1M records x 20 fields, each
// against the floor it is measured by, in one run:
// - BM_FloorSum20M: summing 20M 16-bit category numbers from memory into 20
//   tables (no target, no weights): what a root count cannot beat;
// - BM_RootCount/P: qz_node_crunch at the root (3-class target, 20
//   predictors), with P partitions (1 and one per core);
// - BM_Node10Percent/P: a node holding 10% of the records;
// - BM_GrowDepth5/P: crunch, search and grow level by level to depth 5;
// - BM_FloorHashTexts: hashing every text of the source once per field into
//   a std::unordered_map; BM_ImportTexts: importing the same source from an
//   in-memory driver into a data file.
// The BM_Bound* benchmarks time both sides of each ratio in every iteration,
// one after the other, so that both see the same load of a shared machine,
// and report the medians of each side's wall and CPU time (the process's,
// counting workers too) in milliseconds and their ratios:
// - BM_BoundRootVsFloor/P: root count / floor sum (at most 3);
// - BM_BoundNode10VsRoot/P: 10% node / root count (at most 0.15);
// - BM_BoundGrowVsRoot/P: growth to depth 5 / (5 x root count), both on the
//   same freshly opened data set (at most 2);
// - BM_BoundImportVsHash: import / hashing the texts (at most 1.5).
// Fixed seeds; checksums show that a faster run gives the same answer.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import_driver.h"
#include "qz_bench_host.h"
#include "qz_crunch.h"
#include "qz_data.h"
#include "qz_import.h"
#include "qz_rec.h"
#include "qz_search.h"
#include "qz_split.h"

namespace {

enum { NPRED = 20, NFIELDS = NPRED + 1, NRECORDS = 1000000, TARGET = 0, SPLIT10 = 1 };

uint32_t draw(uint32_t *state)
{
    *state = *state * 1103515245u + 12345u;
    return *state >> 8;
}

// Categories of field k: the target 3, field 1 10 (the 10% node), the
// other predictors 3 to 12.
int32_t card(int k)
{
    return k == TARGET ? 3 : k == SPLIT10 ? 10 : 3 + (k * 7) % 10;
}

bench_host &host()
{
    static bench_host h;
    return h;
}

// The data file: written record by record with a planted structure, once;
// removed at exit.
struct data_file {
    std::string path;
    ~data_file()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
};

const std::string &count_file()
{
    static data_file file;
    if (!file.path.empty())
        return file.path;
    std::string path = "/tmp/bench_count_" + std::to_string(getpid()) + ".qzd";
    uint32_t st = 4711;
    bool ok = write_categorical_file(path, NFIELDS, NRECORDS, card, [&](long, int32_t *x) {
        for (int k = 1; k < NFIELDS; ++k) {
            uint32_t u = draw(&st);
            x[k] = u % 50 == 0 ? 0 : static_cast<int32_t>(1 + u % static_cast<uint32_t>(card(k)));
        }
        uint32_t u = draw(&st) % 100;
        int score = (x[2] == 1 ? 25 : 0) + (x[3] % 3 == 0 ? 20 : 0) + (x[4] % 4 == 0 ? 15 : 0) +
                    (x[5] > 5 ? 10 : 0);
        x[TARGET] = u < static_cast<uint32_t>(20 + score) ? 1 : u < 70 ? 2 : 3;
    });
    if (!ok)
        return file.path;
    file.path = path;
    return file.path;
}

qzd *open_data()
{
    const std::string &path = count_file();
    int code = 0;
    return path.empty() ? nullptr : qz_data_open(path.c_str(), &code);
}

void close_data(qzd *d)
{
    if (d)
        std::fclose(qz_data_free(d));
}

// The data set the counting benchmarks share (its counting cache is made
// by the first count).
qzd *count_data()
{
    static qzd *data = open_data();
    return data;
}

qzt *make_tree(qzd *d)
{
    qzt *t = qz_tree_create(d);
    qz_tree_set_ctx(t, host().ctx);
    qzi *info = t->info;
    for (int f = 0; f < info->nattrs; ++f) {
        info->attrs[f]->attr_flags &= ~0x11;
        info->attrs[f]->initial_map = 0;
        info->attrs[f]->current_map = 0;
        info->attrs[f]->pred_type = f % 5 == 0 ? 0 : 2; // a few free predictors, the rest ordinal
    }
    qz_tree_set_target(t, TARGET);
    return t;
}

void free_tree(qzt *t)
{
    qzt *root = qz_node_root(t);
    root->data = nullptr;
    qz_tree_set_data(root, nullptr);
    qz_tree_free(root);
}

uint64_t checksum(const qzt *node)
{
    uint64_t sum = static_cast<uint64_t>(node->cases);
    for (int32_t f = 0; node->crosstabs && f < node->crosstabs->nf; ++f) {
        const qz_xtab *x = node->crosstabs->tabs[f];
        for (int32_t i = 0; x && x->cells && i < x->nrows * x->ncells; ++i)
            sum = sum * 31 + static_cast<uint64_t>(x->cells[i].count);
    }
    return sum % 1000000007u;
}

int partitions_of(const benchmark::State &state)
{
    return static_cast<int>(state.range(0));
}

// The shared data set with the benchmark's partition count set; NULL (the
// benchmark skipped) when it could not be made.
qzd *shared_data(benchmark::State &state)
{
    qzd *d = count_data();
    if (!d)
        state.SkipWithError("no data");
    host().ctx->partitions = partitions_of(state);
    return d;
}

// 20 columns of random 16-bit category numbers and the sums of each into a
// table of its own.
struct floor_sum {
    std::vector<std::vector<uint16_t>> cols;
    std::vector<std::vector<uint32_t>> tabs;
    floor_sum() : cols(NPRED, std::vector<uint16_t>(NRECORDS)), tabs(NPRED, std::vector<uint32_t>(64))
    {
        uint32_t st = 1;
        for (int k = 0; k < NPRED; ++k)
            for (auto &v : cols[static_cast<size_t>(k)])
                v = static_cast<uint16_t>(draw(&st) % static_cast<uint32_t>(card(k + 1) + 1));
    }
    void run()
    {
        for (auto &t : tabs)
            std::fill(t.begin(), t.end(), 0u);
        for (int k = 0; k < NPRED; ++k) {
            uint32_t *t = tabs[static_cast<size_t>(k)].data();
            const uint16_t *c = cols[static_cast<size_t>(k)].data();
            for (long r = 0; r < NRECORDS; ++r)
                ++t[c[r]];
        }
        benchmark::DoNotOptimize(tabs.data());
        benchmark::ClobberMemory();
    }
};

void BM_FloorSum20M(benchmark::State &state)
{
    floor_sum floor;
    for (auto _ : state)
        floor.run();
    state.counters["check"] = floor.tabs[0][1];
}
BENCHMARK(BM_FloorSum20M)->Unit(benchmark::kMillisecond);

void BM_RootCount(benchmark::State &state)
{
    qzd *d = shared_data(state);
    if (!d)
        return;
    qzt *t = make_tree(d);
    for (auto _ : state) {
        if (qz_node_crunch(t) != 0)
            state.SkipWithError("crunch failed");
    }
    state.counters["cases"] = static_cast<double>(t->cases);
    state.counters["checksum"] = static_cast<double>(checksum(t));
    free_tree(t);
}

// The root's child of a split on the 10-category field holding one
// category's records (about 10%), its records found once; the root grown
// with that split is returned in *grown.
qzt *node10(qzt *t, qzt **grown)
{
    int32_t n = card(SPLIT10) + 1;
    std::vector<int32_t> groups(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        groups[static_cast<size_t>(i)] = i == 1 ? 1 : 0;
    qz_split *sp = qz_split_create(SPLIT10, qz_map_from_groups(groups.data(), n));
    qz_split *list[] = {sp};
    qzt *g = *grown = qz_tree_grow(t, list, 1);
    qzt *node = g->splits[0]->children[1];
    qz_node_crunch(node);
    return node;
}

void BM_Node10Percent(benchmark::State &state)
{
    qzd *d = shared_data(state);
    if (!d)
        return;
    qzt *g = nullptr;
    qzt *node = node10(make_tree(d), &g);
    for (auto _ : state) {
        if (qz_node_crunch(node) != 0)
            state.SkipWithError("crunch failed");
    }
    state.counters["cases"] = static_cast<double>(node->cases);
    state.counters["checksum"] = static_cast<double>(checksum(node));
    free_tree(g);
}

// Time spent counting during growth (the nodes of a level are counted
// together first, then searched and grown).
double g_count_seconds = 0;

void count_then_grow(std::vector<qzt *> &level, std::vector<qzt *> &next, long &nodes)
{
    auto t0 = std::chrono::steady_clock::now();
    std::vector<qzt *> uncounted;
    for (qzt *n : level)
        if (!n->crosstabs)
            uncounted.push_back(n);
    qz_nodes_crunch(uncounted.data(), uncounted.size());
    g_count_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    grow_level(level, next, nodes, [](qz_split **, int32_t) {});
}

// Growth from the root t: the root is counted, searched and grown, and every
// node below, level by level, to depth 5. Returns a node of the tree
// (whose root frees it); *nodes: the nodes searched.
qzt *grow_depth5(qzt *t, long *nodes)
{
    *nodes = 0;
    g_count_seconds = 0;
    std::vector<qzt *> level{t}, next;
    qzt *any = t;
    for (int depth = 0; depth < 5 && !level.empty(); ++depth) {
        next.clear();
        count_then_grow(level, next, *nodes);
        if (!next.empty())
            any = next.front();
        level.swap(next);
    }
    return any;
}

// Growth from a fresh data set whose counting cache was made by a first
// root count outside the timing (BM_FirstRootCount times that).
void BM_GrowDepth5(benchmark::State &state)
{
    host().ctx->partitions = partitions_of(state);
    long nodes = 0;
    int height = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qzd *d = open_data();
        if (!d) {
            state.SkipWithError("no data");
            break;
        }
        qzt *t = make_tree(d);
        qz_node_crosstabs_free(t);
        state.ResumeTiming();
        qzt *any = grow_depth5(t, &nodes);
        state.PauseTiming();
        height = qz_tree_height(qz_node_root(any));
        free_tree(any);
        close_data(d);
        state.ResumeTiming();
    }
    state.counters["nodes_searched"] = static_cast<double>(nodes);
    state.counters["height"] = height;
    state.counters["count_ms"] = g_count_seconds * 1000;
}

// The first count of a data set just opened: its columns are decoded from
// the file once.
void BM_FirstRootCount(benchmark::State &state)
{
    host().ctx->partitions = 1;
    for (auto _ : state) {
        state.PauseTiming();
        qzd *d = open_data();
        if (!d) {
            state.SkipWithError("no data");
            break;
        }
        qzt *t = qz_tree_create(d);
        qz_tree_set_ctx(t, host().ctx);
        state.ResumeTiming();
        qz_tree_set_target(t, TARGET); // counts the root
        state.PauseTiming();
        free_tree(t);
        close_data(d);
        state.ResumeTiming();
    }
}

// A source of 1M records x 20 text fields held in memory.
struct text_source {
    std::vector<std::vector<std::string>> pool; // per field its texts
    std::vector<uint16_t> picks;                // record x field: text number
    qz_row *fields = nullptr;
    qz_row *row = nullptr;
    long pos = 0;
    char names[NPRED][16];

    text_source()
    {
        fields = qz_row_create(NPRED);
        row = qz_row_create(NPRED);
        pool.resize(NPRED);
        for (int k = 0; k < NPRED; ++k) {
            std::snprintf(names[k], sizeof names[k], "t%02d", k);
            fields->slots[k].name = row->slots[k].name = names[k];
            fields->slots[k].kind = row->slots[k].kind = V_STRING;
            int n = k == 0 ? 2000 : 3 + (k * 11) % 60;
            for (int i = 0; i < n; ++i)
                pool[static_cast<size_t>(k)].push_back("value-" + std::to_string(k) + "-" + std::to_string(i * 37));
        }
        picks.resize(static_cast<size_t>(NRECORDS) * NPRED);
        uint32_t st = 99;
        for (long r = 0; r < NRECORDS; ++r)
            for (int k = 0; k < NPRED; ++k)
                picks[static_cast<size_t>(r) * NPRED + static_cast<size_t>(k)] =
                    static_cast<uint16_t>(draw(&st) % pool[static_cast<size_t>(k)].size());
    }
    ~text_source()
    {
        qz_row_free(fields);
        qz_row_free(row);
    }
    const char *text(long r, int k) const
    {
        return pool[static_cast<size_t>(k)][picks[static_cast<size_t>(r) * NPRED + static_cast<size_t>(k)]].c_str();
    }
    static text_source *of(void *h) { return static_cast<text_source *>(h); }
    static qz_row *op_fields(void *h) { return of(h)->fields; }
    static qz_row *op_next(void *h)
    {
        text_source *s = of(h);
        errno = 0;
        if (s->pos >= NRECORDS)
            return nullptr;
        for (int k = 0; k < NPRED; ++k) {
            qz_value &v = s->row->slots[k].value;
            v.type = V_STRING;
            v.payload.s = const_cast<char *>(s->text(s->pos, k));
        }
        s->pos++;
        return s->row;
    }
    static int op_rewind(void *h)
    {
        of(h)->pos = 0;
        return 1;
    }
    static void op_close(void *) {}
};

text_source &texts()
{
    static text_source s;
    return s;
}

// Hashes every text of the source once per field into a std::unordered_map;
// the number of distinct texts.
size_t hash_texts(const text_source &src)
{
    std::vector<std::unordered_map<std::string, int32_t>> maps(NPRED);
    for (long r = 0; r < NRECORDS; ++r)
        for (int k = 0; k < NPRED; ++k) {
            auto &m = maps[static_cast<size_t>(k)];
            m.try_emplace(src.text(r, k), static_cast<int32_t>(m.size() + 1));
        }
    size_t total = 0;
    for (const auto &m : maps)
        total += m.size();
    benchmark::DoNotOptimize(total);
    return total;
}

void BM_FloorHashTexts(benchmark::State &state)
{
    text_source &src = texts();
    size_t total = 0;
    for (auto _ : state)
        total = hash_texts(src);
    state.counters["categories"] = static_cast<double>(total);
}
BENCHMARK(BM_FloorHashTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string import_path()
{
    return "/tmp/bench_count_import_" + std::to_string(getpid()) + ".qzd";
}

// Imports the source from the start into a data file at path; the number of
// categories found, -1 on failure.
long import_texts(text_source &src, const std::string &path)
{
    import_ops ops{};
    ops.fields = text_source::op_fields;
    ops.next = text_source::op_next;
    ops.rewind = text_source::op_rewind;
    ops.close = text_source::op_close;
    src.pos = 0;
    FILE *fp = std::fopen(path.c_str(), "wb+");
    qzd *d = fp ? qz_data_import(host().handle, &ops, &src, fp, nullptr) : nullptr;
    if (!d) {
        if (fp)
            std::fclose(fp);
        return -1;
    }
    long ncat = 0;
    for (int k = 0; k < d->nf; ++k)
        ncat += d->fields[k]->ncat - 1;
    d->fp = nullptr;
    qz_data_free(d);
    std::fclose(fp);
    return ncat;
}

void BM_ImportTexts(benchmark::State &state)
{
    text_source &src = texts();
    std::string path = import_path();
    long ncat = 0;
    for (auto _ : state) {
        state.PauseTiming();
        unlink(path.c_str()); // the last run's file goes outside the timing
        state.ResumeTiming();
        if ((ncat = import_texts(src, path)) < 0) {
            state.SkipWithError("import failed");
            break;
        }
    }
    unlink(path.c_str());
    state.counters["categories"] = static_cast<double>(ncat);
}
BENCHMARK(BM_ImportTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BoundRootVsFloor(benchmark::State &state)
{
    qzd *d = shared_data(state);
    if (!d)
        return;
    qzt *t = make_tree(d);
    floor_sum floor;
    side root, sum;
    for (auto _ : state) {
        sum.time([&] { floor.run(); });
        root.time([&] { qz_node_crunch(t); });
    }
    report(state, "root", root, "floor", sum);
    state.counters["checksum"] = static_cast<double>(checksum(t));
    free_tree(t);
}

void BM_BoundNode10VsRoot(benchmark::State &state)
{
    qzd *d = shared_data(state);
    if (!d)
        return;
    qzt *g = nullptr;
    qzt *node = node10(make_tree(d), &g);
    qzt *t = node->parent;
    side root, part;
    for (auto _ : state) {
        root.time([&] { qz_node_crunch(t); });
        part.time([&] { qz_node_crunch(node); });
    }
    report(state, "node10", part, "root", root);
    state.counters["node_cases"] = static_cast<double>(node->cases);
    free_tree(g);
}

// Both sides on the same data set, opened afresh for every iteration (its
// columns made by a first count outside the timing): the root counted, then
// the tree grown from the root (counted again) to depth 5. The first
// growth of the process, which takes fresh memory for its record lists, is
// reported apart as first_grow_ms.
void BM_BoundGrowVsRoot(benchmark::State &state)
{
    host().ctx->partitions = partitions_of(state);
    side root, grow;
    std::vector<double> counting; // ms of each growth spent counting levels
    long nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qzd *d = open_data();
        if (!d) {
            state.SkipWithError("no data");
            break;
        }
        qzt *t = make_tree(d);
        state.ResumeTiming();
        root.time([&] { qz_node_crunch(t); });
        qz_node_crosstabs_free(t);
        qzt *any = nullptr;
        grow.time([&] { any = grow_depth5(t, &nodes); });
        state.PauseTiming();
        counting.push_back(g_count_seconds * 1000);
        free_tree(any);
        close_data(d);
        state.ResumeTiming();
    }
    report(state, "grow", grow, "root", root, 5.0);
    state.counters["nodes_searched"] = static_cast<double>(nodes);
    state.counters["first_grow_ms"] = grow.wall.empty() ? 0.0 : grow.wall.front();
    state.counters["grow_count_ms"] = median(counting);
}

void BM_BoundImportVsHash(benchmark::State &state)
{
    text_source &src = texts();
    std::string path = import_path();
    side import, hash;
    for (auto _ : state) {
        hash.time([&] { hash_texts(src); });
        long ncat = -1;
        unlink(path.c_str()); // the last run's file goes outside the timing
        import.time([&] { ncat = import_texts(src, path); });
        if (ncat < 0) {
            state.SkipWithError("import failed");
            break;
        }
    }
    unlink(path.c_str());
    report(state, "import", import, "hash", hash);
}

void partitions(benchmark::internal::Benchmark *b)
{
    unsigned cores = std::thread::hardware_concurrency();
    b->Arg(1);
    if (cores > 1)
        b->Arg(static_cast<int>(cores));
    b->ArgName("partitions")->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_RootCount)->Apply(partitions);
BENCHMARK(BM_Node10Percent)->Apply(partitions);
BENCHMARK(BM_GrowDepth5)->Apply(partitions)->Iterations(1);
BENCHMARK(BM_FirstRootCount)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BoundRootVsFloor)->Apply(partitions)->Iterations(15);
BENCHMARK(BM_BoundNode10VsRoot)->Apply(partitions)->Iterations(15);
BENCHMARK(BM_BoundGrowVsRoot)->Apply(partitions)->Iterations(7);
BENCHMARK(BM_BoundImportVsHash)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
