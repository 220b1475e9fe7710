// Test fixtures for the tree test and the node-record export: a data file
// imported from in-memory rows and opened again, a tree over it with a
// target and hand-made splits, and an export writer that keeps what the
// engine hands it (and can be told to fail). They are fixtures of the
// tests, not product code.
#pragma once

#include "qz_classify.h"
#include "qz_data.h"
#include "qz_import.h"
#include "qz_random.h"
#include "qz_split.h"
#include "qz_stats.h"
#include "qz_test_drivers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <string>
#include <memory>
#include <unistd.h>
#include <vector>

namespace qzt_fix {

// A data set imported from rows into a data file of its own, with its
// data-set block written and the file opened again, as the program leaves it.
struct test_data {
    std::string path;
    qzd *d = nullptr;

    test_data(mem_source &src, test_host &host) : test_data(src.ops(), &src, host) {}
    // The same from a source opened by an import driver (the import closes
    // it).
    test_data(import_ops ops, void *source, test_host &host)
    {
        static int serial = 0;
        path = "/tmp/qz_tree_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".qzd";
        FILE *fp = fopen(path.c_str(), "wb+");
        if (fp == nullptr) {
            ops.close(source);
            return;
        }
        qzd *imported = qz_data_import(host.handle, &ops, source, fp, nullptr);
        long block = -1;
        rewind(fp);
        if (imported != nullptr && qz_data_read_header(fp, &block) == 0 && fseek(fp, block, SEEK_SET) == 0 &&
            qz_data_write_block(fp, imported) == 0) {
            imported->fp = nullptr;
            qz_data_free(imported);
            fclose(fp);
            int code = 0;
            d = qz_data_open(path.c_str(), &code);
            return;
        }
        if (imported != nullptr) {
            imported->fp = nullptr;
            qz_data_free(imported);
        }
        fclose(fp);
    }
    test_data(const test_data &) = delete;
    test_data &operator=(const test_data &) = delete;
    ~test_data()
    {
        if (d != nullptr) {
            FILE *fp = qz_data_free(d);
            if (fp != nullptr)
                fclose(fp);
        }
        remove(path.c_str());
    }
    int32_t field(const char *name) const
    {
        for (int32_t f = 0; d != nullptr && f < d->nf; f++)
            if (std::string(d->fields[f]->name) == name)
                return f;
        return -1;
    }
    // Category index of a value of field f (0 missing, -1 unknown).
    int32_t category(int32_t f, const qz_value &v) const { return qz_array_find(d->fields[f]->categories, &v); }
};

// Rows, a host, the data set imported from the rows and a tree over it
// (freed with the fixture).
struct tree_fixture {
    mem_source src;
    test_host host;
    std::unique_ptr<test_data> data;
    qzt *tree = nullptr;

