// Engine records: new trees and their defaults, attribute defaults, node
// copies and navigation, the byte-order helpers, the block table, and the
// tree-information, attribute, statistics and split blocks in their
// current and older versions.
#include "qz_bytes.h"
#include "qz_test_util.h"

#include "qz_random.h"
#include "stralloc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// Values 1..n, so that a category's value equals its index; index 0 is the extra category 0.
std::vector<double> seq(int n)
{
    std::vector<double> v;
    for (int k = 1; k <= n; ++k)
        v.push_back(k);
    return v;
}

std::vector<int> ones(int n)
{
    return std::vector<int>(static_cast<size_t>(n), 1);
}

TEST(TreeCreate, Defaults)
{
    // The cases fit the square root of the record count, rounded down and at least 20: 440 gives
    // 20.98 and so 20, 441 gives exactly 21.
    struct Case {
        long nrec;
        int min_split;
    } cases[] = {{10000, 100}, {100, 20}, {0, 20}, {1000000, 1000}, {440, 20}, {441, 21}};
    for (const Case &c : cases) {
        qzd *data = make_data({{"a", V_INT32, {1, 2}, {1, 1}, 0}}, c.nrec);
        qzt *t = qz_tree_create(data);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->info->min_split_size, c.min_split) << c.nrec;
        EXPECT_EQ(t->parent, nullptr);
        EXPECT_EQ(t->parent_split, -1);
        EXPECT_EQ(t->parent_group, -1);
        EXPECT_EQ(t->tree_type, -1);
        EXPECT_EQ(t->nsplits, 0);
        const qzi *i = t->info;
        EXPECT_EQ(i->target, -1);
        EXPECT_EQ(i->weight, -1);
        EXPECT_EQ(i->weight_factor, 1.0);
        EXPECT_EQ(i->format, 0x010301u);
        EXPECT_EQ(i->pvalue_factor, 1.0);
        EXPECT_EQ(i->min_group, 1);
        EXPECT_EQ(i->max_categories, 1000);
        EXPECT_EQ(i->alpha, 0.05);
        EXPECT_EQ(i->dec_pvalue, 6);
        EXPECT_EQ(i->dec_stat, 6);
        EXPECT_EQ(i->precision, 2);
        EXPECT_EQ(i->dec_mean, 2);
        EXPECT_EQ(i->dec_sd, 2);
        EXPECT_EQ(i->flags, 0x90);
        EXPECT_EQ(i->nattrs, 1);
        qz_node_free(t);
        qz_data_free(data);
    }
}

TEST(AttrDefaults, ByCategoriesAndFlags)
{
    // range_groups counts group 0, so ten groups appear as 11. attr_flags is a sum of bits: 12 is
    // 8 | 4 and 13 is 8 | 1 | 4. In these rows pred_type 2 goes together with bit 4. The two rows
    // with 41 categories differ in the field flags: 3 gives neither bit 4 nor initial map 1, while
    // 2 gives both.
    struct Case {
        int ncat_values; // categories besides index 0
        int missing;
        int flags;
        int range_groups; // n_out of the range maps, group 0 included
        int pred_type, attr_flags, initial_map;
    } cases[] = {
        {11, 0, 4, 11, 2, 12, 0},  // 12 categories: 10 groups
        {199, 0, 4, 11, 2, 12, 1}, // 200 categories: 10 groups, index cuts
        {1, 0, 4, 2, 2, 13, 0},    // 2 categories, category 0 without records: 8 | 1, then | 4
        {1, 3, 4, 2, 2, 14, 0},    // 2 categories whose category 0 has records: 10, then | 4
        {5, 0, 0, 5, 0, 9, 0},     // texts only
        {150, 0, 1, 11, 0, 9, 1},  // mixed flags, 100 categories or more
        {40, 0, 3, 11, 0, 8, 0},
        {40, 0, 2, 11, 2, 12, 1},
    };
    for (const Case &c : cases) {
        qzd *data = make_data({{"f", V_INT32, seq(c.ncat_values), ones(c.ncat_values), c.missing, c.flags}},
                              c.ncat_values + c.missing);
        qz_attr *a = qz_attr_create(data, 0);
        ASSERT_TRUE(a);
        int ncat = c.ncat_values + 1;
        EXPECT_EQ(a->map->kind, M_IDENTITY);
        EXPECT_EQ(a->map->n_out, ncat);
        EXPECT_EQ(a->index_cut_map->kind, M_INDEX_CUT);
        EXPECT_EQ(a->index_cut_map->n_out, c.range_groups) << ncat;
        EXPECT_EQ(a->value_cut_map->n_out, c.range_groups) << ncat;
        EXPECT_EQ(a->pred_type, c.pred_type) << ncat;
        EXPECT_EQ(a->initial_map, c.initial_map) << ncat;
        EXPECT_EQ(a->current_map, c.initial_map);
        EXPECT_EQ(a->first_group, -1);
        EXPECT_EQ(a->merge_alpha, 0.05);
        EXPECT_EQ(a->aux_real_1, 1.0);
        EXPECT_EQ(a->aux_real_2, -1.0);
        // ngroups follows the map in use and not the identity map, so it is compared through
        // qz_attr_map with whichever map the defaults picked.
        EXPECT_EQ(a->ngroups, qz_attr_map(a, a->current_map)->n_out);
        EXPECT_EQ(a->attr_flags, c.attr_flags) << ncat << " flags " << c.flags;
        qz_attr_free(a);
        qz_data_free(data);
    }
}

