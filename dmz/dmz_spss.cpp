// dmz_spss: the SPSS portable driver (id 5): reads portable files (".por")
// written with the ASCII character set: 80-column lines (line ends are
// skipped everywhere), a 200-character vanity header, a 256-character
// character table (read, not applied), "SPSSPORT", a version character,
// the creation date and time, the dictionary of tagged records and the
// data. Numbers are base 30 and end with "/"; a string is a length and
// that many characters.
//
// Dictionary tags: 1-3 product, author, subproduct; 4 variable count; 5
// precision; 6 file label; 7 variable (width, name, print and write
// formats); 8 missing value; 9 LO THRU x; A x THRU HI; B x THRU y; C
// variable label (the field becomes "NAME - label"); D value labels (a
// table shared by the variables it names); E document; F data; Z skipped.
//
// Every declared missing value and range applies, as in the program that
// wrote the file: a numeric value that is system-missing, equal to a
// missing value or inside a missing range is no value; so is a text equal
// to a missing text. A text field is as wide as its write format (widened
// only for value labels); text values lose the blanks that pad them to
// their width; an empty text is no value. A numeric variable with value
// labels is imported as text: "001 - Male" for a labelled 1, "003 - 3" for
// an unlabelled 3. Data that end without the end mark "Z" (a file cut at a
// case boundary) are refused as corrupt.
//
// The dictionary is read and checked at open; `fields` repositions at the
// data. States: opened (dictionary read) -> reading (record counter) ->
// closed.
#include "dmz_spss.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dmz_msg.h"
#include "filedmz.h"
#include "qz_row.h"

namespace {

enum : uint32_t {
    MSG_TAG = 0x1e000001u,
    MSG_NUMBER_CUT = 0x1e000002u,
    MSG_TOO_MANY = 0x1e000003u,
    MSG_RANGE = 0x1e000004u,
    MSG_OPEN = 0x1e000005u, // %s
    MSG_NOT_PORTABLE = 0x1e000006u,
    MSG_EARLY_END = 0x1e000007u,
};

const char VANITY[] = "ASCII SPSS PORT FILE                    "; // 40 characters

int digit_of(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'T')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 't')
        return c - 'a' + 10;
    return -1;
}

// The number reader over any source of characters whose get() returns the
// next character with line ends skipped, or -1 at the end.
template <class Source> int read_number(Source &in, double *value)
{
    int c;
    do
        c = in.get();
    while (c == ' ');
    if (c < 0)
        return DMZ_POR_CUT;
    if (c == 'Z' || c == 'z')
        return DMZ_POR_END;
    if (c == '*')
        return in.get() < 0 ? DMZ_POR_CUT : DMZ_POR_MISSING;
    bool negative = c == '-';
    if (negative)
        c = in.get();
    long double mantissa = 0;
    long scale = 0, exponent = 0;
    bool bad = false, any = false;
    for (int d; (d = digit_of(c)) >= 0; c = in.get(), any = true)
        mantissa = mantissa * 30 + d;
    if (c == '.') {
        for (c = in.get(); digit_of(c) >= 0; c = in.get(), scale++, any = true)
            mantissa = mantissa * 30 + digit_of(c);
    }
    if (any && (c == '+' || c == '-')) {
        bool down = c == '-';
        bool digits = false;
        for (c = in.get(); digit_of(c) >= 0; c = in.get(), digits = true)
            if (exponent < 100000)
                exponent = exponent * 30 + digit_of(c);
        if (!digits)
            bad = true;
        if (down)
            exponent = -exponent;
    }
    if (!any)
        bad = true;
    while (c != '/') {
        if (c < 0)
            return DMZ_POR_CUT;
        bad = true;
        c = in.get();
    }
    if (bad) {
        *value = 0;
        return DMZ_POR_NUMBER;
    }
    long net = exponent - scale;
    long double x = net >= 0 ? mantissa * powl(30.0L, (long double)net)
                             : mantissa / powl(30.0L, (long double)-net);
    double d = (double)(negative ? -x : x);
    if (!std::isfinite(d))
        return DMZ_POR_MISSING;
    *value = d;
    return DMZ_POR_NUMBER;
}

struct text_source {
    const char *p;
    size_t n, at = 0;
    int get()
    {
        while (at < n) {
            unsigned char c = (unsigned char)p[at++];
            if (c != '\r' && c != '\n')
                return c;
        }
        return -1;
    }
};

// A failure inside a read: the message id, or 0 for the end of the data.
struct por_error {
    uint32_t msg;
};

// Buffered reading of the file with line ends skipped.
struct file_source {
    FILE *fp = nullptr;
    std::vector<unsigned char> buf = std::vector<unsigned char>(1 << 16);
    size_t len = 0, pos = 0;
    long base = 0; // file offset of buf[0]

