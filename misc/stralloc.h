// stralloc: allocated copies of texts (and allocated formatted texts).
// Every result is a malloc block that the caller frees (free or
// sa_free_null).
#pragma once

#include <cstdarg>
#include <cstddef>

// New copy of the text; NULL for a NULL text or when memory runs out.
char *sa_dup(const char *text);

// The same name as used by the toolkit and the import code.
char *str_dup(const char *text);

// New copy and its length (through len when not NULL); NULL text: NULL, 0.
char *sa_dup_len(const char *text, size_t *len);

// New zero-filled block of n + 1 bytes holding the first n bytes of the
// text (fewer when the text is shorter); NULL for a NULL text or no memory.
char *sa_ndup(const char *text, size_t n);

// Frees *text and sets it to NULL; nothing for a NULL pointer or text.
void sa_free_null(char **text);

// The formatted text, however long, in a new block; NULL when memory runs
// out or the format is invalid. Serves every printf-style function of the
// utilities, so none of them formats into a fixed-size buffer.
char *sa_vformat(const char *format, va_list args);
char *sa_format(const char *format, ...) __attribute__((format(printf, 1, 2)));
