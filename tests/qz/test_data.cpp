// Tests of the data-set file: header, field widths, record read and write,
// blocks, distinct-value tables, corrupt files and the outside source.
#include "qz_data.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "qz_err.h"
#include "qz_test_drivers.h"
#include "qz_test_util.h"
#include "qz_view.h"

using namespace qzt_fix;

namespace {

// Makes up a name without creating the file. The process id keeps test programs that run side by
// side apart, and the serial number keeps the calls within one process apart.
std::string temp_path(const char *stem)
{
    static int serial = 0;
    const char *dir = getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/qzd_test_" + std::to_string(getpid()) +
           "_" + std::to_string(serial++) + "_" + stem;
}

// Returns the whole file, or no bytes at all when it can't be opened, so a caller can't tell a
// missing file from an empty one.
std::vector<unsigned char> slurp(const std::string &path)
{
    std::vector<unsigned char> bytes;
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp == nullptr)
        return bytes;
    // An int, because a char could not tell the byte 0xFF from EOF.
    int c;
    while ((c = fgetc(fp)) != EOF)
        bytes.push_back((unsigned char)c);
    fclose(fp);
    return bytes;
}

// Replaces the file's contents. The function must return void because ASSERT_NE leaves it with a
// plain return.
void spit(const std::string &path, const std::vector<unsigned char> &bytes)
{
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    if (!bytes.empty())
        fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
}

// A categorical field whose categories are the given values (sorted), with
// its distinct-value table, as the import leaves it before the records.
qz_field *cat_field(const char *name, int32_t type, const std::vector<qz_value> &values)
{
    qz_field *f = qz_field_create(name, type);
    // A call without a value starts a table that holds just category 0, the missing one.
    qz_hash *t = qz_hash_add(nullptr, nullptr);
    for (const qz_value &v : values)
        t = qz_hash_add(t, &v);
    // Sorting renumbers the categories, so it has to come before the array and the count are taken
    // from the table.
    t = qz_hash_sort(t);
    f->hash = t;
    f->categories = qz_hash_array(t);
    // The count includes category 0: two different values give 3.
    f->ncat = (int32_t)qz_hash_ncat(t);
    return f;
}

// A field without categories is continuous, and its records hold an 8-byte real instead of an
// index.
qz_field *cont_field(const char *name)
{
    qz_field *f = qz_field_create(name, V_DOUBLE);
    f->ncat = 0;
    return f;
}

// Names a category by its index, so that a row can be written without looking the value up.
qz_value idx(int32_t i)
{
    return v_int(V_INDEX, i);
}

// A data file with the given fields and records, written the way an import
// writes it: records, header, block.
std::string write_file(std::vector<qz_field *> fields, const std::vector<std::vector<qz_value>> &rows)
{
    std::string path = temp_path("set.qzd");
    FILE *fp = fopen(path.c_str(), "wb+");
    EXPECT_NE(fp, nullptr);
    // The data set takes over the fields, so the caller must not free them or use them again.
    qzd *d = qz_data_alloc((int32_t)fields.size());
    for (size_t k = 0; k < fields.size(); k++)
        d->fields[k] = fields[k];
    d->fp = fp;
    d->header_pos = 0;
    // The record count must be set before the header is written, because the header stores it.
    d->nrec = (long)rows.size();
    EXPECT_EQ(qz_data_write_header(d), QZD_HEADER_LEN);
    qz_row *row = qz_row_create((int32_t)fields.size());
    for (size_t r = 0; r < rows.size(); r++) {
        for (size_t k = 0; k < fields.size(); k++) {
            // The kind is the field's own type even where the cell holds an index or no value at
            // all.
            row->slots[k].kind = fields[k]->type;
            row->slots[k].value = rows[r][k];
        }
        EXPECT_EQ(qz_data_write(d, (long)r, row), 1);
    }
    qz_row_free(row);
    // The place of the block is read back from the header, so this also checks that the header
    // written above can be decoded.
    long block = 0;
    rewind(fp);
    EXPECT_EQ(qz_data_read_header(fp, &block), 0);
    EXPECT_EQ(fseek(fp, block, SEEK_SET), 0);
    EXPECT_EQ(qz_data_write_block(fp, d), 0);
    // Freeing the data set hands back its stream, which the caller has to close.
    fclose(qz_data_free(d));
    return path;
}