    int get()
    {
        for (;;) {
            if (pos == len) {
                base += (long)len;
                len = fread(buf.data(), 1, buf.size(), fp);
                pos = 0;
                if (len == 0)
                    return -1;
            }
            unsigned char c = buf[pos++];
            if (c != '\r' && c != '\n')
                return c;
        }
    }
    long tell() const { return base + (long)pos; }
    bool seek(long offset)
    {
        if (fseek(fp, offset, SEEK_SET) != 0)
            return false;
        base = offset;
        len = pos = 0;
        return true;
    }
    // Next character or the early-end failure.
    int need()
    {
        int c = get();
        if (c < 0)
            throw por_error{MSG_EARLY_END};
        return c;
    }
};

struct label_table {
    size_t longest = 32;
    std::map<long, std::string> labels;
};

// The declared missing values of a variable.
struct missing {
    std::vector<double> numbers;
    std::vector<std::string> texts;         // without their padding blanks
    std::vector<std::pair<double, double>> ranges; // inclusive; LO and HI as infinities
    bool has(double x) const
    {
        for (double m : numbers)
            if (x == m)
                return true;
        for (const auto &r : ranges)
            if (x >= r.first && x <= r.second)
                return true;
        return false;
    }
    bool has(const std::string &t) const
    {
        for (const std::string &m : texts)
            if (t == m)
                return true;
        return false;
    }
};

struct variable {
    int32_t type = V_DOUBLE; // V_DOUBLE numeric, V_STRING text
    int32_t width = 0;
    std::string name;        // the field name
    std::string base_name;   // the name alone
    missing missings;
    std::shared_ptr<label_table> labels;
    std::vector<char> text;  // the value's text (writable, handed out)
};

struct por {
    char *message = nullptr;
    std::string name; // the file's name, for messages
    file_source in;
    long precision = 10;
    long announced = -1;
    std::vector<variable> vars;
    long data_offset = 0;
    long counter = 0;
    qz_row *row = nullptr;
};

void por_free(por *h)
{
    if (h == nullptr)
        return;
    if (h->in.fp != nullptr)
        fclose(h->in.fp);
    qz_row_free(h->row);
    delete h;
}

// One number: DMZ_POR_NUMBER or DMZ_POR_MISSING with *value, or
// DMZ_POR_END; a number cut by the end of the file fails.
int number(por *h, double *value)
{
    int r = read_number(h->in, value);
    if (r == DMZ_POR_CUT)
        throw por_error{MSG_NUMBER_CUT};
    return r;
}

long integer(por *h)
{
    double x = 0;
    if (number(h, &x) != DMZ_POR_NUMBER || !(x >= -2147483647.0 && x <= 2147483647.0))
        throw por_error{MSG_RANGE};
    return (long)x;
}

std::string string(por *h)
{
    long n = integer(h);
    if (n < 0)
        throw por_error{MSG_RANGE};
    std::string s;
    for (long i = 0; i < n; i++)
        s += (char)h->in.need();
    return s;
}

variable *last_variable(por *h)
{
    if (h->vars.empty())
        throw por_error{MSG_TAG};
    return &h->vars.back();
}

// One missing value of a numeric variable (a system-missing one reads as
// NaN and matches nothing).
double missing_number(por *h)
{
    double x = 0;
    int r = number(h, &x);
    if (r == DMZ_POR_END)
        throw por_error{MSG_TAG};
    return r == DMZ_POR_MISSING ? std::nan("") : x;
}

// A missing value record: tag 8 one value, 9 LO THRU x, A x THRU HI, B x
// THRU y (ranges of numeric variables only).
void read_missing(por *h, variable *v, int tag)
{
    missing &m = v->missings;
    if (v->type == V_STRING) {
        std::string t = string(h);
        if (tag == 'B')
            string(h);
        if (tag != '8')
            return; // a range of texts does not exist; read and dropped
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
        m.texts.push_back(t);
        return;
    }
    const double inf = HUGE_VAL;
    double x = missing_number(h);
    if (tag == '8')
        m.numbers.push_back(x);
    else if (tag == '9')
        m.ranges.push_back({-inf, x});
    else if (tag == 'A')
        m.ranges.push_back({x, inf});
    else
        m.ranges.push_back({x, missing_number(h)});
}

