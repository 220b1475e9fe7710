// The grid control's model: ranges, styles, cells, switches, selection,
// print properties, header/footer tokens and pagination.
#include "gxcore.h"

#include <algorithm>
#include <clocale>

// ---- ranges -----------------------------------------------------------------------------------

GxRange GxRange::Cells(GXROWCOL top, GXROWCOL left, GXROWCOL bottom, GXROWCOL right) {
  // Sorts the corners so that top <= bottom and left <= right, whichever way the caller gives
  // them: corners 5,4 and 2,7 become rows 2 to 5 and columns 4 to 7.
  GxRange r;
  r.top = std::min(top, bottom);
  r.bottom = std::max(top, bottom);
  r.left = std::min(left, right);
  r.right = std::max(left, right);
  r.kind = GX_RANGE_CELLS;
  return r;
}

GxRange GxRange::Rows(GXROWCOL top, GXROWCOL bottom) {
  GxRange r = Cells(top, 0, bottom, 0);
  r.kind = GX_RANGE_ROWS;
  return r;
}

GxRange GxRange::Cols(GXROWCOL left, GXROWCOL right) {
  GxRange r = Cells(0, left, 0, right);
  r.kind = GX_RANGE_COLS;
  return r;
}

GxRange GxRange::Table() {
  GxRange r;
  r.kind = GX_RANGE_TABLE;
  return r;
}

// Turns a range of whichever kind into plain cell coordinates that fit a grid of the given size.
// Rows, columns and table ranges start at index 0 on their open side, so they take in the header
// cells. A range starting past the last row or column gives false and leaves *out untouched.
bool GxRange::Bound(GXROWCOL rows, GXROWCOL cols, GxRange *out) const {
  GxRange b;
  switch (kind) {
  case GX_RANGE_CELLS:
    // When top lies beyond rows, Cells would swap the clipped corners into a range that looks
    // valid; the test that follows discards that result.
    b = Cells(top, left, std::min(bottom, rows), std::min(right, cols));
    if (top > rows || left > cols)
      return false;
    break;
  case GX_RANGE_ROWS:
    if (top > rows)
      return false;
    b = Cells(top, 0, std::min(bottom, rows), cols);
    break;
  case GX_RANGE_COLS:
    if (left > cols)
      return false;
    b = Cells(0, left, rows, std::min(right, cols));
    break;
  case GX_RANGE_TABLE:
    b = Cells(0, 0, rows, cols);
    break;
  }
  *out = b;
  return true;
}

bool GxRange::Contains(GXROWCOL row, GXROWCOL col) const {
  switch (kind) {
  case GX_RANGE_CELLS:
    return row >= top && row <= bottom && col >= left && col <= right;
  case GX_RANGE_ROWS:
    return row >= top && row <= bottom;
  case GX_RANGE_COLS:
    return col >= left && col <= right;
  case GX_RANGE_TABLE:
    return true;
  }
  return false;
}

// Drops every entry equal to r as a whole. A range that merely overlaps r stays in the list.
bool GxRangeList::Remove(const GxRange &r) {
  auto it = std::remove(ranges_.begin(), ranges_.end(), r);
  bool found = it != ranges_.end();
  ranges_.erase(it, ranges_.end());
  return found;
}

bool GxRangeList::IsCellInList(GXROWCOL row, GXROWCOL col) const {
  for (const GxRange &r : ranges_)
    if (r.Contains(row, col))
      return true;
  return false;
}

bool GxRangeList::FirstCell(size_t i, GXROWCOL rows, GXROWCOL cols, GXROWCOL *row, GXROWCOL *col) const {
  GxRange b;
  if (i >= ranges_.size() || !ranges_[i].Bound(rows, cols, &b))
    return false;
  *row = b.top;
  *col = b.left;
  return true;
}

// Steps row by row, left to right: from 1,1 in a two by two block to 1,2, then 2,1, then 2,2, then
// false. The position must already lie inside the clipped range, normally from FirstCell. On false
// the position is unchanged.
bool GxRangeList::NextCell(size_t i, GXROWCOL rows, GXROWCOL cols, GXROWCOL *row, GXROWCOL *col) const {
  GxRange b;
  if (i >= ranges_.size() || !ranges_[i].Bound(rows, cols, &b))
    return false;
  if (*row < b.top || *row > b.bottom || *col < b.left || *col > b.right)
    return false;
  if (*col < b.right) {
    ++*col;
    return true;
  }
  if (*row < b.bottom) {
    ++*row;
    *col = b.left;
    return true;
  }
  return false;
}

