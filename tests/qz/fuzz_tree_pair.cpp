// Fuzz target over a tree file opened with its data file: the input is a
// 2-byte length, that many bytes of data file (.qzd), and the tree file
// (.qzt). Opening either refuses the pair or gives a tree whose nodes can
// be counted, searched and labelled over the data set, and which saves and
// opens again.
// fuzz-runs: 5000
#include "qz_crunch.h"
#include "qz_ctx.h"
#include "qz_hdl.h"
#include "qz_label.h"
#include "qz_rec.h"
#include "qz_search.h"
#include "qz_split.h"
#include "qz_tree.h"

#include "../support/files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string g_base; // <temporary folder>/t
// The folder, kept in plain storage for the exit handler that removes it
// (every input removes the files it wrote).
char g_dir[64];

bool put(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, fp) == size;
    return std::fclose(fp) == 0 && ok;
}

// Searches and labels a few nodes of an open tree.
void exercise(qzt *tree)
{
    qz_tree_height(tree);
    std::vector<qzt *> nodes;
    qz_tree_nodes(tree, nodes);
    const qzi *info = qz_node_info(tree);
    for (size_t k = 0; k < nodes.size() && k < 8; ++k) {
        qzt *n = nodes[k];
        int32_t count = 0;
        qz_split **list = qz_tree_eval(n, &count);
        qz_split_list_free(list, count);
        qz_node_crosstabs_free(n);
        for (int32_t f = 0; f < info->nattrs && f < 8; ++f) {
            qz_field_name(tree, f);
            const qz_map *m = qz_field_tree_map(tree, f);
            for (int32_t g = 0; m && g < m->n_out && g < 16; ++g)
                qz_group_label(tree, f, g);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_base.empty()) {
        snprintf(g_dir, sizeof g_dir, "%s/fuzz_qz_tree_pair_XXXXXX", test_support::scratch_root());
        if (!mkdtemp(g_dir))
            return 0;
        atexit([] { rmdir(g_dir); });
        g_base = std::string(g_dir) + "/t";
    }
    if (size < 2)
        return 0;
    size_t split = static_cast<size_t>(data[0]) << 8 | data[1];
    if (split > size - 2)
        split = size - 2;
    if (!put(g_base + ".qzd", data + 2, split) || !put(g_base + ".qzt", data + 2 + split, size - 2 - split))
        return 0;

    qz_ctx *ctx = qz_ctx_create();
    int inst = -1;
    if (!ctx || hdl_alloc(&qz_handles, HDL_INST, ctx, &inst) != 0) {
        qz_ctx_free(ctx);
        return 0;
    }
    ctx->handle = inst;
    qzt *tree = nullptr;
    int code = qz_tree_open(inst, g_base.c_str(), &tree);
    if ((code == 0) != (tree != nullptr))
        __builtin_trap();
    if (tree) {
        exercise(tree);
        qz_ctx_clear_errors(ctx);
        // What was opened saves, and the saved pair opens again.
        if (qz_tree_save(g_base.c_str(), tree) != 0)
            __builtin_trap();
        qz_tree_close(tree);
        tree = nullptr;
        if (qz_tree_open(inst, g_base.c_str(), &tree) != 0)
            __builtin_trap();
        qz_tree_close(tree);
    }
    hdl_release(&qz_handles, HDL_INST, inst);
    qz_ctx_free(ctx);
    qz_tree_remove_files(g_base.c_str());
    return 0;
}
