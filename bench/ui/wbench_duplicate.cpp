// Window/Duplicate of the root of a 1M-record data set (eight categorical
// fields, a target of three classes) in a real tree window, against the
// engine's export of the same node through the delimited-text driver, in
// one run. The duplicate makes the new window, copies the records into its
// temporary data file while serving both windows, and draws the new tree;
// the new window is closed (its file deleted) outside the timed part.
// Items are records; the counters give the records copied and written, the
// same in both.
#include <benchmark/benchmark.h>

#include "ui_bench_window.h"
#include "wincmds.h"

#include "filedmz.h"
#include "qz_bench_host.h"
#include "qz_export.h"
#include "qz_split.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

enum { NFIELDS = 8, NRECORDS = 1000000, TARGET = 0 };

int32_t card(int k)
{
    return k == TARGET ? 3 : 2 + k;
}

uint32_t draw(uint32_t *state)
{
    *state = *state * 1103515245u + 12345u;
    return *state >> 8;
}

struct Fixture {
    toplevel_data top{};
    wad *w = nullptr;
    std::string path, out;
};

Fixture &fixture()
{
    static Fixture f;
    if (f.w)
        return f;
    f.w = ui_bench::open_window(&f.top, UI_HOME);
    init_drivers();
    f.path = "/tmp/wbench_duplicate_" + std::to_string(getpid()) + ".qzd";
    f.out = "/tmp/wbench_duplicate_" + std::to_string(getpid()) + ".txt";
    static std::string remove_at_exit;
    remove_at_exit = f.path;
    std::atexit([] { std::remove(remove_at_exit.c_str()); });
    uint32_t state = 4711;
    const bool ok = write_categorical_file(f.path, NFIELDS, NRECORDS, card, [&](long, int32_t *numbers) {
        for (int k = 0; k < NFIELDS; ++k)
            numbers[k] = static_cast<int32_t>(1 + draw(&state) % card(k));
    });
    int code = 0;
    qzd *data = ok ? qz_data_open(f.path.c_str(), &code) : nullptr;
    if (data == nullptr)
        return f;
    wad *w = f.w;
    w->root = qz_tree_create(data);
    qz_tree_set_inst(w->root, w->inst);
    qz_tree_set_target(w->root, TARGET);
    qz_info_set_data_file(w->root->info, strdup(f.path.c_str()));
    w->node = w->root;
    wad_set_state(w, 0);
    XmUpdateDisplay(w->owner);
    wad_redraw(w);
    return f;
}

void BM_DuplicateWindow(benchmark::State &state)
{
    Fixture &f = fixture();
    wad *w = f.w;
    if (w->root == nullptr) {
        state.SkipWithError("no data file");
        return;
    }
    long copied = 0;
    for (auto _ : state) {
        window_duplicate_cb(nullptr, w, nullptr);
        XmUpdateDisplay(w->owner);
        state.PauseTiming();
        wad *made = wad_count() > 1 ? wad_nth(1) : nullptr;
        copied = made && made->root ? qz_tree_data(made->root)->nrec : -1;
        if (made)
            wad_destroy(made); // its temporary data file goes with it
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(copied);
    state.SetItemsProcessed(state.iterations() * NRECORDS);
}

void BM_ExportEngine(benchmark::State &state)
{
    Fixture &f = fixture();
    import_driver *driver = get_driver(DMZ_ID_TEXT_TD);
    if (f.w->root == nullptr || driver == nullptr) {
        state.SkipWithError("no data file or driver");
        return;
    }
    long lines = 0;
    for (auto _ : state) {
        if (qz_tree_export(&driver->ops, f.out.c_str(), f.w->root, 1) != 0)
            state.SkipWithError("export failed");
        state.PauseTiming();
        lines = 0;
        if (FILE *fp = std::fopen(f.out.c_str(), "rb")) {
            for (int c; (c = std::fgetc(fp)) != EOF;)
                lines += c == '\n';
            std::fclose(fp);
        }
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(lines - 1); // the names' line
    state.SetItemsProcessed(state.iterations() * NRECORDS);
    std::remove(f.out.c_str());
}

} // namespace

BENCHMARK(BM_ExportEngine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DuplicateWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

