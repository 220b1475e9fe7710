// Compound strings as bytes: the layout, concatenation, comparison,
// extraction, invalid strings and texts or tags too long for the one-byte
// lengths.
#include "xmstring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytes(const unsigned char *s) {
  return std::vector<unsigned char>(s, s + XmStringLength(s));
}

struct Owned {
  XmString s;
  explicit Owned(XmString v) : s(v) {}
  ~Owned() { XmStringFree(s); }
  Owned(const Owned &) = delete;
  Owned &operator=(const Owned &) = delete;
};

TEST(XmString, CreationLayouts) {
  Owned empty(XmStringCreate("", XmFONTLIST_DEFAULT_TAG));
  EXPECT_EQ(bytes(empty.s), (std::vector<unsigned char>{0xDF, 0x80, 0x06, 0x02, 0x02, 0x00}));
  Owned ab(XmStringCreate("ab", "t"));
  EXPECT_EQ(bytes(ab.s),
            (std::vector<unsigned char>{0xDF, 0x80, 0x06, 0x07, 0x01, 0x01, 't', 0x02, 0x02, 'a', 'b'}));
  // The default tag written out as text is the default tag too.
  Owned by_text(XmStringCreate("ab", "FONTLIST_DEFAULT_TAG_STRING"));
  Owned simple(XmStringCreateSimple("ab"));
  Owned localized(XmStringCreateLocalized("ab"));
  EXPECT_EQ(bytes(by_text.s), bytes(simple.s));
  EXPECT_EQ(bytes(localized.s), bytes(simple.s));
  EXPECT_EQ(XmStringLength(simple.s), 8);
}

TEST(XmString, ConcatCopyAndText) {
  Owned a(XmStringCreate("one", "t"));
  Owned b(XmStringCreateSimple("two"));
  Owned c(XmStringConcat(a.s, b.s));
  ASSERT_NE(c.s, nullptr);
  EXPECT_EQ(XmStringLength(c.s), XmStringLength(a.s) + XmStringLength(b.s) - 4);
  std::vector<unsigned char> expect = bytes(a.s);
  std::vector<unsigned char> tail = bytes(b.s);
  expect.insert(expect.end(), tail.begin() + 4, tail.end());
  expect[3] = static_cast<unsigned char>(expect.size() - 4);
  EXPECT_EQ(bytes(c.s), expect);
  char *text = XmStringGetText(c.s);
  EXPECT_STREQ(text, "onetwo");
  std::free(text);
  EXPECT_STREQ(XmStringGetTextStatic(c.s), "onetwo");
  char *ltor = nullptr;
  EXPECT_EQ(XmStringGetLtoR(c.s, "anything", &ltor), 1);
  EXPECT_STREQ(ltor, "onetwo");
  std::free(ltor);
  EXPECT_EQ(XmStringGetLtoR(c.s, "t", nullptr), 0);
  Owned copy(XmStringCopy(c.s));
  EXPECT_EQ(XmStringByteCompare(copy.s, c.s), 1);
}

TEST(XmString, CompareAcrossTagsAndInvalidStrings) {
  Owned x(XmStringCreate("same", "t1"));
  Owned y(XmStringCreate("same", "t2"));
  Owned z(XmStringCreate("same", "t1"));
  EXPECT_EQ(XmStringByteCompare(x.s, y.s), 0);
  EXPECT_EQ(XmStringByteCompare(x.s, z.s), 1);
  unsigned char bad[] = {0xDF, 0x80, 0x07, 0x02, 0x02, 0x00};
  EXPECT_EQ(XmStringValid(bad), 0);
  EXPECT_EQ(XmStringLength(bad), 0);
  EXPECT_EQ(XmStringCopy(bad), nullptr);
  EXPECT_EQ(XmStringConcat(bad, x.s), nullptr);
  EXPECT_EQ(XmStringConcat(x.s, bad), nullptr);
  EXPECT_EQ(XmStringGetText(bad), nullptr);
  EXPECT_EQ(XmStringGetTextStatic(bad), nullptr);
  EXPECT_EQ(XmStringByteCompare(bad, bad), 0);
  EXPECT_EQ(XmStringByteCompare(nullptr, x.s), 0);
  XmStringFree(nullptr);
  // A segment whose length runs past the area ends the walk.
  unsigned char cut[] = {0xDF, 0x80, 0x06, 0x04, 0x02, 0x09, 'a', 'b'};
  char *text = XmStringGetText(cut);
  EXPECT_STREQ(text, "");
  std::free(text);
}

TEST(XmString, LongTextsAndTagsAreCutAtWholeCharacters) {
  std::string long_text(300, 'x');
  Owned plain(XmStringCreateSimple(long_text.c_str()));
  EXPECT_EQ(XmStringLength(plain.s), 4 + 255);
  EXPECT_EQ(std::string(XmStringGetTextStatic(plain.s)), long_text.substr(0, 253));

  // A Shift-JIS pair that would be split at the limit is left out whole.
  std::string sjis(252, 'x');
  sjis += "\x82\xA0"; // bytes 252 and 253: the pair would end at 254 > 253
  Owned pair(XmStringCreateSimple(sjis.c_str()));
  EXPECT_EQ(std::string(XmStringGetTextStatic(pair.s)), std::string(252, 'x'));
  std::string fits(251, 'x');
  fits += "\x82\xA0";
  Owned whole(XmStringCreateSimple(fits.c_str()));
  EXPECT_EQ(std::string(XmStringGetTextStatic(whole.s)), fits);

  // A long tag leaves room for the text segment's header.
  std::string tag(400, 't');
  Owned tagged(XmStringCreate("ab", tag.c_str()));
  EXPECT_EQ(XmStringLength(tagged.s), 4 + 255);
  int position = 0;
  XmStringSegment seg;
  ASSERT_TRUE(XmStringNextSegment(tagged.s, &position, &seg));
  EXPECT_EQ(seg.type, XmSEGMENT_TAG);
  EXPECT_EQ(seg.length, 251);
  ASSERT_TRUE(XmStringNextSegment(tagged.s, &position, &seg));
  EXPECT_EQ(seg.type, XmSEGMENT_TEXT);
  EXPECT_EQ(seg.length, 0);

  // Concatenation keeps the whole segments of the second string that fit.
  Owned one(XmStringCreateSimple(std::string(200, 'a').c_str()));
  Owned two(XmStringCreate(std::string(100, 'b').c_str(), "t"));
  Owned joined(XmStringConcat(one.s, two.s));
  ASSERT_NE(joined.s, nullptr);
  EXPECT_EQ(XmStringLength(joined.s), XmStringLength(one.s) + 3); // the tag segment only
  EXPECT_EQ(std::string(XmStringGetTextStatic(joined.s)), std::string(200, 'a'));
}

} // namespace
