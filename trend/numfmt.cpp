// numfmt: builds printf formats of numbers from literals and precisions.
#include "numfmt.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Prints p by the format make_number_format builds, unless a positive p would show only zeros:
// 0.0004 at precision 2 gives "0.00", so "%.2g" prints 0.0004 instead.
char *format_probability(char *buf, unsigned long size, double p, int precision)
{
    if (size == 0)
        return buf;
    int decimals = precision > 0 ? precision : precision == -10 ? 0 : -1;
    bool shows_zero = false;
    if (decimals >= 0 && p > 0) {
        char fixed[64];
        std::snprintf(fixed, sizeof fixed, "%.*f", decimals, p);
        shows_zero = std::strspn(fixed, "0.,") == std::strlen(fixed);
    }
    if (shows_zero) {
        std::snprintf(buf, size, "%.2g", p);
        return buf;
    }
    char format[16];
    // Other negative precisions become 0, since make_number_format would take them as the end and
    // leave the format empty.
    make_number_format(format, "", precision < 0 && precision != -10 ? 0 : precision, static_cast<const char *>(nullptr));
    std::snprintf(buf, size, format, p);
    return buf;
}

// Arguments alternate literal and precision until a null literal or a negative precision other
// than -10: "p=", 2, " n=", -10, null gives "p=%.2f n=%.0f". The caller must provide enough room
// in buf.
char *make_number_format(char *buf, ...)
{
    va_list ap;
    va_start(ap, buf);
    char *p = buf;
    for (;;) {
        const char *literal = va_arg(ap, const char *);
        if (literal == nullptr)
            break;
        size_t n = std::strlen(literal);
        std::memcpy(p, literal, n);
        p += n;
        int precision = va_arg(ap, int);
        if (precision == 0) {
            std::memcpy(p, "%g", 2);
            p += 2;
        } else if (precision == -10) {
            std::memcpy(p, "%.0f", 4);
            p += 4;
        } else if (precision > 0) {
            p += std::sprintf(p, "%%.%df", precision);
        } else {
            break;
        }
    }
    *p = '\0';
    va_end(ap);
    return buf;
}
