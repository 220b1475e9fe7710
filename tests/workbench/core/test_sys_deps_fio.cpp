// Buffered file objects: open flags and sharing, write buffering, reads
// after buffered writes, seek origins, truncation, locks, copies,
// comparisons, temporary names, status and the error-log lines of failures.
#include "hcerror.h"
#include "hcmem.h"
#include "sys_deps.h"

#include "core_test_env.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

class FioTest : public CoreTestEnv {
protected:
    void SetUp() override
    {
        CoreTestEnv::SetUp();
        // Clears an error code left by an earlier test, as OpenFlags expects the code to be still
        // 0 at its end.
        hc_ResetError();
        log_to("Log File", "error.log");
    }
    // Asks the file system by name, so bytes still held in a file object's buffer are not counted.
    // A missing file gives -1, which keeps it apart from an empty one.
    long disk_size(const std::string &name)
    {
        struct stat st;
        return stat(path(name).c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
    }
    // The codes of the error-log lines written so far, in order.
    std::string logged_codes()
    {
        std::string log = slurp("error.log"), codes;
        size_t at = 0;
        // Skips the eight characters of "error : " and takes the text up to the tab, so a line
        // with "error : 16", a tab and "(2612:1)" adds "16 ". An empty result means that nothing
        // was logged.
        while ((at = log.find("error : ", at)) != std::string::npos) {
            at += 8;
            codes += log.substr(at, log.find('\t', at) - at) + " ";
        }
        return codes;
    }
};

TEST_F(FioTest, OpenFlags)
{
    struct Case {
        bool exists;
        uint32_t flags;
        short result;
        uint32_t mode;       // access mode after a successful open
        const char *logged;  // codes in the error log
    } cases[] = {
        {true, 0x008, 0, 0x008, ""},
        {false, 0x008, -1, 0, "6 "},        // must exist without 0x001
        {false, 0x00A, -1, 0, "3 "},        // 0x002: refused before the system call
        {true, 0x00A, 0, 0x00A, ""},
        {true, 0x00C, -1, 0, "3 "},         // 0x004 on an existing file
        {false, 0x005, 0, 0x005, ""},
        {false, 0x021, 0, 0x039, ""},       // write adds 0x18
        {true, 0x408, 0, 0x008, ""},        // mapping request dropped
        {true, 0x210, 0, 0x210, ""},        // compressed attribute accepted
    };
    int i = 0;
    for (const Case &c : cases) {
        // A fresh name for each row, so a row that says the file does not exist cannot meet one
        // left by an earlier row.
        std::string name = "f" + std::to_string(i++);
        if (c.exists) spit(name, "data");
        // Emptied for each row, after which the log holds the codes of this one open.
        spit("error.log", "");
        // A pointer that is not null, to show that a failed open sets it to null itself.
        RawFile *f = reinterpret_cast<RawFile *>(1);
        EXPECT_EQ(sys_deps_fio_Open(&f, path(name).c_str(), c.flags), c.result) << name;
        EXPECT_EQ(logged_codes(), c.logged) << name;
        if (c.result != 0) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->tag, SYS_DEPS_RAWFILE_TAG);
        EXPECT_EQ(f->bufferSize, 4096);
        uint32_t mode = 0;
        EXPECT_EQ(sys_deps_fio_AccessMode(f, &mode), 0);
        // The mode read back can differ from the flags passed in: 0x021 gains 0x18 and becomes
        // 0x039, while 0x408 loses 0x400 and becomes 0x008.
        EXPECT_EQ(mode, c.mode) << name;
        EXPECT_EQ(sys_deps_fio_Close(f), 0);
    }
    int16_t id, code;
    // Three opens above failed and were logged, yet the error code of the hc layer must not have
    // moved.
    hc_GetErrCode(&id, &code);
    EXPECT_EQ(code, 0); // the file layer logs only
}

