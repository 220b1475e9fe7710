// Tests of the import into a data file: round trips of every value kind and
// index width, sampling, the spill file, field reports and their answers,
// cancel, failures, and the numeric locale around host callbacks.
#include "qz_import.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "crc32.h"
#include "qz_data.h"
#include "qz_err.h"
#include "qz_hdl.h"
#include "qz_inst.h"
#include "qz_random.h"
#include "qz_test_drivers.h"

using namespace qzt_fix;

namespace {

// The temporary directory of these tests: the spill file goes there, and it
// must be empty again after every import.
std::string g_tmp;

class TmpDirEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qz_import_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        g_tmp = tmpl;
        setenv("TEMP", g_tmp.c_str(), 1);
    }
    void TearDown() override { rmdir(g_tmp.c_str()); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new TmpDirEnv);

std::vector<std::string> tmp_files()
{
    std::vector<std::string> names;
    DIR *dir = opendir(g_tmp.c_str());
    if (dir == nullptr)
        return names;
    while (struct dirent *e = readdir(dir))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(dir);
    return names;
}

bool spill_exists()
{
    for (const std::string &n : tmp_files())
        if (n.size() == 12 && n.compare(8, 4, ".slp") == 0)
            return true;
    return false;
}

// The data file of one import, outside the temporary directory.
struct data_file {
    std::string path;
    FILE *fp = nullptr;
    data_file()
    {
        static int serial = 0;
        path = "/tmp/qz_import_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".qzd";
        fp = fopen(path.c_str(), "wb+");
    }
    ~data_file()
    {
        if (fp != nullptr)
            fclose(fp);
        remove(path.c_str());
    }
    // Appends the data-set block as the caller of an import does, closes the
    // file and opens it again.
    qzd *finish(qzd *d)
    {
        long block = -1;
        rewind(fp);
        EXPECT_EQ(qz_data_read_header(fp, &block), 0);
        EXPECT_EQ(block, QZD_HEADER_LEN + d->nrec * qz_data_reclen(d));
        EXPECT_EQ(fseek(fp, block, SEEK_SET), 0);
        EXPECT_EQ(qz_data_write_block(fp, d), 0);
        d->fp = nullptr;
        qz_data_free(d);
        fclose(fp);
        fp = nullptr;
        int code = 0;
        qzd *back = qz_data_open(path.c_str(), &code);
        EXPECT_EQ(code, 0);
        return back;
    }
};

bool same_value(const qz_value *a, const qz_value &b)
{
    if (a == nullptr)
        return false;
    if (b.type == V_NONE)
        return a->type == V_NONE;
    if (a->type != b.type)
        return false;
    switch (b.type) {
    case V_STRING:
        return strcmp(a->payload.s, b.payload.s) == 0;
    case V_FLOAT:
    case V_DOUBLE:
    case V_DATE:
    case V_TIME:
        return a->payload.d == b.payload.d;
    default:
        return a->payload.u == b.payload.u;
    }
}

// Every record of d equals the source rows (the fields in use, in order).
void expect_rows(qzd *d, mem_source &src, const std::vector<long> &which,
                 const std::vector<int> &fields)
{
    ASSERT_EQ(d->nrec, (long)which.size());
    for (size_t r = 0; r < which.size(); r++) {
        qz_row *row = qz_data_read(d, (long)r);
        ASSERT_NE(row, nullptr) << r;
        for (size_t f = 0; f < fields.size(); f++) {
            const qz_value &want = src.rows[(size_t)which[r]][(size_t)fields[f]];
            const qz_value *got = qz_data_value(d, (int32_t)f, &row->slots[f].value);
            EXPECT_TRUE(same_value(got, want))
                << "record " << r << " field " << d->fields[f]->name;
        }
    }
}

std::vector<long> all_records(size_t n)
{
    std::vector<long> v(n);
    for (size_t k = 0; k < n; k++)
        v[k] = (long)k;
    return v;
}

// A source with an id field (record number) and a second field.
void numbered(mem_source &src, long n)
{
    src.field("id", V_INT32);
    src.field("odd", V_UINT8);
    for (long r = 0; r < n; r++)
        src.add({v_int(V_INT32, (int32_t)r), v_uint(V_UINT8, (uint32_t)(r % 2))});
}

