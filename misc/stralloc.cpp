// stralloc: allocated copies of texts and allocated formatted texts.
#include "stralloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Plain copies run through sa_dup_len, which clears *len before anything can fail, so a NULL
// result comes with length 0. Formatted texts run through sa_vformat, which formats twice: once to
// measure, once into a block of exactly that size. No state is kept between calls.
char *sa_dup_len(const char *text, size_t *len)
{
    if (len)
        *len = 0;
    if (!text)
        return nullptr;
    size_t n = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, n + 1);
    if (len)
        *len = n;
    return copy;
}

char *sa_dup(const char *text)
{
    return sa_dup_len(text, nullptr);
}

char *str_dup(const char *text)
{
    return sa_dup_len(text, nullptr);
}

char *sa_ndup(const char *text, size_t n)
{
    // With SIZE_MAX, n + 1 would wrap to 0 and the copy would overrun the block.
    if (!text || n == SIZE_MAX)
        return nullptr;
    char *copy = static_cast<char *>(std::calloc(n + 1, 1));
    if (!copy)
        return nullptr;
    // strnlen: the text may be shorter than n and need not be terminated
    // within n bytes.
    std::memcpy(copy, text, strnlen(text, n));
    return copy;
}

void sa_free_null(char **text)
{
    if (!text || !*text)
        return;
    std::free(*text);
    *text = nullptr;
}

char *sa_vformat(const char *format, va_list args)
{
    if (!format)
        return nullptr;
    va_list measure;
    // A pass of vsnprintf uses up the list it is given, so measuring works on a copy and args
    // stays intact for the second pass.
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 0)
        return nullptr;
    char *text = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
    if (!text)
        return nullptr;
    std::vsnprintf(text, static_cast<size_t>(n) + 1, format, args);
    return text;
}

char *sa_format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = sa_vformat(format, args);
    va_end(args);
    return text;
}
