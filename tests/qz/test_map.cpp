// Category maps: application of every kind, group texts and revenues,
// range maps, and the map block.
#include "qz_bytes.h"
#include "qz_map.h"
#include "qz_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// Builds a cut map of any cut kind: the creator sizes the cuts from the vector, then the kind is
// overwritten. An empty vector gives a map without cut points. The caller frees the result.
qz_map *map_cut(int kind, const std::vector<double> &cuts)
{
    qz_map *m = qz_map_create_cuts(static_cast<int32_t>(cuts.size()));
    m->kind = kind;
    for (size_t k = 0; k < cuts.size(); ++k)
        m->cuts[k] = cuts[k];
    return m;
}

struct Apply {
    qz_value in;
    int out_type;   // kind after mapping
    // Compared only when the mapped value is a V_INDEX; for other types the payload must read zero
    // instead.
    int32_t group;  // index after mapping (V_INDEX results)
    // Kept apart from out_type because a failing map may still leave a V_INDEX of -1 behind.
    bool yields;    // false: qz_map_apply gives NULL
};

// Runs every case against one map. The returned pointer and the changed value are checked
// separately, since the map can rewrite its argument even when it returns NULL.
void check(const qz_map *m, const std::vector<Apply> &cases, const char *what)
{
    for (const Apply &c : cases) {
        // Mapping works in place, so it gets a copy and c.in stays intact for the failure
        // messages.
        qz_value v = c.in;
        qz_value *r = qz_map_apply(m, &v);
        EXPECT_EQ(r != nullptr, c.yields) << what << " in " << qz_value_real(&c.in) << " type " << c.in.type;
        EXPECT_EQ(v.type, c.out_type) << what << " in " << qz_value_real(&c.in);
        if (v.type == V_INDEX)
            EXPECT_EQ(v.payload.i, c.group) << what << " in " << qz_value_real(&c.in) << "/" << c.in.payload.i;
        else
            EXPECT_EQ(v.payload.u, 0u);
    }
}

qz_value d(double x)
{
    return real_value(V_DOUBLE, x);
}
qz_value ix(int i)
{
    return real_value(V_INDEX, i);
}

TEST(MapApply, ValueCuts)
{
    qz_map *m = map_cut(M_CUT_DOUBLE, {1, 5, 9});
    // Each cut opens a group and the last one closes it inclusively: 1 up to but not including 5
    // is group 1, 5 through 9 is group 2. Values outside, such as 0.5 or 9.5, and NaN go to group
    // 0. Integers and category indexes are compared as numbers, so index 3 gives group 1, but
    // index 0 becomes V_NONE.
    check(m,
          {
              {d(0.5), V_INDEX, 0, true}, {d(1), V_INDEX, 1, true},     {d(4.9), V_INDEX, 1, true},
              {d(5), V_INDEX, 2, true},   {d(9), V_INDEX, 2, true},     {d(9.5), V_INDEX, 0, true},
              {d(NAN), V_INDEX, 0, true}, {real_value(V_INT32, 6), V_INDEX, 2, true},
              {real_value(V_NONE, 0), V_NONE, 0, true}, {ix(0), V_NONE, 0, true}, {ix(3), V_INDEX, 1, true},
          },
          "cuts 1 5 9");
    qz_map_free(m);

    // Dates and times cut by the day number and the day fraction.
    m = map_cut(M_CUT_DATE, {2451545, 2451576});
    // Two cuts enclose a single group, closed at both ends: 2451576 is still in group 1, and the
    // next day falls to group 0.
    check(m, {{real_value(V_DATE, 2451550), V_INDEX, 1, true}, {real_value(V_DATE, 2451576), V_INDEX, 1, true},
              {real_value(V_DATE, 2451577), V_INDEX, 0, true}},
          "dates");
    qz_map_free(m);

    m = map_cut(M_CUT_DOUBLE, {});
    // Without cut points every value falls to group 0, and the call still counts as successful.
    check(m, {{d(3), V_INDEX, 0, true}}, "no cuts");
    qz_map_free(m);
}