TEST(DataHeader, EncodeDecode)
{
    unsigned char b[QZD_HEADER_LEN];
    qz_data_header_encode(b, 1000, 37, 5);
    // Numbers are stored with the high byte first: 1000 is 0x03E8. The parts are magic 4, header
    // length 4, records 4, record length 2, field count 2 and six zero bytes, 22 in all.
    const unsigned char want[QZD_HEADER_LEN] = {'Q', 'Z', 'D', '1', 0, 0, 0, 22, 0, 0, 0x03,
                                                0xE8, 0, 37, 0, 5, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(b, want, sizeof b), 0);
    qzd_header h;
    ASSERT_EQ(qz_data_header_decode(b, sizeof b, &h), 0);
    EXPECT_EQ(h.nrec, 1000u);
    EXPECT_EQ(h.reclen, 37u);
    EXPECT_EQ(h.nf, 5u);

    // Each case puts one byte at an offset and passes a length. The "short" case writes back the
    // 'Q' that is already there, so its length of 21 is the sole thing wrong.
    struct Case {
        const char *what;
        size_t offset;
        unsigned char byte;
        size_t len;
    } bad[] = {
        {"short", 0, 'Q', 21}, {"magic", 3, '2', 22}, {"header length", 7, 23, 22},
    };
    for (const Case &c : bad) {
        unsigned char x[QZD_HEADER_LEN];
        memcpy(x, b, sizeof x);
        x[c.offset] = c.byte;
        EXPECT_EQ(qz_data_header_decode(x, c.len, &h), QZD_BAD_HEADER) << c.what;
    }
}

// The width must hold the highest index, which is ncat - 1: 256 categories end at 255 and fit one
// byte, 257 need two, 65536 still fit two. An ncat of 0 means a real of 8 bytes.
TEST(DataRecords, FieldWidths)
{
    struct Case {
        int32_t ncat;
        int width;
    } cases[] = {{0, 8}, {1, 1}, {256, 1}, {257, 2}, {300, 2}, {65536, 2}, {65537, 4}, {70000, 4}};
    for (const Case &c : cases) {
        qz_field f{};
        f.ncat = c.ncat;
        EXPECT_EQ(qz_data_field_width(&f), c.width) << c.ncat;
    }
}

TEST(DataRecords, WriteReopenReadEveryWidth)
{
    std::vector<qz_value> small = {v_int(V_INT32, 5), v_int(V_INT32, -2), v_int(V_INT32, 9)};
    // Together with the missing category the fields have 4, 300 and 70000 categories, which gives
    // index widths of 1, 2 and 4 bytes.
    std::vector<qz_value> mid, big;
    for (int i = 0; i < 299; i++)
        mid.push_back(v_int(V_INT32, i * 3));
    for (int i = 0; i < 69999; i++)
        big.push_back(v_uint(V_UINT32, (uint32_t)i * 7u));
    // rows: value indices chosen by hand; sorted categories make index k+1
    // the k-th smallest value
    std::vector<std::vector<qz_value>> rows = {
        {v_int(V_INT32, -2), v_int(V_INT32, 0), v_uint(V_UINT32, 0), v_real(V_DOUBLE, 1.5)},
        {v_int(V_INT32, 9), v_int(V_INT32, 894), v_uint(V_UINT32, 69998u * 7u), v_real(V_DOUBLE, -0.25)},
        {v_none(), v_none(), v_uint(V_UINT32, 700), v_real(V_DOUBLE, 1e300)},
        {idx(2), idx(299), idx(69999), v_real(V_FLOAT, 3.0)},
    };
    std::string path =
        write_file({cat_field("small", V_INT32, small), cat_field("mid", V_INT32, mid),
                    cat_field("big", V_UINT32, big), cont_field("real")},
                   rows);
    int code = 1;
    qzd *d = qz_data_open(path.c_str(), &code);
    ASSERT_NE(d, nullptr) << code;
    EXPECT_EQ(code, 0);
    ASSERT_EQ(d->nf, 4);
    EXPECT_EQ(d->nrec, 4);
    EXPECT_EQ(qz_data_reclen(d), 1 + 2 + 4 + 8);
    EXPECT_EQ(d->fields[0]->ncat, 4);
    EXPECT_EQ(d->fields[1]->ncat, 300);
    EXPECT_EQ(d->fields[2]->ncat, 70000);
    EXPECT_EQ(d->fields[3]->ncat, 0);
    EXPECT_STREQ(d->fields[1]->name, "mid");
    // The indices follow from the sorted values: -2, 5, 9 make 9 index 3; 894 is 298 * 3 and so
    // index 299; 700 is 100 * 7 and so index 101. Missing cells read as 0.
    const int32_t want[4][3] = {{1, 1, 1}, {3, 299, 69999}, {0, 0, 101}, {2, 299, 69999}};
    const double want_real[4] = {1.5, -0.25, 1e300, 3.0};
    for (long r = 0; r < 4; r++) {
        qz_row *row = qz_data_read(d, r);
        ASSERT_NE(row, nullptr) << r;
        // These records were written without weights, and reading gives each of them weight 1.
        EXPECT_EQ(row->weight, 1.0);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(row->slots[k].value.type, V_INDEX);
            EXPECT_EQ(row->slots[k].value.payload.i, want[r][k]) << r << " " << k;
        }
        // The last row was written as V_FLOAT, but a continuous field gives back V_DOUBLE whatever
        // kind of real went in.
        EXPECT_EQ(row->slots[3].value.type, V_DOUBLE);
        EXPECT_EQ(row->slots[3].value.payload.d, want_real[r]);
    }
    // category values come back from the paged-out arrays
    const qz_value *v = qz_array_get(d->fields[0]->categories, 3);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->payload.i, 9);
    EXPECT_EQ(qz_array_count(d->fields[0]->categories, 2), 1); // one record held -2... and one idx 2
    // A record number past the end or below zero gives a null pointer instead of a row.
    EXPECT_EQ(qz_data_read(d, 4), nullptr);
    EXPECT_EQ(qz_data_read(d, -1), nullptr);
    fclose(qz_data_free(d));
    remove(path.c_str());
}

