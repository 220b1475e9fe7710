// The tree file: node blocks (both versions), whole trees written and read
// back, refused files, and saving through a temporary file.
#include "crc32.h"
#include "qz_bytes.h"
#include "qz_err.h"
#include "qz_tree.h"
#include "qz_tree_fixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qz_split *tree_split(int f, std::vector<int32_t> groups)
{
    return qz_split_create(f, qz_map_from_groups(groups.data(), static_cast<int32_t>(groups.size())));
}

// A grown tree of 3 levels with statistics, alternatives and formats.
qzt *grown_tree()
{
    TreeSpec s;
    s.ncat = {3, 4, 4};
    s.pred_type = {2, 2, 0};
    for (int a = 1; a < 4; ++a)
        for (int b = 1; b < 4; ++b)
            for (int r = 0; r < 4; ++r)
                s.rec.push_back({1 + (a + b + r) % 2, a, b});
    qzt *root = spec_tree(s);
    root->stats = qz_stats_create_disc(3);
    root->stats->cls[3].count = 36;
    root->format = 0x030201; // all three bytes
    qz_split *list[2] = {tree_split(1, {-1, 0, 1, 1}), tree_split(2, {-1, 0, 1, 2})};
    qzt *n = qz_tree_grow(root, list, 2);
    n->cur_split = 1;
    qzt *c = n->splits[0]->children[1];
    c->crosstabs = spec_crosstabs(s, c);
    qz_split *one = tree_split(2, {-1, 1, 0, 0});
    c = qz_tree_grow(c, &one, 1);
    c->format2 = -3;
    c->test_stats = qz_stats_create_cont(1);
    return n;
}

Bytes tree_bytes(qzt *tree)
{
    FILE *fp = std::tmpfile();
    EXPECT_EQ(qz_tree_write(fp, tree), 0);
    Bytes b = file_bytes(fp);
    std::fclose(fp);
    return b;
}

qzt *read_bytes(const Bytes &b)
{
    FILE *fp = file_with(b);
    qzt *t = qz_tree_read(fp);
    std::fclose(fp);
    return t;
}

void expect_same_shape(const qzt *a, const qzt *b)
{
    ASSERT_EQ(a->nsplits, b->nsplits);
    EXPECT_EQ(a->cur_split, b->cur_split);
    EXPECT_EQ(a->format, b->format);
    EXPECT_EQ(a->format2, b->format2);
    EXPECT_EQ(a->cases, b->cases);
    EXPECT_EQ(!a->stats, !b->stats);
    EXPECT_EQ(!a->test_stats, !b->test_stats);
    EXPECT_EQ(!a->info, !b->info);
    for (int s = 0; s < a->nsplits; ++s) {
        ASSERT_EQ(a->splits[s]->map->n_out, b->splits[s]->map->n_out);
        EXPECT_EQ(a->splits[s]->predictor, b->splits[s]->predictor);
        EXPECT_EQ(a->splits[s]->pvalue, b->splits[s]->pvalue);
        for (int g = 0; g < a->splits[s]->map->n_out; ++g) {
            const qzt *ca = a->splits[s]->children[g], *cb = b->splits[s]->children[g];
            ASSERT_EQ(!ca, !cb);
            if (ca) {
                EXPECT_EQ(cb->parent, b);
                expect_same_shape(ca, cb);
            }
        }
    }
}

std::string temp_base()
{
    char dir[] = "/tmp/qztreeXXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    return std::string(dir) + "/t";
}

} // namespace

TEST(TreeFile, WriteReadGivesTheSameTreeAndTheSameBytes)
{
    qzt *t = grown_tree();
    Bytes b = tree_bytes(t);
    ASSERT_GT(b.size(), 10u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "QZT1");
    EXPECT_EQ(read_u32_be(b.data() + 4), 8u); // root, 2 + 3 children, 2 grandchildren
    EXPECT_EQ((b[8] << 8) | b[9], 0x4B11);
    qzt *r = read_bytes(b);
    ASSERT_NE(r, nullptr);
    expect_same_shape(t, r);
    EXPECT_EQ(r->format, 0x030201u);
    EXPECT_EQ(r->info->target, t->info->target);
    EXPECT_EQ(tree_bytes(r), b);
    spec_free(t);
    qz_tree_free(r);
}

