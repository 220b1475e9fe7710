// Engine instance that the qz benchmarks import and grow under: a context in
// the handle bank with no host callbacks; and what several of them do: a
// data file of categorical fields written record by record, growth of a
// tree level by level, and the two sides of a bound timed in the same run.
#pragma once

#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_hdl.h"
#include "qz_make.h"
#include "qz_node.h"
#include "qz_search.h"
#include "qz_split.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

struct bench_host {
    int handle = -1;
    qz_ctx *ctx = nullptr;
    bench_host()
    {
        ctx = qz_ctx_create();
        hdl_alloc(&qz_handles, HDL_INST, ctx, &handle);
        ctx->handle = handle;
    }
    ~bench_host()
    {
        hdl_release(&qz_handles, HDL_INST, handle);
        qz_ctx_free(ctx);
    }
    bench_host(const bench_host &) = delete;
    bench_host &operator=(const bench_host &) = delete;
};

// A data set of nfields categorical fields "f00", "f01", ... (field k with
// the integer categories 1 .. card(k)) and nrec records, writing to fp from
// its start: its header is written. NULL when it cannot be made.
template <class Card>
qzd *categorical_data(FILE *fp, int nfields, long nrec, Card card)
{
    qzd *d = qz_data_alloc(nfields);
    if (!d)
        return nullptr;
    for (int k = 0; k < nfields; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d", k);
        std::vector<qz_value> values(static_cast<size_t>(card(k)));
        for (int32_t v = 1; v <= card(k); ++v) {
            values[static_cast<size_t>(v - 1)].type = V_INT32;
            values[static_cast<size_t>(v - 1)].payload.i = v;
        }
        qz_data_set_field(d, k, qz_field_create_categorical(name, V_INT32, 2, values.data(), card(k)));
    }
    if (qz_data_create_file(d, fp, nrec) < 0) {
        qz_data_free(d); // gives fp back to the caller, who closes it
        return nullptr;
    }
    return d;
}

// Writes the field block after the records of d and frees d (closing its
// file); false on failure.
inline bool finish_categorical_file(qzd *d)
{
    const bool ok = qz_data_finish_file(d, qz_dataset_nrec(d)) == 0;
    FILE *fp = qz_data_free(d);
    return std::fclose(fp) == 0 && ok;
}

// A tree over the data file at path, on the host's context; nullptr when
// the file does not open.
inline qzt *open_tree_on(const std::string &path, qz_ctx *ctx)
{
    int code = 0;
    qzd *d = qz_data_open(path.c_str(), &code);
    if (!d)
        return nullptr;
    qzt *tree = qz_tree_create(d);
    qz_tree_set_ctx(tree, ctx);
    return tree;
}

// Frees a benchmark's tree with its data set and removes the data file.
inline void free_tree_and_file(qzt *tree, const std::string &path)
{
    if (tree) {
        qzd *d = qz_tree_free(tree);
        if (d)
            std::fclose(qz_data_free(d));
    }
    std::remove(path.c_str());
}

// Writes a data file of nfields categorical fields (see categorical_data)
// and nrec records, whose category numbers fill(r, numbers) sets (0
// missing). false on failure.
template <class Card, class Fill>
bool write_categorical_file(const std::string &path, int nfields, long nrec, Card card, Fill fill)
{
    FILE *fp = std::fopen(path.c_str(), "wb+");
    if (!fp)
        return false;
    qzd *d = categorical_data(fp, nfields, nrec, card);
    if (!d) {
        std::fclose(fp);
        return false;
    }
    qz_row *row = qz_row_create(nfields);
    std::vector<int32_t> numbers(static_cast<size_t>(nfields));
    for (long r = 0; r < nrec; ++r) {
        fill(r, numbers.data());
        for (int k = 0; k < nfields; ++k) {
            row->slots[k].kind = V_INT32;
            row->slots[k].value.type = V_INDEX;
            row->slots[k].value.payload.i = numbers[static_cast<size_t>(k)];
        }
        qz_data_write(d, r, row);
    }
    qz_row_free(row);
    return finish_categorical_file(d);
}

// Searches every node of a level (together) and grows it with all its candidates
// (each list is shown to seen(list, count) first); the children of each
// new node's current split make the next level. nodes counts the nodes
// searched.
template <class Seen>
void grow_level(std::vector<qzt *> &level, std::vector<qzt *> &next, long &nodes, Seen seen)
{
    std::vector<qz_split **> lists(level.size());
    std::vector<int32_t> counts(level.size());
    qz_nodes_eval(level.data(), level.size(), lists.data(), counts.data());
    for (size_t i = 0; i < level.size(); ++i) {
        qzt *n = level[i];
        int32_t count = counts[i];
        qz_split **list = lists[i];
        ++nodes;
        if (count <= 0) {
            qz_split_list_free(list, count);
            continue;
        }
        seen(list, count);
        qzt *g = qz_tree_grow(n, list, count);
        qz_split_list_free(list, count);
        if (!g)
            continue;
        int nchildren = 0;
        qzt *const *children = qz_node_children(g, &nchildren);
        for (int k = 0; k < nchildren; ++k)
            next.push_back(children[k]);
    }
}

// Wall and CPU time (of the whole process, so that counting workers count)
// of the runs of one side of a bound, in milliseconds.
struct side {
    std::vector<double> wall, cpu;

    template <class F>
    void time(F f)
    {
        timespec c0{}, c1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
        wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        cpu.push_back((static_cast<double>(c1.tv_sec - c0.tv_sec) * 1e9 + static_cast<double>(c1.tv_nsec - c0.tv_nsec)) / 1e6);
    }
};

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Counters of a bound: each side's median wall and CPU milliseconds, and
// the ratios of the medians, a / (times x b).
inline void report(benchmark::State &state, const char *a_name, const side &a, const char *b_name, const side &b,
            double times = 1.0)
{
    std::string an(a_name), bn(b_name);
    double aw = median(a.wall), ac = median(a.cpu), bw = median(b.wall), bc = median(b.cpu);
    state.counters[an + "_ms"] = aw;
    state.counters[an + "_cpu_ms"] = ac;
    state.counters[bn + "_ms"] = bw;
    state.counters[bn + "_cpu_ms"] = bc;
    state.counters["ratio"] = bw > 0 ? aw / (times * bw) : 0.0;
    state.counters["ratio_cpu"] = bc > 0 ? ac / (times * bc) : 0.0;
}
