// The evaluation and understanding jobs against their references:
//   - the evaluation job over 50 000 rows of a memory table (summary and
//     per-row result table) against the prediction job on the same rows;
//   - the understanding job writing every relation of a model of about
//     10 000 agents into a memory table against a bare HCRelationGetNext
//     loop over the same model.
//   - the evaluation job over 500, 5 000 and 50 000 rows of a model over
//     number fields that were never binned (every value distinct), taught
//     on the same rows: its time per row should not grow with the rows;
//   - the prediction job with a result table of one row per example over
//     such a model (the case prediction's work), at the same sizes;
//   - teaching such a model from 3 500, 10 500 and 35 000 rows against the
//     read of the same rows.
// Rows come from a fixed generator and are made once, outside the timing.
// Checksums: the evaluated rows counted in the summary (equal to the rows
// the prediction job wrote), the relations written (equal to those the
// bare loop read).
#include "hcevaluate.h"
#include "hcdiscovery.h"
#include "hcexample.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcpredict.h"
#include "hcstudy.h"
#include "hcunderstand.h"

#include "bench_study.h"
#include "../../../support/bench_rows.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr long kBeRows = 50000;
constexpr long kBeTeachRows = 3000;
constexpr long kBuTeachRows = 20000;
const char *const kBeFields[] = {"Rule", "Wide1", "Wide2", "Class"};

// Row i: the output follows Rule; the wide fields take up to `width`
// values each and do not matter.
std::vector<std::string> be_row(long i, uint32_t seed, unsigned width)
{
    using bench_rows::tag;
    const uint32_t x = bench_rows::mixed(i, seed);
    const unsigned rule = x % 3;
    return {tag('r', rule), tag('w', (x >> 8) % width), tag('v', (x >> 16) % width), tag('c', rule)};
}

// A study with the four fields.
struct BeStudy : BmStudy {
    explicit BeStudy(const char *name) : BmStudy(name, kBeFields) {}
    HCLogicalDataSource *table(const char *name, long rows, uint32_t seed, unsigned width)
    {
        return BmStudy::table(name, rows, [seed, width](long i) { return be_row(i, seed, width); });
    }
    HCModel *taughtModel(long rows, unsigned width)
    {
        return BmStudy::taughtModel(rows, [width](long i) { return be_row(i, 13, width); });
    }
};

// The number study (bench_rows::number_row).
struct BnStudy : BmStudy {
    explicit BnStudy(const char *name) : BmStudy(name, bench_rows::number_fields, bench_rows::number_numeric) {}
    HCLogicalDataSource *table(const char *name, long rows, uint32_t seed)
    {
        return BmStudy::table(name, rows, [seed](long i) { return bench_rows::number_row(i, seed); });
    }
    HCModel *taughtModel(long rows)
    {
        return BmStudy::taughtModel(rows, [](long i) { return bench_rows::number_row(i, 13); });
    }
};

long be_rows(HCLogicalDataSource *lds)
{
    HCOutputMask mask;
    lds->getMaskAll(mask);
    HCLogicalDataSourceIterator it(*lds, mask);
    if (it.open(HCLogicalDataSourceIterator::Read) != 0)
        return -1;
    HCExample ex;
    HCOutputMask bucket;
    long n = 0;
    while (it.getNext(ex, bucket) == 0)
        ++n;
    it.close();
    return n;
}

// The jobs of the benchmarks over a model and an input table, their
// result tables in memory.
HCJobEvaluate *be_evaluationJob(BmStudy &s, HCModel *model, HCLogicalDataSource *input)
{
    HCJobEvaluate *job = HCJobEvaluate::create();
    long id = -1;
    s.study.addJob(job, id);
    job->setModel(model);
    job->setInputLDS(input);
    job->setResultLDS(s.memory("result"));
    job->setSummaryLDS(s.memory("summary"));
    return job;
}

HCJobPredict *be_predictionJob(BmStudy &s, HCModel *model, HCLogicalDataSource *input, HCLogicalDataSource *result)
{
    HCJobPredict *job = HCJobPredict::create();
    long id = -1;
    s.study.addJob(job, id);
    job->setModel(model);
    job->setInputLDS(input);
    job->setResultLDS(result);
    return job;
}

// Runs the job once per iteration; a failed run ends the benchmark.
template <class Job> void be_runEach(benchmark::State &state, Job *job, const char *failure)
{
    for (auto _ : state)
        if (job->run() != 0) {
            state.SkipWithError(failure);
            break;
        }
}

// The rows the evaluation job counted, whatever their outcome.
long be_evaluated(HCJobEvaluate *job)
{
    long evaluated = 0;
    const HCEvtCriterionResultRWGVector &r = job->getCriterionResults();
    for (unsigned c = 0; c < r.length(); ++c)
        for (int k = 0; k < 4; ++k)
            evaluated += r(c).numbers[k];
    return evaluated;
}

void BM_EvaluationJob(benchmark::State &state)
{
    BeStudy s("evaluate");
    HCModel *model = s.taughtModel(kBeTeachRows, 4);
    if (!model) {
        state.SkipWithError("model not taught");
        return;
    }
    HCJobEvaluate *job = be_evaluationJob(s, model, s.table("input", kBeRows, 97, 4));
    be_runEach(state, job, "evaluation job failed");
    state.SetItemsProcessed(state.iterations() * kBeRows);
    state.counters["checksum"] = static_cast<double>(be_evaluated(job));
}

