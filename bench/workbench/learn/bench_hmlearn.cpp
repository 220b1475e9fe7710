// Learning throughput: examples learnt per second into a model of 100
// fields x 10 values (one agent per field value, "F<field>=<value>"). Each
// example observes one value of every field; field 0 is the class, whose
// value agent is the example's target. The model is open for a session
// (its cache slots) while it learns. Values are drawn from a fixed seed,
// each field leaning towards a value tied to the class so that the lists
// split and merge as in real data. The examples are built once; every
// iteration learns them into a new model. The checksum counter (a hash of
// every target's entries and weights after hc_hmUpdateWeight) shows that a
// faster run learns the same lists.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "hcerror.h"
#include "hchandle.h"
#include "hclearn.h"
#include "hcstore.h"
#include "../../../tests/scratch_dir.h"

namespace {

constexpr int kFields = 100;
constexpr int kValues = 10;
constexpr int kExamples = 2000;

// Per example: the class value (0-9) and every other field's value.
const std::vector<std::vector<int>> &examples()
{
    static std::vector<std::vector<int>> rows;
    if (!rows.empty())
        return rows;
    std::mt19937 rng(2026);
    for (int e = 0; e < kExamples; e++) {
        std::vector<int> row(kFields);
        row[0] = (int)(rng() % kValues);
        for (int f = 1; f < kFields; f++)
            row[(size_t)f] = rng() % 4 == 0 ? (int)(rng() % kValues) : (row[0] + f) % kValues;
        rows.push_back(row);
    }
    return rows;
}

uint64_t mix(uint64_t h, uint64_t v)
{
    return (h ^ v) * 1099511628211ull;
}

// Hash of the targets' entries (item ids, coCount, weight).
uint64_t listHash(ModelHandle *m, const std::vector<int32_t> &targets)
{
    uint64_t h = 1469598103934665603ull;
    for (int32_t id : targets) {
        PxRecord *r = nullptr;
        if (pb_GetPyxo(m, id, &r, 0) != 0 || r == nullptr)
            abort();
        const uint8_t *b = reinterpret_cast<const uint8_t *>(r);
        long pos = r->nezCount != 0 ? r->nezOffset : r->cezOffset;
        for (long e = 0; e < (long)r->nezCount + r->cezCount; e++) {
            PxListEntry head;
            memcpy(&head, b + pos, sizeof head);
            uint32_t w;
            memcpy(&w, &head.weight, sizeof w);
            h = mix(mix(h, (uint64_t)head.coCount), w);
            for (long k = 0; k < head.itemCount; k++) {
                PxItem item;
                memcpy(&item, b + pos + HC_PX_ENTRY_HEAD + k * HC_PX_ITEM_SIZE, sizeof item);
                h = mix(h, (uint64_t)item.agentId);
            }
            pos += HC_PX_ENTRY_HEAD + (long)head.itemCount * HC_PX_ITEM_SIZE;
        }
        pb_StorePyxo(m, id, r, 0);
    }
    return h;
}

void BM_LearnExamples(benchmark::State &state)
{
    const auto &rows = examples();
    ScratchDir scratch("bench_hml_");
    if (!scratch.ok())
        abort();
    std::string dir = scratch.path();
    std::string base = dir + "/m";
    uint64_t checksum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!scratch.Clear())
            abort();
        hc_ResetError();
        ModelHandle *m = nullptr;
        if (hc_hmModelCreate(&m, base.c_str(), nullptr) != 0)
            abort();
        std::vector<int32_t> agent((size_t)kFields * kValues);
        for (int f = 0; f < kFields; f++)
            for (int v = 0; v < kValues; v++) {
                std::string name = "F";
                name += std::to_string(f);
                name += '=';
                name += std::to_string(v);
                if (hc_hmCreatePx(m, name.c_str(), &agent[(size_t)(f * kValues + v)]) != 0)
                    abort();
            }
        // Learning runs on a model opened for a session, with its cache.
        if (hc_hmModelClose(m) != 0 ||
            hc_hmModelOpen(&m, base.c_str(), nullptr, HM_OPEN_UPDATE, HM_SESSION_SLOTS, HM_SESSION_RESIDENT) != 0)
            abort();
        std::vector<int32_t> observed(kFields);
        state.ResumeTiming();
        for (const std::vector<int> &row : rows) {
            int32_t target[2] = {agent[(size_t)row[0]], 0};
            for (int f = 1; f < kFields; f++)
                observed[(size_t)(f - 1)] = agent[(size_t)(f * kValues + row[(size_t)f])];
            observed[kFields - 1] = 0;
            if (hc_hmAddEx(m, target, observed.data()) != 0)
                abort();
        }
        state.PauseTiming();
        if (checksum == 0) {
            if (hc_hmUpdateWeight(m) != 0)
                abort();
            checksum = listHash(m, std::vector<int32_t>(agent.begin(), agent.begin() + kValues));
        }
        hc_hmModelClose(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kExamples);
    state.counters["checksum"] = (double)(checksum % 1000000007ull);
}
BENCHMARK(BM_LearnExamples)->Unit(benchmark::kMillisecond);

} // namespace
