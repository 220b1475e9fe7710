// Tests of the file header and its byte-order check, byte swapping, and the
// file-set operations: conversion to the other byte order and back, move, and
// deletion by groups.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "hcbtree.h"
#include "hcerror.h"
#include "hcheader.h"
#include "sys_deps.h"
#include "../../scratch_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Checks the 16-byte header on its own and then whole file sets that are put together byte by
// byte. FileSetTest::record builds an agent record, agentFile lays records and tables out in
// blocks, and writeSet puts the agent file with labels, index and two plainly copied files at
// base; results go to conv and back. Conversions are checked by reading fields high byte first and
// by converting back and comparing every byte. A missing file reads as empty bytes here, so tests
// that care about existence ask for it separately.
Bytes hdrReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what was there. The stream closes on return, so the calls under test see the complete
// file.
void writeFile(const std::string &path, const Bytes &b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char *)b.data(), (std::streamsize)b.size());
}

// Stores the low byte first on any machine: 0x1234 becomes 34 12.
void put16(Bytes &b, size_t at, uint16_t v)
{
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
void hdrPut32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}
// Copies the double in the machine's own order, which agrees with put16 and hdrPut32 on a
// little-endian machine.
void putF64(Bytes &b, size_t at, double d)
{
    memcpy(&b[at], &d, 8);
}
// Reads the high byte first, so it gives the expected value only if the conversion reversed the
// field: an unconverted 5 is stored as 05 00 00 00 and would read as 0x05000000.
uint32_t be32(const Bytes &b, size_t at)
{
    return ((uint32_t)b[at] << 24) | ((uint32_t)b[at + 1] << 16) | ((uint32_t)b[at + 2] << 8) | b[at + 3];
}

// The pair holds the code first and the call id second, the reverse of the order in which
// hc_GetErrCode fills them.
std::pair<int16_t, int16_t> hdrLastError()
{
    int16_t id = 0, code = 0;
    hc_GetErrCode(&id, &code);
    return {code, id};
}

// ---- header check ----------------------------------------------------------

