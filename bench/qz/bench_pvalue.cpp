// Benchmark of the distribution functions: chi-square and F p-values and the
// incomplete beta function per second over fixed grids of small and large
// degrees of freedom and statistics. The sum of the results is reported as
// a checksum so that a faster run is shown to give the same answer.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz_stats.h"

namespace {

struct Chi2Case {
    int32_t k;
    double x;
};

std::vector<Chi2Case> chi2_grid(bool large)
{
    std::vector<Chi2Case> out;
    const int32_t small_k[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 99};
    const int32_t large_k[] = {201, 250, 400, 1000, 5000};
    const double rel[] = {0.5, 0.8, 1.0, 1.2, 1.6, 2.5};
    if (large) {
        for (int32_t k : large_k)
            for (double r : rel)
                out.push_back({k, r * k});
    } else {
        for (int32_t k : small_k)
            for (double r : rel)
                out.push_back({k, r * k + 0.3});
    }
    return out;
}

template <class Fn> void run(benchmark::State &state, size_t n, Fn fn)
{
    double sum = 0;
    for (auto _ : state) {
        double s = 0;
        for (size_t i = 0; i < n; ++i)
            s += fn(i);
        benchmark::DoNotOptimize(s);
        sum = s;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
    state.counters["checksum"] = sum;
}

void BM_Chi2(benchmark::State &state)
{
    std::vector<Chi2Case> g = chi2_grid(state.range(0) != 0);
    run(state, g.size(), [&](size_t i) { return qz_chi2_pvalue(g[i].k, g[i].x); });
}
BENCHMARK(BM_Chi2)->Arg(0)->Arg(1)->ArgNames({"large_df"});

struct FCase {
    double d1, d2, F;
};

void BM_F(benchmark::State &state)
{
    std::vector<FCase> g;
    const double d1s[] = {1, 2, 4, 9, 24};
    const double d2s[] = {10, 100, 1000, 100000};
    const double fs[] = {0.3, 0.9, 1.1, 2.0, 6.0};
    for (double a : d1s)
        for (double b : d2s)
            for (double f : fs)
                g.push_back({a, b, f});
    run(state, g.size(), [&](size_t i) { return qz_f_pvalue(g[i].d1, g[i].d2, g[i].F); });
}
BENCHMARK(BM_F);

void BM_IncompleteBeta(benchmark::State &state)
{
    std::vector<FCase> g;
    const double ab[] = {0.5, 2.5, 10, 50, 500};
    const double xs[] = {0.05, 0.3, 0.5, 0.7, 0.95};
    for (double a : ab)
        for (double b : ab)
            for (double x : xs)
                g.push_back({a, b, x});
    run(state, g.size(), [&](size_t i) { return qz_incomplete_beta(g[i].d1, g[i].d2, g[i].F); });
}
BENCHMARK(BM_IncompleteBeta);

} // namespace
