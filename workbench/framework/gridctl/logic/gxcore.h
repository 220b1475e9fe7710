/* gxcore.h - the grid control's model, without windows.
 *
 * Owns: ranges and range lists, cell styles and their composition (table,
 * column, row, cell), the grid's rows, columns, values, widths and hidden
 * columns, its switches (read-only, undo recording, bulk-update lock), the
 * selection and the current cell, the print properties with their header
 * and footer lines, the pagination of a printout and the "$p" / "$d{...}"
 * tokens of header and footer texts.
 * Does not own: drawing, editing, events, the clipboard and printing to a
 * device (the window part, gxwnd.h).
 *
 * Rows and columns count from 1; row 0 holds the column headers and column
 * 0 the row headers. Every call checks its numbers: a row or column outside
 * the grid is refused (false) or read as empty, never a crash.
 */
#ifndef GXCORE_H
#define GXCORE_H

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef uint32_t GXROWCOL;

/* ---- ranges -------------------------------------------------------------------- */
enum GxRangeKind { GX_RANGE_CELLS = 0, GX_RANGE_ROWS, GX_RANGE_COLS, GX_RANGE_TABLE };

struct GxRange {
  GXROWCOL top = 0, left = 0, bottom = 0, right = 0;
  GxRangeKind kind = GX_RANGE_CELLS;

  static GxRange Cells(GXROWCOL top, GXROWCOL left, GXROWCOL bottom, GXROWCOL right) {
    GxRange r;
    r.top = top < bottom ? top : bottom;
    r.bottom = top < bottom ? bottom : top;
    r.left = left < right ? left : right;
    r.right = left < right ? right : left;
    r.kind = GX_RANGE_CELLS;
    return r;
  }
  static GxRange Cell(GXROWCOL row, GXROWCOL col) { return Cells(row, col, row, col); }
  static GxRange Rows(GXROWCOL top, GXROWCOL bottom);
  static GxRange Cols(GXROWCOL left, GXROWCOL right);
  static GxRange Table();
  /* The cells covered in a grid of rows x cols data cells (headers
   * included for whole rows, columns and the table); false when nothing
   * of it lies in the grid. */
  bool Bound(GXROWCOL rows, GXROWCOL cols, GxRange *out) const;
  bool Contains(GXROWCOL row, GXROWCOL col) const;
  bool operator==(const GxRange &o) const {
    return kind == o.kind && top == o.top && left == o.left && bottom == o.bottom && right == o.right;
  }
};

class GxRangeList {
public:
  void Add(const GxRange &r) { ranges_.push_back(r); }
  void Clear() { ranges_.clear(); }
  bool IsEmpty() const { return ranges_.empty(); }
  size_t Count() const { return ranges_.size(); }
  const GxRange &At(size_t i) const { return ranges_[i]; }
  /* Removes every range equal to r; true when one was there. */
  bool Remove(const GxRange &r);
  bool IsCellInList(GXROWCOL row, GXROWCOL col) const;
  /* Cells of range i in row order within a grid of rows x cols: the first,
   * then the next after (row, col); false when there is none. */
  bool FirstCell(size_t i, GXROWCOL rows, GXROWCOL cols, GXROWCOL *row, GXROWCOL *col) const;
  bool NextCell(size_t i, GXROWCOL rows, GXROWCOL cols, GXROWCOL *row, GXROWCOL *col) const;

private:
  std::vector<GxRange> ranges_;
};

/* ---- styles -------------------------------------------------------------------- */
/* Colours: 0x00bbggrr, or palette-relative with 0x02 in the top byte. */
inline uint32_t gx_rgb(int r, int g, int b) {
  return static_cast<uint32_t>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}
inline uint32_t gx_palette_rgb(int r, int g, int b) { return 0x02000000u | gx_rgb(r, g, b); }
/* The colour without its palette flag. */
inline uint32_t gx_plain_rgb(uint32_t c) { return c & 0x00FFFFFFu; }

enum GxControl { GX_CONTROL_EDIT = 0, GX_CONTROL_DROPDOWN, GX_CONTROL_CHECKBOX, GX_CONTROL_HEADER };
enum GxHAlign { GX_ALIGN_LEFT = 0, GX_ALIGN_CENTER, GX_ALIGN_RIGHT };
enum GxVAlign { GX_VALIGN_TOP = 0, GX_VALIGN_MIDDLE, GX_VALIGN_BOTTOM };
enum GxSide { GX_SIDE_LEFT = 0, GX_SIDE_TOP, GX_SIDE_RIGHT, GX_SIDE_BOTTOM };

