// Benchmarks of the first fit from a data file: every run is a fresh engine
// instance in a process of its own (forked, so neither the block pool nor
// the counting workers nor the columns of an earlier run are there), which
// opens the data file (in the page cache, nothing decoded yet), sets the
// target and grows:
// - mode 0, root split: the root counted, searched and grown;
// - modes 1 and 2, automatic growth to depth 3 and 5: the nodes of a level
//   searched together (qz_nodes_eval) and grown, level by level;
// - mode 3, node-by-node growth to depth 5: qz_tree_eval and qz_tree_grow
//   on one node after the other, as Grow/Node does;
// at 1M records x 20 predictors, 1M x 200 and 10M x 20 (3-class target,
// 3 to 12 categories per predictor, one byte each), on one thread and on
// one per core. Beside each run, in the same iteration, the floor: one
// plain counting pass over the same codes held in memory (every
// predictor's categories crossed with the target into a table of its own,
// one thread). Counters: the medians of both sides (wall and CPU
// milliseconds), passes = fit / floor, the peak memory the fit added
// (resident high-water mark, including the mapped data file's pages) in MB
// and against the data's column bytes, and a checksum of the tree.
// BM_Scaling reports, from the medians above, 1M x 200 / 1M x 20 and
// 10M x 20 / 1M x 20 at the same mode and thread count.
//
// The data files are written once with a fixed seed and kept in
// $TMPDIR/qz_bench_firstfit (else /tmp) for later runs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "qz_bench_host.h"
#include "qz_rec.h"
#include "qz_search.h"
#include "qz_split.h"

namespace {

enum { TARGET = 0, NCLASS = 3 };
enum fit_mode { ROOT_SPLIT = 0, AUTO_DEPTH3 = 1, AUTO_DEPTH5 = 2, NODE_DEPTH5 = 3 };

int32_t ff_card(int k)
{
    return k == TARGET ? NCLASS : 3 + (k * 7) % 10;
}

uint32_t ff_draw(uint32_t *state)
{
    *state = *state * 1103515245u + 12345u;
    return *state >> 8;
}

// The codes of a data set, a column per field (field 0 the target), drawn
// with a fixed seed: a few predictors decide the target, 2% missing.
struct codes {
    long nrec = 0;
    int npred = 0;
    std::vector<std::vector<uint8_t>> cols;

    codes(long n, int p) : nrec(n), npred(p), cols(static_cast<size_t>(p + 1), std::vector<uint8_t>(static_cast<size_t>(n)))
    {
        uint32_t st = 4711;
        for (long r = 0; r < n; ++r) {
            size_t i = static_cast<size_t>(r);
            for (int k = 1; k <= p; ++k) {
                uint32_t u = ff_draw(&st);
                cols[static_cast<size_t>(k)][i] =
                    u % 50 == 0 ? 0 : static_cast<uint8_t>(1 + u % static_cast<uint32_t>(ff_card(k)));
            }
            uint32_t u = ff_draw(&st) % 100;
            int score = (cols[2][i] == 1 ? 25 : 0) + (cols[3][i] % 3 == 0 ? 20 : 0) +
                        (cols[4][i] % 4 == 0 ? 15 : 0) + (cols[5][i] > 5 ? 10 : 0);
            cols[TARGET][i] = u < static_cast<uint32_t>(20 + score) ? 1 : u < 70 ? 2 : 3;
        }
    }
    size_t column_bytes() const { return cols.size() * static_cast<size_t>(nrec); }
};

std::string cache_dir()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qz_bench_firstfit";
    mkdir(dir.c_str(), 0700);
    return dir;
}

// Writes the codes' data file (raw records a block at a time); false on
// failure.
bool write_codes(const std::string &path, const codes &c)
{
    FILE *fp = std::fopen(path.c_str(), "wb+");
    if (!fp)
        return false;
    int nfields = c.npred + 1;
    qzd *d = categorical_data(fp, nfields, c.nrec, ff_card);
    if (!d) {
        std::fclose(fp);
        return false;
    }
    const long block = 4096;
    std::vector<unsigned char> bytes(static_cast<size_t>(block * nfields));
    bool ok = true;
    for (long r0 = 0; ok && r0 < c.nrec; r0 += block) {
        long n = std::min(block, c.nrec - r0);
        for (long i = 0; i < n; ++i)
            for (int k = 0; k < nfields; ++k)
                bytes[static_cast<size_t>(i * nfields + k)] = c.cols[static_cast<size_t>(k)][static_cast<size_t>(r0 + i)];
        ok = qz_data_write_records(d, r0, bytes.data(), n) == 1;
    }
    return finish_categorical_file(d) && ok;
}

// Reads the whole file once so that its pages are in the page cache.
void warm(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    std::vector<char> buf(size_t{1} << 20);
    while (read(fd, buf.data(), buf.size()) > 0) {
    }
    close(fd);
}