TEST(Import, EveryValueKindAndIndexWidthRoundTrips)
{
    mem_source src;
    src.know_count = true;
    const int kinds[] = {V_UINT8, V_UINT16, V_UINT32, V_INT8,   V_INT16, V_INT32,
                         V_FLOAT, V_DOUBLE, V_DATE,   V_TIME,   V_STRING};
    const char *names[] = {"u8", "u16", "u32", "i8", "i16", "i32", "f", "d", "date", "time", "text"};
    for (int k = 0; k < 11; k++)
        src.field(names[k], kinds[k]);
    src.field("wide2", V_INT32); // 300 categories: 2-byte indexes
    src.field("wide4", V_DOUBLE); // 70000 categories: 4-byte indexes
    const long n = 70000;
    for (long r = 0; r < n; r++) {
        std::vector<qz_value> row;
        bool gap = r % 7 == 3; // missing values in every narrow field
        row.push_back(gap ? v_none() : v_uint(V_UINT8, (uint32_t)(r % 256)));
        row.push_back(gap ? v_none() : v_uint(V_UINT16, (uint32_t)(60000 + r % 5)));
        row.push_back(gap ? v_none() : v_uint(V_UINT32, 4000000000u + (uint32_t)(r % 3)));
        row.push_back(gap ? v_none() : v_int(V_INT8, (int32_t)(r % 9) - 100));
        row.push_back(gap ? v_none() : v_int(V_INT16, -30000 + (int32_t)(r % 4)));
        row.push_back(gap ? v_none() : v_int(V_INT32, -2000000000 + (int32_t)(r % 6)));
        row.push_back(gap ? v_none() : v_real(V_FLOAT, 0.5 * (double)(r % 8)));
        row.push_back(gap ? v_none() : v_real(V_DOUBLE, -1e-9 * (double)(r % 10)));
        row.push_back(gap ? v_none() : v_real(V_DATE, 2451545.0 + (double)(r % 30)));
        row.push_back(gap ? v_none() : v_real(V_TIME, (double)(r % 24) / 24.0));
        row.push_back(gap ? v_none() : src.text("t" + std::to_string(r % 11)));
        row.push_back(v_int(V_INT32, (int32_t)(r % 299) * 13));
        row.push_back(r == 5 ? v_none() : v_real(V_DOUBLE, (double)r * 0.125));
        src.add(row);
    }
    test_host host;
    data_file file;
    import_ops ops = src.ops();
    qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, nullptr);
    ASSERT_NE(d, nullptr) << qz_ctx_last_error(host.ctx);
    EXPECT_EQ(src.closed, 1);
    EXPECT_EQ(d->nf, 13);
    EXPECT_EQ(d->nrec, n);
    EXPECT_EQ(d->fields[0]->ncat, 257);      // 256 values + missing: 2 bytes
    EXPECT_EQ(d->fields[1]->ncat, 6);        // 1 byte
    EXPECT_EQ(d->fields[11]->ncat, 300);     // 2 bytes
    EXPECT_EQ(d->fields[12]->ncat, 70000);   // 4 bytes
    EXPECT_EQ(qz_data_reclen(d), 2 + 9 * 1 + 1 + 2 + 4);
    d = file.finish(d);
    ASSERT_NE(d, nullptr);
    expect_rows(d, src, all_records((size_t)n), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // categories are sorted by value and counted
    const qz_value *first = qz_array_get(d->fields[5]->categories, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->payload.i, -2000000000);
    EXPECT_EQ(qz_array_count(d->fields[12]->categories, 0), 1); // the one missing value
    EXPECT_TRUE(tmp_files().empty());
    fclose(qz_data_free(d));
}

// The second pass writes what the source gives it then, even when that is
// not what the first pass saw (the first pass's category numbers are only
// a shortcut for values that did not change).
TEST(Import, SecondPassWritesTheValuesReadAgain)
{
    for (const char *again : {"y", "z", "xx"}) {
        mem_source src;
        src.field("A", V_STRING);
        src.field("B", V_INT32);
        for (const char *t : {"x", "y", "x", "x"})
            src.add({src.text(t), v_int(V_INT32, (int32_t)src.rows.size())});
        qz_value changed = src.text(again);
        src.on_next = [&](long n) {
            if (src.rewinds > 1 && n == 2) // the first rewind comes before the first pass
                src.row->slots[0].value = changed;
        };
        test_host host;
        data_file file;
        import_ops ops = src.ops();
        qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, nullptr);
        if (strcmp(again, "y") != 0) {
            // not among the categories of the first pass
            EXPECT_EQ(d, nullptr);
            EXPECT_EQ(qz_ctx_last_error(host.ctx), EINVAL);
            continue;
        }
        ASSERT_NE(d, nullptr);
        d = file.finish(d);
        ASSERT_NE(d, nullptr);
        src.rows[2][0] = changed;
        expect_rows(d, src, all_records(4), {0, 1});
        EXPECT_EQ(qz_array_count(d->fields[0]->categories, 1), 2); // x
        EXPECT_EQ(qz_array_count(d->fields[0]->categories, 2), 2); // y
        fclose(qz_data_free(d));
    }
}

// A real that becomes not-a-number when read again is written as missing,
// not as the category the first pass found for it.
TEST(Import, RealMissingOnTheSecondReadIsMissing)
{
    mem_source src;
    src.field("x", V_DOUBLE);
    for (double x : {0.25, 0.5, 0.25})
        src.add({v_real(V_DOUBLE, x)});
    src.on_next = [&](long n) {
        if (src.rewinds > 1 && n == 2) // the first rewind comes before the first pass
            src.row->slots[0].value = v_real(V_DOUBLE, NAN);
    };
    test_host host;
    data_file file;
    import_ops ops = src.ops();
    qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, nullptr);
    ASSERT_NE(d, nullptr);
    d = file.finish(d);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(qz_array_count(d->fields[0]->categories, 0), 1); // missing
    EXPECT_EQ(qz_array_count(d->fields[0]->categories, 1), 1); // 0.25
    EXPECT_EQ(qz_array_count(d->fields[0]->categories, 2), 1); // 0.5
    qz_row *row = qz_data_read(d, 2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->slots[0].value.payload.i, 0);
    fclose(qz_data_free(d));
}