class GxStyle {
public:
  enum : uint32_t {
    HAS_VALUE = 1u << 0,
    HAS_FACE = 1u << 1,
    HAS_POINTS = 1u << 2,
    HAS_WEIGHT = 1u << 3,
    HAS_TEXT_COLOUR = 1u << 4,
    HAS_INTERIOR = 1u << 5,
    HAS_READ_ONLY = 1u << 6,
    HAS_CONTROL = 1u << 7,
    HAS_CHOICES = 1u << 8,
    HAS_HALIGN = 1u << 9,
    HAS_VALIGN = 1u << 10,
    HAS_BORDERS = 1u << 11
  };

  /* Removes every attribute. */
  GxStyle &Free();
  GxStyle &SetValue(std::string_view v);
  GxStyle &SetFaceName(const std::string &face);
  GxStyle &SetPoints(int points);
  GxStyle &SetWeight(int weight); /* 400 normal, 700 bold */
  GxStyle &SetTextColor(uint32_t c);
  GxStyle &SetInterior(uint32_t c);
  GxStyle &SetReadOnly(bool ro);
  GxStyle &SetControl(GxControl c);
  /* Drop-down choices, one a line ("a\nb\nc"). */
  GxStyle &SetChoiceList(const std::string &choices);
  GxStyle &SetHorizontalAlignment(GxHAlign a);
  GxStyle &SetVerticalAlignment(GxVAlign a);
  /* Border width in pixels of one side (0: none). */
  GxStyle &SetBorder(GxSide side, int width);

  bool Has(uint32_t what) const { return (set_ & what) != 0; }
  uint32_t Attributes() const { return set_; }
  const std::string &GetValue() const { return value_; }
  const std::string &GetFaceName() const { return face_; }
  int GetPoints() const { return points_; }
  int GetWeight() const { return weight_; }
  uint32_t GetTextColor() const { return text_colour_; }
  uint32_t GetInterior() const { return interior_; }
  bool GetReadOnly() const { return read_only_; }
  GxControl GetControl() const { return control_; }
  const std::string &GetChoiceList() const { return choices_; }
  /* The choices split at the line feeds (empty lines kept out). */
  std::vector<std::string> GetChoices() const;
  GxHAlign GetHorizontalAlignment() const { return halign_; }
  GxVAlign GetVerticalAlignment() const { return valign_; }
  int GetBorder(GxSide side) const { return borders_[side]; }

  /* The attributes that over has set replace these. */
  void ChangeStyle(const GxStyle &over);

private:
  uint32_t set_ = 0;
  std::string value_, face_, choices_;
  int points_ = 0, weight_ = 0;
  uint32_t text_colour_ = 0, interior_ = 0;
  bool read_only_ = false;
  GxControl control_ = GX_CONTROL_EDIT;
  GxHAlign halign_ = GX_ALIGN_LEFT;
  GxVAlign valign_ = GX_VALIGN_TOP;
  int borders_[4] = {0, 0, 0, 0};
};

/* ---- print properties --------------------------------------------------------------- */
struct GxHeaderCell {
  std::string text;
  std::string face = "Arial";
  int points = 8;
  bool bold = false;
};
/* One line of a header or footer: left, centre and right cell. */
struct GxHeaderLine {
  GxHeaderCell cell[3];
};

struct GxPrintProps {
  std::vector<GxHeaderLine> header, footer;
  bool print_row_headers = true;
  bool print_col_headers = true;
  bool print_grid_lines = true;
  /* Margins in 1/100 inch. */
  int margin_left = 50, margin_top = 50, margin_right = 50, margin_bottom = 50;
  /* The page set-up dialog asked to keep these as the user's defaults. */
  bool store_as_default = false;

  /* The line of header (or footer) at index, made when missing. */
  GxHeaderLine &HeaderLine(size_t index);
  GxHeaderLine &FooterLine(size_t index);
};

/* A header or footer text with "$p" replaced by page and "$d{fmt}" by the
 * date and time when formatted with strftime(fmt) in the current locale
 * ("$d" alone: "%x"); "$$" stands for "$". Anything else stays as it is. */
std::string gx_expand_tokens(const std::string &text, unsigned page, const struct tm &when);

/* ---- pagination -------------------------------------------------------------------- */
/* Pages of a printout: bands of data rows down, then bands of data columns
 * across; each page repeats the header row and the row-header column when
 * the properties print them. */
struct GxPage {
  GXROWCOL first_row = 1, last_row = 0; /* last < first: no data rows */
  GXROWCOL first_col = 1, last_col = 0;
};

