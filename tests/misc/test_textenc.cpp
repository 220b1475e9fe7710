// Tests of the text encodings: UTF-8 or code page 1252, and UTF-16 for drawing.
// The conversions are checked against the C library's iconv, an independent
// implementation of both code sets.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <string>

#include "textenc.h"

namespace {

// iconv's UTF-16LE of text in code set from; "" and ok = false when it refuses.
std::u16string iconv_utf16(const std::string &text, const char *from, bool &ok)
{
    // The byte order is part of the name, so iconv puts no byte order mark in front of the text.
    iconv_t cd = iconv_open("UTF-16LE", from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // More than enough room: one byte of either code set gives at most two bytes of UTF-16, so the
    // conversion cannot stop for want of space.
    std::string out(text.size() * 4 + 8, '\0');
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    char *o = out.data();
    size_t outLeft = out.size();
    ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    std::u16string w;
    // outLeft is the unused rest, so the difference is the number of bytes written. Each pair is
    // joined with the low byte first.
    for (size_t i = 0; i + 1 < out.size() - outLeft; i += 2)
        w += static_cast<char16_t>(static_cast<unsigned char>(out[i]) | (static_cast<unsigned char>(out[i + 1]) << 8));
    return ok ? w : std::u16string();
}

// utf8 is 1 for UTF-8 output and 0 for code page 1252.
std::string bytes_from(const std::u16string &w, int utf8)
{
    return textenc_from_utf16(reinterpret_cast<const uint16_t *>(w.data()), w.size(), utf8);
}

} // namespace

TEST(TextEnc, EveryCp1252ByteAsIconvReadsIt)
{
    // The bytes below 0x80 are ASCII. A single byte from 0x80 up is never valid UTF-8, so
    // textenc_to_utf16 must read it as 1252.
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string one(1, static_cast<char>(b));
        bool ok;
        std::u16string ref = iconv_utf16(one, "CP1252", ok);
        std::u16string got = textenc_to_utf16(one);
        ASSERT_EQ(got.size(), 1u) << b;
        // iconv refuses the bytes 1252 leaves unassigned, such as 0x81; those have no reference to
        // compare with and must keep their value.
        if (ok) {
            EXPECT_EQ(got, ref) << "byte " << b;
            EXPECT_EQ(textenc_unicode_to_cp1252(got[0]), b) << b;
        } else {
            EXPECT_EQ(got[0], b) << "an unassigned byte stands for itself: " << b;
        }
        EXPECT_EQ(bytes_from(got, 0), one) << "1252 round trip of byte " << b;
    }
    EXPECT_EQ(textenc_unicode_to_cp1252(0x0141), -1); // L with stroke: not in 1252
    // The first and last letters have no 1252 byte and become '?', while the second becomes 0xF3:
    // four characters in, four bytes out.
    EXPECT_EQ(bytes_from(u"\u0141\u00f3d\u017a", 0), "?\xf3" "d?");
}

TEST(TextEnc, Utf8TextsAsIconvReadsThem)
{
    // Some literals are split before a d because a hex escape takes every hex digit that follows
    // it, and d is one.
    const char *texts[] = {"", "plain ASCII", "Z\xc3\xbcrich", "\xc5\x81\xc3\xb3" "d\xc5\xba",
                           "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1", "\xe2\x82\xac 5",
                           "\xf0\x9f\x98\x80 smile", "m\xc3\xa9tier"};
    for (const char *t : texts) {
        bool ok;
        std::u16string ref = iconv_utf16(t, "UTF-8", ok);
        ASSERT_TRUE(ok) << t;
        EXPECT_TRUE(textenc_is_utf8(t, std::strlen(t))) << t;
        std::u16string got = textenc_to_utf16(t);
        // The four-byte character must come out as a surrogate pair, that is two UTF-16 units.
        EXPECT_EQ(got, ref) << t;
        EXPECT_EQ(bytes_from(got, 1), t) << "UTF-8 round trip of " << t;
    }
}

TEST(TextEnc, WhatIsNotUtf8IsRead1252)
{
    // One invalid sequence turns the whole text into 1252, where a byte is a character: the mixed
    // text has 3 + 2 + 1 + 1 = 7. In valid UTF-8 a sequence counts once, so the 7 bytes of the
    // second Z text are 6 characters. beyond is 1 only for valid UTF-8 that is not plain ASCII.
    struct Case {
        const char *bytes;
        int utf8;
        int beyond;
        size_t chars;
    } cases[] = {
        {"abc", 1, 0, 3},
        {"Z\xfcrich", 0, 0, 6},            // Latin-1 u umlaut alone
        {"Z\xc3\xbcrich", 1, 1, 6},        // its UTF-8
        {"\xc0\xaf", 0, 0, 2},             // overlong slash
        {"\xed\xa0\x80", 0, 0, 3},         // a surrogate
        {"\xf4\x90\x80\x80", 0, 0, 4},     // past U+10FFFF
        {"\xe2\x82", 0, 0, 2},             // cut sequence
        {"caf\xc3\xa9 \xe9", 0, 0, 7},     // UTF-8 and 1252 mixed: all 1252
    };
    for (const auto &c : cases) {
        size_t n = std::strlen(c.bytes);
        EXPECT_EQ(textenc_is_utf8(c.bytes, n), c.utf8) << c.bytes;
        EXPECT_EQ(textenc_is_utf8_beyond_ascii(c.bytes, n), c.beyond) << c.bytes;
        EXPECT_EQ(textenc_char_count(c.bytes, n), c.chars) << c.bytes;
        if (!c.utf8) {
            bool ok;
            std::u16string ref = iconv_utf16(c.bytes, "CP1252", ok);
            // Without a reference there is nothing to compare, as with the byte 0x90, which 1252
            // leaves unassigned.
            if (ok) {
                EXPECT_EQ(textenc_to_utf16(c.bytes), ref) << c.bytes;
            }
        }
    }
}