// A file that must be new is never an existing file and never reached
// through a link, a dangling one included: the target keeps its bytes (or
// is not made), and a free name is created.
TEST_F(FioTest, AFileThatMustBeNewIsNeverOpenedThroughALink)
{
    spit("target", "keep");
    ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);
    ASSERT_EQ(link(path("target").c_str(), path("hard").c_str()), 0);
    const uint32_t flags = SYS_DEPS_FIO_CREATE | SYS_DEPS_FIO_WRITE | SYS_DEPS_FIO_MUST_NOT_EXIST;
    // Four names that are taken in different ways: a link to a file, a link to nothing, a second
    // hard link and the file itself.
    for (const char *name : {"link", "dangling", "hard", "target"}) {
        RawFile *f = nullptr;
        EXPECT_EQ(sys_deps_fio_Open(&f, path(name).c_str(), flags), -1) << name;
        EXPECT_EQ(f, nullptr);
    }
    EXPECT_EQ(slurp("target"), "keep");
    struct stat st;
    // lstat does not follow links, so this fails only if nothing at all bears the name. Opening
    // through the dangling link would have made the file here.
    EXPECT_NE(lstat(path("nowhere").c_str(), &st), 0);
    RawFile *f = nullptr;
    ASSERT_EQ(sys_deps_fio_Open(&f, path("fresh").c_str(), flags), 0);
    EXPECT_EQ(sys_deps_fio_Close(f), 0);
    EXPECT_EQ(disk_size("fresh"), 0);
}

TEST_F(FioTest, CreateEmptiesAndWriteBuffers)
{
    spit("a", std::string(50, 'z'));
    RawFile *f = nullptr;
    ASSERT_EQ(sys_deps_fio_Create(&f, path("a").c_str(), 0x20), 0);
    // Create empties the old 50 bytes at once, not at the first write or at Close.
    EXPECT_EQ(disk_size("a"), 0);
    // Each step: bytes written, then what is on disk.
    struct Step {
        long length;
        long onDisk;
    } steps[] = {
        {10, 0},       // fits: buffered
        {4000, 0},     // still fits (4,010)
        {200, 4010},   // does not fit: the buffer goes out, the 200 are kept
        {5000, 9210},  // larger than the buffer: buffer out, then written directly
        {1, 9210},
    };
    std::string expect;
    char fill = 'a';
    for (const Step &s : steps) {
        // Each step writes its own letter, so blocks that are lost or swapped show up in the final
        // comparison.
        std::string bytes(static_cast<size_t>(s.length), fill++);
        long count = -1;
        EXPECT_EQ(sys_deps_fio_Write(f, bytes.data(), s.length, &count), 0);
        EXPECT_EQ(count, s.length);
        EXPECT_EQ(disk_size("a"), s.onDisk) << s.length;
        expect += bytes;
    }
    // The last single byte is still in the buffer here; Close has to write it before the contents
    // can match.
    EXPECT_EQ(sys_deps_fio_Close(f), 0);
    EXPECT_EQ(slurp("a"), expect);
}

TEST_F(FioTest, DirectWriteOfFiveThousandBytesIntoAnEmptyBuffer)
{
    RawFile *f = nullptr;
    ASSERT_EQ(sys_deps_fio_Create(&f, path("big").c_str(), 0x20), 0);
    std::string bytes(5000, 'q');
    ASSERT_EQ(sys_deps_fio_Write(f, bytes.data(), 5000, nullptr), 0);
    // More than the buffer can hold, so the bytes bypass it and are on disk before Close.
    EXPECT_EQ(f->buffered, 0);
    EXPECT_EQ(disk_size("big"), 5000);
    EXPECT_EQ(sys_deps_fio_Close(f), 0);
}

TEST_F(FioTest, ReadAfterBufferedWriteSeesTheWrite)
{
    spit("r", "12345678");
    RawFile *f = nullptr;
    ASSERT_EQ(sys_deps_fio_Open(&f, path("r").c_str(), 0x10), 0);
    // The two bytes stay in the buffer and move the position to 2. The read below has to write
    // them out first; reading from the untouched file position would return "12" instead of "34".
    ASSERT_EQ(sys_deps_fio_Write(f, "ab", 2, nullptr), 0);
    char buf[8] = {0};
    long count = 0;
    ASSERT_EQ(sys_deps_fio_Read(f, buf, 2, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(buf, 2), "34"); // read continues after the written bytes
    ASSERT_EQ(sys_deps_fio_Seek(f, 0, SYS_DEPS_SEEK_SET), 0);
    ASSERT_EQ(sys_deps_fio_Read(f, buf, 8, &count), 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(count)), "ab345678");
    // At and behind the end.
    ASSERT_EQ(sys_deps_fio_Read(f, buf, 8, &count), 0);
    // The end of the file is a success with a count of 0, not an error.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(sys_deps_fio_Close(f), 0);
    EXPECT_EQ(slurp("r"), "ab345678");
}