/* ---- the grid -------------------------------------------------------------------- */
class GxGridCore {
public:
  GxGridCore();
  virtual ~GxGridCore();
  GxGridCore(const GxGridCore &) = delete;
  GxGridCore &operator=(const GxGridCore &) = delete;

  /* Switches. */
  void SetReadOnly(bool ro) { read_only_ = ro; }
  bool IsReadOnly() const { return read_only_; }
  void SetUndoRecording(bool on);
  bool IsUndoRecording() const { return undo_on_; }
  /* Undoes the last recorded change of a cell value; false when none. */
  bool Undo();
  size_t UndoDepth() const { return undo_.size(); }
  void SetLockUpdate(bool lock) { lock_update_ = lock; }
  bool IsLockUpdate() const { return lock_update_; }
  GxPrintProps &PrintProps() { return print_; }
  const GxPrintProps &PrintProps() const { return print_; }
  void SetPrintProps(const GxPrintProps &p) { print_ = p; }

  /* Size: data rows and columns. 0 rows removes every data row with what
   * its cells held; growing adds empty rows. */
  bool SetRowCount(GXROWCOL rows);
  bool SetColCount(GXROWCOL cols);
  GXROWCOL GetRowCount() const { return rows_; }
  GXROWCOL GetColCount() const { return cols_; }
  /* Rows beyond this are refused (a hostile count does not allocate). */
  static constexpr GXROWCOL kMaxRows = 4000000, kMaxCols = 16384;

  /* Columns: widths in pixels; a hidden column reads 0. */
  bool HideCols(GXROWCOL from, GXROWCOL to, bool hide = true);
  bool IsColHidden(GXROWCOL col) const;
  bool SetColWidth(GXROWCOL from, GXROWCOL to, int width);
  bool SetColWidths(GXROWCOL from, const std::vector<int> &widths);
  int GetColWidth(GXROWCOL col) const;
  int GetRowHeight() const { return row_height_; }
  void SetRowHeight(int h) { row_height_ = h > 4 ? h : 4; }
  /* The character-width unit: a width in characters becomes pixels. */
  void SetCharWidth(int pixels) { char_width_ = pixels > 0 ? pixels : 1; }
  int GetCharWidth() const { return char_width_; }
  int WidthFromChars(int chars) const { return chars * char_width_ + 6; }
  /* Fits the columns of range to their cells' texts, as measured by the
   * given function (pixels of a composed style's value). */
  void FitColumns(const GxRange &range, const std::function<int(const GxStyle &)> &measure);

  /* Cells. A style applied to a range of cells replaces what each cell
   * held; to whole rows, columns or the table it becomes their style. A
   * read-only grid refuses every change (false). */
  bool SetStyleRange(const GxRange &range, const GxStyle &style);
  bool SetValueRange(const GxRange &range, const std::string &value);
  /* Writes count values into one row, from col on, as SetValueRange on
   * each cell would (values beyond the last column are left out), with one
   * change notice for all. With suffixes, a value i whose suffixes[i] is
   * not 0 gets that character after it. False when (row, col) lies
   * outside the grid or the grid is read-only. */
  bool SetRowValues(GXROWCOL row, GXROWCOL col, const std::string_view *values, size_t count,
                    const char *suffixes = nullptr);
  /* Puts the data rows in a new order: row i + 1 gets what row order[i]
   * held in columns 1 and up (order: every data row once). As when the
   * rows are removed and written again: formats of single data cells and
   * of data rows are dropped, undo records and the current cell go; the
   * row-header column stays as it was. False (nothing changes) for a bad
   * order or a read-only grid. */
  bool ReorderRows(const std::vector<GXROWCOL> &order);
  /* One cell's value as the user types it: refused by a read-only grid or
   * cell; recorded for undo when recording is on. */
  bool SetValueByUser(GXROWCOL row, GXROWCOL col, const std::string &value);
  std::string GetValueRowCol(GXROWCOL row, GXROWCOL col) const;
  /* A cell's value without a copy, valid until the cell or the grid's
   * size changes; its data is followed by a NUL. Outside the grid: an
   * empty view whose data is null. */
  std::string_view ValueRef(GXROWCOL row, GXROWCOL col) const;
  /* The style that shows: defaults, table, column, row, cell. */
  GxStyle ComposeStyleRowCol(GXROWCOL row, GXROWCOL col) const;
  /* The cell's own style (value included). */
  GxStyle GetCellStyle(GXROWCOL row, GXROWCOL col) const;