TEST(AttrDefaults, TwoCategoriesWithAndWithoutMissingRecords)
{
    // Category 0 without records: one category that can split nothing.
    qzd *data = make_data({{"f", V_INT32, {1}, {5}, 0, 4}}, 5);
    qz_attr *a = qz_attr_create(data, 0);
    EXPECT_EQ(a->attr_flags, 8 | 1 | 4);
    qz_attr_free(a);
    qz_data_free(data);
    // Category 0 with records: exactly two categories give 10.
    data = make_data({{"f", V_INT32, {1}, {5}, 2, 1}}, 7);
    a = qz_attr_create(data, 0);
    EXPECT_EQ(a->attr_flags, 10);
    qz_attr_free(a);
    qz_data_free(data);
}

// A small tree: root with one split of three children; child 1 with a split
// of two children.
struct Shape {
    qzd *data;
    qzt *root;
    Shape(bool horizontal = false)
    {
        data = make_data({{"a", V_INT32, {1, 2, 3}, {1, 1, 1}, 0}}, 3);
        root = qz_tree_create(data);
        if (horizontal)
            root->info->flags |= 1;
        // grow() frees the node it is given and returns the replacement, so root must be
        // reassigned before anything else uses it.
        root = grow(root, 3);
        grow_child(1, 2);
    }
    ~Shape()
    {
        qz_node_free(root);
        qz_data_free(data);
    }
    // Gives a leaf one split with the given number of groups. The node is replaced rather than
    // changed: a new node made for one split takes over info, gets fresh children and takes the
    // old node's place in its parent, and then the old node is freed. Pointers to the old node are
    // invalid afterwards.
    static qzt *grow(qzt *node, int32_t groups)
    {
        std::vector<int32_t> g;
        for (int32_t k = 0; k < groups; ++k)
            g.push_back(k);
        qz_split *sp = qz_split_create(0, qz_map_from_groups(g.data(), groups));
        qzt *n = qz_node_new(node, 1);
        n->info = node->info;
        // Ownership moves with the pointer. It is cleared here so that qz_node_free(node) below
        // finds no info to release while the new node uses it.
        node->info = nullptr;
        n->splits[0] = sp;
        for (int32_t k = 0; k < groups; ++k) {
            qzt *c = qz_node_new(n, 0);
            // These links must agree with the slot the child is stored in, because a later grow()
            // of that child finds its slot through parent, parent_split and parent_group.
            c->parent = n;
            c->parent_split = 0;
            c->parent_group = k;
            sp->children[k] = c;
        }
        // The parent still points to the old node, so its slot is switched before that node is
        // freed. A root has no parent; there the caller stores the result.
        if (node->parent)
            node->parent->splits[node->parent_split]->children[node->parent_group] = n;
        qz_node_free(node);
        return n;
    }
    // The result can be dropped, because grow() has already put the new node into the root's slot.
    void grow_child(int32_t k, int32_t groups)
    {
        grow(child(root, k), groups);
    }
    static qzt *child(qzt *n, int32_t k)
    {
        return n->splits[n->cur_split]->children[k];
    }
};

