// Three clustering iterations over a scored table of 10,000 rows, run by the
// clustering assistant (its names, remembered objects and field remapping,
// over its own study operations, the tasks run directly) against the same
// discovery and evaluation tasks with the same tab-separated result files
// set up and run by hand through the class library. The target is the assistant within 1.3 times the direct
// run. Fixed generator; each iteration builds a fresh study outside the
// timed part. The checksum is the number of rows of the last result table
// and the values that the last model predicted, summed by character.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "hcassist.h"
#include "hcassistops.h"
#include "hcassiststeps.h"
#include "hcdiscovery.h"
#include "hcevaluate.h"
#include "hcexample.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcsettings.h"
#include "hcstudy.h"

#include "bench_scratch.h"
#include "../../../support/bench_rows.h"

namespace {

const long kRows = 10000;
const int kIterations = 3;

/* A study in a scratch folder with the source fields A..D and the score
 * groups "Score_1", and the scored table "res_0.txt". */
struct BasStudy {
  std::string dir;
  HCAppSettings settings;
  std::unique_ptr<HCStudyManager> study;
  long fields[5] = {-1, -1, -1, -1, -1};

  BasStudy() {
    char tmpl[] = "/tmp/bench_hcassiststepsXXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "";
    study = std::make_unique<HCStudyManager>();
    study->setPath(RWCString((dir + "/").c_str()));
    study->setDefaultSettings(&settings);
    static const char *const names[5] = {"A", "B", "C", "D", "Score_1"};
    for (int k = 0; k < 5; ++k)
      study->getTopic()->generateStringField(fields[k], names[k], 1, HC_VIEW_SOURCE);
    HCLogicalDataSource *lds = study->getLDS("res_0.txt", 1);
    lds->createOfType(HCDsr::Memory);
    HCINT32Array map;
    for (long id : fields)
      map.insert(static_cast<INT32>(id));
    lds->setMapping(map);
    lds->createTable();
    HCLogicalDataSourceIterator it(*lds, 0);
    it.open(HCLogicalDataSourceIterator::Insert);
    for (long i = 0; i < kRows; ++i) {
      const uint32_t x = bench_rows::mixed(i, 11);
      int a = static_cast<int>(x % 5);
      const char *const tags[5] = {"a", "b", "c", "d", "Group_"};
      const unsigned values[5] = {static_cast<unsigned>(a), (x >> 8) % 3, (x >> 12) % 4,
                                  (static_cast<unsigned>(a) + (x >> 20) % 2) % 5, static_cast<unsigned>(a + 1)};
      std::string cells[5];
      for (int k = 0; k < 5; ++k) {
        cells[k] = tags[k];
        cells[k] += std::to_string(values[k]);
      }
      HCExample ex;
      for (int k = 0; k < 5; ++k)
        ex.add(HCValue(fields[k], cells[k].c_str(), ""));
      it.add(ex);
    }
    it.close();
    study->remember(lds, "res_0.txt");
  }
  ~BasStudy() {
    study->deleteObjects();
    study.reset();
    // The model and result files this benchmark's study wrote into its own
    // folder, then the folder; nothing outside it.
    bench_remove_scratch(dir, "/tmp/bench_hcassiststeps");
  }
  BasStudy(const BasStudy &) = delete;
  BasStudy &operator=(const BasStudy &) = delete;
};

HCStudyManager *bas_current = nullptr;

/* The assistant over its own study operations; its tasks run directly
 * (no running-task dialog in this benchmark). */
HCStudyManager *bas_active(void *) { return bas_current; }

void bas_install() {
  HcAssistantHost host;
  host.active_study = bas_active;
  hc_SetAssistantHost(&host);
  HcStepServices s;
  hc_UseAssistantOperations(s);
  hc_SetStepServices(&s);
}

/* Rows of the last result table and the character sum of its predicted
 * values. */
double bas_checksum(HCStudyManager &study, HCLogicalDataSource *last) {
  HCTopic *topic = study.getTopic();
  long predicted = topic->getFieldId("Predicted_Value");
  if (!last)
    return -1;
  HCLogicalDataSourceIterator it(*last, 0);
  if (it.open(HCLogicalDataSourceIterator::Read) != 0)
    return -1;
  double sum = 0;
  long rows = 0;
  HCExample ex;
  HCOutputMask bucket;
  while (it.getNext(ex, bucket) == 0) {
    ++rows;
    for (unsigned k = 0; k < ex.length(); ++k)
      if (ex.getFieldId(k) == predicted)
        for (const char *c = ex[k].getValue().data(); *c; ++c)
          sum += static_cast<unsigned char>(*c);
  }
  it.close();
  return rows * 1e6 + sum;
}

// The assistant: Iterate (1 .. 3) with the direct step services.
void BM_AssistantIterations(benchmark::State &state) {
  bas_install();
  double check = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<BasStudy>();
    bas_current = s->study.get();
    CClusteringAssistant a;
    state.ResumeTiming();
    for (int n = 1; n <= kIterations; ++n)
      if (a.Iterate(n) != 0) {
        state.SkipWithError("an iteration failed");
        return;
      }
    state.PauseTiming();
    check = bas_checksum(*s->study, dynamic_cast<HCLogicalDataSource *>(s->study->getRemembered("res_3.txt", 4)));
    bas_current = nullptr;
    s.reset();
    state.ResumeTiming();
  }
  hc_SetStepServices(nullptr);
  hc_SetAssistantHost(nullptr);
  state.SetItemsProcessed(state.iterations() * kRows * kIterations);
  state.counters["checksum"] = check;
}

