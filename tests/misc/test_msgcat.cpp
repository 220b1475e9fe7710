// Catalogue reader and writer: round trips, lookups at the bounds, and
// files that are missing, not catalogues, truncated or corrupt.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "msgcat.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Owns a file in /tmp for the length of a scope. The constructor creates it empty and the
// destructor removes it, so a catalogue should be closed or finished with before its TempFile goes
// away.
struct TempFile {
    std::string path;
    TempFile()
    {
        char tmpl[] = "/tmp/msgcat_XXXXXX";
        // mkstemp replaces the X characters in place, so tmpl has to be a writable array. The
        // descriptor is not needed, because later access goes through the path.
        int fd = mkstemp(tmpl);
        close(fd);
        path = tmpl;
    }
    ~TempFile() { unlink(path.c_str()); }
    void write(const Bytes &bytes) const
    {
        // Opening with "wb" truncates the file, so one TempFile can be rewritten for each case,
        // and an empty vector leaves a file of length zero. A failed ASSERT returns from this
        // method only, not from the calling test.
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

// Set 1: two versions; set 2: 30 messages, number 7 without text; set 3
// empty; set 4: one message.
Bytes sample(std::vector<std::string> *set2_out = nullptr)
{
    // p2 keeps pointers into these strings, so set2 must be filled completely before any c_str()
    // is taken: growth of the vector can move short strings and leave the pointers dangling.
    static std::vector<std::string> set2;
    set2.clear();
    for (int i = 1; i <= 30; ++i)
        set2.push_back("message " + std::to_string(i));
    static std::vector<const char *> p2;
    p2.clear();
    for (auto &s : set2)
        p2.push_back(s.c_str());
    // Message numbers start at 1, so index 6 is message 7.
    p2[6] = nullptr;
    static const char *p1[] = {"v1", "v2"};
    static const char *p4[] = {"last"};
    msgcat_text_set sets[] = {{2, p1}, {30, p2.data()}, {0, nullptr}, {1, p4}};
    size_t size = 0;
    unsigned char *raw = msgcat_build(4, sets, &size);
    EXPECT_NE(raw, nullptr);
    // The bytes are copied into a vector so that the malloc-style buffer can be released here and
    // callers have nothing to free.
    Bytes out(raw, raw + size);
    std::free(raw);
    if (set2_out)
        *set2_out = set2;
    return out;
}

// Reads four bytes, highest first. The caller must make sure that at + 3 is inside the vector. The
// casts come before the shifts because a byte of 0x80 or more, promoted to int, would not fit
// after a shift by 24.
uint32_t be32(const Bytes &b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
// Counterpart of be32, used to overwrite one field of a catalogue without changing its size.
void put32(Bytes &b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

TEST(Msgcat, LayoutOfABuiltCatalogue)
{
    // Hand-computed: one set of two texts "a" and "bc".
    const char *texts[] = {"a", "bc"};
    msgcat_text_set set = {2, texts};
    size_t size = 0;
    unsigned char *raw = msgcat_build(1, &set, &size);
    ASSERT_NE(raw, nullptr);
    // The header takes 12 bytes, each set 8 and each text entry 8, followed by the texts: 12 + 8 +
    // 16 + 5 = 41 bytes. Lengths include the NUL, and text offsets count from the start of the
    // text area, so "bc" begins at 2, right after "a" and its NUL.
    const unsigned char want[] = {'m', 's', 'g', 'c', 'a', 't', '0', '1', 0, 0, 0, 1, // S = 1
                                  0, 0, 0, 0, 0, 0, 0, 2,                            // set: offset 0, M 2
                                  0, 0, 0, 2, 0, 0, 0, 0,                            // "a": length 2 at 0
                                  0, 0, 0, 3, 0, 0, 0, 2,                            // "bc": length 3 at 2
                                  'a', 0, 'b', 'c', 0};
    ASSERT_EQ(size, sizeof want);
    EXPECT_EQ(std::memcmp(raw, want, size), 0);
    std::free(raw);
}

TEST(Msgcat, LookupsAtTheBounds)
{
    TempFile file;
    std::vector<std::string> set2;
    file.write(sample(&set2));
    int key = msgcat_open(file.path.c_str());
    ASSERT_GE(key, 0);
    EXPECT_EQ(msgcat_set_count(key), 4);
    EXPECT_EQ(msgcat_message_count(key, 2), 30);
    // A set that exists but is empty has count 0, while a set number beyond the table gives -1.
    EXPECT_EQ(msgcat_message_count(key, 3), 0);
    EXPECT_EQ(msgcat_message_count(key, 5), -1);

    // Sets and messages are both numbered from 1, so 0 is out of range just as one past the end
    // is. Message 2/7 exists as an entry but has no text, and it also yields the default.
    struct Case {
        uint32_t set, number;
        const char *want; // nullptr: the default
    } cases[] = {
        {1, 1, "v1"},     {1, 2, "v2"},         {1, 3, nullptr},        {2, 1, "message 1"},
        {2, 30, "message 30"}, {2, 31, nullptr}, {2, 7, nullptr},       {2, 0, nullptr},
        {3, 1, nullptr},  {4, 1, "last"},       {5, 1, nullptr},        {0, 1, nullptr},
    };
    for (const Case &c : cases) {
        const char *got = msgcat_get(key, c.set, c.number, "DEFAULT");
        EXPECT_STREQ(got, c.want ? c.want : "DEFAULT") << c.set << "/" << c.number;
    }
    EXPECT_STREQ(msgcat_get(key + 1000, 1, 1, "none"), "none");
    EXPECT_EQ(msgcat_close(key), 0);
    // A closed key behaves like an unknown one: lookups return the default, and a second close
    // fails with EBADF.
    EXPECT_STREQ(msgcat_get(key, 1, 1, "closed"), "closed");
    errno = 0;
    EXPECT_EQ(msgcat_close(key), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(Msgcat, MissingFile)
{
    // A file that cannot be found keeps its own error, ENOENT, distinct from the EBADF given for a
    // file that is there but malformed.
    errno = 0;
    EXPECT_EQ(msgcat_open("/nonexistent/dir/none.cat"), -1);
    EXPECT_EQ(errno, ENOENT);
}

// Each row damages the sample catalogue; every one is refused with EBADF.
TEST(Msgcat, DamagedFilesAreRefused)
{
    const Bytes good = sample();
    // End of the index: 12 header bytes, 4 set records and 33 text entries make 12 + 32 + 264 =
    // 308. The last entry therefore has its length at 300 and its offset at 304.
    const size_t index_end = 12 + 4 * 8 + (2 + 30 + 0 + 1) * 8;
    // Set records occupy bytes 12 to 43 and entries 44 to 307, so cuts at 20 and 100 fall inside
    // each table. The record of set 2 starts at 12 + 8, with its offset first and its message
    // count 4 bytes later.
    struct Case {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"empty file", {}},
        {"wrong magic", [&] { Bytes b = good; b[7] = '2'; return b; }()},
        {"magic only", Bytes(good.begin(), good.begin() + 8)},
        {"cut in the set table", Bytes(good.begin(), good.begin() + 20)},
        {"cut in the entries", Bytes(good.begin(), good.begin() + 100)},
        {"cut in the texts", Bytes(good.begin(), good.end() - 3)},
        {"set count far too large", [&] { Bytes b = good; put32(b, 8, 0xFFFFFFFF); return b; }()},
        {"message count far too large", [&] { Bytes b = good; put32(b, 12 + 8 + 4, 0x7FFFFFFF); return b; }()},
        {"set offset past the end", [&] { Bytes b = good; put32(b, 12 + 8, 0xFFFFFF00); return b; }()},
        {"text offset past the end", [&] { Bytes b = good; put32(b, index_end - 4, 0x10000); return b; }()},
        {"text length past the end", [&] { Bytes b = good; put32(b, index_end - 8, 0xFFFFFFFF); return b; }()},
    };
    // Confirms that index_end - 8 really is the length field of the last text. If the layout
    // moved, the rows above would damage some other field and prove nothing.
    ASSERT_EQ(be32(good, index_end - 8), 5u); // "last" with its NUL
    TempFile file;
    for (const Case &c : cases) {
        file.write(c.bytes);
        errno = 0;
        int key = msgcat_open(file.path.c_str());
        EXPECT_EQ(key, -1) << c.what;
        EXPECT_EQ(errno, EBADF) << c.what;
        // A wrongly accepted file is closed again so that one failing row does not leave a
        // catalogue open for the next.
        if (key >= 0)
            msgcat_close(key);
    }
}

TEST(Msgcat, ATextWithoutItsNulIsEndedInsideTheBuffer)
{
    Bytes b = sample();
    // The entry still claims 5 bytes, which fit the file, so the open succeeds. All 5 come back as
    // "lastX", and the string must end right after them.
    b.back() = 'X'; // the NUL of "last"
    TempFile file;
    file.write(b);
    int key = msgcat_open(file.path.c_str());
    ASSERT_GE(key, 0);
    EXPECT_STREQ(msgcat_get(key, 4, 1, nullptr), "lastX");
    msgcat_close(key);
}

TEST(Msgcat, SeveralOpenCataloguesShareTheBuffer)
{
    TempFile a, b;
    a.write(sample());
    const char *texts[] = {"other"};
    msgcat_text_set set = {1, texts};
    ASSERT_EQ(msgcat_write(b.path.c_str(), 1, &set), 0);
    int ka = msgcat_open(a.path.c_str());
    int kb = msgcat_open(b.path.c_str());
    ASSERT_GE(ka, 0);
    ASSERT_GE(kb, 0);
    EXPECT_STREQ(msgcat_get(kb, 1, 1, nullptr), "other");
    // Reading the first catalogue after the second was opened shows that the later open did not
    // disturb its texts.
    EXPECT_STREQ(msgcat_get(ka, 2, 12, nullptr), "message 12");
    EXPECT_EQ(msgcat_close(ka), 0);
    // Closing one catalogue must leave the texts and the key of the other usable.
    EXPECT_STREQ(msgcat_get(kb, 1, 1, nullptr), "other");
    EXPECT_EQ(msgcat_close(kb), 0);
}

} // namespace