void BM_PredictionJobSameRows(benchmark::State &state)
{
    BeStudy s("predict");
    HCModel *model = s.taughtModel(kBeTeachRows, 4);
    if (!model) {
        state.SkipWithError("model not taught");
        return;
    }
    HCLogicalDataSource *result = s.memory("result");
    be_runEach(state, be_predictionJob(s, model, s.table("input", kBeRows, 97, 4), result), "prediction job failed");
    state.SetItemsProcessed(state.iterations() * kBeRows);
    state.counters["checksum"] = static_cast<double>(be_rows(result));
}

void BM_UnderstandingJob(benchmark::State &state)
{
    BeStudy s("understand");
    HCModel *model = s.taughtModel(kBuTeachRows, 5000);
    if (!model) {
        state.SkipWithError("model not taught");
        return;
    }
    HCJobUnderstand *job = HCJobUnderstand::create();
    long id = -1;
    s.study.addJob(job, id);
    job->setModel(model);
    HCLogicalDataSource *result = s.memory("relations");
    job->setResultLDS(result);
    be_runEach(state, job, "understanding job failed");
    long written = be_rows(result);
    state.SetItemsProcessed(state.iterations() * written);
    state.counters["checksum"] = static_cast<double>(written);
    state.counters["criteria"] = static_cast<double>(model->getCriteriaCount());
}

void BM_RelationGetNextBare(benchmark::State &state)
{
    BeStudy s("relations");
    HCModel *model = s.taughtModel(kBuTeachRows, 5000);
    if (!model || model->initFor(HC_TYPE_JOB_UNDERSTAND) != 0) {
        state.SkipWithError("model not taught");
        return;
    }
    long read = 0;
    for (auto _ : state) {
        HCContext *context = nullptr;
        if (HCContextOpen(&context, model->getHandle(), nullptr, nullptr, 0xF, 0) != 0) {
            state.SkipWithError("HCContextOpen failed");
            break;
        }
        HCContextSetNormalizeMode(context, 1);
        read = 0;
        HCRelationRecord r{};
        r.size = sizeof r;
        while (HCRelationGetNext(context, &r) == 0) {
            ++read;
            r = HCRelationRecord{};
            r.size = sizeof r;
        }
        HCContextClose(context);
    }
    model->closePLX();
    state.SetItemsProcessed(state.iterations() * read);
    state.counters["checksum"] = static_cast<double>(read);
}

void BM_EvaluationUnbinnedNumbers(benchmark::State &state)
{
    const long rows = state.range(0);
    BnStudy s("evaluate-numbers");
    HCModel *model = s.taughtModel(rows);
    if (!model) {
        state.SkipWithError("model not taught");
        return;
    }
    HCJobEvaluate *job = be_evaluationJob(s, model, s.table("input", rows, 97));
    be_runEach(state, job, "evaluation job failed");
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["checksum"] = static_cast<double>(be_evaluated(job));
}

void BM_PredictionUnbinnedNumbers(benchmark::State &state)
{
    const long rows = state.range(0);
    BnStudy s("predict-numbers");
    HCModel *model = s.taughtModel(rows);
    if (!model) {
        state.SkipWithError("model not taught");
        return;
    }
    HCLogicalDataSource *result = s.memory("result");
    be_runEach(state, be_predictionJob(s, model, s.table("input", rows, 97), result), "prediction job failed");
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["checksum"] = static_cast<double>(be_rows(result));
}

} // namespace

// Teaching a model over the number fields that were never binned, 3,500,
// 10,500 and 35,000 rows (the table made outside the timing), against the
// read of the same rows that the teaching's input pass makes: the time per
// row of the teaching should not grow with the rows. Checksums: the
// examples the model counts, the rows read.
void BM_TeachingUnbinnedNumbers(benchmark::State &state)
{
    const long rows = state.range(0);
    long examples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<BnStudy>("teach-numbers");
        HCModel *model = s->study.createModel();
        HCDiscoveryJob *teach = HCDiscoveryJob::create();
        long id = -1;
        s->study.addJob(teach, id);
        teach->setModel(model);
        teach->setInputLDS(s->table("teach", rows, 13));
        state.ResumeTiming();
        if (teach->run() != 0) {
            state.SkipWithError("teaching failed");
            break;
        }
        state.PauseTiming();
        examples = be_rows(s->study.getLDS("teach", 0));
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["rows"] = static_cast<double>(examples);
}

void BM_ReadUnbinnedRows(benchmark::State &state)
{
    const long rows = state.range(0);
    BnStudy s("read-numbers");
    HCLogicalDataSource *lds = s.table("teach", rows, 13);
    long n = 0;
    for (auto _ : state)
        n = be_rows(lds);
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["rows"] = static_cast<double>(n);
}

BENCHMARK(BM_TeachingUnbinnedNumbers)->Arg(3500)->Arg(10500)->Arg(35000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadUnbinnedRows)->Arg(3500)->Arg(10500)->Arg(35000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluationUnbinnedNumbers)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PredictionUnbinnedNumbers)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluationJob)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PredictionJobSameRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnderstandingJob)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelationGetNextBare)->Unit(benchmark::kMillisecond);
