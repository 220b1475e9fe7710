// X font names into logical-font values.
#include "xtfontname.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One name and the values expected from it. A field that the name leaves out is expected as 0, or
// as XtPitchDefault for the pitch.
struct NameCase {
  const char *name;
  const char *face;
  int weight, italic, points, pitch, width, charset;
};

TEST(XtParseFontNameSpec, FieldsTable) {
  // The leading "-" is optional. A ":" keeps a field's place without giving a value, so
  // "-:-:-:-14" reaches the points, the fourth field. Both "i" and "o" mean italic. An unknown
  // charset word gives 1, but a name without that field keeps 0.
  const NameCase cases[] = {
      {"-arial-bold-i-10-:-0-ansi", "arial", 700, 1, 10, XtPitchDefault, 0, 0},
      {"arial-bold-i-10-:-0-ansi", "arial", 700, 1, 10, XtPitchDefault, 0, 0},
      {"-courier-medium-r-12-m-7-oem", "courier", 400, 0, 12, XtPitchFixed, 7, 255},
      {"-times-bold-o-9-p", "times", 700, 1, 9, XtPitchVariable, 0, 0},
      {"-helvetica", "helvetica", 0, 0, 0, XtPitchDefault, 0, 0},
      {"-helvetica--bold", "helvetica", 700, 0, 0, XtPitchDefault, 0, 0}, // empty fields are skipped
      {"-:-:-:-14", "", 0, 0, 14, XtPitchDefault, 0, 0},
      {"", "", 0, 0, 0, XtPitchDefault, 0, 0},
      {"-x-r-r-8-c-0-klingon", "x", 400, 0, 8, XtPitchDefault, 0, 1},
  };
  for (const NameCase &c : cases) {
    XtFontNameSpec s;
    XtParseFontNameSpec(c.name, &s);
    EXPECT_STREQ(s.face, c.face) << c.name;
    EXPECT_EQ(s.weight, c.weight) << c.name;
    EXPECT_EQ(s.italic, c.italic) << c.name;
    EXPECT_EQ(s.points, c.points) << c.name;
    EXPECT_EQ(s.pitch, c.pitch) << c.name;
    EXPECT_EQ(s.width, c.width) << c.name;
    EXPECT_EQ(s.charset, c.charset) << c.name;
  }
}

TEST(XtCharsetOfWord, EachWord) {
  // The empty word gives 1, the same as "default".
  const std::pair<const char *, int> words[] = {{"ansi", 0},      {"symbol", 2},        {"shiftjis", 128},
                                                {"gb2312", 134},  {"hangeul", 129},     {"chinesebig5", 136},
                                                {"oem", 255},     {"default", 1},       {"", 1}};
  for (const auto &w : words)
    EXPECT_EQ(XtCharsetOfWord(w.first), w.second) << w.first;
}

TEST(XtParseFontNameSpec, LongNamesAndFacesNeverOverrun) {
  std::string face(200, 'f');
  XtFontNameSpec s;
  XtParseFontNameSpec(("-" + face + "-bold").c_str(), &s);
  // The face is cut to XT_FONT_FACE_MAX characters, but the cut must not stop the parse: the
  // weight after it is still read.
  EXPECT_EQ(std::string(s.face), face.substr(0, XT_FONT_FACE_MAX));
  EXPECT_EQ(s.weight, 700);
  // Only the first 256 characters of a name are read: a field beyond them is
  // not seen.
  std::string name = "-" + std::string(XT_FONT_NAME_MAX - 1, 'a') + "-bold";
  // The "-" and the run of "a" fill the limit exactly, so "-bold" begins at the first character
  // that is not read.
  XtParseFontNameSpec(name.c_str(), &s);
  // The record still held 700 from the parse before, so 0 also shows that a parse resets what it
  // does not find.
  EXPECT_EQ(s.weight, 0);
  XtParseFontNameSpec(nullptr, &s);
  EXPECT_STREQ(s.face, "");
  // Huge sizes are held to the range of a logical font.
  XtParseFontNameSpec("-a-b-c-99999999999999999999-m-99999999999", &s);
  // The twenty digits do not fit even in 64 bits, so the limit has to hold while the digits are
  // being read, not only on the finished number.
  EXPECT_EQ(s.points, 32767);
  EXPECT_EQ(s.width, 32767);
}

} // namespace