TEST(MapApply, IndexCuts)
{
    qz_map *m = map_cut(M_INDEX_CUT, {1, 4, 7});
    // Unlike value cuts, an index past the last cut stays in the last group: 9 gives group 2, not
    // 0. A value that is not an index keeps its type and the call still succeeds.
    check(m,
          {
              {ix(1), V_INDEX, 1, true}, {ix(3), V_INDEX, 1, true}, {ix(4), V_INDEX, 2, true},
              {ix(7), V_INDEX, 2, true}, {ix(9), V_INDEX, 2, true}, {ix(0), V_INDEX, 0, true},
              {d(3), V_DOUBLE, 0, true},
          },
          "index cuts 1 4 7");
    qz_map_free(m);
}

TEST(MapApply, GroupsProportionalIdentity)
{
    // The position is the category and the number its group; -1 puts category 4 in no group. The
    // highest group is 2, hence three groups out. Category 4 maps to -1 successfully, whereas 5
    // lies outside the map and gives -1 with NULL.
    const int32_t groups[] = {0, 2, 1, 2, -1};
    qz_map *m = qz_map_from_groups(groups, 5);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->n_out, 3);
    check(m,
          {
              {ix(0), V_INDEX, 0, true}, {ix(1), V_INDEX, 2, true}, {ix(2), V_INDEX, 1, true},
              {ix(4), V_INDEX, -1, true}, {ix(5), V_INDEX, -1, false}, {ix(-1), V_INDEX, -1, false},
              {d(1), V_NONE, 0, false},
          },
          "groups");
    // The member list runs the other way, from group to categories: group 2 holds categories 1 and
    // 3, and -1 ends the list.
    const int32_t *members = qz_map_entry(m, 2);
    ASSERT_TRUE(members);
    EXPECT_EQ(members[0], 1);
    EXPECT_EQ(members[1], 3);
    EXPECT_EQ(members[2], -1);
    qz_map_free(m);
    // Group number 5 is refused for a map of only two categories, so there is no map to free.
    const int32_t too_high[] = {0, 5};
    EXPECT_EQ(qz_map_from_groups(too_high, 2), nullptr);

    // Ten categories over five groups makes two per group: 1 and 2 give 1, 3 gives 2, 10 gives 5.
    // Category 0 keeps group 0. Index 11 is out of range and becomes V_NONE, not the -1 a group
    // map gives.
    m = qz_map_create_prop(11, 6); // categories 1..10 into groups 1..5
    check(m,
          {
              {ix(0), V_INDEX, 0, true}, {ix(1), V_INDEX, 1, true}, {ix(2), V_INDEX, 1, true},
              {ix(3), V_INDEX, 2, true}, {ix(10), V_INDEX, 5, true}, {ix(11), V_NONE, 0, false},
          },
          "proportional");
    qz_map_free(m);

    m = qz_map_create_identity(4);
    check(m, {{ix(0), V_INDEX, 0, true}, {ix(3), V_INDEX, 3, true}, {ix(4), V_NONE, 0, false}}, "identity");
    EXPECT_EQ(qz_map_entry(m, 3)[0], 3);
    EXPECT_EQ(qz_map_entry(m, 3)[1], -1);
    qz_map_free(m);

    m = qz_map_create_identity(3);
    // Only the kind is changed, so even index 1, which the identity map would accept, must now
    // fail.
    m->kind = M_KIND11;
    check(m, {{ix(1), V_NONE, 0, false}}, "kind 11");
    qz_map_free(m);
}

