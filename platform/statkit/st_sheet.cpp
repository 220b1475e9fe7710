// st_sheet: work sheets as observations (see st_sheet.h).
#include "st_sheet.h"

#include <cmath>
#include <cstdio>

#include "statkit.h"

namespace st {

std::string sheet_number_text(double x)
{
    char buf[40];
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 reads as 0.3, and a whole
    // number such as 12 gets no decimal point.
    snprintf(buf, sizeof buf, "%.15g", x);
    return buf;
}

namespace {

std::string date_text(double days)
{
    // A date beyond any calendar (a damaged cell) stays its number.
    if (!(days > -1e8 && days < 1e8)) {
        // NaN lands here too, since it fails both comparisons; the bounds also keep the cast to
        // long below in range.
        char number[40];
        snprintf(number, sizeof number, "%.15g", days);
        return number;
    }
    long y = 0;
    int m = 0, d = 0;
    // Rounding down drops the time of day and keeps days before the epoch right: -0.25 belongs to
    // day -1, where truncation would give day 0.
    ymd_from_days((long)std::floor(days), &y, &m, &d);
    char buf[40];
    snprintf(buf, sizeof buf, "%04ld-%02d-%02d", y, m, d);
    return buf;
}

std::string cell_text(const sheet_cell &c)
{
    switch (c.type) {
    case sheet_cell::NUMBER:
        return sheet_number_text(c.num);
    case sheet_cell::DATE:
        return date_text(c.num);
    case sheet_cell::TEXT:
        return c.text;
    default:
        return "";
    }
}

} // namespace

int sheet_input::lay_out(unsigned rows, unsigned cols)
{
    if (rows == 0 || cols == 0) {
        records = 0; // no variables: the caller says so
        return 0;
    }
    vars.assign(cols, var{});
    std::vector<int> seen(cols, 0);
    for (unsigned c = 0; c < cols; c++) {
        get(0, c, scratch_);
        std::string name = cell_text(scratch_);
        vars[c].name = name.empty() ? column_letters(c) : name;
    }
    for (unsigned r = 1; r < rows; r++) {
        for (unsigned c = 0; c < cols; c++) {
            get(r, c, scratch_);
            // The types are distinct bits, so the OR records which kinds a column holds: numbers
            // and dates together give 1 | 4 = 5, which ends as text below.
            seen[c] |= scratch_.type;
        }
    }
    for (unsigned c = 0; c < cols; c++) {
        int s = seen[c];
        // A column with no values has s == 0 and becomes a number.
        vars[c].kind = s == sheet_cell::DATE ? ST_ITYPE_DATE
                       : (s & ~sheet_cell::NUMBER) == 0 ? ST_ITYPE_NUMBER
                                                          : ST_ITYPE_STRING;
    }
    rows_ = rows;
    next_ = 1;
    records = rows - 1;
    cells_.assign(cols, cell{});
    // One string per column, because read() hands out c_str() pointers into them; they hold only
    // until the next read().
    texts_.assign(cols, std::string());
    return 0;
}

int sheet_input::read()
{
    if (next_ >= rows_) {
        row = nullptr;
        return 1;
    }
    for (size_t c = 0; c < vars.size(); c++) {
        get(next_, (unsigned)c, scratch_);
        cell &out = cells_[c];
        // Without this reset an empty cell would keep the previous row's value.
        out = cell{};
        if (scratch_.type == sheet_cell::EMPTY)
            continue;
        out.has = true;
        if (vars[c].kind == ST_ITYPE_STRING) {
            texts_[c] = cell_text(scratch_);
            out.text = texts_[c].c_str();
        } else {
            out.num = scratch_.num;
        }
    }
    next_++;
    row = cells_.data();
    return 0;
}

} // namespace st
