/*
 * Bytes are judged to be UTF-8 or code page 1252 and converted between these and UTF-16. Detection
 * and decoding both rest on textenc_utf8_char: text it accepts from end to end is UTF-8, anything
 * else is read as 1252 with one character per byte. The converting and counting functions check
 * the whole text first, so their decoding loops can advance by the returned length without testing
 * for 0. TextencScan makes the same decision for text arriving in pieces and carries a cut
 * sequence from one piece to the next.
 */
#include "textenc.h"

namespace {

// Code page 1252 at 0x80 to 0x9F; 0 where it has no character.
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Appends cp in the shortest form that holds it: U+00E9 becomes C3 A9. Surrogates are not checked
// here; textenc_from_utf16 replaces them beforehand.
void put_utf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

// Returns the bytes used, or 0 for empty, invalid or cut input; *cp is set only on success.
size_t textenc_utf8_char(const char *s, size_t n, uint32_t *cp)
{
    if (n == 0)
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    unsigned char c = p[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so they get
    // 0, as do continuation bytes.
    size_t len = c >= 0xC2 && c <= 0xDF ? 2 : (c & 0xF0) == 0xE0 ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len == 0 || len > n)
        return 0;
    // The mask keeps the payload bits of the lead byte. E2 82 AC gives 2, then 0x82, then 0x20AC.
    uint32_t u = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        u = (u << 6) | (p[k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
    if ((len == 3 && (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))) || (len == 4 && (u < 0x10000 || u > 0x10FFFF)))
        return 0;
    *cp = u;
    return len;
}

namespace {

// 0: not UTF-8; 1: ASCII only; 2: UTF-8 with a character beyond ASCII.
int utf8_kind(const char *s, size_t n)
{
    // An empty text never enters the loop and counts as ASCII.
    int kind = 1;
    for (size_t i = 0; i < n;) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        uint32_t cp;
        size_t len = textenc_utf8_char(s + i, n - i, &cp);
        if (len == 0)
            return 0;
        kind = 2;
        i += len;
    }
    return kind;
}

} // namespace

int textenc_is_utf8(const char *s, size_t n) { return utf8_kind(s, n) != 0; }

int textenc_is_utf8_beyond_ascii(const char *s, size_t n) { return utf8_kind(s, n) == 2; }

uint16_t textenc_cp1252_to_unicode(unsigned char b)
{
    // A byte without a character keeps its value, 0x81 giving U+0081, and
    // textenc_unicode_to_cp1252 maps it back.
    if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0)
        return kCp1252High[b - 0x80];
    return b;
}

int textenc_unicode_to_cp1252(uint32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    for (unsigned i = 0; i < 32; ++i) {
        // A hole in the table matches only its own code, so U+0081 gives 0x81, while U+0080 gives
        // -1 because that byte is the euro sign.
        if (kCp1252High[i] == 0 ? cp == 0x80 + i : kCp1252High[i] == cp)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

size_t textenc_to_utf16(const char *s, size_t n, uint16_t *out, size_t cap)
{
    size_t units = 0;
    auto put = [&](uint16_t u) {
        // Units past cap are counted but not stored, so the result is the size needed, and out may
        // be NULL when cap is 0.
        if (units < cap)
            out[units] = u;
        ++units;
    };
    if (!textenc_is_utf8(s, n)) {
        for (size_t i = 0; i < n; ++i)
            put(textenc_cp1252_to_unicode(static_cast<unsigned char>(s[i])));
        return units;
    }
    for (size_t i = 0; i < n;) {
        uint32_t cp;
        i += textenc_utf8_char(s + i, n - i, &cp);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600; its upper ten bits give D83D and its lower ten DE00.
            cp -= 0x10000;
            put(static_cast<uint16_t>(0xD800 | (cp >> 10)));
            put(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            put(static_cast<uint16_t>(cp));
        }
    }
    return units;
}

std::u16string textenc_to_utf16(const std::string &s)
{
    // The first call only measures; the second fills a string of exactly that size.
    size_t units = textenc_to_utf16(s.data(), s.size(), nullptr, 0);
    std::u16string w(units, u'\0');
    if (units > 0)
        textenc_to_utf16(s.data(), s.size(), reinterpret_cast<uint16_t *>(w.data()), units);
    return w;
}

std::string textenc_from_utf16(const uint16_t *w, size_t n, int utf8)
{
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = w[i];
        // Joins a high and a low surrogate and skips the second unit: D83D DE00 gives U+1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Half a pair has no encoding of its own; it becomes U+FFFD, which ends up as a
            // question mark in 1252.
            cp = 0xFFFD;
        }
        if (utf8) {
            put_utf8(out, cp);
        } else {
            int b = textenc_unicode_to_cp1252(cp);
            out += b < 0 ? '?' : static_cast<char>(b);
        }
    }
    return out;
}

