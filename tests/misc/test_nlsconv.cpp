// Tests of the multibyte code sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internat.h"
#include "nlsconv.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Values returned by lang() and enc(). They are globals because nls_set_sources takes plain
// functions, which cannot carry state of their own.
int lang_value = -1, enc_value = -1;
int lang() { return lang_value; }
int enc() { return enc_value; }

// Chooses the language and encoding seen by the code-set functions.
struct Current {
    // The values are stored before the sources are installed, so the functions already return the
    // chosen pair if they are called at once.
    Current(int language, int encoding)
    {
        lang_value = language;
        enc_value = encoding;
        nls_set_sources(lang, enc);
    }
    // Null sources bring back the default ones, so a test's choice ends with its scope.
    ~Current() { nls_set_sources(nullptr, nullptr); }
};

// Decodes a whole byte string, one nls_next_code at a time; an invalid
// position yields -2 and moves on by one byte.
std::vector<int> decode(int code_set, const Bytes &b)
{
    std::vector<int> out;
    // The shift state starts as single-byte and is carried from call to call, since a JIS escape
    // affects the bytes after it.
    int shift = 0;
    for (size_t i = 0; i < b.size();) {
        int used = 0;
        int code = nls_next_code(code_set, b.data() + i, static_cast<long>(b.size() - i), &used, &shift);
        out.push_back(code);
        // Invalid input reports 0 bytes used. Without the step of one byte the loop would never
        // end.
        i += used > 0 ? static_cast<size_t>(used) : 1;
    }
    return out;
}

} // namespace

TEST(Nlsconv, EbcdicTable)
{
    // Each byte goes through the table function and through nls_next_code, and both must agree.
    // Bytes 0xB5 and 0xFF give 0x00, so a zero result is an ordinary value here and not a failure.
    struct Case {
        unsigned char in, out;
    } cases[] = {{0xC1, 0x41}, {0xF0, 0x30}, {0x4A, 0x5B}, {0x40, 0x20}, {0x5A, 0x5D}, {0xA1, 0x7E},
                 {0xE0, 0x5C}, {0x79, 0x60}, {0x7F, 0x22}, {0xB5, 0x00}, {0x07, 0x7F}, {0x25, 0x0A},
                 {0xFF, 0x00}, {0xC0, 0x7B}, {0xD0, 0x7D}};
    for (const auto &c : cases) {
        EXPECT_EQ(nls_ebcdic_to_native(c.in), c.out) << std::hex << int(c.in);
        int used = 0;
        EXPECT_EQ(nls_next_code(NLS_EBCDIC, &c.in, 1, &used, nullptr), c.out);
        EXPECT_EQ(used, 1);
    }
    // "Hello, World 123" in EBCDIC.
    Bytes text = {0xC8, 0x85, 0x93, 0x93, 0x96, 0x6B, 0x40, 0xE6, 0x96, 0x99, 0x93, 0x84, 0x40, 0xF1, 0xF2, 0xF3};
    // The conversion is one byte to one byte, so the text keeps its length and is overwritten in
    // place.
    EXPECT_EQ(nls_to_native(NLS_EBCDIC, text.data(), static_cast<long>(text.size())), 0);
    EXPECT_EQ(std::string(text.begin(), text.end()), "Hello, World 123");
}

