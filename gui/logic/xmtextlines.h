// Plain logic of the toolkit's text view control, free of Win32: the text
// kept as one string with an index of line starts, so that the control
// finds the lines it shows (and a position's line) without walking the
// text; edits that index again only from the changed line on; tab
// expansion of one line for drawing, word edges and a plain text search.
// Positions count bytes of the text, whose line ends are all "\n".
#ifndef GUI_XMTEXTLINES_H
#define GUI_XMTEXTLINES_H

#include <cstddef>
#include <string>
#include <vector>

class XmTextLines {
public:
  XmTextLines() { assign("", 0); }

  // The whole text (null: empty); every "\r\n", "\n\r", "\r" becomes "\n".
  void assign(const char *text, size_t length);
  // [start, end) replaced by text (line ends made "\n" as by assign);
  // positions are clamped to the text, end to at least start. Returns the
  // length the new piece took.
  size_t replace(size_t start, size_t end, const char *text, size_t length);

  const std::string &text() const { return text_; }
  size_t size() const { return text_.size(); }
  // At least 1: an empty text, and a text ending in "\n", have an empty
  // last line.
  size_t line_count() const { return starts_.size(); }
  // Clamped to the last line.
  size_t line_start(size_t line) const;
  // The position of the line's "\n" (or the end of the text).
  size_t line_end(size_t line) const;
  size_t line_length(size_t line) const { return line_end(line) - line_start(line); }
  // The line holding position (clamped to the text).
  size_t line_of(size_t position) const;
  // The most characters on one line, tabs expanded (for the width the
  // text may scroll).
  size_t widest_columns() const { return widest_; }

  // The next position at or after from (forward) or before from (backward)
  // where what starts; match_case 0 compares ASCII letters without case.
  // -1 when none, or what is empty.
  long find(const char *what, size_t from, bool forward, bool match_case) const;

  // The edges of the word around position (letters, digits and "_"; any
  // other character is a word of its own).
  void word_at(size_t position, size_t *first, size_t *last) const;
  // The start of the next word after position, or of the word before it.
  size_t next_word(size_t position) const;
  size_t previous_word(size_t position) const;

private:
  void index_from(size_t line);

  std::string text_;
  std::vector<size_t> starts_;
  size_t widest_ = 0;
};

// The next position at or after from (forward) or before from (backward)
// where what starts in text[0, length); -1 when none, or what is empty.
long XmTextFind(const char *text, size_t length, const char *what, size_t from, bool forward, bool match_case);

// The tab stop width of the control, in characters.
enum { XM_TEXT_TAB_COLUMNS = 8 };

// A line as drawn: tabs expanded to blanks up to the next stop; columns
// gets, for each byte of the line and one past its end, the column it
// starts at (so columns.size() == length + 1).
void XmTextExpandTabs(const char *line, size_t length, std::string *shown, std::vector<size_t> *columns);
// The columns of a line once tabs are expanded.
size_t XmTextColumns(const char *line, size_t length);

#endif
