// Packing a study directory: round trips in slices of every size, the byte
// count against what the transfer delivers, the CRC against zlib's, what
// is left out (links, folders, names the pattern refuses), and streams that
// must be refused with the target directory left as it was.
#include "hcrbpack.h"

#include "hcrb32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>
#include "../../scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using PkFiles = std::map<std::string, std::string>;

// Fixture with one scratch directory to pack from (src) and one to unpack into (dst). The helpers
// pk_pack and pk_unpack run a whole transfer each, so most tests only write files, move a stream
// and compare pk_read with a map.
class HcrbPack : public ::testing::Test {
protected:
    ScratchDir srcDir{"hcpka"}, dstDir{"hcpkb"};
    std::string src, dst;
    void SetUp() override
    {
        ASSERT_TRUE(srcDir.ok());
        ASSERT_TRUE(dstDir.ok());
        src = srcDir.path();
        dst = dstDir.path();
        hcrb_ResetLastError();
    }
    static void pk_write(const std::string &dir, const PkFiles &files)
    {
        // Each temporary stream truncates an existing file and closes at the end of its statement,
        // so the bytes are in the file before the next call looks at it.
        for (const auto &f : files)
            std::ofstream(dir + "/" + f.first, std::ios::binary) << f.second;
    }
    // Every entry of a directory (names and bytes), links and folders
    // marked.
    static PkFiles pk_read(const std::string &dir)
    {
        PkFiles out;
        for (const auto &e : fs::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            // The link test comes first because is_directory follows links: a link to a folder
            // would otherwise be marked as a folder.
            if (e.is_symlink())
                out[name] = "<link>";
            else if (e.is_directory())
                out[name] = "<dir>";
            else {
                std::ifstream in(e.path(), std::ios::binary);
                std::stringstream ss;
                // An empty file sets the fail bit on ss, but str() still gives the empty string
                // wanted here.
                ss << in.rdbuf();
                out[name] = ss.str();
            }
        }
        return out;
    }
    // The whole packed stream of src, in blocks of the given size; the
    // byte count is checked against what arrived.
    std::string pk_pack(const char *tag, const char *pattern = "*.*", long block = 1024)
    {
        HCPackHandle *h = nullptr;
        // EXPECT and not ASSERT, since ASSERT needs a function that returns void.
        EXPECT_EQ(HCPackSetup(&h, src.c_str(), tag, pattern, 0), 0);
        unsigned long bytes = 0, files = 0;
        EXPECT_EQ(HCPackageByteCount(h, &bytes, &files), 0);
        std::string out;
        std::vector<char> buf(static_cast<size_t>(block));
        for (;;) {
            // Starting at -1 ends the loop when a failing call leaves n alone; a good call that
            // delivers 0 bytes is the normal end.
            long n = -1;
            EXPECT_EQ(HCPackTransfer(h, buf.data(), block, &n), 1);
            if (n <= 0)
                break;
            out.append(buf.data(), static_cast<size_t>(n));
        }
        EXPECT_EQ(HCPackClose(h), 0);
        EXPECT_EQ(out.size(), bytes);
        return out;
    }
    // Unpacks a stream into dst in slices of the given size; 0 when it
    // completed and closed cleanly.
    int pk_unpack(const std::string &stream, const char *tag, size_t slice)
    {
        HCPackHandle *h = nullptr;
        // A failed setup returns at once, as there is no handle to close.
        if (HCUnpackSetup(&h, dst.c_str(), tag, 0) != 0)
            return -1;
        int rc = 0;
        for (size_t at = 0; at < stream.size() && rc == 0; at += slice) {
            // The last slice may be short: 10 bytes in slices of 7 go in as 7 and 3.
            size_t n = std::min(slice, stream.size() - at);
            rc = HCUnpackTransfer(h, stream.data() + at, static_cast<long>(n));
        }
        // Closed even after a refused slice. Its result counts too, so a stream that stops early
        // fails even if each slice was taken.
        short closed = HCPackClose(h);
        return rc == 0 && closed == 0 ? 0 : -1;
    }
};

