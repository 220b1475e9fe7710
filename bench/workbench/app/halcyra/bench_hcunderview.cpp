// The Understanding View's result table of 50,000 relations (500 outputs,
// 100 inputs each; fixed seed) read back sorted by output and impact, alone
// and followed by the fill of the result grid. Rows per second and a
// checksum of what was read and shown.
#include <benchmark/benchmark.h>

#include "hcunderview.h"

#include "hcexample.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcstudy.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include "../../../../tests/scratch_dir.h"

namespace {

// The row count is the product, 500 * 100 = 50,000. The input number also decides below which
// cells are filled and which stay empty.
constexpr int kUvOutputs = 500, kUvInputs = 100;

// scratch is declared first and so destroyed last, after the study that was given its folder as
// path.
struct UvBenchTable {
  ScratchDir scratch{"bench_uv"};
  std::string dir;
  HCStudyManager study;
  HCLogicalDataSource *lds = nullptr;
  // Worked out once by the constructor, so neither benchmark times it.
  HCINT32Array keys;

  UvBenchTable() {
    if (!scratch.ok())
      std::abort();
    dir = scratch.path();
    study.setPath(dir.c_str());
    HCTopic *topic = study.getTopic();
    static const char *const names[9] = {"Output", "Input", "Conjunction", "Frequency", "Occurrence",
                                         "Impact", "Required", "Type", "Differentiation"};
    HCINT32Array map;
    // The loop index is the column number: map(k) below gives the id of the field names[k], so the
    // names and the ex.add calls must keep one order. Columns 0, 1, 6 and 7 are text, the other
    // five are numbers.
    for (int i = 0; i < 9; ++i) {
      bool text = i <= 1 || i == 6 || i == 7;
      map.insert(static_cast<INT32>(
          topic->createField(names[i], HC_VIEW_INTERNAL, text ? HCFieldString : HCFieldNumber, HCUsageIgnored)));
    }
    lds = study.getLDS("relations", 1);
    lds->createOfType(HCDsr::Memory);
    lds->setMapping(map);
    lds->createTable();
    // Each row draws three numbers, for columns 3, 5 and 8 in that order. Adding, dropping or
    // moving a draw changes the values after it, and with them the sorted order.
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> pct(0.0, 100.0);
    HCLogicalDataSourceIterator it(*lds, 0);
    it.open(HCLogicalDataSourceIterator::Insert);
    char buf[64];
    for (int o = 0; o < kUvOutputs; ++o) {
      for (int i = 0; i < kUvInputs; ++i) {
        HCExample ex;
        ex.add(HCValue(map(0), ("Risk r" + std::to_string(o)).c_str(), ""));
        ex.add(HCValue(map(1), ("Age a" + std::to_string(i)).c_str(), ""));
        // Filled for i = 0, 7, ... 98, which is 15 of an output's 100 inputs, and empty for the
        // rest.
        ex.add(HCValue(map(2), i % 7 == 0 ? std::to_string(i).c_str() : "", ""));
        std::snprintf(buf, sizeof buf, "%.2lf", pct(rng));
        ex.add(HCValue(map(3), buf, ""));
        ex.add(HCValue(map(4), std::to_string(i * 3 % 97).c_str(), ""));
        // The cast drops the fraction, so 87.6 becomes "87" and inputs of one output can tie on
        // impact.
        ex.add(HCValue(map(5), std::to_string(static_cast<long>(pct(rng))).c_str(), ""));
        ex.add(HCValue(map(6), i % 5 == 0 ? "Yes" : i % 5 == 1 ? "Maybe" : "", ""));
        ex.add(HCValue(map(7), i % 3 == 0 ? "Specific" : "", ""));
        std::snprintf(buf, sizeof buf, "%.2lf", pct(rng));
        ex.add(HCValue(map(8), buf, ""));
        it.add(ex);
      }
    }
    it.close();
    const std::string sort[3] = {"1", "2", "3"};
    std::string message;
    hc_UvSortKeys(*topic, sort, keys, message);
  }
  // The body runs before the members are destroyed, so the study and its folder still exist here.
  ~UvBenchTable() {
    study.deleteObjects();
  }
};

UvBenchTable &uv_bench_table() {
  // Built on the first call, which each benchmark makes before its loop, so the inserts stay out
  // of the timing.
  static UvBenchTable t;
  return t;
}

void BM_UvSortedRead(benchmark::State &state) {
  UvBenchTable &t = uv_bench_table();
  double checksum = 0;
  size_t rows = 0;
  for (auto _ : state) {
    // A new vector for each pass, so its growth, the row copies and its release are part of the
    // time.
    std::vector<HcUvRow> read;
    hc_UvReadTable(*t.lds, t.keys, 1, [&](const HcUvRow &r) { read.push_back(r); }, nullptr);
    rows = read.size();
    // The character code of the first row's impact plus the length of the last row's input: "87"
    // and "Age a99" give 56 + 7 = 63. Rows in between do not affect it.
    checksum = static_cast<double>(read.front().cell[HC_UV_IMPACT][0] + read.back().cell[HC_UV_INPUT].size());
    benchmark::DoNotOptimize(read.data());
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["checksum"] = checksum;
}
BENCHMARK(BM_UvSortedRead)->Unit(benchmark::kMillisecond);

// Repeats the read of BM_UvSortedRead inside the loop, so the difference between the two times is
// the grid's share, its construction and destruction included.
void BM_UvSortedReadAndGridFill(benchmark::State &state) {
  UvBenchTable &t = uv_bench_table();
  double checksum = 0;
  size_t rows = 0;
  for (auto _ : state) {
    std::vector<HcUvRow> read;
    hc_UvReadTable(*t.lds, t.keys, 1, [&](const HcUvRow &r) { read.push_back(r); }, nullptr);
    GxGridCore grid;
    HcUvShow all;
    hc_UvFillResultGrid(grid, all, -1, hc_UvRowsOf(read));
    rows = grid.GetRowCount();
    // Rows are numbered from 1, so the row count is also the number of the last row.
    checksum = static_cast<double>(grid.GetValueRowCol(1, 5)[0] + grid.GetValueRowCol(grid.GetRowCount(), 2).size());
    benchmark::DoNotOptimize(grid.GetColCount());
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["checksum"] = checksum;
}
BENCHMARK(BM_UvSortedReadAndGridFill)->Unit(benchmark::kMillisecond);

} // namespace