TEST(Navigate, VerticalAndHorizontal)
{
    Shape s;
    qzt *r = s.root;
    qzt *c0 = Shape::child(r, 0), *c1 = Shape::child(r, 1), *c2 = Shape::child(r, 2);
    qzt *g0 = Shape::child(c1, 0), *g1 = Shape::child(c1, 1);
    // In a vertical tree 0 goes to the parent, 1 to the middle child, 2 to the previous and 3 to
    // the next node. The middle child has index 1 among three and also among two. At the edge of a
    // family the step continues beside the parent, so g1 goes on to c2 and g0 back to c0, one
    // level up.
    struct Case {
        qzt *from;
        int dir;
        qzt *to;
    } cases[] = {
        {r, 0, nullptr}, {r, 1, c1},     {r, 2, nullptr}, {r, 3, nullptr}, {c0, 3, c1},  {c1, 2, c0},
        {c2, 3, nullptr}, {c1, 1, g1},   {g0, 0, c1},     {g1, 3, c2},     {g0, 2, c0}, {c2, 2, c1},
        {c0, 1, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qz_node_navigate(c.from, c.dir), c.to) << c.dir;

    // Bit 1 of the flags swaps the directions in pairs: 2 and 3 now mean parent and child, 0 and 1
    // previous and next. An unknown direction such as 4 gives null.
    Shape h(true);
    r = h.root;
    EXPECT_EQ(qz_node_navigate(r, 2), nullptr);          // parent
    EXPECT_EQ(qz_node_navigate(r, 3), Shape::child(r, 1)); // middle child
    EXPECT_EQ(qz_node_navigate(Shape::child(r, 0), 1), Shape::child(r, 1)); // next
    EXPECT_EQ(qz_node_navigate(Shape::child(r, 1), 0), Shape::child(r, 0)); // previous
    EXPECT_EQ(qz_node_navigate(r, 4), nullptr);
}

TEST(NodeCopy, DeepCopyAndFormat)
{
    Shape s;
    s.root->stats = qz_stats_create_disc(2);
    s.root->stats->cls[1].count = 4;
    s.root->format = 0x000200;
    s.root->format2 = 7;
    s.root->cases = 3;
    qzt *c = qz_tree_copy(s.root);
    ASSERT_TRUE(c);
    EXPECT_NE(c->info, s.root->info);
    EXPECT_EQ(c->info->nattrs, 1);
    EXPECT_EQ(c->format2, 0);
    EXPECT_EQ(c->cases, 3);
    EXPECT_EQ(c->stats->cls[1].count, 4);
    EXPECT_NE(c->stats, s.root->stats);
    // Links inside the copy must lead to copied nodes. One that still pointed into the source tree
    // would dangle once that tree is freed.
    qzt *cc1 = Shape::child(c, 1);
    EXPECT_EQ(cc1->parent, c);
    EXPECT_EQ(Shape::child(cc1, 1)->parent, cc1);
    EXPECT_EQ(qz_node_root(Shape::child(cc1, 1)), c);
    // The node's own 0x000200 replaces the middle byte of the tree's 0x010301, and its zero bytes
    // let the default through, which gives 0x010201. The child was given no format and reports the
    // default.
    EXPECT_EQ(qz_node_format(c), 0x010201u);
    EXPECT_EQ(qz_node_format(cc1), 0x010301u);
    qz_node_free(c);
}

TEST(Bytes, HelpersBothOrders)
{
    unsigned char b[8];
    EXPECT_EQ(write_u32_be(b, 0x01020304), b + 4);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[3], 4);
    EXPECT_EQ(read_u32_be(b), 0x01020304u);
    EXPECT_EQ(read_u32_le(b), 0x04030201u);
    // 0xFFFE has the sign bit set, so the signed readers must extend it to -2 and not return
    // 65534.
    write_u16_be(b, 0xFFFE);
    EXPECT_EQ(read_i16_be(b), -2);
    write_u16_le(b, 0xFFFE);
    EXPECT_EQ(read_i16_le(b), -2);
    EXPECT_EQ(read_u16_le(b), 0xFFFEu);
    b[0] = 0x80;
    EXPECT_EQ(read_i8(b), -128);
    write_f64_be(b, -2.5);
    EXPECT_EQ(b[0], 0xC0);
    EXPECT_EQ(read_f64_be(b), -2.5);
    // 0.15625 is 1.25 * 2^-3 and exact in single precision, so equality can be demanded after the
    // trip through a float.
    write_f32_be(b, 0.15625);
    EXPECT_EQ(read_f32_be(b), 0.15625);
    write_u32_le(b, 0x3E200000); // 0.15625 as a float, little-endian
    EXPECT_EQ(read_f32_le(b), 0.15625);
    double x = 3.75;
    unsigned char le[8];
    // Takes the host's own bytes as the little-endian form, which holds on a little-endian host.
    std::memcpy(le, &x, 8);
    EXPECT_EQ(read_f64_le(le), 3.75);
    unsigned char c[8];
    EXPECT_EQ(copy_8_bytes(c, le), c + 8);
    EXPECT_EQ(std::memcmp(c, le, 8), 0);
    copy_8_bytes_v(c, 3.75);
    EXPECT_EQ(std::memcmp(c, le, 8), 0);
}

