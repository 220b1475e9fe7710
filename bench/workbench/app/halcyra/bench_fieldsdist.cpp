// The field editor's distribution rows of a number field of 1,000 distinct
// values (one record each), against walking the same statistics iterator
// alone over the same steps: the share the rows' texts and percentages add.
// Also a string field given 1,000 texts, of which its accountant keeps 512
// (the rest count as "-Others-"). The statistics are collected once,
// outside the timing; each run binds the iterator again, as the editor does.
// Checksums: the records counted (1,000 each run) and the rows made.
#include "hcfieldsedit.h"

#include "../../../../tests/workbench/app/halcyra/fields_study.h"

#include "hcstatiter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kFdValues = 1000;

struct FdBenchStudy {
  FsStudy fs;
  FdBenchStudy() {
    for (int i = 0; i < kFdValues; ++i)
      fs.add(std::to_string(i * 3 + 1), "city" + std::to_string(i), i % 2 ? "a" : "b");
  }
};

FsStudy &fd_bench_study() {
  static FdBenchStudy study; // its scratch folder goes at exit
  return study.fs;
}

HCField *fd_bench_field(FsStudy &fs, bool numeric) { return numeric ? fs.incomeField : fs.cityField; }

void BM_FdDistributionRows(benchmark::State &state) {
  FsStudy &fs = fd_bench_study();
  HCField *field = fd_bench_field(fs, state.range(0) != 0);
  HCStatIterator it;
  long records = 0, rows = 0;
  for (auto _ : state) {
    hc_PrepareStatIterator(it, field, fs.accountant, &fs.study);
    HcDistribution d = hc_DistributionRows(it, *field, false, false);
    rows = static_cast<long>(d.rows.size());
    records = 0;
    for (const HcDistRow &r : d.rows)
      records += r.records;
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(state.iterations() * kFdValues);
  state.counters["records"] = static_cast<double>(records);
  state.counters["rows"] = static_cast<double>(rows);
}

// The baseline: the same binding and view, then every step read.
void BM_FdIteratorWalk(benchmark::State &state) {
  FsStudy &fs = fd_bench_study();
  const bool numeric = state.range(0) != 0;
  HCField *field = fd_bench_field(fs, numeric);
  HCStatIterator it;
  long records = 0, rows = 0;
  for (auto _ : state) {
    hc_PrepareStatIterator(it, field, fs.accountant, &fs.study);
    it.setBeforeBinning(1, 0);
    if (numeric)
      it.beNumeric();
    else
      it.beString();
    it.reset();
    RWCString label;
    long count = 0;
    int approximate = 0;
    records = rows = 0;
    while (it.getNext(label, count, approximate)) {
      records += count;
      ++rows;
    }
    benchmark::DoNotOptimize(records);
  }
  state.SetItemsProcessed(state.iterations() * kFdValues);
  state.counters["records"] = static_cast<double>(records);
  state.counters["rows"] = static_cast<double>(rows);
}

} // namespace

BENCHMARK(BM_FdIteratorWalk)->Arg(1)->Arg(0)->ArgName("numeric");
BENCHMARK(BM_FdDistributionRows)->Arg(1)->Arg(0)->ArgName("numeric");