// The bytes of a whole data file (records, header and data-set block) from
// a mixed source: texts of many lengths with "???" and gaps, narrow and
// wide indexes (first-pass category numbers past 8 and 16 bits), -0.0 and
// 0.0, single-precision rounding, a dropped field, values that change on
// the second read; read again from the driver, from a spill file, sampled
// by a fraction and by a reservoir. The CRC-32 of every file is the one
// these sources have always given: any change to how records are encoded
// or categories numbered shows here.
TEST(Import, MixedSourceFilesKeepTheirBytes)
{
    struct Case {
        const char *what;
        bool rewind;
        sample_spec spec;
        long n;
        uint32_t crc;
    };
    const Case cases[] = {
        {"read twice", true, {SAMPLE_NONE, 0, 0.0}, 70000, 0x7eb7447bu},
        {"spill file", false, {SAMPLE_NONE, 0, 0.0}, 9000, 0x276d8577u},
        {"fraction", true, {SAMPLE_FRACTION, 0, 0.4}, 9000, 0xde3fa995u},
        {"reservoir", false, {SAMPLE_COUNT, 3000, 0.0}, 9000, 0xf42ad319u},
    };
    for (const Case &c : cases) {
        qz_random_seed(5);
        mem_source src;
        src.can_rewind = c.rewind;
        src.know_count = c.spec.mode == SAMPLE_FRACTION;
        src.field("t300", V_STRING);
        src.field("t4", V_STRING);
        src.field("drop", V_INT32);
        src.field("i16", V_INT16);
        src.field("d", V_DOUBLE);
        src.field("f", V_FLOAT);
        src.field("u", V_UINT32);
        const long n = c.n;
        std::vector<qz_value> t300, t4;
        for (int i = 0; i < 300; i++)
            t300.push_back(src.text(std::string((size_t)(1 + i % 23), (char)('a' + i % 26)) + std::to_string(i)));
        for (const char *t : {"", "x", "???", "longer text"})
            t4.push_back(src.text(t));
        uint32_t st = 17;
        auto draw = [&st]() {
            st = st * 1103515245u + 12345u;
            return st >> 8;
        };
        for (long r = 0; r < n; r++) {
            uint32_t a = draw(), b = draw();
            src.add({a % 50 == 0 ? v_none() : t300[a % 300], t4[b % 4], v_int(V_INT32, (int32_t)(a % 7)),
                     v_int(V_INT16, (int32_t)(b % 600) - 300),
                     b % 31 == 0 ? v_real(V_DOUBLE, NAN) : v_real(V_DOUBLE, b % 3 == 0 ? 0.0 : 0.25 * (b % 9)),
                     v_real(V_FLOAT, 0.1 * (a % 13)), v_uint(V_UINT32, (uint32_t)(r * 7919 % 100003))},
                    1.0 + (double)(r % 3));
        }
        qz_value other = t300[7], minus_zero = v_real(V_DOUBLE, -0.0);
        src.on_next = [&](long k) {
            if (!c.rewind || src.rewinds < 2)
                return; // the first pass
            if (k % 97 == 5)
                src.row->slots[0].value = other;
            if (k % 89 == 7)
                src.row->slots[4].value = minus_zero;
        };
        test_host host;
        host.answer = [](const test_host::request &r) -> int { return r.field == "drop" ? QZ_ANSWER_DROP : 0; };
        data_file file;
        import_ops ops = src.ops();
        qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, &c.spec);
        ASSERT_NE(d, nullptr) << c.what;
        EXPECT_EQ(d->nf, 6) << c.what;
        d = file.finish(d);
        ASSERT_NE(d, nullptr) << c.what;
        fclose(qz_data_free(d));
        FILE *fp = fopen(file.path.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        uint32_t crc = 0xFFFFFFFFu;
        char chunk[65536];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, fp)) > 0)
            crc = crc32_buffer(crc, chunk, got);
        fclose(fp);
        EXPECT_EQ(crc ^ 0xFFFFFFFFu, c.crc) << c.what << std::hex << " 0x" << (crc ^ 0xFFFFFFFFu);
    }
}

TEST(Import, TextFieldFlagsAndLongestText)
{
    mem_source src;
    src.field("t", V_STRING);
    src.field("n", V_STRING);
    src.add({src.text("12"), src.text("1")});
    src.add({src.text("3.5"), src.text("22")});
    src.add({src.text("x"), src.text("-3")});
    test_host host;
    data_file file;
    import_ops ops = src.ops();
    qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->fields[0]->flags, 7);
    EXPECT_EQ(d->fields[0]->max_len, 3);
    EXPECT_EQ(d->fields[1]->flags, 2);
    EXPECT_EQ(d->fields[1]->max_len, 2);
    d->fp = nullptr;
    qz_data_free(d);
}

struct CsvCase {
    bool rewind;
    bool spill_expected;
};