TEST(BlockTable, WritersAndReaders)
{
    int rows;
    const qz_block_row *table = qz_block_table(&rows);
    ASSERT_EQ(rows, 15);
    for (int k = 0; k < rows; ++k)
        EXPECT_TRUE(table[k].tag != 0x4B04 && table[k].tag != 0x4B08 && table[k].tag != 0x4B0B);
    // The writer writes the last row's tag.
    struct Case {
        int kind;
        uint16_t tag;
    } newest[] = {{QZ_BLK_MAP, 0x4B01}, {QZ_BLK_ATTR, 0x4B0F}, {QZ_BLK_STATS, 0x4B12},
                  {QZ_BLK_INFO, 0x4B10}, {QZ_BLK_ARRAY, 0x4B0E}, {QZ_BLK_VALUE, 0x4B07},
                  {QZ_BLK_SPLIT, 0x4B03}, {QZ_BLK_NODE, 0x4B11}};
    for (const Case &c : newest) {
        FILE *fp = std::tmpfile();
        // Looking up the writer already puts the two-byte tag into the file, and the returned
        // function writes the rest. Hence exactly 2 bytes at this point.
        ASSERT_TRUE(qz_block_writer(fp, c.kind));
        Bytes b = file_bytes(fp);
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ((b[0] << 8) | b[1], c.tag);
        std::fclose(fp);
    }
    // No row: nothing written.
    FILE *fp = std::tmpfile();
    EXPECT_EQ(qz_block_writer(fp, 3), nullptr);
    EXPECT_EQ(qz_block_writer(fp, 12), nullptr);
    EXPECT_TRUE(file_bytes(fp).empty());
    std::fclose(fp);
    // A tag out of place, an unknown tag, a short tag.
    const Bytes bad[] = {{0x4B, 0x03}, {0x4B, 0x04}, {0x4B}, {}};
    // 0x4B03 is a valid tag but belongs to a split, so the lookup for statistics must refuse it.
    // errno is cleared each time, as EINVAL from the round before would otherwise satisfy the
    // check.
    for (const Bytes &b : bad) {
        fp = file_with(b);
        errno = 0;
        EXPECT_EQ(qz_block_reader(fp, QZ_BLK_STATS), nullptr);
        EXPECT_EQ(errno, EINVAL);
        std::fclose(fp);
    }
    fp = file_with({0x4B, 0x0A});
    EXPECT_TRUE(qz_block_reader(fp, QZ_BLK_STATS));
    std::fclose(fp);
}

// Builds an info record with many values unlike the defaults, so that a field lost in a block
// shows up. The caller owns the returned info and, through data_out, the data set.
qzi *sample_info(qzd **data_out)
{
    qzd *data = make_data({{"a", V_DOUBLE, {1, 2, 3, 4}, {2, 2, 2, 2}, 1},
                           {"b", V_INT16, {-3, 5}, {1, 7}, 0, 2}},
                          9);
    qzi *info = qz_info_create(data);
    info->name = sa_dup("my tree");
    info->data_file = sa_dup("data.qzd");
    info->target = 1;
    info->weight = 0;
    info->weight_kind = 1;
    info->weight_factor = 0.5;
    info->max_categories = 333;
    info->max_depth = 4;
    info->partitioned = 1;
    info->sample_bytes = 3;
    // The zero byte in the middle checks that the sample is written by its length and not as text.
    info->sample = static_cast<unsigned char *>(std::malloc(3));
    info->sample[0] = 0xA5;
    info->sample[1] = 0;
    info->sample[2] = 0xFF;
    info->attrs[0]->label = sa_dup("renamed");
    qz_map_set_label(info->attrs[1]->map, 1, "low");
    *data_out = data;
    return info;
}