TEST_F(FioTest, SeekOrigins)
{
    spit("s", std::string(100, 's'));
    RawFile *f = nullptr;
    ASSERT_EQ(sys_deps_fio_Open(&f, path("s").c_str(), 0x08), 0);
    // Starts at 30, so that the first row can tell an offset from the start (10) from one added to
    // the position (40).
    ASSERT_EQ(sys_deps_fio_Seek(f, 30, SYS_DEPS_SEEK_SET), 0);
    // The rows build on each other: 10 from the start, 5 further to 15, 20 before the end of 100
    // bytes to 80. Failed seeks leave 80 standing, and 20 past the end is allowed and gives 120.
    struct Case {
        long offset;
        int origin;
        short result;
        long position; // after the call
    } cases[] = {
        {10, 256, 0, 10},  {5, 512, 0, 15},  {-20, 1024, 0, 80}, {0, 512, 0, 80},
        {7, 3, -1, 80},    {7, 0, -1, 80},   {-200, 256, -1, 80}, {20, 1024, 0, 120},
    };
    for (const Case &c : cases) {
        long pos = -1;
        EXPECT_EQ(sys_deps_fio_XSeek(f, c.offset, c.origin, &pos), c.result) << c.offset << "/" << c.origin;
        long tell = -1;
        EXPECT_EQ(sys_deps_fio_Tell(f, &tell), 0);
        EXPECT_EQ(tell, c.position);
        if (c.result == 0) {
            EXPECT_EQ(pos, c.position);
        }
    }
    // Two unknown origins give 95 each, and the seek to before the start gives 11.
    EXPECT_EQ(logged_codes(), "95 95 11 ");
    EXPECT_EQ(sys_deps_fio_Close(f), 0);
}

TEST_F(FioTest, TruncateKeepsTheSmallerPosition)
{
    struct Case {
        // The position afterwards is the smaller of the old position and the new length: 70 cut to
        // 40 gives 40, while 10 stays 10. Growing the file to 150 leaves the position at 50.
        long at, length, size, position;
    } cases[] = {{70, 40, 40, 40}, {10, 40, 40, 10}, {100, 100, 100, 100}, {50, 150, 150, 50}, {5, 0, 0, 0}};
    for (const Case &c : cases) {
        spit("t", std::string(100, 't'));
        RawFile *f = nullptr;
        ASSERT_EQ(sys_deps_fio_Open(&f, path("t").c_str(), 0x10), 0);
        ASSERT_EQ(sys_deps_fio_Seek(f, c.at, SYS_DEPS_SEEK_SET), 0);
        EXPECT_EQ(sys_deps_fio_Truncate(f, c.length), 0);
        long pos = -1;
        sys_deps_fio_Tell(f, &pos);
        EXPECT_EQ(pos, c.position) << c.at << "->" << c.length;
        EXPECT_EQ(sys_deps_fio_Close(f), 0);
        EXPECT_EQ(disk_size("t"), c.size);
    }
    // Buffered bytes are written before the length is set.
    RawFile *f = nullptr;
    ASSERT_EQ(sys_deps_fio_Create(&f, path("t").c_str(), 0x20), 0);
    sys_deps_fio_Write(f, "0123456789", 10, nullptr);
    // If the ten bytes were still held back at this point, Close would write them after the cut
    // and the file would not end at four.
    EXPECT_EQ(sys_deps_fio_Truncate(f, 4), 0);
    EXPECT_EQ(sys_deps_fio_Close(f), 0);
    EXPECT_EQ(slurp("t"), "0123");
    EXPECT_EQ(sys_deps_fio_Truncate(nullptr, 4), -1);
}

