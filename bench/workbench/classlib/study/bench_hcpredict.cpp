// The model jobs against the engine called straight on rows mapped to
// criterion ids beforehand:
//   - the prediction job over 100 000 rows of a memory table (translation,
//     criteria mapping, the engine, the result columns and the result
//     table) against HCPredictRun and HCPredictGetNext on the same rows;
//   - the discovery job over 20 000 rows against HCModelAddEx.
// Rows come from a fixed generator and are made once, outside the timing.
// The checksums: the summed first-ranked counts of the predictions, the
// summed occurrence of the output criteria of the taught model; each is the
// same for a job and its baseline.
#include "hcdiscovery.h"
#include "hcexample.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcpredict.h"
#include "hcstudy.h"

#include "bench_premapped.h"
#include "bench_study.h"
#include "../../../support/bench_rows.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr long kBpPredictRows = 100000;
constexpr long kBpLearnRows = 20000;
constexpr long kBpTeachRows = 3000;
const char *const kBpFields[] = {"Rule", "Noise1", "Noise2", "Class"};

// Row i: the output follows Rule; the noise fields do not matter.
std::vector<std::string> bp_row(long i, uint32_t seed)
{
    using bench_rows::tag;
    const uint32_t x = bench_rows::mixed(i, seed);
    const unsigned rule = x % 3;
    return {tag('r', rule), tag('n', (x >> 8) % 4), tag('m', (x >> 16) % 5), tag('c', rule)};
}

// A study with the four fields.
struct BpStudy : BmStudy {
    explicit BpStudy(const char *name) : BmStudy(name, kBpFields) {}
    HCLogicalDataSource *table(const char *name, long rows, uint32_t seed)
    {
        return BmStudy::table(name, rows, [seed](long i) { return bp_row(i, seed); });
    }
    HCModel *taughtModel()
    {
        return BmStudy::taughtModel(kBpTeachRows, [](long i) { return bp_row(i, 13); });
    }
};

// The summed counts of the first-ranked predictions of every row of a
// result table (column Score_1).
long bp_resultChecksum(HCLogicalDataSource *result, long scoreField)
{
    HCOutputMask mask;
    result->getMaskAll(mask);
    HCLogicalDataSourceIterator it(*result, mask);
    if (it.open(HCLogicalDataSourceIterator::Read) != 0)
        return -1;
    HCExample ex;
    HCOutputMask bucket;
    long sum = 0;
    while (it.getNext(ex, bucket) == 0)
        for (unsigned v = 0; v < ex.length(); ++v)
            if (ex.getFieldId(v) == scoreField)
                sum += atol(ex[v].getValue().data());
    it.close();
    return sum;
}

void BM_PredictionJob(benchmark::State &state)
{
    BpStudy s("job");
    HCModel *model = s.taughtModel();
    if (!model) {
        state.SkipWithError("model not taught");
        return;
    }
    HCLogicalDataSource *input = s.table("input", kBpPredictRows, 97);
    HCLogicalDataSource *result = s.study.getLDS("result", 1);
    result->createOfType(HCDsr::Memory);
    HCJobPredict *job = HCJobPredict::create();
    long id = -1;
    s.study.addJob(job, id);
    job->setModel(model);
    job->setInputLDS(input);
    job->setResultLDS(result);
    for (auto _ : state)
        if (job->run() != 0) {
            state.SkipWithError("prediction job failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * kBpPredictRows);
    state.counters["checksum"] =
        static_cast<double>(bp_resultChecksum(result, s.study.getTopic()->getFieldId("Score_1")));
}

void BM_PredictRunPremapped(benchmark::State &state)
{
    BpStudy s("raw");
    HCModel *model = s.taughtModel();
    if (!model || model->initFor(HC_TYPE_JOB_PREDICT) != 0) {
        state.SkipWithError("model not taught");
        return;
    }
    HCModelHandle h = model->getHandle();
    uint32_t fields[3];
    for (int k = 0; k < 3; ++k)
        HCFieldGetId(h, kBpFields[k], &fields[k]);
    std::vector<uint32_t> criteria; // three inputs and a 0 per row
    for (long i = 0; i < kBpPredictRows; ++i) {
        std::vector<std::string> r = bp_row(i, 97);
        for (int k = 0; k < 3; ++k) {
            uint32_t c = 0;
            HCCriteriaGetId(h, fields[k], r[k].c_str(), &c);
            criteria.push_back(c);
        }
        criteria.push_back(0);
    }
    long checksum = 0;
    for (auto _ : state) {
        checksum = 0;
        for (long i = 0; i < kBpPredictRows; ++i) {
            if (HCPredictRun(h, &criteria[static_cast<size_t>(i) * 4], 0) != 0) {
                state.SkipWithError("HCPredictRun failed");
                break;
            }
            HCPredictionRecord p{};
            p.size = sizeof p;
            for (int rank = 0; HCPredictGetNext(h, &p) == 0; ++rank)
                if (rank == 0)
                    checksum += static_cast<long>(p.score);
        }
    }
    model->closePLX();
    state.SetItemsProcessed(state.iterations() * kBpPredictRows);
    state.counters["checksum"] = static_cast<double>(checksum);
}

void BM_DiscoveryJob(benchmark::State &state)
{
    BpStudy s("teach");
    HCLogicalDataSource *input = s.table("input", kBpLearnRows, 13);
    HCModel *model = s.study.createModel();
    HCDiscoveryJob *job = HCDiscoveryJob::create();
    long id = -1;
    s.study.addJob(job, id);
    job->setModel(model);
    job->setInputLDS(input);
    long checksum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        model->forgetEverything(); // the job starts again
        state.ResumeTiming();
        if (job->run() != 0) {
            state.SkipWithError("discovery job failed");
            break;
        }
    }
    if (model->initFor(HC_TYPE_JOB_PREDICT) == 0)
        checksum = bm_outputOccurrence(model->getHandle());
    model->closePLX();
    state.SetItemsProcessed(state.iterations() * kBpLearnRows);
    state.counters["checksum"] = static_cast<double>(checksum);
}

void BM_ModelAddExPremapped(benchmark::State &state)
{
    BpStudy s("rawteach");
    std::vector<std::vector<std::string>> rows;
    for (long i = 0; i < kBpLearnRows; ++i)
        rows.push_back(bp_row(i, 13));
    // The job's run ends with the close, which writes the files: timed too.
    bm_learnPremapped(state, s.dir + "/raw", kBpFields, rows, true);
}

} // namespace

BENCHMARK(BM_PredictionJob)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PredictRunPremapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscoveryJob)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelAddExPremapped)->Unit(benchmark::kMillisecond);
