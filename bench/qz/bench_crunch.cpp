// Benchmark of node cross-tabulations: qz_node_crunch over a data file of
// 1M records x 30 categorical fields (categorical target, weights; at the
// root and at a child node), reported in records per second. The file is
// written once with a fixed seed outside the timed loop; a checksum of the
// tables is reported so that a faster run is shown to give the same answer.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qz_bench_host.h"
#include "qz_crunch.h"
#include "qz_data.h"
#include "qz_rec.h"

namespace {

enum { NFIELDS = 30, NRECORDS = 1000000, TARGET = 0, WEIGHT = 29 };

// Categories of field k: 1 .. card(k).
int32_t card(int k)
{
    return k == TARGET ? 3 : 2 + (k * 7) % 40;
}

uint32_t draw(uint32_t *state)
{
    *state = *state * 1103515245u + 12345u;
    return *state >> 8;
}

std::string write_file()
{
    std::string path = "/tmp/bench_crunch_" + std::to_string(getpid()) + ".qzd";
    uint32_t state = 12345;
    bool ok = write_categorical_file(path, NFIELDS, NRECORDS, card, [&](long, int32_t *numbers) {
        for (int k = 0; k < NFIELDS; ++k) {
            // Category 0 (missing) now and then.
            uint32_t x = draw(&state);
            numbers[k] = x % 50 == 0 ? 0 : static_cast<int32_t>(1 + x % card(k));
        }
    });
    return ok ? path : "";
}

struct Fixture {
    std::string path;
    qzd *data = nullptr;
    qzt *root = nullptr;
    Fixture()
    {
        path = write_file();
        int code = 0;
        data = qz_data_open(path.c_str(), &code);
        if (!data)
            return;
        root = qz_tree_create(data);
        root->info->target = TARGET;
        root->info->attrs[TARGET]->current_map = 0;
        root->info->weight = WEIGHT;
        for (int k = 0; k < NFIELDS; ++k)
            root->info->attrs[k]->attr_flags &= ~0x11;
    }
    ~Fixture()
    {
        qz_node_free(root);
        if (data)
            std::fclose(qz_data_free(data));
        unlink(path.c_str());
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

uint64_t checksum(const qzt *node)
{
    uint64_t sum = 0;
    for (int32_t f = 0; node->crosstabs && f < node->crosstabs->nf; ++f) {
        const qz_xtab *x = node->crosstabs->tabs[f];
        for (int32_t i = 0; x && i < x->nrows; ++i)
            for (int32_t c = 0; c < x->ncells; ++c) {
                const qz_class &cell = x->cells[static_cast<size_t>(i) * x->ncells + c];
                sum = sum * 31 + static_cast<uint64_t>(cell.count) * (c + 1) +
                      static_cast<uint64_t>(cell.weight);
            }
    }
    return sum;
}

void BM_CrunchRoot(benchmark::State &state)
{
    Fixture &fx = fixture();
    if (!fx.root) {
        state.SkipWithError("no data file");
        return;
    }
    for (auto _ : state) {
        if (qz_node_crunch(fx.root) != 0) {
            state.SkipWithError("crunch failed");
            return;
        }
        benchmark::DoNotOptimize(fx.root->crosstabs);
    }
    state.SetItemsProcessed(state.iterations() * NRECORDS);
    state.counters["cases"] = static_cast<double>(fx.root->cases);
    state.counters["checksum"] = static_cast<double>(checksum(fx.root) % 1000000007u);
}
BENCHMARK(BM_CrunchRoot)->Unit(benchmark::kMillisecond);

// A child of a split on field 1: every record is first checked against the
// path from the root.
void BM_CrunchChild(benchmark::State &state)
{
    Fixture &fx = fixture();
    if (!fx.root) {
        state.SkipWithError("no data file");
        return;
    }
    qzt *parent = qz_node_new(nullptr, 1);
    parent->data = fx.data;
    parent->info = fx.root->info;
    int32_t n = card(1) + 1;
    int32_t *groups = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * static_cast<size_t>(n)));
    for (int32_t i = 0; i < n; ++i)
        groups[i] = i % 2;
    qz_split *sp = qz_split_create(1, qz_map_from_groups(groups, n));
    std::free(groups);
    parent->splits[0] = sp;
    for (int g = 0; g < 2; ++g) {
        qzt *c = qz_node_new(nullptr, 0);
        c->parent = parent;
        c->data = fx.data;
        c->parent_split = 0;
        c->parent_group = g;
        sp->children[g] = c;
    }
    qzt *child = sp->children[1];
    for (auto _ : state) {
        if (qz_node_crunch(child) != 0) {
            state.SkipWithError("crunch failed");
            break;
        }
        benchmark::DoNotOptimize(child->crosstabs);
    }
    state.SetItemsProcessed(state.iterations() * NRECORDS);
    state.counters["cases"] = static_cast<double>(child->cases);
    state.counters["checksum"] = static_cast<double>(checksum(child) % 1000000007u);
    parent->info = nullptr; // the root's
    qz_node_free(parent);
}
BENCHMARK(BM_CrunchChild)->Unit(benchmark::kMillisecond);

} // namespace
