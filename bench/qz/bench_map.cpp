// Category maps and arrays: applying cut maps to values, finding values in
// a sorted category array, building equal-frequency range maps. Data are
// built once outside the timed loops with fixed seeds; each benchmark
// reports items per second and a checksum of its results.
#include "qz_array.h"
#include "qz_map.h"
#include "qz_rec.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// The generator is seeded afresh on each call, so two calls with the same seed agree on their
// common leading values whatever their lengths. BM_ArrayFind relies on this.
std::vector<double> values(size_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::lognormal_distribution<double> skewed(0.0, 1.5);
    std::vector<double> v(n);
    for (double &x : v)
        x = skewed(rng);
    return v;
}

void BM_ApplyValueCuts(benchmark::State &state)
{
    const int32_t ncuts = static_cast<int32_t>(state.range(0));
    qz_map *m = qz_map_create_cuts(ncuts);
    // Cuts ascend from 0 in steps of 0.05: 10 cuts end at 0.45, 1000 at 49.95. The drawn values
    // have a median of 1, so with 10 cuts roughly 70% lie above the last one.
    for (int32_t k = 0; k < ncuts; ++k)
        m->cuts[k] = 0.05 * k;
    std::vector<double> in = values(1 << 16, 42);
    int64_t checksum = 0;
    for (auto _ : state) {
        for (double x : in) {
            // Built anew for every input because qz_map_apply leaves its result in the same value,
            // read back below from payload.i.
            qz_value v{};
            v.type = V_DOUBLE;
            v.payload.d = x;
            qz_map_apply(m, &v);
            checksum += v.payload.i;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
    // Each pass adds the same sum, so dividing by the passes makes the figure independent of how
    // many were run.
    state.counters["checksum"] = static_cast<double>(checksum / static_cast<int64_t>(state.iterations()));
    qz_map_free(m);
}
BENCHMARK(BM_ApplyValueCuts)->Arg(10)->Arg(1000);

void BM_ArrayFind(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<double> v = values(n, 7);
    qz_array *a = nullptr;
    for (double x : v) {
        qz_value q{};
        q.type = V_DOUBLE;
        q.payload.d = x;
        a = qz_array_add(a, &q, nullptr);
    }
    qz_array_sort(a);
    // Same seed as the array: with 1000 entries only the first 1000 of the 16384 probes are sure
    // to be present, with 100000 all of them are.
    std::vector<double> probes = values(1 << 14, 7); // the first ones are present
    int64_t found = 0;
    for (auto _ : state) {
        for (double x : probes) {
            qz_value q{};
            q.type = V_DOUBLE;
            q.payload.d = x;
            found += qz_array_find(a, &q) > 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
    state.counters["found"] = static_cast<double>(found / static_cast<int64_t>(state.iterations()));
    qz_array_free(a);
}
BENCHMARK(BM_ArrayFind)->Arg(1000)->Arg(100000);

void BM_RangeMap(benchmark::State &state)
{
    const int32_t ncat = static_cast<int32_t>(state.range(0));
    std::mt19937_64 rng(3);
    qz_array *a = nullptr;
    long nrec = 0;
    for (int32_t k = 1; k <= ncat; ++k) {
        qz_value q{};
        q.type = V_DOUBLE;
        q.payload.d = k;
        int32_t idx;
        a = qz_array_add(a, &q, &idx);
        int32_t c = static_cast<int32_t>(1 + rng() % 1000);
        // idx counts from 1, hence the offset into entries.
        a->entries[idx - 1].count = c;
        // The record total must match the category counts, since no records exist behind this data
        // set.
        nrec += c;
    }
    qzd *data = qz_data_alloc(1);
    data->nrec = nrec;
    data->fields[0] = qz_field_create("f", V_DOUBLE);
    data->fields[0]->categories = a;
    data->fields[0]->ncat = a->count;
    double checksum = 0;
    for (auto _ : state) {
        // Creating and freeing the map are both timed.
        qz_map *m = qz_field_range_map(data, 0, 10);
        checksum += m->cuts[m->n_in / 2];
        qz_map_free(m);
    }
    // Items here are categories, not records.
    state.SetItemsProcessed(state.iterations() * ncat);
    state.counters["checksum"] = checksum / static_cast<double>(state.iterations());
    qz_data_free(data);
}
BENCHMARK(BM_RangeMap)->Arg(1000)->Arg(100000);

} // namespace