// Reads one block from a file holding just that block: the tag picks the reader, and the reader
// takes the rest. Returns null when either step refuses, otherwise a record the caller must free.
// A reader that succeeds must have used up the whole input, or a block following it in a larger
// file would be read from the wrong place.
template <typename T>
T *read_one(const Bytes &b, int kind)
{
    FILE *fp = file_with(b);
    qz_block_read_fn r = qz_block_reader(fp, kind);
    T *rec = r ? static_cast<T *>(r(fp)) : nullptr;
    if (rec) {
        EXPECT_EQ(std::fgetc(fp), EOF);
    }
    std::fclose(fp);
    return rec;
}

// The old-version bytes of a current block: fields cut out at an offset
// behind the 2-byte tag, and the tag replaced.
Bytes older(Bytes b, uint16_t tag, size_t at, size_t n)
{
    // b is a copy, so the caller's current block stays usable. Offsets count from behind the tag,
    // hence the 2 added in the erase.
    b[0] = static_cast<unsigned char>(tag >> 8);
    b[1] = static_cast<unsigned char>(tag);
    b.erase(b.begin() + static_cast<long>(2 + at), b.begin() + static_cast<long>(2 + at + n));
    return b;
}

TEST(InfoBlock, RoundTripCurrentAndOld)
{
    qzd *data;
    qzi *info = sample_info(&data);
    Bytes first = block_bytes(QZ_BLK_INFO, info);
    ASSERT_GT(first.size(), 66u);
    qzi *back = read_one<qzi>(first, QZ_BLK_INFO);
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->name, "my tree");
    EXPECT_STREQ(back->data_file, "data.qzd");
    EXPECT_EQ(back->max_categories, 333);
    EXPECT_EQ(back->weight_factor, 0.5);
    EXPECT_EQ(back->sample[0], 0xA5);
    EXPECT_STREQ(back->attrs[0]->label, "renamed");
    EXPECT_STREQ(qz_map_label(back->attrs[1]->map, 1), "low");
    // Writing the record again must give the same bytes, which covers the stored fields not
    // compared one by one.
    EXPECT_EQ(block_bytes(QZ_BLK_INFO, back), first);

    // The old version: no max_categories (offset 62), attribute blocks of
    // the old version (no label length, no label).
    qz_info_free(back);
    // The old form has no room for an attribute label, so the renamed attribute makes way for a
    // fresh one without a label. That one is used after plain is freed, so it must not depend on
    // that data set.
    qz_attr_free(info->attrs[0]);
    info->attrs[0] = qz_attr_copy(info->attrs[1]);
    qz_attr_free(info->attrs[0]);
    qzd *plain = make_data({{"a", V_DOUBLE, {1, 2, 3, 4}, {2, 2, 2, 2}, 1}}, 9);
    info->attrs[0] = qz_attr_create(plain, 0);
    qz_data_free(plain);
    Bytes current = block_bytes(QZ_BLK_INFO, info);
    Bytes attr0 = block_bytes(QZ_BLK_ATTR, info->attrs[0]);
    Bytes attr1 = block_bytes(QZ_BLK_ATTR, info->attrs[1]);
    // Rebuild the old form by hand: fixed part without max_categories,
    // name, old attribute tag, the attributes without their label length.
    size_t fixed_end = 2 + 64;
    // max_categories is the last two of the 64 fixed bytes, at offsets 62 and 63. Tag 0x4B0C marks
    // the version without it.
    Bytes old = older(Bytes(current.begin(), current.begin() + static_cast<long>(fixed_end)), 0x4B0C, 62, 2);
    size_t name_len = std::strlen(info->name);
    old.insert(old.end(), current.begin() + static_cast<long>(fixed_end),
               current.begin() + static_cast<long>(fixed_end + name_len));
    // One tag 0x4B09 stands ahead of the whole attribute list; the attributes follow without tags
    // of their own, which is why the loop skips the first two bytes of each.
    old.push_back(0x4B);
    old.push_back(0x09);
    for (const Bytes &a : {attr0, attr1}) {
        Bytes o = older(a, 0, 36, 2); // drop the label length (both labels are absent)
        old.insert(old.end(), o.begin() + 2, o.end());
    }
    old.insert(old.end(), info->sample, info->sample + 3);
    old.insert(old.end(), info->data_file, info->data_file + std::strlen(info->data_file));
    qzi *from_old = read_one<qzi>(old, QZ_BLK_INFO);
    ASSERT_TRUE(from_old);
    // The old block carries no max_categories, so the reader supplies the default 1000 and not the
    // 333 set in sample_info().
    EXPECT_EQ(from_old->max_categories, 1000);
    EXPECT_EQ(from_old->target, 1);
    EXPECT_EQ(from_old->nattrs, 2);
    EXPECT_STREQ(from_old->data_file, "data.qzd");
    // Written again it is the current version with max_categories 1000.
    info->max_categories = 1000;
    EXPECT_EQ(block_bytes(QZ_BLK_INFO, from_old), block_bytes(QZ_BLK_INFO, info));
    qz_info_free(from_old);
    qz_info_free(info);
    qz_data_free(data);
}

