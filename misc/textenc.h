// textenc: the two encodings text arrives in, and the UTF-16 that windows
// draw. Text is kept as the bytes its file holds, either UTF-8 or a
// single-byte code page (Windows-1252, of which Latin-1's printable part is
// a subset). A text that is valid UTF-8 is taken as UTF-8 (ASCII is both);
// any other is taken as code page 1252, byte for byte, so every byte string
// has one reading and none fails. Windows turn text into UTF-16 only where
// they draw it (Win32's W calls) and turn what the user typed back into the
// encoding of the text it edits.
//
// Not here: code sets of several bytes other than UTF-8 (nlsconv.h holds the
// Japanese ones of the tree program's catalogues).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The length of the UTF-8 sequence at s[0..n) and its code point in *cp:
// 1 to 4, or 0 when s does not start with a whole, shortest-form sequence of
// a code point (surrogates and values beyond U+10FFFF are no UTF-8).
size_t textenc_utf8_char(const char *s, size_t n, uint32_t *cp);

// 1 when s[0..n) is valid UTF-8 throughout (an empty or ASCII text is).
int textenc_is_utf8(const char *s, size_t n);

// 1 when s[0..n) is valid UTF-8 and holds a character beyond ASCII: a text
// that can only have been written as UTF-8.
int textenc_is_utf8_beyond_ascii(const char *s, size_t n);

// The Unicode character of code page 1252 byte b (the five bytes 1252 leaves
// unassigned stand for themselves, as C1 controls).
uint16_t textenc_cp1252_to_unicode(unsigned char b);

// The code page 1252 byte of code point cp, or -1 when it has none.
int textenc_unicode_to_cp1252(uint32_t cp);

// The UTF-16 of s[0..n) (as UTF-8 when it is valid UTF-8, else as code page
// 1252): the number of units it takes; at most cap of them are written to
// out (out may be null when cap is 0). No terminating zero is counted or
// written.
size_t textenc_to_utf16(const char *s, size_t n, uint16_t *out, size_t cap);
std::u16string textenc_to_utf16(const std::string &s);

// The bytes of UTF-16 text w[0..n) in UTF-8 (utf8 != 0) or in code page
// 1252 (utf8 == 0, a character 1252 lacks becomes '?'). Unpaired surrogates
// become U+FFFD in UTF-8.
std::string textenc_from_utf16(const uint16_t *w, size_t n, int utf8);

// The number of characters of s[0..n) as its encoding reads it.
size_t textenc_char_count(const char *s, size_t n);

// The length in bytes of the longest start of s[0..n) that holds at most
// chars characters and ends on a character boundary (for cutting a name to a
// width without splitting a UTF-8 sequence).
size_t textenc_prefix_bytes(const char *s, size_t n, size_t chars);

// The encoding a text is read in.
enum { TEXTENC_ASCII = 0, TEXTENC_UTF8 = 1, TEXTENC_CP1252 = 2 };

// TEXTENC_ASCII for an empty or ASCII text, TEXTENC_UTF8 for valid UTF-8
// holding a character beyond ASCII, TEXTENC_CP1252 for any other.
int textenc_kind(const char *s, size_t n);

// s[0..n) in UTF-8 (utf8 != 0) or in code page 1252 (utf8 == 0), read by
// its own encoding: a text already in that encoding (or ASCII) comes back
// unchanged; in 1252 a character it lacks becomes '?'. The one way to put
// texts of both readings into one file.
std::string textenc_recode(const char *s, size_t n, int utf8);
std::string textenc_recode(const std::string &s, int utf8);

// The encoding of a text that arrives in pieces (a file read block by
// block): every piece fed in order, kind() as textenc_kind of them joined.
// A UTF-8 sequence may be cut between two pieces; one cut by the end of
// the text is no UTF-8.
class TextencScan {
public:
    void feed(const char *s, size_t n);
    int kind() const { return tailLen_ > 0 ? TEXTENC_CP1252 : kind_; }
    // True once a piece was no UTF-8: nothing fed later changes kind().
    bool settled() const { return kind_ == TEXTENC_CP1252; }

private:
    int kind_ = TEXTENC_ASCII;
    char tail_[4] = {};
    size_t tailLen_ = 0; // the start of a sequence the last piece cut
};

// The characters of s in order, each as its bytes (one byte each unless s
// is valid UTF-8): for laying text out a character at a time.
std::vector<std::string> textenc_split_chars(const std::string &s);
