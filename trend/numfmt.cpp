// numfmt: builds printf formats of numbers from literals and precisions.
#include "numfmt.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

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
