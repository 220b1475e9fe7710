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

// The characters of s in order, each as its bytes (one byte each unless s
// is valid UTF-8): for laying text out a character at a time.
std::vector<std::string> textenc_split_chars(const std::string &s);
