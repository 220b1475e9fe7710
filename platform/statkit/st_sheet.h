// st_sheet: a work sheet read as observations, shared by the Excel and
// Lotus readers. The first row holds the variable names (an empty cell
// takes its column letter); each row below is an observation. A column is
// a number when all its cells are numbers, a date when all are dates,
// otherwise text (numbers and dates then read as their texts). Empty cells
// give no value and do not count in the column's kind.
#pragma once

#include <string>

#include "st_impl.h"

namespace st {

// One cell of a sheet as its reader sees it.
struct sheet_cell {
    enum { EMPTY = 0, NUMBER = 1, TEXT = 2, DATE = 4 };
    int type = EMPTY;
    double num = 0;   // number, or kit date
    std::string text; // text (UTF-8)
};

class sheet_input : public input {
public:
    int read() override;

protected:
    // Called by the reader's open() once its cells can be asked for: sets
    // the variables and the observation count. 0, or -1 with error set.
    int lay_out(unsigned rows, unsigned cols);
    // The cell at (row, col), both from 0.
    virtual void get(unsigned row, unsigned col, sheet_cell &out) = 0;

private:
    unsigned rows_ = 0;
    unsigned next_ = 1;
    std::vector<cell> cells_;
    std::vector<std::string> texts_;
    sheet_cell scratch_;
};

// The text of a number as a sheet shows it in a text column.
std::string sheet_number_text(double x);

} // namespace st
