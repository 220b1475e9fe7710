// dmz_text: the four text drivers (ids 15 to 18) and the two clipboard
// drivers (13, 14) in the registry's rows. This file turns an import
// description into the reading core's options and fields and writes the
// analysis' findings back into it; the reading is dmz_textread's, the
// export dmz_textwrite's, the clipboard dmz_clip's.
#include "dmz_text.h"

#include "dmz_msg.h"
#include "dmz_textread.h"
#include "dmz_textwrite.h"
#include "filedmz.h"
#include "iff.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The copy is made with malloc because to_desc releases field names with free and grows the field
// array with realloc. Returns null when memory runs out, and the caller owns the result.
char *dup_text(const std::string &s)
{
    char *copy = static_cast<char *>(std::malloc(s.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

// Copies the description into the core's own types, so the reader holds no pointer into it. A
// field type of 0 passes through unchanged and asks the analysis to guess the type from the first
// data line.
void from_desc(const iff_desc *d, text_options *opt, std::vector<text_column> *cols)
{
    opt->delimiter = d->text.delimiter;
    opt->titled = d->text.titled;
    opt->blocked = d->text.blocked;
    opt->quoted = d->text.quoted;
    opt->escapes = d->text.escapes;
    opt->encoding = d->encoding;
    cols->clear();
    for (int k = 0; k < d->nfields; k++) {
        const iff_field &f = d->fields[k];
        text_column c;
        // A std::string cannot be built from a null pointer, so an absent name or mask becomes an
        // empty text.
        c.name = f.name != nullptr ? f.name : "";
        c.type = f.type;
        c.length = f.length;
        c.ignore = f.ignore;
        c.mask = f.mask != nullptr ? f.mask : "";
        // Added to years written with at most two digits: with 1900 here, "24" is read as 1924.
        c.century = f.century;
        cols->push_back(c);
    }
}

// Writes the analysis' findings into the description: delimiter, QUOTED,
// names, types and widths, and the fields found beyond the described ones.
int to_desc(iff_desc *d, const text_options &opt, const std::vector<text_column> &cols)
{
    std::snprintf(d->text.delimiter, sizeof d->text.delimiter, "%s", opt.delimiter.c_str());
    d->text.quoted = opt.quoted;
    if (cols.size() > (size_t)d->nfields) {
        // the fields found beyond the described ones, added in one step
        void *grown = std::realloc(d->fields, cols.size() * sizeof(iff_field));
        if (grown == nullptr)
            return -1;
        d->fields = static_cast<iff_field *>(grown);
        // Zeroed entries have null names, which the loop below tests for. With 3 described fields
        // and 5 found, entries 3 and 4 are cleared and nfields becomes 5.
        std::memset(&d->fields[d->nfields], 0, (cols.size() - (size_t)d->nfields) * sizeof(iff_field));
        d->nfields = (int32_t)cols.size();
    }
    for (size_t k = 0; k < cols.size(); k++) {
        iff_field *f = &d->fields[k];
        // The null test has to come first, since a std::string must not be compared with a null
        // pointer. An unchanged name keeps its allocation.
        if (f->name == nullptr || cols[k].name != f->name) {
            char *name = dup_text(cols[k].name);
            if (name == nullptr)
                return -1;
            // The old name is released only once its copy exists, so a failed allocation leaves
            // the field with a valid name.
            std::free(f->name);
            f->name = name;
        }
        f->type = cols[k].type;
        f->length = cols[k].length;
    }
    return 0;
}

// Opens the reader and brings the description up to date. A description passed in is changed in
// place and stays the caller's. If *description is null, a new one is made and handed over only on
// success. If description itself is null, the new one serves just this call.
void *open_text(int id, const char *source, char *message, iff_desc **description, int map)
{
    iff_desc *made = nullptr;
    iff_desc *d = description != nullptr ? *description : nullptr;
    if (d == nullptr) {
        d = made = iff_alloc();
        if (d == nullptr) {
            dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
            return nullptr;
        }
    }
    d->format = id;
    text_options opt;
    std::vector<text_column> cols;
    from_desc(d, &opt, &cols);
    int delimited = id == TEXT_ID_DELIMITED_TITLED || id == TEXT_ID_DELIMITED;
    int titled = id == TEXT_ID_DELIMITED_TITLED || id == TEXT_ID_FIXED_TITLED;
    // On failure the reader has written the message itself, and opt and cols come back updated
    // only on success.
    text_reader *r = text_reader_open(source, delimited, titled, &opt, &cols, message, map);
    if (r != nullptr && to_desc(d, opt, cols) != 0) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        text_reader_close(r);
        r = nullptr;
    }
    if (r == nullptr) {
        // Only a description made here is released, never the caller's.
        iff_free(made);
        return nullptr;
    }
    if (made != nullptr && description != nullptr)
        *description = made;
    else
        iff_free(made); // nobody to hand it to
    return r;
}

// The open function in a driver row takes no id, so each driver has a wrapper that supplies its
// own.
void *open_td(const char *s, char *m, iff_desc **d, wad *w)
{
    return text_open(TEXT_ID_DELIMITED_TITLED, s, m, d, w);
}
void *open_nd(const char *s, char *m, iff_desc **d, wad *w)
{
    return text_open(TEXT_ID_DELIMITED, s, m, d, w);
}
void *open_tf(const char *s, char *m, iff_desc **d, wad *w)
{
    return text_open(TEXT_ID_FIXED_TITLED, s, m, d, w);
}
void *open_nf(const char *s, char *m, iff_desc **d, wad *w)
{
    return text_open(TEXT_ID_FIXED, s, m, d, w);
}
void *create_titled(const char *target, const import_record *templ)
{
    return text_export_create(target, templ, 1);
}
void *create_plain(const char *target, const import_record *templ)
{
    return text_export_create(target, templ, 0);
}

// Fills a driver's row. The open function also identifies the driver: it decides whether part
// reading is offered and whether an export writes a title.
void plug_text(import_driver *d, import_open_fn open, int exports)
{
    d->open = open;
    // Clears the whole table first, so an operation not assigned below stays null.
    d->ops = import_ops{};
    d->ops.fields = text_fields;
    d->ops.next = text_next;
    d->ops.rewind = text_rewind;
    d->ops.close = text_close;
    // The core cuts only delimited files into parts; for fixed-width ones text_reader_parts
    // returns 0.
    if (open == open_td || open == open_nd) {
        d->ops.parts = text_parts;
        d->ops.read_part = text_read_part;
        d->ops.free_part = text_free_part;
    }
    if (exports) {
        d->ops.create = open == open_td ? create_titled : create_plain;
        d->ops.write = text_export_write;
        d->ops.finish = text_export_finish;
    }
}

void *clip_open_td(const char *s, char *m, iff_desc **d, wad *w)
{
    return clip_open(CLIP_ID_TITLED, s, m, d, w);
}
void *clip_open_nd(const char *s, char *m, iff_desc **d, wad *w)
{
    return clip_open(CLIP_ID, s, m, d, w);
}
void *clip_create_titled(const char *target, const import_record *templ)
{
    return clip_export_create(target, templ, 1);
}
void *clip_create_plain(const char *target, const import_record *templ)
{
    return clip_export_create(target, templ, 0);
}

void plug_clip(import_driver *d, int titled)
{
    d->open = titled ? clip_open_td : clip_open_nd;
    d->ops = import_ops{};
    d->ops.create = titled ? clip_create_titled : clip_create_plain;
    d->ops.fields = clip_fields;
    d->ops.next = clip_next;
    d->ops.write = clip_export_write;
    d->ops.close = clip_close;
    d->ops.finish = clip_export_finish;
    d->ops.rewind = clip_rewind;
}

} // namespace

void *text_open(int id, const char *source, char *message, iff_desc **description, wad *)
{
    return open_text(id, source, message, description, 1);
}

// Without a mapping text_parts returns 0, so such a source is read record by record.
void *text_open_unmapped(int id, const char *source, char *message, iff_desc **description)
{
    return open_text(id, source, message, description, 0);
}

// Repositions at the start of the text. After a null result the source is already closed and must
// not be closed again.
import_record *text_fields(void *source)
{
    text_reader *r = static_cast<text_reader *>(source);
    import_record *fields = text_reader_fields(r);
    if (fields == nullptr)
        text_reader_close(r); // a failed fields() closes its source
    return fields;
}

// Null with errno 0 is the end of the data, null with EIO a failure. The row and its texts are
// reused by the next call.
import_record *text_next(void *source)
{
    return text_reader_next(static_cast<text_reader *>(source));
}

// Returns 1, or 0 with the message written. Unlike a failed text_fields, a failure leaves the
// source open.
int text_rewind(void *source)
{
    return text_reader_rewind(static_cast<text_reader *>(source));
}

// Must run before text_read_part, because it records where each part starts. 0 means the source
// cannot be read in parts; a part_bytes of 0 or less selects 4 MiB.
long text_parts(void *source, long part_bytes)
{
    return text_reader_parts(static_cast<text_reader *>(source), part_bytes);
}

// Parts count from 0 and may be read on several threads at once. Null means an index out of range,
// quotes that do not fit the part, or no memory.
import_part *text_read_part(void *source, long i)
{
    return text_reader_read_part(static_cast<text_reader *>(source), i);
}

// A part holds its own texts, values and codes, so releasing it does not need the source.
void text_free_part(void *, import_part *part)
{
    text_part_free(part);
}

void text_close(void *source)
{
    text_reader_close(static_cast<text_reader *>(source));
}

void dmz_plug_text_td(import_driver *d)
{
    plug_text(d, open_td, 1);
}
void dmz_plug_text_nd(import_driver *d)
{
    plug_text(d, open_nd, 1);
}
// Fixed-width drivers only import: with exports 0, create, write and finish stay null.
void dmz_plug_text_tf(import_driver *d)
{
    plug_text(d, open_tf, 0);
}
void dmz_plug_text_nf(import_driver *d)
{
    plug_text(d, open_nf, 0);
}
void dmz_plug_clip_td(import_driver *d)
{
    plug_clip(d, 1);
}
void dmz_plug_clip_nd(import_driver *d)
{
    plug_clip(d, 0);
}
