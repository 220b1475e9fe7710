// The grid control's model: ranges, styles, cells, switches, selection,
// print properties, header/footer tokens and pagination.
#include "gxcore.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <new>

// ---- ranges -----------------------------------------------------------------------------------

GxRange GxRange::Rows(GXROWCOL top, GXROWCOL bottom) {
  // The columns given here are placeholders: for this kind Bound and Contains look at top and
  // bottom alone, so a range of rows also covers columns added after it was made.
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

// Clips the range to a grid whose last row is rows and last column is cols, header row and column
// 0 included, and writes it as plain cells. A range that starts beyond the grid gives false and
// leaves *out untouched. In a grid of 10 rows and 4 columns, rows 8..20 become the cells 8..10 by
// 0..4.
bool GxRange::Bound(GXROWCOL rows, GXROWCOL cols, GxRange *out) const {
  GxRange b;
  switch (kind) {
  case GX_RANGE_CELLS:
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

// Tests against the range as written, without the size of the grid: a column range contains its
// columns at any row number, and a table range contains every cell.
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

// Takes out ranges equal to r, duplicates included. A range that merely overlaps r stays;
// SelectRange does the splitting for that case.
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

// Starts a walk over range i that NextCell continues. Both clip the range to the grid size passed
// in, so the caller gives the same rows and cols throughout. On false *row and *col keep their
// values.
bool GxRangeList::FirstCell(size_t i, GXROWCOL rows, GXROWCOL cols, GXROWCOL *row, GXROWCOL *col) const {
  GxRange b;
  if (i >= ranges_.size() || !ranges_[i].Bound(rows, cols, &b))
    return false;
  *row = b.top;
  *col = b.left;
  return true;
}

// Steps along the row first, then to the left edge of the next row. Rows 2..3 by columns 1..2 are
// visited as (2,1), (2,2), (3,1), (3,2), and then the answer is false.
bool GxRangeList::NextCell(size_t i, GXROWCOL rows, GXROWCOL cols, GXROWCOL *row, GXROWCOL *col) const {
  GxRange b;
  if (i >= ranges_.size() || !ranges_[i].Bound(rows, cols, &b))
    return false;
  // A position outside the clipped range ends the walk, for example when the grid has shrunk since
  // the last step.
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
// Like the other setters, it stores the value and marks it in set_. ChangeStyle copies just the
// marked attributes, so a default that was never set does not override a lower layer.
GxStyle &GxStyle::SetValue(std::string_view v) {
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
  // Out-of-range sizes are pulled to the nearest limit instead of refused: 0 becomes 1 and 500
  // becomes 200.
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
// One flag stands for all four borders, so setting a single side makes ChangeStyle consider the
// other three as well; its maximum keeps their zero widths from erasing anything.
GxStyle &GxStyle::SetBorder(GxSide side, int width) {
  if (side >= GX_SIDE_LEFT && side <= GX_SIDE_BOTTOM)
    borders_[side] = std::clamp(width, 0, 16);
  set_ |= HAS_BORDERS;
  return *this;
}

// Splits the list at line feeds and leaves out empty entries: "red\n\nblue" gives "red" and
// "blue".
std::vector<std::string> GxStyle::GetChoices() const {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= choices_.size()) {
    size_t nl = choices_.find('\n', start);
    if (nl == std::string::npos)
      nl = choices_.size();
    if (nl > start)
      out.push_back(choices_.substr(start, nl - start));
    // After the last entry nl is the length of the text, so start becomes length + 1 and the loop
    // ends.
    start = nl + 1;
  }
  return out;
}

// Lays o over this style: what o has set wins, what it has not set stays. The result has the
// attributes of both marked as set.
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
  // Borders are the exception to "the later style wins": each side keeps the wider of the two, so
  // a width of 1 laid over 3 stays 3 and a later layer cannot remove a border.
  if (o.Has(HAS_BORDERS))
    for (int i = 0; i < 4; ++i)
      borders_[i] = std::max(borders_[i], o.borders_[i]);
  set_ |= o.set_;
}

// ---- print properties and tokens -----------------------------------------------------------------

GxHeaderLine &GxPrintProps::HeaderLine(size_t index) {
  // Asking for a line creates it and any missing lines before it. That growth may move the lines,
  // so a reference from an earlier call should not be kept across a call with a higher index.
  if (header.size() <= index)
    header.resize(index + 1);
  return header[index];
}

GxHeaderLine &GxPrintProps::FooterLine(size_t index) {
  if (footer.size() <= index)
    footer.resize(index + 1);
  return footer[index];
}

std::string gx_expand_tokens(const std::string &text, unsigned page, const struct tm &when) {
  std::string out;
  // Expands $p (page number), $$ (a dollar sign), $d (the date in the locale's form) and
  // $d{format} (a strftime format). Any other $ is kept as text. With page 3, "Page $p, $$5"
  // becomes "Page 3, $5". Inserted text is not scanned again.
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
      // Counts the characters of the token. For "$d{%H}" at i = 0 the brace closes at 5, so used
      // is 6; i moves on by 5 and the loop's own step passes the brace.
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
      // strftime returns 0 when the result does not fit into buf, and then nothing is inserted.
      // The same 0 is used for an empty format, "$d{}".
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

namespace {

// Physical rows per block: a power of two (at most 64) such that a block
// holds about 2,048 cells, or one row when a row alone is longer.
unsigned gx_block_shift(GXROWCOL cols) {
  // For 99 columns a row has 100 cells: 64 rows make 6400 and 32 make 3200, both too many, while
  // 16 make 1600, so the shift is 4. With up to 31 columns it stays at 6.
  unsigned shift = 6;
  while (shift > 0 && (static_cast<size_t>(cols) + 1) << shift > 2048)
    --shift;
  return shift;
}

} // namespace

GxGridCore::GxGridCore() {
  // Even an empty grid has the header cell (0, 0), so every per-row and per-column list starts
  // with one entry. The block shift has to be set first, as add_blocks takes its block size from
  // it.
  block_shift_ = gx_block_shift(0);
  add_blocks(1);
  make_rows(0, 0);
  row_slot_.assign(1, 0);
  widths_.assign(1, 40);
  hidden_.assign(1, 0);
  row_styles_.resize(1);
  col_styles_.resize(1);
}

// The blocks are raw memory, so the cells in them are destroyed by hand here, before the members
// release that memory.
GxGridCore::~GxGridCore() { end_cells(blocks_, block_owned_, block_shift_, rows_, cols_); }

// Ends the cells of physical rows 0..rows (of cols + 1 cells) kept in
// blocks of 2^shift rows, in the blocks that may hold something to free.
void GxGridCore::end_cells(const std::vector<std::unique_ptr<Cell, FreeBlock>> &blocks,
                           const std::vector<uint8_t> &owned, unsigned shift, GXROWCOL rows, GXROWCOL cols) {
  // The stride counts the header cell in column 0. rows and cols must be those the blocks were
  // laid out for, otherwise the cell addresses computed below are wrong.
  const size_t per_block = size_t{1} << shift, stride = static_cast<size_t>(cols) + 1;
  for (size_t b = 0; b < blocks.size() && b < owned.size(); ++b) {
    // A block without the mark is skipped together with its destructors. That holds only while
    // each store that may leave a heap text or a style in a cell reports it through note_owned; a
    // missed report would leak that memory.
    if (!owned[b])
      continue;
    for (size_t i = 0; i < per_block && b * per_block + i <= rows; ++i) {
      Cell *row = blocks[b].get() + i * stride;
      for (size_t c = 0; c < stride; ++c)
        row[c].~Cell();
    }
  }
}

// Adds blocks (memory only) until physical rows 0..slots - 1 exist.
void GxGridCore::add_blocks(size_t slots) {
  // Relies on block_shift_ and cols_ already having the values of the new layout, since both
  // determine the size of a block. The new cells stay unusable until make_rows constructs them.
  const size_t per_block = size_t{1} << block_shift_;
  while (blocks_.size() * per_block < slots)
  {
    blocks_.emplace_back(
        static_cast<Cell *>(::operator new(per_block * (static_cast<size_t>(cols_) + 1) * sizeof(Cell))));
    block_owned_.push_back(0);
  }
}

// Makes the empty cells of physical rows first..last.
void GxGridCore::make_rows(GXROWCOL first, GXROWCOL last) {
  // The second condition ends the loop if slot wraps round after the largest row number. Cells are
  // constructed in place without destroying anything, so the rows must not hold live cells yet.
  for (GXROWCOL slot = first; slot <= last && slot >= first; ++slot) {
    Cell *row = slot_cells(slot);
    for (GXROWCOL c = 0; c <= cols_; ++c)
      new (row + c) Cell();
  }
}

// Makes new blocks for rows 0..rows of cols + 1 cells and moves into them
// what the rows and columns kept held, in row order.
void GxGridCore::relayout(GXROWCOL rows, GXROWCOL cols) {
  std::vector<std::unique_ptr<Cell, FreeBlock>> old_blocks;
  std::vector<uint8_t> old_owned;
  // The old blocks, marks and row order are set aside first, because add_blocks, make_rows and
  // slot_cells work on the members, which from here on describe the new layout.
  old_blocks.swap(blocks_);
  old_owned.swap(block_owned_);
  const std::vector<GXROWCOL> old_slots = std::move(row_slot_);
  const unsigned old_shift = block_shift_;
  // rows_ still holds the old count and is not changed here; SetRowCount stores the new one after
  // the call. The old counts are needed to find and end the old cells.
  const GXROWCOL old_rows = rows_, old_cols = cols_;
  const GXROWCOL kept_rows = std::min(rows, rows_), kept_cols = std::min(cols, cols_);
  const size_t old_mask = (size_t{1} << old_shift) - 1;
  auto old_row = [&](GXROWCOL slot) {
    return old_blocks[slot >> old_shift].get() + (slot & old_mask) * (static_cast<size_t>(old_cols) + 1);
  };
  block_shift_ = gx_block_shift(cols);
  cols_ = cols;
  add_blocks(static_cast<size_t>(rows) + 1);
  make_rows(0, rows);
  row_slot_.resize(static_cast<size_t>(rows) + 1);
  for (GXROWCOL r = 0; r <= rows; ++r)
    row_slot_[r] = r;
  for (GXROWCOL r = 0; r <= kept_rows; ++r) {
    // Reading through the old row order and writing to physical row r undoes any earlier
    // reordering in memory. If row 1 lay in physical row 3, its cells now go to physical row 1.
    Cell *from = old_row(old_slots[r]), *to = slot_cells(r);
    for (GXROWCOL c = 0; c <= kept_cols; ++c) {
      to[c] = std::move(from[c]);
      note_owned(r, to[c].owns());
    }
  }
  // The old cells end before their memory goes.
  end_cells(old_blocks, old_owned, old_shift, old_rows, old_cols);
}

// A heap text is held by a pointer that shares its bytes with small_, so copying small_ moves
// either kind of text. Clearing the size and capacity of o leaves one owner, and the text is freed
// once.
GxGridCore::Cell::Cell(Cell &&o) noexcept : style(std::move(o.style)), size_(o.size_), capacity_(o.capacity_) {
  std::memcpy(small_, o.small_, sizeof small_);
  o.size_ = o.capacity_ = 0;
  o.small_[0] = '\0';
}

GxGridCore::Cell &GxGridCore::Cell::operator=(Cell &&o) noexcept {
  if (this != &o) {
    release();
    style = std::move(o.style);
    size_ = o.size_;
    capacity_ = o.capacity_;
    std::memcpy(small_, o.small_, sizeof small_);
    o.size_ = o.capacity_ = 0;
    o.small_[0] = '\0';
  }
  return *this;
}

// Texts of 16 bytes and more, with their suffix: on the heap.
void GxGridCore::Cell::assign_long(const char *p, size_t n, char suffix) {
  // Keeps total + 1 within 32 bits: at the limit n is UINT32_MAX - 2, a suffix makes it UINT32_MAX
  // - 1, and the final zero brings the capacity to exactly UINT32_MAX. Longer texts are cut.
  if (n > UINT32_MAX - 2)
    n = UINT32_MAX - 2;
  const size_t total = n + (suffix ? 1 : 0);
  char *to;
  // A heap buffer that is large enough is reused, so rewriting a long text with a shorter long one
  // allocates nothing.
  if (capacity_ >= total + 1) {
    to = heap_;
    std::memmove(to, p, n); // p may lie in this cell's own text
  } else {
    // The new buffer is filled before the old one is released, since p may point into the old one.
    char *fresh = new char[total + 1];
    std::memcpy(fresh, p, n);
    release();
    heap_ = fresh;
    capacity_ = static_cast<uint32_t>(total + 1);
    to = heap_;
  }
  if (suffix)
    to[n] = suffix;
  to[total] = '\0';
  size_ = static_cast<uint32_t>(total);
}

// Stores the text, plus suffix unless that is '\0', and returns whether the cell now holds heap
// text, which callers pass on to note_owned. The limit counts the suffix: 15 characters fit into
// small_ with their final zero, 15 and a suffix go to the heap.
inline bool GxGridCore::Cell::assign(const char *p, size_t n, char suffix) {
  const size_t total = n + (suffix ? 1 : 0);
  if (total >= sizeof small_) {
    assign_long(p, n, suffix);
    return true;
  }
  // Short texts, as most cells hold, are copied without a call: two
  // overlapping words cover any length from 8 to 15 (4 to 7). The words
  // are read before a heap text goes, as p may lie in it.
  uint64_t a = 0, b = 0;
  uint32_t c = 0, d = 0;
  char e0 = 0, e1 = 0, e2 = 0;
  if (n >= 8) {
    // With 11 characters, a takes bytes 0..7 and b takes bytes 3..10. The overlap is written twice
    // with the same content.
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(&c, p, 4);
    std::memcpy(&d, p + n - 4, 4);
  } else {
    // Nothing is read through p beyond n, so an empty view with a null pointer is accepted.
    e0 = n > 0 ? p[0] : '\0';
    e1 = n > 1 ? p[1] : '\0';
    e2 = n > 2 ? p[2] : '\0';
  }
  release();
  capacity_ = 0;
  if (n >= 8) {
    std::memcpy(small_, &a, 8);
    std::memcpy(small_ + n - 8, &b, 8);
  } else if (n >= 4) {
    std::memcpy(small_, &c, 4);
    std::memcpy(small_ + n - 4, &d, 4);
  } else {
    small_[0] = e0; // what lies after the text is overwritten below
    small_[1] = e1;
    small_[2] = e2;
  }
  if (suffix)
    small_[n] = suffix;
  small_[total] = '\0';
  size_ = static_cast<uint32_t>(total);
  return false;
}

inline bool GxGridCore::Cell::assign(std::string_view v) { return assign(v.data(), v.size()); }

GxGridCore::Cell *GxGridCore::cell_at(GXROWCOL row, GXROWCOL col) {
  if (row > rows_ || col > cols_)
    return nullptr;
  return slot_cells(row_slot_[row]) + col;
}

const GxGridCore::Cell *GxGridCore::cell_at(GXROWCOL row, GXROWCOL col) const {
  if (row > rows_ || col > cols_)
    return nullptr;
  return slot_cells(row_slot_[row]) + col;
}

// Switching recording off also forgets what was recorded, so Undo has nothing left to restore.
void GxGridCore::SetUndoRecording(bool on) {
  undo_on_ = on;
  if (!on)
    undo_.clear();
}

void GxGridCore::record_undo(GXROWCOL row, GXROWCOL col) {
  if (!undo_on_)
    return;
  // Keeps the latest 1000 changes; the oldest one makes room.
  if (undo_.size() >= 1000)
    undo_.erase(undo_.begin());
  undo_.push_back({row, col, GetValueRowCol(row, col)});
}

// Restores the most recent recorded text and reports true. Records of cells that no longer exist
// are dropped on the way. The restoring write is not recorded itself, so there is no redo.
bool GxGridCore::Undo() {
  while (!undo_.empty()) {
    UndoRecord u = undo_.back();
    undo_.pop_back();
    if (Cell *c = cell_at(u.row, u.col)) {
      note_owned(row_slot_[u.row], c->assign(u.value));
      OnCoreChanged();
      return true;
    }
  }
  return false;
}

// Growing leaves existing cells where they are and adds physical rows at the end; shrinking copies
// what is kept into a new layout. Texts and styles of removed rows are lost.
bool GxGridCore::SetRowCount(GXROWCOL rows) {
  if (rows > kMaxRows || read_only_)
    return false;
  if (rows < rows_) {
    // Rows removed: the rows kept move to new blocks, the rest is freed.
    undo_.clear();
    relayout(rows, cols_);
  } else {
    add_blocks(static_cast<size_t>(rows) + 1);
    if (rows > rows_)
      make_rows(rows_ + 1, rows);
    // row_slot_ is a permutation of 0..rows_, so the physical rows after rows_ are free and each
    // new row can take the one with its own number.
    for (GXROWCOL r = rows_ + 1; r <= rows; ++r)
      row_slot_.push_back(r);
  }
  row_styles_.resize(static_cast<size_t>(rows) + 1);
  rows_ = rows;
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
  // The length of a row is part of the block layout, so any change in the number of columns,
  // growth included, moves all cells. relayout already sets cols_.
  if (cols != cols_)
    relayout(rows_, cols);
  col_styles_.resize(static_cast<size_t>(cols) + 1);
  widths_.resize(static_cast<size_t>(cols) + 1, default_width_);
  hidden_.resize(static_cast<size_t>(cols) + 1, 0);
  cols_ = cols;
  if (has_current_ && cur_col_ > cols_)
    has_current_ = false;
  OnCoreChanged();
  return true;
}

bool GxGridCore::HideCols(GXROWCOL from, GXROWCOL to, bool hide) {
  if (from > to || to > cols_)
    return false;
  // The stored width is not touched: GetColWidth reports 0 while the column is hidden and the old
  // width again once it is shown.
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

bool GxGridCore::SetColWidths(GXROWCOL from, const std::vector<int> &widths) {
  // from is compared with cols_ before the subtraction, which would wrap below zero otherwise.
  // With 5 columns and from = 3, up to 3 widths are accepted.
  if (widths.empty() || from > cols_ || widths.size() > cols_ - from + 1)
    return false;
  // All widths are checked before the first is stored, so a refused call changes nothing.
  for (size_t i = 0; i < widths.size(); ++i)
    if (widths[i] < 0)
      return false;
  for (size_t i = 0; i < widths.size(); ++i)
    widths_[from + i] = std::min(widths[i], 32000);
  OnCoreChanged();
  return true;
}

int GxGridCore::GetColWidth(GXROWCOL col) const {
  if (col > cols_ || hidden_[col])
    return 0;
  return widths_[col];
}

// Sets each column to its widest cell as reported by measure, plus 8, within 8..32000: a widest
// text of 50 gives 58. It visits every cell of the clipped range, and for a range of whole columns
// that includes the header row.
void GxGridCore::FitColumns(const GxRange &range, const std::function<int(const GxStyle &)> &measure) {
  GxRange b;
  if (!range.Bound(rows_, cols_, &b))
    return;
  for (GXROWCOL c = b.left; c <= b.right; ++c) {
    int best = 0;
    for (GXROWCOL r = b.top; r <= b.bottom; ++r) {
      GxStyle s = ComposeStyleRowCol(r, c);
      // A row header without a text of its own shows its row's number.
      if (c == 0 && r > 0 && s.GetValue().empty())
        s.SetValue(std::to_string(r));
      best = std::max(best, measure(s));
    }
    widths_[c] = std::clamp(best + 8, 8, 32000);
  }
  OnCoreChanged();
}

// Replaces the style of the target; it does not merge with what was there. Ranges of rows, columns
// or the whole table keep one style per line or table and leave the cells alone, so they cost
// little on large grids.
bool GxGridCore::SetStyleRange(const GxRange &range, const GxStyle &style) {
  if (read_only_)
    return false;
  GxRange b;
  if (!range.Bound(rows_, cols_, &b))
    return false;
  const GxStyle &attrs = style;
  bool value = style.Has(GxStyle::HAS_VALUE);
  switch (range.kind) {
  case GX_RANGE_ROWS:
    for (GXROWCOL r = b.top; r <= b.bottom; ++r)
      if (attrs.Attributes())
        row_styles_[r] = std::make_unique<GxStyle>(attrs);
      else
        row_styles_[r].reset();
    break;
  case GX_RANGE_COLS:
    // Each column gets its own copy, so later changes to one column do not show in others.
    for (GXROWCOL c = b.left; c <= b.right; ++c)
      col_styles_[c] = attrs;
    break;
  case GX_RANGE_TABLE:
    table_style_ = attrs;
    break;
  case GX_RANGE_CELLS: {
    // The value goes into the cell; the other attributes, if any, become
    // the cell's style (with an empty value, as before).
    GxStyle rest = style;
    // Marks the value as set in rest, which is why HAS_VALUE is masked out when testing for other
    // attributes. A style with nothing but a value thus allocates no style object.
    rest.SetValue(std::string());
    const bool styled = (rest.Attributes() & ~GxStyle::HAS_VALUE) != 0;
    for (GXROWCOL r = b.top; r <= b.bottom; ++r) {
      Cell *row = slot_cells(row_slot_[r]);
      for (GXROWCOL c = b.left; c <= b.right; ++c) {
        Cell &cell = row[c];
        // The text is replaced even when the style carries no value; the cell is then emptied.
        note_owned(row_slot_[r], cell.assign(value ? std::string_view(style.GetValue()) : std::string_view()));
        if (styled) {
          cell.style = std::make_unique<GxStyle>(rest);
          note_owned(row_slot_[r], true);
        } else {
          cell.style.reset();
        }
      }
    }
    break;
  }
  }
  OnCoreChanged();
  return true;
}

bool GxGridCore::SetValueRange(const GxRange &range, const std::string &value) {
  if (read_only_)
    return false;
  // The shortcut writes directly, but with the same outcome as the loop below: a cell outside the
  // grid gives false.
  if (range.kind == GX_RANGE_CELLS && range.top == range.bottom && range.left == range.right) {
    // One cell, as most callers write them.
    Cell *cell = cell_at(range.top, range.left);
    if (!cell)
      return false;
    note_owned(row_slot_[range.top], cell->assign(value));
    OnCoreChanged();
    return true;
  }
  GxRange b;
  if (!range.Bound(rows_, cols_, &b))
    return false;
  for (GXROWCOL r = b.top; r <= b.bottom; ++r) {
    Cell *row = slot_cells(row_slot_[r]);
    for (GXROWCOL c = b.left; c <= b.right; ++c)
      note_owned(row_slot_[r], row[c].assign(value));
  }
  OnCoreChanged();
  return true;
}

bool GxGridCore::SetRowValues(GXROWCOL row, GXROWCOL col, const std::string_view *values, size_t count,
                              const char *suffixes) {
  if (read_only_)
    return false;
  // Fills consecutive cells from col rightwards and drops values beyond the last column: with 5
  // columns and col = 4, two values are stored. The whole row triggers a single OnCoreChanged.
  Cell *cells = cell_at(row, col);
  if (!cells)
    return false;
  const size_t n = std::min<size_t>(count, static_cast<size_t>(cols_ - col) + 1);
  bool owned = false;
  for (size_t i = 0; i < n; ++i)
    owned |= cells[i].assign(values[i].data(), values[i].size(), suffixes ? suffixes[i] : '\0');
  note_owned(row_slot_[row], owned);
  OnCoreChanged();
  return true;
}

// order[i - 1] names the present row that becomes row i, so {3, 1, 2} puts row 3 first. Texts are
// not copied; just the table from rows to physical rows changes. Cell styles outside column 0 and
// row styles are dropped.
bool GxGridCore::ReorderRows(const std::vector<GXROWCOL> &order) {
  if (read_only_ || order.size() != rows_)
    return false;
  // The right length, numbers within 1..rows_ and no repeats together prove a permutation. Without
  // that, two rows could share one physical row. Nothing is changed before the check is complete.
  std::vector<char> seen(static_cast<size_t>(rows_) + 1, 0);
  for (GXROWCOL r : order) {
    if (r < 1 || r > rows_ || seen[r])
      return false;
    seen[r] = 1;
  }
  // The rows' physical rows change places; the row-header cells stay
  // where they are.
  std::vector<Cell> heads(static_cast<size_t>(rows_) + 1);
  // Header cells live in the same physical rows as the data, so they are lifted out under the old
  // order and put back by row number under the new one.
  for (GXROWCOL i = 1; i <= rows_; ++i)
    heads[i] = std::move(slot_cells(row_slot_[i])[0]);
  std::vector<GXROWCOL> slots(static_cast<size_t>(rows_) + 1);
  slots[0] = row_slot_[0];
  for (GXROWCOL i = 1; i <= rows_; ++i)
    slots[i] = row_slot_[order[i - 1]];
  row_slot_.swap(slots);
  for (GXROWCOL i = 1; i <= rows_; ++i) {
    Cell *row = slot_cells(row_slot_[i]);
    row[0] = std::move(heads[i]);
    // A header with heap text may land in a block that was not marked before.
    note_owned(row_slot_[i], row[0].owns());
    for (GXROWCOL c = 1; c <= cols_; ++c)
      row[c].style.reset();
    row_styles_[i].reset();
  }
  // Undo records and the current cell refer to row numbers, which now stand for different data.
  undo_.clear();
  has_current_ = false;
  OnCoreChanged();
  return true;
}

// The path for changes by a user: unlike SetValueRange it respects the read-only attribute of the
// composed style and records an undo step. Header cells are read-only by default, so they refuse
// unless a style says otherwise.
bool GxGridCore::SetValueByUser(GXROWCOL row, GXROWCOL col, const std::string &value) {
  Cell *cell = cell_at(row, col);
  if (!cell || read_only_ || ComposeStyleRowCol(row, col).GetReadOnly())
    return false;
  // Must come before the assignment, because it reads the text that is about to be replaced.
  record_undo(row, col);
  note_owned(row_slot_[row], cell->assign(value));
  OnCoreChanged();
  return true;
}

std::string GxGridCore::GetValueRowCol(GXROWCOL row, GXROWCOL col) const {
  const Cell *cell = cell_at(row, col);
  return cell ? std::string(cell->text()) : std::string();
}

// The view points into the cell's storage. It is valid until the cell is written or the cells
// move, as when columns change or rows are removed; GetValueRowCol returns a copy to keep.
std::string_view GxGridCore::ValueRef(GXROWCOL row, GXROWCOL col) const {
  const Cell *cell = cell_at(row, col);
  return cell ? cell->text() : std::string_view();
}

namespace {

// The defaults every cell starts from: data cells, and header cells.
const GxStyle &gx_default_style(bool header) {
  static const GxStyle styles[2] = {[] {
                                      GxStyle s;
                                      s.SetFaceName("Arial").SetPoints(9).SetWeight(400).SetTextColor(gx_rgb(0, 0, 0));
                                      s.SetInterior(gx_rgb(255, 255, 255)).SetReadOnly(false);
                                      s.SetControl(GX_CONTROL_EDIT).SetHorizontalAlignment(GX_ALIGN_LEFT);
                                      s.SetVerticalAlignment(GX_VALIGN_MIDDLE);
                                      return s;
                                    }(),
                                    [] {
                                      GxStyle s;
                                      s.SetFaceName("Arial").SetPoints(9).SetWeight(400).SetTextColor(gx_rgb(0, 0, 0));
                                      s.SetVerticalAlignment(GX_VALIGN_MIDDLE);
                                      s.SetControl(GX_CONTROL_HEADER).SetInterior(gx_rgb(212, 208, 200));
                                      s.SetReadOnly(true).SetHorizontalAlignment(GX_ALIGN_CENTER);
                                      return s;
                                    }()};
  return styles[header ? 1 : 0];
}

} // namespace

// Builds the style a cell is shown with, from weakest to strongest: defaults, table, column, row,
// cell. With weight 700 for the table and 400 for a row, that row's cells get 400.
GxStyle GxGridCore::ComposeStyleRowCol(GXROWCOL row, GXROWCOL col) const {
  GxStyle s = gx_default_style(row == 0 || col == 0);
  s.ChangeStyle(table_style_);
  if (col <= cols_)
    s.ChangeStyle(col_styles_[col]);
  if (row <= rows_ && row_styles_[row])
    s.ChangeStyle(*row_styles_[row]);
  if (const Cell *cell = cell_at(row, col)) {
    if (cell->style)
      s.ChangeStyle(*cell->style);
    // The text comes from the cell itself and is set last, so a value inside a table, column or
    // row style does not show up in any cell.
    s.SetValue(cell->text());
  } else {
    s.SetValue(std::string());
  }
  return s;
}

// Returns just what the cell itself holds, without defaults or the table, column and row layers
// that ComposeStyleRowCol adds.
GxStyle GxGridCore::GetCellStyle(GXROWCOL row, GXROWCOL col) const {
  GxStyle s;
  if (const Cell *cell = cell_at(row, col)) {
    if (cell->style)
      s = *cell->style;
    s.SetValue(cell->text());
  }
  return s;
}

// Adds or removes a range; one entirely outside the grid is refused. Deselecting a range that was
// selected in exactly this form removes it whole, anything else goes through the splitting below.
bool GxGridCore::SelectRange(const GxRange &range, bool select) {
  GxRange b;
  if (!range.Bound(rows_, cols_, &b))
    return false;
  if (select) {
    selection_.Remove(range); // selected once
    selection_.Add(range);
  } else if (!selection_.Remove(range)) {
    // Deselecting part of a range: the cells leave every range they lie in.
    std::vector<GxRange> keep;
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

// A row counts as selected when any of its cells is. Marking first gives each row once and in
// ascending order, however the ranges overlap; the header row is left out.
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

bool GxGridCore::SetCurrentCell(GXROWCOL row, GXROWCOL col) {
  if (row > rows_ || col > cols_)
    return false;
  has_current_ = true;
  cur_row_ = row;
  cur_col_ = col;
  OnCoreChanged();
  return true;
}

// Either pointer may be null when the caller needs one coordinate or just wants to know whether
// there is a current cell.
bool GxGridCore::GetCurrentCell(GXROWCOL *row, GXROWCOL *col) const {
  if (!has_current_)
    return false;
  if (row)
    *row = cur_row_;
  if (col)
    *col = cur_col_;
  return true;
}

// Splits the grid into pages, with page_w and page_h in the units of the column widths and row
// height. Pages run across the column bands first, then down to the next rows. Printed headers
// take their space on each page.
std::vector<GxPage> GxGridCore::Paginate(int page_w, int page_h) const {
  std::vector<GxPage> pages;
  int head_h = print_.print_col_headers ? row_height_ : 0;
  int head_w = print_.print_row_headers ? GetColWidth(0) : 0;
  // At a page height of 1000, a row height of 20 and column headers printed, 980 / 20 gives 49
  // rows. At least one row is placed per page, so the loop below advances even on a tiny page.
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
      // The first column of a band is accepted whatever its width, which guarantees progress. With
      // a row header of 40, columns of 100 and a page of 250, two columns reach 240 and the third
      // starts a new band.
      if (c > first && used + w > page_w)
        break;
      used += w;
      ++c;
    }
    bands.emplace_back(first, c - 1);
  }
  // Without columns, one empty band (last before first) still produces pages for the rows.
  if (bands.empty())
    bands.emplace_back(1, 0);
  GXROWCOL first_row = 1;
  // The body runs at least once, so a grid without data rows gives a page with rows 1..0, on which
  // headers can still be printed.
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