TEST(Nlsconv, LeadBytes)
{
    // The result is 2 for a lead byte and 0 otherwise; count is the number of bytes that may
    // follow. It is 5 for ESC because the longest escape has six bytes, 2 for 0x8F and 1 for 0x8E.
    // NLS_AUTOJIS accepts the lead bytes of both NLS_JIS and NLS_SJIS.
    struct Case {
        int code_set, byte, result, count;
    } cases[] = {
        {NLS_JIS, 0x1B, 2, 5},     {NLS_JIS, '\'', 0, 0},    {NLS_JIS, 0x82, 0, 0},
        {NLS_SJIS, 0x81, 2, 1},    {NLS_SJIS, 0x9F, 2, 1},   {NLS_SJIS, 0xE0, 2, 1},
        {NLS_SJIS, 0xEF, 2, 1},    {NLS_SJIS, 0xA0, 0, 0},   {NLS_SJIS, 0xF0, 0, 0},
        {NLS_SJIS, 0x1B, 0, 0},    {NLS_AUTOJIS, 0x1B, 2, 5}, {NLS_AUTOJIS, 0x82, 2, 1},
        {NLS_AUTOJIS, 0x41, 0, 0}, {NLS_EUC, 0x8F, 2, 2},    {NLS_EUC, 0x8E, 2, 1},
        {NLS_EUC, 0xA1, 2, 1},     {NLS_EUC, 0xFE, 2, 1},    {NLS_EUC, 0xFF, 0, 0},
        {NLS_EUC, 0xA0, 0, 0},     {NLS_ASCII, 0x82, 0, 0},  {NLS_EBCDIC, 0x1B, 0, 0},
        {NLS_BIG5, 0xA4, 0, 0},
    };
    for (const auto &c : cases) {
        // Starting from -1 shows that the count is also written, as 0, when the byte is not a lead
        // byte.
        int count = -1;
        EXPECT_EQ(nls_is_lead_byte(c.code_set, c.byte, &count), c.result) << c.code_set << " " << c.byte;
        EXPECT_EQ(count, c.count) << c.code_set << " " << c.byte;
    }
    EXPECT_EQ(nls_is_lead_byte(NLS_SJIS, 0x82), 2);
}

TEST(Nlsconv, JisShiftSequencesAndPairs)
{
    // ESC $ B, then 0x30 0x21 (the first kanji), ESC ( B, then 'A'.
    Bytes b = {0x1B, 0x24, 0x42, 0x30, 0x21, 0x24, 0x22, 0x1B, 0x28, 0x42, 0x41};
    // After the first escape, bytes are read in pairs. For 0x30 0x21 the lead is (0x30 + 1) / 2 +
    // 0x70 = 0x88 and, as 0x30 is even, the trail is 0x21 + 0x7E = 0x9F. The second escape returns
    // to single bytes, so 0x41 stands for itself.
    EXPECT_EQ(decode(NLS_JIS, b), (std::vector<int>{NLS_SHIFT, 0x889F, 0x82A0, NLS_SHIFT, 0x41}));

    // State 1 means two-byte characters and state 0 single bytes. For an odd j1 the trail is j2 +
    // 0x1F below 0x60 and j2 + 0x20 from there on, so 0x21 gives 0x40 and 0x7E gives 0x9E. From j1
    // 0x5F the lead adds 0xB0 in place of 0x70, which skips the single-byte range: 0x30 + 0xB0 =
    // 0xE0. Refused input consumes nothing and leaves the state as it was.
    struct Case {
        Bytes bytes;
        int start_state, code, consumed, end_state;
    } cases[] = {
        {{0x1B, 0x28, 0x42}, 1, NLS_SHIFT, 3, 0},
        {{0x1B, 0x28, 0x48}, 1, NLS_SHIFT, 3, 0},
        {{0x1B, 0x28, 0x49}, 1, NLS_SHIFT, 3, 0},
        {{0x1B, 0x28, 0x4A}, 1, NLS_SHIFT, 3, 0},
        {{0x1B, 0x24, 0x40}, 0, NLS_SHIFT, 3, 1},
        {{0x1B, 0x24, 0x42}, 0, NLS_SHIFT, 3, 1},
        {{0x1B, 0x26, 0x40, 0x1B, 0x24, 0x42}, 0, NLS_SHIFT, 6, 1},
        {{0x1B, 0x26, 0x40, 0x1B, 0x24}, 0, NLS_INVALID, 0, 0}, // too short
        {{0x1B, 0x28, 0x43}, 0, NLS_INVALID, 0, 0},             // unknown escape
        {{0x1B, 0x28}, 0, NLS_INVALID, 0, 0},
        {{0x30}, 1, NLS_INVALID, 0, 1},                         // half a pair
        {{0x41, 0x42}, 0, 0x41, 1, 0},
        {{0x21, 0x21}, 1, 0x8140, 2, 1},                        // odd j1, j2 < 0x60
        {{0x21, 0x7E}, 1, 0x819E, 2, 1},                        // odd j1, j2 >= 0x60
        {{0x5F, 0x21}, 1, 0xE040, 2, 1},                        // j1 >= 0x5F
        {{0x74, 0x26}, 1, 0xEAA4, 2, 1},
    };
    for (const auto &c : cases) {
        // The -1 makes sure that a consumed count of 0 was really written by the call.
        int shift = c.start_state, used = -1;
        EXPECT_EQ(nls_next_code(NLS_JIS, c.bytes.data(), static_cast<long>(c.bytes.size()), &used, &shift), c.code);
        EXPECT_EQ(used, c.consumed);
        EXPECT_EQ(shift, c.end_state);
    }
}