void read_value_labels(por *h)
{
    long nv = integer(h);
    if (nv < 0)
        throw por_error{MSG_RANGE};
    auto table = std::make_shared<label_table>();
    std::vector<variable *> users;
    for (long i = 0; i < nv; i++) {
        std::string name = string(h);
        variable *found = nullptr;
        for (variable &v : h->vars)
            if (v.base_name == name)
                found = &v;
        if (found == nullptr)
            throw por_error{MSG_NOT_PORTABLE};
        users.push_back(found);
    }
    bool text = !users.empty() && users[0]->type == V_STRING;
    long nl = integer(h);
    if (nl < 0)
        throw por_error{MSG_RANGE};
    for (long i = 0; i < nl; i++) {
        long value = 0;
        if (text)
            string(h); // labels of text values are not applied
        else
            value = integer(h);
        std::string label = string(h);
        if (!text) {
            if (label.size() > table->longest)
                table->longest = label.size();
            table->labels[value] = label;
        }
    }
    if (text)
        return;
    for (variable *v : users)
        if (v->type != V_STRING)
            v->labels = table;
}

void read_dictionary(por *h)
{
    char head[465];
    for (char &c : head)
        c = (char)h->in.need();
    bool vanity = false;
    for (int part = 0; part < 5; part++)
        vanity = vanity || memcmp(head + 40 * part, VANITY, 40) == 0;
    if (!vanity || memcmp(head + 456, "SPSSPORT", 8) != 0)
        throw por_error{MSG_NOT_PORTABLE};
    string(h); // creation date
    string(h); // creation time
    for (;;) {
        int tag = h->in.need();
        switch (tag) {
        case '1':
        case '2':
        case '3':
        case '6':
            string(h);
            break;
        case '4':
            if (h->announced >= 0)
                throw por_error{MSG_TAG};
            h->announced = integer(h);
            if (h->announced < 0)
                throw por_error{MSG_RANGE};
            break;
        case '5':
            h->precision = integer(h);
            break;
        case '7': {
            if ((long)h->vars.size() >= h->announced)
                throw por_error{MSG_TOO_MANY};
            variable v;
            long width = integer(h);
            if (width < 0)
                throw por_error{MSG_RANGE};
            v.type = width == 0 ? V_DOUBLE : V_STRING;
            v.base_name = string(h);
            v.name = v.base_name;
            long fmt[6];
            for (long &f : fmt)
                f = integer(h);
            // A text keeps the width of its write format (A30 stored in
            // 32 bytes is 30 wide); only a format without a width takes
            // the storage width.
            v.width = (int32_t)fmt[4];
            if (v.type == V_STRING && v.width <= 0)
                v.width = (int32_t)width;
            if (v.width < 0)
                v.width = 0;
            h->vars.push_back(std::move(v));
            break;
        }
        case '8':
        case '9':
        case 'A':
        case 'B':
            read_missing(h, last_variable(h), tag);
            break;
        case 'C': {
            variable *v = last_variable(h);
            v->name = v->base_name + " - " + string(h);
            break;
        }
        case 'D':
            read_value_labels(h);
            break;
        case 'E': {
            long n = integer(h);
            for (long i = 0; i < n; i++)
                string(h);
            break;
        }
        case 'F':
            if (h->vars.empty())
                throw por_error{MSG_NOT_PORTABLE};
            h->data_offset = h->in.tell();
            return;
        case 'Z':
            break;
        default:
            throw por_error{MSG_TAG};
        }
    }
}

void *por_open(const char *source, char *message, iff_desc **, wad *)
{
    auto *h = dmz_open_file_handle<por>(source, message, MSG_OPEN, [](por *x) -> FILE *& { return x->in.fp; }, 0);
    if (h == nullptr)
        return nullptr;
    if (source != nullptr)
        h->name = source;
    try {
        read_dictionary(h);
        for (variable &v : h->vars) {
            if (v.labels != nullptr) {
                if ((size_t)v.width < v.labels->longest)
                    v.width = (int32_t)v.labels->longest;
                v.type = V_STRING; // labelled numbers arrive as texts
            }
        }
    } catch (const por_error &e) {
        dmz_msg_set(message, e.msg);
        por_free(h);
        return nullptr;
    } catch (const std::bad_alloc &) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        por_free(h);
        return nullptr;
    }
    return h;
}

void por_close(void *handle)
{
    por_free(static_cast<por *>(handle));
}

int por_rewind(void *handle)
{
    auto *h = static_cast<por *>(handle);
    h->counter = 0;
    return h->in.seek(h->data_offset) ? 1 : 0;
}

import_record *por_fields(void *handle)
{
    auto *h = static_cast<por *>(handle);
    int32_t nf = (int32_t)h->vars.size();
    if (h->row == nullptr && (h->row = qz_row_create(nf)) == nullptr) {
        por_close(h);
        errno = ENOMEM;
        return nullptr;
    }
    if (!por_rewind(h)) {
        por_close(h);
        errno = EIO;
        return nullptr;
    }
    for (int32_t k = 0; k < nf; k++) {
        const variable &v = h->vars[(size_t)k];
        qz_row_slot &s = h->row->slots[k];
        s.name = v.name.c_str();
        s.kind = v.type;
        s.spare = v.width;
        s.value = qz_value{};
    }
    h->row->weight = 1.0;
    return h->row;
}