TEST(HeaderTest, WrittenHeaderBytes)
{
    uint8_t h[16];
    hc_MakeFileHeader(h, 1, 0);
    // The magic word 0xAABBCCDD stands twice with its low byte first, followed by the kind and the
    // version bytes 2, 1, 1.
    const uint8_t expect[16] = {0xDD, 0xCC, 0xBB, 0xAA, 0xDD, 0xCC, 0xBB, 0xAA, 1, 2, 1, 1, 8, 0, 0, 0};
    EXPECT_EQ(memcmp(h, expect, 16), 0);
    // The last argument asks for the other byte order, which shows as reversed magic words.
    hc_MakeFileHeader(h, 1, 1);
    const uint8_t swapped[8] = {0xAA, 0xBB, 0xCC, 0xDD, 0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_EQ(memcmp(h, swapped, 8), 0);
}

TEST(HeaderTest, CheckTable)
{
    struct Case {
        const char *name;
        bool swapped;
        uint8_t kind, major, minor, patch;
        uint8_t checkVersion;
        uint32_t secondMagic; // 0: same as the first
        short result, swap;
        int16_t code;
        // The three version bytes are joined as decimal digits, 2.1.1 giving 211 and 1.0.5 giving
        // 105; 0 here means the version is not compared. Version 1.0.5 is refused with a code even
        // when checkVersion is 0. Version 1.1.0 is refused only when checkVersion is set, and then
        // no code is recorded, so a caller must look at the result and not just at the error
        // record.
        uint16_t version;
    } cases[] = {
        {"this machine's order", false, 1, 2, 1, 1, 1, 0, 0, 0, 0, 211},
        {"other order", true, 1, 2, 1, 1, 1, 0, 0, 1, 0, 211},
        {"version 1.0.5", false, 1, 1, 0, 5, 0, 0, -1, 0, HC_ERR_VERSION, 105},
        {"version 1.1.0 checked", false, 1, 1, 1, 0, 1, 0, -1, 0, 0, 110},
        {"version 1.1.0 unchecked", false, 1, 1, 1, 0, 0, 0, 0, 0, 0, 110},
        {"version 1.2.0 checked", false, 1, 1, 2, 0, 1, 0, 0, 0, 0, 120},
        {"other kind", false, 2, 2, 1, 1, 0, 0, -1, 0, HC_ERR_FILE_KIND, 0},
        {"magic words differ", false, 1, 2, 1, 1, 0, 0x12345678, -1, 0, HC_ERR_FILE_KIND, 0},
        {"unknown magic", false, 1, 2, 1, 1, 0, 0x11111111, -1, 0, HC_ERR_FILE_KIND, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hc_ResetError();
        uint8_t h[16];
        hc_MakeFileHeader(h, 1, c.swapped);
        h[8] = c.kind;
        h[9] = c.major, h[10] = c.minor, h[11] = c.patch;
        // The value 0x11111111 replaces both words, which then agree but are unknown; another
        // non-zero value replaces only the second, so that the two disagree.
        if (c.secondMagic == 0x11111111) {
            memcpy(h, &c.secondMagic, 4);
            memcpy(h + 4, &c.secondMagic, 4);
        } else if (c.secondMagic != 0) {
            memcpy(h + 4, &c.secondMagic, 4);
        }
        // The structure begins with its own size. The id 0x2001 is what a failed check puts into
        // the error record as the call id, and the zero version is filled in by the call.
        HeaderCheck check = {(int16_t)sizeof(HeaderCheck), 0x2001, "agents.pyx", 0, c.checkVersion, 1};
        short swap = -1;
        EXPECT_EQ(hc_CheckFileHeader(h, &check, &swap), c.result);
        // The swap flag is compared only after a successful check.
        if (c.result == 0) {
            EXPECT_EQ(swap, c.swap);
        }
        EXPECT_EQ(hdrLastError().first, c.code);
        if (c.code != 0) {
            EXPECT_EQ(hdrLastError().second, 0x2001);
        }
        if (c.version != 0) {
            EXPECT_EQ(check.version, c.version);
        }
    }
}

TEST(HeaderTest, ExchReversesInPlace)
{
    uint16_t a = 0x1234;
    uint32_t b = 0x11223344;
    // In little-endian memory 1.0 ends with F0 3F, so after the reversal the bytes begin with 3F
    // F0.
    double d = 1.0; // 3F F0 00 ...
    exch_16(&a);
    exch_32(&b);
    exch_db(&d);
    EXPECT_EQ(a, 0x3412);
    EXPECT_EQ(b, 0x44332211u);
    uint8_t raw[8];
    memcpy(raw, &d, 8);
    const uint8_t expect[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(raw, expect, 8), 0);
    // Null pointers are accepted and do nothing.
    exch_16(nullptr);
    exch_32(nullptr);
    exch_db(nullptr);
}

// ---- file sets ---------------------------------------------------------------

// A model file set in a fresh directory, written in this machine's order.
class FileSetTest : public ::testing::Test {
  public:
    ScratchDir scratch{"hcheader"};
    std::string dir;
    std::string base, conv, back;
    // Block 1 starts here, after the file header area, so block k lies at 2048 + (k - 1) *
    // blockSize.
    static constexpr uint32_t kDataStart = 2048;

    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        base = dir + "/model";
        conv = dir + "/conv";
        back = dir + "/back";
        hc_ResetError();
    }
    void TearDown() override { scratch.Remove(); }

    // One agent record: head, presentation text, a Nez entry with two items,
    // a Cez entry with one item, two child items.
    static Bytes record(int32_t id, uint32_t presLen)
    {
        // Offsets follow from the sizes: a 128-byte head, the text, a Nez entry of 16 + 2 * 8 = 32
        // bytes, a Cez entry of 16 + 8 = 24 and two child items of 8. With 2400 bytes of text they
        // are 2528, 2560 and 2584, and the record ends at 2600.
        uint32_t nez = 128 + presLen, cez = nez + 32, child = cez + 24, var = child + 16;
        Bytes r(var, 0);
        r[0] = 128, r[1] = 100, r[2] = 1, r[3] = 0;
        hdrPut32(r, 4, (uint32_t)id);
        hdrPut32(r, 8, 6);
        hdrPut32(r, 16, 0x01020304);
        hdrPut32(r, 20, 9);
        putF64(r, 24, 1.5);
        putF64(r, 32, -3.25);
        putF64(r, 48, 1e10);
        // Ten 32-bit fields from offset 56 on. The last three are the offsets of the Nez entry,
        // the Cez entry and the children, at 84, 88 and 92; a converter has to use them in the
        // right byte order to find the parts it must reverse.
        const uint32_t counts[] = {1, 1, 2, 2, 1, 128, 3, nez, cez, child};
        for (int i = 0; i < 10; i++)
            hdrPut32(r, 56 + 4 * i, counts[i]);
        // Bytes 96 to 107 each get a different value, so a reversal in this range, which must be
        // copied unchanged, would show.
        for (int i = 96; i < 108; i++)
            r[i] = (uint8_t)i;
        r[103] = (uint8_t)presLen;
        hdrPut32(r, 108, 4000);
        hdrPut32(r, 112, var);
        hdrPut32(r, 116, var);
        hdrPut32(r, 124, 0x55);
        for (uint32_t i = 0; i < presLen; i++)
            r[128 + i] = (uint8_t)('a' + i % 26);
        r[nez] = 16, r[nez + 1] = 22;
        // The item count is a 16-bit field between single bytes, so the entry's first four bytes
        // cannot be reversed as one word.
        put16(r, nez + 2, 2);
        r[nez + 5] = 7;
        hdrPut32(r, nez + 8, 0x0A0B0C0D);
        float w = 0.75f;
        memcpy(&r[nez + 12], &w, 4);
        // An item is two single bytes followed, at offset 4, by a 32-bit id.
        r[nez + 16] = 8, r[nez + 17] = 1;
        hdrPut32(r, nez + 20, 11);
        r[nez + 24] = 8, r[nez + 25] = 3;
        hdrPut32(r, nez + 28, 12);
        r[cez] = 16, r[cez + 1] = 23;
        put16(r, cez + 2, 1);
        hdrPut32(r, cez + 8, 2);
        r[cez + 16] = 8;
        hdrPut32(r, cez + 20, 13);
        hdrPut32(r, child, 14);
        // The second word of a child item has four different bytes, so the test can see that it is
        // reversed along with the id.
        hdrPut32(r, child + 4, 0xDEADBEEF);
        hdrPut32(r, child + 8, 15);
        hdrPut32(r, child + 12, 1);
        return r;
    }

    struct AgentFile {
        Bytes bytes;
        // Offsets into the finished file, not block numbers, so that tests can use them directly
        // on the bytes they read.
        size_t recordA = 0, recordB = 0, bitmap = 0, lastStartPage = 0, lastDirectory = 0;
    };

    // Agent file of blockSize bs whose first-block table has startPages
    // pages (more than fit in a directory block need a continuation block).
    static AgentFile agentFile(uint32_t bs, int startPages, uint32_t presLen)
    {
        // Blocks 1 to 3 have fixed roles: 1 names the bitmap block, 2 is the first directory of
        // the first-block table and 3 names the page of counts. Further blocks are numbered from
        // 4.
        std::vector<Bytes> blocks(4, Bytes(bs, 0)); // blocks[0] unused
        // Returns the number and not a reference, since a later push_back may move the blocks
        // already in the vector.
        auto newBlock = [&]() {
            blocks.push_back(Bytes(bs, 0));
            return (uint32_t)(blocks.size() - 1);
        };
        AgentFile a;
        uint32_t bitmap = newBlock();
        for (uint32_t i = 0; i < bs; i++)
            blocks[bitmap][i] = (uint8_t)(i * 37 + 1);
        hdrPut32(blocks[1], 0, bitmap);
        // The last word of a directory block is kept for the number of the next directory, so
        // 128-byte blocks hold 128 / 4 - 1 = 31 page numbers and 2048-byte blocks 511.
        uint32_t perDir = bs / 4 - 1, dir = 2, slot = 0, page = 0;
        for (int p = 0; p < startPages; p++) {
            // The continuation is made only when another page needs a slot. 40 pages in 128-byte
            // blocks put 31 into block 2 and 9 into the next directory; 62 pages fill two
            // directories exactly, and the link of the second stays 0.
            if (slot == perDir) {
                uint32_t next = newBlock();
                hdrPut32(blocks[dir], 4 * perDir, next);
                dir = next, slot = 0;
            }
            page = newBlock();
            for (uint32_t i = 0; i < bs / 4; i++)
                hdrPut32(blocks[page], 4 * i, (uint32_t)(p * 1000 + i));
            hdrPut32(blocks[dir], 4 * slot++, page);
        }
        // This page holds 16-bit values, unlike the first-block pages, so it needs a reversal of
        // its own width.
        uint32_t count = newBlock();
        for (uint32_t i = 0; i < bs / 2; i++)
            put16(blocks[count], 2 * i, (uint16_t)(i * 3));
        hdrPut32(blocks[3], 0, count);
        uint32_t firstA = (uint32_t)blocks.size();
        Bytes ra = record(5, presLen);
        // The pieces of record A get consecutive block numbers, so the record is also contiguous
        // in the file and tests can address its fields from recordA. A record of 2600 bytes takes
        // two blocks of 2048, the second holding 552 bytes.
        for (size_t off = 0; off < ra.size(); off += bs) {
            uint32_t b = newBlock();
            memcpy(blocks[b].data(), &ra[off], std::min<size_t>(bs, ra.size() - off));
        }
        uint32_t firstB = newBlock();
        Bytes rb = record(6, 8);
        memcpy(blocks[firstB].data(), rb.data(), std::min<size_t>(bs, rb.size()));
        newBlock(); // a free block of zeros

        a.bytes.assign(kDataStart, 0);
        uint8_t h[16];
        hc_MakeFileHeader(h, 1, 0);
        memcpy(a.bytes.data(), h, 16);
        Bytes &f = a.bytes;
        // This signature is checked by the conversion: the "bad signature" case changes it to
        // 0xEF71 and expects a refusal.
        hdrPut32(f, 16, 0xEF70);
        hdrPut32(f, 20, kDataStart);
        // Depends on the block size: 64 for blocks of 2048 bytes and 1024 for blocks of 128.
        put16(f, 24, (uint16_t)(131072 / bs));
        put16(f, 26, 1);
        put16(f, 28, (uint16_t)startPages);
        put16(f, 30, 1);
        put16(f, 32, (uint16_t)bs);
        put16(f, 34, 61);
        hdrPut32(f, 36, 4194294);
        // Two unused bytes with different values, which must come through the conversion in the
        // same order.
        f[40] = 0xAB, f[41] = 0xCD;
        put16(f, 44, 80);
        put16(f, 46, 0x1234);
        put16(f, 56, 11);
        put16(f, 58, 80);
        // Starts at 1, so the unused entry 0 is not written and block 1 lands exactly at
        // kDataStart.
        for (size_t k = 1; k < blocks.size(); k++)
            f.insert(f.end(), blocks[k].begin(), blocks[k].end());
        auto at = [&](uint32_t k) { return kDataStart + (size_t)(k - 1) * bs; };
        a.recordA = at(firstA);
        a.recordB = at(firstB);
        a.bitmap = at(bitmap);
        // After the loop, page and dir still hold the last first-block page and the directory
        // naming it, which may be a continuation.
        a.lastStartPage = at(page);
        a.lastDirectory = at(dir);
        return a;
    }

    // Label file of four records and an index of 30 names.
    void writeSet(const AgentFile &agents)
    {
        writeFile(base + ".pyx", agents.bytes);
        // Record 0 is the summary, so four records of 280 bytes carry labels 1 to 3.
        Bytes lab(4 * 280, 0);
        hdrPut32(lab, 0, 3);          // maxPxId
        hdrPut32(lab, 16, 3);         // maxLabel
        lab[28] = 2;               // statusByte
        putF64(lab, 40, 0.25);     // occThreshold
        hdrPut32(lab, 68, 0x0102);    // maxPxSize: copied as is
        hdrPut32(lab, 264, 0x070809); // free-label head: copied as is
        for (int r = 1; r < 4; r++) {
            snprintf((char *)&lab[r * 280], 256, "name %d", r);
            // Different bytes in each label: label 2 gets 0x02040608, which the conversion test
            // looks for.
            hdrPut32(lab, r * 280 + 256, 0x01020304u * r);
            hdrPut32(lab, r * 280 + 260, r);
            hdrPut32(lab, r * 280 + 268, 19);
        }
        writeFile(base + ".lab", lab);
        BTreeIndex *ix = nullptr;
        // The index is built with the library's own calls and must be closed before the set is
        // converted, so that its pages are in the file.
        ASSERT_EQ(btree_create(&ix, (base + ".ind").c_str()), 0);
        for (int i = 0; i < 30; i++)
            ASSERT_EQ(ajout_cle(ix, i + 1, ("name " + std::to_string(i)).c_str()), 0);
        ASSERT_EQ(btree_close(ix), 0);
        writeFile(base + ".ip", Bytes(5000, 'i'));
        writeFile(base + ".mdt", Bytes{1, 2, 3, 4, 5});
    }

    bool exists(const std::string &b, const char *ext) { return fs::exists(b + ext); }
};

// The order matters: MoveModelCopiesThenDeletesEachFileInOrder relies on it being the order in
// which hc_moveModel handles the files.
const char *const kSet[] = {".pyx", ".ip", ".lab", ".ind", ".mdt"};

TEST_F(FileSetTest, SetInThisMachinesOrderIsLeftAloneInModeOne)
{
    writeSet(agentFile(2048, 1, 2400));
    // Mode 1 converts a set from the other order into this machine's. A set already in this order
    // gives 1, which is not an error, and nothing is written.
    EXPECT_EQ(hc_convHcFiles(conv.c_str(), base.c_str(), 1), 1);
    for (const char *ext : kSet)
        EXPECT_FALSE(exists(conv, ext)) << ext;
}

TEST_F(FileSetTest, ConvertedSetHasEveryFieldReversedAndConvertsBackByteForByte)
{
    // With 2400 bytes of text the record is longer than one block, so its entries and children
    // start in the second block and the conversion must follow the record across the boundary.
    AgentFile a = agentFile(2048, 1, 2400);
    writeSet(a);
    ASSERT_EQ(hc_convHcFiles(conv.c_str(), base.c_str(), 2), 0);

    // The converted agent file reads as written in the other byte order.
    RawFile *f = nullptr;
    ASSERT_EQ(sys_deps_fio_Open(&f, (conv + ".pyx").c_str(), SYS_DEPS_FIO_READ), 0);
    HeaderCheck check = {(int16_t)sizeof(HeaderCheck), 0x2001, "conv.pyx", 0, 1, 1};
    short swap = 0;
    EXPECT_EQ(hc_ReadFileHeader(f, &check, &swap), 0);
    EXPECT_EQ(swap, 1);
    sys_deps_fio_Close(f);

    Bytes p = hdrReadFile(conv + ".pyx");
    ASSERT_EQ(p.size(), a.bytes.size());
    EXPECT_EQ(be32(p, 16), 0xEF70u);
    EXPECT_EQ(p[32], 0x08);
    EXPECT_EQ(p[33], 0x00); // blockSize 2048 as a big-endian u16
    EXPECT_EQ(p[40], 0xAB); // unused bytes as they were
    EXPECT_EQ(p[46], 0x12);
    // The bitmap consists of single bytes and has no byte order to reverse.
    EXPECT_EQ(memcmp(&p[a.bitmap], &a.bytes[a.bitmap], 2048), 0); // bitmap unchanged
    size_t r = a.recordA;
    EXPECT_EQ(memcmp(&p[r], &a.bytes[r], 4), 0);
    EXPECT_EQ(be32(p, r + 4), 5u);
    EXPECT_EQ(be32(p, r + 16), 0x01020304u);
    EXPECT_EQ(p[r + 24], 0x3F); // 1.5 big-endian: 3F F8 00 ...
    EXPECT_EQ(p[r + 25], 0xF8);
    // The offset of the Nez entry, the first of the three part offsets: 56 + 4 * 7 = 84.
    EXPECT_EQ(be32(p, r + 84), 128u + 2400);
    EXPECT_EQ(memcmp(&p[r + 96], &a.bytes[r + 96], 12), 0);
    EXPECT_EQ(memcmp(&p[r + 128], &a.bytes[r + 128], 2400), 0); // text unchanged
    size_t nez = r + 128 + 2400;                                  // second block from here on
    EXPECT_EQ(p[nez + 2], 0);
    EXPECT_EQ(p[nez + 3], 2);
    EXPECT_EQ(be32(p, nez + 8), 0x0A0B0C0Du);
    EXPECT_EQ(p[nez + 12], 0x3F); // 0.75f big-endian: 3F 40 00 00
    EXPECT_EQ(p[nez + 13], 0x40);
    EXPECT_EQ(be32(p, nez + 20), 11u);
    EXPECT_EQ(be32(p, nez + 28), 12u);
    EXPECT_EQ(be32(p, nez + 32 + 20), 13u);
    EXPECT_EQ(be32(p, nez + 56), 14u);
    EXPECT_EQ(be32(p, nez + 60), 0xDEADBEEFu);
    EXPECT_EQ(be32(p, a.recordB + 4), 6u);

    Bytes lab = hdrReadFile(conv + ".lab");
    EXPECT_EQ(be32(lab, 0), 3u);
    EXPECT_EQ(lab[40], 0x3F); // 0.25: 3F D0 ...
    EXPECT_EQ(lab[41], 0xD0);
    EXPECT_EQ(lab[68], 0x02);        // copied as is
    EXPECT_EQ(lab[264], 0x09);       // free-label head copied as is
    EXPECT_EQ(be32(lab, 2 * 280 + 256), 0x02040608u);
    EXPECT_STREQ((const char *)&lab[2 * 280], "name 2");

    Bytes ind = hdrReadFile(conv + ".ind"), orig = hdrReadFile(base + ".ind");
    // The root page number is read low byte first from the original index. In the converted file
    // it must appear reversed at byte 4 and again at the start of the root page itself, at root *
    // 2880.
    uint32_t root = orig[4] | (orig[5] << 8) | (orig[6] << 16) | (orig[7] << 24);
    EXPECT_EQ(be32(ind, 4), root);
    EXPECT_EQ(be32(ind, (size_t)root * 2880), root);
    EXPECT_EQ(hdrReadFile(conv + ".ip"), hdrReadFile(base + ".ip"));
    EXPECT_EQ(hdrReadFile(conv + ".mdt"), hdrReadFile(base + ".mdt"));

    // The other order cannot be the source in mode 2.
    EXPECT_EQ(hc_convHcFiles(back.c_str(), conv.c_str(), 2), -1);
    EXPECT_EQ(hdrLastError(), (std::pair<int16_t, int16_t>{HC_ERR_CACHE_SLOT, HC_ID_CONVERT}));
    hc_ResetError();

    // Mode 1 accepts the converted set as its source, and the result must equal the original files
    // in every byte, including the fields not looked at one by one above.
    ASSERT_EQ(hc_convHcFiles(back.c_str(), conv.c_str(), 1), 0);
    for (const char *ext : kSet)
        EXPECT_EQ(hdrReadFile(back + ext), hdrReadFile(base + ext)) << ext;
}

// Small blocks: a record spread over several blocks and a first-block table
// whose directory continues in a further block.
TEST_F(FileSetTest, ContinuedDirectoriesAndLongRecordsConvertBack)
{
    // The 40 pages need a second directory block, and a record of 128 + 300 + 72 = 500 bytes
    // spreads over four blocks.
    AgentFile a = agentFile(128, 40, 300);
    writeSet(a);
    ASSERT_EQ(hc_convHcFiles(conv.c_str(), base.c_str(), 2), 0);
    Bytes p = hdrReadFile(conv + ".pyx");
    EXPECT_EQ(be32(p, a.lastStartPage + 4), 39u * 1000 + 1); // a page named by the continuation
    EXPECT_EQ(be32(p, a.recordA + 4), 5u);
    ASSERT_EQ(hc_convHcFiles(back.c_str(), conv.c_str(), 1), 0);
    for (const char *ext : kSet)
        EXPECT_EQ(hdrReadFile(back + ext), hdrReadFile(base + ext)) << ext;
}

TEST_F(FileSetTest, FailedConversionLeavesNoDestinationAndKeepsTheSource)
{
    struct Case {
        const char *name;
        // Damages the set that was just written at the fixture's base; the fixture is passed in
        // because the lambdas capture nothing.
        std::function<void(FileSetTest &)> spoil;
        int16_t code;
    } cases[] = {
        {"missing model data", [](FileSetTest &t) { fs::remove(t.base + ".mdt"); }, HC_ERR_CANNOT_CREATE},
        {"missing labels", [](FileSetTest &t) { fs::remove(t.base + ".lab"); }, HC_ERR_OPEN},
        {"short label record",
         [](FileSetTest &t) {
             Bytes l = hdrReadFile(t.base + ".lab");
             // Leaves the last label record with 270 of its 280 bytes.
             l.resize(l.size() - 10);
             writeFile(t.base + ".lab", l);
         },
         HC_ERR_READ},
        {"directory past the file",
         [](FileSetTest &t) {
             Bytes f = hdrReadFile(t.base + ".pyx");
             hdrPut32(f, kDataStart + 2048, 0xFFFFFF); // block 2's first page
             writeFile(t.base + ".pyx", f);
         },
         HC_ERR_TEXT},
        {"directory chain loops",
         [](FileSetTest &t) {
             // Two full directory blocks of 31 pages; the second goes back to
             // the first.
             AgentFile a = agentFile(128, 62, 100);
             // With 62 pages both directories are full, so the link at offset 4 * 31 = 124 of the
             // second is what decides whether the chain ends; 2 sends it back to the first
             // directory. The conversion must notice this instead of running forever.
             hdrPut32(a.bytes, a.lastDirectory + 124, 2);
             writeFile(t.base + ".pyx", a.bytes);
         },
         HC_ERR_TEXT},
        {"bad signature",
         [](FileSetTest &t) {
             Bytes f = hdrReadFile(t.base + ".pyx");
             hdrPut32(f, 16, 0xEF71);
             writeFile(t.base + ".pyx", f);
         },
         HC_ERR_SIGNATURE},
        {"missing agent file", [](FileSetTest &t) { fs::remove(t.base + ".pyx"); }, HC_ERR_OPEN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from an empty directory, because the previous case damaged or removed
        // source files.
        ASSERT_TRUE(scratch.Clear());
        writeSet(agentFile(2048, 1, 100));
        c.spoil(*this);
        // Taken after the damage, so the source is compared with its damaged state. A removed file
        // reads as empty both times.
        std::vector<Bytes> before;
        for (const char *ext : kSet)
            before.push_back(hdrReadFile(base + ext));
        hc_ResetError();
        EXPECT_EQ(hc_convHcFiles(conv.c_str(), base.c_str(), 2), -1);
        EXPECT_EQ(hdrLastError().first, c.code);
        for (size_t i = 0; i < 5; i++) {
            // No destination file may remain, including those of the set that were not themselves
            // the cause of the failure.
            EXPECT_FALSE(exists(conv, kSet[i])) << kSet[i];
            EXPECT_EQ(hdrReadFile(base + kSet[i]), before[i]) << kSet[i];
        }
    }
}

TEST_F(FileSetTest, DeleteSessionByGroups)
{
    const char *all[] = {".pyx", ".ind", ".lab", ".ip", ".mdt", ".ini", ".dsk", ".tra",
                         ".mdh", ".cat", ".lea", ".es", ".kb", ".lck"};
    auto make = [&]() {
        for (const char *ext : all)
            writeFile(base + ext, Bytes{1});
    };
    auto present = [&]() {
        std::string s;
        for (const char *ext : all)
            s += exists(base, ext) ? "1" : "0";
        return s;
    };
    struct Case {
        int flags;
        // One digit for each entry of all, 1 meaning the file is still there. Flag 1 removes the
        // first five, 2 the six from .ini to .lea, 4 .es and 8 .kb. Flag 128 removes .lck when
        // given alone, but combined with others, as in 129 and 255, it leaves .lck in place.
        const char *left; // per extension above
    } cases[] = {
        {1, "00000111111111"},   {129, "00000111111111"}, {128, "11111111111110"}, {2, "11111000000111"},
        {4, "11111111111011"},   {8, "11111111111101"},   {15, "00000000000001"},  {255, "00000000000001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        // Writes the full set again, since the previous case deleted part of it.
        make();
        EXPECT_EQ(hc_DeleteSession(base.c_str(), c.flags), 0);
        EXPECT_EQ(present(), c.left);
    }
    // Files that are not there do not count as a failure.
    EXPECT_EQ(hc_DeleteSession((dir + "/nothing").c_str(), 255), 0);
}

TEST_F(FileSetTest, MoveModelCopiesThenDeletesEachFileInOrder)
{
    writeSet(agentFile(2048, 1, 100));
    std::vector<Bytes> before;
    for (const char *ext : kSet)
        before.push_back(hdrReadFile(base + ext));
    // The destination comes first and the source second, as in hc_convHcFiles.
    ASSERT_EQ(hc_moveModel(conv.c_str(), base.c_str()), 0);
    for (size_t i = 0; i < 5; i++) {
        EXPECT_FALSE(exists(base, kSet[i]));
        EXPECT_EQ(hdrReadFile(conv + kSet[i]), before[i]);
    }

    // The third file is missing: the first two are moved, the rest stay.
    fs::remove(conv + ".lab");
    EXPECT_EQ(hc_moveModel(back.c_str(), conv.c_str()), -1);
    EXPECT_TRUE(exists(back, ".pyx") && exists(back, ".ip"));
    // The files moved before the failure are not brought back, so the set is now split between
    // conv and back.
    EXPECT_FALSE(exists(conv, ".pyx") || exists(conv, ".ip"));
    EXPECT_TRUE(exists(conv, ".ind") && exists(conv, ".mdt"));
    EXPECT_FALSE(exists(back, ".ind"));
}

TEST_F(FileSetTest, ASetIsNeitherConvertedNorMovedOntoItself)
{
    writeSet(agentFile(2048, 1, 100));
    std::vector<Bytes> before;
    for (const char *ext : kSet)
        before.push_back(hdrReadFile(base + ext));
    // The same directory spelled with an extra "/./", so a plain comparison of the two path
    // strings would not notice that source and destination are the same files.
    const std::string sameDir = dir + "/./" + fs::path(base).filename().string();
    struct Case {
        const char *name;
        std::function<short()> act;
        short result;
        int16_t code;
    } cases[] = {
        {"convert in place", [&] { return hc_convHcFiles(base.c_str(), base.c_str(), 2); }, -1,
         HC_ERR_CANNOT_CREATE},
        {"convert onto another spelling", [&] { return hc_convHcFiles(sameDir.c_str(), base.c_str(), 2); }, -1,
         HC_ERR_CANNOT_CREATE},
        {"native set in mode 1", [&] { return hc_convHcFiles(base.c_str(), base.c_str(), 1); }, 1, 0},
        {"move in place", [&] { return hc_moveModel(base.c_str(), base.c_str()); }, -1, HC_ERR_CANNOT_CREATE},
    };
    // In mode 1 the set's byte order decides before the paths do: a set in this machine's order
    // returns 1 with no error code, even though source and destination are the same. The other
    // cases are refused, and in all of them the files must keep their bytes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hc_ResetError();
        EXPECT_EQ(c.act(), c.result);
        EXPECT_EQ(hdrLastError().first, c.code);
        for (size_t i = 0; i < 5; i++)
            EXPECT_EQ(hdrReadFile(base + kSet[i]), before[i]) << kSet[i];
    }
}

TEST_F(FileSetTest, HeaderThroughTheFileLayer)
{
    std::string path = dir + "/h.bin";
    RawFile *f = nullptr;
    ASSERT_EQ(sys_deps_fio_Create(&f, path.c_str(), SYS_DEPS_FIO_CREATE | SYS_DEPS_FIO_READWRITE), 0);
    ASSERT_EQ(hc_WriteFileHeader(f, 1), 0);
    HeaderCheck check = {(int16_t)sizeof(HeaderCheck), 0x2001, "h.bin", 0, 1, 1};
    short swap = -1;
    // Follows the write on the same open file without any repositioning by the caller.
    EXPECT_EQ(hc_ReadFileHeader(f, &check, &swap), 0);
    EXPECT_EQ(swap, 0);
    EXPECT_EQ(check.version, 211);
    // Ten bytes are fewer than the 16 of a header, so the next read comes up short and records
    // HC_ERR_READ.
    ASSERT_EQ(sys_deps_fio_Truncate(f, 10), 0);
    EXPECT_EQ(hc_ReadFileHeader(f, &check, &swap), -1);
    EXPECT_EQ(hdrLastError().first, HC_ERR_READ);
    sys_deps_fio_Close(f);
    EXPECT_EQ(hc_WriteFileHeader(nullptr, 1), -1);
}

} // namespace
