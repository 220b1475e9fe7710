// The Paradox reader: tables written by an independent table library read
// as the texts its generator wrote beside them; byte-level conversions on
// tables laid out here; positioning, blocks, both description offsets, and
// refused or damaged files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "autodmz.h"
#include "dmz_driver_test.h"
#include "dmz_test_util.h"
#include "../support/files.h"

namespace {


const std::string PARADOX_CORPUS = std::string(TEST_DATA_DIR) + "/../dmz/corpus/paradox/";
const std::string EXPECTED = std::string(TEST_DATA_DIR) + "/dmz/paradox/";

std::vector<std::vector<std::string>> expected_rows(const std::string &stem)
{
    std::vector<std::vector<std::string>> rows;
    std::string text = test_support::file_bytes(EXPECTED + stem + ".txt"), line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        std::vector<std::string> row;
        size_t at = 0, tab;
        while ((tab = line.find('\t', at)) != std::string::npos) {
            row.push_back(line.substr(at, tab - at));
            at = tab + 1;
        }
        row.push_back(line.substr(at));
        rows.push_back(row);
    }
    return rows;
}

// A table laid out by hand: fields (type, size), raw records, the field
// descriptions at desc_at (88 or 120), blocks of one kilobyte holding at
// most per_block records each.
struct px_table {
    std::vector<std::pair<int, int>> fields;
    std::vector<std::string> names;
    std::vector<std::string> records; // raw bytes, record size each
    int desc_at = 88;
    int per_block = 1000;
    int claimed = -1; // record count written in the header (-1: the real one)

    std::string bytes() const
    {
        int rs = 0;
        for (auto &f : fields)
            rs += f.second;
        if (rs == 0)
            rs = 1;
        const int head_size = 2048, block = 1024;
        std::string h(head_size, '\0');
        auto put16 = [&](std::string &s, size_t at, unsigned v) {
            s[at] = (char)(v & 0xFF);
            s[at + 1] = (char)(v >> 8);
        };
        int fit = (block - 6) / rs;
        int per = per_block < fit ? per_block : fit;
        int nblocks = records.empty() ? 0 : ((int)records.size() + per - 1) / per;
        put16(h, 0, (unsigned)rs);
        put16(h, 2, head_size);
        h[4] = 2;
        h[5] = 1;
        uint32_t n = claimed >= 0 ? (uint32_t)claimed : (uint32_t)records.size();
        for (int i = 0; i < 4; i++)
            h[6 + i] = (char)(n >> (8 * i));
        put16(h, 10, (unsigned)nblocks);
        h[33] = (char)fields.size();
        if (desc_at == 120)
            h[88] = 0x0c; // not a field type: the descriptions lie further on
        size_t at = (size_t)desc_at;
        for (auto &f : fields) {
            h[at++] = (char)f.first;
            h[at++] = (char)f.second;
        }
        at += 4 * fields.size() + 4;
        std::string table = "hand";
        h.replace(at, table.size(), table);
        at += 79;
        for (auto &name : names) {
            h.replace(at, name.size(), name);
            at += name.size() + 1;
        }
        std::string out = h;
        for (int b = 0; b < nblocks; b++) {
            std::string blk(block, '\0');
            int first = b * per;
            int count = (int)records.size() - first < per ? (int)records.size() - first : per;
            put16(blk, 4, (unsigned)((count - 1) * rs));
            for (int i = 0; i < count; i++)
                blk.replace(6 + (size_t)i * rs, records[first + i].size(), records[first + i]);
            out += blk;
        }
        return out;
    }
};

std::string raw(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b)
        s.push_back((char)c);
    return s;
}

class Paradox : public dmz_fix::driver_test<DMZ_ID_PARADOX> {
  protected:
    std::string write(const px_table &t, const std::string &name = "hand.db")
    {
        dmz_fix::write_file(tmp.path(name), t.bytes());
        return tmp.path(name);
    }
    std::vector<std::string> texts(import_record *row)
    {
        std::vector<std::string> out;
        for (int k = 0; k < row->nf; k++) {
            const qz_value &v = row->slots[k].value;
            out.push_back(v.type == V_STRING ? v.payload.s : "<none>");
        }
        return out;
    }
};