  /* Selection and current cell. */
  bool SelectRange(const GxRange &range, bool select = true);
  void ClearSelection() { selection_.Clear(); }
  const GxRangeList &Selection() const { return selection_; }
  bool IsCellSelected(GXROWCOL row, GXROWCOL col) const { return selection_.IsCellInList(row, col); }
  /* Data rows that any selected range touches, ascending. */
  std::vector<GXROWCOL> GetSelectedRows() const;
  bool SetCurrentCell(GXROWCOL row, GXROWCOL col);
  bool GetCurrentCell(GXROWCOL *row, GXROWCOL *col) const;
  void ClearCurrentCell() { has_current_ = false; }

  /* Pagination for pages of page_w x page_h pixels (the header and footer
   * lines already taken off). */
  std::vector<GxPage> Paginate(int page_w, int page_h) const;

protected:
  /* Hooks for the window part: cells changed (redraw), count changed. */
  virtual void OnCoreChanged() {}

private:
  /* A cell: its text, kept in place up to 15 bytes and on the heap when
   * longer, always followed by a NUL; and its own style, if any. */
  class Cell {
  public:
    Cell() { small_[0] = '\0'; }
    ~Cell() { release(); }
    Cell(Cell &&o) noexcept;
    Cell &operator=(Cell &&o) noexcept;
    Cell(const Cell &) = delete;
    Cell &operator=(const Cell &) = delete;
    std::string_view text() const { return {data(), size_}; }
    bool owns() const { return capacity_ != 0 || style != nullptr; }
    const char *data() const { return capacity_ ? heap_ : small_; }
    /* The text p[0..n), then suffix unless it is 0. True when the text
     * is kept on the heap. */
    bool assign(const char *p, size_t n, char suffix = '\0');
    bool assign(std::string_view v);
    std::unique_ptr<GxStyle> style;

  private:
    void assign_long(const char *p, size_t n, char suffix);
    void release() {
      if (capacity_)
        delete[] heap_;
    }
    uint32_t size_ = 0, capacity_ = 0; /* capacity 0: the text is in place */
    union {
      char small_[16];
      char *heap_;
    };
  };
  Cell *cell_at(GXROWCOL row, GXROWCOL col);
  const Cell *cell_at(GXROWCOL row, GXROWCOL col) const;
  Cell *slot_cells(GXROWCOL slot) const {
    return blocks_[slot >> block_shift_].get() + static_cast<size_t>(slot & ((1u << block_shift_) - 1)) * (cols_ + 1);
  }
  void add_blocks(size_t slots);
  void make_rows(GXROWCOL first, GXROWCOL last);
  void relayout(GXROWCOL rows, GXROWCOL cols);
  void record_undo(GXROWCOL row, GXROWCOL col);

  GXROWCOL rows_ = 0, cols_ = 0;
  /* Cells are kept in blocks of 2^block_shift_ physical rows of cols_ + 1
   * cells each, so that adding rows never moves a cell. row_slot_ gives
   * each row (0..rows_) its physical row; the rows in use are always the
   * physical rows 0..rows_ in some order (a new order permutes the map,
   * not the cells), and physical rows beyond them are empty. */
  struct FreeBlock {
    void operator()(Cell *block) const { ::operator delete(static_cast<void *>(block)); }
  };
  /* Raw memory: only the physical rows 0..rows_ hold made cells, made as
   * their rows come, so that a new row's cells are written once. */
  std::vector<std::unique_ptr<Cell, FreeBlock>> blocks_;
  std::vector<GXROWCOL> row_slot_;
  unsigned block_shift_ = 0;
  /* Per block: set once a cell of it held a heap text or a style of its
   * own; the cells of a block never set need no ending. */
  std::vector<uint8_t> block_owned_;
  void note_owned(GXROWCOL slot, bool owned) {
    if (owned)
      block_owned_[slot >> block_shift_] = 1;
  }
  void end_cells(const std::vector<std::unique_ptr<Cell, FreeBlock>> &blocks, const std::vector<uint8_t> &owned,
                 unsigned shift, GXROWCOL rows, GXROWCOL cols);
  std::vector<std::unique_ptr<GxStyle>> row_styles_; /* rows_ + 1; null: no row style */
  std::vector<GxStyle> col_styles_;
  GxStyle table_style_;
  std::vector<int> widths_;
  std::vector<char> hidden_;
  int default_width_ = 64, row_height_ = 20, char_width_ = 7;
  bool read_only_ = false, undo_on_ = false, lock_update_ = false;
  struct UndoRecord {
    GXROWCOL row, col;
    std::string value;
  };
  std::vector<UndoRecord> undo_;
  GxPrintProps print_;
  GxRangeList selection_;
  bool has_current_ = false;
  GXROWCOL cur_row_ = 0, cur_col_ = 0;
};

#endif
