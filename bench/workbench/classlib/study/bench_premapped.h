// The engine's learning called straight, the baseline of the benchmarks
// that teach models through the class library: rows of four fields (the
// last the output) are made criterion ids of a fresh engine model before
// the timing, then learnt with HCModelAddEx.
#ifndef BENCH_PREMAPPED_H
#define BENCH_PREMAPPED_H

#include "hcrb32.h"

#include "hcheader.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// The summed occurrence of the output criteria of an open model.
inline long bm_outputOccurrence(HCModelHandle h)
{
    long sum = 0;
    for (uint32_t i = 0; i < h->prediction->entryCount; ++i) {
        int32_t n = 0;
        if (HCCriterionGetOccurrence(h, h->prediction->entries[i].criterion, &n) == 0)
            sum += n;
    }
    return sum;
}

// One timed pass per iteration over the rows into a model at base; with
// timeClose the close (which writes the files) is timed too. The checksum
// counter is bm_outputOccurrence of the last pass.
inline void bm_learnPremapped(benchmark::State &state, const std::string &base, const char *const fieldNames[4],
                              const std::vector<std::vector<std::string>> &rows, bool timeClose)
{
    long checksum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HCModelHandle h = nullptr;
        if (HCModelCreate(base.c_str()) != 0 || HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_LEARN) != 0) {
            state.SkipWithError("model not created");
            break;
        }
        uint32_t fields[4];
        for (int k = 0; k < 4; ++k) {
            HCFieldDefinition def{};
            def.size = sizeof def;
            def.output = k == 3;
            def.name = fieldNames[k];
            HCFieldAdd(h, &def);
            fields[k] = def.id;
        }
        std::vector<std::vector<uint32_t>> outs, ins;
        for (const auto &r : rows) {
            std::vector<uint32_t> in, out;
            for (int k = 0; k < 4; ++k) {
                uint32_t id = 0;
                HCCriteriaAdd(h, fields[k], r[k].c_str(), &id);
                (k == 3 ? out : in).push_back(id);
            }
            in.push_back(0);
            out.push_back(0);
            ins.push_back(in);
            outs.push_back(out);
        }
        state.ResumeTiming();
        for (size_t i = 0; i < ins.size(); ++i)
            if (HCModelAddEx(h, outs[i].data(), ins[i].data()) != 0) {
                state.SkipWithError("HCModelAddEx failed");
                break;
            }
        if (!timeClose)
            state.PauseTiming();
        checksum = bm_outputOccurrence(h);
        HCModelClose(h);
        if (timeClose)
            state.PauseTiming();
        hc_DeleteSession(base.c_str(), 255);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(rows.size()));
    state.counters["checksum"] = static_cast<double>(checksum);
}

#endif