TEST_F(Paradox, TablesOfTheIndependentLibraryReadAsItsInput)
{
    for (const char *stem : {"people", "tiny"}) {
        auto rows = expected_rows(stem);
        void *h = open(PARADOX_CORPUS + stem + ".db");
        ASSERT_NE(h, nullptr) << message;
        EXPECT_EQ(drv->ops.count(h), (long)rows.size());
        import_record *f = drv->ops.fields(h);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->nf, 7);
        const char *names[] = {"Name", "Note", "Born", "Small", "Big", "Amount", "Price"};
        for (int k = 0; k < 7; k++) {
            EXPECT_STREQ(f->slots[k].name, names[k]);
            EXPECT_EQ(f->slots[k].kind, V_STRING);
        }
        EXPECT_EQ(f->slots[1].spare, 50); // 80 characters, 50 kept
        for (size_t r = 0; r < rows.size(); r++) {
            import_record *row = drv->ops.next(h);
            ASSERT_NE(row, nullptr) << stem << " record " << r;
            EXPECT_EQ(texts(row), rows[r]) << stem << " record " << r;
        }
        errno = 0;
        EXPECT_EQ(drv->ops.next(h), nullptr);
        EXPECT_EQ(errno, 0);
        // Again from the start, and by position.
        EXPECT_EQ(drv->ops.rewind(h), 1);
        ASSERT_NE(drv->ops.next(h), nullptr);
        if (rows.size() > 10) {
            EXPECT_EQ(drv->ops.seek(h, 10), IMPORT_SEEK_PASSED);
            import_record *row = drv->ops.next(h);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(texts(row), rows[10]); // the eleventh record
            EXPECT_EQ(drv->ops.seek(h, (long)rows.size() - 1), IMPORT_SEEK_PASSED);
            ASSERT_NE(row = drv->ops.next(h), nullptr);
            EXPECT_EQ(texts(row), rows.back()); // the last block
        }
        drv->ops.close(h);
    }
}

