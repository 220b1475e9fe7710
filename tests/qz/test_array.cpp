// Category arrays: adding, sorting, finding, paging in from the file, and
// the category-array block.
#include "qz_array.h"
#include "qz_bytes.h"
#include "qz_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// The value only borrows s: the pointer is stored as it is, with the const cast away because
// payload.s is a plain char pointer, so the text has to outlive the value.
qz_value text_value(const char *s)
{
    qz_value v{};
    v.type = V_STRING;
    v.payload.s = const_cast<char *>(s);
    return v;
}

// Feeds the texts in one by one and carries on with the array each add returns, since growing may
// hand back a different one. Distinct texts get the numbers 1, 2, 3 and so on in the order given,
// because entry 0 is kept for missing values; an empty list gives a null pointer.
qz_array *text_array(const std::vector<const char *> &texts)
{
    qz_array *a = nullptr;
    for (const char *t : texts) {
        qz_value v = text_value(t);
        int32_t idx;
        a = qz_array_add(a, &v, &idx);
    }
    return a;
}

TEST(Array, AddSkipsMissingValues)
{
    qz_value none{};
    qz_value qqq = text_value("???");
    // Starts at 99 so that the 0 expected below has to be written by the add itself.
    int32_t idx = 99;
    qz_array *a = qz_array_add(nullptr, &none, &idx);
    ASSERT_TRUE(a);
    EXPECT_EQ(idx, 0);
    a = qz_array_add(a, &qqq, &idx);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(qz_array_size(a), 1);
    qz_value b = text_value("b");
    a = qz_array_add(a, &b, &idx);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(a->type, V_STRING);
    // Adding a value does not count it. Counting up is a separate step whose 0 means success, not
    // the new count, so entry 1 reads 0 before it and 1 after.
    EXPECT_EQ(qz_array_count(a, 1), 0);
    EXPECT_EQ(qz_array_count_up(a, 1), 0);
    EXPECT_EQ(qz_array_count_up(a, 0), 0);
    EXPECT_EQ(qz_array_count(a, 1), 1);
    EXPECT_EQ(qz_array_count(a, 0), 1);
    const qz_value *zero = qz_array_get(a, 0);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->type, V_NONE);
    EXPECT_EQ(zero->count, 1);
    // With one real value the valid numbers are 0 and 1; the first number past the end and a
    // negative one both give null.
    EXPECT_EQ(qz_array_get(a, 2), nullptr);
    EXPECT_EQ(qz_array_get(a, -1), nullptr);
    qz_array_free(a);
}

TEST(Array, GrowsAndKeepsTexts)
{
    std::vector<std::string> texts;
    // 7919 and 1000 share no factor, so the 500 remainders are all different and arrive out of
    // order: k = 0, 1, 2 give 0, 919, 838. A repeat would break the 501 entries expected below,
    // which are 500 texts plus entry 0.
    for (int k = 0; k < 500; ++k)
        texts.push_back("value-" + std::to_string(k * 7919 % 1000));
    qz_array *a = nullptr;
    for (const std::string &t : texts) {
        qz_value v = text_value(t.c_str());
        a = qz_array_add(a, &v, nullptr);
        ASSERT_TRUE(a);
    }
    ASSERT_EQ(a->count, 501);
    for (int k = 0; k < 500; ++k)
        EXPECT_STREQ(qz_array_get(a, k + 1)->payload.s, texts[static_cast<size_t>(k)].c_str());
    qz_array_sort(a);
    // Starts at 2 because entry 0 holds no text to compare. The strict comparison would also catch
    // a text stored twice.
    for (int k = 2; k < a->count; ++k) {
        std::string prev = qz_array_get(a, k - 1)->payload.s;
        EXPECT_LT(prev, std::string(qz_array_get(a, k)->payload.s));
    }
    qz_value probe = text_value(texts[10].c_str());
    int32_t i = qz_array_find(a, &probe);
    // Rules out both -1, not found, and 0, the missing entry, before the number is used for a
    // lookup.
    ASSERT_GT(i, 0);
    EXPECT_STREQ(qz_array_get(a, i)->payload.s, texts[10].c_str());
    qz_value absent = text_value("value-1000");
    EXPECT_EQ(qz_array_find(a, &absent), -1);
    qz_array_free(a);
}