// ---- styles -----------------------------------------------------------------------------------

GxStyle &GxStyle::Free() {
  *this = GxStyle();
  return *this;
}
// Each setter also marks its attribute in set_, which is how ChangeStyle tells a value that was
// set, even an empty one, from one never given.
GxStyle &GxStyle::SetValue(const std::string &v) {
  value_ = v;
  set_ |= HAS_VALUE;
  return *this;
}
GxStyle &GxStyle::SetFaceName(const std::string &face) {
  face_ = face;
  set_ |= HAS_FACE;
  return *this;
}
GxStyle &GxStyle::SetPoints(int points) {
  points_ = std::clamp(points, 1, 200);
  set_ |= HAS_POINTS;
  return *this;
}
GxStyle &GxStyle::SetWeight(int weight) {
  weight_ = std::clamp(weight, 100, 900);
  set_ |= HAS_WEIGHT;
  return *this;
}
GxStyle &GxStyle::SetTextColor(uint32_t c) {
  text_colour_ = c;
  set_ |= HAS_TEXT_COLOUR;
  return *this;
}
GxStyle &GxStyle::SetInterior(uint32_t c) {
  interior_ = c;
  set_ |= HAS_INTERIOR;
  return *this;
}
GxStyle &GxStyle::SetReadOnly(bool ro) {
  read_only_ = ro;
  set_ |= HAS_READ_ONLY;
  return *this;
}
GxStyle &GxStyle::SetControl(GxControl c) {
  control_ = c;
  set_ |= HAS_CONTROL;
  return *this;
}
GxStyle &GxStyle::SetChoiceList(const std::string &choices) {
  choices_ = choices;
  set_ |= HAS_CHOICES;
  return *this;
}
GxStyle &GxStyle::SetHorizontalAlignment(GxHAlign a) {
  halign_ = a;
  set_ |= HAS_HALIGN;
  return *this;
}
GxStyle &GxStyle::SetVerticalAlignment(GxVAlign a) {
  valign_ = a;
  set_ |= HAS_VALIGN;
  return *this;
}
GxStyle &GxStyle::SetBorder(GxSide side, int width) {
  if (side >= GX_SIDE_LEFT && side <= GX_SIDE_BOTTOM)
    borders_[side] = std::clamp(width, 0, 16);
  set_ |= HAS_BORDERS;
  return *this;
}

