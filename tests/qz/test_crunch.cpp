// Node cross-tabulations over a small data file: hand counts with and
// without weights, the training sample in both modes, a target map, a
// continuous target against two-pass means and variances, child nodes,
// partitioned counting and cancellation.
#include "qz_crunch.h"

#include "qz_classify.h"
#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_random.h"
#include "qz_stats.h"
#include "qz_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Fields: A (values 1, 2, 3), T the target (1, 2), W the weight (1, 2, 3),
// B (5, 6; some records missing). Cells hold category indexes; 0 is
// missing.
const std::vector<std::vector<int32_t>> RECORDS = {
    // A  T  W  B
    {1, 1, 1, 1}, // r0
    {1, 2, 2, 2}, // r1
    {2, 1, 3, 1}, // r2
    {2, 2, 1, 0}, // r3
    {3, 1, 2, 2}, // r4
    {3, 2, 3, 1}, // r5
    {1, 1, 1, 2}, // r6
    {2, 0, 2, 1}, // r7: no target value
};
// These positions follow both the columns of RECORDS and the order of the fields in write_set. The
// tests use them to index attrs and tabs as well, so the three must be changed together.
enum { FA = 0, FT = 1, FW = 2, FB = 3 };

// Writes the records to a new temporary file and returns its path, which the caller must unlink.
// The order is header, records, then the block that describes the fields.
std::string write_set(const std::vector<std::vector<int32_t>> &records)
{
    char path[] = "/tmp/qz_crunch_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE *fp = fdopen(fd, "wb+");
    // The third list holds how often each value occurs in RECORDS, and the number after it counts
    // the missing cells: A is 1 in r0, r1 and r6, hence 3. These figures stay the same when a test
    // passes altered records.
    qzd *d = make_data({{"A", V_INT32, {1, 2, 3}, {3, 3, 2}, 0, 4},
                        {"T", V_INT32, {1, 2}, {4, 3}, 1, 4},
                        {"W", V_INT32, {1, 2, 3}, {3, 3, 2}, 0, 4},
                        {"B", V_INT32, {5, 6}, {4, 3}, 1, 4}},
                       static_cast<long>(records.size()));
    d->fp = fp;
    d->header_pos = 0;
    EXPECT_EQ(qz_data_write_header(d), QZD_HEADER_LEN);
    qz_row *row = qz_row_create(d->nf);
    for (size_t r = 0; r < records.size(); ++r) {
        for (int32_t k = 0; k < d->nf; ++k) {
            row->slots[k].kind = d->fields[k]->type;
            row->slots[k].value = real_value(V_INDEX, records[r][static_cast<size_t>(k)]);
        }
        EXPECT_EQ(qz_data_write(d, static_cast<long>(r), row), 1);
    }
    qz_row_free(row);
    long block = 0;
    // The header just written tells where the block belongs, behind the last record. With eight
    // records of four one-byte cells that is 22 + 8 * 4 = 54.
    std::rewind(fp);
    EXPECT_EQ(qz_data_read_header(fp, &block), 0);
    EXPECT_EQ(std::fseek(fp, block, SEEK_SET), 0);
    EXPECT_EQ(qz_data_write_block(fp, d), 0);
    std::fclose(qz_data_free(d));
    return path;
}

// One data file opened as a data set, with a root node whose target is T. The Set owns the file,
// data set, root and context, while info is borrowed from the root and must stay reachable through
// it.
struct Set {
    std::string path;
    qzd *data = nullptr;
    qzt *root = nullptr;
    qzi *info = nullptr;
    qz_ctx *ctx = nullptr;