// Finding a value that is not there gives -1 for every kind, reals, dates
// and times included.
TEST(Array, FindTable)
{
    // The wanted number is the place after sorting, counted from 1: {5, -3, 10} becomes -3, 5, 10,
    // so 10 is found at 3, while 4 lies between two entries and gives -1.
    struct Case {
        int kind;
        std::vector<double> values;
        double probe;
        int want;
    } cases[] = {
        {V_INT32, {5, -3, 10}, 10, 3},    {V_INT32, {5, -3, 10}, 4, -1},
        {V_UINT16, {1, 2, 3}, 2, 2},      {V_DOUBLE, {1.5, 0.5, 9}, 1.5, 2},
        {V_DOUBLE, {1.5, 0.5, 9}, 1.0, -1}, {V_DOUBLE, {1.5, 0.5, 9}, 100, -1},
        {V_DOUBLE, {1.5, 0.5, 9}, -100, -1}, {V_FLOAT, {2.25}, 2.5, -1},
        {V_DATE, {2451545, 2451546}, 2451547, -1}, {V_TIME, {0.25, 0.5, 0.75}, 0.6, -1},
        {V_TIME, {0.25, 0.5, 0.75}, 0.75, 3},
    };
    for (const Case &c : cases) {
        qz_array *a = make_array(c.kind, c.values, {}, 0);
        qz_array_sort(a);
        qz_value probe = real_value(c.kind, c.probe);
        EXPECT_EQ(qz_array_find(a, &probe), c.want) << c.kind << " " << c.probe;
        qz_array_free(a);
    }
    qz_value none{};
    // A missing value is number 0 even when there is no array at all, unlike a real value that is
    // not found.
    EXPECT_EQ(qz_array_find(nullptr, &none), 0);
}

// The array returned leaves its entries in the file and fetches them through fp later, so fp must
// stay open for as long as the array may page in.
qz_array *read_back(FILE *fp)
{
    qz_block_read_fn r = qz_block_reader(fp, QZ_BLK_ARRAY);
    return r ? static_cast<qz_array *>(r(fp)) : nullptr;
}

TEST(ArrayBlock, RoundTripEveryKindPagedAndLoaded)
{
    struct Case {
        int kind;
        std::vector<double> values;
    } cases[] = {
        {V_UINT8, {3, 200}}, {V_UINT32, {4000000000.0, 1}}, {V_INT16, {-300, 12}}, {V_INT32, {-5, 70000}},
        {V_FLOAT, {1.5, -0.25}}, {V_DOUBLE, {1.0 / 3, -1e100}}, {V_DATE, {2451545, 2440588}},
        {V_TIME, {0.5, 0.125}}, {V_INDEX, {4, 2}}, {V_DOUBLE, {}},
    };
    for (const Case &c : cases) {
        qz_array *a = make_array(c.kind, c.values, {7, 11}, 3);
        Bytes first = block_bytes(QZ_BLK_ARRAY, a);
        // Without this, the byte comparisons below could pass by comparing one empty result with
        // another.
        ASSERT_FALSE(first.empty());
        FILE *fp = file_with(first);
        qz_array *paged = read_back(fp);
        ASSERT_TRUE(paged) << c.kind;
        EXPECT_FALSE(qz_array_resident(paged));
        EXPECT_EQ(paged->count, a->count);
        EXPECT_EQ(paged->missing, 3);
        // The last case has no values, so its count is 1 and this loop does not run; only the
        // counts and the written bytes are checked for it.
        for (int32_t i = 1; i < a->count; ++i) {
            qz_value want = *qz_array_get(a, i);
            const qz_value *got = qz_array_get(paged, i);
            ASSERT_TRUE(got);
            EXPECT_EQ(qz_value_compare(got, &want), 0);
            EXPECT_EQ(got->count, want.count);
        }
        // Writing the paged-out array gives the same bytes, and so does
        // writing it once loaded.
        EXPECT_EQ(block_bytes(QZ_BLK_ARRAY, paged), first);
        // Loading and unloading both return the array to use from then on, so the pointer passed
        // in is dropped and only the last one is freed.
        qz_array *loaded = qz_array_load(paged);
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(qz_array_resident(loaded));
        EXPECT_EQ(block_bytes(QZ_BLK_ARRAY, loaded), first);
        loaded = qz_array_unload(loaded);
        EXPECT_FALSE(qz_array_resident(loaded));
        qz_array_free(loaded);
        std::fclose(fp);
        qz_array_free(a);
    }
}

