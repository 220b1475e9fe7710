// A whole import through the entry's requests: 10,000 rows of 10 columns
// (two of them texts) allocated and filled into the host's blocks by the
// import request, against the connection's own GetCellData loop over the
// same result. The result comes from the benchmarks' own automation objects
// (fixed seed, built once outside the timed loops); the dialog step is the
// benchmark's (the user's OK with the data ready). The host's release of
// every block is outside the time. Each run reports cells per second and a
// checksum of the cells, the same for both.
#include "appframe.h"
#include "dssdata.h"
#include "dssentry.h"

#include "wbench_result.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const long be_rows = 10000;
const long be_columns = 10;

CDssData *be_connection() { return wb_connection(be_rows, be_columns); }

long be_ok(CDssData *, HWND, void *) { return 0; }

void be_free_text(const DSSFIELD &f) {
  if (f.text) {
    ::GlobalUnlock(f.text);
    ::GlobalFree(f.text);
  }
}

void BM_ImportThroughEntry(benchmark::State &state) {
  CDssData *d = be_connection();
  CDssRequestHandler handler(d);
  CDssRequestRouter router(&handler);
  handler.SetImportDialog(be_ok, nullptr);
  uint64_t sum = 0;
  long failed = 0;
  for (auto _ : state) {
    d->m_bDataReady = TRUE;
    DSSPARAMS p = {};
    p.request = DSS_REQ_IMPORT | DSS_SUB_DIALOG;
    router.Run(&p);
    state.PauseTiming();
    failed += p.result != 0 || p.rowCount != be_rows || p.columnCount != be_columns;
    sum = 0;
    const DSSROW *rows = static_cast<const DSSROW *>(p.rows.address);
    const DWORD *types = static_cast<const DWORD *>(p.columnTypes.address);
    for (DWORD i = 0; rows && types && i < p.rowCount; i++) {
      DSSFIELD *cells = static_cast<DSSFIELD *>(rows[i].cells.address);
      for (DWORD j = 0; cells && j < p.columnCount; j++) {
        sum = wb_fold(sum, static_cast<long>(types[j]), cells[j]);
        be_free_text(cells[j]);
      }
      GlblFree(const_cast<GLBLMEM *>(&rows[i].cells));
    }
    GLBLMEM *records[] = {&p.userIds[0], &p.userIds[1], &p.userIds[2], &p.passwords[0], &p.passwords[1],
                          &p.passwords[2], &p.project, &p.report, &p.templ, &p.filter, &p.rows,
                          &p.columnTypes, &p.columnNames};
    for (GLBLMEM *r : records)
      GlblFree(r);
    state.ResumeTiming();
  }
  if (failed)
    state.SkipWithError("the import failed");
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(be_rows * be_columns), benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel("checksum " + std::to_string(sum));
}

void BM_GetCellDataLoop(benchmark::State &state) {
  CDssData *d = be_connection();
  GLBLMEM types = {};
  d->GetColumnTypes(&types);
  const DWORD *type = static_cast<const DWORD *>(types.address);
  std::vector<DSSFIELD> cells(static_cast<size_t>(be_rows * be_columns));
  uint64_t sum = 0;
  long failed = 0;
  for (auto _ : state) {
    for (long r = 0; r < be_rows; r++)
      for (long c = 0; c < be_columns; c++)
        failed += d->GetCellData(r, c, static_cast<int>(type[c]), &cells[static_cast<size_t>(r * be_columns + c)]);
    state.PauseTiming();
    sum = 0;
    for (long r = 0; r < be_rows; r++)
      for (long c = 0; c < be_columns; c++) {
        DSSFIELD &f = cells[static_cast<size_t>(r * be_columns + c)];
        sum = wb_fold(sum, static_cast<long>(type[c]), f);
        be_free_text(f);
      }
    state.ResumeTiming();
  }
  if (failed)
    state.SkipWithError("cells failed");
  GlblFree(&types);
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(be_rows * be_columns), benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel("checksum " + std::to_string(sum));
}

BENCHMARK(BM_GetCellDataLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportThroughEntry)->Unit(benchmark::kMillisecond);

} // namespace
