// All cases over a field of 1,000 values, as the case prediction window
// predicts and shows them (one case per value, each case's predictions as a
// row of the results grid), against 1,000 predictCase calls made directly
// over the same cases. The model (taught from 3,000 rows of a fixed
// generator) and the case are made once, outside the timing. Checksums:
// the cases predicted and the grid rows (1,000 each), and the predictions
// the direct calls returned.
#include "hcpredictfill.h"

#include "hcascii.h"
#include "hcexample.h"
#include "hclds.h"
#include "hcmodelobj.h"

#include "../../classlib/study/bench_study.h"
#include "../../../support/bench_rows.h"

#include <benchmark/benchmark.h>

namespace {

constexpr long kBpValues = 1000;
const char *const kBpFields[] = {"Key", "Rule", "Noise", "Class"};

// Row i: Key takes every one of its 1,000 values three times; the class
// follows Rule.
std::vector<std::string> bp_row(long i) {
  using bench_rows::tag;
  const uint32_t x = bench_rows::stirred(i, 7);
  const unsigned rule = x % 3;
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

namespace {

// All cases over a number field that was never binned (every value
// distinct, the model taught on 500, 1,000 and 2,000 rows), each case
// explained into the window's explanation table as the window does, against
// the same cases predicted without explanation. Checksums: the cases and
// the explanation table's bytes and hash.
std::vector<std::string> bn_row(long i) { return bench_rows::number_row(i, 13); }

void BM_AllCasesUnbinned(benchmark::State &state) {
  BmStudy study{"unbinned", bench_rows::number_fields, bench_rows::number_numeric};
  HCModel *model = study.taughtModel(state.range(0), bn_row);
  HCStringArray keys;
  model->getFieldValueList(study.ids[0], keys, 0);
  HCExample example;
  example.add(HCValue(study.ids[0], "", ""));
  example.add(HCValue(study.ids[1], "", ""));
  example.add(HCValue(study.ids[2], "", ""));
  long why = -1;
  if (state.range(1)) {
    HCLogicalDataSource *lds = study.study.getLDS("_why_1", 1);
    lds->createOfType(HCDsr::Ascii);
    auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
    ascii->setFileName("_why_1.tmp");
    ascii->setSeparator("\t");
    ascii->setSkipFirstLine(1);
    model->createWhyLds(lds->getId());
    why = lds->getId();
  }
  long cases = 0;
  for (auto _ : state) {
    cases = hc_PredictAllCases(*model, example, 0, keys, why,
                               [](size_t, const std::string &, const std::vector<HcPredictionText> &) { return true; });
  }
  state.counters["cases"] = static_cast<double>(cases);
  if (why != -1) {
    FILE *f = fopen((study.dir + "/_why_1.tmp").c_str(), "rb");
    uint64_t h = 1469598103934665603ull;
    long bytes = 0;
    for (int c; f && (c = fgetc(f)) != EOF; ++bytes)
      h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    if (f)
      fclose(f);
    state.counters["why_bytes"] = static_cast<double>(bytes);
    state.counters["why_hash"] = static_cast<double>(h % 1000000007ull);
  }
}
BENCHMARK(BM_AllCasesUnbinned)
    ->ArgNames({"rows", "explained"})
    ->ArgsProduct({{500, 1000, 2000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
