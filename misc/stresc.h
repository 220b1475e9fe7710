// stresc: backslash escapes in bounded buffers (separator and text options
// of the import descriptions are shown and entered with them).
#pragma once

// Control character of a one-letter escape: a 7, b 8, f 12, n 10, r 13,
// t 9, v 11; any other character is returned unchanged.
int stresc_letter(int c);

// Value of the escape whose first character (behind the backslash) *cursor
// points at; advances *cursor behind the escape. An octal digit starts an
// octal escape of at most three octal digits (the first one counted); 'x'
// starts a hexadecimal escape of at most two hexadecimal digits after the
// 'x'; any other character is an escape letter (one character consumed).
// At the terminator the result is 0 and the cursor stays.
int stresc_number(const char **cursor);

// Both copy the source into dest, a buffer of size bytes, and return the
// number of characters written (the terminator not counted). Nothing is
// ever written beyond size bytes: the text is cut so that it and its
// terminator fit, and an escape of encode is written whole or not at all.
// A size of 0 or less writes nothing.
//
// decode: each backslash and its escape become the escape's value
// (stresc_number); a backslash that ends the source stands for itself.
int stresc_decode(char *dest, const char *source, int size);

// encode: the control characters 7 to 13 become a backslash and the letter
// a, b, t, n, v, f, r; all other characters are copied unchanged.
int stresc_encode(char *dest, const char *source, int size);