TEST(Import, DelimitedTextWithAndWithoutRewind)
{
    std::string path = "/tmp/qz_import_csv_" + std::to_string(getpid()) + ".txt";
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fputs("name,age,city\n", fp);
    for (int r = 0; r < 250; r++)
        fprintf(fp, "n%d,%d,%s\n", r, 20 + r % 40, r % 3 == 0 ? "" : (r % 3 == 1 ? "Oslo" : "Lima"));
    fclose(fp);
    for (CsvCase c : {CsvCase{true, false}, CsvCase{false, true}}) {
        csv_source src(path, c.rewind);
        test_host host;
        bool saw_spill = false;
        host.on_yield = [&](test_host &) { saw_spill = saw_spill || spill_exists(); };
        data_file file;
        import_ops ops = src.ops();
        qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(saw_spill, c.spill_expected);
        EXPECT_EQ(src.closed, 1);
        EXPECT_TRUE(tmp_files().empty());
        EXPECT_EQ(d->nrec, 250);
        EXPECT_EQ(d->fields[0]->ncat, 251);
        EXPECT_EQ(d->fields[1]->ncat, 41);
        EXPECT_EQ(d->fields[2]->ncat, 3);
        EXPECT_EQ(d->fields[1]->flags, 2);
        d = file.finish(d);
        ASSERT_NE(d, nullptr);
        for (long r : {0L, 1L, 2L, 249L}) {
            qz_row *row = qz_data_read(d, r);
            ASSERT_NE(row, nullptr);
            const qz_value *name = qz_data_value(d, 0, &row->slots[0].value);
            EXPECT_EQ(std::string(name->payload.s), "n" + std::to_string(r));
            const qz_value *city = qz_data_value(d, 2, &row->slots[2].value);
            if (r % 3 == 0)
                EXPECT_EQ(city->type, V_NONE);
            else
                EXPECT_STREQ(city->payload.s, r % 3 == 1 ? "Oslo" : "Lima");
        }
        fclose(qz_data_free(d));
    }
    remove(path.c_str());
}

TEST(Import, CountSampleOfKnownSourceIsExact)
{
    for (bool seek : {false, true}) {
        mem_source src;
        src.know_count = true;
        src.can_seek = seek;
        numbered(src, 1000);
        test_host host;
        bool saw_spill = false;
        src.on_next = [&](long) { saw_spill = saw_spill || spill_exists(); };
        data_file file;
        import_ops ops = src.ops();
        sample_spec spec{SAMPLE_COUNT, 10, 0.0};
        qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, &spec);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(saw_spill);
        EXPECT_TRUE(tmp_files().empty());
        EXPECT_EQ(d->nrec, 10);
        if (seek) {
            EXPECT_EQ(src.reads, 10); // passed-over records are never read
            EXPECT_GE(src.seeks, 10);
        }
        d = file.finish(d);
        ASSERT_NE(d, nullptr);
        // the records keep their source order
        int32_t last = -1;
        for (long r = 0; r < 10; r++) {
            qz_row *row = qz_data_read(d, r);
            ASSERT_NE(row, nullptr);
            const qz_value *id = qz_data_value(d, 0, &row->slots[0].value);
            EXPECT_GT(id->payload.i, last);
            last = id->payload.i;
            const qz_value *odd = qz_data_value(d, 1, &row->slots[1].value);
            EXPECT_EQ(odd->payload.u, (uint32_t)(id->payload.i % 2));
        }
        fclose(qz_data_free(d));
    }
}

struct SampleCase {
    const char *what;
    sample_spec spec;
    bool know_count;
    long records;
    long expect_min;
    long expect_max;
};

TEST(Import, SamplingCases)
{
    const SampleCase cases[] = {
        {"fraction of a known count", {SAMPLE_FRACTION, 0, 0.25}, true, 1000, 250, 250},
        {"reservoir larger than the source", {SAMPLE_COUNT, 100, 0.0}, false, 40, 40, 40},
        {"reservoir of an unknown count", {SAMPLE_COUNT, 10, 0.0}, false, 1000, 10, 10},
        {"fraction of an unknown count", {SAMPLE_FRACTION, 0, 0.5}, false, 1000, 380, 620},
        {"count beyond the source", {SAMPLE_COUNT, 50, 0.0}, true, 30, 30, 30},
        {"no sampling", {SAMPLE_NONE, 0, 0.0}, false, 123, 123, 123},
    };
    for (const SampleCase &c : cases) {
        qz_random_seed(11);
        mem_source src;
        src.know_count = c.know_count;
        numbered(src, c.records);
        test_host host;
        data_file file;
        import_ops ops = src.ops();
        qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, &c.spec);
        ASSERT_NE(d, nullptr) << c.what;
        EXPECT_GE(d->nrec, c.expect_min) << c.what;
        EXPECT_LE(d->nrec, c.expect_max) << c.what;
        EXPECT_TRUE(tmp_files().empty()) << c.what;
        // the header holds the records written and the block follows them
        d = file.finish(d);
        ASSERT_NE(d, nullptr) << c.what;
        std::set<int32_t> ids;
        int32_t last = -1;
        for (long r = 0; r < d->nrec; r++) {
            qz_row *row = qz_data_read(d, r);
            ASSERT_NE(row, nullptr);
            int32_t id = qz_data_value(d, 0, &row->slots[0].value)->payload.i;
            EXPECT_GT(id, last) << c.what; // kept in source order, no repeats
            last = id;
            ids.insert(id);
        }
        EXPECT_EQ((long)ids.size(), d->nrec);
        fclose(qz_data_free(d));
    }
}