TEST(DataRecords, SequentialReadsWithoutViewNeedNoSeek)
{
    std::vector<std::vector<qz_value>> rows;
    for (int r = 0; r < 10; r++)
        rows.push_back({v_int(V_INT32, r)});
    std::vector<qz_value> values;
    for (int r = 0; r < 10; r++)
        values.push_back(v_int(V_INT32, r));
    std::string path = write_file({cat_field("n", V_INT32, values)}, rows);
    int code;
    qzd *d = qz_data_open(path.c_str(), &code);
    ASSERT_NE(d, nullptr);
    // The view is released and also taken out of the data set and the category array; otherwise
    // either could still read through the released mapping.
    qz_unmap_file(d->view);
    d->view = nullptr;
    qz_array_set_view(d->fields[0]->categories, nullptr);
    ASSERT_NE(qz_data_read(d, 5), nullptr);
    // After a read through the file, the data set remembers that the stream stands at the record
    // that follows.
    EXPECT_EQ(d->pos_state, 0);
    EXPECT_EQ(d->next_rec, 6);
    long at = ftell(d->fp);
    // record 6 follows at the file position: no seek is needed, so moving
    // the position elsewhere would show in the result; it must not move it
    qz_row *row = qz_data_read(d, 6);
    ASSERT_NE(row, nullptr);
    // The value 6 is the seventh of 0 to 9, so its index is 7. With 11 categories a record takes
    // one byte, which is why the position moves by 1.
    EXPECT_EQ(row->slots[0].value.payload.i, 7);
    EXPECT_EQ(ftell(d->fp), at + 1);
    EXPECT_EQ(d->next_rec, 7);
    fclose(qz_data_free(d));
    remove(path.c_str());
}

TEST(DataRecords, WriteRefusesUnknownCategoryAndWrongKinds)
{
    std::string path = temp_path("w.qzd");
    FILE *fp = fopen(path.c_str(), "wb+");
    ASSERT_NE(fp, nullptr);
    qzd *d = qz_data_alloc(2);
    d->fields[0] = cat_field("c", V_INT32, {v_int(V_INT32, 1), v_int(V_INT32, 2)});
    d->fields[1] = cont_field("x");
    d->fp = fp;
    ASSERT_EQ(qz_data_write_header(d), QZD_HEADER_LEN);
    qz_row *row = qz_row_create(2);
    row->slots[0].kind = V_INT32;
    row->slots[1].kind = V_DOUBLE;
    // A result of 1 means the record was written, -1 that it was refused. The field has three
    // categories counting the missing one, so 2 is the highest valid index.
    struct Case {
        qz_value a, b;
        int result;
    } cases[] = {
        {v_int(V_INT32, 1), v_real(V_DOUBLE, 2.0), 1},
        {v_int(V_INT32, 3), v_real(V_DOUBLE, 2.0), -1}, // not a category
        {idx(3), v_real(V_DOUBLE, 2.0), -1},            // index beyond ncat
        {idx(2), v_real(V_FLOAT, 2.0), 1},
        {v_int(V_INT32, 2), v_int(V_INT32, 2), -1},     // continuous takes reals only
        {v_none(), v_real(V_DOUBLE, 0.5), 1},
    };
    // One row serves all the cases: the kinds set above stay, and just the values change. Each
    // case writes to record 0, so a refusal must not hinder the next write.
    for (const Case &c : cases) {
        row->slots[0].value = c.a;
        row->slots[1].value = c.b;
        EXPECT_EQ(qz_data_write(d, 0, row), c.result);
    }
    qz_row_free(row);
    fclose(qz_data_free(d));
    remove(path.c_str());
}

