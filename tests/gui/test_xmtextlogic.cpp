// Unit tests of the text classes' plain logic: the change a modify-verify
// notification stands for, what the field holds after the callback's
// answer, and the line-end conversion to and from the control.
#include "xmtextlogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(XmTextFindChange, OneEditBetweenTwoTexts) {
  struct Case {
    const char *previous, *current;
    long caret;
    int kind;
    long start, end;
    const char *block;
    long curr_insert;
  };
  const Case cases[] = {
      // Typing at 2: start = end = 2, a one-character block, currInsert 2.
      {"ab", "abc", 3, XM_TEXT_INSERT, 2, 2, "c", 2},
      // Deleting the middle of three: 1..2, an empty block.
      {"abc", "ac", 1, XM_TEXT_DELETE, 1, 2, "", 2},
      // A block pasted in the middle, and the first character of an empty field.
      {"1289", "123489", 4, XM_TEXT_INSERT, 2, 2, "34", 2},
      {nullptr, "x", 1, XM_TEXT_INSERT, 0, 0, "x", 0},
      // Same length: the block is the whole rest of the current text.
      {"abcd", "axcd", 2, XM_TEXT_REPLACE, 1, 1, "xcd", -1},
      // A selection replaced by a shorter or a longer text: the range that
      // went and the text that came, the common tail left out.
      {"abcdef", "aXf", 2, XM_TEXT_SPAN, 1, 5, "X", 1},
      {"abc", "xyzw", 4, XM_TEXT_SPAN, 0, 3, "xyzw", 0},
      {"hello world", "hello there world", 12, XM_TEXT_INSERT, 6, 6, "there ", 6},
      {"12345", "1ab5", 3, XM_TEXT_SPAN, 1, 4, "ab", 1},
      {"aXa", "aa", 1, XM_TEXT_DELETE, 1, 2, "", 2},
  };
  for (const Case &c : cases) {
    XmTextChange got;
    ASSERT_EQ(XmTextFindChange(c.previous, c.current, c.caret, &got), 1) << c.current;
    EXPECT_EQ(got.kind, c.kind) << c.current;
    EXPECT_EQ(got.start, c.start) << c.current;
    EXPECT_EQ(got.end, c.end) << c.current;
    EXPECT_EQ(got.block, c.block) << c.current;
    EXPECT_EQ(got.curr_insert, c.curr_insert) << c.current;
  }
}

TEST(XmTextFindChange, OnlyEqualTextsCallNothing) {
  XmTextChange c;
  EXPECT_EQ(XmTextFindChange("abc", "abc", 3, &c), 0);
  EXPECT_EQ(XmTextFindChange("", nullptr, 0, &c), 0);
}

TEST(XmTextVerifyOutcome, RefusedChangeRestoresThePreviousText) {
  XmTextChange found;
  ASSERT_EQ(XmTextFindChange("ab", "abc", 3, &found), 1);
  const XmTextOutcome out = XmTextVerifyOutcome("ab", found, 0, found);
  EXPECT_EQ(out.set, 1);
  EXPECT_EQ(out.text, "ab");
  EXPECT_EQ(out.caret, 2);
}

TEST(XmTextVerifyOutcome, UntouchedBlockStands) {
  XmTextChange found;
  ASSERT_EQ(XmTextFindChange("ab", "abc", 3, &found), 1);
  EXPECT_EQ(XmTextVerifyOutcome("ab", found, 1, found).set, 0);
  ASSERT_EQ(XmTextFindChange("abc", "ac", 1, &found), 1);
  EXPECT_EQ(XmTextVerifyOutcome("abc", found, 1, found).set, 0);
}

TEST(XmTextVerifyOutcome, DeletionRangeMovedByTheCallback) {
  XmTextChange found;
  ASSERT_EQ(XmTextFindChange("abcd", "acd", 1, &found), 1);
  XmTextChange answer = found;
  answer.start = 0;
  answer.end = 3;
  const XmTextOutcome out = XmTextVerifyOutcome("abcd", found, 1, answer);
  EXPECT_EQ(out.set, 1);
  EXPECT_EQ(out.text, "d");
  EXPECT_EQ(out.caret, found.curr_insert);
}

TEST(XmTextVerifyOutcome, ChangedBlockIsMergedIntoThePreviousText) {
  struct Case {
    const char *previous, *current;
    long caret;
    const char *block, *expected;
    long expected_caret;
  };
  const Case cases[] = {
      {"ab", "abc", 3, "X", "abX", 3},       // typed at the end
      {"ac", "abc", 2, "BB", "aBBc", 3},     // typed in the middle
      {"abcd", "axcd", 2, "yy", "ayy", 3},   // a same-length change replaces the rest
      {"abc", "ac", 1, "Z", "aZc", 2},       // a deletion whose block was filled in
      {"12", "123", 3, "", "12", 2},         // the block emptied: nothing inserted
      {"abcdef", "aXf", 2, "YZ", "aYZf", 3}, // a selection replaced: the range goes
      {"abcdef", "aXf", 2, "", "af", 1},     // ... and an emptied block leaves it out
  };
  for (const Case &c : cases) {
    XmTextChange found;
    ASSERT_EQ(XmTextFindChange(c.previous, c.current, c.caret, &found), 1) << c.current;
    XmTextChange answer = found;
    answer.block = c.block;
    const XmTextOutcome out = XmTextVerifyOutcome(c.previous, found, 1, answer);
    EXPECT_EQ(out.set, 1) << c.current;
    EXPECT_EQ(out.text, c.expected) << c.current;
    EXPECT_EQ(out.caret, c.expected_caret) << c.current;
  }
}

TEST(XmTextVerifyOutcome, PositionsOutsideThePreviousTextAreClamped) {
  XmTextChange found;
  ASSERT_EQ(XmTextFindChange("ab", "abc", 3, &found), 1);
  XmTextChange answer = found;
  answer.start = 50;
  answer.end = -4;
  answer.block = "Q";
  const XmTextOutcome out = XmTextVerifyOutcome("ab", found, 1, answer);
  EXPECT_EQ(out.text, "abQ");
}

TEST(XmTextLineEnds, TowardsTheControl) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\nb", "a\r\nb"},         {"a\rb", "a\r\nb"},     {"a\r\nb", "a\r\nb"},
      {"a\n\rb", "a\r\nb"},       {"a\n\nb", "a\r\n\r\nb"}, {"\n", "\r\n"},
      {"a\r\n\r\nb", "a\r\n\r\nb"}, {"plain", "plain"},   {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(XmTextToControl(c.first.c_str()), c.second) << c.first;
  EXPECT_EQ(XmTextToControl(nullptr), "");
}

TEST(XmTextLineEnds, FromTheControlInPlace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\r\nb", "a\nb"}, {"a\n\rb", "a\nb"}, {"a\rb", "a\nb"},     {"a\nb", "a\nb"},
      {"\r\n\r\n", "\n\n"}, {"x\r", "x\n"},   {"plain", "plain"}, {"", ""},
  };
  for (const auto &c : cases) {
    std::string buffer = c.first;
    const long n = XmTextFromControl(buffer.data());
    EXPECT_EQ(std::string(buffer.c_str()), c.second) << c.first;
    EXPECT_EQ(n, static_cast<long>(c.second.size())) << c.first;
  }
  // Both ways: a text with "\n" line ends survives the round trip.
  std::string back = XmTextToControl("one\ntwo\n\nthree");
  XmTextFromControl(back.data());
  EXPECT_EQ(std::string(back.c_str()), "one\ntwo\n\nthree");
}

} // namespace
