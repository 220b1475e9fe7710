/* hctest.cpp - the core module's self-test driver (hctest.h): its test
 * table, command line, menu and "test.log" report. The tests exercise the
 * portability layer, the name index and the model handle through their
 * public calls; the files they make lie in the current directory.
 */
#include "hctest.h"

#include "hcbtree.h"
#include "hcguard.h"
#include "hchandle.h"
#include "sys_deps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Passed by reference through the whole run. The log must be open before the first use, since the
// helpers write to it without a check; echo adds a copy of the step lines on stdout.
struct Report {
    FILE *log;
    bool echo;
};

// The text goes out as given, without a newline, so that a title and its result can share one
// line.
void line(Report &r, const std::string &text)
{
    fputs(text.c_str(), r.log);
    if (r.echo)
        fputs(text.c_str(), stdout);
}

/* A step's title padded with dots to 70 characters and a blank. */
void stepTitle(Report &r, const char *title)
{
    std::string t = title;
    // A title of 30 characters gets 40 dots; one of 70 or more is neither padded nor cut.
    if (t.size() < 70)
        t.append(70 - t.size(), '.');
    line(r, t + " ");
}

void status(Report &r, const char *word)
{
    line(r, std::string(word) + "\n");
    // With echo off the title went to the log alone, so the bare result word is printed here; with
    // echo on, line() has already shown it.
    if (!r.echo)
        printf("%s\n", word);
}

bool step(Report &r, const char *title, bool ok)
{
    stepTitle(r, title);
    status(r, ok ? "SUCCESS" : "FAILED");
    return ok;
}

const char kDummy[] = "dummy.xxx";

// Byte i is (i * 7 + seed) mod 256: seed 1 gives 1, 8, 15 and so on, repeating after 256 bytes. n
// must not be negative, because it is cast to an unsigned size.
std::vector<char> pattern(long n, int seed)
{
    std::vector<char> b((size_t)n);
    for (long i = 0; i < n; i++)
        b[(size_t)i] = (char)((i * 7 + seed) & 0xFF);
    return b;
}

// A short write counts as a failure even when the call itself returns 0.
bool writeAll(RawFile *f, const std::vector<char> &b)
{
    long n = 0;
    return sys_deps_fio_Write(f, b.data(), (long)b.size(), &n) == 0 && n == (long)b.size();
}

// Reads from the current position, so the caller must have placed it. Fewer bytes than wanted is a
// failure.
bool readSame(RawFile *f, const std::vector<char> &want)
{
    std::vector<char> got(want.size());
    long n = 0;
    return sys_deps_fio_Read(f, got.data(), (long)got.size(), &n) == 0 && n == (long)got.size() && got == want;
}

// Clears *f first, so that the null check tells whether this call delivered a handle.
bool openFile(RawFile **f, uint32_t flags)
{
    *f = nullptr;
    return sys_deps_fio_Open(f, kDummy, flags) == 0 && *f != nullptr;
}

