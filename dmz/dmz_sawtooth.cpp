// dmz_sawtooth: the Sawtooth questionnaire data reader (id 7). Two text
// files of one base name: the layout ".alp" lists the questions with their
// columns, the data ".tab" holds one respondent per line in fixed columns.
//
// Layout, per question:
//   1. six values: question number (positive), type word (at most three
//      characters), a number, start column (from 1), repeat count, width;
//   2. the field name (one word); an empty name ends the layout;
//   3. a number n, then n lines that are skipped.
// A question of positive width gives one field per repetition: the name,
// then name "@" i for repetition i, starting i widths further on.
//
// Field kinds come from the data: fields() reads every line and declares a
// field signed 16-bit when all its values are blank or digits within 16
// bits, signed 32-bit when they need it, else text (every value then the
// text of its columns). Blank columns read 0. The record count is the
// number of non-empty lines.
//
// States: opened (layout parsed, both files open) -> fields read (kinds
// known, data at its start) -> reading (record counter) -> closed.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dmz_msg.h"
#include "filedmz.h"
#include "qz_row.h"

namespace {

enum : uint32_t {
    MSG_NO_DATA = 0x1f000001u,   // data file cannot be opened (%s)
    MSG_NO_FIELDS = 0x1f000002u, // layout without fields
    MSG_NO_LAYOUT = 0x1f000003u, // layout file cannot be opened (%s)
    MSG_LINE = 0x1f000004u,      // data line missing
};

enum {
    LAYOUT_LINE = 512,
    MAX_FIELDS = 32767,     // the engine's field numbers are 16-bit
    MAX_COLUMN = 1 << 20,   // columns beyond this are a damaged layout
};

struct field_desc {
    std::string name;
    long start = 0; // 0-based column
    long width = 0;
    int32_t kind = V_INT16;
    std::string text; // the value of a text field
};

struct saw_source {
    FILE *layout = nullptr;
    FILE *data = nullptr;
    char own_message[IMPORT_MESSAGE_SIZE] = "";
    char *message = own_message;
    std::vector<field_desc> fields;
    qz_row *row = nullptr;
    std::string line;
    long counter = 0;
    long nrec = 0;
};

void source_free(saw_source *s)
{
    if (s == nullptr)
        return;
    if (s->layout != nullptr)
        fclose(s->layout);
    if (s->data != nullptr)
        fclose(s->data);
    qz_row_free(s->row);
    delete s;
}

// One line without its line end; false at the end of the file.
bool get_line(FILE *fp, std::string &out)
{
    out.clear();
    int c;
    bool any = false;
    while ((c = getc(fp)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        out.push_back((char)c);
    }
    if (!out.empty() && out.back() == '\r')
        out.pop_back();
    return any;
}

// Reads the layout into fields; false when a question line cannot be read
// before the layout's end (the questions read so far stay).
void parse_layout(FILE *fp, std::vector<field_desc> &fields)
{
    std::string line;
    while (get_line(fp, line)) {
        if (line.size() > LAYOUT_LINE)
            return;
        long number, third, start, repeat, width;
        char type[4];
        if (sscanf(line.c_str(), "%ld %3s %ld %ld %ld %ld", &number, type, &third, &start, &repeat,
                   &width) != 6 ||
            number <= 0)
            return;
        if (!get_line(fp, line))
            return;
        char name[LAYOUT_LINE + 1];
        if (line.size() > LAYOUT_LINE || sscanf(line.c_str(), "%512s", name) != 1)
            return; // an empty name ends the layout
        std::string skip;
        long n;
        if (!get_line(fp, skip) || sscanf(skip.c_str(), "%ld", &n) != 1)
            n = 0;
        for (long i = 0; i < n && get_line(fp, skip); i++) {
        }
        if (width <= 0)
            continue;
        if (start < 1 || width > MAX_COLUMN || start > MAX_COLUMN)
            return;
        long reps = repeat > 1 ? repeat : 1;
        for (long i = 0; i < reps; i++) {
            if ((long)fields.size() >= MAX_FIELDS || start - 1 + (i + 1) * width > MAX_COLUMN)
                return;
            field_desc f;
            f.name = name;
            if (i > 0)
                f.name.append("@").append(std::to_string(i));
            f.start = start - 1 + i * width;
            f.width = width;
            fields.push_back(std::move(f));
        }
    }
}

// The data file's name: the layout's name with the extension after the last
// point of its base name replaced by ".tab".
std::string data_name(const char *layout)
{
    std::string s = layout;
    size_t slash = s.find_last_of("/\\");
    size_t dot = s.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return s + ".tab";
    return s.substr(0, dot) + ".tab";
}

void *saw_open(const char *source, char *message, iff_desc **, wad *)
{
    int saved = errno;
    const char *dot = source != nullptr ? strrchr(source, '.') : nullptr;
    if (dot == nullptr || strcasecmp(dot, ".alp") != 0) {
        dmz_msg_set(message, DMZ_MSG_OPEN_FAILED);
        return nullptr;
    }
    auto *s = new (std::nothrow) saw_source;
    if (s == nullptr) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        return nullptr;
    }
    if (message != nullptr)
        s->message = message;
    s->layout = dmz_open_regular(source);
    if (s->layout == nullptr) {
        if (message != nullptr)
            dmz_msg_printf(message, MSG_NO_LAYOUT, source);
        source_free(s);
        errno = saved;
        return nullptr;
    }
    std::string tab = data_name(source);
    s->data = dmz_open_regular(tab.c_str());
    if (s->data == nullptr) {
        if (message != nullptr)
            dmz_msg_printf(message, MSG_NO_DATA, tab.c_str());
        source_free(s);
        errno = saved;
        return nullptr;
    }
    parse_layout(s->layout, s->fields);
    if (s->fields.empty()) {
        dmz_msg_set(message, MSG_NO_FIELDS);
        source_free(s);
        errno = saved;
        return nullptr;
    }
    errno = saved;
    return s;
}

void saw_close(void *handle)
{
    source_free(static_cast<saw_source *>(handle));
}

enum { COL_BLANK, COL_NUMBER, COL_TEXT };

// Classifies the columns of a field in a line; a number's value in *value
// (LLONG_MAX when it has more digits than any field kind holds).
int classify(const std::string &line, const field_desc &f, long long *value)
{
    *value = 0;
    if ((size_t)f.start >= line.size())
        return COL_BLANK;
    size_t end = (size_t)(f.start + f.width) < line.size() ? (size_t)(f.start + f.width) : line.size();
    bool blank = true;
    for (size_t i = (size_t)f.start; i < end; i++) {
        char c = line[i];
        if (c != ' ' && c != '\t' && (c < '0' || c > '9'))
            return COL_TEXT;
        if (c != ' ')
            blank = false;
    }
    if (blank)
        return COL_BLANK;
    size_t i = (size_t)f.start;
    while (i < end && (line[i] == ' ' || line[i] == '\t'))
        i++;
    long long v = 0;
    for (; i < end && line[i] >= '0' && line[i] <= '9'; i++) {
        if (v > (LLONG_MAX - 9) / 10) {
            *value = LLONG_MAX;
            return COL_NUMBER;
        }
        v = v * 10 + (line[i] - '0');
    }
    *value = v;
    return COL_NUMBER;
}

import_record *saw_fields(void *handle)
{
    auto *s = static_cast<saw_source *>(handle);
    errno = 0;
    if (s->row != nullptr)
        return s->row;
    if (fseek(s->data, 0, SEEK_SET) != 0) {
        dmz_msg_set(s->message, MSG_LINE);
        saw_close(s);
        errno = EIO;
        return nullptr;
    }
    for (field_desc &f : s->fields)
        f.kind = V_INT16;
    long lines = 0;
    while (get_line(s->data, s->line)) {
        if (s->line.empty())
            continue;
        lines++;
        for (field_desc &f : s->fields) {
            if (f.kind == V_STRING)
                continue;
            long long v;
            int c = classify(s->line, f, &v);
            if (c == COL_TEXT || v > INT32_MAX)
                f.kind = V_STRING;
            else if (v > INT16_MAX)
                f.kind = V_INT32;
        }
    }
    s->nrec = lines;
    s->counter = 0;
    s->row = qz_row_create((int32_t)s->fields.size());
    if (s->row == nullptr || fseek(s->data, 0, SEEK_SET) != 0) {
        dmz_msg_set(s->message, s->row == nullptr ? (uint32_t)DMZ_MSG_NO_MEMORY : (uint32_t)MSG_LINE);
        saw_close(s);
        errno = EIO;
        return nullptr;
    }
    s->row->weight = 1.0;
    for (size_t k = 0; k < s->fields.size(); k++) {
        qz_row_slot &slot = s->row->slots[k];
        slot.name = s->fields[k].name.c_str();
        slot.kind = s->fields[k].kind;
        slot.spare = (int32_t)s->fields[k].width;
    }
    return s->row;
}

import_record *saw_next(void *handle)
{
    auto *s = static_cast<saw_source *>(handle);
    errno = 0;
    if (s->row == nullptr || s->counter >= s->nrec)
        return nullptr;
    bool got;
    while ((got = get_line(s->data, s->line)) && s->line.empty()) {
    }
    if (!got) {
        dmz_msg_set(s->message, MSG_LINE);
        errno = EIO;
        return nullptr;
    }
    for (size_t k = 0; k < s->fields.size(); k++) {
        field_desc &f = s->fields[k];
        qz_value &v = s->row->slots[k].value;
        v = qz_value{};
        if (f.kind == V_STRING) {
            if ((size_t)f.start < s->line.size())
                f.text.assign(s->line, (size_t)f.start, (size_t)f.width);
            else
                f.text.clear();
            v.type = V_STRING;
            v.payload.s = f.text.data();
            continue;
        }
        long long n;
        int c = classify(s->line, f, &n);
        // The kinds were fixed from this very data; a line changed since
        // then and no longer fitting reads as no value.
        if (c == COL_TEXT || n > (f.kind == V_INT16 ? INT16_MAX : INT32_MAX))
            continue;
        v.type = f.kind;
        v.payload.i = (int32_t)n;
    }
    s->counter++;
    return s->row;
}

int saw_rewind(void *handle)
{
    auto *s = static_cast<saw_source *>(handle);
    s->counter = 0;
    return fseek(s->data, 0, SEEK_SET) == 0 ? 1 : 0;
}

long saw_count(void *handle)
{
    return static_cast<saw_source *>(handle)->nrec;
}

} // namespace

void dmz_plug_sawtooth(import_driver *d)
{
    d->open = saw_open;
    d->ops.fields = saw_fields;
    d->ops.next = saw_next;
    d->ops.rewind = saw_rewind;
    d->ops.count = saw_count;
    d->ops.close = saw_close;
}