// Splits the newline-separated list and drops empty entries, so "a\n\nb\n" gives a and b.
std::vector<std::string> GxStyle::GetChoices() const {
  std::vector<std::string> out;
  size_t start = 0;
  // With <= the last entry is handled without a trailing newline; start then becomes size + 1,
  // which ends the loop.
  while (start <= choices_.size()) {
    size_t nl = choices_.find('\n', start);
    if (nl == std::string::npos)
      nl = choices_.size();
    if (nl > start)
      out.push_back(choices_.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// Lays o over this style: only attributes marked in o replace those here, so the order of
// successive calls decides which layer wins.
void GxStyle::ChangeStyle(const GxStyle &o) {
  if (o.Has(HAS_VALUE))
    value_ = o.value_;
  if (o.Has(HAS_FACE))
    face_ = o.face_;
  if (o.Has(HAS_POINTS))
    points_ = o.points_;
  if (o.Has(HAS_WEIGHT))
    weight_ = o.weight_;
  if (o.Has(HAS_TEXT_COLOUR))
    text_colour_ = o.text_colour_;
  if (o.Has(HAS_INTERIOR))
    interior_ = o.interior_;
  if (o.Has(HAS_READ_ONLY))
    read_only_ = o.read_only_;
  if (o.Has(HAS_CONTROL))
    control_ = o.control_;
  if (o.Has(HAS_CHOICES))
    choices_ = o.choices_;
  if (o.Has(HAS_HALIGN))
    halign_ = o.halign_;
  if (o.Has(HAS_VALIGN))
    valign_ = o.valign_;
  // Borders do not follow the last layer: the wider one wins on each side. With 2 below and 1 in o
  // the result is 2, so a later layer cannot thin or remove a border.
  if (o.Has(HAS_BORDERS))
    for (int i = 0; i < 4; ++i)
      borders_[i] = std::max(borders_[i], o.borders_[i]);
  set_ |= o.set_;
}

// ---- print properties and tokens -----------------------------------------------------------------

GxHeaderLine &GxPrintProps::HeaderLine(size_t index) {
  if (header.size() <= index)
    header.resize(index + 1);
  return header[index];
}

GxHeaderLine &GxPrintProps::FooterLine(size_t index) {
  if (footer.size() <= index)
    footer.resize(index + 1);
  return footer[index];
}

// Replaces $p by the page number, $$ by a single dollar, $d by the date in the locale's form and
// $d{format} by the date in that strftime format. An unknown token or a dollar at the end of the
// text is copied as it stands.
std::string gx_expand_tokens(const std::string &text, unsigned page, const struct tm &when) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch != '$' || i + 1 >= text.size()) {
      out += ch;
      continue;
    }
    char next = text[i + 1];
    if (next == 'p') {
      out += std::to_string(page);
      ++i;
    } else if (next == '$') {
      out += '$';
      ++i;
    } else if (next == 'd') {
      std::string format = "%x";
      // Counts the characters of the token from the dollar on. For "$d{%Y}" at i = 0, close is 5
      // and used is 6; i then moves on by 5 and the loop's own step adds the last one.
      size_t used = 2;
      if (i + 2 < text.size() && text[i + 2] == '{') {
        size_t close = text.find('}', i + 3);
        if (close == std::string::npos) { // no end: the text stays
          out += ch;
          continue;
        }
        format = text.substr(i + 3, close - (i + 3));
        used = close - i + 1;
      }
      char buf[256] = "";
      struct tm t = when;
      // strftime returns 0 when the result does not fit the buffer, whose content is then
      // undefined; appending exactly n characters adds nothing in that case.
      size_t n = format.empty() ? 0 : std::strftime(buf, sizeof buf, format.c_str(), &t);
      out.append(buf, n);
      i += used - 1;
    } else {
      out += ch;
    }
  }
  return out;
}

// ---- the grid -----------------------------------------------------------------------------------

GxGridCore::GxGridCore() {
  // Index 0 is the header row and the header column, so each of these vectors holds one element
  // more than the grid has rows or columns.
  cells_.resize(1);
  cells_[0].resize(1);
  widths_.assign(1, 40);
  hidden_.assign(1, 0);
  row_styles_.resize(1);
  col_styles_.resize(1);
}

GxGridCore::~GxGridCore() = default;

// Header cells (index 0) count as existing; null means the position is beyond the grid.
GxGridCore::Cell *GxGridCore::cell_at(GXROWCOL row, GXROWCOL col) {
  if (row > rows_ || col > cols_)
    return nullptr;
  return &cells_[row][col];
}

const GxGridCore::Cell *GxGridCore::cell_at(GXROWCOL row, GXROWCOL col) const {
  if (row > rows_ || col > cols_)
    return nullptr;
  return &cells_[row][col];
}

void GxGridCore::SetUndoRecording(bool on) {
  undo_on_ = on;
  if (!on)
    undo_.clear();
}

// Has to run before the new value is stored, because it saves what the cell holds at that moment.
// The history keeps the latest 1000 changes and drops the oldest.
void GxGridCore::record_undo(GXROWCOL row, GXROWCOL col) {
  if (!undo_on_)
    return;
  if (undo_.size() >= 1000)
    undo_.erase(undo_.begin());
  undo_.push_back({row, col, GetValueRowCol(row, col)});
}

// Restores the newest recorded value whose cell still exists, discarding records that no longer
// fit. Only the value comes back, not the style.
bool GxGridCore::Undo() {
  while (!undo_.empty()) {
    UndoRecord u = undo_.back();
    undo_.pop_back();
    if (Cell *c = cell_at(u.row, u.col)) {
      c->value = u.value;
      OnCoreChanged();
      return true;
    }
  }
  return false;
}