TEST_F(Paradox, ConversionsOfStoredBytes)
{
    px_table t;
    t.fields = {{3, 2}, {2, 4}, {6, 8}, {4, 4}, {5, 8}};
    t.names = {"S", "D", "N", "L", "C"};
    // 1.5 is 3F F8 00.. : stored with the top bit set; -2.0 (C0 00 ..) is
    // stored with every byte inverted.
    t.records = {
        raw({0x80, 0x05, 0x80, 0x0B, 0x1F, 0xC1, 0xBF, 0xF8, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 7, 0xC0,
             0x2C, 0, 0, 0, 0, 0, 0}),
        raw({0x7F, 0xFB, 0x80, 0x0B, 0x20, 0x1D, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xF9,
             0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
    };
    for (int desc_at : {88, 120}) {
        t.desc_at = desc_at;
        void *h = open(write(t));
        ASSERT_NE(h, nullptr) << desc_at;
        ASSERT_NE(drv->ops.fields(h), nullptr);
        import_record *row = drv->ops.next(h);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(texts(row), (std::vector<std::string>{"5", "19970101", "1.500000", "7", "14.000000"}));
        ASSERT_NE(row = drv->ops.next(h), nullptr);
        // 0x0B201D is 1 January 1997 plus 92 days: 3 April.
        EXPECT_EQ(texts(row), (std::vector<std::string>{"-5", "19970403", "???", "-7", "-2.000000"}));
        drv->ops.close(h);
    }
}

TEST_F(Paradox, DatesAroundLeapDaysAndYearEnds)
{
    struct {
        int32_t day;
        const char *text;
    } cases[] = {
        {1, "00010101"},      {365, "00011231"},      {366, "00020101"},
        {730179, "20000229"}, {730180, "20000301"},   {730485, "20001231"},
        {693596, "19000101"}, {693655, "19000301"},   {3652059, "99991231"},
    };
    px_table t;
    t.fields = {{2, 4}};
    t.names = {"D"};
    for (auto &c : cases) {
        uint32_t u = (uint32_t)c.day ^ 0x80000000u;
        t.records.push_back(raw({(int)(u >> 24), (int)(u >> 16 & 0xFF), (int)(u >> 8 & 0xFF), (int)(u & 0xFF)}));
    }
    void *h = open(write(t));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(drv->ops.fields(h), nullptr);
    for (auto &c : cases) {
        import_record *row = drv->ops.next(h);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(texts(row)[0], c.text) << c.day;
    }
    drv->ops.close(h);
}

// 25 short integers 0..24 in three blocks of ten from byte 2048.
px_table counting_table()
{
    px_table t;
    t.fields = {{3, 2}};
    t.names = {"S"};
    for (int i = 0; i < 25; i++)
        t.records.push_back(raw({0x80, i}));
    t.per_block = 10;
    return t;
}

TEST_F(Paradox, RecordPositionsStayInsideTheirBlocksAndTheFile)
{
    px_table t = counting_table();
    std::string bytes = t.bytes();
    {
        void *h = open(write(t));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(drv->ops.count(h), 25);
        ASSERT_NE(drv->ops.fields(h), nullptr);
        for (int i = 0; i < 25; i++) {
            import_record *row = drv->ops.next(h);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(texts(row)[0], std::to_string(i));
        }
        drv->ops.close(h);
    }
    // The first block claims 5000 records and the header 100000: only the
    // records that its block and the file hold are read.
    bytes[2048 + 4] = (char)0x10;
    bytes[2048 + 5] = (char)0x27;
    bytes[6] = (char)0xA0;
    bytes[7] = (char)0x86;
    bytes[8] = 0x01;
    dmz_fix::write_file(tmp.path("claims.db"), bytes);
    void *h = open(tmp.path("claims.db"));
    ASSERT_NE(h, nullptr);
    long n = drv->ops.count(h);
    EXPECT_EQ(n, (1024 - 6) / 2 + 10 + 5); // block 1 whole, then blocks 2 and 3
    ASSERT_NE(drv->ops.fields(h), nullptr);
    long read = 0;
    while (drv->ops.next(h) != nullptr)
        read++;
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(read, n);
    drv->ops.close(h);
}

// Damaged tables made from a good one by hand: each is refused with the
// corrupt message naming the byte where its layout breaks, never opened
// as a table of 0 records.
TEST_F(Paradox, CorruptTablesNameTheirPosition)
{
    const std::string good = counting_table().bytes();
    const struct {
        const char *what;
        size_t at;         // byte changed (or size cut to)
        int value;         // new byte, -1 cuts the file at `at`
        unsigned long pos; // position in the message
    } cases[] = {
        {"record size 0xFFFF", 0, 0xFF, 0},
        {"block size 0", 5, 0, 5},
        {"cut inside the first data block", 2048 + 300, -1, 2048 + 300},
        {"cut inside the last data block", 2048 + 2 * 1024 + 10, -1, 2048 + 2 * 1024 + 10},
    };
    for (const auto &c : cases) {
        std::string bytes = good;
        if (c.value < 0)
            bytes.resize(c.at);
        else {
            bytes[c.at] = (char)c.value;
            if (c.at == 0)
                bytes[1] = (char)0xFF;
        }
        const std::string name = tmp.path("damaged.db");
        dmz_fix::write_file(name, bytes);
        EXPECT_EQ(open(name), nullptr) << c.what;
        char want[IMPORT_MESSAGE_SIZE];
        dmz_msg_printf(want, DMZ_MSG_CORRUPT, name.c_str(), c.pos);
        EXPECT_STREQ(message, want) << c.what;
        EXPECT_NE(std::string(message).find(name), std::string::npos) << c.what;
    }
}

TEST_F(Paradox, RefusedAndDamagedTables)
{
    // Not the driver's extension.
    EXPECT_EQ(open(PARADOX_CORPUS + "tiny.db.txt"), nullptr);
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_NOT_THIS_TYPE));
    // No table at all, or field types that fit neither offset.
    dmz_fix::write_file(tmp.path("junk.db"), std::string(3000, 'x'));
    EXPECT_EQ(open(tmp.path("junk.db")), nullptr);
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_OPEN_FAILED));
    dmz_fix::write_file(tmp.path("short.db"), "ab");
    EXPECT_EQ(open(tmp.path("short.db")), nullptr);
    // No field.
    px_table none;
    void *h = open(write(none));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(drv->ops.fields(h), nullptr); // closes itself
    EXPECT_STREQ(message, dmz_text(0x1c000003u));
    // A record that cannot be read: the table shrinks after the open.
    px_table t;
    t.fields = {{3, 2}};
    t.names = {"S"};
    t.records = {raw({0x80, 1}), raw({0x80, 2})};
    std::string name = write(t);
    h = open(name);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(drv->ops.fields(h), nullptr);
    ASSERT_EQ(truncate(name.c_str(), 2048 + 7), 0);
    errno = 0;
    EXPECT_EQ(drv->ops.next(h), nullptr);
    EXPECT_EQ(errno, EIO);
    EXPECT_NE(std::string(message).find(name), std::string::npos) << message;
    drv->ops.close(h);
}

TEST_F(Paradox, AutomaticDetectionTakesTheTableThroughThisReaderOnly)
{
    import_driver *auto_drv = get_driver(DMZ_ID_AUTO);
    ASSERT_NE(auto_drv, nullptr);
    void *h = auto_drv->open((PARADOX_CORPUS + "people.db").c_str(), message, nullptr, nullptr);
    ASSERT_NE(h, nullptr) << message;
    import_driver *found = nullptr;
    void *source = nullptr;
    autodetect_unwrap(h, &found, &source);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, DMZ_ID_PARADOX);
    found->ops.close(source);
    // The SmartWare reader refuses it by its header.
    EXPECT_EQ(get_driver(DMZ_ID_SMARTWARE)->open((PARADOX_CORPUS + "people.db").c_str(), message, nullptr, nullptr),
              nullptr);
}

} // namespace