TEST(DataRecords, LayoutsBeyondSixteenBitsAreRefused)
{
    // record length: 8192 continuous fields take 65536 bytes
    qzd *d = qz_data_alloc(8192);
    for (int k = 0; k < 8192; k++)
        d->fields[k] = cont_field("x");
    FILE *fp = tmpfile();
    d->fp = fp;
    // Cleared first, so that the EFBIG below must come from this call.
    errno = 0;
    EXPECT_EQ(qz_data_write_header(d), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(qz_data_check_limits(d), EFBIG);
    EXPECT_EQ(qz_data_write_block(fp, d), -1);
    // The returned stream is left open on purpose: the last part of the test hands fp to another
    // data set and closes it there.
    qz_data_free(d);

    // field count
    d = qz_data_alloc(65536);
    for (int k = 0; k < 65536; k++)
        d->fields[k] = nullptr;
    // The length is set by hand to 32768, so the field count is the one limit that this layout
    // exceeds.
    d->reclen = 65536 / 2; // any length below the limit
    EXPECT_EQ(qz_data_check_limits(d), EFBIG);
    d->nf = 0;
    qz_data_free(d);

    // the longest text is stored in 16 bits
    d = qz_data_alloc(1);
    d->fields[0] = cat_field("t", V_STRING, {});
    d->fields[0]->max_len = 70000;
    EXPECT_EQ(qz_data_check_limits(d), EFBIG);
    d->fields[0]->max_len = 65535;
    EXPECT_EQ(qz_data_check_limits(d), 0);
    // The stream is attached so that freeing the data set returns it for closing.
    d->fp = fp;
    EXPECT_EQ(fclose(qz_data_free(d)), 0);
}

TEST(DataHash, AddFindSortAndGrow)
{
    qz_hash *t = qz_hash_add(nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    // A new table already counts one category, the missing one at index 0.
    EXPECT_EQ(qz_hash_ncat(t), 1);
    // 1000 values, added twice, in descending order: the table grows past
    // its first 1024 slots (at 410 values) and keeps each value once
    for (int pass = 0; pass < 2; pass++)
        for (int i = 999; i >= 0; i--) {
            qz_value v = v_int(V_INT32, i * 10);
            t = qz_hash_add(t, &v);
            ASSERT_NE(t, nullptr);
        }
    // The 1000 values and the missing category. The second pass adds nothing, since each value is
    // found again.
    EXPECT_EQ(qz_hash_ncat(t), 1001);
    // At the fill that made 1024 slots grow, 410 values, a table of 2048 slots would be full at
    // about 820, so 1001 categories take 4096 slots.
    EXPECT_GE(qz_hash_bytes(t), (long)(4096 * sizeof(int32_t)));
    qz_value missing = v_none();
    t = qz_hash_add(t, &missing);
    EXPECT_EQ(qz_hash_ncat(t), 1001);
    qz_value absent = v_int(V_INT32, 5);
    // A value that isn't in the table gives -1, while the missing value is always found at 0.
    EXPECT_EQ(qz_hash_find(t, &absent), -1);
    EXPECT_EQ(qz_hash_find(t, &missing), 0);
    t = qz_hash_sort(t);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 1000; i++) {
        qz_value v = v_int(V_INT32, i * 10);
        // The values went in from the largest down, so these indices show that the sort renumbered
        // them: 0 gets 1, 10 gets 2, and 9990 gets 1000.
        EXPECT_EQ(qz_hash_find(t, &v), i + 1);
    }
    // Releasing the table gives back its array, which the caller must free separately.
    qz_array_free(qz_hash_release(t));
}

TEST(DataHash, SortTellsWhereEveryCategoryWent)
{
    mem_source texts; // storage for the string values
    std::vector<qz_value> kinds[3];
    for (int i = 0; i < 3000; i++) {
        // 7919 and 3000 have no common factor, so k takes each number from 0 to 2999 exactly once
        // and every kind has 3000 different values.
        int k = (i * 7919) % 3000; // scrambled: the sort moves nearly all
        kinds[0].push_back(texts.text("t" + std::to_string(k)));
        kinds[1].push_back(v_real(V_DOUBLE, k == 0 ? -0.0 : 0.5 * k - 300.25));
        // The range is -1500 to 1499, which a 16-bit integer can hold.
        kinds[2].push_back(v_int(V_INT16, k - 1500));
    }
    for (const std::vector<qz_value> &values : kinds) {
        qz_hash *t = nullptr;
        std::vector<int32_t> was(values.size());
        // Records in was the index each value had before the sort, which is needed to follow it
        // through the renumbering.
        t = qz_hash_put_values(t, values.data(), (int32_t)values.size(), was.data());
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(qz_hash_ncat(t), 3001);
        // Filled with -1, so that an entry the sort failed to set can't pass for a category.
        std::vector<int32_t> to((size_t)qz_hash_ncat(t), -1);
        t = qz_hash_sort(t, to.data());
        ASSERT_NE(t, nullptr);
        // Sorting leaves the missing category in its place at index 0.
        EXPECT_EQ(to[0], 0);
        qz_array *a = qz_hash_array(t);
        for (size_t i = 0; i < values.size(); i++) {
            // the category the value had before the sort went to its place
            // in the sorted array, where the table finds it
            int32_t now = to[(size_t)was[i]];
            EXPECT_EQ(qz_hash_find(t, &values[i]), now) << values[i].type << " " << i;
            const qz_value *c = qz_array_get(a, now);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(qz_value_compare_same(c, &values[i]), 0) << values[i].type << " " << i;
        }
        // Starts at 2 because index 0 is the missing category and each entry is compared with the
        // one before it. Strictly rising order also rules out duplicates.
        for (int32_t i = 2; i < qz_hash_ncat(t); i++) {
            // The earlier value is copied, text included, so the comparison doesn't depend on its
            // storage surviving the next qz_array_get.
            qz_value prev = *qz_array_get(a, i - 1);
            std::string prev_text = prev.type == V_STRING ? prev.payload.s : "";
            if (prev.type == V_STRING)
                prev.payload.s = prev_text.data();
            EXPECT_LT(qz_value_compare_same(&prev, qz_array_get(a, i)), 0) << i;
        }
        qz_array_free(qz_hash_release(t));
    }
}

TEST(DataHash, PutValuesGivesThePutsCategories)
{
    mem_source texts;
    std::vector<qz_value> values;
    for (int i = 0; i < 5000; i++) {
        // The 5000 steps run through all 1700 numbers and then repeat them, so most values are put
        // more than once.
        int k = (i * 31) % 1700;
        values.push_back(k % 97 == 0 ? v_none() : k % 89 == 0 ? texts.text("???") : texts.text("v" + std::to_string(k)));
    }
    // one value at a time, and all at once into a table that has some
    qz_hash *one = nullptr, *all = nullptr;
    // The -7 is no possible index, so an entry that the bulk call leaves unset would differ from
    // one_at.
    std::vector<int32_t> one_at(values.size()), all_at(values.size(), -7);
    for (size_t i = 0; i < values.size(); i++) {
        one = qz_hash_put(one, &values[i], &one_at[i]);
        ASSERT_NE(one, nullptr);
    }
    // The first call creates the table and the second adds to it. Its output pointer moves on by
    // the same 300, so that all_at lines up with values.
    all = qz_hash_put_values(all, values.data(), 300, all_at.data());
    ASSERT_NE(all, nullptr);
    all = qz_hash_put_values(all, values.data() + 300, (int32_t)values.size() - 300, all_at.data() + 300);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all_at, one_at);
    EXPECT_EQ(qz_hash_ncat(all), qz_hash_ncat(one));
    EXPECT_LT(qz_hash_ncat(all), 1700);
    for (const qz_value &v : values)
        EXPECT_EQ(qz_hash_find(all, &v), qz_hash_find(one, &v));
    // a value of another kind stops the puts with the table as it was
    qz_value mixed[2] = {texts.text("v1"), v_int(V_INT32, 1)};
    int32_t at[2];
    errno = 0;
    // The result isn't assigned to all, because the null pointer would lose the table, which stays
    // valid after a refusal and is used and released below.
    EXPECT_EQ(qz_hash_put_values(all, mixed, 2, at), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(qz_hash_ncat(all), qz_hash_ncat(one));
    qz_array_free(qz_hash_release(one));
    qz_array_free(qz_hash_release(all));
}

TEST(DataHash, EveryKindAndQuestionMarks)
{
    mem_source texts; // storage for the string values
    std::vector<qz_value> values = {
        v_uint(V_UINT8, 200),      v_uint(V_UINT16, 60000), v_uint(V_UINT32, 4000000000u),
        v_int(V_INT8, -100),       v_int(V_INT16, -30000),  v_int(V_INT32, -2000000000),
        v_real(V_FLOAT, 0.5),      v_real(V_DOUBLE, -1e-9), v_real(V_DATE, 2451545.0),
        v_real(V_TIME, 0.75),      texts.text("abc"),       texts.text(""),
    };
    // Each value gets its own table, since one table holds a single kind. Adding the value twice
    // must leave two categories: the missing one and the value at index 1.
    for (const qz_value &v : values) {
        qz_hash *t = qz_hash_add(nullptr, &v);
        ASSERT_NE(t, nullptr);
        t = qz_hash_add(t, &v);
        EXPECT_EQ(qz_hash_ncat(t), 2) << v.type;
        EXPECT_EQ(qz_hash_find(t, &v), 1) << v.type;
        qz_array_free(qz_hash_release(t));
    }
    // A text of three question marks counts as missing, so it adds no category and is found at
    // index 0.
    qz_value q = texts.text("???");
    qz_hash *t = qz_hash_add(nullptr, &q);
    EXPECT_EQ(qz_hash_ncat(t), 1);
    EXPECT_EQ(qz_hash_find(t, &q), 0);
    qz_array_free(qz_hash_release(t));
}

// One way to damage a valid file: change edits a copy of its bytes, and what names the case in a
// failure message.
struct Corruption {
    const char *what;
    std::function<void(std::vector<unsigned char> &)> change;
};

// small.qzd is written by tests/data/qz/make_qzd.py straight from the file
// layout, independently of the engine's writer.
TEST(DataFile, ReadsIndependentlyWrittenFile)
{
    int code = 1;
    std::string path = std::string(TEST_SOURCE_DIR) + "/corpus/data_file/small.qzd";
    qzd *d = qz_data_open(path.c_str(), &code);
    ASSERT_NE(d, nullptr) << code;
    ASSERT_EQ(d->nf, 3);
    EXPECT_EQ(d->nrec, 4);
    // One byte for the index of age, eight for the real and one for the index of the date.
    EXPECT_EQ(qz_data_reclen(d), 10);
    EXPECT_STREQ(d->fields[0]->name, "age");
    EXPECT_EQ(d->fields[0]->ncat, 4);
    EXPECT_EQ(d->fields[1]->ncat, 0);
    EXPECT_EQ(d->fields[2]->type, V_DATE);
    const int32_t age[4] = {18, 60, 0, 35};
    const double score[4] = {0.5, -2.25, 1e10, 0.0};
    const double day[4] = {2451545.0, 2451546.0, 0, 2451545.0};
    for (long r = 0; r < 4; r++) {
        qz_row *row = qz_data_read(d, r);
        ASSERT_NE(row, nullptr);
        // The slots hold indices for the fields with categories, and qz_data_value looks up the
        // value behind an index.
        const qz_value *a = qz_data_value(d, 0, &row->slots[0].value);
        ASSERT_NE(a, nullptr);
        // Record 2 has neither an age nor a date, so the zeros at that place in age and day are
        // fillers that are not compared.
        if (r == 2)
            EXPECT_EQ(a->type, V_NONE);
        else
            EXPECT_EQ(a->payload.i, age[r]);
        EXPECT_EQ(row->slots[1].value.payload.d, score[r]);
        const qz_value *t = qz_data_value(d, 2, &row->slots[2].value);
        ASSERT_NE(t, nullptr);
        if (r == 2)
            EXPECT_EQ(t->type, V_NONE);
        else
            EXPECT_EQ(t->payload.d, day[r]);
    }
    // 2451545 is the smallest date and so has index 1; records 0 and 3 hold it.
    EXPECT_EQ(qz_array_count(d->fields[2]->categories, 1), 2);
    EXPECT_EQ(qz_array_count(d->fields[0]->categories, 0), 1);
    fclose(qz_data_free(d));
}

// Every category of every field, read through the field's array.
std::vector<std::vector<double>> category_values(qzd *d)
{
    std::vector<std::vector<double>> out;
    for (int k = 0; k < d->nf; k++) {
        std::vector<double> values;
        qz_array *a = d->fields[k]->categories;
        // A continuous field may have no array, in which case its list stays empty and the fields
        // keep their positions in the result.
        for (int32_t i = 0; a != nullptr && i < a->count; i++) {
            const qz_value *v = qz_array_get(a, i);
            // Packs value and count into one number so that a change in either shows: an age of 18
            // held once gives 1 + 18000 = 18001. Category 0 has no numeric value and gives its
            // count alone, and a failed read gives -999.
            values.push_back(v == nullptr ? -999 : i == 0 ? v->count : v->count + 1000.0 * qz_value_real(v));
        }
        out.push_back(values);
    }
    return out;
}

// The data-set block of a file written elsewhere is written back byte for
// byte, and so is each field block on its own, framed by its tag. Written
// into another file, the categories are read from there afterwards, not
// through the view of the file they came from.
TEST(DataFile, BlocksWriteBackByteIdentical)
{
    int code = 1;
    std::string path = std::string(TEST_SOURCE_DIR) + "/corpus/data_file/small.qzd";
    std::vector<unsigned char> file = slurp(path);
    qzd *d = qz_data_open(path.c_str(), &code);
    ASSERT_NE(d, nullptr) << code;
    ASSERT_TRUE(qz_array_mapped(d->fields[0]->categories));
    // Taken while the categories are still read through the view, as the standard for the two
    // comparisons after writing.
    auto before = category_values(d);
    const size_t block_pos = QZD_HEADER_LEN + 4 * 10; // header, 4 records of 10 bytes
    ASSERT_GT(file.size(), block_pos);
    // The expected output is the two tag bytes of a data-set block and then the rest of the source
    // file from its block onward.
    Bytes want = {0x4B, 0x06};
    want.insert(want.end(), file.begin() + (long)block_pos, file.end());

    FILE *out = std::tmpfile();
    qz_block_write_fn w = qz_block_writer(out, QZ_BLK_DATA);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w(out, d), 0);
    EXPECT_EQ(file_bytes(out), want);
    EXPECT_EQ(category_values(d), before);

    FILE *each = std::tmpfile();
    size_t pos = block_pos + 18; // 16-byte head and the field-block tag
    for (int k = 0; k < d->nf; k++) {
        // The start is noted before the writer is asked for, so that the bytes taken from here on
        // include the tag.
        long start = ftell(each);
        w = qz_block_writer(each, QZ_BLK_FIELD);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w(each, d->fields[k]), 0);
        Bytes all = file_bytes(each);
        // Puts the stream back at its end after file_bytes, so the next field is appended and
        // ftell gives its start.
        ASSERT_EQ(fseek(each, 0, SEEK_END), 0);
        Bytes one(all.begin() + start, all.end());
        ASSERT_GT(one.size(), 2u);
        EXPECT_EQ(one[0], 0x4B);
        EXPECT_EQ(one[1], 0x05);
        // Makes sure the comparison below can't run past the end of the source bytes.
        ASSERT_LE(pos + one.size() - 2, file.size()) << k;
        EXPECT_TRUE(std::equal(one.begin() + 2, one.end(), file.begin() + (long)pos)) << k;
        // The position moves on without the two tag bytes, because in the source file the field
        // blocks follow one another with no tag between them.
        pos += one.size() - 2;
    }
    // The last field block must end exactly where the file does.
    EXPECT_EQ(pos, file.size());
    EXPECT_EQ(category_values(d), before);
    // The data set is freed before the two output streams are closed, because its categories are
    // now read from them.
    fclose(qz_data_free(d));
    fclose(each);
    fclose(out);
}