// A stream made by hand: header, then entries (name, bytes, CRC to write),
// optionally an end mark with a count.
void pk_le(std::string &s, uint64_t v, int n)
{
    // Low byte first: 0x0102 in two bytes becomes 02 01.
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
struct PkEntry {
    std::string name, bytes;
    // Added to the true CRC before it is written; 0 gives a good entry, 1 a bad one.
    long crcDelta;
};
// The header is the magic, a version and the tag length in two bytes each, and the tag: 13 bytes
// for "1-2-3". An entry adds 19 bytes less one for its mark to its name and data, so "a" with "new
// a" takes 1+2+1+8+5+4 = 21. The end mark with its count takes 5.
std::string pk_stream(const std::string &tag, const std::vector<PkEntry> &entries, bool end = true,
                      long countDelta = 0)
{
    std::string s = "HCPK";
    pk_le(s, 1, 2);
    pk_le(s, tag.size(), 2);
    s += tag;
    for (const PkEntry &e : entries) {
        s.push_back('F');
        pk_le(s, e.name.size(), 2);
        s += e.name;
        pk_le(s, e.bytes.size(), 8);
        s += e.bytes;
        uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(e.bytes.data()),
                                                   static_cast<uInt>(e.bytes.size())));
        pk_le(s, crc + static_cast<uint32_t>(e.crcDelta), 4);
    }
    if (end) {
        s.push_back('E');
        // With one entry and a countDelta of 1 the end mark claims two files.
        pk_le(s, static_cast<uint64_t>(static_cast<long>(entries.size()) + countDelta), 4);
    }
    return s;
}


TEST_F(HcrbPack, RoundTripsInSlicesOfEverySize)
{
    std::string big(70000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 3);
    PkFiles files = {{"study.hc", "index"}, {"empty.obj", ""}, {"big.dat", big}, {"a b.txt", "blank in name"}};
    pk_write(src, files);
    // Blocks of 1 cut through each longer field, 13 ends just after this tag's header, and 100000
    // holds the whole stream at once.
    const long blocks[] = {1, 13, 1024, 100000};
    const size_t slices[] = {1, 7, 1024, 1u << 20};
    for (long block : blocks) {
        std::string stream = pk_pack("1-2-3", "*.*", block);
        for (size_t slice : slices) {
            SCOPED_TRACE(std::to_string(block) + " " + std::to_string(slice));
            // Emptied on each pass, so that files left by the previous slice size cannot satisfy
            // the comparison.
            ASSERT_TRUE(dstDir.Clear());
            ASSERT_EQ(pk_unpack(stream, "1-2-3", slice), 0);
            EXPECT_EQ(pk_read(dst), files);
        }
    }
}