TEST(Nlsconv, SjisAndAutojis)
{
    // The trail bytes 0x20, 0x7F and 0xFD are refused after a valid lead, and so is a lead with
    // nothing behind it. NLS_AUTOJIS takes both a Shift-JIS pair and a JIS escape. An unknown code
    // set such as 99 is invalid even for plain ASCII.
    struct Case {
        int code_set;
        Bytes bytes;
        int code, consumed;
    } cases[] = {
        {NLS_SJIS, {0x82, 0xA0}, 0x82A0, 2},
        {NLS_SJIS, {0x82, 0x20}, NLS_INVALID, 0},
        {NLS_SJIS, {0x82}, NLS_INVALID, 0},
        {NLS_SJIS, {0x82, 0x7F}, NLS_INVALID, 0},
        {NLS_SJIS, {0x82, 0xFD}, NLS_INVALID, 0},
        {NLS_SJIS, {0xE0, 0x40}, 0xE040, 2},
        {NLS_SJIS, {0xB1, 0x82}, 0xB1, 1},       // half-width katakana is one byte
        {NLS_SJIS, {0x41}, 0x41, 1},
        {NLS_AUTOJIS, {0x82, 0xA0}, 0x82A0, 2},
        {NLS_AUTOJIS, {0x1B, 0x24, 0x42}, NLS_SHIFT, 3},
        {NLS_ASCII, {0xC1}, 0xC1, 1},
        {NLS_BIG5, {0xA4, 0x40}, NLS_INVALID, 0}, // not handled here
        {99, {0x41}, NLS_INVALID, 0},
    };
    for (const auto &c : cases) {
        int used = -1, shift = 0;
        EXPECT_EQ(nls_next_code(c.code_set, c.bytes.data(), static_cast<long>(c.bytes.size()), &used, &shift), c.code)
            << c.code_set;
        EXPECT_EQ(used, c.consumed) << c.code_set;
    }
    unsigned char a = 'a';
    // A length of zero or less is invalid whatever the byte is, and null is accepted for both
    // output pointers.
    EXPECT_EQ(nls_next_code(NLS_ASCII, &a, 0, nullptr, nullptr), NLS_INVALID);
    EXPECT_EQ(nls_next_code(NLS_ASCII, &a, -1, nullptr, nullptr), NLS_INVALID);
}

TEST(Nlsconv, EucDecode)
{
    // Taking 0x80 off both bytes of 0xA4 0xA2 gives the JIS pair 0x24 0x22, hence the same 0x82A0
    // as in the JIS test. A 0x8E prefix is dropped, so two bytes are consumed for the single code
    // 0xB1. Three-byte characters led by 0x8F are refused, while 0xA0 and 0xFF are no lead bytes
    // and pass as single codes.
    struct Case {
        Bytes bytes;
        int code, consumed;
    } cases[] = {
        {{0xA4, 0xA2}, 0x82A0, 2},   {{0xB0, 0xA1}, 0x889F, 2},   {{0x8E, 0xB1}, 0xB1, 2},
        {{0x8E, 0xE0}, NLS_INVALID, 0}, {{0x8F, 0xA1, 0xA1}, NLS_INVALID, 0}, {{0x41}, 0x41, 1},
        {{0xFF}, 0xFF, 1},           {{0xA4}, NLS_INVALID, 0},    {{0xA4, 0x41}, NLS_INVALID, 0},
        {{0xA0}, 0xA0, 1},
    };
    for (const auto &c : cases) {
        int used = -1;
        EXPECT_EQ(nls_next_code(NLS_EUC, c.bytes.data(), static_cast<long>(c.bytes.size()), &used, nullptr), c.code);
        EXPECT_EQ(used, c.consumed);
    }
}

