// The assistants' default binning over 200 number fields whose statistics
// an accountant counted from a 10,000-row table, against the class
// library's initBinStrategy called directly for the same fields with the
// same strategy and bin count. Target: the default binning within 1.2
// times the direct calls. The study and its counts are built once, with
// fixed values; each iteration bins every field again (force 1). Fields
// per second are reported, and the sum of every field's bin limits as a
// check that both sides give the same bins.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "hcaccountant.h"
#include "hcassist.h"
#include "hcfield.h"
#include "hcsettings.h"
#include "hcstatiter.h"
#include "hcstudy.h"

namespace {

constexpr int kFields = 200;
constexpr long kRows = 10000;

struct BabStudy {
  HCAppSettings settings;
  HCStudyManager study;
  HCAccountant *acc = nullptr;
  std::vector<long> ids;
  BabStudy() {
    study.setDefaultSettings(&settings);
    HCTopic *topic = study.getTopic();
    for (int f = 0; f < kFields; ++f) {
      long id = -1;
      std::string name = "n";
      name += std::to_string(f);
      topic->generateNumericField(id, name.c_str(), 1, HC_VIEW_SOURCE);
      ids.push_back(id);
    }
    acc = HCAccountant::create();
    long id = -1;
    study.addAccountant(acc, id);
    acc->setOutputFieldId(-1);
    HCINT32Array map;
    for (long fid : ids)
      map.insert(static_cast<INT32>(fid));
    acc->setFields(map, 0);
    // Fixed values: field f of row r is a spread of a few hundred numbers.
    for (long r = 0; r < kRows; ++r) {
      HCExample ex;
      for (int f = 0; f < kFields; ++f) {
        unsigned x = static_cast<unsigned>(r) * 2654435761u + static_cast<unsigned>(f) * 40503u;
        ex.add(HCValue(ids[static_cast<size_t>(f)], std::to_string((x >> 7) % (200 + f)).c_str(), ""));
      }
      acc->addExample(ex, 1);
    }
  }
  ~BabStudy() { study.deleteObjects(); }
  HCField *field(long id) {
    HCField *out = nullptr;
    study.getTopic()->getField(id, out);
    return out;
  }
  double limit_sum() {
    double sum = 0;
    for (long id : ids) {
      HCBinner *b = field(id)->getBinner();
      if (!b)
        continue;
      for (short i = 0; i <= b->getBinsNumber(); ++i) {
        double value = 0;
        HCLimitIncluded side = 0;
        b->getLimit(i, value, side);
        sum += value;
      }
    }
    return sum;
  }
};

BabStudy &bab_study() {
  static BabStudy s;
  return s;
}

HCStudyManager *bab_active(void *) { return &bab_study().study; }

void BM_InitBinStrategyDirect(benchmark::State &state) {
  BabStudy &s = bab_study();
  for (auto _ : state) {
    for (long id : s.ids) {
      HCField *f = s.field(id);
      HCStatIterator it;
      it.initialize();
      it.setField(f);
      it.setAccountant(s.acc);
      it.setStudy(&s.study);
      it.setBeforeBinning(1, 1);
      benchmark::DoNotOptimize(f->initBinStrategy("Equidistributed", "", 5, &it));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFields);
  state.counters["limit_sum"] = s.limit_sum();
}

void BM_ApplyDefaultBinning(benchmark::State &state) {
  BabStudy &s = bab_study();
  HcAssistantHost host;
  host.active_study = bab_active;
  hc_SetAssistantHost(&host);
  CClassificationAssistant assistant;
  for (auto _ : state)
    assistant.ApplyDefaultBinning("", "", 0, 1);
  hc_SetAssistantHost(nullptr);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFields);
  state.counters["limit_sum"] = s.limit_sum();
}

} // namespace

BENCHMARK(BM_InitBinStrategyDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyDefaultBinning)->Unit(benchmark::kMillisecond);
