// Tree printing under Wine: a 2,000-node tree printed to a PostScript file
// through the test set-up's printer on "FILE:" against the same tree drawn
// into a clipboard metafile (the baseline), and the print with text through
// scaled bitmaps against the print with direct text. The print with the
// driver's spooler writes made one by one shows what gathering them saves;
// its file must be the same, byte for byte (counter "same_file"). Each iteration makes
// and destroys the renderers as the print and copy commands do. Both sides
// draw the same picture (no legend, no category colours) of the same tree,
// each after one untimed run.
#include "../../tests/ps/native_png.h"

#include <benchmark/benchmark.h>

#include "../../tests/ps/print_fixture.h"
#include "../../tests/support/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct bench_env {
  prt_fix::tree_window w;
  std::unique_ptr<trt::synth_tree> tree;
  std::string output;
  bool ok = false;
};
bench_env *env;

bench_env &setup() {
  if (env)
    return *env;
  env = new bench_env;
  // A console program: the window class that WinMain would register. (Its
  // platform flags stay unset, so that the benchmark's output is not sent
  // away; the window's display is told below that the platform has enhanced
  // metafiles.)
  XtRegisterWindowClass(GetModuleHandleA(nullptr));
  XtAppContext app = nullptr;
  env->w.file_name = "C:\\trees\\bench.qzt";
  if (!prt_fix::open(env->w, &app, "-arial-r-r-10-p"))
    return *env;
  env->w.dpy->platform.platform = 2;
  env->tree = std::make_unique<trt::synth_tree>();
  env->tree->bushy(2000, 3);
  char dir[] = "/tmp/wbench_printXXXXXX";
  if (mkdtemp(dir)) {
    static std::string folder = dir;
    env->output = folder + "/tree.prt";
    std::atexit([] { rmdir(folder.c_str()); });
  }
  env->ok = prt_fix::show(env->w, &env->tree->win) && !env->output.empty();
  return *env;
}

int print_once(bench_env &b, unsigned flags, bool gathered = true);
int copy_once(bench_env &b);

// Set-up, one print and one copy untimed: the printer driver's first
// document loads its fonts and printer description once per process.
bench_env &warm() {
  static bool done = false;
  bench_env &b = setup();
  if (b.ok && !done) {
    done = true;
    b.ok = print_once(b, PRT_PORTRAIT) == 1 && copy_once(b) == 1;
  }
  return b;
}

long file_size(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string output_of(const bench_env &b, unsigned flags, bool gathered) {
  return b.output + "." + std::to_string(flags) + (gathered ? "" : ".single");
}

int print_once(bench_env &b, unsigned flags, bool gathered) {
  prt_job *job = b.w.job;
  prt_device_set_dc(job->device, prt_device_context(job->device, 0));
  if (!gathered && !prt_spool_buffering(0))
    return 0;
  std::free(job->output);
  const std::string file = output_of(b, flags, gathered);
  job->output = strdup(test_support::dos_path(file).c_str());
  job->flags = flags;
  job->across = job->down = 0;
  trendi *t = trend_create(nullptr, &b.tree->win, 2);
  if (!t)
    return 0;
  trend_clear_config(t, TREND_LEGEND | TREND_COLORS);
  int rc = trend_draw(t, nullptr, nullptr);
  trend_destroy(t);
  if (!gathered)
    prt_spool_buffering(1);
  return rc;
}

int copy_once(bench_env &b) {
  trendi *t = trend_create(nullptr, &b.tree->win, 6);
  if (!t)
    return 0;
  trend_clear_config(t, TREND_LEGEND | TREND_COLORS);
  int rc = trend_draw(t, nullptr, nullptr);
  trend_destroy(t);
  return rc && tr_msw_clipboard_placed();
}

// Arguments: the job's flags, and 1 for the spooler writes gathered (as
// printing does), 0 for them one by one.
void BM_PrintToFile(benchmark::State &state) {
  bench_env &b = warm();
  if (!b.ok) {
    state.SkipWithError("no windowed environment or printer");
    return;
  }
  const unsigned flags = static_cast<unsigned>(state.range(0));
  const bool gathered = state.range(1) != 0;
  int ok = 1;
  for (auto _ : state)
    ok &= print_once(b, flags, gathered);
  if (!ok)
    state.SkipWithError("printing failed");
  state.counters["pages"] = b.w.job->across * b.w.job->down;
  const std::string file = output_of(b, flags, gathered);
  state.counters["bytes"] = static_cast<double>(file_size(file));
  if (!gathered) {
    // The same print gathered, once more, to compare the files.
    print_once(b, flags, true);
    const std::string single = test_support::file_bytes(file), other = test_support::file_bytes(output_of(b, flags, true));
    state.counters["same_file"] = !single.empty() && single == other;
    std::remove(output_of(b, flags, true).c_str());
  }
  std::remove(file.c_str());
  state.SetItemsProcessed(state.iterations() * 2000);
}

void BM_ClipboardMetafile(benchmark::State &state) {
  bench_env &b = warm();
  if (!b.ok) {
    state.SkipWithError("no windowed environment or printer");
    return;
  }
  int ok = 1;
  for (auto _ : state)
    ok &= copy_once(b);
  if (!ok)
    state.SkipWithError("the copy failed");
  // The picture's size in drawing records, against the print's bytes.
  if (OpenClipboard(nullptr)) {
    HENHMETAFILE emf = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
    ENHMETAHEADER header;
    if (emf && GetEnhMetaFileHeader(emf, sizeof header, &header) == sizeof header) {
      state.counters["records"] = header.nRecords;
      state.counters["bytes"] = header.nBytes;
    }
    CloseClipboard();
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}

} // namespace

// Direct text (portrait, black and white) and text through bitmaps; direct
// text with the spooler writes one by one.
BENCHMARK(BM_PrintToFile)
    ->Args({PRT_PORTRAIT, 1})
    ->Args({PRT_PORTRAIT | PRT_BITMAP_TEXT, 1})
    ->Args({PRT_PORTRAIT, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipboardMetafile)->Unit(benchmark::kMillisecond);
