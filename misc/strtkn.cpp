// strtkn: the in-place tokenizer with quotes, escapes and control letters
// (see strtkn.h).
#include "strtkn.h"

#include <cstring>

#include "stresc.h"

// The process-wide scan cursor; NULL when no scan is in progress or the
// last scan reached the end of its text.
static char *strtkn_cursor = nullptr;

char *strtkn_next(char *text, const char *delimiters)
{
    if (text)
        strtkn_cursor = text;
    char *s = strtkn_cursor;
    if (!s)
        return nullptr;
    if (!delimiters)
        delimiters = "";
    if (delimiters[0] == ' ')
        while (*s == ' ' || *s == '\t')
            ++s;
    if (*s == '\0') {
        strtkn_cursor = nullptr;
        return nullptr;
    }

    char *token = s;
    char *out = s;
    char quote = 0;
    for (;;) {
        char c = *s;
        if (c == '\0') {
            strtkn_cursor = nullptr; // the next call gives NULL
            break;
        }
        ++s;
        int value;
        if (c == '\\') {
            if (*s == '\0')
                continue; // a lone backslash at the end escapes nothing
            char e = *s++;
            value = e == 'E' ? 27 : stresc_letter(static_cast<unsigned char>(e));
        } else if (c == '^') {
            if (*s == '\0')
                continue;
            char e = *s++;
            value = e == '?' ? 127 : (static_cast<unsigned char>(e) & 0x1F);
        } else if (quote) {
            if (c == quote) {
                quote = 0;
                continue;
            }
            value = static_cast<unsigned char>(c);
        } else if (c == '"' || c == '\'') {
            quote = c;
            continue;
        } else if (std::strchr(delimiters, c)) {
            strtkn_cursor = s; // the delimiter is consumed
            break;
        } else {
            value = static_cast<unsigned char>(c);
        }
        if (value != 0)
            *out++ = static_cast<char>(value);
    }
    *out = '\0';
    return token;
}
