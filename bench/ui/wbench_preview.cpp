// Opening the print preview of a tree window against one whole-tree redraw
// of the window, in one run: a real tree window (wad) shows a synthetic
// tree of 2,000 nodes (full ternary, every node showing its statistics
// table) and holds a print job on the default printer (the test set-up's
// PostScript printer); opening the preview makes its shell and drawing
// area, the page counter over the printer's information context and the
// page map, and draws both (the preview is closed again outside the timed
// part). Items are openings or redraws; the counters are the tree's nodes
// and the preview's pages.
#include <benchmark/benchmark.h>

#include "ui_bench_window.h"

#include "printcmds.h"
#include "prt_msw.h"

namespace {

constexpr int kNodes = 2000;

using ui_bench::Fixture;

Fixture &fixture()
{
    static Fixture f;
    if (f.w)
        return f;
    ui_bench::open(f, UI_HOME, kNodes, print_init);
    if (prt_startup(nullptr) == 0)
        if (prt_job *job = prt_create()) {
            prt_device_changed(job, 1, 2);
            f.w->print_job = job;
        }
    return f;
}

void BM_PreviewOpen(benchmark::State &state)
{
    Fixture &f = fixture();
    wad *w = f.w;
    if (w->print_job == nullptr) {
        state.SkipWithError("no default printer");
        return;
    }
    long pages = 0;
    for (auto _ : state) {
        Widget shell = preview_create(w, w->shell);
        if (shell == nullptr) {
            state.SkipWithError("the preview did not open");
            return;
        }
        XtPopup(shell, 0);
        XmUpdateDisplay(shell);
        state.PauseTiming();
        trendi *counter = preview_renderer(w);
        pages = counter ? trend_query(counter, TREND_Q_ACROSS) * trend_query(counter, TREND_Q_DOWN) : 0;
        XtDestroyWidget(shell);
        XmUpdateDisplay(w->owner);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["nodes"] = f.nodes;
    state.counters["pages"] = static_cast<double>(pages);
}

} // namespace

BENCHMARK(BM_PreviewOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(ui_bench::whole_redraw<fixture>)->Name("BM_WholeRedraw")->Unit(benchmark::kMillisecond);