TEST(TreeFile, OldNodeBlocksKeepSixteenFormatBitsSignExtended)
{
    qzt *t = grown_tree();
    t->format = 0x8301;
    FILE *fp = std::tmpfile();
    ASSERT_EQ(qz_node_write_block_old(fp, t), 0);
    std::rewind(fp);
    qzt *r = qz_node_read_block_old(fp);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->format, 0xFFFF8301u);
    EXPECT_EQ(r->nsplits, 2);
    std::fclose(fp);
    qz_tree_free(r);
    spec_free(t);
}

TEST(TreeFile, ChildIdsInAnyOrderReadBackWithTheSameShape)
{
    // Root with one split of two children; the children written in reverse.
    qzt *t = grown_tree();
    qz_node_drop_splits(t, 1);
    qz_node_drop_splits(t->splits[0]->children[1], -1);
    Bytes b = tree_bytes(t);
    qzt *r = read_bytes(b);
    ASSERT_NE(r, nullptr);
    // Rewrite with the children's ids swapped in the split and in the blocks.
    r->splits[0]->children[0]->id = 3;
    r->splits[0]->children[1]->id = 2;
    FILE *fp = std::tmpfile();
    qz_put_bytes(fp, "QZT1", 4);
    qz_put_u32(fp, 3);
    qz_block_write_fn w = qz_block_writer(fp, QZ_BLK_NODE);
    w(fp, r);
    w(fp, r->splits[0]->children[1]);
    w(fp, r->splits[0]->children[0]);
    Bytes swapped = file_bytes(fp);
    std::fclose(fp);
    qzt *r2 = read_bytes(swapped);
    ASSERT_NE(r2, nullptr);
    expect_same_shape(r, r2);
    qz_tree_free(r);
    qz_tree_free(r2);
    spec_free(t);
}

TEST(TreeFile, BadFilesAreRefused)
{
    qzt *t = grown_tree();
    Bytes good = tree_bytes(t);
    spec_free(t);
    std::vector<std::pair<const char *, Bytes>> cases;
    Bytes b = good;
    b[0] = 'X';
    cases.push_back({"magic", b});
    b = good;
    b[7] = 0;
    cases.push_back({"no nodes", b});
    b = good;
    b[7] = 200;
    cases.push_back({"count beyond the file", b});
    b = good;
    b[9] = 0x0C;
    cases.push_back({"node tag of another kind", b});
    for (size_t cut : {size_t{3}, size_t{9}, good.size() / 2, good.size() - 1})
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + static_cast<long>(cut))});
    // Two splits naming the same child: the second child id of the root's
    // first split copied into its second split.
    {
        qzt *r = read_bytes(good);
        r->splits[1]->children[0]->id = r->splits[0]->children[0]->id;
        FILE *fp = std::tmpfile();
        qz_put_bytes(fp, "QZT1", 4);
        qz_put_u32(fp, 1);
        qz_block_writer(fp, QZ_BLK_NODE)(fp, r);
        Bytes one = file_bytes(fp);
        std::fclose(fp);
        cases.push_back({"child not in the file", one});
        qz_tree_free(r);
    }
    for (auto &c : cases) {
        errno = 0;
        EXPECT_EQ(read_bytes(c.second), nullptr) << c.first;
        EXPECT_NE(errno, 0) << c.first;
    }
}

// A predictor type the search knows no grouping for (0 to 5 are its
// types) makes the attribute block, and so the tree file, corrupt.
TEST(TreeFile, APredictorTypeBeyondTheKnownOnesIsCorrupt)
{
    struct Case {
        int32_t type;
        bool reads;
    } cases[] = {{0, true}, {3, true}, {5, true}, {6, false}, {220, false}, {-1, false}, {0x7FFF, false}};
    for (const Case &c : cases) {
        qzt *t = grown_tree();
        t->info->attrs[1]->pred_type = c.type;
        Bytes b = tree_bytes(t);
        spec_free(t);
        errno = 0;
        qzt *r = read_bytes(b);
        EXPECT_EQ(r != nullptr, c.reads) << c.type;
        if (r) {
            EXPECT_EQ(r->info->attrs[1]->pred_type, c.type);
            qz_tree_free(r);
        } else {
            EXPECT_EQ(errno, EINVAL) << c.type;
        }
    }
}