TEST_F(FioTest, BadObjectsAreRefused)
{
    RawFile *f = nullptr;
    ASSERT_EQ(sys_deps_fio_Create(&f, path("c").c_str(), 0x20), 0);
    EXPECT_EQ(sys_deps_fio_Close(f), 0);
    // Drops anything logged so far, so that the list below belongs to the refusals alone.
    spit("error.log", "");
    char buf[4];
    // Starts at 7 to show that a refused read still sets the count to 0.
    long count = 7;
    RawFile fake;
    memset(&fake, 0, sizeof fake);
    fake.tag = SYS_DEPS_RAWFILE_TAG; // right tag, but not a live object
    // f still holds the old address. The call must recognise that the object is gone instead of
    // closing it a second time.
    EXPECT_EQ(sys_deps_fio_Close(f), -1); // closed already
    EXPECT_EQ(sys_deps_fio_Read(nullptr, buf, 4, &count), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(sys_deps_fio_Write(&fake, buf, 4, nullptr), -1);
    EXPECT_EQ(sys_deps_fio_Flush(nullptr), -1);
    EXPECT_EQ(logged_codes(), "16 16 16 16 ");
    EXPECT_NE(slurp("error.log").find("(2606:1)"), std::string::npos);
}

TEST_F(FioTest, SharingAndByteRangeLocks)
{
    spit("l", std::string(100, 'l'));
    RawFile *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(sys_deps_fio_Open(&a, path("l").c_str(), 0x10), 0);
    ASSERT_EQ(sys_deps_fio_Open(&b, path("l").c_str(), 0x10), 0); // shared
    // An exclusive open, even a create, is refused and empties nothing.
    EXPECT_EQ(sys_deps_fio_Open(&c, path("l").c_str(), 0x131), -1);
    // All 100 bytes are still there, so the sharing check has to come before the file is emptied.
    EXPECT_EQ(disk_size("l"), 100);
    // Start, length, then 1 to take the lock or 0 to release it. This holds bytes 10 to 29. Both
    // objects live in one process, so the lock must belong to the object: locks owned by the
    // process would not conflict with each other.
    EXPECT_EQ(sys_deps_fio_Lock(a, 10, 20, 1), 0);
    // Asks for 25 to 34 and meets the held bytes 25 to 29. The next call starts at 30, the first
    // free byte.
    EXPECT_EQ(sys_deps_fio_Lock(b, 25, 10, 1), -1); // overlaps
    EXPECT_EQ(sys_deps_fio_Lock(b, 30, 10, 1), 0);  // does not
    EXPECT_EQ(sys_deps_fio_Lock(a, 10, 20, 0), 0);
    // Bytes 25 to 29 are free once the first object has released its range.
    EXPECT_EQ(sys_deps_fio_Lock(b, 25, 5, 1), 0);
    EXPECT_EQ(logged_codes(), "6 109 ");
    EXPECT_EQ(sys_deps_fio_Close(a), 0);
    EXPECT_EQ(sys_deps_fio_Close(b), 0);
    // An exclusive open works only now that both shared objects are closed, and from then on it
    // shuts out even a plain open for reading.
    ASSERT_EQ(sys_deps_fio_Open(&c, path("l").c_str(), 0x110), 0);
    EXPECT_EQ(sys_deps_fio_Open(&a, path("l").c_str(), 0x08), -1); // c holds it alone
    EXPECT_EQ(sys_deps_fio_Close(c), 0);
}

TEST_F(FioTest, CopyFile)
{
    std::string big;
    // The i / 300 term keeps the chunks apart. i * 7 alone repeats every 256 bytes, and 65,280 is
    // a multiple of 256, so each full chunk would be identical and a swapped or repeated one would
    // go unseen.
    for (int i = 0; i < 200000; i++) big.push_back(static_cast<char>(i * 7 + i / 300));
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {{"empty", ""}, {"small", "hello"}, {"chunked", big}}; // 3 chunks of 65,280 and a rest
    for (const Case &c : cases) {
        spit(c.name, c.bytes);
        std::string dst = std::string(c.name) + ".copy";
        EXPECT_EQ(sys_deps_fio_CopyFile(path(c.name).c_str(), path(dst).c_str()), 0) << c.name;
        EXPECT_EQ(slurp(dst), c.bytes) << c.name;
    }
    EXPECT_EQ(hc_CopyFile(path("small").c_str(), path("small.2").c_str()), 0);
    EXPECT_EQ(slurp("small.2"), "hello");
    EXPECT_EQ(sys_deps_fio_CopyFile(path("missing").c_str(), path("x").c_str()), -1);
    // The missing source is noticed before the destination is made, so no empty file is left
    // behind.
    EXPECT_EQ(sys_deps_fio_Exist(path("x").c_str()), -1);
    EXPECT_EQ(sys_deps_fio_CopyFile(nullptr, path("x").c_str()), -1);
    EXPECT_EQ(sys_deps_fio_CopyFile(path("small").c_str(), path("no/dir").c_str()), -1);
}

TEST_F(FioTest, CopyOntoItselfIsRefusedAndKeepsTheFile)
{
    spit("self", "precious bytes");
    ASSERT_EQ(link(path("self").c_str(), path("hard").c_str()), 0);
    ASSERT_EQ(symlink(path("self").c_str(), path("soft").c_str()), 0);
    spit("other", "other bytes");
    struct Case {
        std::string destination;
        short same;
    } cases[] = {
        {path("self"), 1},
        {dir + "/./self", 1},
        {path("hard"), 1},
        {path("soft"), 1},
        {path("other"), 0},
        {path("missing"), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sys_deps_fio_SameFile(path("self").c_str(), c.destination.c_str()), c.same)
            << c.destination;
        if (c.same == 0) continue;
        EXPECT_EQ(sys_deps_fio_CopyFile(path("self").c_str(), c.destination.c_str()), -1) << c.destination;
        // Emptying the destination before the check would wipe the source, so the contents are
        // looked at after each refused copy.
        EXPECT_EQ(slurp("self"), "precious bytes") << c.destination;
    }
    EXPECT_EQ(sys_deps_fio_SameFile(nullptr, path("self").c_str()), 0);
    EXPECT_NE(slurp("error.log").find("(2601:2) \t" + path("self")), std::string::npos);
}

TEST_F(FioTest, CompareFiles)
{
    std::string block(5000, 'b');
    spit("base", block);
    std::string lastByte = block;
    // Changes only the last of 5,000 bytes, so the comparison has to reach the very end to see it.
    lastByte[4999] = 'c';
    struct Case {
        std::string other;
        short result;
    } cases[] = {{block, 0}, {lastByte, 1}, {block + "x", 1}, {block.substr(0, 2048), 1}, {"", 1}};
    // 0 means equal, 1 different and -1 that a file could not be opened. A file that is merely the
    // beginning of the other, such as its first 2,048 bytes, counts as different.
    for (const Case &c : cases) {
        spit("other", c.other);
        EXPECT_EQ(sys_deps_fio_CompareFiles(path("base").c_str(), path("other").c_str()), c.result)
            << c.other.size();
    }
    spit("e1", "");
    spit("e2", "");
    EXPECT_EQ(sys_deps_fio_CompareFiles(path("e1").c_str(), path("e2").c_str()), 0);
    EXPECT_EQ(sys_deps_fio_CompareFiles(path("base").c_str(), path("missing").c_str()), -1);
    EXPECT_EQ(sys_deps_fio_CompareFiles(path("missing").c_str(), path("base").c_str()), -1);
}

TEST_F(FioTest, ExistDeleteRename)
{
    spit("x", "1");
    EXPECT_EQ(sys_deps_fio_Exist(path("x").c_str()), 0);
    EXPECT_EQ(sys_deps_fio_Exist(dir.c_str()), 0); // directories count
    // Rename answers 1 for success and 0 for failure, unlike its neighbours here, which answer 0
    // and -1.
    EXPECT_EQ(sys_deps_fio_Rename(path("x").c_str(), path("y").c_str()), 1);
    EXPECT_EQ(sys_deps_fio_Exist(path("x").c_str()), -1);
    EXPECT_EQ(sys_deps_fio_Rename(path("x").c_str(), path("z").c_str()), 0);
    EXPECT_EQ(sys_deps_fio_Delete(path("y").c_str()), 0);
    EXPECT_EQ(sys_deps_fio_Delete(path("y").c_str()), -1);
    EXPECT_EQ(sys_deps_fio_Exist(nullptr), -1);
}

TEST_F(FioTest, TempName)
{
    char digits[8];
    // The last five digits of the thread id, padded with zeros: 123456 gives "23456" and 42 gives
    // "00042". With the letter in front they fill the place of the six X.
    snprintf(digits, sizeof digits, "%05lu", static_cast<unsigned long>(syscall(SYS_gettid)) % 100000UL);
    struct Case {
        std::string in;
        short result;
        std::string out;
    } cases[] = {
        {path("hcXXXXXX"), 0, path(std::string("hca") + digits)},
        {path("hcXXXXXX"), 0, path(std::string("hcb") + digits)}, // the first is taken now
        {path("XXXXXX"), 0, path(std::string("a") + digits)},
        {path("hcXXXXX"), -1, path("hcXXXXX")},                  // five X only
        {path("XXXXXX/name"), -1, path("XXXXXX/name")},          // X in the folder only
        {path("none/hcXXXXXX"), -1, path("none/hcXXXXXX")},      // no such folder
    };
    // The order matters: the first row leaves its file on disk, so the same template moves on to
    // the letter b in the second.
    for (const Case &c : cases) {
        char buf[SYS_DEPS_MAX_PATH];
        // The template is changed in place, so each row works on a copy; after a failure the copy
        // must still equal the input.
        snprintf(buf, sizeof buf, "%s", c.in.c_str());
        EXPECT_EQ(sys_deps_fio_TempName(buf), c.result) << c.in;
        EXPECT_EQ(std::string(buf), c.out);
        if (c.result == 0) {
            EXPECT_EQ(sys_deps_fio_Exist(buf), 0); // reserved on disk
        }
    }
    // All 26 letters taken.
    for (char l = 'a'; l <= 'z'; l++) spit(std::string("t") + l + digits, "");
    char buf[SYS_DEPS_MAX_PATH];
    snprintf(buf, sizeof buf, "%s", path("tXXXXXX").c_str());
    EXPECT_EQ(sys_deps_fio_TempName(buf), -1);
    EXPECT_EQ(sys_deps_fio_TempName(nullptr), -1);
    // Four times 109: the three refused templates and the one with no letter left. The null name
    // gives 16.
    EXPECT_EQ(logged_codes(), "109 109 109 109 16 ");
}

TEST_F(FioTest, Stat)
{
    spit("s", std::string(321, 's'));
    FileStat st;
    // Fills the structure with a pattern other than zero, so that isDirectory reads 0 only if the
    // call wrote it.
    memset(&st, 0x7F, sizeof st);
    ASSERT_EQ(sys_deps_fio_Stat(path("s").c_str(), &st), 0);
    EXPECT_EQ(st.isDirectory, 0);
    EXPECT_EQ(st.size, 321);
    EXPECT_GT(st.modifyTime, 0);
    ASSERT_EQ(sys_deps_fio_Stat((dir + "/").c_str(), &st), 0); // trailing separator dropped
    EXPECT_EQ(st.isDirectory, 1);
    EXPECT_EQ(sys_deps_fio_Stat(path("missing").c_str(), &st), -1);
    EXPECT_NE(slurp("error.log").find("(261C:2) \t" + path("missing")), std::string::npos);
}

TEST_F(FioTest, StubsAnswerZero)
{
    // Starts at 1, so the zero sum below shows that the call wrote to its outputs.
    int a = 1, b = 1, c = 1;
    EXPECT_EQ(sys_deps_fio_DiskStats(&a, &b, &c), 0);
    EXPECT_EQ(a + b + c, 0);
    EXPECT_EQ(sys_deps_fio_CheckPoint(&a), 0);
    EXPECT_EQ(sys_deps_fio_NameTrans(), 0);
    sys_deps_fio_Choke();
}

} // namespace