TEST(TextEnc, PrefixCutsOnCharacters)
{
    const std::string greek = "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1"; // 5 characters, 10 bytes
    // Each letter takes two bytes, so 3 characters end at byte 6. Asking for 9 of the 5 characters
    // gives all 10 bytes.
    EXPECT_EQ(textenc_prefix_bytes(greek.data(), greek.size(), 3), 6u);
    EXPECT_EQ(textenc_prefix_bytes(greek.data(), greek.size(), 9), 10u);
    // This text is not UTF-8, so 2 characters are 2 bytes and the cut falls right behind 0xFC.
    EXPECT_EQ(textenc_prefix_bytes("Z\xfcrich", 6, 2), 2u);
    EXPECT_EQ(textenc_prefix_bytes("", 0, 4), 0u);
}

TEST(TextEnc, RecodeReadsEachTextByItsOwnEncoding)
{
    // inUtf8 and in1252 are the same text written in each code set. ASCII is alike in both; a
    // letter that 1252 lacks becomes '?', so that direction can lose text.
    struct Case {
        const char *bytes;
        int kind;
        const char *inUtf8;
        const char *in1252;
    } cases[] = {
        {"plain", TEXTENC_ASCII, "plain", "plain"},
        {"Z\xfcrich", TEXTENC_CP1252, "Z\xc3\xbcrich", "Z\xfcrich"},
        {"Z\xc3\xbcrich", TEXTENC_UTF8, "Z\xc3\xbcrich", "Z\xfcrich"},
        {"\xc5\x81\xc3\xb3" "d\xc5\xba", TEXTENC_UTF8, "\xc5\x81\xc3\xb3" "d\xc5\xba", "?\xf3" "d?"},
        {"\x80 5", TEXTENC_CP1252, "\xe2\x82\xac 5", "\x80 5"},
        {"", TEXTENC_ASCII, "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(textenc_kind(c.bytes, std::strlen(c.bytes)), c.kind) << c.bytes;
        EXPECT_EQ(textenc_recode(c.bytes, 1), c.inUtf8) << c.bytes;
        EXPECT_EQ(textenc_recode(c.bytes, 0), c.in1252) << c.bytes;
        // The UTF-8 form is what iconv makes of the text in its own code set.
        bool ok;
        // ASCII texts are read as UTF-8, which contains ASCII unchanged.
        std::u16string ref = iconv_utf16(c.bytes, c.kind == TEXTENC_CP1252 ? "CP1252" : "UTF-8", ok);
        EXPECT_TRUE(ok) << c.bytes;
        EXPECT_EQ(textenc_to_utf16(c.inUtf8), ref) << c.bytes;
    }
}

TEST(TextEnc, ScanOfPiecesAsOfTheWhole)
{
    const std::string texts[] = {
        "abc,def\r\n",
        "name,city\r\n1,\xc5\x81\xc3\xb3" "d\xc5\xba\r\n2,\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1\r\n3,\xf0\x9f\x98\x80\r\n",
        "name,city\r\n1,Z\xfcrich\r\n",
        "1,Z\xc3\xbcrich\r\n2,Z\xfcrich\r\n", // UTF-8, then 1252: no UTF-8
        "ends cut \xe2\x82",
        "\xc3",
    };
    for (const std::string &t : texts) {
        // The answer for the text in one piece is the reference for every way of cutting it.
        const int whole = textenc_kind(t.data(), t.size());
        // Every cut into two and into pieces of one byte each.
        for (size_t cut = 0; cut <= t.size(); ++cut) {
            TextencScan scan;
            scan.feed(t.data(), cut);
            scan.feed(t.data() + cut, t.size() - cut);
            EXPECT_EQ(scan.kind(), whole) << t << " cut at " << cut;
        }
        TextencScan bytes;
        for (char c : t)
            bytes.feed(&c, 1);
        // Asked after the last feed, when a sequence still open, as in the texts that end cut, can
        // no longer be completed.
        EXPECT_EQ(bytes.kind(), whole) << t;
    }
    // A scan that was fed nothing answers like the empty text.
    EXPECT_EQ(TextencScan().kind(), TEXTENC_ASCII);
}

TEST(TextEnc, SplitCharsKeepsSequencesWhole)
{
    struct Case {
        std::string text;
        std::vector<std::string> chars;
    };
    const Case cases[] = {
        {"", {}},
        {"ab", {"a", "b"}},
        {"Z\xC3\xBCrich", {"Z", "\xC3\xBC", "r", "i", "c", "h"}},
        {"\xCE\x91\xF0\x9F\x98\x80.", {"\xCE\x91", "\xF0\x9F\x98\x80", "."}},
        // Not UTF-8 (1252): a character a byte, also the bytes that would
        // start a sequence.
        {"Z\xFCrich\xC3", {"Z", "\xFC", "r", "i", "c", "h", "\xC3"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(textenc_split_chars(c.text), c.chars) << c.text;
        std::string joined;
        for (const std::string &ch : textenc_split_chars(c.text))
            joined += ch;
        // Joined again, the pieces must give the text back, so no byte is lost or doubled.
        EXPECT_EQ(joined, c.text);
    }
}