bool GxGridCore::SetRowCount(GXROWCOL rows) {
  if (rows > kMaxRows || read_only_)
    return false;
  // Records may point at rows about to vanish; if the grid grew again later they would hit new,
  // unrelated cells.
  if (rows < rows_)
    undo_.clear();
  cells_.resize(static_cast<size_t>(rows) + 1);
  // rows_ still holds the old count here, so just the added rows get their cells. It must not be
  // updated before this loop.
  for (GXROWCOL r = rows_ + 1; r <= rows; ++r)
    cells_[r].resize(static_cast<size_t>(cols_) + 1);
  row_styles_.resize(static_cast<size_t>(rows) + 1);
  rows_ = rows;
  // The selection needs no such care, since its ranges are clipped with Bound whenever they are
  // used.
  if (has_current_ && cur_row_ > rows_)
    has_current_ = false;
  OnCoreChanged();
  return true;
}

bool GxGridCore::SetColCount(GXROWCOL cols) {
  if (cols > kMaxCols || read_only_)
    return false;
  if (cols < cols_)
    undo_.clear();
  // The header row is resized too, which keeps every row cols_ + 1 cells long, as cell_at relies
  // on.
  for (auto &row : cells_)
    row.resize(static_cast<size_t>(cols) + 1);
  col_styles_.resize(static_cast<size_t>(cols) + 1);
  widths_.resize(static_cast<size_t>(cols) + 1, default_width_);
  hidden_.resize(static_cast<size_t>(cols) + 1, 0);
  cols_ = cols;
  if (has_current_ && cur_col_ > cols_)
    has_current_ = false;
  OnCoreChanged();
  return true;
}

// Changes just the flag and leaves the stored width alone, so a column shown again has its former
// width.
bool GxGridCore::HideCols(GXROWCOL from, GXROWCOL to, bool hide) {
  if (from > to || to > cols_)
    return false;
  for (GXROWCOL c = from; c <= to; ++c)
    hidden_[c] = hide ? 1 : 0;
  OnCoreChanged();
  return true;
}

bool GxGridCore::IsColHidden(GXROWCOL col) const { return col <= cols_ && hidden_[col] != 0; }

bool GxGridCore::SetColWidth(GXROWCOL from, GXROWCOL to, int width) {
  if (from > to || to > cols_ || width < 0)
    return false;
  for (GXROWCOL c = from; c <= to; ++c)
    widths_[c] = std::min(width, 32000);
  OnCoreChanged();
  return true;
}

// All or nothing: the widths are checked before the first is stored. With 5 columns and from = 3,
// at most 3 widths are accepted.
bool GxGridCore::SetColWidths(GXROWCOL from, const std::vector<int> &widths) {
  if (widths.empty() || from > cols_ || widths.size() > cols_ - from + 1)
    return false;
  for (size_t i = 0; i < widths.size(); ++i)
    if (widths[i] < 0)
      return false;
  for (size_t i = 0; i < widths.size(); ++i)
    widths_[from + i] = std::min(widths[i], 32000);
  OnCoreChanged();
  return true;
}

// A hidden column reports 0, which lets Paginate place it without using up space.
int GxGridCore::GetColWidth(GXROWCOL col) const {
  if (col > cols_ || hidden_[col])
    return 0;
  return widths_[col];
}

// Sets each column to its widest measured cell in the range plus 8, within 8 to 32000. The
// callback gets the composed style, which carries the cell's value as well as its font. Only the
// rows of the range are measured.
void GxGridCore::FitColumns(const GxRange &range, const std::function<int(const GxStyle &)> &measure) {
  GxRange b;
  if (!range.Bound(rows_, cols_, &b))
    return;
  for (GXROWCOL c = b.left; c <= b.right; ++c) {
    int best = 0;
    for (GXROWCOL r = b.top; r <= b.bottom; ++r)
      best = std::max(best, measure(ComposeStyleRowCol(r, c)));
    widths_[c] = std::clamp(best + 8, 8, 32000);
  }
  OnCoreChanged();
}