void put_text(variable &v, const std::string &t)
{
    v.text.assign(t.begin(), t.end());
    v.text.push_back('\0');
}

// The text of a labelled number.
void labelled(variable &v, double x)
{
    double whole = std::trunc(x);
    const char *lead = whole > 99 ? "" : whole > 9 ? "0" : "00";
    char buf[96];
    const std::string *label = nullptr;
    if (whole >= -2147483647.0 && whole <= 2147483647.0) {
        auto it = v.labels->labels.find((long)whole);
        if (it != v.labels->labels.end())
            label = &it->second;
    }
    if (label != nullptr) {
        snprintf(buf, sizeof buf, "%s%g - ", lead, x);
        put_text(v, buf + *label);
    } else {
        snprintf(buf, sizeof buf, "%s%g - %g", lead, x, x);
        put_text(v, buf);
    }
}

import_record *por_next(void *handle)
{
    auto *h = static_cast<por *>(handle);
    errno = 0;
    if (h->row == nullptr) {
        errno = EIO;
        return nullptr;
    }
    try {
        for (size_t k = 0; k < h->vars.size(); k++) {
            variable &v = h->vars[k];
            qz_value &out = h->row->slots[k].value;
            out = qz_value{};
            bool text = v.type == V_STRING && v.labels == nullptr;
            double x = 0;
            int r = read_number(h->in, &x);
            if (r == DMZ_POR_END) {
                if (k == 0)
                    return nullptr; // the end of the data
                throw por_error{MSG_EARLY_END};
            }
            if (r == DMZ_POR_CUT && k == 0) {
                // The data end without their end mark: the file was cut.
                dmz_msg_printf(h->message, DMZ_MSG_CORRUPT, h->name.c_str(), (unsigned long)h->in.tell());
                errno = EIO;
                return nullptr;
            }
            if (r == DMZ_POR_CUT)
                throw por_error{MSG_NUMBER_CUT};
            if (text) {
                if (r != DMZ_POR_NUMBER || !(x >= 0 && x <= 2147483647.0))
                    throw por_error{MSG_RANGE};
                std::string s;
                for (long i = (long)x; i > 0; i--) {
                    int c = h->in.need();
                    if ((long)s.size() < v.width)
                        s += (char)c;
                }
                // Values are padded with blanks to their width: the
                // padding is not part of the text.
                while (!s.empty() && s.back() == ' ')
                    s.pop_back();
                if (s.empty() || v.missings.has(s))
                    continue;
                put_text(v, s);
                out.type = V_STRING;
                out.payload.s = v.text.data();
                continue;
            }
            if (r == DMZ_POR_MISSING || v.missings.has(x))
                continue;
            if (v.labels != nullptr) {
                labelled(v, x);
                out.type = V_STRING;
                out.payload.s = v.text.data();
            } else {
                out.type = V_DOUBLE;
                out.payload.d = x;
            }
        }
    } catch (const por_error &e) {
        // a record that breaks off: the file is damaged or cut short, the
        // reader's reason on the next line
        char reason[IMPORT_MESSAGE_SIZE];
        dmz_msg_set(reason, e.msg);
        const import_driver *d = get_driver(DMZ_ID_SPSS_POR);
        dmz_msg_printf(h->message, DMZ_MSG_DAMAGED, h->name.c_str(), d != nullptr && d->name != nullptr ? d->name : "");
        if (h->message != nullptr)
            snprintf(h->message + strlen(h->message), IMPORT_MESSAGE_SIZE - strlen(h->message), "\n%s", reason);
        errno = EIO;
        return nullptr;
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return nullptr;
    }
    h->counter++;
    h->row->weight = 1.0;
    return h->row;
}

// A labelled number comes as its code and label: 2 for such a field.
int por_labelled(void *handle, int32_t field)
{
    auto *h = static_cast<por *>(handle);
    return h != nullptr && field >= 0 && (size_t)field < h->vars.size() && h->vars[(size_t)field].labels != nullptr
               ? 2
               : 0;
}

} // namespace

int dmz_por_number(const char *text, size_t n, double *value, size_t *used)
{
    text_source in{text, n};
    double x = 0;
    int r = read_number(in, &x);
    if (r == DMZ_POR_NUMBER)
        *value = x;
    if (used != nullptr)
        *used = in.at;
    return r;
}

void dmz_plug_spss_por(import_driver *d)
{
    d->ops.labelled = por_labelled;
    d->open = por_open;
    d->ops.fields = por_fields;
    d->ops.next = por_next;
    d->ops.rewind = por_rewind;
    d->ops.close = por_close;
}