    explicit Set(const std::vector<std::vector<int32_t>> &records = RECORDS)
    {
        path = write_set(records);
        int code = 0;
        data = qz_data_open(path.c_str(), &code);
        EXPECT_NE(data, nullptr) << code;
        root = qz_tree_create(data);
        info = root->info;
        info->target = FT;
    }
    ~Set()
    {
        // The tree goes first, while the data set and the context it refers to still exist.
        qz_node_free(root);
        if (data)
            std::fclose(qz_data_free(data));
        qz_ctx_free(ctx);
        unlink(path.c_str());
    }
    // Sets have no context until this is called. Call it at most once for each Set, since the
    // destructor frees just the context that ctx points to last.
    qz_ctx *make_ctx()
    {
        ctx = qz_ctx_create();
        qz_tree_set_ctx(root, ctx);
        return ctx;
    }
};

using Row = std::vector<std::pair<int, double>>; // {count, weight} per cell

// Reads row i of field f's table. The cells lie row after row, ncells to a row with the total
// last: with four cells to a row, row 2 starts at cell 8.
Row row_of(const qzt *node, int32_t f, int32_t i)
{
    const qz_xtab *x = node->crosstabs->tabs[f];
    Row r;
    for (int32_t c = 0; c < x->ncells; ++c) {
        const qz_class &cell = x->cells[static_cast<size_t>(i) * x->ncells + c];
        r.push_back({cell.count, cell.weight});
    }
    return r;
}

// The expected row of an unweighted count, where every record weighs 1 and so the weight equals
// the count.
Row counts(std::vector<int> n)
{
    Row r;
    for (int k : n)
        r.push_back({k, static_cast<double>(k)});
    return r;
}

TEST(Crunch, HandCountsWithoutWeights)
{
    Set s;
    ASSERT_EQ(qz_node_crunch(s.root), 0);
    EXPECT_EQ(s.root->cases, 7); // r7 has no target value
    EXPECT_EQ(s.info->target_groups, 3);
    // Rows: A's categories; cells: T's groups 0, 1, 2 and the total.
    EXPECT_EQ(row_of(s.root, FA, 0), counts({0, 0, 0, 0}));
    // A is 1 in r0, r1 and r6, whose targets are 1, 2 and 1: two in group 1, one in group 2, three
    // in total.
    EXPECT_EQ(row_of(s.root, FA, 1), counts({0, 2, 1, 3}));
    EXPECT_EQ(row_of(s.root, FA, 2), counts({0, 1, 1, 2}));
    EXPECT_EQ(row_of(s.root, FA, 3), counts({0, 1, 1, 2}));
    // r3 is the one record without a value in B, and its target is 2.
    EXPECT_EQ(row_of(s.root, FB, 0), counts({0, 0, 1, 1}));
    // B has index 1 in r0, r2, r5 and r7, but r7 drops out for want of a target value, which
    // leaves 3.
    EXPECT_EQ(row_of(s.root, FB, 1), counts({0, 2, 1, 3}));
    EXPECT_EQ(row_of(s.root, FB, 2), counts({0, 2, 1, 3}));
    // The target against itself: the diagonal.
    EXPECT_EQ(row_of(s.root, FT, 1), counts({0, 4, 0, 4}));
    EXPECT_EQ(row_of(s.root, FT, 2), counts({0, 0, 3, 3}));
    // B has a missing value but not attribute bit 1: first group 1.
    EXPECT_EQ(s.info->attrs[FB]->first_group, 1);
    EXPECT_EQ(s.info->attrs[FA]->first_group, 1);
    EXPECT_EQ(s.info->attrs[FA]->ngroups, 4);
    // Node statistics from the tables.
    ASSERT_EQ(qz_node_stats_from_crosstab(s.root), 0);
    // Cell 3 is the total behind groups 0 to 2. Group 1 is the modal one with 4 of the 7 records.
    EXPECT_EQ(s.root->stats->cls[3].count, 7);
    EXPECT_EQ(s.root->stats->modal, 1);
}

TEST(Crunch, MissingGroupWithAttributeBitOne)
{
    Set s;
    // With this bit set, B's missing values form a group of their own, so its groups start at 0.
    // A, whose flags are untouched, still starts at 1.
    s.info->attrs[FB]->attr_flags |= 2;
    ASSERT_EQ(qz_node_crunch(s.root), 0);
    EXPECT_EQ(s.info->attrs[FB]->first_group, 0);
    EXPECT_EQ(s.info->attrs[FA]->first_group, 1);
}

