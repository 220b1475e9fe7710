// Unit tests of the text view control's lines: the index of line starts
// after a whole text and after edits (checked against a plain scan of the
// text), line ends made "\n", tab columns, word edges and the search.
#include "xmtextlines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The line starts found by walking the text: the reference for the index.
std::vector<size_t> tl_scan_starts(const std::string &text) {
  std::vector<size_t> starts = {0};
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == '\n')
      starts.push_back(i + 1);
  return starts;
}

// Asks the index for its count, starts, ends and line_of and compares each with the scan. The
// count is asserted first because the loop would otherwise ask for lines that one side does not
// have; a failed ASSERT leaves only this helper, and the calling test goes on.
void tl_expect_index(const XmTextLines &lines) {
  const std::vector<size_t> starts = tl_scan_starts(lines.text());
  ASSERT_EQ(lines.line_count(), starts.size());
  for (size_t i = 0; i < starts.size(); i++) {
    EXPECT_EQ(lines.line_start(i), starts[i]);
    // A line ends at the position of its "\n", which is not part of it; the last line ends at the
    // text size. In "ab\ncd" the ends are 2 and 5.
    const size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : lines.size();
    EXPECT_EQ(lines.line_end(i), end);
    for (size_t at = starts[i]; at <= end && at <= lines.size(); at++) {
      if (at < end || i + 1 == starts.size()) {
        EXPECT_EQ(lines.line_of(at), i) << "position " << at;
      }
    }
  }
}

TEST(XmTextLines, WholeTextsIndexedWithLineEndsMadePlain) {
  struct Case {
    const char *given, *kept;
    size_t lines;
  };
  // "\r\n", "\n\r" and a lone "\r" each become one "\n". Pairs are taken from the left, so
  // "\r\n\r\n" is two line ends and not three.
  const Case cases[] = {
      {"", "", 1},
      {"one", "one", 1},
      {"one\n", "one\n", 2},
      {"a\r\nb\rc\n\rd", "a\nb\nc\nd", 4},
      {"\n\n", "\n\n", 3},
      {"a\r\n\r\nb", "a\n\nb", 3},
  };
  for (const Case &c : cases) {
    XmTextLines lines;
    lines.assign(c.given, std::strlen(c.given));
    EXPECT_EQ(lines.text(), c.kept) << c.given;
    EXPECT_EQ(lines.line_count(), c.lines) << c.given;
    tl_expect_index(lines);
  }
  XmTextLines none;
  // A null text counts as empty whatever length comes with it, and an empty text still has one
  // line.
  none.assign(nullptr, 5);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.line_count(), 1u);
  // Beyond the end: the last line, the end of the text.
  EXPECT_EQ(none.line_of(99), 0u);
  EXPECT_EQ(none.line_start(7), 0u);
}

TEST(XmTextLines, EditsKeepTheIndexRight) {
  struct Case {
    const char *before;
    size_t start, end;
    const char *piece, *after;
  };
  // The range is half open and counts positions in the kept text: 1 to 7 of "ab\ncd\nef" takes out
  // "b\ncd\ne" and leaves "af". In the clamped case, 9 comes down to the size 2 and the end 4
  // cannot lie before it, so nothing is removed.
  const Case cases[] = {
      {"ab\ncd", 1, 1, "X\nY", "aX\nYb\ncd"},
      {"ab\ncd\nef", 1, 7, "", "af"},
      {"ab\ncd", 2, 3, "", "abcd"},   // a line end taken away
      {"ab\ncd", 5, 5, "\r\n", "ab\ncd\n"},
      {"ab", 9, 4, "c", "abc"},        // clamped: past the end appends
      {"", 0, 0, "x\r\ny\n", "x\ny\n"},
  };
  for (const Case &c : cases) {
    XmTextLines lines;
    lines.assign(c.before, std::strlen(c.before));
    lines.replace(c.start, c.end, c.piece, std::strlen(c.piece));
    EXPECT_EQ(lines.text(), c.after) << c.before;
    tl_expect_index(lines);
  }
  // Many random edits against a plain string.
  std::mt19937 random(48);
  XmTextLines lines;
  std::string reference;
  // The pieces hold no "\r", so lines stores them unchanged and the plain string can take the same
  // bytes.
  const char *pieces[] = {"", "x", "\n", "ab\ncd", "\n\n\n", "long line of text"};
  for (int i = 0; i < 400; i++) {
    // The start may equal the size, so appends occur too. The range covers at most 5 characters
    // and is cut at the end: with 10 characters and a at 8, b is at most 10.
    const size_t a = reference.empty() ? 0 : random() % (reference.size() + 1);
    const size_t b = std::min(reference.size(), a + random() % 6);
    const char *piece = pieces[random() % 6];
    lines.replace(a, b, piece, std::strlen(piece));
    reference.replace(a, b - a, piece);
    // Stops at the first edit that differs, since the edits after it would start from unequal
    // texts.
    ASSERT_EQ(lines.text(), reference);
  }
  tl_expect_index(lines);
}