TEST(DataFile, CorruptFilesAreRefused)
{
    std::vector<qz_value> values = {v_int(V_INT32, 1), v_int(V_INT32, 2), v_int(V_INT32, 3)};
    std::vector<std::vector<qz_value>> rows = {{v_int(V_INT32, 1), v_real(V_DOUBLE, 0.5)},
                                               {v_int(V_INT32, 3), v_real(V_DOUBLE, 1.5)}};
    std::string good = write_file({cat_field("c", V_INT32, values), cont_field("x")}, rows);
    std::vector<unsigned char> bytes = slurp(good);
    ASSERT_GT(bytes.size(), 22u + 2 * 9 + 16);
    // Two records of 1 + 8 = 9 bytes follow the 22-byte header, so the block starts at 40.
    const size_t block = 22 + 2 * 9;
    // Offsets from block pass a 16-byte head and a 2-byte tag, then a 2-byte name length and the
    // one-letter name. Setting the first length byte to 0x7F turns 1 into 0x7F01 = 32513, far
    // beyond the file.
    std::vector<Corruption> cases = {
        {"empty file", [](auto &b) { b.clear(); }},
        {"short header", [](auto &b) { b.resize(10); }},
        {"wrong magic", [](auto &b) { b[0] = 'X'; }},
        {"wrong header length", [](auto &b) { b[7] = 40; }},
        {"record count beyond the file", [](auto &b) { b[8] = 0x10; }},
        {"record length beyond the file", [](auto &b) { b[12] = 0x70; }},
        {"field count differs", [](auto &b) { b[15] = 3; }},
        {"records cut off", [block](auto &b) { b.resize(block - 3); }},
        {"block magic", [block](auto &b) { b[block + 3] = '9'; }},
        {"block cut off", [block](auto &b) { b.resize(block + 20); }},
        {"block field count", [block](auto &b) { b[block + 15] = 9; }},
        {"block record length", [block](auto &b) { b[block + 5] = 99; }},
        {"field tag", [block](auto &b) { b[block + 17] = 0x02; }},
        {"bad value kind", [block](auto &b) { b[block + 18 + 2 + 1 + 2 + 1] = 77; }},
        {"category count differs", [block](auto &b) { b[block + 18 + 2 + 1 + 2 + 8 + 3] = 9; }},
        {"name length beyond the file", [block](auto &b) { b[block + 18] = 0x7F; }},
    };
    for (const Corruption &c : cases) {
        // Each case starts from the good bytes, so a refusal is due to that one change.
        std::vector<unsigned char> bad = bytes;
        c.change(bad);
        std::string path = temp_path("bad.qzd");
        spit(path, bad);
        // Starts at 0 so that the negative code expected below must have been set by the call.
        int code = 0;
        qzd *d = qz_data_open(path.c_str(), &code);
        EXPECT_EQ(d, nullptr) << c.what;
        EXPECT_LT(code, 0) << c.what;
        if (d != nullptr)
            fclose(qz_data_free(d));
        remove(path.c_str());
    }
    int code = 0;
    EXPECT_EQ(qz_data_open((good + ".missing").c_str(), &code), nullptr);
    EXPECT_EQ(code, qz_errno_code(ENOENT));
    remove(good.c_str());
}

