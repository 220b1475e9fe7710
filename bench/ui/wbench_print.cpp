// Printing the Titanic tree from a real tree window against drawing the
// same tree into a memory bitmap of its size, in one run. The window holds
// the 2,201-passenger Titanic table (tests/data/qz/titanic.txt, fields
// survived, class, sex and age as free categories numbered as an import
// numbers the words) grown by the window's own Grow/Automatic, 22 nodes as
// in the program; its print job prints on the test set-up's 300 dpi
// PostScript printer to a file with the default page settings (header, page
// numbers, frame, legend and map pages), as File/Print does (print_tree:
// the printed renderer and its map made, laid out, every page drawn, the
// document ended and written). The bitmap side binds the window's canvas to
// a memory bitmap of the tree's extent and draws the whole tree through the
// window's own renderer. BM_PrintVsBitmap times both in every iteration and
// reports their medians and the ratio print / bitmap; the counters are the
// tree's nodes, the printed pages and bytes, and a checksum of the bitmap.
#include <benchmark/benchmark.h>

#include "ui_bench_window.h"

#include "grow.h"
#include "printcmds.h"
#include "prt_msw.h"
#include "qz_bench_host.h"
#include "titanic_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Category numbers of the table's words, in sorted order as an import
// would number them.
int pb_category(int field, const std::string &word)
{
    static const std::vector<std::vector<std::string>> words = {
        {"No", "Yes"}, {"1st", "2nd", "3rd", "Crew"}, {"Female", "Male"}, {"Adult", "Child"}};
    const std::vector<std::string> &w = words[static_cast<size_t>(field)];
    const auto at = std::find(w.begin(), w.end(), word);
    return at == w.end() ? 0 : static_cast<int>(at - w.begin()) + 1;
}

// The table's records (survived, class, sex, age), one per passenger.
std::vector<std::vector<int32_t>> pb_records()
{
    std::vector<std::vector<int32_t>> out;
    for (const titanic_cell &c : titanic_cells(TITANIC_TABLE))
        for (int k = 0; k < c.count; ++k)
            out.push_back({pb_category(0, c.survived), pb_category(1, c.cls), pb_category(2, c.sex),
                           pb_category(3, c.age)});
    return out;
}

struct PrintFixture {
    toplevel_data top{};
    wad *w = nullptr;
    std::string data_path, output;
    qzd *data = nullptr;
    long nodes = 0;
    long tree_w = 0, tree_h = 0;
};

PrintFixture &pb_fixture()
{
    static PrintFixture f;
    if (f.w)
        return f;
    f.w = ui_bench::open_window(&f.top, UI_HOME, print_init);
    wad *w = f.w;
    const std::vector<std::vector<int32_t>> records = pb_records();
    const std::string stem = "/tmp/wbench_print_" + std::to_string(getpid());
    f.data_path = stem + ".qzd";
    f.output = stem + ".prt";
    std::atexit([] {
        std::remove(f.output.c_str());
        std::remove(f.data_path.c_str());
    });
    const int cards[4] = {2, 4, 2, 2};
    if (records.empty() ||
        !write_categorical_file(f.data_path, 4, static_cast<long>(records.size()), [&](int k) { return cards[k]; },
                                [&](long r, int32_t *numbers) {
                                    for (int k = 0; k < 4; ++k)
                                        numbers[k] = records[static_cast<size_t>(r)][static_cast<size_t>(k)];
                                }))
        return f;
    int code = 0;
    f.data = qz_data_open(f.data_path.c_str(), &code);
    if (f.data == nullptr)
        return f;
    w->root = qz_tree_create(f.data);
    if (w->root == nullptr)
        return f;
    // The fields as an import of the table's words makes them: free
    // categories, not ordered numbers.
    for (int k = 0; k < 4; ++k) {
        w->root->info->attrs[k]->pred_type = 0;
        w->root->info->attrs[k]->attr_flags &= ~4;
    }
    qz_tree_set_inst(w->root, w->inst);
    qz_tree_set_target(w->root, 0);
    w->node = w->root;
    wad_set_state(w, 0);
    XmUpdateDisplay(w->owner);
    grow_automatic_cb(nullptr, w, nullptr);
    XmUpdateDisplay(w->owner);
    std::vector<qzt *> all;
    qz_tree_nodes(w->root, all);
    f.nodes = static_cast<long>(all.size());
    trend_node_extent(w->renderer, nullptr, nullptr, nullptr, &f.tree_w, &f.tree_h);
    // The job prints on a printer context, as after the print dialog.
    if (prt_startup(nullptr) == 0)
        if (prt_job *job = prt_create()) {
            HDC dc = prt_device_context(job->device, 0);
            if (dc) {
                prt_device_set_dc(job->device, dc);
                prt_device_changed(job, 0, 2);
                w->print_job = job;
            } else {
                prt_destroy(job);
            }
        }
    return f;
}

long pb_file_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// One print of the window's tree to the output file (made anew).
bool pb_print(PrintFixture &f)
{
    unlink(f.output.c_str());
    return print_tree(f.w, f.output.c_str()) == 1;
}

