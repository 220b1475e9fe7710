// A job's run loop over a memory table of 1,000,000 rows (progress, yield,
// callback and abort poll per row, plus the look-ups and the timing log of
// the run) beside a bare iterator loop over the same table with the same
// mask, in the same run; and the run loop with a status callback that does
// nothing. Every loop sums the length of the first value, printed as the
// checksum, so the loops are shown to see the same rows.

#include "hcfield.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcmemory.h"
#include "hcstudy.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr long JOB_ROWS = 1000000;
constexpr unsigned short JOB_MASK = 1; // the first of two outputs

// The work of the run loop: the same sum as the bare loop.
struct JobBenchSum : HCJobWork {
    unsigned long checksum = 0;
    long row(HCExample &ex, const HCOutputMask &bucket) override
    {
        checksum += bucket.mask + ex[0].getValue().length();
        return 0;
    }
};

class JobBenchJob : public HCJob {
public:
    static JobBenchJob *create()
    {
        auto *j = new JobBenchJob();
        j->makeSafeForDelete();
        return j;
    }
    ~JobBenchJob() override { stopWorker(); }
    void handleNotification(long, short) override {}
    long getObjectType() const override { return HC_TYPE_JOB_PREDICT; }
    unsigned short getObjectVersion() const override { return 2; }
    long prepareForExecution() override { return 0; }
    long run() override
    {
        sum = JobBenchSum();
        return runShared(sum);
    }
    JobBenchSum sum;
};

void job_benchNothing(long, short, long, char *, char *) {}

// One study with the table, built once: three columns, rows split 0.7/0.3
// with a fixed seed.
struct JobBenchStudy {
    HCStudyManager study;
    HCLogicalDataSource *lds = nullptr;
    JobBenchJob *job = nullptr;
    JobBenchStudy()
    {
        HCTopic *topic = study.getTopic();
        HCINT32Array map;
        for (const char *name : {"id", "region", "score"}) {
            long id = -1;
            topic->generateStringField(id, name, 1, HC_VIEW_SOURCE);
            map.insert(static_cast<INT32>(id));
        }
        lds = study.getLDS("rows", 1);
        lds->createOfType(HCDsr::Memory);
        lds->setMapping(map);
        lds->createTable();
        HCSampleArray ratios;
        ratios.setAt(0, 0.7);
        ratios.add(0.3);
        lds->setOutputs(ratios);
        lds->setSeed(20261217);
        // Room for every row first: the table grows by a fixed step.
        static_cast<HCMemoryDsr *>(lds->getPhysicalSource())->rows().resize(JOB_ROWS);
        static const char *regions[] = {"North", "South", "East", "West"};
        HCLogicalDataSourceIterator it(*lds, 0);
        it.open(1);
        for (long i = 0; i < JOB_ROWS; ++i) {
            HCExample ex;
            ex.add(HCValue(map(0), std::to_string(i).c_str(), ""));
            ex.add(HCValue(map(1), regions[i % 4], ""));
            ex.add(HCValue(map(2), std::to_string(i % 997).c_str(), ""));
            it.add(ex);
        }
        it.close();
        job = JobBenchJob::create();
        long id = -1;
        study.addJob(job, id);
        HCOutputMask mask{JOB_MASK};
        job->setInputLDS(lds, mask);
    }
};

JobBenchStudy &job_benchStudy()
{
    static JobBenchStudy *s = new JobBenchStudy(); // kept to the end of the run
    return *s;
}

void BM_BareIteratorLoop(benchmark::State &state)
{
    JobBenchStudy &s = job_benchStudy();
    unsigned long checksum = 0;
    long rows = 0;
    for (auto _ : state) {
        HCOutputMask mask{JOB_MASK};
        HCLogicalDataSourceIterator it(*s.lds, mask);
        if (it.open(0) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        HCExample ex;
        HCOutputMask bucket;
        checksum = 0;
        rows = 0;
        while (it.getNext(ex, bucket) == 0) {
            ++rows;
            checksum += bucket.mask + ex[0].getValue().length();
        }
        it.close();
        benchmark::DoNotOptimize(checksum);
    }
    state.SetItemsProcessed(state.iterations() * JOB_ROWS);
    state.counters["returned"] = static_cast<double>(rows);
    state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_BareIteratorLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void job_benchRun(benchmark::State &state, HCJobStatusCallback callback)
{
    JobBenchStudy &s = job_benchStudy();
    s.job->setStatusCallback(callback);
    unsigned long rows = 0;
    for (auto _ : state) {
        if (s.job->run() != 0) {
            state.SkipWithError("run failed");
            return;
        }
        benchmark::DoNotOptimize(s.job->sum.checksum);
    }
    s.job->getProgress(&rows, nullptr);
    s.job->setStatusCallback(nullptr);
    state.SetItemsProcessed(state.iterations() * JOB_ROWS);
    state.counters["returned"] = static_cast<double>(rows);
    state.counters["checksum"] = static_cast<double>(s.job->sum.checksum);
}

void BM_JobRunLoop(benchmark::State &state) { job_benchRun(state, nullptr); }
BENCHMARK(BM_JobRunLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JobRunLoopWithCallback(benchmark::State &state) { job_benchRun(state, job_benchNothing); }
BENCHMARK(BM_JobRunLoopWithCallback)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