// A data set's codes in memory and its data file in the cache directory,
// made once per shape.
struct dataset {
    codes c;
    std::string path;
    dataset(long n, int p) : c(n, p)
    {
        path = cache_dir() + "/r" + std::to_string(n) + "_p" + std::to_string(p) + "_v1.qzd";
        struct stat st{};
        if (stat(path.c_str(), &st) != 0) {
            std::string tmp = path + ".tmp" + std::to_string(getpid());
            if (!write_codes(tmp, c) || std::rename(tmp.c_str(), path.c_str()) != 0) {
                unlink(tmp.c_str());
                path.clear();
                return;
            }
        }
        warm(path);
    }
};

dataset *dataset_of(long n, int p)
{
    static std::map<std::pair<long, int>, std::unique_ptr<dataset>> made;
    auto &d = made[{n, p}];
    if (!d)
        d = std::make_unique<dataset>(n, p);
    return d->path.empty() ? nullptr : d.get();
}

// The floor: one counting pass over the codes, every predictor crossed
// with the target into its own table; a checksum of the tables.
uint64_t floor_pass(const codes &c, std::vector<uint32_t> &tabs)
{
    const size_t cells = 256 * 4;
    tabs.assign(static_cast<size_t>(c.npred) * cells, 0);
    const uint8_t *y = c.cols[TARGET].data();
    for (int k = 1; k <= c.npred; ++k) {
        uint32_t *t = tabs.data() + static_cast<size_t>(k - 1) * cells;
        const uint8_t *x = c.cols[static_cast<size_t>(k)].data();
        for (long r = 0; r < c.nrec; ++r)
            ++t[x[r] * 4u + y[r]];
    }
    uint64_t sum = 0;
    for (uint32_t v : tabs)
        sum = sum * 31 + v;
    return sum;
}

// What a fit reports to the benchmark process.
struct fit_result {
    int ok;
    double wall_ms, cpu_ms;
    double peak_mb; // resident high-water mark added by the fit
    uint64_t check;
    long nodes;
};

// The resident set size or its high-water mark, in kB (0 when unknown).
long status_kb(const char *key)
{
    FILE *fp = std::fopen("/proc/self/status", "r");
    if (!fp)
        return 0;
    char line[256];
    long kb = 0;
    size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, fp))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':')
            kb = std::atol(line + n + 1);
    std::fclose(fp);
    return kb;
}

uint64_t tree_check(const qzt *node, long *nodes)
{
    ++*nodes;
    uint64_t sum = static_cast<uint64_t>(node->cases) * 1000003u + static_cast<uint64_t>(node->nsplits);
    if (node->nsplits > 0) {
        const qz_split *sp = node->splits[node->cur_split];
        sum = sum * 31 + static_cast<uint64_t>(sp->predictor);
        for (int k = 0; k < sp->map->n_out; ++k)
            if (sp->children[k])
                sum = sum * 131 + tree_check(sp->children[k], nodes);
    }
    return sum % 1000000007u;
}

// Grows one node as Grow/Node does (its candidates, the best current); the
// children of the grown node go to next.
void grow_one(qzt *n, std::vector<qzt *> &next)
{
    int32_t count = 0;
    qz_split **list = qz_tree_eval(n, &count);
    qzt *g = count > 0 ? qz_tree_grow(n, list, count) : nullptr;
    qz_split_list_free(list, count);
    if (!g)
        return;
    qz_split *cur = g->splits[g->cur_split];
    for (int k = 0; k < cur->map->n_out; ++k)
        next.push_back(cur->children[k]);
}

// The fit itself, in the forked process: a fresh engine instance.
fit_result fit(const std::string &path, int mode, int threads)
{
    fit_result res{};
    long rss0 = status_kb("VmRSS");
    timespec c0{}, c1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    auto t0 = std::chrono::steady_clock::now();
    qzt *root = nullptr;
    qzd *d = nullptr;
    {
        bench_host host;
        host.ctx->partitions = threads;
        int code = 0;
        d = qz_data_open(path.c_str(), &code);
        if (!d)
            return res;
        qzt *t = qz_tree_create(d);
        qz_tree_set_ctx(t, host.ctx);
        qz_tree_set_target(t, TARGET);
        int depth = mode == ROOT_SPLIT ? 1 : mode == AUTO_DEPTH3 ? 3 : 5;
        std::vector<qzt *> level{t}, next;
        long searched = 0;
        for (int k = 0; k < depth && !level.empty(); ++k) {
            next.clear();
            if (mode == NODE_DEPTH5 || mode == ROOT_SPLIT)
                for (qzt *n : level)
                    grow_one(n, next);
            else
                grow_level(level, next, searched, [](qz_split **, int32_t) {});
            if (!next.empty())
                t = next.front();
            level.swap(next);
        }
        root = qz_node_root(t);
        auto t1 = std::chrono::steady_clock::now();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
        res.wall_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        res.cpu_ms = (static_cast<double>(c1.tv_sec - c0.tv_sec) * 1e9 + static_cast<double>(c1.tv_nsec - c0.tv_nsec)) / 1e6;
        res.peak_mb = static_cast<double>(status_kb("VmHWM") - rss0) / 1024.0;
        res.check = tree_check(root, &res.nodes);
        res.ok = 1;
    }
    return res;
}