TEST(Nlsconv, ToNativeInPlace)
{
    // The EUC conversion can shorten the text: in the third row 9 bytes become 5, because the 0x8F
    // character is dropped whole and 0x8E 0xB1 shrinks to 0xB1. NLS_SJIS only checks its pairs and
    // gives -2 for a broken one. NLS_JIS and NLS_AUTOJIS also give -2, whereas NLS_BIG5 and
    // NLS_GB2312 give -1.
    struct Case {
        int code_set;
        Bytes in;
        int result;
        Bytes out; // the buffer's text afterwards (up to the terminator for euc)
    } cases[] = {
        {NLS_EUC, {0xA4, 0xA2}, 0, {0x82, 0xA0}},
        {NLS_EUC, {0x8E, 0xB1}, 0, {0xB1}},
        {NLS_EUC, {'a', 0xA4, 0xA2, 0x8F, 0xA1, 0xA1, 0x8E, 0xB1, 'z'}, 0, {'a', 0x82, 0xA0, 0xB1, 'z'}},
        {NLS_EUC, {'a', 0xA4}, 0, {'a', 0xA4}},          // a lead byte at the end is kept
        {NLS_SJIS, {0x82, 0xA0, 'x'}, 0, {0x82, 0xA0, 'x'}},
        {NLS_SJIS, {'x', 0x82, 0x20}, -2, {'x', 0x82, 0x20}},
        {NLS_SJIS, {'x', 0x82}, -2, {'x', 0x82}},
        {NLS_ASCII, {0xC1, 0x80}, 0, {0xC1, 0x80}},
        {NLS_JIS, {0x41}, -2, {0x41}},
        {NLS_AUTOJIS, {0x41}, -2, {0x41}},
        {NLS_BIG5, {0x41}, -1, {0x41}},
        {NLS_GB2312, {0x41}, -1, {0x41}},
    };
    for (const auto &c : cases) {
        Bytes buf = c.in;
        // The 0xAA filler differs from the terminator, so the zero found at the new end below must
        // have been written by the conversion.
        buf.resize(2 * c.in.size() + 1, 0xAA); // room as callers give it
        EXPECT_EQ(nls_to_native(c.code_set, buf.data(), static_cast<long>(c.in.size())), c.result) << c.code_set;
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + static_cast<long>(c.out.size())), c.out) << c.code_set;
        if (c.code_set == NLS_EUC) {
            EXPECT_EQ(buf[c.out.size()], 0) << "terminated at the new end";
        }
    }
    unsigned char one = 'a';
    EXPECT_EQ(nls_to_native(NLS_ASCII, &one, 0), -2);
    // The length is judged before the code set: NLS_BIG5 gives -1 for real text but -2 here.
    EXPECT_EQ(nls_to_native(NLS_BIG5, &one, -4), -2);
}

TEST(Nlsconv, CurrentEncodingIsCodeSetZero)
{
    Current cur(2, NLS_EUC);
    EXPECT_EQ(nls_current_encoding(), NLS_EUC);
    // The third byte is room for the terminator that the EUC conversion writes after its two
    // result bytes. It is not counted in the length passed.
    Bytes b = {0xA4, 0xA2, 0};
    int used = 0;
    EXPECT_EQ(nls_next_code(NLS_CURRENT, b.data(), 2, &used, nullptr), 0x82A0);
    EXPECT_EQ(nls_is_lead_byte(NLS_CURRENT, 0x8F, nullptr), 2);
    EXPECT_EQ(nls_to_native(NLS_CURRENT, b.data(), 2), 0);
    EXPECT_EQ(b[0], 0x82);
}

TEST(Nlsconv, NextCharAndCount)
{
    // Unlike nls_next_code, this call returns the bytes of a pair as stored, so EUC 0xA4 0xA2
    // gives 0xA4A2 and not 0x82A0. A lead byte without a valid trail is returned alone, and the
    // following byte is then read as its own character.
    struct Case {
        int encoding;
        std::string text;
        std::vector<unsigned> chars;
    } cases[] = {
        {NLS_SJIS, "\x82\xA0" "a", {0x82A0, 'a'}},
        {NLS_SJIS, "\xB1", {0xB1}},                    // half-width katakana alone
        {NLS_SJIS, "\x82 ", {0x82, ' '}},              // no valid trail: one byte each
        {NLS_SJIS, "\x82", {0x82}},                    // lead byte before the terminator
        {NLS_EUC, "\xA4\xA2" "b", {0xA4A2, 'b'}},
        {NLS_EUC, "\x8E\xB1", {0x8EB1}},
        {NLS_EUC, "\xA4\xFF", {0xA4, 0xFF}},
        {NLS_EUC, "\xA4", {0xA4}},
        {NLS_ASCII, "\x82\xA0", {0x82, 0xA0}},
        {NLS_JIS, "ab", {'a', 'b'}},
    };
    for (const auto &c : cases) {
        // nls_char_count takes no code set and follows the current encoding, so the sources must
        // stay in place for the whole row.
        Current cur(0, c.encoding);
        std::vector<unsigned> got;
        const char *p = c.text.c_str();
        for (unsigned ch; (ch = nls_next_char(NLS_CURRENT, &p)) != 0;)
            got.push_back(ch);
        EXPECT_EQ(got, c.chars) << c.encoding;
        // The final call, which returns 0, must leave p on the terminator and not beyond it.
        EXPECT_EQ(p, c.text.c_str() + c.text.size());
        EXPECT_EQ(nls_char_count(c.text.c_str()), static_cast<long>(c.chars.size()));
    }
    EXPECT_EQ(nls_char_count(nullptr), -1);
    const char *p = "";
    EXPECT_EQ(nls_next_char(NLS_SJIS, &p), 0u);
}

