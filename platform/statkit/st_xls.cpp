// st_xls: Excel work sheets (.xls, BIFF 2 to 8) read through libfreexl:
// the first sheet of the workbook, laid out by st_sheet. libfreexl holds
// the sheet's cells in memory while it is open. The file is checked first
// (st_xlscheck.cpp): libfreexl trusts lengths it reads.
#include <freexl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "st_sheet.h"

namespace st {
namespace {

// Codes without a case of their own share the general message, so every failure gives a text for
// error.
const char *freexl_text(int rc)
{
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
        return "The file cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY:
        return "Out of memory";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return "Not an Excel file (no compound file header)";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return "The file holds no workbook";
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
        return "The workbook has no sheet";
    case FREEXL_CRAFTED_FILE:
        return "The file is damaged (rejected as crafted)";
    default:
        return "The Excel file is damaged or not supported";
    }
}

// Days from 30 Dec 1899 of a "YYYY-MM-DD..." text; false when it is none.
bool parse_date(const char *text, double *days)
{
    int y = 0, m = 0, d = 0;
    if (text == nullptr || sscanf(text, "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    *days = (double)days_from_ymd(y, m, d);
    // The time is looked for after the ten characters of the date, and the date stands alone if
    // there is none. "2024-03-01 06:00:00" adds 21600 / 86400 = 0.25 of a day.
    int hh = 0, mm = 0, ss = 0;
    if (strlen(text) > 10 && sscanf(text + 10, " %d:%d:%d", &hh, &mm, &ss) == 3)
        *days += (hh * 3600 + mm * 60 + ss) / 86400.0;
    return true;
}

// Owns the libfreexl handle from a successful freexl_open until destruction. The handle must stay
// open that long because get() asks the library for each cell, first while lay_out() names and
// types the columns and again for every read().
class xls_input : public sheet_input {
public:
    ~xls_input() override
    {
        if (handle_ != nullptr)
            freexl_close(handle_);
    }
    int open(const std::string &path) override
    {
        // This has to come before freexl_open, which would otherwise be the first to parse the
        // file's lengths.
        std::string damage = xls_check(path);
        if (!damage.empty()) {
            error = damage;
            return -1;
        }
        int rc = freexl_open(path.c_str(), &handle_);
        if (rc != FREEXL_OK) {
            error = freexl_text(rc);
            if (handle_ != nullptr)
                freexl_close(handle_);
            // Cleared so that the destructor does not close the handle a second time. The failures
            // further down return with it still set and leave the closing to the destructor.
            handle_ = nullptr;
            return -1;
        }
        unsigned int sheets = 0;
        rc = freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &sheets);
        if (rc != FREEXL_OK || sheets == 0) {
            // A failed query and a count of zero get the same message, as rc may be FREEXL_OK in
            // the second case.
            error = freexl_text(FREEXL_BIFF_ILLEGAL_SHEET_INDEX);
            return -1;
        }
        rc = freexl_select_active_worksheet(handle_, 0);
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (rc == FREEXL_OK)
            rc = freexl_worksheet_dimensions(handle_, &rows, &cols);
        if (rc != FREEXL_OK) {
            error = freexl_text(rc);
            return -1;
        }
        // Every column index later passed to get() is below cols, an unsigned short, so the cast
        // there loses nothing.
        return lay_out(rows, cols);
    }

protected:
    void get(unsigned row, unsigned col, sheet_cell &out) override
    {
        // The caller reuses one cell for all calls, so the type and text are reset first; each
        // path that finds no usable value then leaves the cell empty. The number is not reset and
        // means something only when the type is NUMBER or DATE.
        out.type = sheet_cell::EMPTY;
        out.text.clear();
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle_, row, (unsigned short)col, &v) != FREEXL_OK)
            return;
        switch (v.type) {
        case FREEXL_CELL_INT:
            out.type = sheet_cell::NUMBER;
            out.num = v.value.int_value;
            break;
        case FREEXL_CELL_DOUBLE:
            out.type = sheet_cell::NUMBER;
            out.num = v.value.double_value;
            break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            // An empty string counts as an empty cell, so it does not turn a column of numbers
            // into text.
            if (v.value.text_value != nullptr && v.value.text_value[0] != '\0') {
                out.type = sheet_cell::TEXT;
                out.text = v.value.text_value;
            }
            break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
            // A date text that cannot be parsed leaves the cell empty.
            if (parse_date(v.value.text_value, &out.num))
                out.type = sheet_cell::DATE;
            break;
        // A time without a date becomes a fraction of a day, 18:00:00 giving 64800 / 86400 = 0.75.
        // It is typed as a number, so a column that mixes dates and times reads as text.
        case FREEXL_CELL_TIME: {
            int hh = 0, mm = 0, ss = 0;
            if (v.value.text_value != nullptr && sscanf(v.value.text_value, "%d:%d:%d", &hh, &mm, &ss) == 3) {
                out.type = sheet_cell::NUMBER;
                out.num = (hh * 3600 + mm * 60 + ss) / 86400.0;
            }
            break;
        }
        default:
            break;
        }
    }

private:
    const void *handle_ = nullptr;
};

} // namespace

std::unique_ptr<input> make_xls_input()
{
    return std::make_unique<xls_input>();
}

} // namespace st
