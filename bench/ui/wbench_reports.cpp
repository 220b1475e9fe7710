// File/Rules (SQL, terminal nodes) and File/Crosstab of a real tree window
// on the tree of about 1,070 nodes grown from 200,000 records of 10 fields,
// end to end: the dialog opened, its OK pressed, the report written into a
// text window, shown and drawn; against writing the same text (the text
// the window shows) line by line with plain formatted output, both timed
// in every iteration. The counters are the medians of both sides, their
// ratio (window / plain, at most 3), the report's bytes and its check sum;
// and the median time of an empty report window made, shown and drawn in
// the same iterations, with the ratio of what the report adds to it
// against plain output (ratio_past_empty).
#include <benchmark/benchmark.h>

#include "reports.h"
#include "textwin.h"
#include "ui_bench_report_tree.h"
#include "ui_bench_window.h"
#include "wdg.h"

#include <algorithm>
#include <string>

namespace {

enum : uint32_t {
    WR_OK = 0x29000055,
    WR_ALL = 0x2b000001,
    WR_TERMINAL = 0x2b000005,
    WR_CURRENT = 0x2b000003,
    WR_SQL = 0x2b00000a
};

struct wr_fixture {
    toplevel_data top{};
    wad *w = nullptr;
};

wr_fixture &wr_window()
{
    static wr_fixture f;
    if (!f.w)
        f.w = ui_bench::open_window(&f.top, UI_HOME);
    return f;
}

// Puts the tree of about nodes nodes into the window (its root current).
wad *wr_window_with(long nodes)
{
    wad *w = wr_window().w;
    rp_tree &t = rp_tree_of(nodes, 0);
    if (!t.tree)
        return nullptr;
    if (w->root != t.tree) {
        w->root = t.tree;
        w->node = t.tree;
        wad_set_state(w, 0);
    }
    return w;
}

void wr_press(Widget d, uint32_t id)
{
    if (Widget b = d ? dlg_find(d, id) : nullptr) {
        XmPushButtonCallbackStruct cb = {XmCR_ACTIVATE, nullptr, 1};
        XtCallCallbacks(b, XmNactivateCallback, &cb);
    }
}

void wr_toggle(Widget d, uint32_t id, int on)
{
    if (Widget t = d ? dlg_find(d, id) : nullptr)
        XmToggleButtonSetState(t, on, 1);
}

// The newest report window's text; its window closed.
std::string wr_take_report()
{
    Widget form = reports_last_window();
    Widget text = text_window_text(form);
    char *value = text ? XmTextGetString(text) : nullptr;
    std::string out = value ? value : "";
    XtFree(value);
    if (form)
        XtDestroyWidget(form->parent ? form->parent : form);
    XmUpdateDisplay(wr_window().w->owner);
    return out;
}

// The fixed part of showing a report: a report window made with no text,
// shown and drawn; the window (closed by the caller).
Widget wr_empty_window(wad *w)
{
    Widget form = text_window_create(w, w->owner, "text");
    text_flush(form);
    text_window_show(form);
    XmUpdateDisplay(w->owner);
    return form;
}

template <class Run>
void wr_bound(benchmark::State &state, Run run)
{
    wad *w = wr_window_with(state.range(0));
    if (!w) {
        state.SkipWithError("no tree");
        return;
    }
    side window_side, plain_side, empty_side;
    std::string text;
    for (auto _ : state) {
        Widget empty = nullptr;
        empty_side.time([&] { empty = wr_empty_window(w); });
        if (empty)
            XtDestroyWidget(empty->parent ? empty->parent : empty);
        XmUpdateDisplay(w->owner);
        window_side.time([&] {
            run(w);
            XmUpdateDisplay(w->owner);
        });
        text = wr_take_report();
        auto lines = rp_lines(text);
        plain_side.time([&] { rp_plain_write(lines); });
    }
    report(state, "window", window_side, "plain", plain_side);
    // What the report adds to an empty report window, against plain output.
    const double empty_ms = median(empty_side.wall), plain_ms = median(plain_side.wall);
    state.counters["empty_window_ms"] = empty_ms;
    state.counters["ratio_past_empty"] = plain_ms > 0 ? (median(window_side.wall) - empty_ms) / plain_ms : 0.0;
    state.counters["nodes"] = static_cast<double>(rp_tree_of(state.range(0), 0).nodes);
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["fnv"] = static_cast<double>(rp_fnv(text));
}

void BM_WindowSqlRules(benchmark::State &state)
{
    wr_bound(state, [](wad *w) {
        file_rules_cb(nullptr, w, nullptr);
        Widget d = reports_dialog("rules");
        wr_toggle(d, WR_SQL, 1);
        wr_toggle(d, WR_ALL, 0);
        wr_toggle(d, WR_CURRENT, 0);
        wr_toggle(d, WR_TERMINAL, 1);
        wr_press(d, WR_OK);
    });
}

void BM_WindowCrosstabReport(benchmark::State &state)
{
    wr_bound(state, [](wad *w) {
        file_crosstab_cb(nullptr, w, nullptr);
        wr_press(reports_dialog("crossTab"), WR_OK);
    });
}

// The showing alone: the SQL rules' text put into a new text window in the
// pieces the report writers give (at most 512 bytes), flushed and shown.
void BM_WindowTextOnly(benchmark::State &state)
{
    wad *w = wr_window_with(state.range(0));
    if (!w) {
        state.SkipWithError("no tree");
        return;
    }
    file_rules_cb(nullptr, w, nullptr);
    Widget d = reports_dialog("rules");
    wr_toggle(d, WR_SQL, 1);
    wr_toggle(d, WR_TERMINAL, 1);
    wr_press(d, WR_OK);
    const std::string text = wr_take_report();
    for (auto _ : state) {
        Widget form = text_window_create(w, w->owner, "text");
        for (size_t at = 0; at < text.size(); at += 512)
            text_printf(form, "%.*s", static_cast<int>(std::min<size_t>(512, text.size() - at)), text.data() + at);
        text_flush(form);
        text_window_show(form);
        XmUpdateDisplay(w->owner);
        state.PauseTiming();
        XtDestroyWidget(form->parent ? form->parent : form);
        XmUpdateDisplay(w->owner);
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}

// The text view alone: the crosstab report's text set into the text of an
// open report window and drawn, against plain output of the same lines;
// with range(1) 1 the text is emptied before each setting (as a new report
// window starts: its scroll bars change from unused to used), with 0 the
// same text is set again.
void BM_WindowTextSet(benchmark::State &state)
{
    wad *w = wr_window_with(state.range(0));
    if (!w) {
        state.SkipWithError("no tree");
        return;
    }
    file_crosstab_cb(nullptr, w, nullptr);
    wr_press(reports_dialog("crossTab"), WR_OK);
    const std::string text = wr_take_report();
    const auto lines = rp_lines(text);
    Widget form = wr_empty_window(w);
    Widget view = text_window_text(form);
    side set_side, plain_side;
    std::string shown;
    for (auto _ : state) {
        if (state.range(1)) {
            XmTextSetString(view, "");
            XmUpdateDisplay(w->owner);
        }
        set_side.time([&] {
            XmTextSetString(view, text.c_str());
            XmUpdateDisplay(w->owner);
        });
        plain_side.time([&] { rp_plain_write(lines); });
    }
    char *value = XmTextGetString(view);
    shown = value ? value : "";
    XtFree(value);
    XtDestroyWidget(form->parent ? form->parent : form);
    XmUpdateDisplay(w->owner);
    report(state, "set", set_side, "plain", plain_side);
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["same"] = shown == text ? 1 : 0;
}

// The tree of the measurement, and a quarter and a half of it to show how
// the time grows with the nodes.
BENCHMARK(BM_WindowSqlRules)->Arg(267)->Arg(534)->Arg(1068)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WindowCrosstabReport)->Arg(267)->Arg(534)->Arg(1068)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WindowTextOnly)->Arg(267)->Arg(1068)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindowTextSet)->Args({267, 1})->Args({1068, 1})->Args({1068, 0})->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