TEST_F(HcrbPack, ItsCrcIsZlibsAndTheStreamIsTheDocumentedOne)
{
    const char *texts[] = {"", "a", "123456789", "The quick brown fox"};
    for (const char *t : texts)
        EXPECT_EQ(HCPackCrc32(0, t, strlen(t)), crc32(0, reinterpret_cast<const Bytef *>(t), static_cast<uInt>(strlen(t))));
    EXPECT_EQ(HCPackCrc32(0, "123456789", 9), 0xCBF43926u);
    // Long buffers at every alignment, and a CRC continued over two calls.
    std::string noise(5003, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (size_t from : {0u, 1u, 3u, 7u}) {
        const auto *b = reinterpret_cast<const Bytef *>(noise.data() + from);
        uInt n = static_cast<uInt>(noise.size() - from);
        EXPECT_EQ(HCPackCrc32(0, noise.data() + from, n), crc32(0, b, n)) << from;
        // The CRC of the first 101 bytes is the start value for the rest; the result must equal
        // one call over all n bytes.
        EXPECT_EQ(HCPackCrc32(HCPackCrc32(0, noise.data() + from, 101), noise.data() + from + 101, n - 101),
                  crc32(0, b, n));
    }
    // Comparing with a stream built by hand fixes the layout byte for byte, which a round trip
    // alone would not: 13 bytes of header, entries of 17 and 18, and 5 for the end, 53 in all.
    pk_write(src, {{"b", "xy"}, {"a", "1"}});
    // Names in byte order, each with its size and CRC, then the end mark.
    EXPECT_EQ(pk_pack("7-8-9"), pk_stream("7-8-9", {{"a", "1", 0}, {"b", "xy", 0}}));
}

TEST_F(HcrbPack, LinksFoldersAndUnmatchedNamesStayBehind)
{
    pk_write(src, {{"keep.dat", "k"}, {"other.txt", "o"}});
    std::ofstream(dst + "/outside", std::ios::binary) << "secret";
    // link.dat and sub.dat both match *.dat, so only their kind can keep them out. The link has a
    // real target while the packing runs.
    fs::create_symlink(dst + "/outside", src + "/link.dat");
    fs::create_directory(src + "/sub.dat");
    std::string stream = pk_pack("1-1-1", "*.dat");
    // Removed before unpacking, so that dst holds nothing but what the stream brought.
    fs::remove(dst + "/outside");
    ASSERT_EQ(pk_unpack(stream, "1-1-1", 5), 0);
    EXPECT_EQ(pk_read(dst), (PkFiles{{"keep.dat", "k"}}));
}

TEST_F(HcrbPack, BadStreamsAreRefusedAndTheDirectoryStaysAsItWas)
{
    struct Case {
        const char *what;
        std::string stream;
        const char *tag;
    };
    // 60 bytes: header 13, two entries of 21, end 5. Dropping the last 9 below takes off the end
    // mark and the CRC of "c".
    const std::string good = pk_stream("1-2-3", {{"a", "new a", 0}, {"c", "new c", 0}});
    const Case cases[] = {
        {"parent name", pk_stream("1-2-3", {{"a", "x", 0}, {"../a", "x", 0}}), "1-2-3"},
        {"absolute name", pk_stream("1-2-3", {{"/a", "x", 0}}), "1-2-3"},
        {"backslash", pk_stream("1-2-3", {{"a\\b", "x", 0}}), "1-2-3"},
        {"empty name", pk_stream("1-2-3", {{"", "x", 0}}), "1-2-3"},
        {"dot", pk_stream("1-2-3", {{".", "x", 0}}), "1-2-3"},
        {"dot dot", pk_stream("1-2-3", {{"..", "x", 0}}), "1-2-3"},
        {"control byte", pk_stream("1-2-3", {{"a\nb", "x", 0}}), "1-2-3"},
        {"NUL in name", pk_stream("1-2-3", {{std::string("a\0b", 3), "x", 0}}), "1-2-3"},
        {"name twice", pk_stream("1-2-3", {{"a", "x", 0}, {"a", "y", 0}}), "1-2-3"},
        {"bad CRC", pk_stream("1-2-3", {{"a", "new a", 0}, {"c", "new c", 1}}), "1-2-3"},
        {"short data", good.substr(0, good.size() - 9), "1-2-3"},
        {"no end mark", pk_stream("1-2-3", {{"a", "new a", 0}}, false), "1-2-3"},
        {"wrong count", pk_stream("1-2-3", {{"a", "new a", 0}}, true, 1), "1-2-3"},
        {"bytes after the end", good + "X", "1-2-3"},
        {"other tag", good, "1-2-4"},
        {"bad magic", "HCPX" + good.substr(4), "1-2-3"},
        {"bad version", good.substr(0, 4) + std::string("\2\0", 2) + good.substr(6), "1-2-3"},
        {"huge size", [] {
             std::string s = pk_stream("1-2-3", {}, false);
             s += "F";
             pk_le(s, 1, 2);
             s += "a";
             // The entry announces 2^64 - 1 bytes and the stream stops there, so the refusal must
             // come without the data.
             pk_le(s, ~0ull, 8);
             return s;
         }(), "1-2-3"},
    };
    // "a" is also named by many of the streams and "b" by none, so both an early replacement and a
    // stray removal would show.
    const PkFiles before = {{"a", "old a"}, {"b", "old b"}};
    for (const Case &c : cases) {
        for (size_t slice : {size_t{1}, size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.what) + " slice " + std::to_string(slice));
            ASSERT_TRUE(dstDir.Clear());
            pk_write(dst, before);
            EXPECT_EQ(pk_unpack(c.stream, c.tag, slice), -1);
            // In the bad CRC case "a" is complete and correct before "c" fails, yet the old "a"
            // must remain: files may not go into place one by one.
            EXPECT_EQ(pk_read(dst), before);
        }
    }
    // The good stream itself goes in.
    EXPECT_EQ(pk_unpack(good, "1-2-3", 3), 0);
    // dst still holds the files of the last refused case, so "a" is replaced, "c" added and "b"
    // left alone.
    EXPECT_EQ(pk_read(dst), (PkFiles{{"a", "new a"}, {"b", "old b"}, {"c", "new c"}}));
}