TEST(TreeFile, SaveGoesThroughATemporaryFileAndKeepsTheFileOpen)
{
    std::string base = temp_base();
    qzt *t = grown_tree();
    t->info->modified = 1;
    ASSERT_EQ(qz_tree_save(base.c_str(), t), 0);
    EXPECT_EQ(t->info->modified, 0);
    ASSERT_NE(t->info->tree_fp, nullptr);
    EXPECT_EQ(t->info->open_flags, 0);
    std::string tname = base + ".qzt";
    FILE *fp = std::fopen(tname.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    Bytes first = file_bytes(fp);
    std::fclose(fp);
    EXPECT_EQ(first, tree_bytes(t));
    // A longer old content leaves no tail: the file is replaced.
    qzt *small = spec_tree(TreeSpec{{3, 3}, {2, 2}, 0, false, {{1, 1}, {2, 2}}, {}, {}});
    ASSERT_EQ(qz_tree_save((base + ".QZT").c_str(), small), 0);
    fp = std::fopen(tname.c_str(), "rb");
    Bytes second = file_bytes(fp);
    std::fclose(fp);
    EXPECT_EQ(second, tree_bytes(small));
    // Saving again gives the same bytes.
    ASSERT_EQ(qz_tree_save(base.c_str(), small), 0);
    fp = std::fopen(tname.c_str(), "rb");
    EXPECT_EQ(file_bytes(fp), second);
    std::fclose(fp);
    // Nothing else is left in the directory.
    std::string dir = base.substr(0, base.size() - 2);
    int entries = 0;
    if (DIR *dp = opendir(dir.c_str())) {
        while (dirent *e = readdir(dp))
            entries += e->d_name[0] != '.';
        closedir(dp);
    }
    EXPECT_EQ(entries, 1); // t.qzt alone: no temporary file left behind
    // A read-only tree file: -114, and the file is unchanged.
    std::fclose(small->info->tree_fp);
    small->info->tree_fp = nullptr;
    chmod(tname.c_str(), 0444);
    if (access(tname.c_str(), W_OK) != 0) {
        EXPECT_EQ(qz_tree_save(base.c_str(), t), QZ_ERR_NOT_WRITABLE);
        fp = std::fopen(tname.c_str(), "rb");
        EXPECT_EQ(file_bytes(fp), second);
        std::fclose(fp);
        int flags = -1;
        FILE *ro = qz_file_open_update(tname.c_str(), &flags);
        ASSERT_NE(ro, nullptr);
        EXPECT_EQ(flags, 1 | 8);
        std::fclose(ro);
    }
    chmod(tname.c_str(), 0644);
    EXPECT_EQ(qz_tree_remove_files(base.c_str()), 0);
    EXPECT_NE(access(tname.c_str(), F_OK), 0);
    EXPECT_EQ(qz_tree_remove_files(base.c_str()), 0);
    if (t->info->tree_fp)
        std::fclose(t->info->tree_fp);
    t->info->tree_fp = nullptr;
    spec_free(t);
    spec_free(small);
    rmdir(dir.c_str());
}

TEST(TreeFile, SaveIntoAMissingDirectoryFails)
{
    qzt *t = grown_tree();
    EXPECT_EQ(qz_tree_save("/nonexistent-dir/x/t", t), QZ_ERR_TREE_OPEN);
    spec_free(t);
}

TEST(TreeFile, OpenOfAMissingTreeFileGivesMinus2)
{
    qzt *t = nullptr;
    EXPECT_EQ(qz_tree_open(-1, "/nonexistent-dir/none", &t), QZ_ERR_TREE_OPEN);
    EXPECT_EQ(t, nullptr);
}

// ---- trees over a data file

#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_hdl.h"
#include "qz_pubtree.h"
#include "qz_search.h"
#include "qz_treetest.h"

namespace {

// A data file at base.qzd of the fields and records (category indexes).
void write_data(const std::string &base, const std::vector<FieldSpec> &fields,
                const std::vector<std::vector<int32_t>> &recs)
{
    FILE *fp = std::fopen((base + ".qzd").c_str(), "wb+");
    ASSERT_NE(fp, nullptr);
    qzd *d = make_data(fields, static_cast<long>(recs.size()));
    d->fp = fp;
    d->header_pos = 0;
    ASSERT_EQ(qz_data_write_header(d), QZD_HEADER_LEN);
    qz_row *row = qz_row_create(d->nf);
    for (size_t r = 0; r < recs.size(); ++r) {
        for (int32_t k = 0; k < d->nf; ++k) {
            row->slots[k].kind = d->fields[k]->type;
            row->slots[k].value = real_value(V_INDEX, recs[r][static_cast<size_t>(k)]);
        }
        ASSERT_EQ(qz_data_write(d, static_cast<long>(r), row), 1);
    }
    qz_row_free(row);
    long block = 0;
    std::rewind(fp);
    ASSERT_EQ(qz_data_read_header(fp, &block), 0);
    ASSERT_EQ(std::fseek(fp, block, SEEK_SET), 0);
    ASSERT_EQ(qz_data_write_block(fp, d), 0);
    std::fclose(qz_data_free(d));
}

// A data file at base.qzd: field 0 the target (2 classes), field 1 a
// predictor that decides it, field 2 noise.
void write_data_file(const std::string &base)
{
    std::vector<std::vector<int32_t>> recs;
    for (int r = 0; r < 120; ++r) {
        int a = 1 + r % 3;
        recs.push_back({a == 1 ? 1 : (r % 7 == 0 ? 1 : 2), a, 1 + (r / 3) % 2});
    }
    write_data(base,
               {{"T", V_INT32, {1, 2}, {0, 0}, 0, 4},
                {"A", V_INT32, {1, 2, 3}, {0, 0, 0}, 0, 4},
                {"B", V_INT32, {1, 2}, {0, 0}, 0, 4}},
               recs);
}

Bytes file_of(const std::string &path)
{
    Bytes b;
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return b;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, fp)) > 0)
        b.insert(b.end(), chunk, chunk + n);
    std::fclose(fp);
    return b;
}

} // namespace

