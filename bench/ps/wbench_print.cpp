// Tree printing under Wine: a 2,000-node tree printed to a PostScript file
// through the test set-up's printer on "FILE:" against the same tree drawn
// into a clipboard metafile (the baseline), and the print with text through
// scaled bitmaps against the print with direct text. Each iteration makes
// and destroys the renderers as the print and copy commands do.
#include "../../tests/ps/native_png.h"

#include <benchmark/benchmark.h>

#include "Xt.h"
#include "prt_msw.h"
#include "tr_msw.h"
#include "trend_test_trees.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct bench_env {
  Display *dpy = nullptr;
  Widget shell = nullptr, area = nullptr;
  XmFontList fonts = nullptr;
  GC pens[4] = {};
  prt_job *job = nullptr;
  trendi *screen = nullptr;
  std::unique_ptr<trt::synth_tree> tree;
  trt::recorder rec;
  std::string output;
  bool ok = false;
};
bench_env *env;

int window_access(wad *, tr_msw_window *out) {
  out->display = env->dpy;
  out->fonts = env->fonts;
  for (int i = 0; i < 4; i++)
    out->pens[i] = env->pens[i];
  out->file_name = "C:\\trees\\bench.qzt";
  out->area = XtWindow(env->area);
  out->renderer = env->screen;
  out->job = env->job;
  out->preview_area = nullptr;
  return 1;
}

bench_env &setup() {
  if (env)
    return *env;
  env = new bench_env;
  trt::open_catalogue();
  XtAppContext app = nullptr;
  env->shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNwidth, (XtArgVal)300,
                                 XtNheight, (XtArgVal)200, 0);
  if (!env->shell)
    return *env;
  env->area = XtVaCreateManagedWidget("work", xmDrawingAreaWidgetClass, env->shell, XtNwidth, (XtArgVal)300,
                                      XtNheight, (XtArgVal)200, 0);
  XtRealizeWidget(env->shell);
  env->dpy = XtWindow(env->area)->display;
  XmFontListEntry e = XmFontListEntryLoad(env->dpy, "-arial-r-r-10-p", XmFONT_IS_FONT, nullptr);
  env->fonts = XmFontListAppendEntry(nullptr, e);
  XmFontListEntryFree(&e);
  const COLORREF fg[4] = {RGB(0, 0, 0), RGB(255, 255, 200), RGB(255, 255, 255), RGB(96, 96, 96)};
  for (int i = 0; i < 4; i++) {
    XGCValues v{};
    v.foreground = fg[i];
    v.background = RGB(255, 255, 255);
    env->pens[i] = XCreateGC(env->dpy, XtWindow(env->area), GCForeground | GCBackground, &v);
  }
  trend_shutdown();
  trt::test_drivers[0] = trt::recording_driver(0, 1 | 2 | 16 | 64);
  trend_register_driver(0, [](trn_drv **s) { *s = &trt::test_drivers[0]; return 1; }, nullptr);
  tr_msw_register();
  trend_init();
  trend_set_window_ops(&trt::window_ops);
  trend_set_node_distance(20);
  tr_msw_set_window(window_access);
  env->job = prt_create();
  if (!env->job)
    return *env;
  prt_device_changed(env->job, 1, 2);
  env->tree = std::make_unique<trt::synth_tree>();
  env->tree->bushy(2000, 3);
  env->rec.record = false;
  trt::recorder::next = &env->rec;
  env->screen = trend_create(nullptr, &env->tree->win, 0);
  trend_draw(env->screen, nullptr, nullptr);
  char dir[] = "/tmp/wbench_printXXXXXX";
  if (mkdtemp(dir))
    env->output = std::string(dir) + "/tree.prt";
  env->ok = env->screen && !env->output.empty();
  return *env;
}

std::string dos_path(const std::string &unix_path) {
  std::string out = "Z:";
  for (char c : unix_path)
    out += c == '/' ? '\\' : c;
  return out;
}

long file_size(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

int print_once(bench_env &b, unsigned flags) {
  prt_job *job = b.job;
  prt_device_set_dc(job->device, prt_device_context(job->device, 0));
  std::free(job->output);
  job->output = strdup(dos_path(b.output).c_str());
  job->flags = flags;
  job->across = job->down = 0;
  trendi *t = trend_create(nullptr, &b.tree->win, 2);
  if (!t)
    return 0;
  trend_clear_config(t, TREND_LEGEND | TREND_COLORS);
  int rc = trend_draw(t, nullptr, nullptr);
  trend_destroy(t);
  return rc;
}

void BM_PrintToFile(benchmark::State &state) {
  bench_env &b = setup();
  if (!b.ok) {
    state.SkipWithError("no windowed environment or printer");
    return;
  }
  const unsigned flags = static_cast<unsigned>(state.range(0));
  int ok = 1;
  for (auto _ : state)
    ok &= print_once(b, flags);
  if (!ok)
    state.SkipWithError("printing failed");
  state.counters["pages"] = b.job->across * b.job->down;
  state.counters["bytes"] = static_cast<double>(file_size(b.output));
  state.SetItemsProcessed(state.iterations() * 2000);
}

void BM_ClipboardMetafile(benchmark::State &state) {
  bench_env &b = setup();
  if (!b.ok) {
    state.SkipWithError("no windowed environment or printer");
    return;
  }
  int ok = 1;
  for (auto _ : state) {
    trendi *t = trend_create(nullptr, &b.tree->win, 6);
    trend_clear_config(t, TREND_LEGEND);
    ok &= t && trend_draw(t, nullptr, nullptr);
    trend_destroy(t);
    ok &= tr_msw_clipboard_placed();
  }
  if (!ok)
    state.SkipWithError("the copy failed");
  state.SetItemsProcessed(state.iterations() * 2000);
}

} // namespace

// Direct text (portrait, black and white) and text through bitmaps.
BENCHMARK(BM_PrintToFile)->Arg(PRT_PORTRAIT)->Arg(PRT_PORTRAIT | PRT_BITMAP_TEXT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipboardMetafile)->Unit(benchmark::kMillisecond);