TEST(DataFile, BadCategoryIndexInRecordIsRefused)
{
    std::vector<qz_value> values = {v_int(V_INT32, 1), v_int(V_INT32, 2)};
    std::string path = write_file({cat_field("c", V_INT32, values)}, {{v_int(V_INT32, 2)}});
    std::vector<unsigned char> bytes = slurp(path);
    // Byte 22 is the first one behind the header, and so the one-byte index of the only record.
    bytes[22] = 200; // index 200 of a field with 3 categories
    spit(path, bytes);
    int code;
    qzd *d = qz_data_open(path.c_str(), &code);
    // The file still opens, because header and block are intact. The bad index comes to light when
    // the record is read.
    ASSERT_NE(d, nullptr);
    errno = 0;
    EXPECT_EQ(qz_data_read(d, 0), nullptr);
    EXPECT_EQ(errno, EINVAL);
    fclose(qz_data_free(d));
    remove(path.c_str());
}

TEST(DataFile, AttachChecksLayout)
{
    std::vector<qz_value> values = {v_int(V_INT32, 1)};
    std::string path = write_file({cat_field("c", V_INT32, values)}, {{v_int(V_INT32, 1)}});
    int code;
    qzd *d = qz_data_open(path.c_str(), &code);
    ASSERT_NE(d, nullptr);
    // A second stream on the same file, which therefore has the layout that the data set expects.
    FILE *other = fopen(path.c_str(), "rb");
    EXPECT_EQ(qz_data_attach_file(d, other), 0);
    EXPECT_EQ(d->fp, other);
    // The real record length is 1, so the header of the file no longer agrees with the data set.
    d->reclen = 5; // a data set of another layout
    rewind(other);
    EXPECT_EQ(qz_data_attach_file(d, other), -1);
    d->reclen = 0;
    fclose(qz_data_free(d));
    remove(path.c_str());
}

