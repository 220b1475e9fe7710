// strbuf: the growing text buffer (see strbuf.h).
#include "strbuf.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Appending reserves room first and writes at text + length only afterwards. Both append functions
// share strbuf_reserve, which may move the block, so a pointer taken from strbuf_text holds only
// until the next append. The zeroed block of a new buffer already is an empty text.
strbuf *strbuf_create(void)
{
    strbuf *buf = static_cast<strbuf *>(std::calloc(1, sizeof(strbuf)));
    if (!buf)
        return nullptr;
    buf->text = static_cast<char *>(std::calloc(STRBUF_INITIAL, 1));
    if (!buf->text) {
        std::free(buf);
        return nullptr;
    }
    buf->capacity = STRBUF_INITIAL;
    return buf;
}

void strbuf_free(strbuf *buf)
{
    if (!buf)
        return;
    std::free(buf->text);
    std::free(buf);
}

// Makes room for add more characters and the terminator by the growth
// rule; 0 when memory runs out (the buffer is then unchanged).
static int strbuf_reserve(strbuf *buf, size_t add)
{
    // Written as a subtraction so that the test itself cannot wrap; past it, length + add + 1 fits
    // in size_t.
    if (add > SIZE_MAX - buf->length - 1)
        return 0;
    size_t need = buf->length + add + 1;
    if (need <= buf->capacity)
        return 1;
    // With capacity 2048 and length 2000, adding 100 needs 2101 and gives 4096; adding 5000 needs
    // 7001 and gives just that.
    size_t cap = buf->capacity <= SIZE_MAX / 2 ? buf->capacity * 2 : SIZE_MAX;
    if (cap < need)
        cap = need;
    // On failure realloc leaves the old block valid, so buf->text is replaced only once the result
    // is known.
    char *text = static_cast<char *>(std::realloc(buf->text, cap));
    if (!text)
        return 0;
    buf->text = text;
    buf->capacity = cap;
    return 1;
}

int strbuf_append(strbuf *buf, const char *text)
{
    if (!buf || !text)
        return 0;
    size_t n = std::strlen(text);
    if (!strbuf_reserve(buf, n))
        return 0;
    // The n + 1 bytes include the terminator, which lands behind the new end.
    std::memcpy(buf->text + buf->length, text, n + 1);
    buf->length += n;
    return 1;
}

int strbuf_printf(strbuf *buf, const char *format, ...)
{
    if (!buf || !format)
        return 0;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    int ok = n >= 0 && strbuf_reserve(buf, static_cast<size_t>(n));
    if (ok) {
        std::vsnprintf(buf->text + buf->length, static_cast<size_t>(n) + 1, format, args);
        buf->length += static_cast<size_t>(n);
    }
    va_end(args);
    return ok;
}

const char *strbuf_text(const strbuf *buf)
{
    return buf ? buf->text : nullptr;
}

size_t strbuf_length(const strbuf *buf)
{
    return buf ? buf->length : 0;
}
