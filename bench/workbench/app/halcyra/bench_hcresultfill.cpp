// Filling the evaluation results window's grid and chart from an
// evaluation summary of 500 criteria and its totals row (a memory table in
// the job's ten-column layout), against reading the same summary through
// the iterator alone; and the grid component's own share: 501 rows of ten
// cells. The summary is made once, outside the timing.
// Checksums: the grid rows filled (501) and the chart points (500), and the
// bytes the bare read saw.
#include "hcresultfill.h"

#include "hcexample.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcstudy.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include "../../../../tests/scratch_dir.h"

namespace {

constexpr long kBrCriteria = 500;

// A study with the summary's ten text fields and a summary of kBrCriteria
// rows and the totals.
struct BrSummary {
  ScratchDir scratch{"bench_rv"};
  std::string dir;
  HCStudyManager study;
  HCLogicalDataSource *lds = nullptr;

  BrSummary() {
    if (!scratch.ok())
      std::abort();
    dir = scratch / "study";
    std::filesystem::create_directories(dir);
    study.setPath(dir.c_str());
    HCTopic *topic = study.getTopic();
    HCINT32Array map;
    long ids[HC_EVAL_COLUMNS];
    for (int k = 0; k < HC_EVAL_COLUMNS; ++k) {
      topic->generateStringField(ids[k], ("c" + std::to_string(k)).c_str(), 1, HC_VIEW_SOURCE);
      map.insert(static_cast<INT32>(ids[k]));
    }
    lds = study.getLDS("summary", 1);
    lds->createOfType(HCDsr::Memory);
    lds->setMapping(map);
    lds->createTable();
    HCLogicalDataSourceIterator it(*lds, 0);
    it.open(HCLogicalDataSourceIterator::Insert);
    long sums[4] = {0, 0, 0, 0};
    for (long i = 0; i <= kBrCriteria; ++i) {
      long counts[4];
      for (int k = 0; k < 4; ++k)
        counts[k] = i < kBrCriteria ? (i * 7 + k * 13) % 50 : sums[k];
      long total = counts[0] + counts[1] + counts[2] + counts[3];
      HCExample ex;
      ex.add(HCValue(ids[0], i < kBrCriteria ? ("Class:v" + std::to_string(i)).c_str() : "Class", ""));
      for (int k = 0; k < 4; ++k) {
        char pct[32];
        std::snprintf(pct, sizeof pct, "%.2lf", total ? counts[k] * 100.0 / total : 0.0);
        ex.add(HCValue(ids[1 + 2 * k], std::to_string(counts[k]).c_str(), ""));
        ex.add(HCValue(ids[2 + 2 * k], pct, ""));
        sums[k] += i < kBrCriteria ? counts[k] : 0;
      }
      ex.add(HCValue(ids[9], std::to_string(total).c_str(), ""));
      it.add(ex);
    }
    it.close();
  }
  ~BrSummary() {
    study.deleteObjects();
  }
};

BrSummary &br_summary() {
  static BrSummary summary;
  return summary;
}

// The baseline: every row's values read through the iterator.
void BM_ReadSummaryThroughIterator(benchmark::State &state) {
  BrSummary &s = br_summary();
  size_t bytes = 0;
  for (auto _ : state) {
    HCOutputMask mask;
    s.lds->getMaskAll(mask);
    HCLogicalDataSourceIterator it(*s.lds, mask);
    it.open(HCLogicalDataSourceIterator::Read);
    HCExample ex;
    HCOutputMask bucket;
    bytes = 0;
    while (it.getNext(ex, bucket) == 0)
      for (unsigned i = 0; i < ex.length(); ++i)
        bytes += ex[i].getValue().length();
    it.close();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes_read"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * (kBrCriteria + 1));
}
BENCHMARK(BM_ReadSummaryThroughIterator)->Unit(benchmark::kMicrosecond);

// The window's fill: the same read, the grid and the chart.
void BM_FillEvaluationView(benchmark::State &state) {
  BrSummary &s = br_summary();
  XrtHandle chart = XrtCreate();
  hc_SetupResultChart(chart);
  long rows = 0;
  int points = 0;
  for (auto _ : state) {
    HCOutputMask mask;
    s.lds->getMaskAll(mask);
    HCLogicalDataSourceIterator it(*s.lds, mask);
    GxGridCore grid;
    HcEvalChart filled;
    rows = hc_FillEvaluationFrom(it, "Class", grid, filled);
    hc_ApplyEvaluationChart(chart, filled);
    points = XrtDataGetNPoints(filled.data, 0);
    XrtSetValues(chart, XRTN_DATA, static_cast<XrtData *>(nullptr), 0);
    XrtDataDestroy(filled.data);
  }
  XrtDestroy(chart);
  state.counters["grid_rows"] = static_cast<double>(rows);
  state.counters["chart_points"] = points;
  state.SetItemsProcessed(state.iterations() * (kBrCriteria + 1));
}
BENCHMARK(BM_FillEvaluationView)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The grid component alone: 501 rows of ten cells made one row at a time,
// and the rows without their cells.
void BM_GridRowsAndCells(benchmark::State &state) {
  const std::string v = "12.34%";
  for (auto _ : state) {
    GxGridCore grid;
    grid.SetColCount(HC_EVAL_COLUMNS - 1);
    for (GXROWCOL r = 1; r <= kBrCriteria + 1; ++r) {
      grid.SetRowCount(r);
      for (GXROWCOL c = 0; c < HC_EVAL_COLUMNS; ++c)
        grid.SetValueRange(GxRange::Cell(r, c), v);
    }
    benchmark::DoNotOptimize(grid.GetRowCount());
  }
}
BENCHMARK(BM_GridRowsAndCells)->Unit(benchmark::kMicrosecond);

void BM_GridRowsOnly(benchmark::State &state) {
  for (auto _ : state) {
    GxGridCore grid;
    grid.SetColCount(HC_EVAL_COLUMNS - 1);
    for (GXROWCOL r = 1; r <= kBrCriteria + 1; ++r)
      grid.SetRowCount(r);
    benchmark::DoNotOptimize(grid.GetRowCount());
  }
}
BENCHMARK(BM_GridRowsOnly)->Unit(benchmark::kMicrosecond);

} // namespace