TEST(TreeOpen, DataFileGrowSaveOpenAgain)
{
    std::string base = temp_base();
    write_data_file(base);
    qz_ctx *ctx = qz_ctx_create();
    int inst = -1;
    ASSERT_EQ(hdl_alloc(&qz_handles, HDL_INST, ctx, &inst), 0);
    ctx->handle = inst;

    // A data file alone: a one-node tree, open flag 2.
    qzt *t = nullptr;
    ASSERT_EQ(qz_tree_open(inst, (base + ".QZD").c_str(), &t), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->info->open_flags, QZ_OPEN_FROM_DATA);
    EXPECT_EQ(t->ctx, ctx);
    EXPECT_EQ(t->data->nf, 3);
    EXPECT_STREQ(t->info->data_file, (base + ".qzd").c_str());
    EXPECT_EQ(t->info->modified, 0);
    for (int f = 0; f < 3; ++f)
        t->info->attrs[f]->attr_flags &= ~0x11;
    qz_tree_set_target(t, 0);
    ASSERT_NE(t->stats, nullptr);
    EXPECT_EQ(t->stats->cls[t->stats->nclass].count, 120);
    int32_t count = 0;
    qz_split **list = qz_tree_eval(t, &count);
    ASSERT_GE(count, 1);
    EXPECT_EQ(list[0]->predictor, 1);
    t = qz_tree_grow(t, list, count);
    qz_split_list_free(list, count);
    ASSERT_NE(t, nullptr);
    qzt *child = t->splits[0]->children[0];
    EXPECT_GT(child->stats->cls[child->stats->nclass].count, 0);
    ASSERT_EQ(qz_tree_save(base.c_str(), t), 0);
    Bytes saved = file_of(base + ".qzt");
    qz_tree_close(t);

    // The tree file and its data file by handle.
    int h = -1;
    ASSERT_EQ(qz_pub_tree_open(inst, base.c_str(), &h), 0);
    qzt *r = static_cast<qzt *>(hdl_object(qz_handles, HDL_TREE, h));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qz_pub_tree_open_flags(h), 0);
    EXPECT_EQ(qz_pub_get_target(h), 0);
    EXPECT_EQ(qz_pub_field_count(h), 3);
    EXPECT_EQ(r->nsplits, count);
    EXPECT_EQ(r->splits[0]->predictor, 1);
    EXPECT_EQ(r->splits[0]->children[0]->data, r->data);
    EXPECT_EQ(qz_pub_tree_modified(h), 0);
    EXPECT_EQ(qz_pub_set_alpha(h, 0.01), 0);
    EXPECT_DOUBLE_EQ(qz_pub_get_alpha(h), 0.01);
    EXPECT_EQ(qz_pub_tree_modified(h), 1);
    EXPECT_EQ(qz_pub_set_flags(h, 0x10), 0);
    EXPECT_EQ(qz_pub_add_flags(h, 0x3), 0);
    EXPECT_EQ(qz_pub_clear_flags(h, 0x1), 0);
    EXPECT_EQ(qz_pub_get_flags(h), 0x12);
    EXPECT_EQ(qz_pub_set_alpha(h, 0.05), 0);
    EXPECT_EQ(qz_pub_set_flags(h, 0x90), 0);
    // Saving without a name goes to its own tree file: the same bytes.
    EXPECT_EQ(qz_pub_tree_save(h, nullptr), 0);
    EXPECT_EQ(file_of(base + ".qzt"), saved);
    EXPECT_EQ(qz_pub_tree_close(h), 0);
    EXPECT_EQ(qz_pub_tree_close(h), QZ_ERR_BAD_HANDLE);
    EXPECT_EQ(qz_pub_tree_open_flags(h), 0);

    // Another spelling of the name opens the same files.
    ASSERT_EQ(qz_tree_open(inst, (base + ".QZT").c_str(), &t), 0);
    EXPECT_EQ(t->nsplits, count);
    qz_tree_close(t);
    // A tree file whose data file is gone: the failing code, nothing kept.
    std::rename((base + ".qzd").c_str(), (base + ".gone").c_str());
    t = nullptr;
    EXPECT_LT(qz_tree_open(inst, base.c_str(), &t), 0);
    EXPECT_EQ(t, nullptr);
    std::rename((base + ".gone").c_str(), (base + ".qzd").c_str());
    EXPECT_EQ(qz_tree_remove_files(base.c_str()), 0);
    EXPECT_NE(access((base + ".qzd").c_str(), F_OK), 0);
    EXPECT_NE(access((base + ".qzt").c_str(), F_OK), 0);
    rmdir(base.substr(0, base.size() - 2).c_str());
    hdl_release(&qz_handles, HDL_INST, inst);
    qz_ctx_free(ctx);
}