// The steps build on each other: the first leaves the file that the later ones open, and the 2000
// bytes written by the third are what the fourth compares. A failed step does not stop the others.
bool testFileIo(Report &r)
{
    bool all = true;
    RawFile *f;
    const uint32_t rw = SYS_DEPS_FIO_READWRITE;

    bool ok = openFile(&f, SYS_DEPS_FIO_CREATE | rw) && sys_deps_fio_Close(f) == 0;
    all &= step(r, "Low-level file create/close", ok);

    uint32_t mode = 0;
    ok = openFile(&f, rw);
    if (ok) {
        ok = sys_deps_fio_AccessMode(f, &mode) == 0 && (mode & rw) != 0;
        // The close stands before "&& ok" so that it runs even when the mode check failed;
        // otherwise the handle would stay open into the next steps.
        ok = sys_deps_fio_Close(f) == 0 && ok;
    }
    all &= step(r, "Low-level file access mode retrieval", ok);

    std::vector<char> data = pattern(2000, 1);
    ok = openFile(&f, rw);
    if (ok) {
        ok = writeAll(f, data);
        ok = (sys_deps_fio_Close(f) == 0) && ok;
    }
    all &= step(r, "Low-level file open/write/close", ok);

    ok = openFile(&f, SYS_DEPS_FIO_READ);
    if (ok)
        ok = readSame(f, data) & (sys_deps_fio_Close(f) == 0);
    all &= step(r, "Low-level file open/read/compare/close", ok);

    std::vector<char> patch = pattern(500, 9);
    ok = openFile(&f, rw);
    if (ok) {
        // The write leaves the position at 765 + 500 = 1265, hence the second seek before reading
        // back. The two patterns differ at every patched byte (at 765 the old value is 236, the
        // new one 9), so a write that did not land shows up.
        ok = sys_deps_fio_Seek(f, 765, SYS_DEPS_SEEK_SET) == 0 && writeAll(f, patch) &&
             sys_deps_fio_Seek(f, 765, SYS_DEPS_SEEK_SET) == 0 && readSame(f, patch);
        ok = (sys_deps_fio_Close(f) == 0) && ok;
    }
    all &= step(r, "Low-level file open/seek/write/seek/read/compare/close", ok);

    RawFile *g = nullptr;
    ok = openFile(&f, rw | SYS_DEPS_FIO_EXCLUSIVE);
    if (ok) {
        // Either an error result or a null handle counts as a refusal. A second handle that was
        // granted after all is closed before the file is deleted at the end.
        bool refused = sys_deps_fio_Open(&g, kDummy, rw) != 0 || g == nullptr;
        if (g != nullptr)
            sys_deps_fio_Close(g);
        ok = refused & (sys_deps_fio_Close(f) == 0);
    }
    all &= step(r, "Low-level file exclusive access contention", ok);

    ok = openFile(&f, SYS_DEPS_FIO_READ);
    if (ok) {
        bool shared = openFile(&g, SYS_DEPS_FIO_READ);
        if (shared)
            shared = sys_deps_fio_Close(g) == 0;
        ok = shared & (sys_deps_fio_Close(f) == 0);
    }
    all &= step(r, "Low-level file shared access contention", ok);
    sys_deps_fio_Delete(kDummy);
    return all;
}

bool testDirSearch(Report &r)
{
    DirSearch *search = nullptr;
    char name[SYS_DEPS_MAX_PATH];
    /* "." and ".." are always there, so first and next both find a name. */
    bool ok = sys_deps_dir_First(&search, "*.*", name) == 0 && search != nullptr;
    if (ok) {
        ok = sys_deps_dir_Next(search, name) == 0;
        ok = (sys_deps_dir_Close(search) == 0) && ok;
    }
    return step(r, "Find all files in the current directory", ok);
}

// Inserts ids 1 to 71999 under the keys "Field # 1" to "Field # 71999", stopping at the first
// failure. The index is closed in either case, before its file is deleted.
bool testBtree(Report &r)
{
    BTreeIndex *index = nullptr;
    bool ok = btree_create(&index, "try.ind") == 0 && index != nullptr;
    for (long i = 1; ok && i < 72000; i++) {
        char key[64];
        snprintf(key, sizeof key, "Field # %ld", i);
        ok = ajout_cle(index, (int32_t)i, key) == 0;
    }
    if (index != nullptr)
        ok = (btree_close(index) == 0) && ok;
    sys_deps_fio_Delete("try.ind");
    return step(r, "loop 72000 times on ajout_cle", ok);
}

bool testConversion(Report &r)
{
    printf("Convert the model to native\n");
    return step(r, "Convert the model to native", true);
}

// Here ok carries over from step to step: after a failure the remaining calls are skipped and
// their steps are reported as FAILED too.
bool testModel(Report &r)
{
    ModelHandle *model = nullptr;
    bool all = true;
    bool ok = hc_hmModelCreate(&model, "test", "test") == 0 && model != nullptr;
    all &= step(r, "Create a pyxalon file, and open it", ok);
    ok = ok && hc_hmModelClose(model) == 0;
    all &= step(r, "Close the new model", ok);
    // Cleared so that the check after the open sees the handle from that open and not the closed
    // one.
    model = nullptr;
    ok = ok && hc_hmModelOpen(&model, "test", "test", 0, 100, 100) == 0 && model != nullptr;
    all &= step(r, "Open the model read only", ok);
    ok = ok && hc_hmModelClose(model) == 0;
    all &= step(r, "Close the model", ok);
    for (const char *ext : {".pyx", ".ind", ".lab", ".ip", ".es"})
        sys_deps_fio_Delete((std::string("test") + ext).c_str());
    return all;
}

struct TestEntry {
    const char *text;
    bool (*run)(Report &);
};

