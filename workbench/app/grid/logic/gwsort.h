/* gwsort.h - what the workbench's grid window does to a grid's data
 * without a window: the header-click sort with its process-wide state, and
 * the clipboard text of a selection.
 *
 * Owns: the key kind of a column, the shared sort column, key kind and
 * direction, the sort of the data rows (qsort over the key texts, the rows
 * put in their new order under the grid's bulk-update lock), and the
 * tab-separated copy text. Does not own: messages, the clipboard, redrawing (gridwnd.h).
 */
#ifndef GWSORT_H
#define GWSORT_H

#include "gxcore.h"

#include <string>
#include <vector>

enum GwKeyKind { GW_KEY_INTEGER = 0, GW_KEY_REAL, GW_KEY_TEXT };

/* The sort state every grid window shares: column (1-based), key kind and
 * direction (true ascending). Start-up: column 1, integer, ascending. */
struct GwSortState {
  unsigned column = 1;
  GwKeyKind kind = GW_KEY_INTEGER;
  bool ascending = true;
};
GwSortState &gw_sort_state();
/* Back to the start-up state (a program's start; tests that need it). */
void gw_sort_state_reset();

/* The kind of keys in column col of the rows: integer when every text is
 * decimal digits only (empty counts), else real when every text holds only
 * digits, "." and "-", else text. */
GwKeyKind gw_key_kind(const std::vector<std::vector<std::string>> &rows, size_t col);

enum GwSortResult {
  GW_SORT_REFUSED = 0,  /* column 0 or beyond the columns: nothing changes */
  GW_SORT_DONE = 1,     /* sorted, or fewer than two rows */
  GW_SORT_TOO_MANY = 2  /* more data rows than the limit: nothing changes */
};
/* The header-click sort of grid on column (1-based), with at most limit
 * data rows. Direction: the shared flag inverted, then set from the first
 * two rows as they stand (number keys: row 1 above row 2 makes it
 * ascending; text keys: row 1 below row 2 makes it descending). A
 * read-only grid is writable during the sort and read-only again after it.
 * Formats of single data cells are not carried over. */
GwSortResult gw_sort_grid(GxGridCore &grid, GXROWCOL column, long limit);

/* The message of a refused sort: "%1" of the text replaced by the limit. */
std::string gw_too_many_rows_text(const std::string &format, long limit);

/* The clipboard text of the selected cells: for rows 0..N, each selected
 * cell of a shown column (width above 0) followed by a TAB, a line feed
 * after a row with such cells, a NUL at the end (included in the result).
 * *block_size gets the size of the block to hold it: each cell's length + 1,
 * 1 per row, 1. */
std::string gw_copy_text(const GxGridCore &grid, const GxRangeList &ranges, size_t *block_size = nullptr);

#endif