TEST(TreeFile, DataFileCopy)
{
    std::string base = temp_base();
    std::string dir = base.substr(0, base.size() - 2);
    // A data file of a few blocks and an odd tail.
    std::vector<unsigned char> bytes(3 * 4096 + 123);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    std::string from = base + ".qzd";
    FILE *fp = std::fopen(from.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);

    // The names are derived like the tree's: "copy" and "copy.QZT" both
    // name copy.qzd.
    char *made = qz_data_copy_file((dir + "/copy.QZT").c_str(), base.c_str());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made), dir + "/copy.qzd");
    fp = std::fopen(made, "rb");
    ASSERT_NE(fp, nullptr);
    std::vector<unsigned char> back(bytes.size() + 1);
    EXPECT_EQ(std::fread(back.data(), 1, back.size(), fp), bytes.size());
    back.resize(bytes.size());
    EXPECT_EQ(back, bytes);
    std::fclose(fp);
    EXPECT_EQ(qz_files_same(made, base.c_str()), 0);
    std::remove(made);
    free(made);

    struct Refused {
        std::string to, from;
        int err;
    };
    const Refused refused[] = {
        {base, base + ".qzt", EINVAL},                  // onto itself
        {dir + "/other", dir + "/missing", ENOENT},     // no source
        {dir + "/no/such/dir/x", base, ENOENT},         // destination cannot be made
    };
    for (const Refused &r : refused) {
        errno = 0;
        EXPECT_EQ(qz_data_copy_file(r.to.c_str(), r.from.c_str()), nullptr) << r.to;
        EXPECT_EQ(errno, r.err) << r.to;
    }
    EXPECT_NE(access((dir + "/other.qzd").c_str(), F_OK), 0);
    // The source survived the attempt to copy it onto itself.
    struct stat st;
    ASSERT_EQ(stat(from.c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), bytes.size());
    EXPECT_EQ(qz_tree_remove_files(base.c_str()), 0);
    rmdir(dir.c_str());
}