TEST_F(HcrbPack, AFileThatChangesWhilePackingFailsTheTransfer)
{
    pk_write(src, {{"a", "12345"}});
    // One shorter and one longer than the 5 bytes present at setup. An entry carries its size
    // ahead of its data, so neither can be packed truthfully any more.
    const char *changed[] = {"12", "1234567"};
    for (const char *now : changed) {
        HCPackHandle *h = nullptr;
        ASSERT_EQ(HCPackSetup(&h, src.c_str(), "1-1-1", "*.*", 0), 0);
        pk_write(src, {{"a", now}});
        char buf[4096];
        long n = 0;
        // Transfer reports failure as 0 and success as 1, unlike the setup and unpack calls. The
        // buffer exceeds the 39 bytes of the stream, so one call reaches the changed file.
        EXPECT_EQ(HCPackTransfer(h, buf, sizeof buf, &n), 0);
        EXPECT_EQ(HCPackClose(h), 0);
        // Back to 5 bytes, so that the next round starts from the same size.
        pk_write(src, {{"a", "12345"}});
    }
    HCPackHandle *h = nullptr;
    EXPECT_EQ(HCPackSetup(&h, (src + "/none").c_str(), "1-1-1", "*.*", 0), -1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(HCUnpackSetup(&h, (src + "/none").c_str(), "1-1-1", 0), -1);
}

TEST_F(HcrbPack, ADiscardedStreamPutsNothingInPlace)
{
    pk_write(dst, {{"a", "old"}});
    HCPackHandle *h = nullptr;
    ASSERT_EQ(HCUnpackSetup(&h, dst.c_str(), "1-2-3", 0), 0);
    std::string good = pk_stream("1-2-3", {{"a", "new", 0}, {"b", "b", 0}});
    ASSERT_EQ(HCUnpackTransfer(h, good.data(), static_cast<long>(good.size())), 0);
    // The stream is complete, but nothing may be in place yet: HCPackDiscard, called instead of
    // HCPackClose, must still be able to drop it all.
    EXPECT_EQ(HCUnpackComplete(h), 1);
    EXPECT_EQ(HCPackDiscard(h), 0);
    EXPECT_EQ(pk_read(dst), (PkFiles{{"a", "old"}}));
}

// The admitting call is asked before each file is made, with the size its
// entry announces; a refusal fails the stream and nothing of it is left,
// not even the files admitted before.
TEST_F(HcrbPack, ARefusedFileFailsTheStreamAndLeavesNothing)
{
    pk_write(dst, {{"a", "old"}});
    struct Asked {
        std::vector<unsigned long long> sizes;
        size_t admit; // files admitted before the refusal
    } asked{{}, 2};
    HCPackHandle *h = nullptr;
    ASSERT_EQ(HCUnpackSetup(&h, dst.c_str(), "1-2-3", 0), 0);
    HCUnpackSetAdmit(
        h,
        [](void *user, unsigned long long size) {
            // The lambda captures nothing so that it can serve as a plain function pointer; its
            // state comes through user, and asked must outlive the transfer.
            auto *a = static_cast<Asked *>(user);
            a->sizes.push_back(size);
            // The size is recorded before the test, so with admit at 2 the third call sees 3 > 2
            // and refuses.
            return a->sizes.size() > a->admit ? -1 : 0;
        },
        &asked);
    std::string stream = pk_stream("1-2-3", {{"a", "new", 0}, {"b", "", 0}, {"c", "12345", 0}, {"d", "d", 0}});
    EXPECT_NE(HCUnpackTransfer(h, stream.data(), static_cast<long>(stream.size())), 0);
    EXPECT_EQ(HCUnpackComplete(h), 0);
    EXPECT_NE(HCPackClose(h), 0);
    // "c" is refused at 5 bytes and "d" is never asked about; the empty "b" is asked about with
    // size 0.
    EXPECT_EQ(asked.sizes, (std::vector<unsigned long long>{3, 0, 5}));
    EXPECT_EQ(pk_read(dst), (PkFiles{{"a", "old"}}));
}

} // namespace