TEST(MapGroups, TextsRevenuesAndLists)
{
    qz_map *m = qz_map_create_identity(3);
    EXPECT_EQ(qz_map_set_label(m, 1, "one"), 0);
    EXPECT_EQ(qz_map_set_label(m, 1, "uno"), 0); // replaced text freed
    EXPECT_EQ(qz_map_set_text(m, 2, "note"), 0);
    // Three groups are numbered 0 to 2, so 3 is the first number refused.
    EXPECT_EQ(qz_map_set_label(m, 3, "x"), -1);
    EXPECT_EQ(qz_map_set_revenue(m, 2, 7.5), 0);
    EXPECT_EQ(qz_map_set_revenue(m, -1, 1), -1);
    EXPECT_STREQ(qz_map_label(m, 1), "uno");
    EXPECT_STREQ(qz_map_text(m, 2), "note");
    EXPECT_STREQ(qz_map_text(m, 1), "");
    EXPECT_EQ(qz_map_revenue(m, 2), 7.5);
    EXPECT_EQ(qz_map_revenue(m, 9), 0);

    // Each list ends with -1 and the outer array with a null pointer. The position of a list is
    // its group number, so category 2 goes to group 1, and g2 leaves group 2 empty.
    const int32_t g0[] = {0, -1}, g1[] = {2, 1, -1}, g2[] = {-1};
    const int32_t *lists[] = {g0, g1, g2, nullptr};
    qz_map *groups = qz_map_from_lists(m, lists); // m's texts carry over, m is freed
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->kind, M_GROUPS);
    EXPECT_EQ(groups->n_in, 3);
    EXPECT_EQ(groups->n_out, 3);
    EXPECT_STREQ(qz_map_label(groups, 1), "uno");
    EXPECT_EQ(qz_map_revenue(groups, 2), 7.5);
    qz_value v = ix(2);
    qz_map_apply(groups, &v);
    EXPECT_EQ(v.payload.i, 1);
    EXPECT_EQ(qz_map_entry(groups, 2)[0], -1);

    qz_map *copy = qz_map_copy(groups);
    ASSERT_TRUE(copy);
    EXPECT_STREQ(qz_map_label(copy, 1), "uno");
    // The copy must own its texts: with shared pointers, freeing both maps below would release the
    // same label twice.
    EXPECT_NE(qz_map_label(copy, 1), qz_map_label(groups, 1));
    EXPECT_EQ(block_bytes(QZ_BLK_MAP, copy), block_bytes(QZ_BLK_MAP, groups));
    qz_map_free(copy);
    qz_map_free(groups);
}

// Range maps of a field with skewed counts: groups of about e / b records.
TEST(RangeMap, SkewedCounts)
{
    struct Case {
        std::vector<double> values;
        std::vector<int> counts;
        int missing;
        int b;
        // Counted from 1, because index 0 is the missing category.
        std::vector<double> cuts; // category indexes
    } cases[] = {
        // 10 categories, equal counts, 5 groups (hand-computed: category 1
        // is always the first cut point, a cut follows whenever b times the
        // counts so far reach the records, the last category closes).
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 0, 5, {1, 2, 4, 6, 8, 10}},
        // One heavy category takes a group of its own.
        {{1, 2, 3, 4, 5, 6}, {1, 90, 1, 1, 1, 6}, 0, 2, {1, 2, 6}},
        // Missing records do not count.
        {{1, 2, 3, 4}, {5, 5, 5, 5}, 80, 2, {1, 2, 4}},
        // More groups than categories: every category is a cut point.
        {{1, 2, 3}, {1, 1, 1}, 0, 5, {1, 2, 3}},
        // A single category closes its own group.
        {{7}, {4}, 0, 1, {1, 1}},
        // No category: no cut point.
        {{}, {}, 3, 2, {}},
    };
    for (const Case &c : cases) {
        // The record total includes the missing ones, although the range map must leave them out.
        // In the third case 2 * 10 reaches the 20 valid records at category 2; measured against
        // all 100 it would not.
        long nrec = c.missing;
        for (int n : c.counts)
            nrec += n;
        qzd *data = make_data({{"f", V_DOUBLE, c.values, c.counts, c.missing}}, nrec);
        qz_map *m = qz_field_range_map(data, 0, c.b);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->kind, M_INDEX_CUT_DOUBLE);
        ASSERT_EQ(m->n_in, static_cast<int32_t>(c.cuts.size()));
        // Six cuts enclose five groups, and group 0 for everything outside makes six. With no cuts
        // only group 0 is left.
        EXPECT_EQ(m->n_out, c.cuts.empty() ? 1 : m->n_in);
        for (size_t k = 0; k < c.cuts.size(); ++k)
            EXPECT_EQ(m->cuts[k], c.cuts[k]) << "cut " << k << " b " << c.b;
        qz_map_free(m);
        // The value-cut form carries the categories' values.
        m = qz_field_range_map(data, -1, c.b);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->kind, M_CUT_DOUBLE);
        // The expected cuts are category numbers from 1, so one is subtracted to find the value in
        // the vector.
        for (size_t k = 0; k < c.cuts.size(); ++k)
            EXPECT_EQ(m->cuts[k], c.values[static_cast<size_t>(c.cuts[k]) - 1]);
        qz_map_free(m);
        qz_data_free(data);
    }
    // Integer fields get index cuts in both forms.
    qzd *data = make_data({{"n", V_INT32, {1, 2, 3}, {1, 1, 1}, 0}}, 3);
    qz_map *m = qz_field_range_map(data, -1, 2);
    EXPECT_EQ(m->kind, M_INDEX_CUT);
    qz_map_free(m);
    // The data has only field 0, so asking for field 1 gives no map.
    EXPECT_EQ(qz_field_range_map(data, 1, 2), nullptr);
    qz_data_free(data);
}

