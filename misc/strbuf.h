// strbuf: a growing text buffer with printf-style appending, used to build
// report and rule texts. The buffer owns its text, which is always
// NUL-terminated.
#pragma once

#include <cstddef>

struct strbuf {
    char *text;      // owned, NUL-terminated
    size_t capacity; // bytes allocated for text
    size_t length;   // length of the text
};

enum {
    STRBUF_INITIAL = 2048 // capacity of a new buffer
};

// New buffer with capacity 2048 and an empty text; NULL when memory runs out.
strbuf *strbuf_create(void);

// Frees the text and the buffer; NULL is ignored.
void strbuf_free(strbuf *buf);

// Appends the text: 1, or 0 when memory runs out (the buffer then keeps its
// old text and capacity) or an argument is NULL. When length + text length
// + 1 exceeds the capacity, the capacity doubles, or grows to exactly
// length + text length + 1 when that is still not enough. Doubling keeps
// the copying of a text built from many small pieces in proportion to its
// length (a fixed step would copy it again every few kilobytes).
int strbuf_append(strbuf *buf, const char *text);

// Appends the formatted text as strbuf_append does. The whole formatted
// text is appended, however long (it is measured first; nothing is cut).
int strbuf_printf(strbuf *buf, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The text (owned by the buffer) and its length; NULL / 0 for no buffer.
const char *strbuf_text(const strbuf *buf);
size_t strbuf_length(const strbuf *buf);