// A view released by a static object's destructor, after the statics made
// while the program ran are gone (as a program's cached data sets are).
struct view_released_at_exit {
    const unsigned char *view = nullptr;
    // In the parent process the pointer is still null when this runs, and qz_unmap_file accepts
    // null.
    ~view_released_at_exit() { qz_unmap_file(view); }
} view_at_exit;

TEST(DataView, AViewReleasedAtExitFindsItsList)
{
    std::vector<qz_value> values = {v_int(V_INT32, 1)};
    std::string path = write_file({cat_field("c", V_INT32, values)}, {{v_int(V_INT32, 1)}});
    // The test needs a process that really ends, so a child does the mapping and the parent judges
    // it by its exit status.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FILE *fp = fopen(path.c_str(), "rb");
        view_at_exit.view = qz_map_file(fp);
        // Status 2 reports that the mapping itself failed, which keeps it apart from trouble in
        // the destructors.
        std::exit(view_at_exit.view != nullptr ? 0 : 2); // runs the destructors
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WIFEXITED is false when a signal ended the child, so a crash in a destructor fails the test.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    remove(path.c_str());
}

TEST(DataView, SharedViewsAreCounted)
{
    std::vector<qz_value> values = {v_int(V_INT32, 1)};
    std::string path = write_file({cat_field("c", V_INT32, values)}, {{v_int(V_INT32, 1)}});
    FILE *a = fopen(path.c_str(), "rb");
    FILE *b = fopen(path.c_str(), "rb");
    // Moves the stream off its start so that a change of position by the mapping would show.
    fseek(a, 5, SEEK_SET);
    const unsigned char *va = qz_map_file(a);
    ASSERT_NE(va, nullptr);
    EXPECT_EQ(ftell(a), 5); // the position is kept
    const unsigned char *vb = qz_map_file(b);
    // Two streams on one file share a single mapping, and each successful call needs its own
    // release.
    EXPECT_EQ(va, vb);
    EXPECT_EQ(memcmp(va, "QZD1", 4), 0);
    EXPECT_EQ(qz_view_size(va), slurp(path).size());
    qz_unmap_file(vb);
    EXPECT_EQ(qz_view_size(va), slurp(path).size()); // still one user
    qz_unmap_file(va);
    // The last release ends the mapping. From here on va serves just as a key for the lookup, and
    // its bytes must not be read.
    EXPECT_EQ(qz_view_size(va), 0u);
    qz_unmap_file(nullptr);
    FILE *empty = tmpfile();
    // An empty file has nothing to map, so the result is null.
    EXPECT_EQ(qz_map_file(empty), nullptr);
    fclose(empty);
    fclose(a);
    fclose(b);
    remove(path.c_str());
}

