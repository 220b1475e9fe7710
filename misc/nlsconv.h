// nlsconv: the multibyte code sets of the tree-analysis program. Its own
// texts are single-byte, or Shift-JIS when the language is Japanese; data
// read from files may be in other code sets. These functions recognise the
// multibyte characters of the Japanese code sets, decode one character at
// a time into the program's code (a byte, or a Shift-JIS double-byte code
// lead x 256 + trail), convert whole buffers in place, and count and walk
// characters. Big5 and GB2312 are not handled here.
//
// Byte classes: Shift-JIS lead 0x81-0x9F or 0xE0-0xEF, trail 0x40-0x7E or
// 0x80-0xFC; EUC-JP lead 0xA1-0xFE, 0x8E (one half-width katakana byte
// follows) or 0x8F (two bytes follow); JIS: 0x1B starts a shift sequence.
#pragma once

#include <cstddef>

// Code-set ids (the encoding ids of the message catalogues).
enum {
    NLS_CURRENT = 0, // the current encoding
    NLS_ASCII = 1,
    NLS_EBCDIC = 2,
    NLS_JIS = 3,     // ISO-2022 escape sequences
    NLS_SJIS = 4,
    NLS_AUTOJIS = 5, // JIS escape sequences within Shift-JIS text
    NLS_EUC = 6,     // EUC-JP
    NLS_BIG5 = 7,
    NLS_GB2312 = 8
};

// Results of nls_next_code besides a code.
enum { NLS_INVALID = -2, NLS_SHIFT = -3 };

// Language index of Japanese (internat_language).
enum { NLS_LANGUAGE_JAPANESE = 2 };

// Where the current language and encoding come from: by default the
// message catalogues' choice (internat_language, internat_encoding); NULL
// restores that default. Setting them also forgets the language nls_strchr
// remembered.
void nls_set_sources(int (*language)(void), int (*encoding)(void));

// The current encoding id (-1 when none is chosen).
int nls_current_encoding(void);
// The current language index (-1 when none is chosen).
int nls_current_language(void);

// The Shift-JIS code (lead x 256 + trail) of an EUC-JP pair (both bytes
// 0xA1-0xFE), and the EUC-JP code (first x 256 + second) of a Shift-JIS
// pair (lead and trail as above): the JIS X 0208 transformations.
int nls_euc_pair_to_sjis(int first, int second);
int nls_sjis_pair_to_euc(int lead, int trail);

// The EBCDIC byte's program byte (0: no counterpart).
unsigned char nls_ebcdic_to_native(unsigned char byte);

// 2 when the byte begins a multibyte unit, else 0; *count (when not NULL)
// tells how many more bytes to read before decoding: jis: the escape byte,
// 5; sjis: a lead byte, 1; autojis: the jis rule, else the sjis rule; euc:
// 0x8F 2, any other lead byte 1; other code sets: 0.
int nls_is_lead_byte(int code_set, int byte, int *count = nullptr);

// The next character of bytes[0..length) as a code, NLS_INVALID (invalid or
// incomplete) or NLS_SHIFT (a JIS shift sequence was consumed; *shift, 0
// single-byte or 1 double-byte, is updated). *consumed receives the bytes
// used. A length of 0 or less gives NLS_INVALID.
int nls_next_code(int code_set, const unsigned char *bytes, long length, int *consumed, int *shift);

// Converts the buffer in place to the program's code: 0, -2 (not
// convertible in place, invalid, or a length of 0 or less) or -1 (unknown
// code set). ascii: nothing; ebcdic: every byte through the table; jis and
// autojis: -2; sjis: only checked (a lead byte without a valid trail byte
// gives -2); euc: each pair to its Shift-JIS code, 0x8E x to x, 0x8F x y
// dropped, other bytes kept, and a terminator written at the new end (the
// buffer must hold length + 1 bytes).
int nls_to_native(int code_set, unsigned char *buffer, long length);

// The next character of a NUL-terminated text as a 16-bit code, advancing
// the cursor; 0 at the terminator. sjis: a lead byte with a valid trail
// byte is one double-byte character; euc: a byte 0xA1 or above followed by
// a byte other than 0xFF and the terminator, or 0x8E followed by a byte
// other than the terminator, is one; other code sets: one byte each.
unsigned nls_next_char(int code_set, const char **cursor);

// Number of characters of the text by nls_next_char in the current
// encoding; -1 for NULL.
long nls_char_count(const char *text);

// Position of the character in the text, or NULL. Outside Japanese (checked
// once and remembered) the plain byte search. In Japanese a character in
// 0x8100-0x9FFF or 0xE000-0xEFFF is searched as its lead/trail pair
// starting at a Shift-JIS lead byte, moving one byte at a time; any other
// character as one byte, skipping the trail byte behind every lead byte.
char *nls_strchr(const char *text, unsigned character);