TEST(RangeMap, PagedCategoriesGiveTheSameMap)
{
    qzd *data = make_data({{"f", V_DOUBLE, {1, 2, 3, 4, 5}, {3, 1, 1, 9, 2}, 1}}, 17);
    qz_map *resident = qz_field_range_map(data, 0, 3);
    // The block must be taken while the categories are still in memory, as the array is freed
    // before its paged replacement is read.
    Bytes block = block_bytes(QZ_BLK_ARRAY, data->fields[0]->categories);
    FILE *fp = file_with(block);
    // Called for its effect on the file position; the returned reader is not used, and
    // qz_array_read_block carries on from there.
    qz_block_reader(fp, QZ_BLK_ARRAY);
    qz_array_free(data->fields[0]->categories);
    data->fields[0]->categories = qz_array_read_block(fp);
    qz_map *paged = qz_field_range_map(data, 0, 3);
    ASSERT_TRUE(paged);
    EXPECT_FALSE(qz_array_resident(data->fields[0]->categories)); // given back afterwards
    EXPECT_EQ(block_bytes(QZ_BLK_MAP, paged), block_bytes(QZ_BLK_MAP, resident));
    qz_map_free(paged);
    qz_map_free(resident);
    qz_data_free(data);
    // The paged categories depend on this file, so it is closed only after the data is freed.
    std::fclose(fp);
}

TEST(MapBlock, RoundTripEveryKind)
{
    std::vector<qz_map *> maps;
    for (int kind : {M_CUT_FLOAT, M_CUT_DOUBLE, M_CUT_DATE, M_CUT_TIME, M_INDEX_CUT, M_INDEX_CUT_FLOAT,
                     M_INDEX_CUT_DOUBLE, M_INDEX_CUT_DATE, M_INDEX_CUT_TIME})
        maps.push_back(map_cut(kind, {0.5, 2, 1e10}));
    const int32_t groups[] = {1, 1, 0, 2, -1, 2};
    maps.push_back(qz_map_from_groups(groups, 6));
    maps.push_back(qz_map_create_prop(10, 4));
    maps.push_back(qz_map_create_identity(5));
    qz_map *k11 = qz_map_create_identity(2);
    k11->kind = M_KIND11;
    maps.push_back(k11);
    maps.push_back(qz_map_create_cuts(0));
    for (qz_map *m : maps) {
        // Group 1 exists only in maps with more than one group; the map without cut points, for
        // example, has no such group.
        if (m->n_out > 1) {
            qz_map_set_label(m, 1, "first");
            qz_map_set_text(m, 1, "");
            qz_map_set_revenue(m, 1, -2.5);
        }
        if (m->n_out > 2)
            qz_map_set_label(m, 2, ""); // empty, not absent
        Bytes first = block_bytes(QZ_BLK_MAP, m);
        ASSERT_FALSE(first.empty()) << m->kind;
        FILE *fp = file_with(first);
        qz_block_read_fn r = qz_block_reader(fp, QZ_BLK_MAP);
        ASSERT_TRUE(r);
        qz_map *back = static_cast<qz_map *>(r(fp));
        ASSERT_TRUE(back) << m->kind;
        // Reading must consume the block exactly; leftover bytes would put the reader out of step
        // with whatever follows in a file.
        EXPECT_EQ(std::fgetc(fp), EOF);
        // Closing the file before the map is used shows that the map needs nothing more from it.
        std::fclose(fp);
        EXPECT_EQ(back->kind, m->kind);
        EXPECT_EQ(back->n_in, m->n_in);
        EXPECT_EQ(back->n_out, m->n_out);
        if (m->n_out > 2) {
            ASSERT_TRUE(qz_map_label(back, 2));
            EXPECT_STREQ(qz_map_label(back, 2), "");
            EXPECT_EQ(qz_map_label(back, 0), nullptr);
            EXPECT_STREQ(qz_map_text(back, 1), "");
        }
        EXPECT_EQ(block_bytes(QZ_BLK_MAP, back), first);
        // Applying the read map gives what the original gives.
        for (int k = 0; k < 7; ++k) {
            qz_value a = ix(k), b = ix(k);
            qz_map_apply(m, &a);
            qz_map_apply(back, &b);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        }
        qz_map_free(back);
        qz_map_free(m);
    }
}

