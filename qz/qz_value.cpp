// qz_value: typed values of the tree engine: copies, comparison, rounding,
// texts, date conversions and the value block (tag 0x4B07).
//
// Value block, big-endian:
//   OFFSET SIZE MEANING
//   0      1    value kind (0..13, never 3)
//   1      4    count
//   5      n    payload: none for V_NONE; 1 byte for kinds 1 and 5 (kind 5
//               sign-extended on reading); 2 bytes for kinds 2 and 6 (6
//               sign-extended); 4 bytes for kinds 4, 7 and V_INDEX; an
//               8-byte double for kinds 8, 9, 12, 13; for V_STRING a u16
//               length and the bytes without terminator.
#include "qz_value.h"

#include "qz_bytes.h"
#include "qz_rec.h"

#include "date.h"
#include "massert.h"

#include <cerrno>
#include <clocale>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Works on tagged values: the kind in type decides which payload member is live, and the functions
// switch on it to measure, copy, compare, convert, round, print and store a value. A copied string
// keeps its text in the same allocation, right behind the struct, so qz_value_size, qz_value_copy
// and qz_value_dup depend on one layout and a single free releases both. Mixed kinds are compared
// through the text formatting or through qz_value_to_real. The block writer and reader mirror each
// other field by field, and reading ends in qz_value_dup, which packs the result into that layout.
int qz_value_is_int(int type)
{
    return type == V_UINT8 || type == V_UINT16 || type == V_UINT32 || type == V_INT8 ||
           type == V_INT16 || type == V_INT32;
}

int qz_value_is_unsigned(int type)
{
    return type == V_UINT8 || type == V_UINT16 || type == V_UINT32;
}


// Stands in "" for a NULL text, so the string paths can call strlen and strcmp without a check of
// their own.
static const char *value_text(const qz_value *v)
{
    return v->payload.s ? v->payload.s : "";
}

// Bytes a self-contained copy needs: the struct, plus text and terminator for a string. "abc" adds
// 4 to the struct's size; a NULL text still adds 1.
size_t qz_value_size(const qz_value *v)
{
    if (!v)
        return 0;
    size_t n = sizeof(qz_value);
    if (v->type == V_STRING)
        n += std::strlen(value_text(v)) + 1;
    return n;
}

// dst must have room for qz_value_size(src) bytes, since a string's text is written directly
// behind the struct. The copy then points at its own text and does not depend on src staying
// alive.
void qz_value_copy(qz_value *dst, const qz_value *src)
{
    if (!dst || !src || dst == src)
        return;
    if (src->type == V_STRING) {
        const char *text = value_text(src);
        char *to = reinterpret_cast<char *>(dst + 1);
        // memmove, because the source text may overlap the place behind dst.
        std::memmove(to, text, std::strlen(text) + 1);
        dst->type = src->type;
        dst->count = src->count;
        dst->payload.s = to;
        return;
    }
    dst->type = src->type;
    dst->count = src->count;
    dst->payload = src->payload;
}

// The copy is one block, to be released with qz_value_free. NULL comes back both for a NULL value
// and when memory runs out; only the latter sets errno here.
qz_value *qz_value_dup(const qz_value *v)
{
    if (!v)
        return nullptr;
    qz_value *copy = static_cast<qz_value *>(std::calloc(1, qz_value_size(v)));
    if (!copy) {
        errno = ENOMEM;
        return nullptr;
    }
    qz_value_copy(copy, v);
    return copy;
}

void qz_value_free(qz_value *v)
{
    std::free(v);
}