TEST(Crunch, WeightsAsFrequencies)
{
    Set s;
    s.info->weight = FW;
    ASSERT_EQ(qz_node_crunch(s.root), 0);
    // W: r0 1, r1 2, r2 3, r3 1, r4 2, r5 3, r6 1.
    EXPECT_EQ(row_of(s.root, FA, 1), (Row{{0, 0}, {2, 2}, {1, 2}, {3, 4}}));
    // r2 brings weight 3 to group 1 and r3 weight 1 to group 2. The counts stay at one record
    // each, since count and weight are summed apart.
    EXPECT_EQ(row_of(s.root, FA, 2), (Row{{0, 0}, {1, 3}, {1, 1}, {2, 4}}));
    EXPECT_EQ(row_of(s.root, FA, 3), (Row{{0, 0}, {1, 2}, {1, 3}, {2, 5}}));
    // Kind 1 scales every weight by the factor.
    s.info->weight_kind = 1;
    s.info->weight_factor = 0.5;
    // A second count of the same node replaces its tables. If it added to them, the row below
    // would show two records in each group instead of one.
    ASSERT_EQ(qz_node_crunch(s.root), 0);
    // The weights 2 and 3 of r4 and r5 become 1 and 1.5. Halves are exact in binary, so the rows
    // can be compared with ==.
    EXPECT_EQ(row_of(s.root, FA, 3), (Row{{0, 0}, {1, 1}, {1, 1.5}, {2, 2.5}}));
    // A weight field whose value is missing gives the record no weight.
    std::vector<std::vector<int32_t>> recs = RECORDS;
    // r4 has A = 3 and T = 1. Without a weight it still adds 1 to the count of its cell but 0 to
    // the weight, hence {1, 0}.
    recs[4][FW] = 0;
    Set m(recs);
    m.info->weight = FW;
    ASSERT_EQ(qz_node_crunch(m.root), 0);
    EXPECT_EQ(row_of(m.root, FA, 3), (Row{{0, 0}, {1, 0}, {1, 3}, {2, 3}}));
}

TEST(Crunch, TrainingSampleModes)
{
    Set s;
    s.info->sample_bytes = static_cast<uint32_t>(qz_sample_bytes(8));
    s.info->sample = static_cast<unsigned char *>(std::calloc(s.info->sample_bytes, 1));
    // The set bits hold out r1 (A 1, T 2) and r4 (A 3, T 1), which leaves r0, r2, r3, r5 and r6 as
    // training records with a target.
    qz_sample_set_bit(s.info->sample, 1);
    qz_sample_set_bit(s.info->sample, 4);
    // Mode 1 counts the training records (bit clear).
    s.info->partitioned = 1;
    ASSERT_EQ(qz_node_crunch(s.root), 0);
    EXPECT_EQ(s.root->cases, 5);
    // r0 and r6 remain for A = 1, both with target 1, so group 2 is empty here.
    EXPECT_EQ(row_of(s.root, FA, 1), counts({0, 2, 0, 2}));
    EXPECT_EQ(row_of(s.root, FA, 3), counts({0, 0, 1, 1}));
    // Mode 2 only the held-out ones.
    s.info->partitioned = 2;
    ASSERT_EQ(qz_node_crunch(s.root), 0);
    EXPECT_EQ(s.root->cases, 2);
    EXPECT_EQ(row_of(s.root, FA, 1), counts({0, 0, 1, 1}));
    EXPECT_EQ(row_of(s.root, FA, 2), counts({0, 0, 0, 0}));
    EXPECT_EQ(row_of(s.root, FA, 3), counts({0, 1, 0, 1}));
    // Mode 0 ignores the bitmap.
    s.info->partitioned = 0;
    ASSERT_EQ(qz_node_crunch(s.root), 0);
    EXPECT_EQ(s.root->cases, 7);
}