// Replaces instead of merging. Row, column and table ranges store the style as one layer that
// ComposeStyleRowCol applies later; a cell range writes into each cell.
bool GxGridCore::SetStyleRange(const GxRange &range, const GxStyle &style) {
  if (read_only_)
    return false;
  GxRange b;
  if (!range.Bound(rows_, cols_, &b))
    return false;
  GxStyle attrs = style;
  bool value = style.Has(GxStyle::HAS_VALUE);
  switch (range.kind) {
  case GX_RANGE_ROWS:
    for (GXROWCOL r = b.top; r <= b.bottom; ++r)
      row_styles_[r] = attrs;
    break;
  case GX_RANGE_COLS:
    for (GXROWCOL c = b.left; c <= b.right; ++c)
      col_styles_[c] = attrs;
    break;
  case GX_RANGE_TABLE:
    table_style_ = attrs;
    break;
  case GX_RANGE_CELLS:
    for (GXROWCOL r = b.top; r <= b.bottom; ++r)
      for (GXROWCOL c = b.left; c <= b.right; ++c) {
        Cell &cell = cells_[r][c];
        // A style without a value empties the cell.
        cell.value = value ? style.GetValue() : std::string();
        GxStyle rest = style;
        // The text lives in cell.value alone, so the style's copy is blanked. A style that held
        // nothing but a value leaves no style object on the cell.
        rest.SetValue(std::string());
        if ((rest.Attributes() & ~GxStyle::HAS_VALUE) != 0)
          cell.style = std::make_unique<GxStyle>(rest);
        else
          cell.style.reset();
      }
    break;
  }
  OnCoreChanged();
  return true;
}

// Writes values and leaves styles alone. Just the grid-wide read-only flag stops it, not a
// read-only style, and nothing is recorded for Undo. A rows range also fills the header column, as
// Bound starts it at 0.
bool GxGridCore::SetValueRange(const GxRange &range, const std::string &value) {
  if (read_only_)
    return false;
  GxRange b;
  if (!range.Bound(rows_, cols_, &b))
    return false;
  for (GXROWCOL r = b.top; r <= b.bottom; ++r)
    for (GXROWCOL c = b.left; c <= b.right; ++c)
      cells_[r][c].value = value;
  OnCoreChanged();
  return true;
}

// order[i - 1] is the present number of the row that moves to position i: with 3, 1, 2 the old row
// 3 becomes row 1. Rows are numbered from 1, and the header row is not part of the order.
bool GxGridCore::ReorderRows(const std::vector<GXROWCOL> &order) {
  if (read_only_ || order.size() != rows_)
    return false;
  // The size check together with no repeats and no number out of range proves a permutation. A
  // repeated row would be moved from twice and come out empty the second time.
  std::vector<char> seen(static_cast<size_t>(rows_) + 1, 0);
  for (GXROWCOL r : order) {
    if (r < 1 || r > rows_ || seen[r])
      return false;
    seen[r] = 1;
  }
  // The row-header cells stay where they are.
  std::vector<Cell> heads(static_cast<size_t>(rows_) + 1);
  // The header cells are taken out first, because the next loop moves old rows as a whole and
  // would carry their headers along.
  for (GXROWCOL i = 1; i <= rows_; ++i)
    heads[i] = std::move(cells_[i][0]);
  std::vector<std::vector<Cell>> moved(static_cast<size_t>(rows_) + 1);
  moved[0] = std::move(cells_[0]);
  for (GXROWCOL i = 1; i <= rows_; ++i) {
    moved[i] = std::move(cells_[order[i - 1]]);
    moved[i][0] = std::move(heads[i]);
    // Body cells lose their own styles and the row styles are cleared too, so formatting does not
    // travel with the rows. Column and table styles remain.
    for (GXROWCOL c = 1; c <= cols_; ++c)
      moved[i][c].style.reset();
    if (row_styles_[i].Attributes())
      row_styles_[i].Free();
  }
  cells_.swap(moved);
  // Recorded positions refer to the old order and would restore values into the wrong rows.
  undo_.clear();
  has_current_ = false;
  OnCoreChanged();
  return true;
}

