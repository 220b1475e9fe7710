// Counting numbers into a numeric field accountant: 1M value texts (100k
// distinct, fixed seed, made once outside the timed loop) given to
// addValue, beside the same texts read with strtod and counted into a
// std::unordered_map, measured in the same run. Values per second are
// reported, and a checksum of the counts (total counted, bucket count) so
// that a faster run is seen to give the same answer. Also the string
// accountant of a number field, which keeps 128 texts and then feeds its
// numeric view.

#include "hcfieldacc.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int VALUES = 1000000;
constexpr int DISTINCT = 100000;

const std::vector<RWCString> &bench_values()
{
    static const std::vector<RWCString> values = [] {
        std::mt19937 rng(20261217);
        std::uniform_int_distribution<int> pick(0, DISTINCT - 1);
        std::vector<std::string> distinct(DISTINCT);
        std::uniform_real_distribution<double> d(-1000.0, 100000.0);
        for (auto &t : distinct) {
            char buf[32];
            snprintf(buf, sizeof buf, "%.3f", d(rng));
            t = buf;
        }
        std::vector<RWCString> v;
        v.reserve(VALUES);
        for (int i = 0; i < VALUES; ++i)
            v.emplace_back(distinct[static_cast<size_t>(pick(rng))].c_str());
        return v;
    }();
    return values;
}

void BM_NumericAccountant(benchmark::State &state)
{
    const auto &values = bench_values();
    unsigned long total = 0, buckets = 0;
    for (auto _ : state) {
        HCNumericFieldAccountant n;
        n.addOutputBin();
        for (const RWCString &v : values)
            n.addValue(v, 0, 1);
        total = 0;
        for (unsigned long p = 0; p < n.getNumberOfPoints(); ++p)
            total += n.getCount(p, 0);
        buckets = n.getNumberOfPoints();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * VALUES);
    state.counters["checksum_total"] = static_cast<double>(total);
    state.counters["buckets"] = static_cast<double>(buckets);
}

void BM_StringForNumericAccountant(benchmark::State &state)
{
    const auto &values = bench_values();
    unsigned long total = 0;
    for (auto _ : state) {
        HCStringFieldAccountant s;
        s.setStringForNumeric(1);
        s.addOutputBin();
        for (const RWCString &v : values)
            s.addValue(v, 0, 1);
        HCNumericFieldAccountant *n = s.getNumericAccountant();
        total = 0;
        for (unsigned long p = 0; p < n->getNumberOfPoints(); ++p)
            total += n->getCount(p, 0);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * VALUES);
    state.counters["checksum_total"] = static_cast<double>(total);
}

// The reference line: the same texts read as numbers and counted by value.
void BM_UnorderedMapBaseline(benchmark::State &state)
{
    const auto &values = bench_values();
    unsigned long total = 0, distinct = 0;
    for (auto _ : state) {
        std::unordered_map<double, unsigned long> counts;
        for (const RWCString &v : values)
            ++counts[strtod(v.data(), nullptr)];
        total = 0;
        for (const auto &c : counts)
            total += c.second;
        distinct = counts.size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * VALUES);
    state.counters["checksum_total"] = static_cast<double>(total);
    state.counters["distinct"] = static_cast<double>(distinct);
}

} // namespace

BENCHMARK(BM_UnorderedMapBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumericAccountant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringForNumericAccountant)->Unit(benchmark::kMillisecond);
