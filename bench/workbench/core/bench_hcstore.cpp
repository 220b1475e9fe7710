// Agent store: fetches and stores per second with 1,500 cache slots and 61
// resident ids over 100,000 agents of 200 to 4,000 bytes, in id order and in
// a random order fixed by the seed. A fetch is pb_GetPyxo then pb_StorePyxo
// without write-back; a store changes the record and hands it back for
// writing, so evictions write. The checksum counter (sum of a byte of every
// record seen) shows that a faster run read the same records.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "hchandle.h"
#include "hcstore.h"
#include "../../../tests/scratch_dir.h"

namespace {

constexpr int32_t kAgents = 100000;

int32_t agentSize(int32_t id) { return 200 + (int32_t)((id * 2654435761u) % 3800u); }

struct TempDir {
    ScratchDir made{"bench_hcstore"};
    std::string path{made.ok() ? made.path() : (abort(), std::string())};
};

// The model is built once: 100,000 agents, each with its id's byte pattern.
const std::string &modelBase()
{
    static const TempDir dir;
    static const std::string base = [] {
        std::string b = dir.path + "/bench";
        ModelHandle *m = nullptr;
        if (hc_hmModelCreate(&m, b.c_str(), nullptr) != 0)
            abort();
        for (int32_t i = 1; i <= kAgents; i++) {
            PxRecord *r = nullptr;
            if (pb_GetNewPyxo(m, &r, 1) != 0)
                abort();
            int32_t id = r->id, size = agentSize(id);
            if (pb_ResizePyxo(m, &r, size + 512) != 0)
                abort();
            uint8_t *bytes = (uint8_t *)r;
            for (int32_t at = HC_PX_HEAD_SIZE; at < size; at++)
                bytes[at] = (uint8_t)(id + at);
            r->varOffset = r->usedSize = size;
            if (pb_StorePyxo(m, id, r, 1) != 0)
                abort();
        }
        if (hc_hmModelClose(m) != 0)
            abort();
        return b;
    }();
    return base;
}

const std::vector<int32_t> &order(bool random)
{
    static const std::vector<int32_t> sequential = [] {
        std::vector<int32_t> v(kAgents);
        for (int32_t i = 0; i < kAgents; i++)
            v[i] = i + 1;
        return v;
    }();
    static const std::vector<int32_t> shuffled = [] {
        std::vector<int32_t> v = sequential;
        std::shuffle(v.begin(), v.end(), std::mt19937(1500));
        return v;
    }();
    return random ? shuffled : sequential;
}

void run(benchmark::State &state, bool random, bool store)
{
    const std::string &base = modelBase();
    const std::vector<int32_t> &ids = order(random);
    ModelHandle *m = nullptr;
    if (hc_hmModelOpen(&m, base.c_str(), nullptr, HM_OPEN_UPDATE, HM_SESSION_SLOTS, HM_SESSION_RESIDENT) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    size_t next = 0;
    uint64_t checksum = 0;
    for (auto _ : state) {
        int32_t id = ids[next];
        next = next + 1 == ids.size() ? 0 : next + 1;
        PxRecord *r = nullptr;
        if (pb_GetPyxo(m, id, &r, store ? 1 : 0) != 0) {
            state.SkipWithError("fetch failed");
            break;
        }
        checksum += ((uint8_t *)r)[HC_PX_HEAD_SIZE];
        if (store)
            r->occurrences++;
        pb_StorePyxo(m, id, r, store ? 1 : 0);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    state.counters["checksum"] = (double)checksum;
    hc_hmModelClose(m);
}

void BM_FetchSequential(benchmark::State &state) { run(state, false, false); }
void BM_FetchRandom(benchmark::State &state) { run(state, true, false); }
void BM_StoreSequential(benchmark::State &state) { run(state, false, true); }
void BM_StoreRandom(benchmark::State &state) { run(state, true, true); }

BENCHMARK(BM_FetchSequential)->Iterations(kAgents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchRandom)->Iterations(kAgents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreSequential)->Iterations(kAgents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreRandom)->Iterations(kAgents)->Unit(benchmark::kMillisecond);

} // namespace