TEST(Import, FieldReportsAndAnswers)
{
    mem_source src;
    src.field("a", V_INT32);
    src.field("b", V_STRING);
    src.field("c", V_INT32);
    for (long r = 0; r < 250; r++)
        src.add({v_int(V_INT32, (int32_t)r), src.text("b" + std::to_string(r % 4)),
                 v_int(V_INT32, (int32_t)(r % 3))});
    test_host host;
    host.answer = [](const test_host::request &r) -> int {
        return r.field == "b" ? QZ_ANSWER_DROP : 0;
    };
    data_file file;
    import_ops ops = src.ops();
    qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->nf, 2);
    EXPECT_STREQ(d->fields[0]->name, "a");
    EXPECT_STREQ(d->fields[1]->name, "c");
    EXPECT_EQ(qz_data_reclen(d), 1 + 1);
    // first round at 100 records: code 0 for "a", then 1 for "b" (dropped)
    // and "c", then the round's end
    ASSERT_GE(host.requests.size(), 4u);
    EXPECT_EQ(host.requests[0].code, QZ_REQ_FIELD_FIRST);
    EXPECT_EQ(host.requests[0].field, "a");
    EXPECT_EQ(host.requests[0].records, 100);
    EXPECT_EQ(host.requests[0].ncat, 101);
    EXPECT_EQ(host.requests[1].code, QZ_REQ_FIELD);
    EXPECT_EQ(host.requests[1].field, "b");
    EXPECT_EQ(host.requests[2].field, "c");
    EXPECT_EQ(host.requests[3].code, QZ_REQ_ROUND_END);
    // "b" is never reported again; "c" only while it changes (it does not)
    int b_reports = 0, c_reports = 0, done = 0;
    for (const auto &r : host.requests) {
        b_reports += r.field == "b";
        c_reports += r.field == "c";
        done += r.code == QZ_REQ_IMPORT_DONE;
    }
    EXPECT_EQ(b_reports, 1);
    EXPECT_EQ(c_reports, 1);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(host.requests.back().code, QZ_REQ_IMPORT_DONE);
    d = file.finish(d);
    ASSERT_NE(d, nullptr);
    expect_rows(d, src, all_records(250), {0, 2});
    fclose(qz_data_free(d));
}

TEST(Import, AnswerTwoReportsEveryFieldAgain)
{
    mem_source src;
    numbered(src, 300);
    test_host host;
    bool asked = false;
    host.answer = [&](const test_host::request &r) -> int {
        if (r.field == "odd" && !asked) {
            asked = true;
            return QZ_ANSWER_REPORT_ALL;
        }
        return 0;
    };
    data_file file;
    import_ops ops = src.ops();
    qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, nullptr);
    ASSERT_NE(d, nullptr);
    int odd_reports = 0;
    for (const auto &r : host.requests)
        odd_reports += r.field == "odd";
    // reported at 100 (answer 2), and again in the next round although its
    // figures did not change
    EXPECT_EQ(odd_reports, 2);
    d->fp = nullptr;
    qz_data_free(d);
}

TEST(Import, CancelInEitherPassClosesTheDriverAndLeavesNoFiles)
{
    for (int cancel_at_yield : {1, 3}) {
        mem_source src;
        src.can_rewind = false; // a spill file is made
        numbered(src, 250);     // first pass yields at 100, 200; second too
        test_host host;
        host.on_yield = [&](test_host &h) {
            if (h.yields == cancel_at_yield)
                qz_inst_cancel(h.handle);
        };
        data_file file;
        import_ops ops = src.ops();
        qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, nullptr);
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(src.closed, 1);
        EXPECT_EQ(qz_inst_cancelled(host.handle), 1);
        EXPECT_TRUE(tmp_files().empty());
        EXPECT_EQ(host.requests.back().code, QZ_REQ_IMPORT_DONE);
    }
}

struct FailCase {
    const char *what;
    std::function<void(mem_source &)> setup;
    int err;
    int closed;
};

TEST(Import, Failures)
{
    const FailCase cases[] = {
        {"no records", [](mem_source &) {}, ENODATA, 1},
        {"field list fails", [](mem_source &s) { s.fail_fields = true; s.add({v_none()}); }, EIO, 0},
        {"read fails", [](mem_source &s) { s.add({v_none()}); s.add({v_none()}); s.fail_at = 1; s.fail_errno = ENXIO; },
         ENXIO, 1},
        {"a field of no value kind", [](mem_source &s) { s.field("bad", 3); s.add({v_none(), v_none()}); },
         EINVAL, 1},
        {"a field of category indexes",
         [](mem_source &s) { s.field("index", V_INDEX); s.add({v_none(), v_int(V_INDEX, 0)}); }, EINVAL, 1},
        {"rewind fails before the second pass",
         [](mem_source &s) { s.add({v_none()}); s.rewind_works = false; }, 0, 1},
    };
    for (const FailCase &c : cases) {
        mem_source src;
        src.field("x", V_INT32);
        c.setup(src);
        test_host host;
        data_file file;
        import_ops ops = src.ops();
        qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, nullptr);
        if (c.err == 0) {
            // a driver whose rewind fails is read from the spill file instead
            ASSERT_NE(d, nullptr) << c.what;
            d->fp = nullptr;
            qz_data_free(d);
        } else {
            EXPECT_EQ(d, nullptr) << c.what;
            EXPECT_EQ(qz_ctx_last_error(host.ctx), c.err) << c.what;
        }
        EXPECT_EQ(src.closed, c.closed) << c.what;
        EXPECT_TRUE(tmp_files().empty()) << c.what;
    }
}