// The same tasks by hand: for each iteration a model with its output, a
// discovery task over the previous result table, two result tables and an
// evaluation task; from the second on the previous groups and the
// predicted values remapped as the assistant does.
void BM_DirectIterations(benchmark::State &state) {
  double check = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<BasStudy>();
    HCStudyManager &study = *s->study;
    HCTopic *topic = study.getTopic();
    HCLogicalDataSource *input = study.getLDS("res_0.txt", 0);
    state.ResumeTiming();
    long output = s->fields[4];
    for (int n = 1; n <= kIterations; ++n) {
      if (n > 1) {
        long cluster = -1, previous = -1;
        topic->generateStringField(cluster, "Cluster", 1, HC_VIEW_INTERNAL);
        topic->setFieldUsage(cluster, HCUsageOutput);
        topic->generateStringField(previous, "ClusterPrev", 1, HC_VIEW_INTERNAL);
        topic->setFieldUsage(previous, HCUsageIgnored);
        long predicted = topic->getFieldId("Predicted_Value");
        HCINT32Array map;
        input->getMapping(map);
        for (unsigned i = 0; i < map.entries(); ++i)
          if (map(i) == cluster)
            map(i) = static_cast<INT32>(previous);
          else if (map(i) == predicted)
            map(i) = static_cast<INT32>(cluster);
        input->setMapping(map);
        output = cluster;
      }
      const std::string num = std::to_string(n);
      HCModel *model = study.getModel(("Model_" + num).c_str(), 1);
      model->setOutputField(output);
      HCOutputMask first;
      first.mask = 1;
      HCDiscoveryJob *disc = HCDiscoveryJob::create();
      long id = -1;
      study.addJob(disc, id);
      disc->setInputLDS(input, first);
      disc->setModel(model);
      disc->updateAll();
      HCLogicalDataSource *result = hc_NewResultTable(study, "res_" + num + ".txt");
      HCLogicalDataSource *summary = hc_NewResultTable(study, "sum_" + num);
      HCJobEvaluate *eval = HCJobEvaluate::create();
      study.addJob(eval, id);
      eval->setModel(model);
      eval->setInputLDS(input, first);
      eval->setResultLDS(result);
      eval->setSummaryLDS(summary);
      eval->updateAll();
      if (disc->run() != 0 || eval->run() != 0) {
        state.SkipWithError("a task failed");
        return;
      }
      input = result;
    }
    state.PauseTiming();
    check = bas_checksum(study, input);
    s.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kIterations);
  state.counters["checksum"] = check;
}

BENCHMARK(BM_DirectIterations)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AssistantIterations)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