// The path for user edits: unlike SetValueRange it respects read-only from whichever style layer
// decides it, and it records the old value for Undo. Header cells refuse edits unless a layer
// lifts their default.
bool GxGridCore::SetValueByUser(GXROWCOL row, GXROWCOL col, const std::string &value) {
  Cell *cell = cell_at(row, col);
  if (!cell || read_only_ || ComposeStyleRowCol(row, col).GetReadOnly())
    return false;
  record_undo(row, col);
  cell->value = value;
  OnCoreChanged();
  return true;
}

std::string GxGridCore::GetValueRowCol(GXROWCOL row, GXROWCOL col) const {
  const Cell *cell = cell_at(row, col);
  return cell ? cell->value : std::string();
}

// Avoids the copy GetValueRowCol makes. The pointer leads into the grid's own storage, so do not
// keep it across a change of size or order.
const std::string *GxGridCore::ValueRef(GXROWCOL row, GXROWCOL col) const {
  const Cell *cell = cell_at(row, col);
  return cell ? &cell->value : nullptr;
}

// Builds the full style in layers, later ones winning: defaults, header defaults, table, column,
// row, then the cell's own style. A row colour therefore beats a column colour, while borders take
// the widest of all layers.
GxStyle GxGridCore::ComposeStyleRowCol(GXROWCOL row, GXROWCOL col) const {
  GxStyle s;
  s.SetFaceName("Arial").SetPoints(9).SetWeight(400).SetTextColor(gx_rgb(0, 0, 0));
  s.SetInterior(gx_rgb(255, 255, 255)).SetReadOnly(false).SetControl(GX_CONTROL_EDIT);
  s.SetHorizontalAlignment(GX_ALIGN_LEFT).SetVerticalAlignment(GX_VALIGN_MIDDLE);
  if (row == 0 || col == 0) {
    s.SetControl(GX_CONTROL_HEADER).SetInterior(gx_rgb(212, 208, 200)).SetReadOnly(true);
    s.SetHorizontalAlignment(GX_ALIGN_CENTER);
  }
  s.ChangeStyle(table_style_);
  if (col <= cols_)
    s.ChangeStyle(col_styles_[col]);
  if (row <= rows_)
    s.ChangeStyle(row_styles_[row]);
  if (const Cell *cell = cell_at(row, col)) {
    if (cell->style)
      s.ChangeStyle(*cell->style);
    // Set last, so a value held in a table, column or row style never shows as the cell's text.
    s.SetValue(cell->value);
  } else {
    s.SetValue(std::string());
  }
  return s;
}

// Gives what the cell itself carries, without defaults or outer layers. Outside the grid the
// result has no attributes at all, not even a value.
GxStyle GxGridCore::GetCellStyle(GXROWCOL row, GXROWCOL col) const {
  GxStyle s;
  if (const Cell *cell = cell_at(row, col)) {
    if (cell->style)
      s = *cell->style;
    s.SetValue(cell->value);
  }
  return s;
}

bool GxGridCore::SelectRange(const GxRange &range, bool select) {
  GxRange b;
  if (!range.Bound(rows_, cols_, &b))
    return false;
  if (select) {
    // Removing first avoids duplicates and puts a range selected again at the end of the list.
    selection_.Remove(range); // selected once
    selection_.Add(range);
  } else if (!selection_.Remove(range)) {
    // Deselecting part of a range: the cells leave every range they lie in.
    std::vector<GxRange> keep;
    // Rebuilds the list: ranges clear of b are kept as they were, and overlapped ones are cut into
    // up to four cell ranges. Taking rows 2 to 3, columns 2 to 3 out of a block of rows and
    // columns 1 to 5 leaves row 1, rows 4 to 5, and for rows 2 to 3 column 1 and columns 4 to 5.
    for (size_t i = 0; i < selection_.Count(); ++i) {
      GxRange s = selection_.At(i), sb;
      if (!s.Bound(rows_, cols_, &sb))
        continue;
      bool overlaps = !(b.bottom < sb.top || b.top > sb.bottom || b.right < sb.left || b.left > sb.right);
      if (!overlaps) {
        keep.push_back(s);
        continue;
      }
      // Split into the bands above, below, left and right of b.
      if (sb.top < b.top)
        keep.push_back(GxRange::Cells(sb.top, sb.left, b.top - 1, sb.right));
      if (sb.bottom > b.bottom)
        keep.push_back(GxRange::Cells(b.bottom + 1, sb.left, sb.bottom, sb.right));
      // The side pieces cover just the rows shared with b; the bands above and below already hold
      // the full width, so no cell ends up in two pieces.
      GXROWCOL t = std::max(sb.top, b.top), bo = std::min(sb.bottom, b.bottom);
      if (sb.left < b.left)
        keep.push_back(GxRange::Cells(t, sb.left, bo, b.left - 1));
      if (sb.right > b.right)
        keep.push_back(GxRange::Cells(t, b.right + 1, bo, sb.right));
    }
    selection_.Clear();
    for (const GxRange &k : keep)
      selection_.Add(k);
  }
  OnCoreChanged();
  return true;
}