TEST(AttrBlock, RoundTripCurrentAndOld)
{
    qzd *data = make_data({{"a", V_DOUBLE, {1, 2, 3}, {2, 2, 2}, 0}}, 6);
    qz_attr *a = qz_attr_create(data, 0);
    a->label = sa_dup("shown");
    a->aux_real_1 = 2.5;
    a->first_group = 1;
    Bytes first = block_bytes(QZ_BLK_ATTR, a);
    qz_attr *back = read_one<qz_attr>(first, QZ_BLK_ATTR);
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->label, "shown");
    EXPECT_EQ(back->aux_real_1, 2.5);
    EXPECT_EQ(back->first_group, 1);
    EXPECT_EQ(block_bytes(QZ_BLK_ATTR, back), first);
    qz_attr_free(back);

    // Old version: the same without the label length and the label.
    Bytes old = older(first, 0x4B09, 36, 2);
    old.resize(old.size() - 5);
    back = read_one<qz_attr>(old, QZ_BLK_ATTR);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->label, nullptr);
    EXPECT_EQ(back->aux_real_1, 2.5);
    std::free(a->label);
    // Cleared after the free, since qz_attr_free(a) below would otherwise release the label a
    // second time.
    a->label = nullptr;
    EXPECT_EQ(block_bytes(QZ_BLK_ATTR, back), block_bytes(QZ_BLK_ATTR, a));
    qz_attr_free(back);
    qz_attr_free(a);
    qz_data_free(data);
}

TEST(StatsBlock, RoundTripCurrentAndFirstVersion)
{
    qzc *disc = qz_stats_create_disc(3);
    // A record for 3 classes has entries 0 to 3, hence the <=.
    for (int k = 0; k <= 3; ++k) {
        disc->cls[k].count = 10 * k + 1;
        disc->cls[k].weight = 0.5 * k;
    }
    disc->modal = 2;
    qzc *cont = qz_stats_create_cont(1);
    cont->acc = {1, 12, 11.5, -3.25, 100.125};
    for (qzc *c : {disc, cont}) {
        Bytes first = block_bytes(QZ_BLK_STATS, c);
        qzc *back = read_one<qzc>(first, QZ_BLK_STATS);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->nclass, c->nclass);
        EXPECT_EQ(back->modal, c->modal);
        EXPECT_EQ(block_bytes(QZ_BLK_STATS, back), first);
        qz_stats_free(back);
    }
    // First version: a continuous record without the tag word.
    Bytes cur = block_bytes(QZ_BLK_STATS, cont);
    // The tag word is the last two bytes: offset cur.size() - 4 is counted from behind the 2-byte
    // block tag, so the cut starts at cur.size() - 2. When the word is absent the reader leaves
    // acc.tag at 0.
    Bytes old = older(cur, 0x4B0A, cur.size() - 4, 2);
    qzc *back = read_one<qzc>(old, QZ_BLK_STATS);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->modal, -1);
    EXPECT_EQ(back->acc.mean, -3.25);
    EXPECT_EQ(back->acc.n, 12);
    EXPECT_EQ(back->acc.tag, 0);
    qz_stats_free(back);
    // Categorical records of the two earlier versions, written by hand:
    // single-precision weights, read as they were (7.145 comes back as
    // the float nearest to it), the same in both.
    for (uint8_t tag : {0x0A, 0x0D}) {
        // Behind the tag come the class count 1 and two further bytes. One class means entries 0
        // and 1, each a big-endian float followed by a four-byte count of 3.
        Bytes hand = {0x4B, tag, 0x00, 0x01, 0x00, 0x00};
        for (float w : {7.145f, 7.145f}) {
            uint32_t bits;
            std::memcpy(&bits, &w, 4);
            for (int sh : {24, 16, 8, 0})
                hand.push_back(static_cast<uint8_t>(bits >> sh));
            for (uint8_t b : {0, 0, 0, 3})
                hand.push_back(b);
        }
        back = read_one<qzc>(hand, QZ_BLK_STATS);
        ASSERT_TRUE(back) << int(tag);
        EXPECT_EQ(back->nclass, 1);
        EXPECT_EQ(back->cls[1].count, 3);
        EXPECT_EQ(back->cls[0].weight, static_cast<double>(7.145f));
        qz_stats_free(back);
    }
    // The current version keeps a weight exactly: 7.145 and a third.
    disc->cls[1].weight = 7.145;
    disc->cls[2].weight = 1.0 / 3.0;
    Bytes exact = block_bytes(QZ_BLK_STATS, disc);
    EXPECT_EQ((exact[0] << 8) | exact[1], 0x4B12);
    back = read_one<qzc>(exact, QZ_BLK_STATS);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cls[1].weight, 7.145);
    EXPECT_EQ(back->cls[2].weight, 1.0 / 3.0);
    EXPECT_EQ(back->cls[3].count, 31);
    EXPECT_EQ(back->cls[3].weight, 1.5);
    qz_stats_free(back);
    // Fewer entries than announced.
    Bytes cut = block_bytes(QZ_BLK_STATS, disc);
    cut.resize(cut.size() - 1);
    EXPECT_EQ(read_one<qzc>(cut, QZ_BLK_STATS), nullptr);
    qz_stats_free(disc);
    qz_stats_free(cont);
}