TEST(ArrayBlock, TextsPagedInFromFileAndView)
{
    // An empty text is a real category, not a missing value: it gets its own entry and sorts
    // first.
    qz_array *a = text_array({"pear", "apple", "", "fig"});
    qz_array_sort(a);
    Bytes first = block_bytes(QZ_BLK_ARRAY, a);
    // Behind the block, more file content that must not be read as texts.
    Bytes file = first;
    file.push_back('Z');
    FILE *fp = file_with(file);
    qz_array *paged = read_back(fp);
    ASSERT_TRUE(paged);
    EXPECT_EQ(std::ftell(fp), static_cast<long>(first.size())); // skipped over the entries
    const char *want[] = {"", "apple", "fig", "pear"};
    for (int32_t i = 1; i <= 4; ++i)
        EXPECT_STREQ(qz_array_get(paged, i)->payload.s, want[i - 1]);
    qz_value fig = text_value("fig");
    EXPECT_EQ(qz_array_find(paged, &fig), 3);
    // The same through a view of the whole file.
    qz_array_set_view(paged, file.data());
    EXPECT_TRUE(qz_array_mapped(paged));
    EXPECT_STREQ(qz_array_get(paged, 4)->payload.s, "pear");
    // The clone keeps the entries, so number 2 is still "apple", but has zero counts and is
    // resident with no tie to the file.
    qz_array *empty = qz_array_clone_empty(paged);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(qz_array_resident(empty));
    EXPECT_EQ(empty->file, nullptr);
    EXPECT_EQ(qz_array_count(empty, 2), 0);
    EXPECT_STREQ(qz_array_get(empty, 2)->payload.s, "apple");
    qz_array *copy = qz_array_copy(empty);
    EXPECT_EQ(block_bytes(QZ_BLK_ARRAY, copy), block_bytes(QZ_BLK_ARRAY, empty));
    qz_array_free(copy);
    qz_array_free(empty);
    qz_array_free(paged);
    std::fclose(fp);
    qz_array_free(a);
}

