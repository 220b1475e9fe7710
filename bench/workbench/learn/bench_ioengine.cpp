// Propagation throughput over a 10k-agent network: 100 layers of 100
// agents; agent i of layer l holds on agents i and i+1 (mod 100) of layer
// l-1 with weight 60 each against a threshold of 100, so it is validated
// once both are. The network is built once in the large layout. Every
// iteration validates the 100 agents of layer 0 (hc_ioSetPxAction 4),
// which propagates through all layers, then (untimed) resets them with
// action 1, which takes the network back to unknown. Items per second are
// agents validated; the checksum counter is the number of validated agents
// after the timed part (10000 when the propagation reached every agent).

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hcagent.h"
#include "hcerror.h"
#include "hchandle.h"
#include "hclearn.h"
#include "hcpxtext.h"
#include "hcstore.h"
#include "../../../tests/scratch_dir.h"

namespace {

constexpr int kLayers = 100;
constexpr int kWidth = 100;

std::string agentName(int layer, int i)
{
    std::string name = "L";
    name += std::to_string(layer);
    name += '_';
    name += std::to_string(i);
    return name;
}

int validatedCount(ModelHandle *m, const std::vector<int32_t> &ids)
{
    int n = 0;
    for (int32_t id : ids) {
        int16_t s = 0;
        if (hc_ioGetPxState(m, id, &s) != 0)
            abort();
        n += s == 4;
    }
    return n;
}

void BM_PropagateLayers(benchmark::State &state)
{
    ScratchDir scratch("bench_ioe_");
    if (!scratch.ok())
        abort();
    std::string dir = scratch.path();
    std::string base = dir + "/m";
    hc_ResetError();
    ModelHandle *m = nullptr;
    if (hc_hmModelCreate(&m, base.c_str(), nullptr) != 0 || hc_hmModelClose(m) != 0 ||
        hc_hmModelOpen(&m, base.c_str(), nullptr, HM_OPEN_UPDATE | HM_OPEN_LARGE, HM_SESSION_SLOTS,
                       HM_SESSION_RESIDENT) != 0)
        abort();
    std::vector<int32_t> ids((size_t)kLayers * kWidth);
    for (int l = 0; l < kLayers; l++)
        for (int i = 0; i < kWidth; i++)
            if (hc_hmCreatePx(m, agentName(l, i).c_str(), &ids[(size_t)(l * kWidth + i)]) != 0)
                abort();
    for (int l = 1; l < kLayers; l++)
        for (int i = 0; i < kWidth; i++) {
            std::string cez = "\"";
            cez += agentName(l - 1, i);
            cez += "\" ->60; \"";
            cez += agentName(l - 1, (i + 1) % kWidth);
            cez += "\" ->60;";
            int32_t id = ids[(size_t)(l * kWidth + i)];
            if (hc_ioUpdatePx(m, id, HC_PART_CEZ, cez.c_str()) != 0)
                abort();
        }
    for (int32_t id : ids) {
        PxRecord *r = nullptr;
        if (pb_GetPyxo(m, id, &r, 1) != 0 || r == nullptr)
            abort();
        r->exThreshold = 100.0;
        pb_StorePyxo(m, id, r, 1);
    }
    int checksum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kWidth; i++)
            if (hc_ioSetPxAction(m, ids[(size_t)i], 4) != 0)
                abort();
        state.PauseTiming();
        checksum = validatedCount(m, ids);
        for (int i = 0; i < kWidth; i++)
            if (hc_ioSetPxAction(m, ids[(size_t)i], 1) != 0)
                abort();
        if (validatedCount(m, ids) != 0)
            abort();
        state.ResumeTiming();
    }
    hc_hmModelClose(m);
    state.SetItemsProcessed(state.iterations() * kLayers * kWidth);
    state.counters["checksum"] = checksum;
}
BENCHMARK(BM_PropagateLayers)->Unit(benchmark::kMillisecond);

} // namespace
