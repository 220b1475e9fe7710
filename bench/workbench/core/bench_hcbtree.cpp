// Name index: inserts and lookups per second at 100,000 keys on an index
// file, with std::map over the same keys as the reference line. Keys are
// "Field # n" in a shuffled order fixed by the seed; the checksum counter
// (sum of the values found) must be the same for both.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hcbtree.h"
#include "sys_deps.h"
#include "../../../tests/scratch_dir.h"

namespace {

constexpr int kKeys = 100000;

const std::vector<std::string> &keys()
{
    static const std::vector<std::string> k = [] {
        std::vector<std::string> v;
        for (int i = 1; i <= kKeys; i++)
            v.push_back("Field # " + std::to_string(i));
        // The order is the same for the index and the map within one build, but the standard does
        // not fix shuffle's algorithm, so another library may order the keys differently.
        std::shuffle(v.begin(), v.end(), std::mt19937(1216));
        return v;
    }();
    return k;
}

// The index files live in one temporary directory, removed at exit.
struct TempDir {
    // Must stay declared before path: members are initialised in declaration order, and path is
    // computed from made.
    ScratchDir made{"bench_hcbtree"};
    std::string path{made.ok() ? made.path() : (abort(), std::string())};
};

const std::string &tempDir()
{
    static const TempDir dir;
    return dir.path;
}

// Stores i + 1 as the value of k[i], the key's place in the shuffled order and not the number in
// its name. Returns an empty string if the index cannot be created, which the callers test for.
std::string buildIndex(const char *name)
{
    std::string path = tempDir() + "/" + name;
    BTreeIndex *ix = nullptr;
    if (btree_create(&ix, path.c_str()) != 0)
        return "";
    const auto &k = keys();
    for (int i = 0; i < kKeys; i++)
        ajout_cle(ix, i + 1, k[i].c_str());
    btree_close(ix);
    return path;
}

void BM_IndexInsert(benchmark::State &state)
{
    // Fetched before the loop so that building and shuffling the keys is not timed; a timed pass
    // covers create, inserts and close.
    const auto &k = keys();
    for (auto _ : state) {
        std::string path = buildIndex("insert.ind");
        if (path.empty()) {
            state.SkipWithError("cannot create the index");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
    benchmark::DoNotOptimize(k.size());
}

void BM_IndexLookup(benchmark::State &state)
{
    // The library may call this function several times while it settles the iteration count; the
    // static builds the index only once.
    static const std::string path = buildIndex("lookup.ind");
    BTreeIndex *ix = nullptr;
    if (path.empty() || btree_open(&ix, path.c_str(), SYS_DEPS_FIO_READ) != 0) {
        state.SkipWithError("cannot open the index");
        return;
    }
    const auto &k = keys();
    int64_t checksum = 0;
    for (auto _ : state) {
        // Reset on each pass so that the result does not depend on the iteration count. With every
        // key found it is 1 + 2 + ... + 100,000 = 5,000,050,000, which a double holds exactly.
        checksum = 0;
        for (int i = 0; i < kKeys; i++) {
            int32_t v = 0;
            // 7919 shares no factor with 100,000, so a pass visits every key once, in scattered
            // order: i = 13 gives 102,947, hence index 2,947. The largest product, 791,892,081,
            // fits an int, but above about 271,000 keys it would overflow.
            cherche_cle(ix, k[(i * 7919) % kKeys].c_str(), &v);
            checksum += v;
        }
    }
    btree_close(ix);
    state.SetItemsProcessed(state.iterations() * kKeys);
    state.counters["checksum"] = (double)checksum;
}

void BM_MapInsert(benchmark::State &state)
{
    const auto &k = keys();
    for (auto _ : state) {
        // The map lives inside the loop, so freeing its nodes is timed along with the inserts.
        std::map<std::string, int32_t> m;
        for (int i = 0; i < kKeys; i++)
            m.emplace(k[i], i + 1);
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_MapLookup(benchmark::State &state)
{
    const auto &k = keys();
    std::map<std::string, int32_t> m;
    for (int i = 0; i < kKeys; i++)
        m.emplace(k[i], i + 1);
    int64_t checksum = 0;
    for (auto _ : state) {
        checksum = 0;
        for (int i = 0; i < kKeys; i++) {
            // Same stride as the index lookup, so both visit the keys in the same order.
            auto it = m.find(k[(i * 7919) % kKeys]);
            checksum += it == m.end() ? 0 : it->second;
        }
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
    state.counters["checksum"] = (double)checksum;
}

} // namespace

BENCHMARK(BM_IndexInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapLookup)->Unit(benchmark::kMillisecond);
