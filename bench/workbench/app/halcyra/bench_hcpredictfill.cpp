// All cases over a field of 1,000 values, as the case prediction window
// predicts and shows them (one case per value, each case's predictions as a
// row of the results grid), against 1,000 predictCase calls made directly
// over the same cases. The model (taught from 3,000 rows of a fixed
// generator) and the case are made once, outside the timing. Checksums:
// the cases predicted and the grid rows (1,000 each), and the predictions
// the direct calls returned.
#include "hcpredictfill.h"

#include "hcexample.h"
#include "hcmodelobj.h"

#include "../../classlib/study/bench_study.h"

#include <benchmark/benchmark.h>

namespace {

constexpr long kBpValues = 1000;
const char *const kBpFields[] = {"Key", "Rule", "Noise", "Class"};

// Row i: Key takes every one of its 1,000 values three times; the class
// follows Rule.
std::vector<std::string> bp_row(long i) {
  uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 7u;
  x ^= x >> 15;
  unsigned rule = x % 3;
  auto tag = [](char c, long n) {
    std::string s(1, c);
    s += std::to_string(n);
    return s;
  };
  return {tag('k', i % kBpValues), tag('r', rule), tag('n', (x >> 8) % 2), tag('c', rule)};
}

struct BpModel {
  BmStudy study{"predict", kBpFields};
  HCModel *model = nullptr;
  HCStringArray keys;
  HCExample example; // Key, Rule, Noise: Key set per case, the rest known
  BpModel() {
    model = study.taughtModel(3 * kBpValues, bp_row);
    if (model)
      model->getFieldValueList(study.ids[0], keys, 0);
    example.add(HCValue(study.ids[0], "", ""));
    example.add(HCValue(study.ids[1], "r1", ""));
    example.add(HCValue(study.ids[2], "", ""));
  }
};

BpModel &bp_model() {
  static BpModel m;
  return m;
}

void BM_PredictCaseDirectly(benchmark::State &state) {
  BpModel &m = bp_model();
  size_t predictions = 0;
  for (auto _ : state) {
    predictions = 0;
    HCPredictionRWGOrderedVector out;
    for (unsigned i = 0; i < m.keys.length(); ++i) {
      m.example[0].setValue(m.keys[i]);
      out.clear();
      m.model->predictCase(m.example, out, -1, i + 1);
      predictions += out.entries();
    }
    benchmark::DoNotOptimize(predictions);
  }
  state.counters["cases"] = m.keys.length();
  state.counters["predictions"] = static_cast<double>(predictions);
}
BENCHMARK(BM_PredictCaseDirectly)->Unit(benchmark::kMillisecond);

void BM_AllCasesIntoTheResultsGrid(benchmark::State &state) {
  BpModel &m = bp_model();
  long cases = 0;
  GXROWCOL rows = 0;
  for (auto _ : state) {
    GxGridCore grid;
    cases = hc_PredictAllCases(*m.model, m.example, 0, m.keys, -1,
                               [&grid](size_t i, const std::string &v, const std::vector<HcPredictionText> &texts) {
                                 hc_FillPredictionRow(grid, static_cast<GXROWCOL>(i + 1), texts);
                                 grid.SetValueRange(GxRange::Cell(static_cast<GXROWCOL>(i + 1), 0), v);
                                 return true;
                               });
    rows = grid.GetRowCount();
  }
  state.counters["cases"] = static_cast<double>(cases);
  state.counters["grid_rows"] = rows;
}
BENCHMARK(BM_AllCasesIntoTheResultsGrid)->Unit(benchmark::kMillisecond);

} // namespace
