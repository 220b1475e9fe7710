// dmz_textread: the reading core of the text drivers (see dmz_textread.h).
//
// Characters: a character is a byte for the DEFAULT and ASCII code sets,
// read straight from the mapping or the buffer; the other code sets go
// through nls_next_code, which gives the program's code (a byte, or a
// double-byte code lead x 256 + trail, stored as two bytes). A line end is
// one line feed or carriage return together with one directly following
// line feed or carriage return.
#include "dmz_textread.h"

#include "dmz_msg.h"
#include "nlsconv.h"
#include "qz_row.h"
#include "qz_value.h"
#include "stresc.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>

// ---------------------------------------------------------------------------
// Messages

void text_message(char *message, uint32_t id, ...)
{
    if (message == nullptr)
        return;
    char format[IMPORT_MESSAGE_SIZE];
    std::snprintf(format, sizeof format, "%s", dmz_text(id));
    va_list ap;
    va_start(ap, id);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(message, IMPORT_MESSAGE_SIZE, format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
}

// The six mask letters: year, month, day, hour, minute, second.
static const char *mask_letters()
{
    static char letters[8];
    if (letters[0] != '\0')
        return letters; // the language is chosen once per process
    const char *text = dmz_text(TEXT_MSG_MASK_LETTERS);
    if (std::strlen(text) != 6 || std::strncmp(text, "message", 7) == 0)
        text = "YMDhms";
    std::memcpy(letters, text, 7);
    return letters;
}

// ---------------------------------------------------------------------------
// Numbers, dates and times

static inline bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// A comma at text[i] separates thousands: one to three digits before it
// when it is the first comma of the number (exactly three after an earlier
// comma), exactly three digits after it, no point before it.
static bool thousands_comma(const char *text, size_t len, size_t i, bool after_comma)
{
    size_t before = 0;
    for (size_t j = i; j > 0 && is_digit(text[j - 1]); j--)
        before++;
    if (before == 0 || before > 3 || (after_comma && before != 3))
        return false;
    for (size_t j = 1; j <= 3; j++)
        if (i + j >= len || !is_digit(text[i + j]))
            return false;
    return i + 4 >= len || !is_digit(text[i + 4]);
}

// A number written with a decimal comma (one comma, no point, as R's
// write.csv2 writes them) copied with a point in its place into out (size
// bytes); false when text is not of that form or does not fit.
static bool decimal_comma_copy(const char *text, size_t len, char *out, size_t size)
{
    const void *comma = std::memchr(text, ',', len);
    if (comma == nullptr || len >= size || std::memchr(text, '.', len) != nullptr)
        return false;
    const char *c = static_cast<const char *>(comma);
    if (std::memchr(c + 1, ',', len - (size_t)(c + 1 - text)) != nullptr)
        return false;
    std::memcpy(out, text, len);
    out[c - text] = '.';
    out[len] = '\0';
    return true;
}

int text_looks_numeric(const char *text, size_t len, int decimal_comma)
{
    char copy[400];
    if (decimal_comma && decimal_comma_copy(text, len, copy, sizeof copy))
        return text_looks_numeric(copy, len, 0);
    size_t i = 0;
    while (i < len && (text[i] == ' ' || text[i] == '\t'))
        i++;
    size_t start = i;
    int dollars = 0, points = 0, commas = 0;
    for (; i < len; i++) {
        char c = text[i];
        if (is_digit(c) || c == ' ')
            continue;
        if (c == '+' || c == '-') {
            if (i != start && text[i - 1] != ' ')
                return 0;
        } else if (c == '$') {
            if (++dollars > 1)
                return 0;
        } else if (c == '.') {
            if (++points > 1)
                return 0;
        } else if (c == ',') {
            if (points > 0 || !thousands_comma(text, len, i, commas > 0))
                return 0;
            commas++;
        } else {
            return 0;
        }
    }
    return 1;
}

// The digits, points, minus signs and exponent of a number, into out
// (size bytes); 0 when there is no digit, a comma is no thousands
// separator or the number does not fit.
static int clean_number(const char *text, size_t len, char *out, size_t size)
{
    size_t n = 0;
    int digits = 0, commas = 0, points = 0;
    for (size_t i = 0; i < len; i++) {
        char c = text[i];
        if (is_digit(c) || c == '.' || c == '-') {
            digits += is_digit(c);
            points += c == '.';
        } else if (c == ',') {
            if (points > 0 || !thousands_comma(text, len, i, commas > 0))
                return 0;
            commas++;
            continue;
        } else if ((c == 'e' || c == 'E') && i > 0 && is_digit(text[i - 1]) && i + 1 < len &&
                   (is_digit(text[i + 1]) ||
                    ((text[i + 1] == '-' || text[i + 1] == '+') && i + 2 < len && is_digit(text[i + 2])))) {
            if (n + 2 >= size)
                return 0;
            out[n++] = 'e';
            if (text[i + 1] == '+' || text[i + 1] == '-')
                out[n++] = text[++i];
            continue;
        } else {
            continue;
        }
        if (n + 1 >= size)
            return 0;
        out[n++] = c;
    }
    out[n] = '\0';
    return digits > 0;
}

int text_parse_real(const char *text, size_t len, double *out, int decimal_comma)
{
    char copy[400];
    if (decimal_comma && decimal_comma_copy(text, len, copy, sizeof copy))
        return text_parse_real(copy, len, out, 0);
    char clean[400];
    if (!clean_number(text, len, clean, sizeof clean))
        return 0;
    double d = 0;
    auto res = std::from_chars(clean, clean + std::strlen(clean), d);
    if (res.ec != std::errc() || !std::isfinite(d))
        return 0;
    *out = d;
    return 1;
}

int text_parse_long(const char *text, size_t len, long *out, int decimal_comma)
{
    char copy[400];
    if (decimal_comma && decimal_comma_copy(text, len, copy, sizeof copy))
        return text_parse_long(copy, len, out, 0);
    char clean[400];
    if (!clean_number(text, len, clean, sizeof clean))
        return 0;
    long v = 0;
    auto res = std::from_chars(clean, clean + std::strlen(clean), v);
    if (res.ec != std::errc())
        return 0;
    *out = v;
    return 1;
}

// Walks the mask and the text together; parts: year, month, day, hour,
// minute, second; digits[0] counts the year's digits.
static int match_mask(const char *text, size_t len, const char *mask, long parts[6], int *year_digits)
{
    const char *letters = mask_letters();
    size_t t = 0;
    for (int k = 0; k < 6; k++)
        parts[k] = 0;
    *year_digits = 0;
    for (const char *m = mask; *m; m++) {
        const char *hit = std::strchr(letters, *m);
        int part = hit != nullptr && hit - letters < 6 ? (int)(hit - letters) : -1;
        if (part >= 0) {
            while (t < len && !is_digit(text[t]))
                t++;
            if (t >= len)
                return 0;
            if (parts[part] < 100000000)
                parts[part] = parts[part] * 10 + (text[t] - '0');
            if (part == 0)
                (*year_digits)++;
            t++;
        } else {
            while (t < len && text[t] != *m)
                t++;
            if (t >= len)
                return 0;
            t++;
        }
    }
    return 1;
}

static int days_in_month(long y, long m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return days[m - 1];
}

static int clock_seconds(const long parts[6], double *seconds)
{
    if (parts[3] > 23 || parts[4] > 59 || parts[5] > 59)
        return 0;
    *seconds = (double)(parts[3] * 3600 + parts[4] * 60 + parts[5]);
    return 1;
}

int text_parse_date(const char *text, size_t len, const char *mask, int century, double *day)
{
    long parts[6];
    int year_digits;
    if (mask == nullptr || !match_mask(text, len, mask, parts, &year_digits))
        return 0;
    long year = parts[0];
    if (year_digits <= 2)
        year += century; // a two-digit year lies in the described century
    double seconds;
    if (year < 1 || year > 99999 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 ||
        parts[2] > days_in_month(year, parts[1]) || !clock_seconds(parts, &seconds))
        return 0;
    *day = (double)qz_ymd_to_day((int)year, (int)parts[1], (int)parts[2]) + seconds / 86400.0;
    return 1;
}

int text_parse_time(const char *text, size_t len, const char *mask, double *fraction)
{
    long parts[6];
    int year_digits;
    double seconds;
    if (mask == nullptr || !match_mask(text, len, mask, parts, &year_digits) ||
        !clock_seconds(parts, &seconds))
        return 0;
    *fraction = seconds / 86400.0;
    return 1;
}

static int count_char(const std::string &s, char c)
{
    int n = 0;
    for (char x : s)
        n += x == c;
    return n;
}

int text_column_kind(const text_column &c)
{
    if ((c.type == V_DATE || c.type == V_TIME) && !c.mask.empty()) {
        if (count_char(c.mask, '/') == 2)
            return V_DATE;
        if (count_char(c.mask, ':') == 2)
            return V_TIME;
    }
    switch (c.type) {
    case V_UINT8: case V_UINT16: case V_UINT32: case V_INT8: case V_INT16: case V_INT32:
    case V_FLOAT: case V_DOUBLE: case V_STRING: case V_DATE: case V_TIME:
        return c.type;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// The reader

namespace {

enum { CH_EOF = -1, CH_ERR = -2 };
enum { PUSH_MAX = 32 };

struct pushed {
    int code;
    int bytes;
};

struct column_state {
    int kind;      // value kind delivered
    int width;     // characters read: fixed width, or the reading width
    int keep;      // characters kept of a delimited value
    char *text;    // the field's text area (2 bytes per character + 1)
    size_t cap;
    size_t len;    // bytes of the current text
    int quoted;    // the current value began with a double quote
    int max_len;   // longest text seen
};

} // namespace

struct text_reader {
    // source
    int fd = -1;
    long size = -1;
    int seekable = 1;
    const unsigned char *map = nullptr;
    unsigned char *buf = nullptr;
    long base = 0; // file offset of window[0]
    const unsigned char *window = nullptr;
    const unsigned char *cur = nullptr;
    const unsigned char *lim = nullptr;
    int at_eof = 0; // buffered: the file has no more bytes
    long start = 0; // first byte of the text (behind a byte-order mark)
    // characters
    int fast = 1; // bytes are characters
    int encoding = 0;
    int shift = 0;
    int last_bytes = 1;
    int from_push = 0; // the last character came from the push-back stack
    pushed push[PUSH_MAX];
    int npush = 0;
    int pushed_bytes = 0;
    // options
    int delimited = 0;
    int titled_driver = 0;
    text_options opt;
    int guessed = 0;
    int record_seen = 0; // the analysis met a value of a data line
    int saw_quote = 0;   // the analysis met a name or value in double quotes
    // The file quotes its texts (as R's write.csv does): a bare NA in a
    // text column is R's missing value, a quoted "NA" the text NA.
    int bare_na = 0;
    // Numbers may have a decimal comma (a file delimited by semicolons
    // alone, as R's write.csv2 and comma-decimal spreadsheets write them).
    int decimal_comma = 0;
    unsigned char is_delim[256];
    unsigned char is_stop[256]; // a delimiter or a line-end character
    int skip_blank = 1, skip_tab = 1;
    // fields and records
    std::vector<text_column> cols;
    std::vector<column_state> state;
    qz_row *fields = nullptr;
    qz_row *row = nullptr;
    long recno = 0;
    int started = 0;
    int ended = 0;
    char *message = nullptr;
    char own_message[IMPORT_MESSAGE_SIZE]; // when the caller gave no buffer
    // reading in parts: the offset each part starts at (the last one runs
    // to the end of the file)
    std::vector<long> part_starts;
    // per field: the short and the long distinct texts of the part read
    // last, so that the next one's tables start at a size that holds as
    // many (parts are read on several threads at once)
    std::unique_ptr<std::atomic<uint32_t>[]> part_shorts, part_longs;
};

namespace {

// --- byte source -----------------------------------------------------------

int src_open(text_reader *r, const char *path, int map)
{
    r->fd = open(path, O_RDONLY | O_CLOEXEC);
    if (r->fd < 0)
        return -1;
    struct stat st;
    if (fstat(r->fd, &st) == 0 && S_ISREG(st.st_mode)) {
        r->size = (long)st.st_size;
        if (map && st.st_size > 0) {
            void *p = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, r->fd, 0);
            if (p != MAP_FAILED) {
                madvise(p, (size_t)st.st_size, MADV_SEQUENTIAL);
                r->map = static_cast<const unsigned char *>(p);
            }
        } else if (map) {
            static const unsigned char empty[1] = {0};
            r->map = empty;
        }
    } else {
        r->seekable = lseek(r->fd, 0, SEEK_CUR) >= 0;
    }
    if (r->map != nullptr) {
        r->window = r->cur = r->map;
        r->lim = r->map + (r->size > 0 ? r->size : 0);
        r->at_eof = 1;
        return 0;
    }
    r->buf = static_cast<unsigned char *>(std::malloc(TEXT_BUFFER_SIZE));
    if (r->buf == nullptr)
        return -1;
    r->window = r->cur = r->lim = r->buf;
    return 0;
}

void src_close(text_reader *r)
{
    if (r->map != nullptr && r->size > 0)
        munmap(const_cast<unsigned char *>(r->map), (size_t)r->size);
    r->map = nullptr;
    std::free(r->buf);
    r->buf = nullptr;
    if (r->fd >= 0)
        close(r->fd);
    r->fd = -1;
}

// Reads more bytes into the buffer, keeping the unread ones: 1 more bytes,
// 0 end of the file, -1 read failure.
int src_refill(text_reader *r)
{
    if (r->map != nullptr || r->at_eof)
        return 0;
    size_t keep = (size_t)(r->lim - r->cur);
    r->base += (long)(r->cur - r->buf);
    std::memmove(r->buf, r->cur, keep);
    r->cur = r->buf;
    r->lim = r->buf + keep;
    for (;;) {
        ssize_t n = read(r->fd, r->buf + keep, TEXT_BUFFER_SIZE - keep);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0) {
            r->at_eof = 1;
            return 0;
        }
        r->lim += n;
        return 1;
    }
}

long src_tell(const text_reader *r)
{
    return r->base + (long)(r->cur - r->window) - r->pushed_bytes;
}

// Positions at a byte offset: within the mapping or the buffer held, else
// by seeking the file. -1 when that fails.
int src_seek(text_reader *r, long pos, int shift)
{
    r->npush = 0;
    r->pushed_bytes = 0;
    r->shift = shift;
    if (r->map != nullptr) {
        if (pos < 0 || pos > (long)(r->lim - r->map))
            return -1;
        r->cur = r->map + pos;
        return 0;
    }
    if (pos >= r->base && pos <= r->base + (long)(r->lim - r->buf)) {
        r->cur = r->buf + (pos - r->base);
        return 0;
    }
    if (!r->seekable || lseek(r->fd, pos, SEEK_SET) != pos)
        return -1;
    r->base = pos;
    r->cur = r->lim = r->buf;
    r->at_eof = 0;
    return 0;
}

// --- characters --------------------------------------------------------------

int get_slow(text_reader *r)
{
    if (r->fast) {
        if (r->cur < r->lim || src_refill(r) > 0) {
            r->last_bytes = 1;
            return *r->cur++;
        }
        return r->at_eof ? CH_EOF : CH_ERR;
    }
    for (;;) {
        if (r->lim - r->cur < 8 && !r->at_eof && src_refill(r) < 0)
            return CH_ERR;
        if (r->cur >= r->lim)
            return r->at_eof ? CH_EOF : CH_ERR;
        int used = 0;
        // within Shift-JIS text, a JIS shift into double bytes holds until
        // the shift back
        int set = r->encoding == NLS_AUTOJIS && r->shift != 0 ? NLS_JIS : r->encoding;
        int code = nls_next_code(set, r->cur, (long)(r->lim - r->cur), &used, &r->shift);
        if (code == NLS_INVALID || used <= 0)
            return CH_ERR;
        r->cur += used;
        if (code == NLS_SHIFT)
            continue;
        r->last_bytes = used;
        return code;
    }
}

inline int get(text_reader *r)
{
    if (r->npush > 0) {
        pushed p = r->push[--r->npush];
        r->pushed_bytes -= p.bytes;
        r->last_bytes = p.bytes;
        r->from_push = 1;
        return p.code;
    }
    r->from_push = 0;
    if (r->fast && r->cur < r->lim)
        return *r->cur++;
    return get_slow(r);
}

// Puts the character just read back (end and failure marks are not kept:
// reading them again gives them again).
inline void unget(text_reader *r, int c)
{
    if (c < 0)
        return;
    if (!r->from_push && r->fast && r->cur > r->window) {
        r->cur--;
        return;
    }
    if (r->npush < PUSH_MAX) {
        int bytes = r->fast ? 1 : r->last_bytes;
        r->push[r->npush++] = pushed{c, bytes};
        r->pushed_bytes += bytes;
    }
}

inline bool is_eol(int c)
{
    return c == '\n' || c == '\r';
}

// After a line-end character: one directly following line feed or carriage
// return belongs to it.
inline void finish_eol(text_reader *r)
{
    int c = get(r);
    if (!is_eol(c))
        unget(r, c);
}

// Skips the rest of the line and its line end; CH_ERR on a failure.
int skip_line(text_reader *r)
{
    for (;;) {
        int c = get(r);
        if (c == CH_EOF)
            return 0;
        if (c == CH_ERR)
            return CH_ERR;
        if (is_eol(c)) {
            finish_eol(r);
            return 0;
        }
    }
}

// --- field text ----------------------------------------------------------------

inline void put_char(column_state &s, int c, int *kept)
{
    if (*kept >= s.keep)
        return;
    (*kept)++;
    if (c > 0xFF)
        s.text[s.len++] = (char)(c >> 8);
    s.text[s.len++] = (char)c;
}

void trim_trailing_blanks(column_state &s)
{
    while (s.len > 0 && s.text[s.len - 1] == ' ')
        s.len--;
    s.text[s.len] = '\0';
}

enum { FIELD_OK = 0, FIELD_EOF = 1, FIELD_TRAILING = -1, FIELD_ERR = -2 };

// A plain delimited value (bytes are characters, no escapes, nothing
// pushed back, not opened by a double quote that quotes) that ends inside
// the bytes at hand, scanned in one go; false leaves everything as it was.
inline bool plain_value(text_reader *r, column_state &s)
{
    const unsigned char *p = r->cur;
    const unsigned char *end = r->lim;
    while (p < end && ((*p == ' ' && r->skip_blank) || (*p == '\t' && r->skip_tab)))
        p++;
    if (p >= end || (*p == '"' && (r->opt.quoted || r->guessed)))
        return false;
    const unsigned char *stop = r->is_stop;
    const unsigned char *q = p;
    char *text = s.text;
    size_t n = 0, keep = (size_t)s.keep;
    while (q < end && !stop[*q]) { // copied while scanning, up to the width
        if (n < keep)
            text[n++] = (char)*q;
        q++;
    }
    if (q >= end)
        return false;
    while (n > 0 && text[n - 1] == ' ')
        n--;
    text[n] = '\0';
    s.len = n;
    s.quoted = 0;
    r->cur = r->is_delim[*q] ? q + 1 : q; // a line end stays unread
    return true;
}

// The text NA without quotes.
inline bool na_text(const char *text, size_t len)
{
    return len == 2 && text[0] == 'N' && text[1] == 'A';
}

// A bare NA of a text column in a file that quotes its texts: missing.
inline bool bare_na(const text_reader *r, const column_state &s)
{
    return r->bare_na && s.kind == V_STRING && !s.quoted && na_text(s.text, s.len);
}

// Reads one delimited value into s; the delimiter that ends it is
// consumed, a line end stays unread.
int read_delimited(text_reader *r, column_state &s)
{
    s.len = 0;
    s.quoted = 0;
    if (r->fast && r->npush == 0 && !r->opt.escapes && plain_value(r, s))
        return FIELD_OK;
    int kept = 0;
    int c = get(r);
    while ((c == ' ' && r->skip_blank) || (c == '\t' && r->skip_tab))
        c = get(r);
    if (c == CH_EOF)
        return FIELD_EOF;
    if (c == CH_ERR)
        return FIELD_ERR;
    const unsigned char *delim = r->is_delim;
    if (c == '"' && (r->opt.quoted || r->guessed)) {
        s.quoted = 1;
        for (;;) {
            c = get(r);
            if (c == CH_ERR)
                return FIELD_ERR;
            if (c == CH_EOF)
                break;
            if (c == '\\' && r->opt.escapes) {
                c = get(r);
                if (c == CH_ERR)
                    return FIELD_ERR;
                if (c == CH_EOF)
                    break;
                put_char(s, c <= 0xFF ? stresc_letter(c) : c, &kept);
                continue;
            }
            if (c == '"') {
                int d = get(r);
                if (d == '"') { // a doubled double quote stands for one
                    put_char(s, '"', &kept);
                    continue;
                }
                unget(r, d);
                if (d == CH_ERR)
                    return FIELD_ERR;
                break;
            }
            put_char(s, c, &kept); // a line end inside the quotes too
        }
        // behind the closing quote: a delimiter or a line end
        c = get(r);
        if (c == CH_ERR)
            return FIELD_ERR;
        if (is_eol(c))
            unget(r, c);
        else if (c != CH_EOF && !(c <= 0xFF && delim[c]))
            return FIELD_TRAILING;
    } else if (!r->opt.escapes && r->fast) {
        // the common case: bytes are characters, scanned straight over the
        // mapping or the buffer
        const unsigned char *stop = r->is_stop;
        while (c >= 0 && !stop[c]) {
            put_char(s, c, &kept);
            if (r->npush == 0) {
                const unsigned char *q = r->cur;
                const unsigned char *end = r->lim;
                while (q < end && !stop[*q])
                    q++;
                size_t n = (size_t)(q - r->cur);
                size_t room = (size_t)(s.keep - kept);
                size_t take = n < room ? n : room;
                std::memcpy(s.text + s.len, r->cur, take);
                s.len += take;
                kept += (int)take;
                r->cur = q;
            }
            c = get(r);
        }
        if (c == CH_ERR)
            return FIELD_ERR;
        if (is_eol(c))
            unget(r, c);
    } else {
        while (c >= 0 && !(c <= 0xFF && delim[c]) && !is_eol(c)) {
            if (c == '\\' && r->opt.escapes) {
                c = get(r);
                if (c < 0)
                    break;
                put_char(s, c <= 0xFF ? stresc_letter(c) : c, &kept);
            } else {
                put_char(s, c, &kept);
            }
            c = get(r);
        }
        if (c == CH_ERR)
            return FIELD_ERR;
        if (is_eol(c))
            unget(r, c);
    }
    trim_trailing_blanks(s);
    return FIELD_OK;
}

// Reads exactly the field's width (a line end of a line-oriented file ends
// it early and stays unread).
int read_fixed(text_reader *r, column_state &s, int first)
{
    s.len = 0;
    s.quoted = 0;
    int kept = 0;
    for (int i = 0; i < s.width; i++) {
        int c = get(r);
        if (c == CH_ERR)
            return FIELD_ERR;
        if (c == CH_EOF) {
            if (i == 0 && first)
                return FIELD_EOF;
            break;
        }
        if (is_eol(c) && !r->opt.blocked) {
            unget(r, c);
            break;
        }
        put_char(s, c, &kept);
    }
    trim_trailing_blanks(s);
    return FIELD_OK;
}

// --- set-up ----------------------------------------------------------------------

int reading_width(const text_reader *r, const text_column &c, int kind)
{
    if (!r->delimited)
        return c.length > 0 ? c.length : 1;
    int w;
    if (qz_value_is_int(kind))
        w = TEXT_WIDTH_INT;
    else if (kind == V_FLOAT || kind == V_DOUBLE)
        w = TEXT_WIDTH_REAL;
    else if (kind == V_DATE || kind == V_TIME)
        w = TEXT_WIDTH_DATE;
    else
        w = TEXT_WIDTH_TEXT;
    return c.length > w ? c.length : w;
}

void set_delimiters(text_reader *r)
{
    std::memset(r->is_delim, 0, sizeof r->is_delim);
    for (unsigned char c : r->opt.delimiter)
        r->is_delim[c] = 1;
    if (!r->delimited)
        r->is_delim[' '] = 1;
    std::memcpy(r->is_stop, r->is_delim, sizeof r->is_stop);
    r->is_stop['\n'] = r->is_stop['\r'] = 1;
    char first = r->delimited && !r->opt.delimiter.empty() ? r->opt.delimiter[0] : ' ';
    r->decimal_comma = r->delimited && r->is_delim[(unsigned char)';'] && !r->is_delim[(unsigned char)','];
    r->skip_blank = first != ' ';
    r->skip_tab = first != '\t';
}

int grow_state(text_reader *r, size_t n)
{
    while (r->state.size() < n)
        r->state.push_back(column_state{});
    return 0;
}

// Makes the state of field k: kind, widths and its text area.
int prepare_column(text_reader *r, size_t k)
{
    grow_state(r, k + 1);
    column_state &s = r->state[k];
    const text_column &c = r->cols[k];
    s.kind = text_column_kind(c);
    s.width = reading_width(r, c, s.kind);
    if (s.width + 1 > TEXT_MAX_WIDTH) {
        text_message(r->message, TEXT_MSG_TOO_WIDE);
        return -1;
    }
    s.keep = r->delimited ? s.width - 1 : s.width;
    size_t need = (size_t)s.width * 2 + 2;
    if (s.cap < need) {
        char *t = static_cast<char *>(std::realloc(s.text, need));
        if (t == nullptr) {
            text_message(r->message, TEXT_MSG_MEMORY);
            return -1;
        }
        s.text = t;
        s.cap = need;
    }
    s.text[0] = '\0';
    s.len = 0;
    return 0;
}

// Makes the field states, the field list and the row record for cols.
int build(text_reader *r)
{
    size_t n = r->cols.size();
    for (size_t k = 0; k < n; k++)
        if (prepare_column(r, k) != 0)
            return -1;
    qz_row_free(r->fields);
    qz_row_free(r->row);
    r->fields = qz_row_create((int32_t)n);
    r->row = qz_row_create((int32_t)n);
    if (r->fields == nullptr || r->row == nullptr) {
        text_message(r->message, TEXT_MSG_MEMORY);
        return -1;
    }
    for (size_t k = 0; k < n; k++) {
        int kind = r->cols[k].ignore ? 0 : r->state[k].kind;
        for (qz_row *row : {r->fields, r->row}) {
            row->slots[k].name = r->cols[k].name.c_str();
            row->slots[k].kind = kind;
            row->slots[k].spare = r->delimited ? 0 : r->state[k].width;
            row->slots[k].value = qz_value{};
        }
    }
    return 0;
}

// --- analysis ----------------------------------------------------------------------

std::string field_name(int number)
{
    char text[IMPORT_MESSAGE_SIZE];
    text_message(text, TEXT_MSG_FIELD_NAME, number);
    return text;
}

// One name of the title line: reads like a delimited value (a name that
// begins with a double quote runs to the next one; no escapes). *column
// is the character column; it receives the name's start. 1 a name, 0 the
// line ended (its end consumed), CH_ERR a failure.
int read_name(text_reader *r, int fixed_width, std::string *name, long *column, long *name_start)
{
    name->clear();
    int c = get(r);
    if (fixed_width > 0) {
        *name_start = *column;
        if (c == CH_EOF)
            return 0;
        for (int i = 0; i < fixed_width; i++) {
            if (c == CH_ERR)
                return CH_ERR;
            if (c == CH_EOF)
                break;
            if (is_eol(c)) {
                unget(r, c);
                break;
            }
            (*column)++;
            if (c > 0xFF)
                name->push_back((char)(c >> 8));
            name->push_back((char)c);
            if (i + 1 < fixed_width)
                c = get(r);
        }
    } else {
        while (c == ' ' || c == '\t') {
            (*column)++;
            c = get(r);
        }
        if (c == CH_ERR)
            return CH_ERR;
        if (c == CH_EOF)
            return 0;
        if (is_eol(c)) {
            finish_eol(r);
            return 0;
        }
        *name_start = *column;
        int quoted = c == '"';
        if (quoted) {
            r->saw_quote = 1;
            (*column)++;
            c = get(r);
        }
        int count = 0;
        for (; c >= 0 && !is_eol(c); c = get(r)) {
            if (quoted && c == '"') {
                int d = get(r);
                if (d != '"') { // the closing quote; a doubled one stands for one
                    unget(r, d);
                    break;
                }
                (*column)++;
            } else if (!quoted && c <= 0xFF && r->is_delim[c]) {
                break;
            }
            (*column)++;
            if (count++ < TEXT_WIDTH_TEXT) {
                if (c > 0xFF)
                    name->push_back((char)(c >> 8));
                name->push_back((char)c);
            }
        }
        if (c == CH_ERR)
            return CH_ERR;
        if (quoted && c == '"') {
            (*column)++;
            c = get(r); // to the next delimiter
            while (c >= 0 && !is_eol(c) && !(c <= 0xFF && r->is_delim[c])) {
                (*column)++;
                c = get(r);
            }
        }
        if (c == CH_ERR)
            return CH_ERR;
        if (c >= 0 && !is_eol(c))
            (*column)++; // the delimiter
        else
            unget(r, c);
    }
    while (!name->empty() && name->back() == ' ')
        name->pop_back();
    // cut to 64 characters, a double-byte character counting once
    size_t bytes = 0;
    int chars = 0;
    while (bytes < name->size() && chars < TEXT_NAME_MAX) {
        unsigned char b = (unsigned char)(*name)[bytes];
        bytes += (nls_is_lead_byte(r->fast ? NLS_ASCII : NLS_SJIS, b) && bytes + 1 < name->size()) ? 2 : 1;
        chars++;
    }
    name->resize(bytes);
    return 1;
}

// Reads a line of names or values for column starts; appends names and
// starts; *line_chars gets the line's length in characters.
int read_title_line(text_reader *r, const std::vector<int> *widths, std::vector<std::string> *names,
                    std::vector<long> *starts, long *line_chars)
{
    long column = 0;
    for (size_t k = 0;; k++) {
        int width = widths != nullptr && k < widths->size() ? (*widths)[k] : 0;
        std::string name;
        long start = column;
        int got = read_name(r, width, &name, &column, &start);
        if (got == CH_ERR)
            return CH_ERR;
        if (got == 0)
            break;
        if (names->size() >= TEXT_MAX_FIELDS)
            continue; // read to the line end, keep no more
        names->push_back(name);
        starts->push_back(start);
        if (width > 0) {
            int c = get(r);
            if (c == CH_ERR)
                return CH_ERR;
            unget(r, c);
            if (c < 0 || is_eol(c))
                break;
        }
    }
    *line_chars = column;
    int c = get(r);
    if (c == CH_ERR)
        return CH_ERR;
    if (is_eol(c))
        finish_eol(r);
    else
        unget(r, c);
    return 0;
}

// Gives the columns without a width the distance from their start to the
// next one's (the last one's to the end of the line).
void widths_from_starts(std::vector<text_column> &cols, const std::vector<long> &starts, long line_chars)
{
    for (size_t k = 0; k < starts.size() && k < cols.size(); k++) {
        if (cols[k].length > 0)
            continue;
        long end = k + 1 < starts.size() ? starts[k + 1] : line_chars;
        long w = end - starts[k];
        cols[k].length = (int)(w <= 0 ? 1 : w < (long)TEXT_MAX_WIDTH ? w : (long)TEXT_MAX_WIDTH);
    }
}

// The bytes at the start of a source that must hold no NUL for it to be text.
constexpr size_t TEXT_SNIFF = 4096;

int analysis_failed(text_reader *r)
{
    text_message(r->message, TEXT_MSG_READ);
    return -1;
}

// The lines the delimiter is found from: at most this many, of at most
// this many characters in all (the last line cut there is left out).
constexpr size_t SNIFF_LINES = 200;
constexpr size_t SNIFF_CHARS = 1 << 18;

// The number of values each sampled line splits into at delimiter d (a
// value that begins with a double quote runs to the next one, a doubled
// one inside standing for one; delimiters and line ends inside belong to
// it); empty lines are left out. *used tells whether d split any line.
std::vector<size_t> values_per_line(const std::vector<std::string> &lines, char d, bool *used)
{
    std::vector<size_t> counts;
    *used = false;
    for (const std::string &line : lines) {
        if (line.empty())
            continue;
        size_t n = 1, i = 0;
        const size_t len = line.size();
        for (;;) {
            while (i < len && (line[i] == ' ' || line[i] == '\t') && line[i] != d)
                i++;
            if (i < len && line[i] == '"') {
                for (i++; i < len; i++) {
                    if (line[i] != '"')
                        continue;
                    if (i + 1 < len && line[i + 1] == '"') {
                        i++;
                        continue;
                    }
                    i++;
                    break;
                }
            }
            while (i < len && line[i] != d)
                i++;
            if (i >= len)
                break;
            n++;
            i++;
        }
        *used = *used || n > 1;
        counts.push_back(n);
    }
    return counts;
}

// Reads the first lines of the source from where it stands (a line end
// inside a value that begins with a double quote belongs to the line, as
// a quoted value reads it); repositions at the start. 0, or -1 with the
// message written.
int sample_lines(text_reader *r, std::vector<std::string> *lines)
{
    std::string line;
    size_t chars = 0;
    bool quoted = false, closing = false;
    // a source that cannot seek (a pipe) goes back to its start only
    // within the bytes its buffer holds
    auto held = [r] { return r->seekable || r->map != nullptr || r->npush > 0 || r->cur < r->lim || r->at_eof; };
    while (lines->size() < SNIFF_LINES && chars < SNIFF_CHARS && held()) {
        int c = get(r);
        if (c == CH_ERR) { // told where the records reach it
            line.clear();
            break;
        }
        chars++;
        if (closing) { // a double quote inside quotes: doubled, or the end
            closing = false;
            quoted = c == '"';
            if (quoted) {
                line += '"';
                continue;
            }
        }
        if (c == CH_EOF || (is_eol(c) && !quoted)) {
            if (c != CH_EOF && held())
                finish_eol(r);
            if (!line.empty())
                lines->push_back(line);
            line.clear();
            quoted = false;
            if (c == CH_EOF)
                break;
            continue;
        }
        if (c == '"') {
            const char before = line.empty() ? ',' : line.back();
            if (quoted)
                closing = true;
            else if (before == ',' || before == ';' || before == '\t' || before == ' ')
                quoted = true;
        }
        line += c > 0xFF ? 'x' : (char)c; // a double-byte character is no delimiter
    }
    // a line cut by the sample's end counts only when it is all there is
    if (lines->empty() && !line.empty())
        lines->push_back(line);
    if (src_seek(r, r->start, 0) != 0) {
        text_message(r->message, TEXT_MSG_SEEK_REWIND);
        return -1;
    }
    return 0;
}

// Finds the delimiter of a delimited source from its first lines: the one
// of tab, comma and semicolon that splits every line into the same number
// (two or more) of values, the one giving the most values when several
// do. When none does: the only one of them that splits lines at all (lines
// of fewer values than others then leave fields without a value), a blank
// when none splits any line; refused (1, message written) when more than
// one splits lines but none alike. A names line of one value less than
// every line below it (R's write.table) names the values behind the
// lines' first, their row names: *row_names. 0 with *found set, -1 on a
// failure.
struct line_layout {
    bool splits = false;     // the delimiter splits some line
    bool alike = false;      // every line into the same number of values
    bool row_names = false;  // a names line of one value less than the lines below
    size_t values = 0;       // values of a line (below the names)
};

line_layout layout_at(const text_reader *r, const std::vector<std::string> &lines, char d)
{
    line_layout l;
    std::vector<size_t> counts = values_per_line(lines, d, &l.splits);
    if (counts.empty())
        return l;
    l.alike = true;
    l.row_names = counts.size() > 1 && r->titled_driver && r->opt.titled != 2;
    for (size_t i = 1; i < counts.size(); i++) {
        l.alike = l.alike && counts[i] == counts[0];
        l.row_names = l.row_names && counts[i] == counts[0] + 1;
    }
    // lines that all end with the delimiter have an empty last value, not
    // row names in front
    bool trailing = true;
    for (size_t i = 1; i < lines.size(); i++)
        trailing = trailing && !lines[i].empty() && lines[i].back() == d;
    l.row_names = l.row_names && !trailing;
    l.values = l.row_names ? counts[1] : counts[0];
    return l;
}

int find_delimiter(text_reader *r, const char *path, char *found, bool *row_names)
{
    *row_names = false;
    // a source that cannot go back to its start (a pipe) is read as its
    // given delimiter says
    if (!r->opt.delimiter.empty() && !r->seekable)
        return 0;
    std::vector<std::string> lines;
    if (sample_lines(r, &lines) != 0)
        return -1;
    if (!r->opt.delimiter.empty()) {
        // a delimiter given: only whether the lines name their rows
        if (r->opt.delimiter.size() == 1 && r->titled_driver)
            *row_names = layout_at(r, lines, r->opt.delimiter[0]).row_names;
        return 0;
    }
    static const char candidates[] = {'\t', ',', ';'};
    char best = 0, only = 0;
    size_t best_n = 0;
    int splitting = 0;
    for (char d : candidates) {
        line_layout l = layout_at(r, lines, d);
        if (!l.splits)
            continue;
        splitting++;
        only = d;
        if ((l.alike || l.row_names) && l.values > best_n) {
            best = d;
            best_n = l.values;
            *row_names = l.row_names;
        }
    }
    if (best != 0) {
        *found = best;
        return 0;
    }
    if (splitting > 1) {
        dmz_msg_printf(r->message, DMZ_MSG_NO_LAYOUT, path);
        return 1;
    }
    *found = splitting == 1 ? only : ' ';
    return 0;
}

int analyse(text_reader *r, const char *path)
{
    bool row_names = false; // the names line lacks the name of the row names
    // 1. the delimiter, and whether the names line lacks the row names
    if (r->delimited && (r->opt.delimiter.empty() || r->titled_driver)) {
        char found = ' ';
        // The lines read for values show the delimiter: a first row that
        // is skipped (IGNORE_FIRSTROW without names) does not.
        if (!r->titled_driver && r->opt.titled == 2 && skip_line(r) != 0)
            return analysis_failed(r);
        if (find_delimiter(r, path, &found, &row_names) != 0)
            return -1;
        if (r->opt.delimiter.empty())
            r->opt.delimiter = std::string(1, found);
    } else if (r->opt.delimiter.empty()) {
        r->opt.delimiter.assign(1, ' ');
    }
    set_delimiters(r);
    size_t given = r->cols.size();
    r->guessed = given == 0;
    // 2. the names
    if (r->titled_driver) {
        std::vector<int> widths;
        if (!r->delimited)
            for (const text_column &c : r->cols)
                widths.push_back(c.length);
        std::vector<std::string> names;
        std::vector<long> starts;
        long line_chars = 0;
        if (read_title_line(r, r->delimited ? nullptr : &widths, &names, &starts, &line_chars) != 0)
            return analysis_failed(r);
        if (row_names)
            names.insert(names.begin(), std::string());
        for (size_t k = 0; k < names.size(); k++) {
            if (k >= r->cols.size())
                r->cols.push_back(text_column{});
            r->cols[k].name = names[k].empty() ? field_name((int)k + 1) : names[k];
        }
        if (!r->delimited)
            widths_from_starts(r->cols, starts, line_chars);
    }
    // 3. a skipped first row
    if (r->opt.titled == 2 && skip_line(r) != 0)
        return analysis_failed(r);
    // 4. the first data line; without names, the value starts of a
    // fixed-width line give the columns their widths
    bool missing_width = false;
    for (const text_column &c : r->cols)
        missing_width = missing_width || c.length <= 0;
    if (!r->delimited && (r->cols.empty() || missing_width)) {
        long line_start = src_tell(r);
        int shift = r->shift;
        std::vector<std::string> values;
        std::vector<long> starts;
        long line_chars = 0;
        if (read_title_line(r, nullptr, &values, &starts, &line_chars) != 0)
            return analysis_failed(r);
        for (size_t k = given; k < values.size() && given == 0; k++) {
            r->cols.push_back(text_column{});
            r->cols[k].name = field_name((int)k + 1);
        }
        widths_from_starts(r->cols, starts, line_chars);
        if (src_seek(r, line_start, shift) != 0) {
            text_message(r->message, TEXT_MSG_SEEK_REWIND);
            return -1;
        }
    }
    for (text_column &c : r->cols)
        if (c.length + 1 > TEXT_MAX_WIDTH) {
            text_message(r->message, TEXT_MSG_TOO_WIDE);
            return -1;
        }
    std::vector<int> guess; // fields whose type the first line decides
    for (size_t k = 0; k < r->cols.size(); k++)
        if (r->cols[k].type == 0)
            guess.push_back((int)k);
    if (build(r) != 0)
        return -1;
    std::vector<int> seen(r->cols.size(), 0), quoted(r->cols.size(), 0), numeric(r->cols.size(), 1);
    for (size_t k = 0;; k++) {
        if (k >= r->cols.size()) {
            if (!r->delimited || k >= TEXT_MAX_FIELDS)
                break;
            // a value beyond the described fields makes a field of its own
            int c = get(r);
            if (c == CH_ERR)
                return analysis_failed(r);
            unget(r, c);
            if (c < 0 || is_eol(c))
                break;
            text_column extra;
            extra.name = field_name((int)k + 1);
            r->cols.push_back(extra);
            guess.push_back((int)k);
            seen.push_back(0);
            quoted.push_back(0);
            numeric.push_back(1);
            if (prepare_column(r, k) != 0)
                return -1;
        }
        column_state &s = r->state[k];
        int got = r->delimited ? read_delimited(r, s) : read_fixed(r, s, 1);
        if (got == FIELD_ERR)
            return analysis_failed(r);
        if (got == FIELD_TRAILING) {
            text_message(r->message, TEXT_MSG_TRAILING, 1L);
            return -1;
        }
        if (got == FIELD_EOF)
            break;
        r->record_seen = 1;
        seen[k] = 1;
        quoted[k] = s.quoted;
        r->saw_quote |= s.quoted;
        numeric[k] = text_looks_numeric(s.text, s.len, r->decimal_comma);
        int c = get(r);
        if (c == CH_ERR)
            return analysis_failed(r);
        unget(r, c);
        if (c < 0 || is_eol(c)) {
            if (k + 1 >= r->cols.size())
                break;
        }
    }
    // R's missing values: where names or values are quoted, a bare NA is
    // no value. A column whose first value it is stays text, so that no
    // text of it is lost.
    r->bare_na = r->delimited && r->saw_quote && (r->opt.quoted || r->guessed);
    // 5. the type guess
    for (int k : guess) {
        text_column &c = r->cols[(size_t)k];
        if (quoted[(size_t)k]) {
            c.type = V_STRING;
            if (c.length == 0 || r->delimited)
                c.length = c.length > TEXT_WIDTH_TEXT ? c.length : TEXT_WIDTH_TEXT;
            r->opt.quoted = 1;
        } else if (numeric[(size_t)k]) {
            c.type = V_DOUBLE;
            if (c.length == 0)
                c.length = TEXT_GUESS_REAL_LENGTH;
        } else {
            c.type = V_STRING;
            if (c.length == 0)
                c.length = TEXT_WIDTH_TEXT;
        }
    }
    // Writers quote a value only where it needs it: a description that the
    // guess built reads a value beginning with a double quote as quoted on
    // any line, and says so, so that it reads alike when it comes back.
    if (r->guessed && r->delimited)
        r->opt.quoted = 1;
    if (src_seek(r, r->start, 0) != 0) {
        text_message(r->message, TEXT_MSG_SEEK_REWIND);
        return -1;
    }
    return build(r);
}

// --- records -----------------------------------------------------------------------

// The value of a field's text by the kind the field delivers (`kind`) and
// the kind its slot asks for (`slot_kind`, 0: left out); text holds len
// bytes and a terminator. Missing (V_NONE) for an empty or unreadable text.
void value_of(int kind, int slot_kind, const text_column &c, const char *text, size_t len, qz_value *v,
              int decimal_comma)
{
    *v = qz_value{};
    if (len == 0 || slot_kind == 0)
        return;
    switch (kind) {
    case V_UINT8: case V_UINT16: case V_UINT32: case V_INT8: case V_INT16: case V_INT32: {
        long n;
        if (!text_parse_long(text, len, &n, decimal_comma))
            return;
        unsigned long mask = kind == V_UINT8 || kind == V_INT8 ? 0xFFul
                           : kind == V_UINT16 || kind == V_INT16 ? 0xFFFFul : 0xFFFFFFFFul;
        v->type = kind;
        if (qz_value_is_unsigned(kind))
            v->payload.u = (uint32_t)((unsigned long)n & mask);
        else
            v->payload.i = n < 0 ? (int32_t)n : (int32_t)(uint32_t)((unsigned long)n & mask);
        return;
    }
    case V_FLOAT:
    case V_DOUBLE: {
        double d;
        if (!text_parse_real(text, len, &d, decimal_comma))
            return;
        v->type = kind;
        v->payload.d = kind == V_FLOAT ? (double)(float)d : d;
        return;
    }
    case V_STRING:
        v->type = V_STRING;
        v->payload.s = const_cast<char *>(text);
        return;
    case V_DATE: {
        double day;
        if (text_parse_date(text, len, c.mask.c_str(), c.century, &day)) {
            v->type = V_DATE;
            v->payload.d = day;
        }
        return;
    }
    case V_TIME: {
        double t;
        if (text_parse_time(text, len, c.mask.c_str(), &t)) {
            v->type = V_TIME;
            v->payload.d = t;
        }
        return;
    }
    default:
        return;
    }
}

// Converts the text of field k into its value.
void convert(text_reader *r, size_t k)
{
    column_state &s = r->state[k];
    if (bare_na(r, s))
        s.len = 0;
    qz_row_slot &slot = r->row->slots[k];
    if (s.kind == V_STRING && slot.kind != 0 && s.len > 0 && (int)s.len > s.max_len) {
        s.max_len = (int)s.len;
        if (r->delimited)
            slot.spare = s.max_len;
    }
    value_of(s.kind, slot.kind, r->cols[k], s.text, s.len, &slot.value, r->decimal_comma);
}

import_record *read_failed(text_reader *r, uint32_t id)
{
    if (id == TEXT_MSG_TRAILING)
        text_message(r->message, id, r->recno + 1);
    else
        text_message(r->message, id);
    errno = EIO;
    return nullptr;
}

import_record *at_end(text_reader *r)
{
    r->ended = 1;
    errno = 0;
    return nullptr;
}

// Skips the title of the file before its first record: 0, or the message.
uint32_t skip_title(text_reader *r)
{
    int lines = (r->opt.titled == 1 || r->opt.titled == 2 || r->titled_driver) ? 1 : 0;
    if (r->opt.titled == 2 && r->titled_driver)
        lines++; // names, then the skipped row
    if (r->opt.blocked) {
        long chars = 0;
        for (const column_state &s : r->state)
            chars += s.width;
        for (long i = 0; i < chars * lines; i++) {
            int c = get(r);
            if (c < 0)
                return TEXT_MSG_BLOCK_TITLE;
        }
        return 0;
    }
    for (int i = 0; i < lines; i++)
        if (skip_line(r) != 0)
            return TEXT_MSG_READ;
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Interface

text_reader *text_reader_open(const char *path, int delimited, int titled, text_options *opt,
                              std::vector<text_column> *cols, char *message, int map)
{
    text_reader *r = new (std::nothrow) text_reader;
    if (r == nullptr) {
        text_message(message, TEXT_MSG_MEMORY);
        return nullptr;
    }
    r->message = message != nullptr ? message : r->own_message;
    r->delimited = delimited;
    r->titled_driver = titled;
    r->opt = *opt;
    r->cols = *cols;
    r->encoding = opt->encoding;
    r->fast = opt->encoding == 0 || opt->encoding == NLS_ASCII;
    if (path == nullptr || src_open(r, path, map) != 0) {
        text_message(message, TEXT_MSG_OPEN, path != nullptr ? path : "");
        text_reader_close(r);
        return nullptr;
    }
    // a UTF-8 byte-order mark at the start is no text
    if (r->map == nullptr && src_refill(r) < 0) {
        text_message(message, TEXT_MSG_SEEK_OPEN);
        text_reader_close(r);
        return nullptr;
    }
    if (r->lim - r->cur >= 3 && r->cur[0] == 0xEF && r->cur[1] == 0xBB && r->cur[2] == 0xBF) {
        r->start = 3;
        r->cur += 3;
    }
    // No text reading encoding has NUL bytes: a source with one in its first
    // block is not text (a binary file named ".csv"); a source without a
    // byte has no fields.
    const size_t head = (size_t)(r->lim - r->cur) < TEXT_SNIFF ? (size_t)(r->lim - r->cur) : TEXT_SNIFF;
    if (std::memchr(r->cur, '\0', head) != nullptr || r->cur == r->lim) {
        dmz_msg_printf(message, r->cur == r->lim ? DMZ_MSG_NO_FIELDS : DMZ_MSG_NOT_TEXT, path);
        text_reader_close(r);
        return nullptr;
    }
    int failed;
    if (r->opt.blocked) {
        set_delimiters(r);
        if (r->cols.empty()) {
            text_message(message, TEXT_MSG_BLOCK_FIELDS);
            failed = 1;
        } else {
            failed = build(r) != 0;
        }
    } else {
        failed = analyse(r, path) != 0;
    }
    if (!failed && !r->opt.blocked && !r->record_seen) {
        dmz_msg_printf(message, DMZ_MSG_NO_RECORDS, path); // a names line alone, or blank lines
        failed = 1;
    }
    if (failed) {
        text_reader_close(r);
        return nullptr;
    }
    *opt = r->opt;
    *cols = r->cols;
    return r;
}

void text_reader_close(text_reader *r)
{
    if (r == nullptr)
        return;
    src_close(r);
    for (column_state &s : r->state)
        std::free(s.text);
    qz_row_free(r->fields);
    qz_row_free(r->row);
    delete r;
}

int text_reader_guessed(const text_reader *r)
{
    return r->guessed;
}

int text_reader_mapped(const text_reader *r)
{
    return r->map != nullptr;
}

void text_reader_set_message(text_reader *r, char *message)
{
    r->message = message != nullptr ? message : r->own_message;
}

import_record *text_reader_fields(text_reader *r)
{
    if (src_seek(r, r->start, 0) != 0) {
        text_message(r->message, TEXT_MSG_SEEK_FIELDS);
        return nullptr;
    }
    r->recno = 0;
    r->started = 0;
    r->ended = 0;
    return r->fields;
}

int text_reader_rewind(text_reader *r)
{
    r->recno = 0;
    r->started = 0;
    r->ended = 0;
    if (!r->seekable || src_seek(r, r->start, 0) != 0) {
        text_message(r->message, TEXT_MSG_SEEK_REWIND);
        return 0;
    }
    return 1;
}

import_record *text_reader_next(text_reader *r)
{
    if (r->ended)
        return at_end(r);
    if (!r->started) {
        r->started = 1;
        uint32_t id = skip_title(r);
        if (id != 0)
            return read_failed(r, id);
    }
    size_t n = r->cols.size();
    const bool plain = r->delimited && r->fast && !r->opt.escapes;
    for (size_t k = 0; k < n; k++) {
        column_state &s = r->state[k];
        if (plain && r->npush == 0 && plain_value(r, s)) {
            qz_row_slot &slot = r->row->slots[k];
            if (s.kind == V_STRING && slot.kind != 0 && s.len > 0 && (int)s.len <= s.max_len && !bare_na(r, s)) {
                slot.value.type = V_STRING; // the common case of convert()
                slot.value.payload.s = s.text;
            } else {
                convert(r, k);
            }
            continue;
        }
        int got = r->delimited ? read_delimited(r, s) : read_fixed(r, s, k == 0);
        if (got == FIELD_ERR)
            return read_failed(r, TEXT_MSG_READ);
        if (got == FIELD_TRAILING)
            return read_failed(r, TEXT_MSG_TRAILING);
        if (got == FIELD_EOF) {
            if (k == 0)
                return at_end(r);
            // the last line ended early at the end of the file: the rest
            // of its fields have no value
            for (; k < n; k++) {
                r->state[k].len = 0;
                convert(r, k);
            }
            r->ended = 1;
            break;
        }
        convert(r, k);
    }
    if (!r->ended && !r->opt.blocked) {
        // further values on the line are dropped; then its line end
        if (plain && r->npush == 0 && r->lim - r->cur >= 2 && is_eol(*r->cur)) {
            r->cur++;
            if (is_eol(*r->cur))
                r->cur++;
        } else if (skip_line(r) != 0) {
            return read_failed(r, TEXT_MSG_READ);
        }
    }
    r->recno++;
    r->row->weight = 1.0;
    errno = 0;
    return r->row;
}

// ---------------------------------------------------------------------------
// Reading in parts
//
// A part is a run of whole records between two line ends, read over the
// mapping by the same rules as text_reader_next (values as read_delimited
// reads them, a record's line end as skip_line ends it), without touching
// the reader: several parts are read at once. Each field's texts are
// entered into a table of the part's distinct texts; a record keeps the
// number of its text, and each distinct text is converted once.

namespace {

// Part size when the caller gives none.
constexpr long TEXT_PART_BYTES = 4L << 20;

// The numbers of a part's records for one field, in the width the number
// of texts asks for: widened when a number no longer fits.
struct part_codes {
    std::vector<uint8_t> c1;
    std::vector<uint16_t> c2;
    std::vector<uint32_t> c4;
    int width = 1;

    [[gnu::always_inline]] void push(uint32_t code)
    {
        if (width == 1 && code <= 0xFF) {
            c1.push_back((uint8_t)code);
            return;
        }
        if (width == 1)
            widen(2);
        if (width == 2 && code <= 0xFFFF) {
            c2.push_back((uint16_t)code);
            return;
        }
        if (width == 2)
            widen(4);
        c4.push_back(code);
    }

    [[gnu::noinline]] void widen(int to)
    {
        if (to == 2) {
            c2.assign(c1.begin(), c1.end());
            std::vector<uint8_t>().swap(c1);
        } else {
            c4.assign(c2.begin(), c2.end());
            std::vector<uint16_t>().swap(c2);
        }
        width = to;
    }

    const void *data() const
    {
        return width == 1 ? (const void *)c1.data() : width == 2 ? (const void *)c2.data() : (const void *)c4.data();
    }
};

// One field while a part is read: its distinct texts (each behind the last
// in `texts`, with a terminator) and the record's numbers. Texts of fewer
// than 8 bytes, the common case, are looked up by a key made of their
// bytes and length in a table of their own; longer ones by a hash of
// their bytes.
struct part_field {
    struct entry {
        uint32_t len;
        uint64_t tail; // the bytes behind the last whole 8, zero-filled
        size_t at;
    };
    struct short_slot {
        uint64_t key; // the text's bytes, its length in the top byte; ~0 free
        uint32_t code;
    };
    static constexpr uint64_t FREE = ~uint64_t{0};
    std::vector<entry> entries;
    std::vector<uint64_t> slots; // hash << 32 | entry number + 1; 0 free
    std::vector<short_slot> shorts;
    int short_shift = 64 - 6;
    size_t short_count = 0;
    std::string texts;
    // The records' numbers, one byte each while the field has at most 256
    // texts, then two, then four.
    part_codes codes;

    // The log2 of a table size that holds n entries kept at most half full
    // (6 at least).
    static int table_bits(uint32_t n)
    {
        int bits = 6;
        while (bits < 30 && (uint64_t)n * 2 > (uint64_t{1} << bits))
            bits++;
        return bits;
    }

    // The tables sized for as many short and long texts as given.
    void start(size_t records, uint32_t short_texts, uint32_t long_texts)
    {
        slots.assign(size_t{1} << table_bits(long_texts), 0);
        short_shift = 64 - table_bits(short_texts);
        short_count = 0;
        shorts.assign(size_t{1} << (64 - short_shift), short_slot{FREE, 0});
        codes.c1.reserve(records);
    }

    static uint32_t finish_hash(uint64_t h, uint64_t tail)
    {
        h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
        return (uint32_t)(h ^ (h >> 32));
    }

    // The number of a text of fewer than 8 bytes, given as a word with its
    // bytes (the rest zero): a text that short leaves the word's top byte
    // free for its length, so the pair is a key that needs no comparison
    // of texts.
    [[gnu::always_inline]] uint32_t code_of_short(uint64_t word, size_t len, const char *text)
    {
        const uint64_t key = word | (uint64_t)len << 56;
        size_t mask = shorts.size() - 1;
        for (size_t pos = (size_t)((key * 0x9E3779B97F4A7C15ull) >> short_shift);; pos = (pos + 1) & mask) {
            const short_slot &slot = shorts[pos];
            if (slot.key == key)
                return slot.code;
            if (slot.key == FREE)
                return add_short(pos, key, word, text, len);
        }
    }

    // The n bytes (1 to 7) at s as a word (as memcpy puts them there), read
    // without a call: two overlapping halves, or the first, middle and last
    // byte.
    static uint64_t load_short(const char *s, size_t n)
    {
        if (n >= 4) {
            uint32_t a, b;
            std::memcpy(&a, s, 4);
            std::memcpy(&b, s + n - 4, 4);
            return a | (uint64_t)b << (8 * (n - 4));
        }
        const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
        return u[0] | (uint64_t)u[n / 2] << (8 * (n / 2)) | (uint64_t)u[n - 1] << (8 * (n - 1));
    }

    // The number of a text. `over` tells that 8 bytes can be read from
    // text whatever its length.
    uint32_t code_of(const char *text, size_t len, bool over)
    {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ len;
        size_t i = 0;
        for (; i + 8 <= len; i += 8) {
            uint64_t w;
            std::memcpy(&w, text + i, 8);
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 29;
        }
        uint64_t tail = 0;
        if (i < len) {
            if (over) {
                std::memcpy(&tail, text + i, 8);
                tail &= ~uint64_t{0} >> (8 * (8 - (len - i))); // the bytes of the text only
            } else {
                tail = load_short(text + i, len - i);
            }
        }
        if (len < 8)
            return code_of_short(tail, len, text);
        return find(finish_hash(h, tail), tail, len, text, i);
    }

    // Looks a text of 8 bytes or more up by its hash, tail and length (its
    // first `whole` bytes compared in full), entering it when new.
    uint32_t find(uint32_t hash, uint64_t tail, size_t len, const char *text, size_t whole)
    {
        size_t mask = slots.size() - 1;
        for (size_t pos = hash & mask;; pos = (pos + 1) & mask) {
            uint64_t slot = slots[pos];
            if (slot == 0)
                return add(pos, hash, tail, text, len);
            if ((uint32_t)(slot >> 32) != hash)
                continue;
            uint32_t e = (uint32_t)slot - 1;
            const entry &x = entries[e];
            if (x.len == len && x.tail == tail &&
                (whole == 0 || std::memcmp(texts.data() + x.at, text, whole) == 0))
                return e;
        }
    }

    // A new text's number.
    uint32_t enter(const char *text, size_t len, uint64_t tail)
    {
        uint32_t code = (uint32_t)entries.size();
        entries.push_back(entry{(uint32_t)len, tail, texts.size()});
        texts.append(text, len);
        texts.push_back('\0');
        return code;
    }

    [[gnu::noinline]] uint32_t add(size_t pos, uint32_t hash, uint64_t tail, const char *text, size_t len)
    {
        uint32_t code = enter(text, len, tail);
        slots[pos] = (uint64_t)hash << 32 | (code + 1);
        if (entries.size() * 2 > slots.size()) { // kept at most half full
            std::vector<uint64_t> grown(slots.size() * 2, 0);
            size_t mask = grown.size() - 1;
            for (uint64_t slot : slots) {
                if (slot == 0)
                    continue;
                size_t p = (slot >> 32) & mask;
                while (grown[p] != 0)
                    p = (p + 1) & mask;
                grown[p] = slot;
            }
            slots.swap(grown);
        }
        return code;
    }

    [[gnu::noinline]] uint32_t add_short(size_t pos, uint64_t key, uint64_t word, const char *text, size_t len)
    {
        uint32_t code = enter(text, len, word);
        shorts[pos] = short_slot{key, code};
        if (++short_count * 2 > shorts.size()) { // kept at most half full
            short_shift--;
            std::vector<short_slot> grown(shorts.size() * 2, short_slot{FREE, 0});
            size_t mask = grown.size() - 1;
            for (const short_slot &x : shorts) {
                if (x.key == FREE)
                    continue;
                size_t p = (size_t)((x.key * 0x9E3779B97F4A7C15ull) >> short_shift);
                while (grown[p].key != FREE)
                    p = (p + 1) & mask;
                grown[p] = x;
            }
            shorts.swap(grown);
        }
        return code;
    }
};

// A part as the engine gets it, with what its columns point into.
struct text_part : import_part {
    std::vector<import_column> columns;
    std::vector<std::vector<qz_value>> values;
    std::vector<std::string> texts;
    std::vector<part_codes> codes;
};

// Reads one value at *pp (before end) as read_delimited does: FIELD_OK with
// its text (in the mapping, or in `quoted` when it had quotes), FIELD_EOF
// at the end, FIELD_TRAILING for text after a closing quote, FIELD_ERR for
// quotes still open at the end of a part that is not the last one (the
// part may not start where a record starts).
int part_value(const text_reader *r, const unsigned char **pp, const unsigned char *end, bool last,
               size_t keep, std::string &quoted, const char **text, size_t *len)
{
    const unsigned char *p = *pp;
    while (p < end && ((*p == ' ' && r->skip_blank) || (*p == '\t' && r->skip_tab)))
        p++;
    if (p >= end) {
        *pp = p;
        return FIELD_EOF;
    }
    size_t n;
    const char *t;
    if (*p == '"' && (r->opt.quoted || r->guessed)) {
        quoted.clear();
        p++;
        while (p < end) {
            // the bytes up to the next quote as they are, a line end too
            const unsigned char *q = static_cast<const unsigned char *>(std::memchr(p, '"', (size_t)(end - p)));
            const unsigned char *run = q != nullptr ? q : end;
            if (run > p) {
                if (quoted.size() < keep)
                    quoted.append(reinterpret_cast<const char *>(p), std::min((size_t)(run - p), keep - quoted.size()));
                p = run;
                if (p >= end && !last)
                    return FIELD_ERR;
                if (p >= end)
                    break;
            }
            p++; // the quote
            if (p >= end || *p != '"')
                break;
            p++; // a doubled double quote stands for one
            if (quoted.size() < keep)
                quoted.push_back('"');
            if (p >= end && !last)
                return FIELD_ERR;
        }
        if (p < end && !is_eol(*p)) {
            if (!r->is_delim[*p])
                return FIELD_TRAILING;
            p++;
        }
        t = quoted.data();
        n = quoted.size();
    } else {
        const unsigned char *q = p;
        while (q < end && !r->is_stop[*q])
            q++;
        t = reinterpret_cast<const char *>(p);
        n = (size_t)(q - p) < keep ? (size_t)(q - p) : keep;
        p = q < end && r->is_delim[*q] ? q + 1 : q; // a line end stays unread
    }
    while (n > 0 && t[n - 1] == ' ')
        n--;
    *pp = p;
    *text = t;
    *len = n;
    return FIELD_OK;
}

// Makes the columns of a part read into fields.
void part_columns(const text_reader *r, std::vector<part_field> &fields, text_part *part)
{
    size_t nf = fields.size();
    part->columns.assign(nf, import_column{});
    part->values.resize(nf);
    part->texts.resize(nf);
    part->codes.resize(nf);
    for (size_t k = 0; k < nf; k++) {
        part_field &f = fields[k];
        import_column &col = part->columns[k];
        int slot_kind = r->row->slots[k].kind;
        if (slot_kind == 0)
            continue;
        part->texts[k].swap(f.texts);
        const char *base = part->texts[k].data();
        std::vector<qz_value> &values = part->values[k];
        values.resize(f.entries.size());
        for (size_t e = 0; e < f.entries.size(); e++)
            value_of(r->state[k].kind, slot_kind, r->cols[k], base + f.entries[e].at, f.entries[e].len,
                     &values[e], r->decimal_comma);
        part->codes[k] = std::move(f.codes);
        col.nvalues = (int32_t)values.size();
        col.values = values.data();
        col.width = part->codes[k].width;
        col.codes = part->codes[k].data();
    }
    part->nf = (int32_t)nf;
    part->cols = part->columns.data();
}

} // namespace

long text_reader_parts(text_reader *r, long part_bytes)
{
    r->part_starts.clear();
    if (!r->delimited || !r->fast || r->opt.escapes || r->opt.blocked || r->map == nullptr ||
        r->npush != 0)
        return 0;
    if (part_bytes <= 0)
        part_bytes = TEXT_PART_BYTES;
    r->part_shorts.reset(new (std::nothrow) std::atomic<uint32_t>[r->cols.size() + 1]);
    r->part_longs.reset(new (std::nothrow) std::atomic<uint32_t>[r->cols.size() + 1]);
    if (r->part_shorts == nullptr || r->part_longs == nullptr)
        return 0;
    for (size_t k = 0; k <= r->cols.size(); k++)
        r->part_shorts[k] = r->part_longs[k] = 0;
    mask_letters(); // chosen once, before parts are read at the same time
    const unsigned char *end = r->lim;
    const unsigned char *p = r->map + r->start;
    // behind the title, as skip_title passes it
    int lines = (r->opt.titled == 1 || r->opt.titled == 2 || r->titled_driver) ? 1 : 0;
    if (r->opt.titled == 2 && r->titled_driver)
        lines++;
    for (int i = 0; i < lines; i++) {
        while (p < end && !is_eol(*p))
            p++;
        if (p < end && ++p < end && is_eol(*p))
            p++;
    }
    const unsigned char *first = p;
    r->part_starts.push_back((long)(first - r->map));
    // A part starts behind a line end of one or two characters between two
    // characters of lines: it cannot be taken for the end of an earlier
    // line end, nor be followed by one (which would end a blank record).
    auto ahead = [&](const unsigned char *from) {
        return end - from > part_bytes ? from + part_bytes : end;
    };
    for (const unsigned char *t = ahead(first); t < end;) {
        const unsigned char *found = nullptr;
        while (t < end && found == nullptr) {
            if (!is_eol(*t)) {
                t++;
                continue;
            }
            const unsigned char *run = t;
            while (t < end && is_eol(*t))
                t++;
            if (run > first && !is_eol(run[-1]) && t - run <= 2 && t < end)
                found = t;
        }
        if (found == nullptr)
            break;
        r->part_starts.push_back((long)(found - r->map));
        t = ahead(found);
    }
    return (long)r->part_starts.size();
}

import_part *text_reader_read_part(text_reader *r, long i)
{
    if (i < 0 || (size_t)i >= r->part_starts.size())
        return nullptr;
    const unsigned char *p = r->map + r->part_starts[(size_t)i];
    const bool last = (size_t)i + 1 == r->part_starts.size();
    const unsigned char *lim = r->lim;
    const unsigned char *end = last ? lim : r->map + r->part_starts[(size_t)i + 1];
    text_part *part = new (std::nothrow) text_part();
    if (part == nullptr)
        return nullptr;
    size_t nf = r->cols.size();
    try {
        std::vector<part_field> fields(nf);
        for (size_t k = 0; k < nf; k++)
            fields[k].start((size_t)(end - p) / (nf * 2 + 1) + 16, r->part_shorts[k].load(std::memory_order_relaxed),
                            r->part_longs[k].load(std::memory_order_relaxed));
        // Short values are found a word at a time where there is one
        // delimiter: a value that starts with a blank or tab skipped, or a
        // quote that quotes, goes the long way.
        const bool swar = r->opt.delimiter.size() == 1;
        const unsigned char delim = swar ? (unsigned char)r->opt.delimiter[0] : 0;
        const uint64_t ones = 0x0101010101010101ull;
        const uint64_t delim_word = ones * delim, lf_word = ones * '\n', cr_word = ones * '\r';
        auto zero_byte = [&](uint64_t v) { return (v - ones) & ~v & (ones << 7); };
        unsigned char special[256] = {};
        special[' '] = (unsigned char)r->skip_blank;
        special['\t'] = (unsigned char)r->skip_tab;
        special['"'] = (unsigned char)(r->opt.quoted || r->guessed);
        std::vector<size_t> keeps(nf);
        std::vector<unsigned char> used(nf); // the field is delivered
        std::vector<unsigned char> na(nf);   // a bare NA is no value
        for (size_t k = 0; k < nf; k++) {
            keeps[k] = (size_t)r->state[k].keep;
            used[k] = r->row->slots[k].kind != 0;
            na[k] = r->bare_na && r->state[k].kind == V_STRING;
        }
        std::string quoted;
        long nrec = 0;
        bool ended = false;
        while (!ended) {
            size_t k = 0;
            for (; k < nf; k++) {
                const char *text = nullptr;
                size_t len = 0;
                const size_t keep = keeps[k];
                if (swar && lim - p >= 8 && !special[*p]) {
                    // a short value ending within the next 8 bytes, found a
                    // word at a time
                    uint64_t w;
                    std::memcpy(&w, p, 8);
                    uint64_t hit = zero_byte(w ^ delim_word) | zero_byte(w ^ lf_word) | zero_byte(w ^ cr_word);
                    if (hit != 0) {
                        size_t at = (size_t)__builtin_ctzll(hit) >> 3;
                        if (at <= keep && (at == 0 || p[at - 1] != ' ') && p + at < end) {
                            if (used[k]) {
                                // a bare NA is taken as the empty value
                                size_t n = na[k] && na_text(reinterpret_cast<const char *>(p), at) ? 0 : at;
                                uint64_t word = n == 0 ? 0 : w & (~uint64_t{0} >> (8 * (8 - n)));
                                fields[k].codes.push(
                                    fields[k].code_of_short(word, n, reinterpret_cast<const char *>(p)));
                            }
                            p += at + (p[at] == delim ? 1 : 0); // a line end stays unread
                            continue;
                        }
                    }
                }
                int got = part_value(r, &p, end, last, keep, quoted, &text, &len);
                if (got == FIELD_TRAILING || got == FIELD_ERR) {
                    delete part;
                    return nullptr;
                }
                if (got == FIELD_EOF)
                    break;
                if (used[k] && na[k] && text != quoted.data() && na_text(text, len))
                    len = 0; // a bare NA
                if (used[k]) {
                    bool over = text != quoted.data() && (size_t)(lim - reinterpret_cast<const unsigned char *>(text)) >= len + 8;
                    fields[k].codes.push(fields[k].code_of(text, len, over));
                }
            }
            if (k == 0)
                break; // the end of the part
            if (k < nf) {
                // the last line ended early at the end of the file: the rest
                // of its fields have no value
                for (; k < nf; k++)
                    if (used[k])
                        fields[k].codes.push(fields[k].code_of("", 0, false));
                ended = true;
            } else {
                // further values on the line are dropped; then its line end
                while (p < end && !is_eol(*p))
                    p++;
                if (p < end && ++p < end && is_eol(*p))
                    p++;
            }
            nrec++;
        }
        for (size_t k = 0; k < nf; k++) {
            r->part_shorts[k].store((uint32_t)fields[k].short_count, std::memory_order_relaxed);
            r->part_longs[k].store((uint32_t)(fields[k].entries.size() - fields[k].short_count),
                                   std::memory_order_relaxed);
        }
        part_columns(r, fields, part);
        part->nrec = nrec;
    } catch (const std::bad_alloc &) {
        delete part;
        return nullptr;
    }
    return part;
}

void text_part_free(import_part *part)
{
    delete static_cast<text_part *>(part);
}