// The memory bitmap of the tree's extent, bound to the window's canvas for
// the drawing.
struct pb_bitmap {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr, previous = nullptr;
    int width = 0, height = 0;
    bool make(wad *w, int wd, int ht)
    {
        Window canvas = XtWindow(w->work_area);
        HDC screen = canvas ? XGetDrawableDC(canvas) : nullptr;
        if (screen == nullptr)
            return false;
        dc = CreateCompatibleDC(screen);
        bitmap = dc ? CreateCompatibleBitmap(screen, wd, ht) : nullptr;
        XReleaseDrawableDC(canvas, screen);
        if (bitmap == nullptr)
            return false;
        previous = static_cast<HBITMAP>(SelectObject(dc, bitmap));
        width = wd;
        height = ht;
        return true;
    }
    ~pb_bitmap()
    {
        if (dc) {
            SelectObject(dc, previous);
            DeleteDC(dc);
        }
        if (bitmap)
            DeleteObject(bitmap);
    }
};

// The whole tree drawn by the window's renderer into the bitmap.
bool pb_draw(PrintFixture &f, pb_bitmap &b)
{
    Window canvas = XtWindow(f.w->work_area);
    PatBlt(b.dc, 0, 0, b.width, b.height, WHITENESS);
    XSetDrawableDC(canvas, b.dc);
    const int region[4] = {0, 0, b.width, b.height};
    const bool ok = trend_draw(f.w->renderer, nullptr, region) == 1;
    XSetDrawableDC(canvas, nullptr);
    return ok;
}

uint64_t pb_checksum(pb_bitmap &b)
{
    uint64_t sum = 0;
    for (int y = 0; y < b.height; y += 7)
        for (int x = 0; x < b.width; x += 7)
            sum = sum * 31 + static_cast<uint64_t>(GetPixel(b.dc, x, y) & 0xFFFFFF);
    return sum;
}

struct pb_side {
    std::vector<double> wall;
    template <class F> void time(F run)
    {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    double median()
    {
        std::vector<double> v = wall;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
};

bool pb_ready(benchmark::State &state, PrintFixture &f)
{
    if (f.w == nullptr || f.w->root == nullptr) {
        state.SkipWithError("no Titanic tree");
        return false;
    }
    if (f.w->print_job == nullptr) {
        state.SkipWithError("no default printer");
        return false;
    }
    return true;
}

void BM_PrintTitanicToFile(benchmark::State &state)
{
    PrintFixture &f = pb_fixture();
    if (!pb_ready(state, f))
        return;
    pb_print(f); // warm-up: fonts and the driver loaded
    for (auto _ : state)
        if (!pb_print(f)) {
            state.SkipWithError("the print failed");
            return;
        }
    const prt_job *job = static_cast<prt_job *>(f.w->print_job);
    state.counters["nodes"] = static_cast<double>(f.nodes);
    state.counters["pages"] = job->across * job->down + ((job->flags & (PRT_LEGEND_PAGE | PRT_MAP_PAGE)) ? 1 : 0);
    state.counters["bytes"] = static_cast<double>(pb_file_size(f.output));
    state.SetItemsProcessed(state.iterations());
}

// The memory bitmap of the tree's extent, or the benchmark skipped.
bool pb_bitmap_ready(benchmark::State &state, PrintFixture &f, pb_bitmap &b)
{
    if (b.make(f.w, static_cast<int>(f.tree_w), static_cast<int>(f.tree_h)))
        return true;
    state.SkipWithError("no bitmap");
    return false;
}

void BM_DrawTitanicToBitmap(benchmark::State &state)
{
    PrintFixture &f = pb_fixture();
    pb_bitmap b;
    if (!pb_ready(state, f) || !pb_bitmap_ready(state, f, b))
        return;
    pb_draw(f, b);
    for (auto _ : state)
        if (!pb_draw(f, b)) {
            state.SkipWithError("the drawing failed");
            return;
        }
    state.counters["nodes"] = static_cast<double>(f.nodes);
    state.counters["width"] = b.width;
    state.counters["height"] = b.height;
    state.counters["checksum"] = static_cast<double>(pb_checksum(b) % 1000000007u);
    state.SetItemsProcessed(state.iterations());
}

// Both sides in every iteration, one after the other, so that both see the
// same state of a shared machine: their medians (ms) and the ratio.
void BM_PrintVsBitmap(benchmark::State &state)
{
    PrintFixture &f = pb_fixture();
    pb_bitmap b;
    if (!pb_ready(state, f) || !pb_bitmap_ready(state, f, b))
        return;
    pb_print(f);
    pb_draw(f, b);
    pb_side print, bitmap;
    for (auto _ : state) {
        print.time([&] { pb_print(f); });
        bitmap.time([&] { pb_draw(f, b); });
    }
    const double p = print.median(), m = bitmap.median();
    state.counters["print_ms"] = p * 1000;
    state.counters["bitmap_ms"] = m * 1000;
    state.counters["ratio"] = m > 0 ? p / m : 0;
    state.counters["nodes"] = static_cast<double>(f.nodes);
}

} // namespace

BENCHMARK(BM_PrintTitanicToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawTitanicToBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintVsBitmap)->Unit(benchmark::kMillisecond)->Iterations(11);