TEST(Import, SeekAnswersFollowTheRule)
{
    // On the first ask any answer but 0 means "passed over"; only a 2 when
    // asked again for a passed-over record fails the import.
    struct Case {
        const char *what;
        int first, again;
        bool ok;
    } cases[] = {
        {"passed, then positioned", IMPORT_SEEK_PASSED, IMPORT_SEEK_PASSED, true},
        {"2 on the first ask", IMPORT_SEEK_FAILED, IMPORT_SEEK_PASSED, true},
        {"2 when asked again", IMPORT_SEEK_PASSED, IMPORT_SEEK_FAILED, false},
    };
    for (const Case &c : cases) {
        qz_random_seed(5);
        mem_source src;
        src.know_count = true;
        src.can_seek = true;
        src.seek_first = c.first;
        src.seek_again = c.again;
        numbered(src, 200);
        test_host host;
        data_file file;
        import_ops ops = src.ops();
        sample_spec spec{SAMPLE_COUNT, 10, 0.0};
        int code = 1;
        qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, &spec, &code);
        EXPECT_EQ(src.closed, 1) << c.what;
        EXPECT_TRUE(tmp_files().empty()) << c.what;
        if (!c.ok) {
            EXPECT_EQ(d, nullptr) << c.what;
            EXPECT_EQ(qz_ctx_last_error(host.ctx), EIO) << c.what;
            EXPECT_EQ(code, QZ_ERR_EIO) << c.what;
            continue;
        }
        ASSERT_NE(d, nullptr) << c.what << " " << qz_ctx_last_error(host.ctx);
        EXPECT_EQ(code, 0) << c.what;
        EXPECT_EQ(d->nrec, 10) << c.what;
        EXPECT_EQ(src.reads, 10) << c.what; // passed-over records are never read
        d->fp = nullptr;
        qz_data_free(d);
    }
}

TEST(Import, BadInstanceHandleIsRefusedBeforeTheDriver)
{
    test_host host; // a live instance, so that the bank exists
    int tree_handle = -1;
    ASSERT_EQ(hdl_alloc(&qz_handles, HDL_TREE, &host, &tree_handle), 0);
    for (int bad : {-1, tree_handle, host.handle + 1000}) {
        mem_source src;
        numbered(src, 3);
        data_file file;
        import_ops ops = src.ops();
        int code = 0;
        EXPECT_EQ(qz_data_import(bad, &ops, &src, file.fp, nullptr, &code), nullptr) << bad;
        EXPECT_EQ(code, QZ_ERR_BAD_HANDLE) << bad;
        EXPECT_TRUE(src.locales.empty()) << bad; // no driver operation was called
        EXPECT_EQ(ftell(file.fp), 0) << bad;
    }
    hdl_release(&qz_handles, HDL_TREE, tree_handle);
}

TEST(Import, NotANumberIsAMissingValue)
{
    // 20,000 distinct reals, a NaN first (so that it would be the first
    // category), both infinities and a negative zero beside the zero.
    mem_source src;
    src.field("x", V_DOUBLE);
    src.field("id", V_INT32);
    const long n = 20000;
    std::vector<double> xs = {std::nan("")};
    for (long r = 0; r < n; r++)
        xs.push_back((double)(r - n / 2) * 0.25);
    xs.push_back(HUGE_VAL);
    xs.push_back(-HUGE_VAL);
    xs.push_back(-0.0);
    for (size_t r = 0; r < xs.size(); r++)
        src.add({v_real(V_DOUBLE, xs[r]), v_int(V_INT32, (int32_t)r)});
    test_host host;
    data_file file;
    import_ops ops = src.ops();
    qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, nullptr);
    ASSERT_NE(d, nullptr) << qz_ctx_last_error(host.ctx);
    EXPECT_EQ(d->fields[0]->ncat, n + 2 + 1); // the reals, two infinities, missing
    d = file.finish(d);
    ASSERT_NE(d, nullptr);
    qz_array *cats = d->fields[0]->categories;
    EXPECT_EQ(qz_array_count(cats, 0), 1); // the NaN
    EXPECT_EQ(qz_array_get(cats, 1)->payload.d, -HUGE_VAL);
    EXPECT_EQ(qz_array_get(cats, (int32_t)(n + 2))->payload.d, HUGE_VAL);
    // strictly ascending: no category was lost or doubled
    for (int32_t i = 2; i < n + 3; i++) {
        double lo = qz_array_get(cats, i - 1)->payload.d;
        EXPECT_LT(lo, qz_array_get(cats, i)->payload.d) << i;
    }
    for (long r = 0; r < d->nrec; r++) {
        qz_row *row = qz_data_read(d, r);
        ASSERT_NE(row, nullptr);
        int32_t id = qz_data_value(d, 1, &row->slots[1].value)->payload.i;
        const qz_value *x = qz_data_value(d, 0, &row->slots[0].value);
        if (std::isnan(xs[(size_t)id])) {
            EXPECT_EQ(row->slots[0].value.payload.i, 0);
            EXPECT_EQ(x->type, V_NONE);
        } else {
            ASSERT_EQ(x->type, V_DOUBLE) << id;
            ASSERT_EQ(x->payload.d, xs[(size_t)id]) << id; // -0.0 reads as 0.0
        }
    }
    // the zero's category counts both zeros
    qz_value zero = v_real(V_DOUBLE, 0.0);
    EXPECT_EQ(qz_array_count(cats, qz_array_find(cats, &zero)), 2);
    fclose(qz_data_free(d));
}

