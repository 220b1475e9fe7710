// Hash table insert, lookup and remove at one million integer keys.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "hashish.h"

namespace {

// Times three operations on tables keyed by 32-bit integers, where each entry stores its key as
// its value. One shared key list is generated on first use, before any timed loop, so the
// benchmarks see the same keys in the same order. Lookup and removal start from a prefilled table,
// while insertion builds a new one per iteration. Each benchmark publishes a checksum, so a change
// in results shows beside a change in speed.
constexpr size_t kKeys = 1000000;

// Compares instead of subtracting, because an unsigned difference would wrap: 3 against 5 gives
// -1, 5 against 3 gives 1, equal keys give 0.
int cmp_u32(const void *a, const void *b)
{
    uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : x > y;
}

unsigned long hash_u32(const void *key)
{
    uint32_t x;
    std::memcpy(&x, key, 4);
    // The product wraps at 32 bits before it is widened, so key 2 hashes to 1013904226.
    return x * 2654435761u;
}

const std::vector<uint32_t> &keys()
{
    static const std::vector<uint32_t> k = [] {
        std::vector<uint32_t> v(kKeys);
        std::mt19937 rng(12345);
        // The mask leaves the low 16 bits of the product untouched; indices 65536 apart share
        // them, so a key can repeat.
        for (size_t i = 0; i < kKeys; ++i)
            v[i] = static_cast<uint32_t>(i) * 2654435761u ^ static_cast<uint32_t>(rng() & 0xFFFF0000u);
        return v;
    }();
    return k;
}

hashish *filled()
{
    hashish *t = hashish_create(1024, cmp_u32, hash_u32, 0);
    for (uint32_t k : keys())
        hashish_insert(&k, 4, &k, 4, t);
    return t;
}

void BM_HashishInsert(benchmark::State &state)
{
    const auto &k = keys();
    uint64_t checksum = 0;
    for (auto _ : state) {
        hashish *t = hashish_create(1024, cmp_u32, hash_u32, 0);
        for (uint32_t key : k)
            hashish_insert(&key, 4, &key, 4, t);
        checksum = static_cast<uint64_t>(hashish_query(HASHISH_ENTRY_COUNT, t)) * 1000003 +
                   static_cast<uint64_t>(hashish_query(1, t));
        state.PauseTiming();
        hashish_destroy(t);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * k.size()));
    state.counters["checksum"] = static_cast<double>(checksum);
}

void BM_HashishLookup(benchmark::State &state)
{
    hashish *t = filled();
    const auto &k = keys();
    uint64_t checksum = 0;
    for (auto _ : state) {
        checksum = 0;
        for (uint32_t key : k) {
            auto *v = static_cast<uint32_t *>(hashish_find(&key, t));
            checksum += v ? *v : 0;
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * k.size()));
    // The sum is at most 1000000 x 4294967295, about 4.3e15 and below 2^53, so the double holds it
    // exactly.
    state.counters["checksum"] = static_cast<double>(checksum);
    hashish_destroy(t);
}

void BM_HashishRemove(benchmark::State &state)
{
    const auto &k = keys();
    uint64_t checksum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The timed loop removes the entries, so each iteration needs a newly filled table, made
        // while the clock is paused.
        hashish *t = filled();
        state.ResumeTiming();
        checksum = 0;
        for (uint32_t key : k) {
            auto *v = static_cast<uint32_t *>(hashish_delete(&key, t));
            checksum += v ? *v : 0;
            std::free(v);
        }
        state.PauseTiming();
        hashish_destroy(t);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * k.size()));
    state.counters["checksum"] = static_cast<double>(checksum);
}

} // namespace

BENCHMARK(BM_HashishInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashishLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashishRemove)->Unit(benchmark::kMillisecond);
