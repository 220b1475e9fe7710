// dmz_textwrite: text export (see dmz_textwrite.h).
#include "dmz_textwrite.h"

#include "qz_row.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns values into text and writes import records as comma-separated lines. text_value_format
// writes finite reals itself and leaves every other value to qz_value_format_n. text_export_create
// opens the file and writes the name line when titled; text_export_write then adds one line per
// row, formatting each value in the writer's one text buffer. text_export_finish comes last and
// once, since it closes the file and frees the writer.
char *text_value_format(char *buf, size_t size, const qz_value *v)
{
    if (buf == nullptr || size == 0)
        return buf;
    if (v != nullptr && (v->type == V_FLOAT || v->type == V_DOUBLE) && std::isfinite(v->payload.d)) {
        double d = v->payload.d;
        // Room for any double in fixed notation: the largest has 309 digits, the smallest takes
        // about 326 characters. One byte stays reserved for the terminator.
        char text[400];
        // the shortest digits that give the same double; positional while
        // that stays readable, else with an exponent
        auto res = std::to_chars(text, text + sizeof text - 1, d, std::chars_format::fixed);
        // 1e22 takes 23 characters and stays positional; 1e30 would take 31 and becomes 1e+30.
        if (res.ec != std::errc() || res.ptr - text > 24)
            res = std::to_chars(text, text + sizeof text - 1, d);
        if (res.ec == std::errc()) {
            *res.ptr = '\0';
            std::snprintf(buf, size, "%s", text);
            return buf;
        }
    }
    return qz_value_format_n(buf, size, v, -1);
}

namespace {

struct text_writer {
    FILE *fp;
    char text[QZ_VALUE_TEXT_MAX];
};

// Writes a text for a quoted value as the text drivers read it back: a
// double quote doubled, every other character (line ends, tabs,
// backslashes, apostrophes) as it is.
int put_quoted_text(FILE *fp, const char *s)
{
    // A value a"b goes out as a""b.
    for (; *s; s++)
        if ((*s == '"' && putc('"', fp) == EOF) || putc(*s, fp) == EOF)
            return -1;
    return 0;
}

} // namespace

void *text_export_create(const char *target, const import_record *templ, int titled)
{
    if (target == nullptr || templ == nullptr)
        return nullptr;
    text_writer *w = static_cast<text_writer *>(std::calloc(1, sizeof(text_writer)));
    if (w == nullptr)
        return nullptr;
    w->fp = std::fopen(target, "w");
    if (w->fp == nullptr) {
        std::free(w);
        return nullptr;
    }
    if (titled) {
        int bad = 0;
        for (int k = 0; k < templ->nf && !bad; k++) {
            const char *name = templ->slots[k].name != nullptr ? templ->slots[k].name : "";
            bad = (k > 0 && putc(',', w->fp) == EOF) || putc('"', w->fp) == EOF ||
                  put_quoted_text(w->fp, name) != 0 || putc('"', w->fp) == EOF;
        }
        if (bad || putc('\n', w->fp) == EOF) {
            std::fclose(w->fp);
            std::free(w);
            return nullptr;
        }
    }
    return w;
}

int text_export_write(void *writer, const import_record *row)
{
    text_writer *w = static_cast<text_writer *>(writer);
    if (w == nullptr || row == nullptr)
        return -1;
    for (int k = 0; k < row->nf; k++) {
        const qz_value *v = &row->slots[k].value;
        // The comma is still due, or later values would move a column to the left: 1, no value, 2
        // gives 1,,2.
        if (v->type == V_NONE) { // no value: nothing between the commas
            if (k > 0 && putc(',', w->fp) == EOF)
                return -1;
            continue;
        }
        text_value_format(w->text, sizeof w->text, v);
        int quote = v->type == V_STRING || v->type == V_DATE || v->type == V_TIME;
        if ((k > 0 && putc(',', w->fp) == EOF) || (quote && putc('"', w->fp) == EOF) ||
            put_quoted_text(w->fp, w->text) != 0 || (quote && putc('"', w->fp) == EOF))
            return -1;
    }
    return putc('\n', w->fp) == EOF ? -1 : 1;
}

int text_export_finish(void *writer)
{
    text_writer *w = static_cast<text_writer *>(writer);
    if (w == nullptr)
        return 0;
    int bad = std::ferror(w->fp) != 0;
    // fclose runs even after an earlier error, and its own result counts because it writes out
    // what stdio still buffers.
    bad |= std::fclose(w->fp) != 0;
    std::free(w);
    return bad ? -1 : 0;
}