TEST(Import, NoFieldsAndNoDataFile)
{
    mem_source src;
    test_host host;
    data_file file;
    import_ops ops = src.ops();
    // An empty field list was handed out: the engine, its holder, closes it.
    EXPECT_EQ(qz_data_import(host.handle, &ops, &src, file.fp, nullptr), nullptr);
    EXPECT_EQ(src.closed, 1);
    src.field("x", V_INT32);
    src.add({v_none()});
    // Refused before the source was touched: it stays the caller's.
    EXPECT_EQ(qz_data_import(host.handle, &ops, &src, nullptr, nullptr), nullptr);
    EXPECT_NE(qz_ctx_last_error(host.ctx), 0);
    EXPECT_EQ(src.closed, 1);
}

TEST(Import, FailedDataFileWriteIsAFailure)
{
    FILE *full = fopen("/dev/full", "wb+");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full";
    setvbuf(full, nullptr, _IONBF, 0);
    mem_source src;
    numbered(src, 20);
    test_host host;
    import_ops ops = src.ops();
    qzd *d = qz_data_import(host.handle, &ops, &src, full, nullptr);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(qz_ctx_last_error(host.ctx), ENOSPC);
    EXPECT_EQ(src.closed, 1);
    fclose(full);
}

TEST(Import, FailedRecordWritesAreAFailure)
{
    // Files may not grow beyond 64 bytes: the header fits, the records and
    // the spill file do not; the writes fail with EFBIG instead of a signal.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    for (bool rewindable : {true, false}) {
        mem_source src;
        src.can_rewind = rewindable;
        numbered(src, 3000);
        test_host host;
        data_file file;
        import_ops ops = src.ops();
        struct rlimit small = old;
        small.rlim_cur = 64;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, nullptr);
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(d, nullptr) << rewindable;
        EXPECT_NE(qz_ctx_last_error(host.ctx), 0) << rewindable;
        EXPECT_EQ(src.closed, 1);
        EXPECT_TRUE(tmp_files().empty());
    }
    signal(SIGXFSZ, old_handler);
}

TEST(Import, TextLongerThanItsFieldCanStoreIsRefused)
{
    mem_source src;
    src.field("t", V_STRING);
    src.add({src.text(std::string(70000, 'x'))});
    src.add({src.text("short")});
    test_host host;
    data_file file;
    import_ops ops = src.ops();
    EXPECT_EQ(qz_data_import(host.handle, &ops, &src, file.fp, nullptr), nullptr);
    EXPECT_EQ(qz_ctx_last_error(host.ctx), EFBIG);
    EXPECT_EQ(src.closed, 1);
}

TEST(Import, ValueOfAnotherKindThanItsFieldIsRefused)
{
    // A driver that declares a text field and then delivers reals (or the
    // other way round), or a value its field's kind cannot hold, gets a
    // clear error, never a mixed category list or a value cut short.
    struct Case {
        int field_kind;
        qz_value first, second;
    };
    mem_source names; // owns the texts the cases point at
    const Case cases[] = {
        {V_STRING, names.text("a"), v_real(V_DOUBLE, 1.5)},
        {V_DOUBLE, v_real(V_DOUBLE, 1.5), names.text("a")},
        {V_INT32, v_int(V_INT32, 7), v_real(V_DOUBLE, 7.0)},
        {V_UINT8, v_uint(V_UINT8, 7), v_uint(V_UINT8, 256)},
        {V_UINT16, v_uint(V_UINT16, 7), v_uint(V_UINT16, 70000)},
        {V_INT8, v_int(V_INT8, -7), v_int(V_INT8, -129)},
        {V_INT16, v_int(V_INT16, 7), v_int(V_INT16, 32768)},
        {V_FLOAT, v_real(V_FLOAT, 0.5), v_real(V_FLOAT, 1e39)},
    };
    for (const Case &c : cases) {
        mem_source src;
        src.field("f", c.field_kind);
        src.add({c.first});
        src.add({c.second});
        test_host host;
        data_file file;
        import_ops ops = src.ops();
        EXPECT_EQ(qz_data_import(host.handle, &ops, &src, file.fp, nullptr), nullptr);
        EXPECT_EQ(qz_ctx_last_error(host.ctx), EINVAL);
        EXPECT_EQ(src.closed, 1);
    }
}