TEST(SplitBlock, RoundTripKeepsChildIds)
{
    Shape s;
    qz_split *sp = s.root->splits[0];
    sp->stat1 = 12.5;
    sp->pvalue = 0.001;
    sp->df1a = 2;
    sp->method = -1;
    // The block stores ids in place of child pointers, so they have to be set before writing.
    for (int32_t g = 0; g < 3; ++g)
        sp->children[g]->id = 100u + static_cast<uint32_t>(g);
    Bytes first = block_bytes(QZ_BLK_SPLIT, sp);
    qz_split *back = read_one<qz_split>(first, QZ_BLK_SPLIT);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->method, -1);
    EXPECT_EQ(back->stat1, 12.5);
    EXPECT_EQ(back->df1a, 2);
    ASSERT_TRUE(back->child_ids);
    // Reading leaves children null and keeps the ids in child_ids. Writing such a split again has
    // to take the ids from there to give the same bytes, and a copy has to carry them along.
    EXPECT_EQ(back->child_ids[2], 102u);
    EXPECT_EQ(back->children[2], nullptr);
    EXPECT_EQ(block_bytes(QZ_BLK_SPLIT, back), first);
    qz_split *copy = qz_split_copy(back);
    EXPECT_EQ(block_bytes(QZ_BLK_SPLIT, copy), first);
    qz_split_free(copy);
    qz_split_free(back);
    first.resize(first.size() - 2); // a child id cut off
    EXPECT_EQ(read_one<qz_split>(first, QZ_BLK_SPLIT), nullptr);
}

TEST(DataSet, CopiesAndRows)
{
    qzd *data = make_data({{"a", V_DOUBLE, {1.5, 2.5}, {3, 4}, 1}, {"b", V_INT32, {7}, {8}, 0}}, 8);
    // The copy shares the field names with data but has categories of its own, so it is released
    // with qz_data_copy_free and not with qz_data_free.
    qzd *copy = qz_data_copy(data);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->fields[0]->name, data->fields[0]->name); // shared
    EXPECT_NE(copy->fields[0]->categories, data->fields[0]->categories);
    EXPECT_EQ(qz_array_count(copy->fields[0]->categories, 2), 4);
    qz_data_copy_free(copy);
    qzd *layout = qz_data_clone_layout(data);
    ASSERT_TRUE(layout);
    EXPECT_STREQ(layout->fields[1]->name, "b");
    EXPECT_EQ(qz_array_count(layout->fields[0]->categories, 2), 0);
    EXPECT_EQ(layout->nrec, 0);
    qz_data_free(layout);

    qz_row *row = qz_data_row(data);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->weight, 1.0);
    EXPECT_STREQ(row->slots[1].name, "b");
    EXPECT_EQ(sizeof(qz_row_slot), 32u);
    EXPECT_EQ(sizeof(qz_value), 16u);
    // A V_INDEX value is the category index itself, while a V_DOUBLE value is looked up among the
    // categories: 1.5 is found at 1, and 9 is not there and gives -1. A field number out of range
    // gives index 0 and a null value instead.
    row->slots[0].value = real_value(V_INDEX, 2);
    EXPECT_EQ(qz_data_category_index(data, 0, &row->slots[0]), 2);
    EXPECT_EQ(qz_data_value(data, 0, &row->slots[0].value)->payload.d, 2.5);
    row->slots[0].value = real_value(V_DOUBLE, 1.5);
    EXPECT_EQ(qz_data_category_index(data, 0, &row->slots[0]), 1);
    row->slots[0].value = real_value(V_DOUBLE, 9);
    EXPECT_EQ(qz_data_category_index(data, 0, &row->slots[0]), -1);
    EXPECT_EQ(qz_data_category_index(data, 5, &row->slots[0]), 0);
    EXPECT_EQ(qz_data_value(data, 5, &row->slots[0].value), nullptr);
    EXPECT_EQ(qz_data_current(data), -1);
    EXPECT_EQ(qz_data_free(data), nullptr);
}

} // namespace

