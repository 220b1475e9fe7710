// qz_value: the engine's typed value (one field value or one category),
// its comparison, rounding and texts, the calendar conversions of date
// values, and the value block (tag 0x4B07) of the engine files.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

struct qzi;

// Value kinds (the `type` of a value).
enum {
    V_NONE = 0,    // missing
    V_UINT8 = 1,
    V_UINT16 = 2,
    V_KIND3 = 3,   // not a valid kind: every operation refuses it
    V_UINT32 = 4,
    V_INT8 = 5,
    V_INT16 = 6,
    V_INT32 = 7,
    V_FLOAT = 8,   // single-precision source, held as a double
    V_DOUBLE = 9,
    V_INDEX = 10,  // category index of a field
    V_STRING = 11,
    V_DATE = 12,   // Julian Day Number
    V_TIME = 13,   // fraction of a day
    V_KIND_MAX = 13
};

// A typed value. A string value made by qz_value_copy / qz_value_dup holds
// its text right behind the record, in the same allocation.
struct qz_value {
    int32_t type;
    int32_t count; // record count when the value is a category
    union {
        uint32_t u;
        int32_t i;
        double d;
        char *s;
    } payload;
};

// Room that holds the text of any value: a "%f" real needs up to about 330
// characters. Longer string values are cut to fit.
enum { QZ_VALUE_TEXT_MAX = 350 };

int qz_value_is_int(int type);      // kinds 1, 2, 4..7
int qz_value_is_unsigned(int type); // kinds 1, 2, 4
inline int qz_value_is_real(int type) // kinds 8, 9, 12, 13
{
    return type == V_FLOAT || type == V_DOUBLE || type == V_DATE || type == V_TIME;
}
// None, V_NONE, a NaN real, or the string "???".
inline int qz_value_is_missing(const qz_value *v)
{
    if (!v || v->type == V_NONE)
        return 1;
    // A real that is not a number orders against nothing: it can only be
    // a missing value.
    if (qz_value_is_real(v->type))
        return std::isnan(v->payload.d) ? 1 : 0;
    if (v->type != V_STRING || !v->payload.s)
        return 0;
    const char *s = v->payload.s; // "???": looked at byte by byte, no call
    return s[0] == '?' && s[1] == '?' && s[2] == '?' && s[3] == 0;
}

// Whether len bytes at a and b are the same (the short texts of categories
// compared a word at a time, without a call).
inline bool qz_same_bytes(const char *a, const char *b, uint32_t len)
{
    if (len >= 8) {
        uint64_t x, y;
        for (uint32_t i = 0; i + 8 <= len; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y)
                return false;
        }
        std::memcpy(&x, a + len - 8, 8);
        std::memcpy(&y, b + len - 8, 8);
        return x == y;
    }
    if (len >= 4) {
        uint32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        if (x != y)
            return false;
        std::memcpy(&x, a + len - 4, 4);
        std::memcpy(&y, b + len - 4, 4);
        return x == y;
    }
    for (uint32_t i = 0; i < len; i++)
        if (a[i] != b[i])
            return false;
    return true;
}

size_t qz_value_size(const qz_value *v);
// dst must hold qz_value_size(src) bytes.
void qz_value_copy(qz_value *dst, const qz_value *src);
qz_value *qz_value_dup(const qz_value *v);
void qz_value_free(qz_value *v);

// -1, 0, 1. Never changes a or b.
int qz_value_compare(const qz_value *a, const qz_value *b);
// Same-kind comparison; when the kinds differ, the kind difference.
int qz_value_compare_same(const qz_value *a, const qz_value *b);
// Converts in place to V_DOUBLE; V_INDEX and kind 3 are refused (NULL).
qz_value *qz_value_to_real(qz_value *v);
// The real number of a numeric value (NaN for none, indexes and kind 3).
double qz_value_real(const qz_value *v);
// Rounds to the nearest multiple of step; returns v (NULL when refused).
qz_value *qz_value_round(qz_value *v, double step);
// Cuts a string value's text at pos.
void qz_value_truncate(qz_value *v, size_t pos);

// Text of a value. buf holds QZ_VALUE_TEXT_MAX bytes; NULL allocates a
// buffer that the caller frees.
char *qz_value_format(char *buf, const qz_value *v);
// The same with reals at the tree's label precision (2 without info).
char *qz_value_format_prec(const qzi *info, char *buf, const qz_value *v);
// The text into a buffer of the given size (cut to fit). Precision: digits
// after the point of a real, -1 six digits with trailing zeros dropped,
// QZ_PREC_EXACT the shortest text that reads back as the same double.
enum { QZ_PREC_EXACT = -2 };
char *qz_value_format_n(char *buf, size_t size, const qz_value *v, int precision);

// Julian Day Numbers of calendar dates (no year 0; Julian calendar up to
// 1582-10-04, Gregorian from 1582-10-15).
long qz_ymd_to_day(int y, int m, int d);
void qz_day_to_ymd(long day, int *y, int *m, int *d);

// Value block: u8 kind, u32 count, then the payload of the kind.
qz_value *qz_value_read_block(FILE *fp);
int qz_value_write_block(FILE *fp, const qz_value *v);