TEST(DataSource, MapsSourceFieldsByName)
{
    std::vector<qz_value> values = {v_int(V_INT32, 1), v_int(V_INT32, 2)};
    std::string path = write_file(
        {cat_field("a", V_INT32, values), cat_field("b", V_INT32, values)},
        {{v_int(V_INT32, 1), v_int(V_INT32, 2)}});
    int code;
    qzd *d = qz_data_open(path.c_str(), &code);
    ASSERT_NE(d, nullptr);
    test_host host;
    mem_source src;
    src.know_count = true;
    // The source lists b, c, a while the data set has a, b. The fields must be matched by name,
    // and c has no counterpart.
    src.field("b", V_INT32);
    src.field("c", V_INT32);
    src.field("a", V_INT32);
    // The values stand in the source's order, so 20 belongs to b, 30 to c and 10 to a; the row
    // must come out as 10, 20. The last argument is the weight.
    src.add({v_int(V_INT32, 20), v_int(V_INT32, 30), v_int(V_INT32, 10)}, 2.5);
    src.add({v_none(), v_int(V_INT32, 31), v_int(V_INT32, 11)});
    import_ops ops = src.ops();
    qz_row *row = qz_source_open(host.ctx, &ops, d, &src);
    ASSERT_NE(row, nullptr);
    // The number is known before any record is read because the source was told to report its
    // count.
    EXPECT_EQ(qz_source_count(host.ctx), 2);
    EXPECT_EQ(host.messages.size(), 2u); // message 12 for "c", then 13
    row = qz_source_read(host.ctx);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->weight, 2.5);
    EXPECT_EQ(row->slots[0].value.payload.i, 10);
    EXPECT_EQ(row->slots[1].value.payload.i, 20);
    row = qz_source_read(host.ctx);
    ASSERT_NE(row, nullptr);
    // The second record was added without a weight and gets 1, not the 2.5 of the record before
    // it.
    EXPECT_EQ(row->weight, 1.0);
    EXPECT_EQ(row->slots[0].value.payload.i, 11);
    EXPECT_EQ(row->slots[1].value.type, V_NONE);
    // A null row marks the end of the source.
    EXPECT_EQ(qz_source_read(host.ctx), nullptr);
    qz_source_close(host.ctx);
    EXPECT_EQ(src.closed, 1);
    qz_source_close(host.ctx); // closing twice closes once
    EXPECT_EQ(src.closed, 1);
    fclose(qz_data_free(d));
    remove(path.c_str());
}

} // namespace
