// The tree of the report benchmarks: about the given number of nodes grown
// by the engine, level by level, from 200,000 generated records of 10
// fields (nine predictors, the last field the target), kept per size for
// the whole run; and the text of a report cut into its lines and written
// again with plain formatted output (the reference of the bounds).
#pragma once

#include "../qz/qz_bench_host.h"
#include "qz_classify.h"
#include "report_sink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int rp_fields = 10;
constexpr long rp_records = 200000;

// Categories of predictor k: 3 to 11, or with wide set 300 to 1,100 (as
// numbers read from a text file give).
int rp_card(int k, int wide)
{
    return (3 + k) * (wide ? 100 : 1);
}

struct rp_tree {
    bench_host host;
    std::string path;
    qzt *tree = nullptr;
    long nodes = 1;
    rp_tree(long rp_nodes, int wide)
    {
        path = "/tmp/qz_bench_reports_" + std::to_string(getpid()) + "_" + std::to_string(rp_nodes) + "_" + std::to_string(wide) + ".qzd";
        // Nine predictors of 3 to 11 categories; the target (last field, 4
        // categories) depends on several of them, with noise.
        std::mt19937 rng(48);
        std::vector<int32_t> rows(static_cast<size_t>(rp_records) * rp_fields);
        for (long r = 0; r < rp_records; ++r) {
            int32_t *n = &rows[static_cast<size_t>(r) * rp_fields];
            double score = 0;
            for (int k = 0; k + 1 < rp_fields; ++k) {
                n[k] = static_cast<int32_t>(rng() % static_cast<unsigned>(rp_card(k, wide))) + 1;
                score += static_cast<double>(n[k]) / rp_card(k, wide);
            }
            int32_t t = score < 4.6 ? 1 : score < 5.0 ? 2 : score < 5.4 ? 3 : 4;
            n[rp_fields - 1] = rng() % 4 == 0 ? static_cast<int32_t>(rng() % 4) + 1 : t;
        }
        write_categorical_file(
            path, rp_fields, rp_records, [&](int k) { return k + 1 < rp_fields ? rp_card(k, wide) : 4; },
            [&](long r, int32_t *n) {
                for (int k = 0; k < rp_fields; ++k)
                    n[k] = rows[static_cast<size_t>(r) * rp_fields + static_cast<size_t>(k)];
            });
        tree = open_tree_on(path, host.ctx);
        if (!tree)
            return;
        for (int f = 0; f < qz_dataset_nf(qz_tree_data(tree)); ++f) {
            qz_attr *a = qz_tree_attr(tree, f);
            qz_attr_set(a, QZ_ATTR_FLAGS, qz_attr_int(a, QZ_ATTR_FLAGS) & ~0x11);
            qz_attr_set(a, QZ_ATTR_INITIAL_MAP, 0);
            qz_attr_set(a, QZ_ATTR_CURRENT_MAP, 0);
            qz_attr_set(a, QZ_ATTR_PRED_TYPE, f % 2 ? 2 : 0);
        }
        qz_tree_set_target(tree, rp_fields - 1);
        if (qz_node_stats_from_crosstab(tree) != 0)
            return;
        // Level by level, node by node, until the tree has the wanted size.
        std::vector<qzt *> level{tree};
        while (!level.empty() && nodes < rp_nodes) {
            std::vector<qzt *> next;
            for (qzt *n : level) {
                if (nodes >= rp_nodes)
                    break;
                int32_t count = 0;
                qz_split **list = qz_tree_eval(n, &count);
                if (count <= 0) {
                    qz_split_list_free(list, count);
                    continue;
                }
                qzt *g = qz_tree_grow(n, list, count);
                qz_split_list_free(list, count);
                if (!g)
                    continue;
                if (qz_node_parent(g) == nullptr)
                    tree = g;
                int nchildren = 0;
                qzt *const *children = qz_node_children(g, &nchildren);
                for (int k = 0; k < nchildren; ++k) {
                    next.push_back(children[k]);
                    ++nodes;
                }
            }
            level.swap(next);
        }
    }
    ~rp_tree()
    {
        free_tree_and_file(tree, path);
    }
};

rp_tree &rp_tree_of(long nodes, int wide)
{
    static std::map<std::pair<long, int>, std::unique_ptr<rp_tree>> trees;
    auto &t = trees[{nodes, wide}];
    if (!t)
        t = std::make_unique<rp_tree>(nodes, wide);
    return *t;
}

// Writes text again line by line through formatted output.
size_t rp_plain_write(const std::vector<std::string> &lines)
{
    string_sink out;
    out.text.reserve(1 << 20);
    for (const std::string &l : lines)
        sink_printf(out, "%s\n", l.c_str());
    benchmark::DoNotOptimize(out.text.data());
    return out.text.size();
}

std::vector<std::string> rp_lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            nl = text.size();
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

// A check sum of a text, to compare the output of two builds or two paths.
uint32_t rp_fnv(const std::string &text)
{
    uint32_t sum = 2166136261u;
    for (unsigned char c : text)
        sum = (sum ^ c) * 16777619u;
    return sum;
}

} // namespace
