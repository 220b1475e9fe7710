// The grid window's sort and copy text.
#include "gwsort.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
// Sorts a grid's data rows on one column and builds the clipboard text of a selection, without
// needing a window. A sort reads the key column once into an array, decides from the texts how
// they compare, settles the direction, runs qsort over the array and hands the new row order to
// the grid. This state outlives the sort because the next one inverts its direction, and the
// comparison reads it directly because qsort passes no context.
GwSortState gw_state;

bool gw_all_of(std::string_view s, const char *allowed) {
  return s.find_first_not_of(allowed) == std::string_view::npos;
}

// Narrows the key kind by one more key text.
void gw_kind_step(std::string_view s, bool *integer, bool *real) {
  // The flags are cleared here and never set again, so the caller starts both as true; one "1.5"
  // rules out integer for the whole column. An empty text passes both tests.
  if (!gw_all_of(s, "0123456789"))
    *integer = false;
  if (!gw_all_of(s, "0123456789.-"))
    *real = false;
}
} // namespace

GwSortState &gw_sort_state() { return gw_state; }
void gw_sort_state_reset() { gw_state = GwSortState(); }

GwKeyKind gw_key_kind(const std::vector<std::vector<std::string>> &rows, size_t col) {
  bool integer = true, real = true;
  for (const auto &row : rows)
    gw_kind_step(col < row.size() ? std::string_view(row[col]) : std::string_view(), &integer, &real);
  return integer ? GW_KEY_INTEGER : real ? GW_KEY_REAL : GW_KEY_TEXT;
}

namespace {
// A data row's key as the comparison reads it: its text and, for number
// keys, the value atol or atof gives (taken once a row).
struct GwRowKey {
  const char *text;
  long whole;
  double real;
  GXROWCOL row;
};

int gw_compare_keys(const void *a, const void *b) {
  const auto *x = static_cast<const GwRowKey *>(a), *y = static_cast<const GwRowKey *>(b);
  int r = 0;
  switch (gw_state.kind) {
  case GW_KEY_INTEGER:
    r = x->whole < y->whole ? -1 : x->whole > y->whole ? 1 : 0;
    break;
  case GW_KEY_REAL:
    r = x->real < y->real ? -1 : x->real > y->real ? 1 : 0;
    break;
  case GW_KEY_TEXT:
    r = std::strcmp(x->text, y->text);
    break;
  }
  return gw_state.ascending ? r : -r;
}
} // namespace

GwSortResult gw_sort_grid(GxGridCore &grid, GXROWCOL column, long limit) {
  const GXROWCOL n = grid.GetRowCount(), m = grid.GetColCount();
  if (column == 0 || column > m)
    return GW_SORT_REFUSED;
  // A negative limit refuses any grid, and testing it first keeps the cast to unsigned from
  // turning it into a huge allowance.
  if (limit < 0 || static_cast<unsigned long>(n) > static_cast<unsigned long>(limit))
    return GW_SORT_TOO_MANY;
  if (n < 2)
    return GW_SORT_DONE;
  const bool was_read_only = grid.IsReadOnly();
  grid.SetReadOnly(false);
  // The key column's texts; every other cell travels with its row.
  std::vector<GwRowKey> keys(n);
  bool integer = true, real = true;
  for (GXROWCOL r = 1; r <= n; ++r) {
    const std::string_view v = grid.ValueRef(r, column); // followed by a NUL
    keys[r - 1] = {v.data(), 0, 0.0, r};
    gw_kind_step(v, &integer, &real);
  }
  // The shared state changes from here on, so a refused sort or one of fewer than two rows leaves
  // the direction for the next click as it was.
  gw_state.column = column;
  gw_state.kind = integer ? GW_KEY_INTEGER : real ? GW_KEY_REAL : GW_KEY_TEXT;
  for (auto &k : keys) {
    if (gw_state.kind == GW_KEY_INTEGER)
      k.whole = std::atol(k.text);
    else if (gw_state.kind == GW_KEY_REAL)
      k.real = std::atof(k.text);
  }
  // From ascending, the flag first becomes descending. Number keys 5, 3 in rows 1 and 2 then turn
  // it back to ascending, while 3, 5 leave it descending.
  gw_state.ascending = !gw_state.ascending;
  switch (gw_state.kind) {
  case GW_KEY_INTEGER:
    if (keys[0].whole > keys[1].whole)
      gw_state.ascending = true;
    break;
  case GW_KEY_REAL:
    if (keys[0].real > keys[1].real)
      gw_state.ascending = true;
    break;
  case GW_KEY_TEXT:
    if (std::strcmp(keys[0].text, keys[1].text) < 0)
      gw_state.ascending = false;
    break;
  }
  std::qsort(keys.data(), keys.size(), sizeof keys[0], gw_compare_keys);
  // Entry i is the old 1-based number of the row that goes to row i + 1: keys 30, 10, 20 sorted
  // ascending give 2, 3, 1.
  std::vector<GXROWCOL> order(n);
  for (GXROWCOL i = 0; i < n; ++i)
    order[i] = keys[i].row;
  grid.SetLockUpdate(true);
  grid.ReorderRows(order);
  grid.SetLockUpdate(false);
  grid.SetReadOnly(was_read_only);
  return GW_SORT_DONE;
}

std::string gw_too_many_rows_text(const std::string &format, long limit) {
  std::string out = format;
  size_t at = out.find("%1");
  if (at != std::string::npos)
    out.replace(at, 2, std::to_string(limit));
  return out;
}

std::string gw_copy_text(const GxGridCore &grid, const GxRangeList &ranges, size_t *block_size) {
  const GXROWCOL n = grid.GetRowCount(), m = grid.GetColCount();
  std::string out;
  size_t size = 1;
  for (GXROWCOL r = 0; r <= n; ++r) {
    bool any = false;
    // Counted for rows without a selected cell too, so the size can exceed the text: one selected
    // "ab" in a grid of two data rows gives 5 characters with the NUL, but a size of 1 + 3 + 3 =
    // 7.
    size += 1;
    for (GXROWCOL c = 0; c <= m; ++c) {
      if (grid.GetColWidth(c) <= 0 || !ranges.IsCellInList(r, c))
        continue;
      const std::string_view v = grid.ValueRef(r, c);
      out += v;
      out += '\t';
      size += v.size() + 1;
      any = true;
    }
    if (any)
      out += '\n';
  }
  out += '\0';
  if (block_size)
    *block_size = size;
  return out;
}