namespace {

// An engine instance for opening trees.
struct instance {
    qz_ctx *ctx = qz_ctx_create();
    int handle = -1;
    instance()
    {
        EXPECT_EQ(hdl_alloc(&qz_handles, HDL_INST, ctx, &handle), 0);
        ctx->handle = handle;
    }
    ~instance()
    {
        hdl_release(&qz_handles, HDL_INST, handle);
        qz_ctx_free(ctx);
    }
};

// Size and CRC-32 of a file, read in chunks.
std::pair<long, uint32_t> file_sum(const std::string &path)
{
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return {-1, 0};
    unsigned char chunk[65536];
    size_t n;
    long size = 0;
    uint32_t crc = 0xFFFFFFFFu;
    while ((n = std::fread(chunk, 1, sizeof chunk, fp)) > 0) {
        crc = crc32_buffer(crc, chunk, n);
        size += static_cast<long>(n);
    }
    std::fclose(fp);
    return {size, crc};
}

// A tree over a new data file at base, target field 0, grown by one split.
qzt *grown_over_data(const std::string &base, const instance &inst, qz_split *split)
{
    write_data_file(base);
    qzt *t = nullptr;
    EXPECT_EQ(qz_tree_open(inst.handle, (base + ".qzd").c_str(), &t), 0);
    if (!t)
        return nullptr;
    qz_tree_set_target(t, 0);
    return qz_tree_grow(t, &split, 1);
}

void remove_tree(const std::string &base)
{
    qz_tree_remove_files(base.c_str());
    rmdir(base.substr(0, base.size() - 2).c_str());
}

} // namespace

// A tree file whose predictor has a type of no known grouping, over a
// continuous target (which no clustering fits): refused as corrupt when
// opened, instead of reaching the search.
TEST(TreeOpen, AnUnknownPredictorTypeOverAContinuousTargetIsRefused)
{
    std::string base = temp_base();
    instance inst;
    qzt *t = nullptr;
    write_data_file(base);
    ASSERT_EQ(qz_tree_open(inst.handle, (base + ".qzd").c_str(), &t), 0);
    t->info->attrs[0]->current_map = 1; // the target's values as a continuous target
    qz_tree_set_target(t, 0);
    ASSERT_EQ(qz_tree_type(t), 1);
    t->info->attrs[1]->pred_type = 220;
    t->info->attrs[1]->attr_flags &= ~0x11;
    ASSERT_EQ(qz_tree_save(base.c_str(), t), 0);
    qz_tree_close(t);
    t = nullptr;
    EXPECT_EQ(qz_tree_open(inst.handle, base.c_str(), &t), QZ_ERR_EINVAL);
    EXPECT_EQ(t, nullptr);
    qz_tree_close(t);
    remove_tree(base);
}

TEST(TreeOpen, DeepChainOpensSavesAndFreesWithoutRecursion)
{
    // 200,000 nodes, each the only child of the one above: a walk that
    // recursed once per node would run out of stack.
    const int32_t depth = 200000;
    std::string base = temp_base();
    instance inst;
    qzt *t = grown_over_data(base, inst, tree_split(1, {0, 0, 0, 0}));
    ASSERT_NE(t, nullptr);
    qzt *n = t;
    for (int32_t k = 2; k < depth; ++k) {
        qzt *leaf = n->splits[0]->children[0];
        qzt *m = qz_node_new(leaf, 1);
        qz_node_free(leaf);
        n->splits[0]->children[0] = m;
        m->splits[0] = tree_split(1, {0, 0, 0, 0});
        qzt *c = qz_node_new(nullptr, 0);
        c->parent = m;
        c->data = m->data;
        c->parent_split = 0;
        c->parent_group = 0;
        m->splits[0]->children[0] = c;
        n = m;
    }
    EXPECT_EQ(qz_tree_height(t), depth);
    qzt *copy = qz_tree_copy(t);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(qz_tree_height(copy), depth);
    qz_tree_free(copy);
    ASSERT_EQ(qz_tree_save(base.c_str(), t), 0);
    auto saved = file_sum(base + ".qzt");
    EXPECT_GT(saved.first, 0);
    qz_tree_close(t);

    t = nullptr;
    ASSERT_EQ(qz_tree_open(inst.handle, base.c_str(), &t), 0);
    ASSERT_NE(t, nullptr);
    std::vector<qzt *> nodes;
    qz_tree_nodes(t, nodes);
    ASSERT_EQ(nodes.size(), static_cast<size_t>(depth));
    EXPECT_EQ(nodes.back()->data, t->data);
    EXPECT_EQ(nodes.back()->ctx, inst.ctx);
    EXPECT_EQ(qz_tree_height(t), depth);
    // Tree tests and dropping work down the chain too.
    qz_tree_test_free(t);
    qz_tree_drop_predictor(nodes[1], 2);
    EXPECT_EQ(qz_tree_height(t), depth);
    ASSERT_EQ(qz_tree_save(base.c_str(), t), 0);
    EXPECT_EQ(file_sum(base + ".qzt"), saved);
    qz_tree_drop_predictor(nodes[depth / 2], 1);
    EXPECT_EQ(qz_tree_height(t), depth / 2 + 1);
    qz_tree_close(t);
    remove_tree(base);
}