TEST(ArrayBlock, CorruptBlocksFail)
{
    // Builds the 20-byte block header as big-endian 32-bit words: kind at 0, entry count at 4,
    // size of the packed texts at 12. The words at 8 and 16 stay zero unless a case fills them.
    auto head = [](uint32_t kind, uint32_t count, uint32_t text_bytes) {
        Bytes b(20, 0);
        write_u32_be(b.data(), kind);
        write_u32_be(b.data() + 4, count);
        write_u32_be(b.data() + 12, text_bytes);
        return b;
    };
    // The count includes entry 0, which has no record of its own, so a count of 3 calls for two
    // entries of 8 bytes.
    Bytes cut = head(V_INT32, 3, 0);
    cut.resize(cut.size() + 12); // two entries need 16 bytes
    // In order: no bytes, a header one byte short, two kinds that are refused, a count without
    // even entry 0, a count too large, 100 text bytes announced but absent, and the cut entries.
    const Bytes cases[] = {
        {},
        Bytes(19, 0),
        head(V_KIND3, 1, 0),
        head(14, 1, 0),
        head(V_INT32, 0, 0),
        head(V_INT32, 0xFFFFFFFF, 0),
        head(V_STRING, 1, 100),
        cut,
    };
    for (const Bytes &b : cases) {
        FILE *fp = file_with(b);
        // Cleared for each case so that an EINVAL left by the one before cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(qz_array_read_block(fp), nullptr);
        EXPECT_EQ(errno, EINVAL);
        std::fclose(fp);
    }
    // Text offsets that point outside the packed texts fail on lookup and
    // on loading, never read outside them.
    Bytes bad = head(V_STRING, 2, 4);
    // The second word is the text offset: 9, where only 4 bytes of text follow.
    Bytes entry = {0, 0, 0, 1, 0, 0, 0, 9};
    bad.insert(bad.end(), entry.begin(), entry.end());
    bad.insert(bad.end(), {'a', 'b', 'c', 0});
    FILE *fp = file_with(bad);
    qz_array *a = qz_array_read_block(fp);
    // Reading the block still succeeds, because entries are looked at only when fetched or loaded.
    ASSERT_TRUE(a);
    EXPECT_EQ(qz_array_get(a, 1), nullptr);
    EXPECT_EQ(qz_array_load(a), nullptr);
    qz_array_free(a);
    std::fclose(fp);
    // Texts without a final terminator are refused when loaded.
    bad = head(V_STRING, 2, 3);
    write_u32_be(bad.data() + 16, 3); // longest text
    Bytes entry3 = {0, 0, 0, 1, 0, 0, 0, 3};
    bad.insert(bad.end(), entry3.begin(), entry3.end());
    bad.insert(bad.end(), {'a', 'b', 'c'});
    fp = file_with(bad);
    a = qz_array_read_block(fp);
    ASSERT_TRUE(a);
    EXPECT_EQ(qz_array_load(a), nullptr);
    // The failed load left the paged-out array usable. A single lookup still returns "abc"
    // properly terminated, although the file holds no final zero byte.
    const qz_value *v = qz_array_get(a, 1);
    ASSERT_TRUE(v);
    EXPECT_STREQ(v->payload.s, "abc");
    qz_array_free(a);
    std::fclose(fp);
}

} // namespace

namespace {

// Adding to a paged-out array pages it in first; counting up needs it
// resident.
TEST(Array, AddToAPagedOutArray)
{
    qz_array *a = make_array(V_INT32, {3, 9}, {2, 5}, 1);
    Bytes block = block_bytes(QZ_BLK_ARRAY, a);
    FILE *fp = file_with(block);
    qz_array *paged = static_cast<qz_array *>(qz_block_reader(fp, QZ_BLK_ARRAY)(fp));
    ASSERT_TRUE(paged);
    // Refused with -1 while the entries are still in the file.
    EXPECT_EQ(qz_array_count_up(paged, 1), -1);
    qz_value v = real_value(V_INT32, 12);
    int32_t idx;
    // The add reads the old entries through fp and takes over paged, so only grown is used and
    // freed afterwards. 12 follows 3 and 9 and becomes number 3, with the earlier counts kept.
    qz_array *grown = qz_array_add(paged, &v, &idx);
    ASSERT_TRUE(grown);
    EXPECT_EQ(idx, 3);
    EXPECT_TRUE(qz_array_resident(grown));
    EXPECT_EQ(qz_array_count(grown, 2), 5);
    EXPECT_EQ(qz_array_get(grown, 3)->payload.i, 12);
    EXPECT_EQ(qz_array_count_up(grown, 3), 0);
    EXPECT_EQ(qz_array_count(grown, 3), 1);
    qz_array_free(grown);
    std::fclose(fp);
    qz_array_free(a);
}

} // namespace
