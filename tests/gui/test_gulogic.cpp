// Unit tests of the shared dialog utilities' plain logic: the numeric-field
// check, Shift-JIS <-> EUC-JP conversion (reference pairs from the JIS X
// 0208 code tables) and the character search that steps over two-byte
// characters.
#include "gulogic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "nlsconv.h"

namespace {

// Typing text at the end of a field holding value.
int type_at_end(const char *value, const char *typed, int flags)
{
  const long n = static_cast<long>(std::string(value).size());
  return gu_number_check(value, typed, n, n, n, 1, flags);
}

TEST(GuNumberCheck, TypedValues) {
  struct Case {
    const char *value, *typed;
    int flags, accepted;
  };
  const Case cases[] = {
      {"", "-", GU_NUMBER_NO_NEGATIVE, 0},
      {"", "-", 0, 1},
      {"", "-", GU_NUMBER_REAL | GU_NUMBER_NO_POSITIVE, 1},
      {"", ".", GU_NUMBER_REAL, 1},
      {"", ".", GU_NUMBER_REAL | GU_NUMBER_NO_POSITIVE, 0},
      {"", ".", GU_NUMBER_INTEGER, 0},
      {"12", "3", GU_NUMBER_INTEGER, 1},
      {"12", ".", GU_NUMBER_INTEGER, 0},
      {"12", ".5", GU_NUMBER_REAL, 1},
      {"1", "e5", GU_NUMBER_REAL, 1},
      {"1", "e5", 0, 0},
      {"12", "x", GU_NUMBER_REAL, 0},
      {"1234567890", "1", GU_NUMBER_INTEGER, 0},         // 11-digit integer
      {"1234567890", "1", GU_NUMBER_REAL, 0},            // still an integer
      {"123456789", "0", GU_NUMBER_INTEGER, 1},          // 10 digits
      {"-123456789", "0", GU_NUMBER_INTEGER, 0},         // 11 characters
      {"123456789.0", "1", GU_NUMBER_REAL, 1},           // an 11-digit real
      {"-", "5", GU_NUMBER_NO_POSITIVE, 1},
      {"", "5", GU_NUMBER_NO_POSITIVE, 0},
      {"", "0", GU_NUMBER_NO_POSITIVE | GU_NUMBER_NO_NEGATIVE, 1},
      {"-0.", "5", GU_NUMBER_REAL | GU_NUMBER_NO_POSITIVE, 1},
      {"0.", "5", GU_NUMBER_REAL | GU_NUMBER_NO_POSITIVE, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(type_at_end(c.value, c.typed, c.flags), c.accepted)
        << '"' << c.value << "\" + \"" << c.typed << "\" flags " << c.flags;
}

TEST(GuNumberCheck, MinusInFrontOfAValue) {
  EXPECT_EQ(gu_number_check("5", "-", 0, 0, 0, 1, GU_NUMBER_NO_NEGATIVE), 0);
  EXPECT_EQ(gu_number_check("5", "-", 0, 0, 0, 1, 0), 1);
  // Replacing a range: "125" with "9" over "2" gives "195".
  EXPECT_EQ(gu_number_check("125", "9", 1, 2, 1, 1, GU_NUMBER_INTEGER), 1);
  EXPECT_EQ(gu_number_check("125", "x", 1, 2, 1, 1, GU_NUMBER_INTEGER), 0);
}

TEST(GuNumberCheck, AcceptedWithoutCheck) {
  // No text block, a backward deletion, a change made by the program.
  EXPECT_EQ(gu_number_check("12", nullptr, 2, 2, 2, 1, GU_NUMBER_INTEGER), 1);
  EXPECT_EQ(gu_number_check("1x", "", 1, 2, 2, 1, GU_NUMBER_INTEGER), 1);
  EXPECT_EQ(gu_number_check("", "abc", 0, 0, 0, 0, GU_NUMBER_INTEGER), 1);
}

TEST(GuNumberCheck, LongValuesAreRefused) {
  const std::string real300 = "1." + std::string(298, '0');
  ASSERT_EQ(real300.size(), 300u);
  const std::string base = real300.substr(0, 299);
  EXPECT_EQ(type_at_end(base.c_str(), "0", GU_NUMBER_REAL), 1);
  EXPECT_EQ(type_at_end(real300.c_str(), "0", GU_NUMBER_REAL), 0);
}

struct Pair {
  const char *sjis, *euc;
};

// Reference pairs: hiragana a, katakana a, the first and the last kanji of
// the first level, a kanji whose Shift-JIS trail byte is a backslash, the
// first code with lead 0xE0, the last code of the table, the long-vowel mark.
const Pair kPairs[] = {
    {"\x82\xA0", "\xA4\xA2"}, {"\x83\x41", "\xA5\xA2"}, {"\x88\x9F", "\xB0\xA1"},
    {"\x98\x72", "\xCF\xD3"}, {"\x95\x5C", "\xC9\xBD"}, {"\xE0\x40", "\xDF\xA1"},
    {"\xEA\xA4", "\xF4\xA6"}, {"\x81\x5B", "\xA1\xBC"}, {"\x8A\xBF", "\xB4\xC1"},
};

std::string own(char *p)
{
  std::string s = p ? p : "<null>";
  std::free(p);
  return s;
}

TEST(GuCodeSets, ReferencePairsBothWays) {
  for (const Pair &p : kPairs) {
    EXPECT_EQ(own(gu_sjis_to_euc(p.sjis)), p.euc) << std::hex << (0xFF & p.sjis[0]);
    EXPECT_EQ(own(gu_euc_to_sjis(p.euc)), p.sjis) << std::hex << (0xFF & p.euc[0]);
  }
}

TEST(GuCodeSets, MixedTextWithHalfWidthKatakana) {
  // "A", half-width katakana a and n, hiragana a, "z".
  const char *sjis = "A\xB1\xDD\x82\xA0z";
  const char *euc = "A\x8E\xB1\x8E\xDD\xA4\xA2z";
  EXPECT_EQ(own(gu_sjis_to_euc(sjis)), euc);
  EXPECT_EQ(own(gu_euc_to_sjis(euc)), sjis);
  EXPECT_EQ(own(gu_sjis_to_euc("")), "");
  EXPECT_EQ(gu_sjis_to_euc(nullptr), nullptr);
  EXPECT_EQ(gu_euc_to_sjis(nullptr), nullptr);
  // A lead byte without a valid trail byte is copied as it is.
  EXPECT_EQ(own(gu_sjis_to_euc("\x82\x7F")), "\x82\x7F");
  EXPECT_EQ(own(gu_sjis_to_euc("\x82")), "\x82");
}

TEST(GuCodeSets, EveryTwoByteCharacterRoundTrips) {
  // Every Shift-JIS pair of rows 1..94 goes to a valid EUC pair and back.
  std::string sjis;
  for (int lead : {0x81, 0x88, 0x9F, 0xE0, 0xEF})
    for (int trail = 0x40; trail <= 0xFC; ++trail)
      if (trail != 0x7F) {
        sjis += static_cast<char>(lead);
        sjis += static_cast<char>(trail);
      }
  const std::string euc = own(gu_sjis_to_euc(sjis.c_str()));
  ASSERT_EQ(euc.size(), sjis.size());
  for (unsigned char b : euc)
    ASSERT_TRUE(b >= 0xA1 && b <= 0xFE) << std::hex << int(b);
  EXPECT_EQ(own(gu_euc_to_sjis(euc.c_str())), sjis);
}

int japanese()
{
  return NLS_LANGUAGE_JAPANESE;
}

int english()
{
  return 0;
}

int euc()
{
  return NLS_EUC;
}

int sjis()
{
  return NLS_SJIS;
}

TEST(GuDisplay, ConvertedOnlyForJapaneseOnAnEucDisplay) {
  const char *sjis_text = "a\x82\xA0\xB1";
  const char *euc_text = "a\xA4\xA2\x8E\xB1";
  struct Case {
    int (*language)(void);
    int (*encoding)(void);
    bool converted;
  };
  const Case cases[] = {{japanese, euc, true}, {japanese, sjis, false}, {english, euc, false}};
  for (const Case &c : cases) {
    nls_set_sources(c.language, c.encoding);
    EXPECT_EQ(gu_display_is_euc(), c.converted ? 1 : 0);
    EXPECT_EQ(own(gu_to_display(sjis_text)), c.converted ? euc_text : sjis_text);
    EXPECT_EQ(own(gu_strdup_display(euc_text)), c.converted ? sjis_text : euc_text);
    EXPECT_EQ(own(gu_to_display("")), "");
    EXPECT_EQ(gu_to_display(nullptr), nullptr);
    EXPECT_EQ(gu_strdup_display(nullptr), nullptr);
  }
  nls_set_sources(nullptr, nullptr);
}

TEST(GuStrchr, NeverMatchesATrailByte) {
  // The kanji 0x95 0x5C carries a backslash as its trail byte.
  const char *text = "\x95\x5C" "a\\b";
  EXPECT_EQ(gu_strchr_in(text, '\\', 1), text + 3);
  EXPECT_EQ(gu_strchr_in(text, '\\', 0), text + 1);
  EXPECT_EQ(gu_strchr_in(text, 0x95, 1), nullptr);  // a lead byte neither
  EXPECT_EQ(gu_strchr_in(text, 'b', 1), text + 4);
  EXPECT_EQ(gu_strchr_in(text, 0, 1), text + 5);    // zero: the end
  EXPECT_EQ(gu_strchr_in(text, 'q', 1), nullptr);
  EXPECT_EQ(gu_strchr_in(nullptr, 'a', 1), nullptr);
  // A half-width katakana byte is a character of its own.
  const char *kana = "x\xB1y";
  EXPECT_EQ(gu_strchr_in(kana, 0xB1, 1), kana + 1);
}

TEST(GuStrchr, FollowsTheCurrentLanguage) {
  const char *text = "\x95\x5C\\";
  nls_set_sources(japanese, nullptr);
  EXPECT_EQ(gu_strchr(text, '\\'), text + 2);
  nls_set_sources(english, nullptr);
  EXPECT_EQ(gu_strchr(text, '\\'), text + 1);
  nls_set_sources(nullptr, nullptr);
}

// A box keeps clear of the other windows' title and menu bars: where it
// covers none it stays; else it moves the least way to just beside one,
// inside the screen and clear of all; with no such place it stays.
TEST(GuClearOfHeads, TheNearestPlaceBesideTheHeads) {
  const gu_box screen = {0, 0, 780, 607};
  struct Case {
    const char *what;
    gu_box box;
    std::vector<gu_box> heads;
    gu_box want;
  };
  const Case cases[] = {
      {"covers none", {365, 323, 660, 445}, {{610, 100, 780, 142}}, {365, 323, 660, 445}},
      {"over a chart's menu bar: just below it", {365, 323, 660, 445}, {{610, 315, 780, 357}}, {365, 361, 660, 483}},
      {"no room below: just above it", {300, 500, 500, 600}, {{250, 520, 780, 560}}, {300, 416, 500, 516}},
      {"a head across the screen's top and bottom rows: beside it", {10, 10, 200, 100},
       {{0, 0, 100, 607}}, {104, 10, 294, 100}},
      {"moving off one head onto another: past both", {300, 300, 500, 400},
       {{0, 290, 780, 320}, {0, 324, 780, 360}}, {300, 364, 500, 464}},
      {"no clear place: where it is", {0, 0, 780, 607}, {{100, 100, 200, 140}}, {0, 0, 780, 607}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const gu_box got = gu_clear_of_heads(c.box, c.heads.data(), static_cast<int>(c.heads.size()), screen);
    EXPECT_EQ(got.left, c.want.left);
    EXPECT_EQ(got.top, c.want.top);
    EXPECT_EQ(got.right, c.want.right);
    EXPECT_EQ(got.bottom, c.want.bottom);
  }
}

} // namespace