TEST(XmTextLines, TabsExpandToStopsOfEight) {
  std::string shown;
  std::vector<size_t> columns;
  // Column by column: "a" is at 0, the tab at 1 runs to 8, "bc" takes 8 and 9, the tabs at 10 and
  // 16 run to 16 and 24, and "d" is at 24. The list has one entry per character plus the total
  // width, 25.
  XmTextExpandTabs("a\tbc\t\td", 7, &shown, &columns);
  EXPECT_EQ(shown, "a       bc              d");
  EXPECT_EQ(columns, (std::vector<size_t>{0, 1, 8, 9, 10, 16, 24, 25}));
  EXPECT_EQ(XmTextColumns("a\tbc\t\td", 7), 25u);
  XmTextLines lines;
  lines.assign("abc\n\tx\nabcdefghij", 17);
  EXPECT_EQ(lines.widest_columns(), 10u);
  // The lines were 3, 9 and 10 columns wide. Three tabs before "abc" make the first 24 + 3 = 27,
  // so the widest line must be found again after an edit.
  lines.replace(0, 0, "\t\t\t", 3);
  EXPECT_EQ(lines.widest_columns(), 27u);
}

TEST(XmTextLines, WordsAndSearch) {
  XmTextLines lines;
  const char *text = "Node 12: size=40\nnode_b, NODE";
  lines.assign(text, std::strlen(text));
  struct Word {
    size_t at, first, last;
  };
  // The underscore belongs to a word, and a space is a range of its own (4 to 5). On the "\n" at
  // 16 and at the end of the text, 29, the word just before is given.
  const Word words[] = {{0, 0, 4}, {2, 0, 4}, {4, 4, 5}, {6, 5, 7}, {16, 14, 16}, {20, 17, 23}, {29, 25, 29}};
  for (const Word &w : words) {
    size_t first = 0, last = 0;
    lines.word_at(w.at, &first, &last);
    EXPECT_EQ(first, w.first) << w.at;
    EXPECT_EQ(last, w.last) << w.at;
  }
  EXPECT_EQ(lines.next_word(0), 5u);
  // The ":" at 7 is a stop of its own, so the step from "12" does not run on to "size".
  EXPECT_EQ(lines.next_word(5), 7u);
  EXPECT_EQ(lines.previous_word(7), 5u);
  EXPECT_EQ(lines.previous_word(5), 0u);
  struct Find {
    const char *what;
    size_t from;
    bool forward, match_case;
    long found;
  };
  // A forward search may match at from itself, while a backward one finds only matches before it:
  // from 25 it gives 17, not 25. There is no wrapping round, a start past the end is brought back
  // to the end, an empty search text finds nothing, and a match may span a "\n".
  const Find finds[] = {
      {"node", 0, true, true, 17},  {"node", 0, true, false, 0},  {"node", 1, true, false, 17},
      {"NODE", 18, true, true, 25}, {"node", 29, false, false, 25}, {"node", 25, false, false, 17},
      {"node", 17, false, true, -1}, {"zzz", 0, true, false, -1},  {"", 0, true, true, -1},
      {"NODE", 99, false, true, 25}, {"size=40\nnode", 0, true, true, 9},
  };
  for (const Find &f : finds)
    EXPECT_EQ(lines.find(f.what, f.from, f.forward, f.match_case), f.found) << f.what << " " << f.from;
}

} // namespace