TEST(MapBlock, CorruptBlocksFail)
{
    // Ten bytes in big-endian order: a 16-bit kind, then the 32-bit input and output counts. No
    // block type precedes them, since the cases go straight to qz_map_read_block.
    auto head = [](uint32_t kind, uint32_t n_in, uint32_t n_out) {
        Bytes b(10, 0);
        write_u16_be(b.data(), kind);
        write_u32_be(b.data() + 2, n_in);
        write_u32_be(b.data() + 6, n_out);
        return b;
    };
    // Appends a 12-byte group record and then the label without a terminating zero. The length is
    // passed separately from the label so that a case can promise 50 bytes and supply only five.
    auto group = [](Bytes b, int16_t llen, const char *label) {
        unsigned char g[12] = {};
        write_u16_be(g, static_cast<uint16_t>(llen));
        write_u16_be(g + 2, 0xFFFF);
        b.insert(b.end(), g, g + 12);
        if (label)
            b.insert(b.end(), label, label + std::strlen(label));
        return b;
    };
    // Appends signed 16-bit numbers, high byte first; -1 becomes two 0xFF bytes.
    auto i16s = [](Bytes b, std::vector<int> v) {
        for (int x : v) {
            b.push_back(static_cast<unsigned char>((x >> 8) & 0xFF));
            b.push_back(static_cast<unsigned char>(x & 0xFF));
        }
        return b;
    };
    const Bytes cases[] = {
        {},
        head(7, 0, 0),                              // kind below the kinds
        head(21, 0, 0),                             // kind above the kinds
        head(M_CUT_DOUBLE, 0xFFFFFFF, 1),           // cut points beyond the file
        head(M_IDENTITY, 1, 0x7FFFFFFF),            // groups beyond the file
        head(M_IDENTITY, 1, 0xFFFFFFFF),            // negative count
        group(head(M_IDENTITY, 1, 1), 50, "short"), // label cut off
        group(head(M_IDENTITY, 1, 1), -2, nullptr), // impossible length
        group(head(M_CUT_DOUBLE, 1, 1), -1, nullptr), // cut point missing
        // kind 10: a group number outside the groups
        i16s(group(head(M_GROUPS, 1, 1), -1, nullptr), {3, 0, -1}),
        // kind 10: a member list that never ends
        i16s(group(head(M_GROUPS, 1, 1), -1, nullptr), {0, 0, 0}),
        // kind 10: a member outside the categories
        i16s(group(head(M_GROUPS, 1, 1), -1, nullptr), {0, 5, -1}),
    };
    for (const Bytes &b : cases) {
        FILE *fp = file_with(b);
        // Cleared for each case, otherwise EINVAL left by the previous block would hide a failure
        // that does not set it.
        errno = 0;
        EXPECT_EQ(qz_map_read_block(fp), nullptr);
        EXPECT_EQ(errno, EINVAL);
        std::fclose(fp);
    }
    // A well-formed kind-10 block of the same shape reads.
    FILE *fp = file_with(i16s(group(head(M_GROUPS, 1, 1), -1, nullptr), {0, 0, -1}));
    qz_map *m = qz_map_read_block(fp);
    ASSERT_TRUE(m);
    qz_map_free(m);
    std::fclose(fp);
}

} // namespace
