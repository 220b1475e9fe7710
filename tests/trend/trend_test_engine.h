// Trees grown by the engine for the node-text tests and the picture
// goldens: the 2,201-passenger Titanic table (tests/data/qz/titanic.txt)
// with survival as the target, a three-class target with missing values,
// and a continuous target; each imported through the engine's test
// fixtures and grown with the engine's own split search.
#pragma once

#include "../qz/qz_test_tree.h"
#include "../qz/titanic_table.h"
#include "qz_label.h"
#include "qz_search.h"
#include "trend_test_drivers.h"

#include <fstream>
#include <sstream>

namespace trt {

struct engine_tree : qzt_fix::tree_fixture {
    wad win;
    engine_tree() { use_renderer_data(host.handle); }
    ~engine_tree() { tree = win.root; }

    // Grows node with every candidate of the search (the best current);
    // returns the node that replaces it, or the node when none qualifies.
    qzt *grow_best(qzt *node)
    {
        int32_t count = 0;
        qz_split **list = qz_tree_eval(node, &count);
        if (!list || count <= 0) {
            qz_split_list_free(list, count);
            return node;
        }
        bool was_root = node == win.root;
        qzt *grown = qz_tree_grow(node, list, count);
        qz_split_list_free(list, count);
        if (was_root)
            win.root = grown;
        return grown;
    }
    // Grows with a chosen grouping of field f's categories.
    qzt *grow_by(qzt *node, int32_t f, const std::vector<int32_t> &groups)
    {
        bool was_root = node == win.root;
        qzt *grown = qzt_fix::grow(node, f, groups);
        if (was_root)
            win.root = grown;
        return grown;
    }
    static qzt *kid(qzt *node, int g) { return node->splits[node->cur_split]->children[g]; }
    qzi *info() { return win.root->info; }
    int32_t target() { return info()->target; }
};

// Fields Survived, Class, Sex, Age; categories in sorted order:
// Survived 1 No 2 Yes; Class 1 1st 2 2nd 3 3rd 4 Crew; Sex 1 Female 2 Male;
// Age 1 Adult 2 Child. Root split on Sex, the children split again.
struct titanic_tree : engine_tree {
    explicit titanic_tree(int levels = 2)
    {
        src.field("Survived", V_STRING);
        src.field("Class", V_STRING);
        src.field("Sex", V_STRING);
        src.field("Age", V_STRING);
        for (const titanic_cell &c : titanic_cells(std::string(TEST_DATA_DIR) + "/qz/titanic.txt"))
            for (int k = 0; k < c.count; ++k)
                src.add({src.text(c.survived), src.text(c.cls), src.text(c.sex), src.text(c.age)});
        if (!import())
            return;
        win.root = qzt_fix::make_tree(data->d, host.ctx, data->field("Survived"));
        if (!win.root)
            return;
        qzt *root = grow_best(win.root);
        if (levels >= 2 && root->nsplits > 0)
            for (int g = 0; g < root->splits[0]->map->n_out; ++g)
                grow_best(kid(root, g));
    }
};

// A three-class target (kind: a, b, c, some missing) over two predictors.
// The engine leaves records without a target value out of the statistics;
// count_missing puts a count into group 0 by hand, as a statistics record
// of a tree whose group 0 holds records would have it.
struct three_class_tree : engine_tree {
    three_class_tree()
    {
        src.field("kind", V_STRING);
        src.field("x", V_STRING);
        src.field("y", V_STRING);
        const char *kinds[] = {"a", "b", "c"};
        const char *xs[] = {"p", "q", "r", "s"};
        const char *ys[] = {"u", "v", "w"};
        for (int i = 0; i < 240; ++i) {
            int x = i % 4, y = (i / 4) % 3;
            int k = (x * 2 + y + (i % 7 == 0)) % 3;
            qz_value kind = i % 11 == 0 ? qzt_fix::v_none() : src.text(kinds[k]);
            src.add({kind, src.text(xs[x]), src.text(ys[y])});
        }
        if (!import())
            return;
        win.root = qzt_fix::make_tree(data->d, host.ctx, data->field("kind"));
        if (!win.root)
            return;
        grow_best(win.root);
    }
    void count_missing(qzt *node, double n)
    {
        for (qzc *st = node->stats; st; st = nullptr) {
            st->cls[0].weight += n;
            st->cls[0].count += (int32_t)n;
            st->cls[st->nclass].weight += n;
            st->cls[st->nclass].count += (int32_t)n;
        }
    }
};

// A continuous target z over two predictors.
struct continuous_tree : engine_tree {
    continuous_tree()
    {
        src.field("z", V_DOUBLE);
        src.field("x", V_STRING);
        src.field("y", V_STRING);
        const char *xs[] = {"a", "b", "c"};
        const char *ys[] = {"k", "l"};
        for (int i = 0; i < 90; ++i) {
            int x = i % 3, y = (i / 3) % 2;
            double z = 10.0 * x + 3.0 * y + (i % 5) * 0.75;
            src.add({qzt_fix::v_real(V_DOUBLE, z), src.text(xs[x]), src.text(ys[y])});
        }
        if (!import())
            return;
        win.root = qzt_fix::make_tree(data->d, host.ctx, data->field("z"), true);
        if (win.root) {
            qzt *root = grow_best(win.root);
            if (root->nsplits > 0)
                grow_best(kid(root, 0));
        }
    }
};

} // namespace trt