// Runs fit in a child process; its result (ok 0 when it failed).
fit_result fit_in_child(const std::string &path, int mode, int threads)
{
    fit_result res{};
    int fds[2];
    if (pipe(fds) != 0)
        return res;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        fit_result r = fit(path, mode, threads);
        ssize_t w = write(fds[1], &r, sizeof r);
        _exit(w == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    if (pid > 0) {
        ssize_t got = read(fds[0], &res, sizeof res);
        if (got != static_cast<ssize_t>(sizeof res))
            res = fit_result{};
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            res.ok = 0;
    }
    close(fds[0]);
    return res;
}

// Medians of each shape, mode and thread count, for BM_Scaling.
std::map<std::tuple<long, int, int, int>, std::pair<double, double>> &medians()
{
    static std::map<std::tuple<long, int, int, int>, std::pair<double, double>> m;
    return m;
}

// Arguments: records, predictors, mode, threads (0: one per core).
void BM_FirstFit(benchmark::State &state)
{
    long nrec = state.range(0);
    int npred = static_cast<int>(state.range(1));
    int mode = static_cast<int>(state.range(2));
    int threads = static_cast<int>(state.range(3));
    dataset *ds = dataset_of(nrec, npred);
    if (!ds) {
        state.SkipWithError("data file could not be written");
        return;
    }
    side fitted, floor;
    std::vector<double> peaks;
    std::vector<uint32_t> tabs;
    uint64_t check = 0, floor_check = 0;
    long nodes = 0;
    for (auto _ : state) {
        floor.time([&] { floor_check = floor_pass(ds->c, tabs); });
        fit_result r = fit_in_child(ds->path, mode, threads);
        if (!r.ok) {
            state.SkipWithError("fit failed");
            return;
        }
        fitted.wall.push_back(r.wall_ms);
        fitted.cpu.push_back(r.cpu_ms);
        peaks.push_back(r.peak_mb);
        check = r.check;
        nodes = r.nodes;
        state.SetIterationTime(r.wall_ms / 1000.0);
    }
    report(state, "fit", fitted, "floor", floor);
    state.counters["passes"] = state.counters["ratio"];
    double column_mb = static_cast<double>(ds->c.column_bytes()) / (1024.0 * 1024.0);
    state.counters["peak_mb"] = median(peaks);
    state.counters["peak_vs_columns"] = median(peaks) / column_mb;
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["check"] = static_cast<double>(check);
    state.counters["floor_check"] = static_cast<double>(floor_check % 1000000007u);
    medians()[{nrec, npred, mode, threads}] = {median(fitted.wall), median(floor.wall)};
}

void firstfit_args(benchmark::internal::Benchmark *b)
{
    for (int threads : {1, 0})
        for (int mode : {ROOT_SPLIT, AUTO_DEPTH3, AUTO_DEPTH5, NODE_DEPTH5})
            b->Args({1000000, 20, mode, threads});
    for (int threads : {1, 0})
        for (int mode : {ROOT_SPLIT, AUTO_DEPTH3, AUTO_DEPTH5, NODE_DEPTH5})
            b->Args({1000000, 200, mode, threads});
    for (int threads : {1, 0})
        for (int mode : {ROOT_SPLIT, AUTO_DEPTH5})
            b->Args({10000000, 20, mode, threads});
    b->ArgNames({"rec", "pred", "mode", "threads"});
}
BENCHMARK(BM_FirstFit)->Apply(firstfit_args)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Cost of 1M x 200 and 10M x 20 against 1M x 20 at the same mode and
// thread count (medians of the runs above; 0 when one was not run).
// Arguments: mode, threads.
void BM_Scaling(benchmark::State &state)
{
    int mode = static_cast<int>(state.range(0));
    int threads = static_cast<int>(state.range(1));
    for (auto _ : state) {
    }
    auto &m = medians();
    auto ratio = [&](long n, int p) {
        auto a = m.find({n, p, mode, threads});
        auto b = m.find({1000000, 20, mode, threads});
        return a != m.end() && b != m.end() && b->second.first > 0 ? a->second.first / b->second.first : 0.0;
    };
    state.counters["p200_vs_p20"] = ratio(1000000, 200);
    state.counters["r10M_vs_r1M"] = ratio(10000000, 20);
}
BENCHMARK(BM_Scaling)
    ->ArgsProduct({{ROOT_SPLIT, AUTO_DEPTH3, AUTO_DEPTH5, NODE_DEPTH5}, {1, 0}})
    ->ArgNames({"mode", "threads"})
    ->Iterations(1);

} // namespace
