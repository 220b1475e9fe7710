// Learning the same rows through HCModel::addExample (translation, criteria
// mapping and the engine) and straight through HCModelAddEx with the rows
// mapped to criterion ids beforehand. Rows are generated once with a fixed
// seed; each iteration learns them into a fresh model. The checksum counter
// is the summed occurrence of the output criteria, the same for both.
#include "hcexample.h"
#include "hcfield.h"
#include "hcmodelobj.h"
#include "hcstudy.h"

#include "hcagent.h"
#include "hcheader.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBmRows = 2000;
const char *const kBmFields[] = {"A", "B", "C", "Y"};
const int kBmValues[] = {6, 4, 8, 3};

struct BmData {
    std::string dir;
    std::vector<std::vector<std::string>> rows; // A, B, C, Y
};

const BmData &bm_data()
{
    static BmData d = [] {
        BmData b;
        char tmpl[] = "/tmp/bench_hcmodelXXXXXX";
        b.dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        std::mt19937 rng(60);
        for (int i = 0; i < kBmRows; ++i) {
            std::vector<std::string> r;
            for (int k = 0; k < 3; ++k)
                r.push_back(std::string(kBmFields[k]) + "v" + std::to_string(rng() % kBmValues[k]));
            // The output follows A and B, with some noise.
            unsigned y = (r[0].back() - '0' + r[1].back() - '0' + (rng() % 5 == 0)) % 3;
            r.push_back("y" + std::to_string(y));
            b.rows.push_back(std::move(r));
        }
        return b;
    }();
    return d;
}

// The summed occurrence of the output criteria of an open model.
long bm_checksum(HCModelHandle h)
{
    long sum = 0;
    for (uint32_t i = 0; i < h->prediction->entryCount; ++i) {
        int32_t n = 0;
        if (hc_ioGetPxOccur(h->network, h->prediction->entries[i].criterion, &n) == 0)
            sum += n;
    }
    return sum;
}

void BM_AddExample(benchmark::State &state)
{
    const BmData &d = bm_data();
    HCStudyManager study;
    study.setPath((d.dir + "/s1").c_str());
    std::filesystem::create_directories(d.dir + "/s1");
    HCTopic *topic = study.getTopic();
    long ids[4];
    for (int k = 0; k < 4; ++k)
        topic->generateStringField(ids[k], kBmFields[k], 1, HC_VIEW_SOURCE);
    topic->setFieldUsage(ids[3], HCUsageOutput);
    std::vector<HCExample> examples;
    for (const auto &r : d.rows) {
        HCExample ex;
        for (int k = 0; k < 4; ++k) {
            HCValue v;
            v.setFieldId(ids[k]);
            v.setValue(r[k].c_str());
            ex.add(v);
        }
        examples.push_back(ex);
    }
    long checksum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HCModel *m = study.createModel();
        HCINT32Array cand;
        for (long id : ids)
            cand.insert(static_cast<INT32>(id));
        m->addCandidateForDefaultUsage(cand);
        if (m->initFor(HC_TYPE_JOB_DISCOVERY) < 0 || m->initPlxFieldDef(1) != 0) {
            state.SkipWithError("model not created");
            break;
        }
        state.ResumeTiming();
        for (HCExample &ex : examples)
            if (m->addExample(ex) != 0) {
                state.SkipWithError("addExample failed");
                break;
            }
        state.PauseTiming();
        checksum = bm_checksum(m->getHandle());
        m->closePLX();
        m->destroyPLX(255);
        study.remove(m);
        HCModel::destroy(m);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBmRows);
    state.counters["checksum"] = static_cast<double>(checksum);
}

void BM_ModelAddExPremapped(benchmark::State &state)
{
    const BmData &d = bm_data();
    std::string base = d.dir + "/raw";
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
            def.name = kBmFields[k];
            HCFieldAdd(h, &def);
            fields[k] = def.id;
        }
        // The rows as criterion ids, made before the timing.
        std::vector<std::vector<uint32_t>> outs, ins;
        for (const auto &r : d.rows) {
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
        state.PauseTiming();
        checksum = bm_checksum(h);
        HCModelClose(h);
        hc_DeleteSession(base.c_str(), 255);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBmRows);
    state.counters["checksum"] = static_cast<double>(checksum);
}

} // namespace

BENCHMARK(BM_AddExample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelAddExPremapped)->Unit(benchmark::kMillisecond);
