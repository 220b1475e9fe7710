// st_impl: what the kit's contexts (statkit.cpp) ask of the format
// readers and writers behind them. Not for callers of the kit.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace st {

struct var {
    std::string name;
    int kind = 0; // ST_ITYPE_*
    // A number of the file with value labels, read as text: each value its
    // label, or the text of its number where it has none.
    bool labelled = false;
    // For a labelled number: each label with its smallest code.
    std::map<std::string, double> codes;
    int measure = 0; // ST_MEASURE_*: the level the file declares
};

// One value of the observation just read. A text lies in storage of the
// reader, valid until its next read().
struct cell {
    bool has = false;
    double num = 0;            // number or kit date
    const char *text = nullptr; // text
};

class input {
public:
    virtual ~input() = default;
    // Opens the file; 0, or -1 with error set.
    virtual int open(const std::string &path) = 0;
    // Ready to read; 0, or -1 with error set.
    virtual int begin() { return 0; }
    // 0 when row holds the next observation, 1 at the end, -1 on failure.
    virtual int read() = 0;

    std::vector<var> vars;
    long records = -1;           // -1: not known
    int weight = -1;             // the variable that weights the cases, -1: none
    const cell *row = nullptr;   // vars.size() cells after a successful read
    std::string error;
};

struct out_var {
    std::string name;
    int kind = 0;
    int width = 0;
    int decimals = 0;
};
struct out_cell {
    bool has = false;
    double num = 0;
    std::string text;
};

class output {
public:
    virtual ~output() = default;
    // Creates the file; 0, or -1 with error set (no file left behind).
    virtual int open(const std::string &path, const std::vector<out_var> &vars) = 0;
    // 0, or -1 with error set.
    virtual int write(const std::vector<out_cell> &row) = 0;
    // Completes the file; 0, or -1 with error set and the file removed.
    virtual int close() = 0;
    // Stops without completing the file and removes it.
    virtual void abandon() = 0;
    std::string error;
};

// Readers and writers by format code (NULL when the code has none). A
// reader of the libraries (SPSS, Stata, SAS, Excel) goes in a process of
// its own where the reader program is found (st_child.cpp); the local one
// reads in this process.
std::unique_ptr<input> make_input(int format);
std::unique_ptr<input> make_local_input(int format);
// A reader in a process of its own; NULL when no reader program is found.
std::unique_ptr<input> make_child_input(int format);
std::unique_ptr<output> make_output(int format);

std::unique_ptr<input> make_readstat_input(int format);
std::unique_ptr<input> make_xls_input();
std::unique_ptr<input> make_lotus_input();
std::unique_ptr<output> make_sas_output();
std::unique_ptr<output> make_biff_output();

// "" when an .xls file's container and records are sound enough for
// libfreexl to read, else what is wrong (st_xlscheck.cpp).
std::string xls_check(const std::string &path);

// Calendar helpers: days of a Gregorian date counted from 30 Dec 1899 (the
// kit's day 0), and back.
long days_from_ymd(long y, int m, int d);
void ymd_from_days(long days, long *y, int *m, int *d);

// Text helpers.
// The bytes as UTF-8: kept when they already are, else read as Latin-1.
std::string utf8_of(const std::string &bytes);
// The column letters of a 0-based column: A, B, ..., Z, AA, ...
std::string column_letters(unsigned col);

} // namespace st