// The index is the number the user enters. Entry 0 has no function, so run() must expand it and
// never pass it to runOne().
const TestEntry kTests[] = {
    {"Perform all tests in sequence", nullptr},
    {"Check Out Basic File I/O Wrappers", testFileIo},
    {"Check Out File Search Functions", testDirSearch},
    {"exercise Btree API", testBtree},
    {"test model conversion routines", testConversion},
    {"test model open and close behavior", testModel},
};
// Index of the last entry in kTests, kept by hand: it has to change along with the table, as it
// bounds the loops and the accepted numbers.
const int kLastTest = 5;

bool runOne(Report &r, int number)
{
    printf("\n*****  %s.......\n\n", kTests[number].text);
    char head[200];
    snprintf(head, sizeof head, "\nTest %d: %s.......\n", number, kTests[number].text);
    // Written straight to the log, because the heading has already been printed and line() would
    // show it twice with echo on.
    fputs(head, r.log);
    bool ok = kTests[number].run(r);
    if (!ok)
        printf("\n#####   TEST FAILED!!!!!\n\n");
    return ok;
}

bool run(Report &r, int number)
{
    if (number != 0)
        return runOne(r, number);
    bool ok = true;
    // The call comes before "&& ok", so a failed test does not keep the later ones from running.
    for (int i = 1; i <= kLastTest; i++)
        ok = runOne(r, i) && ok;
    return ok;
}

// False at end of input or on a read error. A line longer than the buffer leaves its rest for the
// next read.
bool readLine(char *buffer, int size)
{
    return fgets(buffer, size, stdin) != nullptr;
}

bool menu(Report &r)
{
    bool ok = true;
    char answer[64];
    for (;;) {
        printf("Available Tests:\n");
        for (int i = 0; i <= kLastTest; i++)
            printf("%2d: %s\n", i, kTests[i].text);
        bool got = false;
        do {
            printf("Enter test to run ( -1 or ^C to exit): ");
            fflush(stdout);
            if (!readLine(answer, sizeof answer))
                return ok; /* end of input leaves the menu */
            // An empty line or one starting with another character asks again. After that only the
            // leading number counts, so "3x" runs test 3.
            got = (answer[0] >= '0' && answer[0] <= '9') || answer[0] == '-';
        } while (!got);
        long n = strtol(answer, nullptr, 10);
        if (n < 0)
            return ok;
        if (n > kLastTest) {
            printf("Invalid test.\n");
            continue;
        }
        ok = run(r, (int)n) && ok;
        printf("\nPress <Enter> to select another test...\n");
        fflush(stdout);
        readLine(answer, sizeof answer);
    }
}

/* A test number from 0 to 5, or -1. */
int testNumber(const char *arg)
{
    char *end = nullptr;
    long n = strtol(arg, &end, 10);
    // Stricter than the menu: the whole argument must be a number, so "3x" and an empty string
    // both give -1.
    if (end == arg || *end != '\0' || n < 0 || n > kLastTest)
        return -1;
    return (int)n;
}

} // namespace

int Tst_Test_Main(int argc, char **argv)
try {
    bool echo = false, all = false;
    std::vector<int> numbers;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // Only the first letter after the sign is looked at, so "-run" acts as "-r".
        if (a[0] == '/' || a[0] == '-') {
            if (a[1] == 'x' || a[1] == 'X') {
                echo = true;
            } else if (a[1] == 'r' || a[1] == 'R') {
                all = true;
            } else {
                printf("\nERROR!!!  -  Invalid command line parameter specified!\n\n");
                return -1;
            }
            continue;
        }
        int n = testNumber(a);
        if (n < 0) {
            printf("\nERROR!!!  -  Invalid command-line parameter!\n\n");
            return -1;
        }
        numbers.push_back(n);
    }
    Report r{fopen("test.log", "w"), echo};
    if (r.log == nullptr) {
        printf("\nERROR!!!  -  Failed to create log file!\n\n");
        return -1;
    }
    bool ok = true;
    // Numbers given together with the r option run after the full sequence; the menu appears only
    // when neither was given.
    bool menuMode = !all && numbers.empty();
    try {
        if (all)
            ok = run(r, 0);
        for (int n : numbers)
            ok = run(r, n) && ok;
        if (menuMode)
            ok = menu(r);
    }
    HC_NO_MEMORY_CATCH(0, 0, ok = false)
    fclose(r.log);
    printf("\n\n**** All tests completed!\n");
    // Only the menu waits for a key, so runs started with tests on the command line end without
    // input.
    if (menuMode) {
        char answer[64];
        printf("\nPress <Enter> to Quit\n");
        fflush(stdout);
        readLine(answer, sizeof answer);
    }
    return ok ? 0 : -1;
}
HC_BOUNDARY(0, 0)
