// An assistant's statistics collection over three tables of 10,000 rows
// (the model's three discovery tasks each give a statistics task, found by
// its accountant and table, run after the accountant forgot what it held)
// against the same three statistics tasks run directly after the same
// forgetting. The study, its tables and the tasks are made once, outside
// the timing; the tasks run on the calling thread in both (no running-task
// dialog). Checksums: the rows the statistics tasks handled (30,000) and
// the output values the accountant holds (3).
#include "hcassist.h"
#include "hcassistops.h"

#include "hcaccountant.h"
#include "hcassistant.h"
#include "hcjob.h"

#include "../../classlib/study/bench_study.h"
#include "../../../support/bench_rows.h"

#include <benchmark/benchmark.h>

namespace {

constexpr long kAoRows = 10000;
const char *const kAoFields[] = {"Make", "Size", "Colour", "Class"};

// Row i: the class follows the make; size and colour are noise.
std::vector<std::string> ao_row(long i) {
  using bench_rows::tag;
  const uint32_t x = bench_rows::stirred(i, 7);
  const unsigned make = x % 3;
  return {tag('m', make), tag('s', (x >> 8) % 5), tag('c', (x >> 16) % 7), tag('k', make)};
}

HCStudyManager *ao_active(void *ctx) { return static_cast<HCStudyManager *>(ctx); }

struct AoStudy {
  BmStudy bm{"assistops", kAoFields};
  CClassificationAssistant assistant;
  std::vector<HCJobAccountant *> statistics;
  HCAccountant *accountant = nullptr;

  AoStudy() {
    HcAssistantHost host;
    host.active_study = ao_active;
    host.context = &bm.study;
    hc_SetAssistantHost(&host);
    hc_SetAssistantOpsHost(nullptr); // tasks run here, without a dialog
    static const char *const tables[3] = {"North", "South", "West"};
    HCModel *model = assistant.GetOrCreateModel("Model_0");
    model->setOutputField(bm.ids[3]);
    for (const char *name : tables) {
      HCLogicalDataSource *t = bm.table(name, kAoRows, ao_row);
      bm.study.remember(t->getId(), name);
      HCJob *discovery = assistant.CreateDiscoveryJob(std::string("Disc_") + name, name, "Model_0");
      statistics.push_back(assistant.GetOrCreateStatisticsJob(discovery));
    }
    accountant = assistant.GetOrCreateAccountant("Default");
    // The accountant's output field as the collection sets it.
    accountant->setOutputFieldId(bm.ids[3]);
  }
};

AoStudy &ao_study() {
  static AoStudy s;
  return s;
}

void ao_checksums(benchmark::State &state, AoStudy &s) {
  unsigned long rows = 0;
  for (HCJobAccountant *job : s.statistics) {
    unsigned long handled = 0;
    job->getProgress(&handled, nullptr);
    rows += handled;
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["outputs"] = static_cast<double>(s.accountant->distinctOutputValues());
  state.SetItemsProcessed(state.iterations() * 3 * kAoRows);
}

void BM_CollectStatistics(benchmark::State &state) {
  AoStudy &s = ao_study();
  for (auto _ : state)
    s.assistant.CollectStatistics("Model_0");
  ao_checksums(state, s);
}

void BM_StatisticsTasksDirectly(benchmark::State &state) {
  AoStudy &s = ao_study();
  for (auto _ : state) {
    s.accountant->forgetEverything();
    for (HCJobAccountant *job : s.statistics)
      benchmark::DoNotOptimize(job->run());
  }
  ao_checksums(state, s);
}

} // namespace

BENCHMARK(BM_StatisticsTasksDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectStatistics)->Unit(benchmark::kMillisecond);
