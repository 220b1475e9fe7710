// The text view control's lines: one string and the start of every line.
#include "xmtextlines.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Appends text with its line ends made "\n".
void append_plain(std::string *out, const char *text, size_t length) {
  // Each line end that needs changing contains a "\r", so a text without one can be copied in a
  // single append.
  if (!std::memchr(text, '\r', length)) { // "\n" only: as it is
    out->append(text, length);
    return;
  }
  // Conversion never lengthens the text, so this one reservation is enough for the whole loop.
  out->reserve(out->size() + length);
  for (size_t i = 0; i < length; i++) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // "\r\n" and "\n\r" are one line end.
      if (i + 1 < length && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c)
        i++;
      out->push_back('\n');
    } else {
      out->push_back(c);
    }
  }
}

// The ranges are plain ASCII tests, independent of the locale. Bytes from 0x80 up count as word
// characters, so a run of them is not broken into single-byte words.
bool word_char(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

// Folds only A to Z; other bytes, those from 0x80 up included, compare as they are.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

// A tab moves to the next multiple of 8, even from a column already on a stop: "a\tb" counts 1,
// then 8, then 9.
size_t XmTextColumns(const char *line, size_t length) {
  size_t column = 0;
  for (size_t i = 0; i < length; i++)
    column = line[i] == '\t' ? (column / XM_TEXT_TAB_COLUMNS + 1) * XM_TEXT_TAB_COLUMNS : column + 1;
  return column;
}

void XmTextExpandTabs(const char *line, size_t length, std::string *shown, std::vector<size_t> *columns) {
  shown->clear();
  columns->clear();
  columns->reserve(length + 1);
  for (size_t i = 0; i < length; i++) {
    // Recorded before the byte is expanded, so a tab maps to its first blank. For "a\tb" columns
    // becomes 0, 1, 8, 9.
    columns->push_back(shown->size());
    if (line[i] == '\t')
      shown->append(XM_TEXT_TAB_COLUMNS - shown->size() % XM_TEXT_TAB_COLUMNS, ' ');
    else
      shown->push_back(line[i]);
  }
  columns->push_back(shown->size());
}

void XmTextLines::assign(const char *text, size_t length) {
  text_.clear();
  if (text)
    append_plain(&text_, text, length);
  starts_.assign(1, 0);
  // index_from only raises this value, so a new text has to begin again at 0.
  widest_ = 0;
  index_from(0);
}

// Keeps the starts up to and including line, drops the later ones and finds them again by scanning
// to the end of the text.
void XmTextLines::index_from(size_t line) {
  line = std::min(line, starts_.size() - 1);
  starts_.resize(line + 1);
  size_t at = starts_[line];
  const char *base = text_.data();
  const size_t n = text_.size();
  for (;;) {
    // After a final "\n" at equals n: no search is made and the loop ends with an empty last line.
    // "ab\n" gives the starts 0 and 3.
    const void *nl = at < n ? std::memchr(base + at, '\n', n - at) : nullptr;
    const size_t end = nl ? static_cast<size_t>(static_cast<const char *>(nl) - base) : n;
    const size_t length = end - at;
    // A line without tabs has as many columns as bytes.
    if (length > widest_ || std::memchr(base + at, '\t', length))
      widest_ = std::max(widest_, XmTextColumns(base + at, length));
    if (!nl)
      break;
    at = end + 1;
    starts_.push_back(at);
  }
}

// The new text is converted into its own string before text_ changes, so the length returned
// counts converted bytes: "a\r\nb" returns 3, not 4.
size_t XmTextLines::replace(size_t start, size_t end, const char *text, size_t length) {
  start = std::min(start, text_.size());
  end = std::min(std::max(end, start), text_.size());
  std::string piece;
  if (text)
    append_plain(&piece, text, length);
  text_.replace(start, end - start, piece);
  // The edit leaves the text before start alone, so the line starts up to start still hold and the
  // old index can name the line to scan from.
  index_from(line_of(start));
  return piece.size();
}

size_t XmTextLines::line_start(size_t line) const { return starts_[std::min(line, starts_.size() - 1)]; }

size_t XmTextLines::line_end(size_t line) const {
  return line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size();
}

size_t XmTextLines::line_of(size_t position) const {
  position = std::min(position, text_.size());
  // The last start at or before position.
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
  // The first start is 0, so upper_bound never returns begin() and the subtraction cannot wrap.
  return static_cast<size_t>(it - starts_.begin()) - 1;
}

long XmTextLines::find(const char *what, size_t from, bool forward, bool match_case) const {
  return XmTextFind(text_.data(), text_.size(), what, from, forward, match_case);
}

long XmTextFind(const char *text, size_t length, const char *what, size_t from, bool forward, bool match_case) {
  const size_t n = what ? std::strlen(what) : 0;
  if (n == 0 || n > length || !text)
    return -1;
  // Cannot wrap, because a search text longer than the text has already returned -1.
  const size_t last = length - n; // the last place a match may start
  auto matches = [&](size_t at) {
    if (match_case)
      return std::memcmp(text + at, what, n) == 0;
    for (size_t i = 0; i < n; i++)
      if (fold(text[at + i]) != fold(what[i]))
        return false;
    return true;
  };
  if (forward) {
    if (match_case) {
      const std::string_view haystack(text, length);
      const size_t at = haystack.find(std::string_view(what, n), std::min(from, length));
      return at == std::string_view::npos ? -1 : static_cast<long>(at);
    }
    for (size_t at = from; at <= last; at++)
      if (matches(at))
        return static_cast<long>(at);
    return -1;
  }
  // The decrement comes before the test, so the first place tried is from - 1 at most. With length
  // 5 and a 2-byte search text, last is 3 and from = 5 tries 3, 2, 1, 0; from = 0 tries nothing. A
  // match may still reach past from.
  for (size_t at = std::min(from, last + 1); at-- > 0;)
    if (matches(at))
      return static_cast<long>(at);
  return -1;
}

void XmTextLines::word_at(size_t position, size_t *first, size_t *last) const {
  const size_t line = line_of(position);
  const size_t begin = line_start(line), end = line_end(line);
  position = std::min(position, text_.size());
  // In "ab cd", position 5 steps back to 4 and yields 3 to 5. After a non-word character, or on an
  // empty line, both edges equal position.
  if (position >= end) { // at the line end: the word before it, else nothing
    if (position > begin && word_char(text_[position - 1]))
      position--;
    else {
      *first = *last = position;
      return;
    }
  }
  // Starts as a range of one byte, which is the result for a blank or punctuation; only a word
  // character widens it, and not beyond its line.
  size_t a = position, b = position + 1;
  if (word_char(text_[position])) {
    while (a > begin && word_char(text_[a - 1]))
      a--;
    while (b < end && word_char(text_[b]))
      b++;
  }
  *first = a;
  *last = b;
}

// Passes one word, or one other character, then the blanks behind it: "foo  bar" goes from 0 to 5.
// A "\n" is not a blank, so each line end is a stop of its own.
size_t XmTextLines::next_word(size_t position) const {
  const size_t n = text_.size();
  size_t at = std::min(position, n);
  if (at < n && word_char(text_[at]))
    while (at < n && word_char(text_[at]))
      at++;
  else if (at < n)
    at++;
  while (at < n && (text_[at] == ' ' || text_[at] == '\t'))
    at++;
  return at;
}

// Works in the opposite order to next_word: blanks first, then one word or one other character.
// From the end of "foo bar  " it reaches 4.
size_t XmTextLines::previous_word(size_t position) const {
  size_t at = std::min(position, text_.size());
  while (at > 0 && (text_[at - 1] == ' ' || text_[at - 1] == '\t'))
    at--;
  if (at > 0 && word_char(text_[at - 1])) {
    while (at > 0 && word_char(text_[at - 1]))
      at--;
  } else if (at > 0) {
    at--;
  }
  return at;
}
