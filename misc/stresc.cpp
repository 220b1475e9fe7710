// stresc: decoding and encoding of backslash escapes (see stresc.h).
#include "stresc.h"

// Control characters are translated to and from backslash notation. stresc_decode hands each
// escape to stresc_number, which moves the cursor past it and uses stresc_letter for the
// one-letter forms. stresc_encode works from a letter table of its own, and both keep one byte of
// size back for the terminator.
int stresc_letter(int c)
{
    switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return c;
    }
}

static int hex_digit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int stresc_number(const char **cursor)
{
    const char *s = *cursor;
    int value = 0;
    if (*s == '\0')
        return 0;
    if (*s >= '0' && *s <= '7') {
        for (int i = 0; i < 3 && *s >= '0' && *s <= '7'; ++i, ++s)
            value = value * 8 + (*s - '0');
    } else if (*s == 'x') {
        ++s;
        // The digits 41 give 4 * 16 + 1 = 65; an x without a hexadecimal digit behind it gives 0.
        for (int i = 0, d; i < 2 && (d = hex_digit(static_cast<unsigned char>(*s))) >= 0; ++i, ++s)
            value = value * 16 + d;
    } else {
        value = stresc_letter(static_cast<unsigned char>(*s));
        ++s;
    }
    *cursor = s;
    // Three octal digits can pass a byte: 777 makes 511, which is cut to 255.
    return value & 0xFF;
}

int stresc_decode(char *dest, const char *source, int size)
{
    if (!dest || size <= 0)
        return 0;
    int n = 0;
    const char *s = source ? source : "";
    while (*s != '\0' && n < size - 1) {
        if (*s == '\\' && s[1] != '\0') {
            ++s;
            dest[n++] = static_cast<char>(stresc_number(&s));
        } else {
            dest[n++] = *s++;
        }
    }
    dest[n] = '\0';
    return n;
}

int stresc_encode(char *dest, const char *source, int size)
{
    static const char letters[] = "abtnvfr"; // for the characters 7 to 13
    if (!dest || size <= 0)
        return 0;
    int n = 0;
    for (const char *s = source ? source : ""; *s != '\0'; ++s) {
        int c = static_cast<unsigned char>(*s);
        if (c >= 7 && c <= 13) {
            // Stops at the first escape that does not fit, rather than skipping it and copying
            // later characters.
            if (n + 2 > size - 1)
                break;
            dest[n++] = '\\';
            // The order of letters must follow the character codes: newline is 10, and index 3 is
            // n.
            dest[n++] = letters[c - 7];
        } else {
            if (n + 1 > size - 1)
                break;
            dest[n++] = static_cast<char>(c);
        }
    }
    dest[n] = '\0';
    return n;
}
