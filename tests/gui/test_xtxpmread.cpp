// XPM reading over libXpm without a display: a fixture with a transparent
// colour, named, hexadecimal and grey-only colours; built-in arrays; and
// corrupt or oversized inputs that give a status and no data.
#include "xtxpmread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string colour(const XtXpmData &d, unsigned index) {
  return d.colors[index].value ? d.colors[index].value : "";
}

void check_sample(const XtXpmData &d) {
  ASSERT_EQ(d.width, 4u);
  ASSERT_EQ(d.height, 3u);
  ASSERT_EQ(d.ncolors, 4u);
  EXPECT_TRUE(d.colors[0].transparent);
  EXPECT_EQ(colour(d, 1), "red");
  EXPECT_FALSE(d.colors[1].transparent);
  EXPECT_EQ(colour(d, 2), "#0000FF");
  ASSERT_NE(d.colors[2].symbol, nullptr);
  EXPECT_STREQ(d.colors[2].symbol, "border");
  EXPECT_EQ(colour(d, 3), "gray50"); // no "c" key: the "g" one
  const unsigned want[12] = {0, 1, 2, 3, 1, 1, 2, 2, 3, 3, 3, 3};
  EXPECT_EQ(std::vector<unsigned>(d.pixels, d.pixels + 12), std::vector<unsigned>(want, want + 12));
}

TEST(XtXpmRead, FileFixture) {
  XtXpmData d;
  ASSERT_EQ(XtXpmReadFile(TEST_DATA_DIR "/gui/sample.xpm", &d), XtXpmSuccess);
  check_sample(d);
  XtXpmFreeData(&d);
}

TEST(XtXpmRead, BuiltInArrayAgreesWithTheFile) {
  const char *lines[] = {"4 3 4 1", "  c None", ". c red", "X c #0000FF s border", "o g gray50",
                         " .Xo",    "..XX",     "oooo"};
  XtXpmData d;
  ASSERT_EQ(XtXpmReadData(const_cast<char **>(lines), &d), XtXpmSuccess);
  check_sample(d);
  XtXpmFreeData(&d);
}

struct BadCase {
  const char *what;
  std::string text;
  int status;
};

TEST(XtXpmRead, CorruptAndOversizedInputsGiveAStatusAndNoData) {
  const BadCase cases[] = {
      {"empty", "", XtXpmFileInvalid},
      {"no values", "/* XPM */ static char *x[] = { };", XtXpmFileInvalid},
      {"short values", "/* XPM */ static char *x[] = { \"4 3\" };", XtXpmFileInvalid},
      {"zero width", "/* XPM */ static char *x[] = { \"0 3 1 1\", \"a c red\" };", XtXpmFileInvalid},
      {"too many pixels", "/* XPM */ static char *x[] = { \"65535 65535 1 1\", \"a c red\" };", XtXpmNoMemory},
      {"too many colours", "/* XPM */ static char *x[] = { \"1 1 999999 1\" };", XtXpmNoMemory},
      {"huge number", "/* XPM */ static char *x[] = { \"99999999999 1 1 1\" };", XtXpmFileInvalid},
      {"rows missing", "/* XPM */ static char *x[] = { \"2 2 1 1\", \"a c red\", \"aa\" };", XtXpmFileInvalid},
      {"unclosed comment", "/* XPM", XtXpmFileInvalid},
      // Cut inside a string before its last row, two characters a pixel:
      // libXpm would lose the tables it made for the second characters.
      {"cut in a colour line", "/* XPM */ static char *x[] = { \"2 2 2 2\", \"aa c red\", \"bb c None",
       XtXpmFileInvalid},
      {"cut in the first row", "/* XPM */ static char *x[] = { \"2 2 2 2\", \"aa c red\", \"bb c None\", \"aabb",
       XtXpmFileInvalid},
      {"XPM 2 cut in a colour line", "! XPM2\n2 2 2 2\naa c red\nbb c None", XtXpmFileInvalid},
      {"XPM 2 cut in the first row", "! XPM2\n2 2 2 2\naa c red\nbb c None\naabb", XtXpmFileInvalid},
      // A row in a comment is none.
      {"a row inside a comment", "/* XPM */ static char *x[] = { \"2 2 2 2\", \"aa c red\", \"bb c None\", "
                                 "\"aabb\" /* \"bbaa\" */ };",
       XtXpmFileInvalid},
      {"XPM 2 with a comment for a row", "! XPM2\n2 2 2 2\naa c red\nbb c None\naabb\n! bbaa\n",
       XtXpmFileInvalid},
  };
  for (const BadCase &c : cases) {
    XtXpmData d;
    int status = XtXpmReadBuffer(c.text.data(), c.text.size(), &d);
    EXPECT_LT(status, 0) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(d.pixels, nullptr) << c.what;
    EXPECT_EQ(d.colors, nullptr) << c.what;
  }
  XtXpmData d;
  EXPECT_EQ(XtXpmReadFile(TEST_DATA_DIR "/gui/no-such-file.xpm", &d), XtXpmOpenFailed);
  EXPECT_EQ(XtXpmReadData(nullptr, &d), XtXpmFileInvalid);
}

TEST(XtXpmRead, BufferWithoutTerminatorAndXpm2) {
  std::string text = "! XPM2\n2 1 2 1\na c #FF0000\nb c None\nab\n";
  std::vector<char> exact(text.begin(), text.end()); // no terminating zero
  XtXpmData d;
  ASSERT_EQ(XtXpmReadBuffer(exact.data(), exact.size(), &d), XtXpmSuccess);
  EXPECT_EQ(d.width, 2u);
  EXPECT_EQ(colour(d, 0), "#FF0000");
  EXPECT_TRUE(d.colors[1].transparent);
  EXPECT_EQ(d.pixels[1], 1u);
  XtXpmFreeData(&d);
}

// Every row there, the last without its line end or closing quote, and a
// comment between the rows: read as a whole.
TEST(XtXpmRead, TheLastRowNeedsNoEnd) {
  const char *texts[] = {
      "! XPM2\n2 2 2 2\naa c red\n! between\nbb c None\naabb\nbbaa",
      "/* XPM */ static char *x[] = { \"2 2 2 2\", \"aa c red\", /* \"cc c blue\" */ \"bb c None\", "
      "\"aabb\", \"bbaa",
  };
  for (const char *text : texts) {
    XtXpmData d;
    ASSERT_EQ(XtXpmReadBuffer(text, std::strlen(text), &d), XtXpmSuccess) << text;
    ASSERT_EQ(d.ncolors, 2u);
    EXPECT_EQ(std::vector<unsigned>(d.pixels, d.pixels + 4), (std::vector<unsigned>{0, 1, 1, 0})) << text;
    XtXpmFreeData(&d);
  }
}

} // namespace