TEST(Import, SinglePrecisionValuesAreCategoriesOfSinglePrecision)
{
    // A real of a single-precision field is one category per float: 0.1 and
    // a double a hair away from it are one value, and read back as the
    // float the data file holds; a tiny double is the float zero.
    mem_source src;
    src.field("f", V_FLOAT);
    for (double x : {0.1, 0.1 + 1e-12, 0.0, 1e-300, 2.5})
        src.add({v_real(V_FLOAT, x)});
    test_host host;
    data_file file;
    import_ops ops = src.ops();
    qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, nullptr);
    ASSERT_NE(d, nullptr) << qz_ctx_last_error(host.ctx);
    EXPECT_EQ(d->fields[0]->ncat, 4); // 0, 0.1f, 2.5 and missing
    d = file.finish(d);
    ASSERT_NE(d, nullptr);
    const double want[] = {(float)0.1, (float)0.1, 0.0, 0.0, 2.5};
    for (long r = 0; r < 5; r++) {
        qz_row *row = qz_data_read(d, r);
        ASSERT_NE(row, nullptr);
        const qz_value *v = qz_data_value(d, 0, &row->slots[0].value);
        ASSERT_EQ(v->type, V_FLOAT) << r;
        EXPECT_EQ(v->payload.d, want[r]) << r;
    }
    fclose(qz_data_free(d));
}

TEST(Import, IndexReadInTheSecondPassIsRefused)
{
    // Read again, the driver hands a category index where it gave integers:
    // it would be written as that category number.
    mem_source src;
    src.field("n", V_INT32);
    src.add({v_int(V_INT32, 5)});
    src.add({v_int(V_INT32, 6)});
    src.on_next = [&](long) {
        if (src.reads > 2)
            src.row->slots[0].value = v_int(V_INDEX, 1);
    };
    test_host host;
    data_file file;
    import_ops ops = src.ops();
    EXPECT_EQ(qz_data_import(host.handle, &ops, &src, file.fp, nullptr), nullptr);
    EXPECT_EQ(qz_ctx_last_error(host.ctx), EINVAL);
    EXPECT_EQ(src.closed, 1);
}

TEST(Import, LocaleIsCInsideAndTheHostsAroundCallbacks)
{
    const char *before = setlocale(LC_NUMERIC, "C.UTF-8");
    if (before == nullptr)
        before = setlocale(LC_NUMERIC, "C.utf8");
    if (before == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale";
    std::string user = setlocale(LC_NUMERIC, nullptr);
    mem_source src;
    src.can_rewind = false;
    numbered(src, 150);
    test_host host;
    data_file file;
    import_ops ops = src.ops();
    qzd *d = qz_data_import(host.handle, &ops, &src, file.fp, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(setlocale(LC_NUMERIC, nullptr), user);
    for (const std::string &l : src.locales)
        EXPECT_EQ(l, "C");
    ASSERT_FALSE(host.requests.empty());
    for (const auto &r : host.requests)
        EXPECT_EQ(r.locale, user);
    ASSERT_FALSE(host.yield_locales.empty());
    for (const std::string &l : host.yield_locales)
        EXPECT_EQ(l, user);
    setlocale(LC_NUMERIC, "C");
    d->fp = nullptr;
    qz_data_free(d);
}

TEST(Spill, WriteReadSeekAndDelete)
{
    mem_source src;
    src.field("n", V_INT32);
    src.field("t", V_STRING);
    src.field("x", V_DOUBLE);
    qz_row *layout = mem_source::op_fields(&src);
    qz_spill *s = qz_spill_create(layout);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(spill_exists());
    qz_row *row = qz_row_create(3);
    long positions[3];
    for (int r = 0; r < 3; r++) {
        positions[r] = qz_spill_tell(s);
        row->slots[0].value = v_int(V_INT32, r);
        row->slots[1].value = r == 1 ? v_none() : src.text("text" + std::to_string(r));
        row->slots[2].value = v_real(V_DOUBLE, r + 0.5);
        ASSERT_EQ(qz_spill_write(s, row), 0);
    }
    qz_row *wrong = qz_row_create(2);
    EXPECT_EQ(qz_spill_write(s, wrong), -1);
    qz_row_free(wrong);
    ASSERT_EQ(qz_spill_rewind(s), 0);
    for (int r = 0; r < 3; r++) {
        qz_row *back = qz_spill_read(s);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->slots[0].value.payload.i, r);
        if (r == 1)
            EXPECT_EQ(back->slots[1].value.type, V_NONE);
        else
            EXPECT_EQ(std::string(back->slots[1].value.payload.s), "text" + std::to_string(r));
        EXPECT_EQ(back->slots[2].value.payload.d, r + 0.5);
    }
    EXPECT_EQ(qz_spill_read(s), nullptr); // the end
    ASSERT_EQ(qz_spill_seek(s, positions[2]), 0);
    qz_row *again = qz_spill_read(s);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->slots[0].value.payload.i, 2);
    qz_row_free(row);
    qz_spill_close(s);
    EXPECT_TRUE(tmp_files().empty());
}

} // namespace
