// Plain logic of the shared dialog utilities, free of Win32: the number
// check of numeric text fields, the place of a box clear of the program's
// other windows' title and menu bars, the Shift-JIS <-> EUC-JP conversion of
// display texts and the character search that never matches inside a
// Shift-JIS two-byte character.
#ifndef GUI_GULOGIC_H
#define GUI_GULOGIC_H

// Flags of the numeric-field check.
enum {
  GU_NUMBER_INTEGER = 0x04,     // integers (always allowed), at most 10 characters
  GU_NUMBER_REAL = 0x08,        // real numbers allowed
  GU_NUMBER_NO_NEGATIVE = 0x20, // negative values refused
  GU_NUMBER_NO_POSITIVE = 0x40  // positive values refused
};

// Longest value a numeric field takes.
#define GU_NUMBER_MAX_LENGTH 300
// Longest integer a numeric field takes.
#define GU_NUMBER_MAX_INTEGER 10

// The decision of the numeric-field check for one modify-verify record:
// value is the field's text before the change, block the inserted text
// (null: the record carries no text), start..end the replaced range,
// curr_insert the insertion point, has_event 0 for a change the program
// made. 1 accepts the change, 0 refuses it.
int gu_number_check(const char *value, const char *block, long start, long end, long curr_insert,
                    int has_event, int flags);

// 1 when the value alone is a number the flags accept.
int gu_number_value_ok(const char *value, int flags);

// New copies (malloc) converted between Shift-JIS and EUC-JP; null for a
// null text or when memory runs out. Shift-JIS to EUC: a two-byte
// character becomes its EUC pair, a half-width katakana byte (0xA1-0xDF)
// gets 0x8E in front, other bytes are copied. EUC to Shift-JIS: a pair of
// bytes 0xA1-0xFE becomes its Shift-JIS pair, 0x8E and the byte behind it
// become that byte, other bytes are copied.
char *gu_sjis_to_euc(const char *text);
char *gu_euc_to_sjis(const char *text);

// 1 when texts shown in widgets go in EUC-JP: the current language is
// Japanese and the current encoding is EUC.
int gu_display_is_euc(void);
// A new copy (malloc) of the text for display: converted to EUC-JP when
// the display takes EUC; an empty text gives an empty copy; null for a null
// text or when memory runs out.
char *gu_to_display(const char *text);
// A new copy of a text read from a widget: converted from EUC-JP to
// Shift-JIS when the display takes EUC.
char *gu_strdup_display(const char *text);

// 1 when the bytes at p are a Shift-JIS two-byte character (lead 0x81-0x9F
// or 0xE0-0xEF, trail 0x40-0xFC other than 0x7F).
int gu_sjis_pair(const unsigned char *p);

// The first position of the character in the text; in Japanese (the
// current language) two-byte characters are stepped over whole and never
// match. A zero character gives the end of the text; null when not found
// or for a null text.
char *gu_strchr(const char *text, int character);
// The same with the language given: japanese 1 steps over two-byte
// characters.
char *gu_strchr_in(const char *text, int character, int japanese);

// A rectangle in screen pixels, right and bottom excluded.
struct gu_box {
  int left, top, right, bottom;
};
// Where a box shown at `box` goes so that it covers none of the `count`
// heads (the title and menu bar of the program's other windows): where it
// is when it covers none; else the nearest place, moved straight up, down,
// left or right to just beside one of them, that is inside `screen` and
// covers none; where no such place exists, where it is.
gu_box gu_clear_of_heads(gu_box box, const gu_box *heads, int count, gu_box screen);

#endif