TEST(Crunch, TargetMapGroupsAndDropsClasses)
{
    Set s;
    qz_attr *t = s.info->attrs[FT];
    // Classes 1 and 2 into one group.
    int32_t g0[] = {0, -1}, g1[] = {1, 2, -1};
    // Each inner list names the classes of one group and ends at -1, and the outer list ends at
    // nullptr. The position of a list is its group number.
    const int32_t *both[] = {g0, g1, nullptr};
    qz_map_free(t->map);
    t->map = qz_map_from_lists(nullptr, both);
    ASSERT_EQ(qz_node_crunch(s.root), 0);
    EXPECT_EQ(s.info->target_groups, 2);
    // A row now has three cells: group 0, the joined group 1 and the total.
    EXPECT_EQ(row_of(s.root, FA, 1), counts({0, 3, 3}));
    EXPECT_EQ(row_of(s.root, FA, 2), counts({0, 2, 2}));
    // Class 2 not mapped: those records are counted but appear in no table.
    int32_t h1[] = {1, -1};
    const int32_t *one[] = {g0, h1, nullptr};
    qz_map_free(t->map);
    t->map = qz_map_from_lists(nullptr, one);
    ASSERT_EQ(qz_node_crunch(s.root), 0);
    // The cases include the records whose class has no group, so the table rows below add up to 2
    // + 1 + 1 = 4 and not to 7.
    EXPECT_EQ(s.root->cases, 7);
    EXPECT_EQ(row_of(s.root, FA, 1), counts({0, 2, 2}));
    EXPECT_EQ(row_of(s.root, FA, 2), counts({0, 1, 1}));
    EXPECT_EQ(row_of(s.root, FA, 3), counts({0, 1, 1}));
}

TEST(Crunch, ContinuousTargetEqualsTwoPass)
{
    Set s;
    s.info->attrs[FT]->current_map = 2; // T's values as a continuous target
    s.info->weight = FW;
    ASSERT_EQ(qz_node_crunch(s.root), 0);
    EXPECT_EQ(s.root->cases, 7);
    // Both arrays turn a category index into its value. Index 0 is missing: the loops skip such
    // targets, and no record here lacks a weight.
    const double tv[] = {0, 1, 2}, wv[] = {0, 1, 2, 3};
    for (int32_t a = 1; a <= 3; ++a) {
        double sw = 0, sx = 0, ss = 0;
        int n = 0;
        for (const auto &r : RECORDS)
            if (r[FA] == a && r[FT] != 0) {
                sw += wv[r[FW]];
                sx += wv[r[FW]] * tv[r[FT]];
                ++n;
            }
        // The mean must be complete before the squared deviations are summed. For A = 1 the
        // weights 1, 2, 1 on the values 1, 2, 1 give 6 / 4 = 1.5 and a sum of squares of 1.
        double mean = sx / sw;
        for (const auto &r : RECORDS)
            if (r[FA] == a && r[FT] != 0)
                ss += wv[r[FW]] * (tv[r[FT]] - mean) * (tv[r[FT]] - mean);
        const qz_acc &acc = s.root->crosstabs->tabs[FA]->accs[a];
        EXPECT_EQ(acc.n, n) << a;
        EXPECT_DOUBLE_EQ(acc.w, sw) << a;
        EXPECT_NEAR(acc.mean, mean, 1e-14) << a;
        EXPECT_NEAR(acc.ss, ss, 1e-12) << a;
    }
    ASSERT_EQ(qz_node_stats_from_crosstab(s.root), 0);
    EXPECT_EQ(s.root->stats->acc.n, 7);
    // The weights of r0 to r6 add up to 1 + 2 + 3 + 1 + 2 + 3 + 1 = 13; r7's weight of 2 stays out
    // with its record.
    EXPECT_DOUBLE_EQ(s.root->stats->acc.w, 13.0);
}

