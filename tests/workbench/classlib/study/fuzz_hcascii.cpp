// Delimited text from outside: any bytes are guessed at and read without
// harm, and the rows read, written again by this source, read back the
// same (every value, whatever it holds).
// fuzz-runs: 4000
#include "hcascii.h"

#include "../../../support/files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The scratch folder of this process, removed at exit.
char g_ascDir[64];

// Builds the folder path on the first call and returns the same one afterwards, since a non-empty
// g_ascDir marks the work as done. The path ends in a slash, so callers append a bare file name.
std::string asc_dir()
{
    if (!g_ascDir[0]) {
        snprintf(g_ascDir, sizeof g_ascDir, "%s/fuzz_hcascii_%ld/", test_support::scratch_root(),
                 static_cast<long>(getpid()));
        mkdir(g_ascDir, 0700);
        // rmdir removes only an empty folder, so both files are unlinked first.
        atexit([] {
            for (const char *name : {"in.txt", "out.txt"}) {
                std::string file = std::string(g_ascDir) + name;
                unlink(file.c_str());
            }
            rmdir(g_ascDir);
        });
    }
    return g_ascDir;
}

using AscRows = std::vector<std::vector<std::string>>;

AscRows asc_read(HCAsciiDsr &dsr)
{
    AscRows rows;
    HCAsciiAccessor cursor(&dsr);
    if (cursor.open(HCAccessor::Read) != 0)
        return rows;
    HCStringArray row;
    while (cursor.getNextRow(row) == 0) {
        rows.emplace_back();
        for (unsigned i = 0; i < row.length(); ++i)
            rows.back().push_back(row(i).str());
    }
    // The loop stops on any nonzero result; atEnd tells a finished read from one that broke off
    // midway, which aborts.
    if (!cursor.atEnd())
        abort();
    return rows;
}

// Fills short rows with empty strings and never cuts long ones, so a surplus value still shows up
// in the final comparison.
void asc_pad(AscRows &rows, size_t n)
{
    for (auto &r : rows)
        if (r.size() < n)
            r.resize(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string dir = asc_dir();
    {
        // The block closes the stream, so the bytes are flushed before the file is read.
        std::ofstream out(dir + "in.txt", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    HCAsciiDsr guess(dir.c_str(), "in.txt", "", 1);
    HCColumnList cols;
    guess.getColumns(cols, 0);
    RWCString sep;
    guess.guessSeparator(sep);
    // An empty guess is accepted. The guess is only checked here: the read below uses a comma
    // whatever it says.
    if (sep.length() > 1)
        abort();

    HCAsciiDsr in(dir.c_str(), "in.txt", ",", 0);
    AscRows rows = asc_read(in);
    // Starting at 1 gives the output table a column even when no row was read. Rows of 1 and 3
    // values give n = 3, columns c0 to c2, and two empty strings added to the first row.
    size_t n = 1;
    for (const auto &r : rows)
        n = r.size() > n ? r.size() : n;
    asc_pad(rows, n);

    HCAsciiDsr out(dir.c_str(), "out.txt", ",", 1);
    HCColumnList names;
    for (size_t i = 0; i < n; ++i)
        names.insert(new HCColumn(("c" + std::to_string(i)).c_str()));
    if (out.createWithColumns(names) != 0)
        abort();
    {
        // The insert cursor is destroyed at the end of this block, before out.txt is read back.
        HCAsciiAccessor cursor(&out);
        if (cursor.open(HCAccessor::Insert) != 0)
            abort();
        for (const auto &r : rows) {
            HCStringArray row(static_cast<unsigned>(r.size()));
            for (unsigned i = 0; i < r.size(); ++i)
                row(i) = RWCString(r[i]);
            if (cursor.executeInsert(row) != 0)
                abort();
        }
    }
    HCAsciiDsr back(dir.c_str(), "out.txt", ",", 1);
    AscRows again = asc_read(back);
    asc_pad(again, n);
    // Compares row count, order and each value.
    if (again != rows)
        abort();
    return 0;
}