namespace {

TEST(DataSet, RandomRows)
{
    qzd *data = make_data({{"a", V_INT32, {1, 2, 3}, {0, 10, 0}, 0}, {"b", V_INT32, {1, 2}, {5, 5}, 4}}, 14);
    data->fields[1]->ncat = 3;
    qz_random_seed(12345);
    int seen_b[3] = {0, 0, 0};
    int seen_uniform[4] = {0, 0, 0, 0};
    // With 0 as second argument the draw follows the record counts, so field a must give category
    // 2, which has its 10 records. With 5, categories 1 and 3 turn up although they have no
    // records, whereas the empty category 0 stays out.
    for (int k = 0; k < 400; ++k) {
        qz_row *row = qz_data_random_row(data, 0);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->weight, 1.0);
        EXPECT_EQ(row->slots[0].value.type, V_INDEX);
        EXPECT_EQ(row->slots[0].value.payload.i, 2); // the only category with records
        seen_b[row->slots[1].value.payload.i]++;
        row = qz_data_random_row(data, 5);
        int32_t u = row->slots[0].value.payload.i;
        ASSERT_GE(u, 1); // category 0 has no records
        ASSERT_LE(u, 3);
        seen_uniform[u]++;
    }
    EXPECT_GT(seen_b[0], 0); // category 0 of b has records
    EXPECT_GT(seen_b[1], 0);
    EXPECT_GT(seen_b[2], 0);
    EXPECT_GT(seen_uniform[1], 0);
    EXPECT_GT(seen_uniform[3], 0);
    qz_data_free(data);
}

TEST(ArrayView, LookupsThroughASharedView)
{
    qz_array *a = make_array(V_DOUBLE, {1.5, 2.5, 3.5}, {1, 2, 3}, 0);
    FILE *fp = std::tmpfile();
    qz_block_write_fn w = qz_block_writer(fp, QZ_BLK_ARRAY);
    ASSERT_EQ(w(fp, a), 0);
    // The bytes must leave the stdio buffer before a view of the file can show them, and C
    // requires a flush or a repositioning between writing and reading the same stream.
    std::fflush(fp);
    std::rewind(fp);
    qz_array *paged = static_cast<qz_array *>(qz_block_reader(fp, QZ_BLK_ARRAY)(fp));
    ASSERT_TRUE(paged);
    ASSERT_EQ(qz_array_map_view(paged), 0);
    EXPECT_TRUE(qz_array_mapped(paged));
    long pos = std::ftell(fp);
    EXPECT_EQ(qz_array_get(paged, 3)->payload.d, 3.5);
    EXPECT_EQ(std::ftell(fp), pos); // read from the view, not the file
    // Load and unload return the array to go on with, so paged is not used again and loaded is the
    // one that gets freed.
    qz_array *loaded = qz_array_load(paged); // keeps the view
    ASSERT_TRUE(loaded);
    loaded = qz_array_unload(loaded);
    EXPECT_EQ(qz_array_get(loaded, 2)->payload.d, 2.5);
    // Without the view a lookup goes back to the file, so fp stays open until the array has been
    // freed.
    qz_array_unmap_view(loaded);
    EXPECT_FALSE(qz_array_mapped(loaded));
    EXPECT_EQ(qz_array_get(loaded, 1)->payload.d, 1.5);
    qz_array_free(loaded);
    qz_array_free(a);
    std::fclose(fp);
}

} // namespace