size_t textenc_char_count(const char *s, size_t n)
{
    if (!textenc_is_utf8(s, n))
        return n;
    size_t chars = 0;
    for (size_t i = 0; i < n; ++chars) {
        uint32_t cp;
        i += textenc_utf8_char(s + i, n - i, &cp);
    }
    return chars;
}

size_t textenc_prefix_bytes(const char *s, size_t n, size_t chars)
{
    if (!textenc_is_utf8(s, n))
        return chars < n ? chars : n;
    size_t i = 0;
    // Moves by whole characters, so a cut at the result does not split a sequence.
    for (size_t c = 0; c < chars && i < n; ++c) {
        uint32_t cp;
        i += textenc_utf8_char(s + i, n - i, &cp);
    }
    return i;
}

int textenc_kind(const char *s, size_t n)
{
    int kind = utf8_kind(s, n);
    return kind == 0 ? TEXTENC_CP1252 : kind == 2 ? TEXTENC_UTF8 : TEXTENC_ASCII;
}

std::string textenc_recode(const char *s, size_t n, int utf8)
{
    int kind = textenc_kind(s, n);
    // ASCII bytes are the same in both encodings, so such text needs no conversion either way.
    if (kind == TEXTENC_ASCII || kind == (utf8 ? TEXTENC_UTF8 : TEXTENC_CP1252))
        return std::string(s, n);
    std::u16string w = textenc_to_utf16(std::string(s, n));
    return textenc_from_utf16(reinterpret_cast<const uint16_t *>(w.data()), w.size(), utf8);
}

std::string textenc_recode(const std::string &s, int utf8) { return textenc_recode(s.data(), s.size(), utf8); }

namespace {

// The length a UTF-8 sequence starting with byte c has; 0 for a byte no
// sequence starts with.
size_t utf8_lead_length(unsigned char c)
{
    return c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : (c & 0xF0) == 0xE0 ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
}

} // namespace

// A verdict of TEXTENC_CP1252 is final and further pieces are ignored. Between calls, tail_ holds
// the tailLen_ bytes of a sequence that the last piece cut.
void TextencScan::feed(const char *s, size_t n)
{
    if (kind_ == TEXTENC_CP1252)
        return;
    size_t i = 0;
    if (tailLen_ > 0) {
        // Only sequences with a valid lead byte are stored below, so need is at least 2 here.
        size_t need = utf8_lead_length(static_cast<unsigned char>(tail_[0]));
        while (tailLen_ < need && i < n)
            tail_[tailLen_++] = s[i++];
        // The piece was too short to complete the sequence; the bytes gathered so far keep
        // waiting.
        if (tailLen_ < need)
            return;
        uint32_t cp;
        tailLen_ = 0;
        if (textenc_utf8_char(tail_, need, &cp) == 0) {
            kind_ = TEXTENC_CP1252;
            return;
        }
        kind_ = TEXTENC_UTF8;
    }
    // A sequence the end of this piece cuts waits for the next one.
    size_t end = n;
    // A cut sequence shows at most three of its four bytes, so looking back three is enough. For a
    // piece ending in E2 82, the second step finds E2, which needs 3 bytes but has 2, and both go
    // to tail_.
    for (size_t back = 1; back <= 3 && back <= n - i; ++back) {
        unsigned char c = static_cast<unsigned char>(s[n - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        size_t need = utf8_lead_length(c);
        if (need > back) {
            end = n - back;
            for (size_t k = end; k < n; ++k)
                tail_[tailLen_++] = s[k];
        }
        break;
    }
    int kind = textenc_kind(s + i, end - i);
    // A piece of plain ASCII must not undo an earlier finding of UTF-8.
    if (kind != TEXTENC_ASCII)
        kind_ = kind;
}

std::vector<std::string> textenc_split_chars(const std::string &s)
{
    std::vector<std::string> out;
    const bool utf8 = textenc_is_utf8(s.data(), s.size()) != 0;
    for (size_t i = 0; i < s.size();) {
        uint32_t cp;
        // The whole string was checked above, so len is at least 1 and the loop moves on.
        const size_t len = utf8 ? textenc_utf8_char(s.data() + i, s.size() - i, &cp) : 1;
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}
