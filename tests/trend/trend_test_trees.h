// Trees for the renderer tests and benchmarks: synthetic trees without a
// target (every node shows the "no target" table) grown by the engine into
// chosen shapes over a data set of one categorical field, and the tree
// window record that shows them.
#pragma once

#include "../qz/qz_test_drivers.h"
#include "../qz/qz_test_util.h"
#include "qz_split.h"
#include "trend_test_drivers.h"

#include <cstdint>
#include <vector>

namespace trt {

struct synth_tree {
    qzt_fix::test_host host;
    qzd *data = nullptr;
    wad win;
    int ncat;

    explicit synth_tree(int categories = 9, bool horizontal = true) : ncat(categories)
    {
        use_renderer_data(host.handle);
        FieldSpec f;
        f.name = "field";
        f.kind = V_INT32;
        for (int c = 1; c < categories; ++c) {
            f.values.push_back(c);
            f.counts.push_back(1);
        }
        data = make_data({f}, categories - 1);
        win.root = qz_tree_create(data);
        qz_tree_set_ctx(win.root, host.ctx);
        // Every category a group of its own, labelled by its value.
        qz_attr *a = win.root->info->attrs[0];
        qz_map_free(a->map);
        a->map = qz_map_create_identity(categories);
        a->initial_map = 0;
        set_horizontal(horizontal);
    }
    synth_tree(const synth_tree &) = delete;
    synth_tree &operator=(const synth_tree &) = delete;
    ~synth_tree()
    {
        if (win.root)
            qz_tree_free(win.root);
        if (data) {
            FILE *fp = qz_data_free(data);
            if (fp)
                std::fclose(fp);
        }
    }
    void set_horizontal(bool on)
    {
        if (on)
            win.root->info->flags |= 1;
        else
            win.root->info->flags &= ~1;
    }
    // Splits node into k children (categories dealt round); returns the
    // node that replaces it.
    qzt *split(qzt *node, int k)
    {
        std::vector<int32_t> groups((size_t)ncat, -1);
        for (int c = 1; c < ncat; ++c)
            groups[(size_t)c] = (c - 1) % k;
        qz_map *m = qz_map_from_groups(groups.data(), ncat);
        qz_split **list = (qz_split **)calloc(1, sizeof(qz_split *));
        list[0] = qz_split_create(0, m);
        bool was_root = node == win.root;
        qzt *grown = qz_tree_grow(node, list, 1);
        qz_split_list_free(list, 1);
        if (was_root)
            win.root = grown;
        return grown;
    }
    static qzt *kid(qzt *node, int g) { return node->splits[node->cur_split]->children[g]; }

    // Shapes of n nodes: full k-ary (bushy), one child each (chain), a
    // spine whose every node also has a leaf (comb).
    void bushy(int n, int k)
    {
        std::vector<qzt *> queue{win.root};
        int count = 1;
        for (size_t i = 0; i < queue.size() && count + k <= n; ++i) {
            qzt *g = split(queue[i], k);
            for (int c = 0; c < k; ++c)
                queue.push_back(kid(g, c));
            count += k;
        }
    }
    void chain(int n)
    {
        qzt *node = win.root;
        for (int i = 1; i < n; ++i)
            node = kid(split(node, 1), 0);
    }
    void comb(int n)
    {
        qzt *node = win.root;
        for (int i = 1; i + 2 <= n; i += 2)
            node = kid(split(node, 2), 1);
    }
    // Random fan-outs 0..4 from a fixed seed, about n nodes.
    void random(uint32_t seed, int n)
    {
        uint32_t s = seed;
        auto next = [&s]() {
            s = s * 1664525u + 1013904223u;
            return s >> 16;
        };
        std::vector<qzt *> queue{win.root};
        int count = 1;
        for (size_t i = 0; i < queue.size() && count < n; ++i) {
            int k = (int)(next() % 5);
            if (i == 0 && k == 0)
                k = 3;
            if (k == 0)
                continue;
            qzt *g = split(queue[i], k);
            for (int c = 0; c < k; ++c)
                queue.push_back(kid(g, c));
            count += k;
        }
    }
};

// Every node of the tree through the current splits, pre-order.
inline void all_nodes(qzt *node, std::vector<qzt *> &out, int depth = 0, int limit = 0)
{
    out.push_back(node);
    if (limit > 0 && depth + 1 >= limit)
        return;
    int n = 0;
    qzt **kids = nullptr;
    if (node->nsplits > 0) {
        qz_split *sp = node->splits[node->cur_split];
        kids = sp->children;
        n = sp->map->n_out;
    }
    for (int i = 0; i < n; ++i)
        all_nodes(kids[i], out, depth + 1, limit);
}

inline trend_slot *slot_of(qzt *node, int k)
{
    return &static_cast<trend_node_data *>(qz_node_client_data(node))->slots[k];
}

} // namespace trt