    tree_fixture() = default;
    tree_fixture(const tree_fixture &) = delete;
    tree_fixture &operator=(const tree_fixture &) = delete;
    ~tree_fixture()
    {
        if (tree != nullptr)
            qz_tree_free(tree);
    }
    // Imports the rows given so far; false when that fails.
    bool import()
    {
        data = std::make_unique<test_data>(src, host);
        return data->d != nullptr;
    }
};

// Puts a training sample in force on tree whose bitmap has the bits of the
// given records set, in sample mode 1 or 2.
inline void hold_out(qzt *tree, const std::vector<long> &records, int mode = 1)
{
    qzi *info = qz_node_info(tree);
    free(info->sample);
    info->sample_bytes = (uint32_t)qz_sample_bytes((uint32_t)tree->data->nrec);
    info->sample = (unsigned char *)calloc(info->sample_bytes, 1);
    for (long r : records)
        qz_sample_set_bit(info->sample, (uint32_t)r);
    info->partitioned = mode;
}

// A one-node tree over the data set with target f: categorical when
// continuous is false, else through the value-cut selection.
inline qzt *make_tree(qzd *d, qz_ctx *ctx, int32_t target, bool continuous = false)
{
    qzt *t = qz_tree_create(d);
    if (t == nullptr)
        return nullptr;
    qz_tree_set_ctx(t, ctx);
    if (continuous)
        t->info->attrs[target]->current_map = 2;
    qz_tree_set_target(t, target);
    if (qz_node_stats_from_crosstab(t) != 0) {
        qz_tree_free(t);
        return nullptr;
    }
    return t;
}

// Grows node by one split on field f: category i of f's tree map goes to
// child groups[i] (-1: to none). The node's tables are counted first.
inline qzt *grow(qzt *node, int32_t f, const std::vector<int32_t> &groups)
{
    if (node->crosstabs == nullptr && qz_node_stats_from_crosstab(node) != 0)
        return nullptr;
    qz_map *m = qz_map_from_groups(groups.data(), (int32_t)groups.size());
    if (m == nullptr)
        return nullptr;
    qz_split **list = (qz_split **)calloc(1, sizeof(qz_split *));
    if (list == nullptr || (list[0] = qz_split_create(f, m)) == nullptr) {
        free(list);
        qz_map_free(m);
        return nullptr;
    }
    qzt *grown = qz_tree_grow(node, list, 1);
    qz_split_list_free(list, 1);
    return grown;
}

inline qzt *child(qzt *node, int32_t g)
{
    return node->splits[node->cur_split]->children[g];
}

// Export writer that keeps the header and the rows it is given as text
// (numbers formatted with printf in whatever locale is in force, as a file
// writer would) and the locale of every call.
struct mem_writer {
    std::vector<std::string> names;
    std::vector<int32_t> kinds;
    std::vector<int32_t> widths;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> locales;
    int creates = 0, finishes = 0;
    bool finish_null = false; // finish was called with no writer
    bool fail_create = false;
    long fail_write_at = -1; // write of this row (from 0) fails
    bool fail_finish = false;

    static mem_writer *current; // the writer the operations act on

    static std::string text(const qz_value &v)
    {
        char buf[64];
        switch (v.type) {
        case V_NONE:
            return "";
        case V_STRING:
            return v.payload.s != nullptr ? v.payload.s : "";
        case V_UINT32:
            snprintf(buf, sizeof buf, "%u", v.payload.u);
            return buf;
        case V_INT32:
            snprintf(buf, sizeof buf, "%d", v.payload.i);
            return buf;
        default:
            snprintf(buf, sizeof buf, "%.3f", v.payload.d);
            return buf;
        }
    }
    static void *op_create(const char *, const qz_row *table)
    {
        mem_writer *w = current;
        w->creates++;
        w->locales.push_back(setlocale(LC_NUMERIC, nullptr));
        if (w->fail_create) {
            errno = EACCES;
            return nullptr;
        }
        for (int32_t f = 0; f < table->nf; f++) {
            w->names.push_back(table->slots[f].name != nullptr ? table->slots[f].name : "");
            w->kinds.push_back(table->slots[f].kind);
            w->widths.push_back(table->slots[f].spare);
        }
        return w;
    }
    static int op_write(void *h, const qz_row *row)
    {
        mem_writer *w = static_cast<mem_writer *>(h);
        w->locales.push_back(setlocale(LC_NUMERIC, nullptr));
        if (w->fail_write_at == (long)w->rows.size()) {
            errno = ENOSPC;
            return -1;
        }
        std::vector<std::string> cells;
        for (int32_t f = 0; f < row->nf; f++)
            cells.push_back(text(row->slots[f].value));
        w->rows.push_back(cells);
        return 1;
    }
    static int op_finish(void *h)
    {
        mem_writer *w = current;
        w->finishes++;
        w->finish_null = h == nullptr;
        if (w->fail_finish) {
            errno = EIO;
            return -1;
        }
        return 1;
    }
    import_ops ops()
    {
        current = this;
        import_ops o{};
        o.create = op_create;
        o.write = op_write;
        o.finish = op_finish;
        return o;
    }
};
inline mem_writer *mem_writer::current = nullptr;

} // namespace qzt_fix
