// The grid window's sort and copy text.
#include "gwsort.h"

#include <cstdlib>
#include <cstring>

namespace {
GwSortState gw_state;

bool gw_all_of(const std::string &s, const char *allowed) {
  return s.find_first_not_of(allowed) == std::string::npos;
}

// The row comparison reads the shared state, as qsort gives it nothing else.
size_t gw_sort_col = 0;

int gw_compare_rows(const void *a, const void *b) {
  const std::string &ka = (*static_cast<const std::vector<std::string> *const *>(a))->at(gw_sort_col);
  const std::string &kb = (*static_cast<const std::vector<std::string> *const *>(b))->at(gw_sort_col);
  int r = 0;
  switch (gw_state.kind) {
  case GW_KEY_INTEGER: {
    long x = std::atol(ka.c_str()), y = std::atol(kb.c_str());
    r = x < y ? -1 : x > y ? 1 : 0;
    break;
  }
  case GW_KEY_REAL: {
    double x = std::atof(ka.c_str()), y = std::atof(kb.c_str());
    r = x < y ? -1 : x > y ? 1 : 0;
    break;
  }
  case GW_KEY_TEXT:
    r = std::strcmp(ka.c_str(), kb.c_str()); // unsigned bytes, like strcmp
    r = r < 0 ? -1 : r > 0 ? 1 : 0;
    break;
  }
  return gw_state.ascending ? r : -r;
}
} // namespace

GwSortState &gw_sort_state() { return gw_state; }
void gw_sort_state_reset() { gw_state = GwSortState(); }

GwKeyKind gw_key_kind(const std::vector<std::vector<std::string>> &rows, size_t col) {
  bool integer = true, real = true;
  for (const auto &row : rows) {
    const std::string &s = col < row.size() ? row[col] : std::string();
    if (!gw_all_of(s, "0123456789"))
      integer = false;
    if (!gw_all_of(s, "0123456789.-"))
      real = false;
  }
  return integer ? GW_KEY_INTEGER : real ? GW_KEY_REAL : GW_KEY_TEXT;
}

void gw_choose_direction(const std::vector<std::vector<std::string>> &rows, size_t col, unsigned column) {
  gw_state.column = column;
  gw_state.kind = gw_key_kind(rows, col);
  gw_state.ascending = !gw_state.ascending;
  if (rows.size() < 2)
    return;
  const char *a = rows[0][col].c_str(), *b = rows[1][col].c_str();
  switch (gw_state.kind) {
  case GW_KEY_INTEGER:
    if (std::atol(a) > std::atol(b))
      gw_state.ascending = true;
    break;
  case GW_KEY_REAL:
    if (std::atof(a) > std::atof(b))
      gw_state.ascending = true;
    break;
  case GW_KEY_TEXT:
    if (std::strcmp(a, b) < 0)
      gw_state.ascending = false;
    break;
  }
}

void gw_sort_rows(std::vector<std::vector<std::string>> &rows, size_t col) {
  std::vector<std::vector<std::string> *> order;
  order.reserve(rows.size());
  for (auto &r : rows)
    order.push_back(&r);
  gw_sort_col = col;
  std::qsort(order.data(), order.size(), sizeof order[0], gw_compare_rows);
  std::vector<std::vector<std::string>> sorted;
  sorted.reserve(rows.size());
  for (auto *r : order)
    sorted.push_back(std::move(*r));
  rows.swap(sorted);
}

GwSortResult gw_sort_grid(GxGridCore &grid, GXROWCOL column, long limit) {
  const GXROWCOL n = grid.GetRowCount(), m = grid.GetColCount();
  if (column == 0 || column > m)
    return GW_SORT_REFUSED;
  if (limit < 0 || static_cast<unsigned long>(n) > static_cast<unsigned long>(limit))
    return GW_SORT_TOO_MANY;
  if (n < 2)
    return GW_SORT_DONE;
  const bool was_read_only = grid.IsReadOnly();
  grid.SetReadOnly(false);
  std::vector<std::vector<std::string>> rows(n, std::vector<std::string>(m));
  for (GXROWCOL r = 1; r <= n; ++r)
    for (GXROWCOL c = 1; c <= m; ++c)
      rows[r - 1][c - 1] = grid.GetValueRowCol(r, c);
  gw_choose_direction(rows, column - 1, column);
  gw_sort_rows(rows, column - 1);
  grid.SetRowCount(0);
  grid.SetLockUpdate(true);
  grid.SetRowCount(n);
  for (GXROWCOL r = 1; r <= n; ++r)
    for (GXROWCOL c = 1; c <= m; ++c)
      grid.SetValueRange(GxRange::Cell(r, c), rows[r - 1][c - 1]);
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
    size += 1;
    for (GXROWCOL c = 0; c <= m; ++c) {
      if (grid.GetColWidth(c) <= 0 || !ranges.IsCellInList(r, c))
        continue;
      const std::string *v = grid.ValueRef(r, c);
      out += *v;
      out += '\t';
      size += v->size() + 1;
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