TEST(Nlsconv, StrchrPlainOutsideJapanese)
{
    Current cur(0, NLS_ASCII);
    // The literal is split because a hex escape takes in every hex digit that follows, and 'a' and
    // 'b' are such digits.
    const char *text = "\x82\x26" "a&b";
    EXPECT_EQ(nls_strchr(text, '&'), text + 1); // a plain byte search
    EXPECT_EQ(nls_strchr(text, 'z'), nullptr);
    // As with the C library's strchr, searching for 0 finds the terminator, here behind the five
    // bytes.
    EXPECT_EQ(nls_strchr(text, 0), text + 5);
    EXPECT_EQ(nls_strchr(nullptr, 'a'), nullptr);
}

TEST(Nlsconv, StrchrJapanese)
{
    Current cur(NLS_LANGUAGE_JAPANESE, NLS_SJIS);
    // The positions are 0 and 1 for the first pair, then 2 'a', 3 '&', 4 'b', 5 and 6 for the
    // second pair, and 7 'c'. A single-byte search steps over whole pairs, but a search for a pair
    // compares at each byte, so 0x9F63 matches at 6 across the second pair and the 'c'.
    const char *text = "\x82\x26" "a&b\x88\x9F" "c";
    struct Case {
        unsigned ch;
        long pos; // -1 none
    } cases[] = {
        {'&', 3},     // the trail byte 0x26 of the first character is skipped
        {'a', 2},
        {0x889F, 5},  // a double-byte character as a whole
        {0x8226, 0},
        {0x9F63, 6},  // the pair search moves byte by byte: 0x9F is a lead byte too
        {'c', 7},
        {'z', -1},
        {0x8141, -1},
    };
    for (const auto &c : cases) {
        char *at = nls_strchr(text, c.ch);
        // Null is turned into -1 before any subtraction, since pointers may only be subtracted
        // within one array.
        EXPECT_EQ(at ? at - text : -1, c.pos) << std::hex << c.ch;
    }
    // A lead byte right before the terminator does not hide it.
    const char *tail = "ab\x82";
    EXPECT_EQ(nls_strchr(tail, 'x'), nullptr);
    // The lead byte at the end must not be stepped over as a pair, which would carry the search
    // past the terminator at offset 3.
    EXPECT_EQ(nls_strchr(tail, 0), tail + 3);
}

TEST(Nlsconv, DefaultSourcesAreTheCataloguesChoice)
{
    // Null sources select the defaults, after which the encoding must be the one
    // internat_encoding() reports.
    nls_set_sources(nullptr, nullptr);
    EXPECT_EQ(nls_current_encoding(), internat_encoding());
}

TEST(Nlsconv, StrchrRemembersTheLanguage)
{
    Current cur(NLS_LANGUAGE_JAPANESE, NLS_SJIS);
    const char *text = "\x82\x26&";
    // This first search has to come before the change below, because it is the call that makes the
    // language known.
    EXPECT_EQ(nls_strchr(text, '&'), text + 2);
    // Only the variable changes and nls_set_sources is not called again. If the language were read
    // anew, the plain byte search would stop at the trail byte 0x26, giving text + 1.
    lang_value = 0; // a later change is not seen
    EXPECT_EQ(nls_strchr(text, '&'), text + 2);
}