TEST(TreeOpen, ATreeFileIsRefusedWithADataFileItDoesNotFit)
{
    std::string base = temp_base();
    instance inst;
    qzt *t = grown_over_data(base, inst, tree_split(2, {-1, 0, 1}));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(qz_tree_save(base.c_str(), t), 0);
    qz_tree_close(t);
    Bytes tree = file_of(base + ".qzt");

    std::vector<std::vector<int32_t>> recs = {{1, 1, 1}, {2, 2, 2}, {1, 3, 1}};
    auto columns = [&](size_t n) {
        std::vector<std::vector<int32_t>> out;
        for (const auto &r : recs)
            out.push_back(std::vector<int32_t>(r.begin(), r.begin() + static_cast<long>(n)));
        return out;
    };
    const FieldSpec T{"T", V_INT32, {1, 2}, {}, 0, 4}, A{"A", V_INT32, {1, 2, 3}, {}, 0, 4},
        B{"B", V_INT32, {1, 2}, {}, 0, 4};
    struct Case {
        const char *what;
        std::vector<FieldSpec> fields;
        std::vector<std::vector<int32_t>> recs;
        int code;
    } cases[] = {
        {"the same fields", {T, A, B}, recs, 0},
        {"fewer fields: the split predictor is gone", {T, A}, columns(2), QZ_ERR_EINVAL},
        {"more fields", {T, A, B, B}, {{1, 1, 1, 1}}, QZ_ERR_EINVAL},
        {"the target with more classes", {{"T", V_INT32, {1, 2, 3}, {}, 0, 4}, A, B}, recs, QZ_ERR_EINVAL},
        {"the split predictor with fewer categories", {T, A, {"B", V_INT32, {1}, {}, 0, 4}},
         {{1, 1, 1}}, QZ_ERR_EINVAL},
        {"another predictor with more categories", {T, {"A", V_INT32, {1, 2, 3, 4}, {}, 0, 4}, B},
         recs, QZ_ERR_EINVAL},
    };
    for (const Case &c : cases) {
        write_data(base, c.fields, c.recs);
        t = nullptr;
        EXPECT_EQ(qz_tree_open(inst.handle, base.c_str(), &t), c.code) << c.what;
        EXPECT_EQ(t != nullptr, c.code == 0) << c.what;
        qz_tree_close(t);
    }

    // A tree file whose target or split predictor lies beyond the fields.
    write_data(base, {T, A, B}, recs);
    for (int which = 0; which < 2; ++which) {
        ASSERT_EQ(qz_tree_open(inst.handle, base.c_str(), &t), 0);
        if (which == 0)
            t->info->target = 3;
        else
            t->splits[0]->predictor = 5;
        ASSERT_EQ(qz_tree_save(base.c_str(), t), 0);
        qz_tree_close(t);
        t = nullptr;
        EXPECT_EQ(qz_tree_open(inst.handle, base.c_str(), &t), QZ_ERR_EINVAL) << which;
        EXPECT_EQ(t, nullptr);
        FILE *fp = std::fopen((base + ".qzt").c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        std::fwrite(tree.data(), 1, tree.size(), fp);
        std::fclose(fp);
    }
    remove_tree(base);
}
