// Learning the same rows through HCModel::addExample (translation, criteria
// mapping and the engine) and straight through HCModelAddEx with the rows
// mapped to criterion ids beforehand. Rows are generated once with a fixed
// seed; each iteration learns them into a fresh model. The checksum counter
// is the summed occurrence of the output criteria, the same for both.
#include "hcexample.h"
#include "hcfield.h"
#include "hcmodelobj.h"
#include "hcstudy.h"

#include "bench_premapped.h"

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
            for (int k = 0; k < 3; ++k) {
                std::string cell = kBmFields[k];
                cell += 'v';
                cell += std::to_string(rng() % kBmValues[k]);
                r.push_back(std::move(cell));
            }
            // The output follows A and B, with some noise.
            unsigned y = (r[0].back() - '0' + r[1].back() - '0' + (rng() % 5 == 0)) % 3;
            std::string out = "y";
            out += std::to_string(y);
            r.push_back(std::move(out));
            b.rows.push_back(std::move(r));
        }
        return b;
    }();
    return d;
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
        checksum = bm_outputOccurrence(m->getHandle());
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
    bm_learnPremapped(state, d.dir + "/raw", kBmFields, d.rows, false);
}

} // namespace

BENCHMARK(BM_AddExample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelAddExPremapped)->Unit(benchmark::kMillisecond);