static int sign_of(double d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// Neither pointer may be NULL. Values of different kinds are ordered by kind number, and that
// result is a plain difference, so callers may rely on its sign but not on -1 or 1.
int qz_value_compare_same(const qz_value *a, const qz_value *b)
{
    if (a->type != b->type)
        return a->type - b->type;
    switch (a->type) {
    case V_NONE:
        return 0;
    case V_UINT8:
    case V_UINT16:
    case V_UINT32:
        return a->payload.u < b->payload.u ? -1 : a->payload.u > b->payload.u ? 1 : 0;
    case V_INT8:
    case V_INT16:
    case V_INT32:
        return a->payload.i < b->payload.i ? -1 : a->payload.i > b->payload.i ? 1 : 0;
    case V_INDEX:
        // Subtracting as doubles keeps the difference of two far-apart 32-bit numbers from
        // overflowing.
        return sign_of(static_cast<double>(a->payload.i) - b->payload.i);
    case V_STRING: {
        int c = std::strcmp(value_text(a), value_text(b)); // unsigned bytes
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case V_FLOAT:
    case V_DOUBLE:
    case V_DATE:
    case V_TIME:
        // With a NaN on either side both tests fail and the result is 0, so a NaN counts as equal
        // to every real.
        return a->payload.d < b->payload.d ? -1 : a->payload.d > b->payload.d ? 1 : 0;
    default:
        MASSERT(false);
        return 0;
    }
}

// NaN stands for "no number": a NULL value, V_NONE and V_INDEX give it. A string gives the number
// it starts with, so "12abc" is 12, and 0 when it starts with none.
double qz_value_real(const qz_value *v)
{
    if (!v)
        return NAN;
    switch (v->type) {
    case V_UINT8:
    case V_UINT16:
    case V_UINT32:
        return v->payload.u;
    case V_INT8:
    case V_INT16:
    case V_INT32:
        return v->payload.i;
    case V_FLOAT:
    case V_DOUBLE:
    case V_DATE:
    case V_TIME:
        return v->payload.d;
    case V_STRING:
        return std::strtod(value_text(v), nullptr);
    default:
        return NAN;
    }
}

// Order across kinds: NULL first, then V_NONE, then the rest. As soon as one side is a string,
// both compare as texts, not by size: the number 9 against the string "10" gives 1, because '9'
// sorts after '1'.
int qz_value_compare(const qz_value *a, const qz_value *b)
{
    if (!a || !b)
        return a ? 1 : b ? -1 : 0;
    if (a->type == b->type)
        return qz_value_compare_same(a, b);
    if (a->type == V_NONE)
        return -1;
    if (b->type == V_NONE)
        return 1;
    if (a->type == V_STRING || b->type == V_STRING) {
        char ta[QZ_VALUE_TEXT_MAX], tb[QZ_VALUE_TEXT_MAX];
        const char *sa = a->type == V_STRING ? value_text(a) : qz_value_format(ta, a);
        const char *sb = b->type == V_STRING ? value_text(b) : qz_value_format(tb, b);
        int c = std::strcmp(sa, sb);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // Numbers of different kinds compare as reals, on copies: the callers'
    // values keep their kinds.
    qz_value ca = *a, cb = *b;
    // An index has no real form, so a mixed pair with one ends here as equal, after the assertion
    // in qz_value_to_real.
    if (!qz_value_to_real(&ca) || !qz_value_to_real(&cb))
        return 0;
    return ca.payload.d < cb.payload.d ? -1 : ca.payload.d > cb.payload.d ? 1 : 0;
}

// Converts in place and returns v itself. V_NONE passes through unchanged, so a non-NULL result
// does not promise that payload.d is set.
qz_value *qz_value_to_real(qz_value *v)
{
    if (!v)
        return nullptr;
    if (v->type == V_INDEX || v->type == V_KIND3 || v->type < 0 || v->type > V_KIND_MAX) {
        MASSERT(false);
        return nullptr;
    }
    if (v->type == V_NONE || qz_value_is_real(v->type))
        return v;
    // The number must be read before type changes, as qz_value_real picks the payload member by
    // type. For a string, the text pointer is then overwritten by the double.
    double d = qz_value_real(v);
    v->type = V_DOUBLE;
    v->payload.d = d;
    return v;
}

// Nearest multiple of step, with exact halves going toward zero. With step 5, 7.5 leaves a rest of
// 2.5, not above half a step, and gives 5; 8 leaves 3 and gives 10; -8 gives -10.
static double round_step(double x, double step)
{
    double m = step * std::trunc(x / step);
    double r = x - m;
    if (std::fabs(r) > step / 2)
        return x >= 0 ? m + step : m - step;
    return m;
}

qz_value *qz_value_round(qz_value *v, double step)
{
    // Written as !(step > 0) so that a NaN step is caught too; such a step leaves the value as it
    // is.
    if (!v || !(step > 0) || !std::isfinite(step))
        return v;
    switch (v->type) {
    case V_UINT8:
    case V_UINT16:
    case V_UINT32: {
        double r = round_step(v->payload.u, step);
        // Clamped before the cast, since converting a double outside the target's range is
        // undefined. A fractional multiple loses its fraction: 7 with step 2.5 rounds to 7.5 and
        // is stored as 7.
        v->payload.u = r <= 0 ? 0u : r >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(r);
        return v;
    }
    case V_INT8:
    case V_INT16:
    case V_INT32: {
        double r = round_step(v->payload.i, step);
        v->payload.i = r <= -2147483648.0 ? INT32_MIN
                       : r >= 2147483647.0 ? INT32_MAX
                                           : static_cast<int32_t>(r);
        return v;
    }
    case V_FLOAT:
    case V_DOUBLE:
    case V_DATE:
    case V_TIME:
        v->payload.d = round_step(v->payload.d, step);
        return v;
    case V_NONE:
    case V_STRING:
    case V_INDEX:
        return v;
    default:
        MASSERT(false);
        return nullptr;
    }
}

// Cuts the text in place after pos bytes; a shorter text stays as it is, and the allocation keeps
// its size.
void qz_value_truncate(qz_value *v, size_t pos)
{
    if (!v || !MASSERT(v->type == V_STRING) || !v->payload.s)
        return;
    if (std::strlen(v->payload.s) > pos)
        v->payload.s[pos] = '\0';
}

// A real as "%f" (or "%.*f"), "%g" when that is longer than 20
// characters; a fraction of zeros only is dropped.
static void format_real(char *buf, size_t size, double d, int precision)
{
    char text[QZ_VALUE_TEXT_MAX + 16];
    // std::to_chars writes no terminator, so one byte of the buffer is held back for it. The
    // result reads back as the same double.
    if (precision == QZ_PREC_EXACT && std::isfinite(d)) {
        // the shortest of the positional and the exponent forms
        auto res = std::to_chars(text, text + sizeof text - 1, d);
        *res.ptr = '\0';
        std::snprintf(buf, size, "%s", text);
        return;
    }
    if (precision >= 0)
        std::snprintf(text, sizeof text, "%.*f", precision, d);
    else
        std::snprintf(text, sizeof text, "%f", d);
    // For example, 1e15 prints as 1000000000000000.000000, which is 23 characters, and becomes
    // 1e+15.
    if (std::strlen(text) > 20)
        std::snprintf(text, sizeof text, "%g", d);
    // The separator follows the locale, hence the search for a point or a comma. 3.000000 becomes
    // 3, while 2.500000 keeps all its digits because the scan stops at the 5.
    if (!std::strpbrk(text, "eE")) {
        char *point = std::strpbrk(text, ".,");
        if (point) {
            const char *p = point + 1;
            while (*p == '0')
                ++p;
            if (*p == '\0')
                *point = '\0';
        }
    }
    std::snprintf(buf, size, "%s", text);
}

// Writes at most size bytes including the terminator, so a long string is cut. The result is buf,
// also for a NULL value, which gets a marker text.
char *qz_value_format_n(char *buf, size_t size, const qz_value *v, int precision)
{
    if (!buf || size == 0)
        return buf;
    if (!v) {
        std::snprintf(buf, size, "?uhoh?");
        return buf;
    }
    switch (v->type) {
    case V_NONE:
        std::snprintf(buf, size, "???");
        break;
    case V_UINT8:
    case V_UINT16:
    case V_UINT32:
        std::snprintf(buf, size, "%lu", static_cast<unsigned long>(v->payload.u));
        break;
    case V_INT8:
    case V_INT16:
    case V_INT32:
        std::snprintf(buf, size, "%ld", static_cast<long>(v->payload.i));
        break;
    case V_STRING:
        std::snprintf(buf, size, "%s", value_text(v));
        break;
    case V_FLOAT:
    case V_DOUBLE:
        format_real(buf, size, v->payload.d, precision);
        break;
    case V_DATE: {
        double d = v->payload.d;
        // Keeps the cast to long below within range; a NaN, an infinity or an extreme day number
        // prints as a plain number.
        if (!std::isfinite(d) || std::fabs(d) > 1e9) {
            format_real(buf, size, d, precision);
            break;
        }
        int y, m, dd;
        qz_day_to_ymd(static_cast<long>(d), &y, &m, &dd);
        // The year is padded to five places, so a four-digit year starts with a space.
        std::snprintf(buf, size, "%5d/%02d/%02d", y, m, dd);
        break;
    }
    case V_TIME: {
        double d = v->payload.d;
        if (!std::isfinite(d) || std::fabs(d) > 1e9) {
            format_real(buf, size, d, precision);
            break;
        }
        // The fraction of a day is rounded to whole seconds and wrapped into one day: 0.75 gives
        // 64800, or 18:00:00, and 0.999999 rounds up to 86400 and wraps to 00:00:00.
        long s = static_cast<long>(std::floor(d * 86400 + 0.5)) % 86400;
        // The remainder of a negative number is negative: -0.25 gives -21600, which becomes 64800,
        // or 18:00:00.
        if (s < 0)
            s += 86400;
        std::snprintf(buf, size, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
        break;
    }
    default: // V_INDEX and kind 3 have no text
        buf[0] = '\0';
        break;
    }
    return buf;
}

// A given buf must hold QZ_VALUE_TEXT_MAX bytes, and a longer string is cut to fit. Without one,
// the text is allocated, with strings sized to fit whole; the caller frees it, and NULL means that
// memory ran out.
static char *format_alloc(char *buf, const qz_value *v, int precision)
{
    if (buf)
        return qz_value_format_n(buf, QZ_VALUE_TEXT_MAX, v, precision);
    size_t size = 32;
    if (v && qz_value_is_real(v->type))
        size = QZ_VALUE_TEXT_MAX;
    else if (v && v->type == V_STRING)
        size = std::strlen(value_text(v)) + 1;
    char *text = static_cast<char *>(std::malloc(size < 32 ? 32 : size));
    if (!text)
        return nullptr;
    return qz_value_format_n(text, size < 32 ? 32 : size, v, precision);
}

// The negative precision selects "%f" in format_real.
char *qz_value_format(char *buf, const qz_value *v)
{
    return format_alloc(buf, v, -1);
}

char *qz_value_format_prec(const qzi *info, char *buf, const qz_value *v)
{
    return format_alloc(buf, v, info ? info->precision : 2);
}

// Day numbers are the Julian day numbers of noon: the day that starts at
// the Julian date n - 0.5.
long qz_ymd_to_day(int y, int m, int d)
{
    // A day starts at n - 0.5, so adding a half gives its number: 2000/01/01 starts at 2451544.5
    // and becomes 2451545. The floor drops any remaining fraction.
    return static_cast<long>(std::floor(date_ymd_to_jd(y, m, d) + 0.5));
}

void qz_day_to_ymd(long day, int *y, int *m, int *d)
{
    // Decoded into locals first, so that a caller may pass NULL for the parts it does not want.
    int yy = 0, mm = 0, dd = 0;
    date_jd_to_ymd(static_cast<double>(day), &yy, &mm, &dd);
    if (y)
        *y = yy;
    if (m)
        *m = mm;
    if (d)
        *d = dd;
}

// Stored payload bytes by kind; 0 means no payload of fixed width. The widths must match what
// qz_value_read_block reads for the same kind, or everything after the value in the file is
// misread.
static int payload_width(int type)
{
    switch (type) {
    case V_UINT8:
    case V_INT8:
        return 1;
    case V_UINT16:
    case V_INT16:
        return 2;
    case V_UINT32:
    case V_INT32:
    case V_INDEX:
        return 4;
    case V_FLOAT:
    case V_DOUBLE:
    case V_DATE:
    case V_TIME:
        return 8;
    default:
        return 0;
    }
}

// 0 on success, -1 on failure. Kind and count go out before the payload, so after a failure the
// file may already hold the start of a block.
int qz_value_write_block(FILE *fp, const qz_value *v)
{
    if (!fp || !v || v->type < 0 || v->type > V_KIND_MAX || v->type == V_KIND3) {
        errno = EINVAL;
        return -1;
    }
    if (qz_put_u8(fp, static_cast<uint32_t>(v->type)) < 0 ||
        qz_put_u32(fp, static_cast<uint32_t>(v->count)) < 0)
        return -1;
    switch (payload_width(v->type)) {
    case 1:
        // Signed kinds are written through payload.u as well; the reader restores their sign with
        // qz_get_i8 and qz_get_i16.
        return qz_put_u8(fp, v->payload.u);
    case 2:
        return qz_put_u16(fp, v->payload.u);
    case 4:
        return qz_put_u32(fp, v->payload.u);
    case 8:
        return qz_put_f64(fp, v->payload.d);
    default:
        break;
    }
    if (v->type == V_STRING) {
        const char *text = value_text(v);
        size_t n = std::strlen(text);
        // The length field has 16 bits, so 65535 bytes is the longest text that can be stored.
        if (n > 0xFFFF) {
            errno = EINVAL;
            return -1;
        }
        if (qz_put_u16(fp, static_cast<uint32_t>(n)) < 0 || qz_put_bytes(fp, text, n) < 0)
            return -1;
    }
    return 0;
}

// Returns a value on the heap that the caller releases with qz_value_free, or NULL on failure. The
// block is gathered in a local head first, so a failed read has no half-built value to free.
qz_value *qz_value_read_block(FILE *fp)
{
    uint32_t kind, count;
    if (!fp || qz_get_u8(fp, &kind) < 0 || qz_get_u32(fp, &count) < 0)
        return nullptr;
    if (kind > V_KIND_MAX || kind == V_KIND3) {
        errno = EINVAL;
        return nullptr;
    }
    qz_value head{};
    head.type = static_cast<int32_t>(kind);
    head.count = static_cast<int32_t>(count);
    uint32_t u;
    int32_t i;
    switch (kind) {
    case V_UINT8:
        if (qz_get_u8(fp, &u) < 0)
            return nullptr;
        head.payload.u = u;
        break;
    case V_INT8:
        if (qz_get_i8(fp, &i) < 0)
            return nullptr;
        head.payload.i = i;
        break;
    case V_UINT16:
        if (qz_get_u16(fp, &u) < 0)
            return nullptr;
        head.payload.u = u;
        break;
    case V_INT16:
        if (qz_get_i16(fp, &i) < 0)
            return nullptr;
        head.payload.i = i;
        break;
    case V_UINT32:
    case V_INT32:
    case V_INDEX:
        if (qz_get_u32(fp, &u) < 0)
            return nullptr;
        // One read serves all three kinds: the signed ones find the same 32 bits in payload.i.
        head.payload.u = u;
        break;
    case V_FLOAT:
    case V_DOUBLE:
    case V_DATE:
    case V_TIME:
        if (qz_get_f64(fp, &head.payload.d) < 0)
            return nullptr;
        break;
    case V_STRING: {
        if (qz_get_u16(fp, &u) < 0)
            return nullptr;
        int ok;
        char *text = qz_get_text(fp, static_cast<int32_t>(u), &ok);
        if (!text)
            return nullptr;
        head.payload.s = text;
        // head only borrows text; the duplicate carries its own copy behind the struct. So text is
        // freed here whether or not the duplicate could be made.
        qz_value *v = qz_value_dup(&head);
        std::free(text);
        return v;
    }
    default:
        break;
    }
    return qz_value_dup(&head);
}

// 0 when text is not a number, 1 for an integer, 2 for a real. "12" gives 1, "12." and "1e5" give
// 2, "1.2.3" and "1e" give 0. Only blanks may surround the number, and several signs in a row are
// accepted.
int qz_number_kind(const char *text)
{
    if (!text)
        return 0;
    const lconv *lc = std::localeconv();
    // The fallback also covers an empty separator, which would match at every position and make
    // the loop below reject every number.
    const char *point = lc && lc->decimal_point && lc->decimal_point[0] ? lc->decimal_point : ".";
    size_t plen = std::strlen(point);
    const char *p = text;
    while (*p == ' ')
        ++p;
    while (*p == '+' || *p == '-')
        ++p;
    int digits = 0, points = 0, real = 0;
    for (;;) {
        if (*p >= '0' && *p <= '9') {
            ++digits;
            ++p;
        } else if (std::strncmp(p, point, plen) == 0) {
            if (++points > 1)
                return 0;
            real = 1;
            p += plen;
        } else {
            break;
        }
    }
    // Refuses an empty text, a lone sign and a lone decimal point.
    if (digits == 0)
        return 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        while (*p == '+' || *p == '-')
            ++p;
        int exp_digits = 0;
        while (*p >= '0' && *p <= '9') {
            ++exp_digits;
            ++p;
        }
        if (exp_digits == 0)
            return 0;
        real = 1;
    }
    while (*p == ' ')
        ++p;
    // Anything left over, such as a unit or a second number, makes the whole text not a number.
    if (*p != '\0')
        return 0;
    return real ? 2 : 1;
}
