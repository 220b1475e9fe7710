// viewrows: the plain parts of the data viewer and the diagnostics list.
// The viewer's rows: how many records a node shows, the walk that maps row
// numbers to data-set records (honouring the tree's partition sample) with
// its cache, and the text of a cell as values or as group labels. The
// diagnostics list: its rows kept in descending size (then count) with the
// total, and its cell texts.
#pragma once

#include "qz_row.h"

struct qzi;
struct qzt;

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Rows the viewer shows for a node: categorical target, the total of the
// class counts (less group 0 when the target's map hides it); continuous
// target, the node's count; no statistics, 0.
long view_row_count(const qzt *node);

// Record i is outside the tree's sample (mode 1 skips set bits, mode 2
// clear ones; a tree without sample keeps every record).
bool view_record_skipped(const qzi *info, long record);

// The row cache of a node: record index per row (-1 while unknown).
struct view_rows {
    qzt *node = nullptr;
    std::vector<long> records;
    long next_record = 0; // first record not yet walked
    long known = 0;       // rows 0..known-1 are cached
};

void view_rows_reset(view_rows *rows, qzt *node, long count);
// The record index of row r, walking forward from the last cached row;
// -1 when the walk ends first (reading fails or the data run out).
long view_row_record(view_rows *rows, long r);

// The text of column c (0 the row number) of row r whose record was read
// into row; labels: group labels instead of values. "?uhoh?" when there is
// no text.
std::string view_cell_text(qzt *node, const qz_row *row, long r, int c, int labels);

// Diagnostics list.
struct diag_row {
    long user = 0;
    std::string name;
    long base = 0;
    long count = 0;
    long size = 0;
    int flag = 0;
};

struct diag_rows {
    std::vector<diag_row> rows; // descending size, then descending count
    long total = 0;
};

// Inserts the row, or updates the row of that name (base, count, size,
// flag), moving it to its place; the total changes by the difference. The
// row's position is returned and its user value copied back into row.
size_t diag_rows_put(diag_rows *list, diag_row *row);
void diag_rows_clear(diag_rows *list);
// The text of a cell (row = rows.size() is the total line, labelled so);
// "?uhoh?" for a cell outside the list. yes / no: the flag's texts.
std::string diag_cell_text(const diag_rows *list, size_t row, int column, const char *total_label,
                           const char *yes, const char *no);
// The size column: "%ld " up to 9999 bytes, else "%ldk" of whole KiB up.
std::string diag_size_text(long size);