// A row counts as selected when any cell of it is. Marking first gives each row once and in
// ascending order however the ranges overlap; the header row is left out.
std::vector<GXROWCOL> GxGridCore::GetSelectedRows() const {
  std::vector<char> marked(static_cast<size_t>(rows_) + 1, 0);
  for (size_t i = 0; i < selection_.Count(); ++i) {
    GxRange b;
    if (!selection_.At(i).Bound(rows_, cols_, &b))
      continue;
    for (GXROWCOL r = std::max<GXROWCOL>(b.top, 1); r <= b.bottom; ++r)
      marked[r] = 1;
  }
  std::vector<GXROWCOL> out;
  for (GXROWCOL r = 1; r <= rows_; ++r)
    if (marked[r])
      out.push_back(r);
  return out;
}

// Header cells are accepted as current, since only positions beyond the grid are refused.
bool GxGridCore::SetCurrentCell(GXROWCOL row, GXROWCOL col) {
  if (row > rows_ || col > cols_)
    return false;
  has_current_ = true;
  cur_row_ = row;
  cur_col_ = col;
  OnCoreChanged();
  return true;
}

// Either pointer may be null when the caller needs just one coordinate.
bool GxGridCore::GetCurrentCell(GXROWCOL *row, GXROWCOL *col) const {
  if (!has_current_)
    return false;
  if (row)
    *row = cur_row_;
  if (col)
    *col = cur_col_;
  return true;
}

// Splits the columns into bands and the rows into equal runs, then emits all bands of one run
// before the next run, so pages go across and then down. Printed headers take their space from
// every page.
std::vector<GxPage> GxGridCore::Paginate(int page_w, int page_h) const {
  std::vector<GxPage> pages;
  int head_h = print_.print_col_headers ? row_height_ : 0;
  int head_w = print_.print_row_headers ? GetColWidth(0) : 0;
  // With page_h 100, a header of 20 and rows of 20 this gives 4 rows. The outer limit keeps it at
  // 1 on a page too low for a single row, so the row loop always advances.
  int rows_per_page = std::max(1, (page_h - head_h) / std::max(1, row_height_));
  // Column bands: as many visible columns as fit across; a column wider
  // than the page gets a band of its own.
  std::vector<std::pair<GXROWCOL, GXROWCOL>> bands;
  GXROWCOL c = 1;
  while (c <= cols_) {
    GXROWCOL first = c;
    int used = head_w;
    while (c <= cols_) {
      int w = GetColWidth(c);
      // The c > first test lets the first column in whatever its width; without it a column wider
      // than the page would never be placed and the outer loop would not end.
      if (c > first && used + w > page_w)
        break;
      used += w;
      ++c;
    }
    bands.emplace_back(first, c - 1);
  }
  // A grid without columns still gets one band, empty because its last column precedes its first.
  if (bands.empty())
    bands.emplace_back(1, 0);
  GXROWCOL first_row = 1;
  // Runs at least once, so a grid without rows still yields a page per band, with first_row 1 and
  // last_row 0, on which headers can be printed.
  do {
    GXROWCOL last_row = std::min<GXROWCOL>(rows_, first_row + static_cast<GXROWCOL>(rows_per_page) - 1);
    for (const auto &band : bands) {
      GxPage p;
      p.first_row = first_row;
      p.last_row = last_row;
      p.first_col = band.first;
      p.last_col = band.second;
      pages.push_back(p);
    }
    first_row = last_row + 1;
  } while (first_row <= rows_);
  return pages;
}
