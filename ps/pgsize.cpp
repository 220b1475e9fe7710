// pgsize: the paper table: name, portrait width and height in 1/7200 inch
// and the Win32 paper-size code of a device mode. The custom size has no
// row (row PRT_CUSTOM); each code 1..41 belongs to exactly one row.
#include "prt_job.h"

// The row number is what a job stores as its paper, so the order is fixed: PRT_LETTER (35) must
// stay the "Letter" row, and PRT_PAPERS must match the row count. Letter is 8.5 * 7200 = 61200 by
// 11 * 7200 = 79200. Some rows, such as Ledger, are wider than high, so don't assume width is the
// smaller.
const prt_paper prt_papers[PRT_PAPERS] = {
    {"10 by 14 inch sheet", 72000, 100800, 16},
    {"11 by 17 inch sheet", 79200, 122400, 17},
    {"A3", 84188, 119055, 8},
    {"A4", 59527, 84188, 9},
    {"A4 Small", 59527, 84188, 10},
    {"A5", 41952, 59527, 11},
    {"B4", 72900, 103200, 12},
    {"B5", 51590, 72850, 13},
    {"C Sheet", 122400, 158400, 24},
    {"D Sheet", 158400, 244800, 25},
    {"#10 Envelope", 29700, 68400, 20},
    {"#11 Envelope", 32400, 74700, 21},
    {"#12 Envelope", 34200, 79200, 22},
    {"#14 Envelope", 36000, 82800, 23},
    {"#9 Envelope", 27900, 63900, 19},
    {"B4 Envelope", 70866, 100062, 33},
    {"B5 Envelope", 49889, 70866, 34},
    {"B6 Envelope", 49889, 35433, 35},
    {"C3 Envelope", 91842, 129826, 29},
    {"C4 Envelope", 64913, 91842, 30},
    {"C5 Envelope", 45921, 64913, 28},
    {"C6 Envelope", 32314, 45921, 31},
    {"C65 Envelope", 32314, 64913, 32},
    {"DL Envelope", 31181, 62362, 27},
    {"Italy Envelope", 31181, 65196, 36},
    {"Monarch Envelope", 27900, 54000, 37},
    {"6 3/4 Envelope", 26100, 46800, 38},
    {"E Sheet", 244800, 316800, 26},
    {"Executive", 54000, 72000, 7},
    {"German Legal Fanfold", 61200, 93600, 41},
    {"German Std Fanfold", 61200, 86400, 40},
    {"US Std Fanfold", 107100, 79200, 39},
    {"Folio", 61200, 93600, 14},
    {"Ledger", 122400, 79200, 4},
    {"Legal", 61200, 100800, 5},
    {"Letter", 61200, 79200, 1},
    {"Letter Small", 61200, 79200, 2},
    {"Note", 61200, 79200, 18},
    {"Quarto", 60944, 77952, 15},
    {"Statement", 39600, 61200, 6},
    {"Tabloid", 79200, 122400, 3},
};

// Code 9 gives row 3, A4. The result for an unlisted code, PRT_CUSTOM, equals PRT_PAPERS and lies
// one past the last row, so test for it before indexing the table.
int prt_paper_of_code(int code)
{
    for (int i = 0; i < PRT_PAPERS; ++i)
        if (prt_papers[i].code == code)
            return i;
    return PRT_CUSTOM;
}

// Either pointer may be null when only one length is wanted. Row 41 or a negative row gives -1.
void prt_paper_size(int row, int *width, int *height)
{
    const bool listed = row >= 0 && row < PRT_PAPERS;
    if (width)
        *width = listed ? prt_papers[row].width : -1;
    if (height)
        *height = listed ? prt_papers[row].height : -1;
}
