// A discovery task over 100,000 rows run through the running-task dialog
// against the same task's run called directly. Both time the run alone,
// from its first row to its return (the dialog starts it at its first
// timer tick, 750 ms after it opens; that wait is reported apart as
// dialog_wait_ms). Each iteration teaches a new model on the same table,
// built once outside the timing; rows per second are reported, and the
// number of models that learnt something as a checksum.
#include <benchmark/benchmark.h>

#include "hcrunning.h"

#include "../../../../tests/workbench/app/halcyra/task_study.h"

#include <chrono>
#include <cstdlib>

namespace {

using tb_clock = std::chrono::steady_clock;

constexpr long kTbRows = 100000;

// The study lives to the end of the process (its objects are not taken
// apart at exit); only its scratch folder is removed then.
TsStudy *tb_made = nullptr;
void tb_remove_folder() {
  if (tb_made && !tb_made->root.empty())
    TsStudy::remove_tree(tb_made->root);
}

TsStudy &tb_study() {
  if (!tb_made) {
    tb_made = new TsStudy;
    tb_made->table("Cars", kTbRows);
    std::atexit(tb_remove_folder);
  }
  return *tb_made;
}

tb_clock::time_point tb_first_row, tb_last_row;
void tb_callback(long, short, long rows, char *, char *) {
  if (rows == 1)
    tb_first_row = tb_clock::now();
  if (rows == kTbRows)
    tb_last_row = tb_clock::now();
}

// A new discovery task of the study on the table; the model it teaches.
HCDiscoveryJob *tb_job(HCModel **model) {
  TsStudy &s = tb_study();
  HCDiscoveryJob *job = s.discovery(s.study.getLDS("Cars", 0), model);
  job->setStatusCallback(tb_callback);
  return job;
}

void tb_finish(benchmark::State &state, long ok) {
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kTbRows) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
  state.counters["runs_ok"] = static_cast<double>(ok);
}

void tb_direct(benchmark::State &state) {
  long ok = 0;
  for (auto _ : state) {
    HCModel *model = nullptr;
    HCDiscoveryJob *job = tb_job(&model);
    long rc = job->run();
    auto end = tb_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - tb_first_row).count());
    ok += rc == 0 && job->getStatus() == JobDone;
  }
  tb_finish(state, ok);
}

void tb_dialog(benchmark::State &state) {
  long ok = 0;
  double waited = 0, closing = 0;
  for (auto _ : state) {
    HCModel *model = nullptr;
    HCDiscoveryJob *job = tb_job(&model);
    CRunningTaskDlg dlg(nullptr);
    dlg.m_pJob = job;
    auto opened = tb_clock::now();
    dlg.DoModal();
    auto end = tb_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - tb_first_row).count());
    waited += std::chrono::duration<double, std::milli>(tb_first_row - opened).count();
    closing += std::chrono::duration<double, std::milli>(end - tb_last_row).count();
    ok += dlg.m_lResult == 0 && job->getStatus() == JobDone;
  }
  tb_finish(state, ok);
  state.counters["dialog_wait_ms"] = waited / static_cast<double>(state.iterations());
  state.counters["closing_ms"] = closing / static_cast<double>(state.iterations());
}

BENCHMARK(tb_direct)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(tb_dialog)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

} // namespace