TEST(Crunch, ChildNodesSeeTheirRecordsOnly)
{
    Set s;
    ASSERT_EQ(qz_node_crunch(s.root), 0);
    // Split on A: {1} | {2, 3} | nothing.
    int32_t g0[] = {1, -1}, g1[] = {2, 3, -1}, g2[] = {-1};
    const int32_t *lists[] = {g0, g1, g2, nullptr};
    qz_split *sp = qz_split_create(FA, qz_map_from_lists(nullptr, lists));
    // The root is replaced by a node with room for one split. The info and tables move over, and
    // the old pointers are cleared before the old root is freed so that it can't take them along;
    // s.info stays valid.
    qzt *grown = qz_node_new(s.root, 1);
    grown->info = s.root->info;
    grown->crosstabs = s.root->crosstabs;
    s.root->info = nullptr;
    s.root->crosstabs = nullptr;
    qz_node_free(s.root);
    s.root = grown;
    grown->splits[0] = sp;
    qzt *kids[3];
    for (int g = 0; g < 3; ++g) {
        kids[g] = qz_node_new(nullptr, 0);
        // The children are linked by hand. The parent, the split number and the group number tell
        // which records reach a child.
        kids[g]->parent = grown;
        kids[g]->data = s.data;
        kids[g]->parent_split = 0;
        kids[g]->parent_group = g;
        sp->children[g] = kids[g];
    }
    ASSERT_EQ(qz_node_crunch(kids[1]), 0);
    // Group 1 takes A = 2 and A = 3, so r2 to r5 arrive. r7 also has A = 2 but no target value.
    EXPECT_EQ(kids[1]->cases, 4);
    EXPECT_EQ(row_of(kids[1], FA, 1), counts({0, 0, 0, 0}));
    EXPECT_EQ(row_of(kids[1], FA, 2), counts({0, 1, 1, 2}));
    EXPECT_EQ(row_of(kids[1], FB, 1), counts({0, 1, 1, 2}));
    // A node that receives no records: all-zero tables.
    ASSERT_EQ(qz_node_crunch(kids[2]), 0);
    EXPECT_EQ(kids[2]->cases, 0);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(row_of(kids[2], FA, i), counts({0, 0, 0, 0}));
}

// The weights are whole numbers, so their sums are exact in whatever order the partitions are
// added, and the rows can be compared with ==.
TEST(Crunch, PartitionsGiveTheSameTables)
{
    Set one, parts;
    one.info->weight = FW;
    parts.info->weight = FW;
    ASSERT_EQ(qz_node_crunch(one.root), 0);
    ASSERT_NE(parts.data->view, nullptr) << "the data file should be mapped";
    parts.make_ctx()->partitions = 3;
    ASSERT_EQ(qz_node_crunch(parts.root), 0);
    EXPECT_EQ(parts.root->cases, one.root->cases);
    for (int32_t f : {FA, FT, FW, FB})
        for (int32_t i = 0; i < one.root->crosstabs->tabs[f]->nrows; ++i)
            EXPECT_EQ(row_of(parts.root, f, i), row_of(one.root, f, i)) << f << " " << i;
}

TEST(Crunch, CancelLeavesNoTables)
{
    for (int partitions : {0, 2}) {
        Set s;
        s.make_ctx()->partitions = partitions;
        // The pending EINTR is on the context before counting starts. The call must then fail and
        // leave neither tables nor cases, with and without partitions.
        qz_ctx_push_error(s.ctx, EINTR);
        EXPECT_EQ(qz_node_crunch(s.root), -1);
        EXPECT_EQ(s.root->crosstabs, nullptr);
        EXPECT_EQ(s.root->cases, 0);
    }
}

// A read-only stream over another file that fails every read after the
// first `left` bytes.
struct failing_reads {
    FILE *under;
    // The number of bytes still to be delivered. Seeking doesn't change it, so it limits the total
    // read and not the position reached.
    long left;
    static ssize_t read(void *c, char *buf, size_t n)
    {
        failing_reads *f = static_cast<failing_reads *>(c);
        if (f->left <= 0) {
            errno = EIO;
            // A cookie stream takes -1 as a read error, whereas 0 would look like the normal end
            // of the file.
            return -1;
        }
        size_t want = n < static_cast<size_t>(f->left) ? n : static_cast<size_t>(f->left);
        size_t got = std::fread(buf, 1, want, f->under);
        f->left -= static_cast<long>(got);
        return static_cast<ssize_t>(got);
    }
    static int seek(void *c, off64_t *pos, int whence)
    {
        failing_reads *f = static_cast<failing_reads *>(c);
        if (std::fseek(f->under, static_cast<long>(*pos), whence) != 0)
            return -1;
        *pos = std::ftell(f->under);
        return 0;
    }
};

TEST(Crunch, FailedRecordReadFailsTheCount)
{
    Set s;
    s.make_ctx();
    // Records are read through the file (no mapped view); the reads fail
    // past the fourth record.
    const unsigned char *view = s.data->view;
    FILE *fp = s.data->fp;
    // The budget covers four whole records. The stream has no close function, so closing it leaves
    // the borrowed fp open.
    failing_reads f{fp, 4 * qz_data_reclen(s.data)};
    cookie_io_functions_t io{failing_reads::read, nullptr, failing_reads::seek, nullptr};
    FILE *broken = fopencookie(&f, "r", io);
    ASSERT_NE(broken, nullptr);
    // Without a buffer, stdio doesn't read ahead and use up the budget early. This has to come
    // before any other operation on the stream.
    setvbuf(broken, nullptr, _IONBF, 0);
    s.data->view = nullptr;
    s.data->fp = broken;
    s.data->pos_state = -1;
    EXPECT_EQ(qz_node_crunch(s.root), -1);
    EXPECT_EQ(s.root->crosstabs, nullptr);
    EXPECT_EQ(s.root->cases, 0);
    EXPECT_EQ(qz_ctx_last_error(s.ctx), EIO);
    // The data set gets its own stream and view back before the broken stream is closed, so it
    // never holds a closed one.
    s.data->fp = fp;
    s.data->view = view;
    std::fclose(broken);
    // The same tables through the whole file.
    qz_ctx_clear_errors(s.ctx);
    EXPECT_EQ(qz_node_crunch(s.root), 0);
    EXPECT_EQ(s.root->cases, 7);
}

TEST(Crunch, LeftOutFieldsHaveNoTable)
{
    Set s;
    s.info->attrs[FB]->attr_flags |= 0x10;
    s.info->attrs[FW]->attr_flags |= 0x01;
    s.info->attrs[FT]->attr_flags |= 0x01; // the target always has one
    ASSERT_EQ(qz_node_crunch(s.root), 0);
    EXPECT_EQ(s.root->crosstabs->tabs[FB], nullptr);
    EXPECT_EQ(s.root->crosstabs->tabs[FW], nullptr);
    EXPECT_NE(s.root->crosstabs->tabs[FT], nullptr);
    EXPECT_NE(s.root->crosstabs->tabs[FA], nullptr);
}

TEST(Crunch, SplitPValueBuildsMissingTables)
{
    Set s;
    int32_t g0[] = {1, -1}, g1[] = {2, 3, -1};
    const int32_t *lists[] = {g0, g1, nullptr};
    qz_split *sp = qz_split_create(FA, qz_map_from_lists(nullptr, lists));
    // No count has been made on this node, so the call has to build the tables itself before it
    // can test the split.
    ASSERT_EQ(qz_split_pvalue(s.root, sp), 0);
    ASSERT_NE(s.root->crosstabs, nullptr);
    // {1}: T1 2, T2 1; {2, 3}: T1 2, T2 2.
    EXPECT_EQ(sp->df1a, 1);
    // The shortcut formula for chi-square in a 2 x 2 table, n(ad - bc)² over the product of the
    // row and column totals: 7 * 2² / (3 * 4 * 4 * 3) = 28 / 144, about 0.194.
    EXPECT_NEAR(sp->stat1, 7.0 * std::pow(2 * 2 - 1 * 2, 2) / (3.0 * 4 * 4 * 3), 1e-12);
    qz_split_free(sp);
}

} // namespace
