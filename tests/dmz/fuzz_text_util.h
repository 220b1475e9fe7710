// Shared part of the text readers' fuzz targets: the input after a few
// option bytes becomes a file (in memory), read once through the mapping
// and once through the read buffer; both readings must agree, and a record
// that fails must fail with the read or the trailing-text message.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dmz_msg.h"
#include "dmz_text.h"
#include "dmz_textread.h"
#include "iff.h"
#include "qz_row.h"

namespace fuzz_text {

// A value as the readings are compared: its text, "-" when missing, else
// its kind and number; a value of another kind than its field's aborts.
inline std::string value_text(const qz_value &v, int kind)
{
    if (v.type != V_NONE && v.type != kind)
        std::abort(); // a value has its field's kind
    if (v.type == V_STRING)
        return v.payload.s;
    if (v.type == V_NONE)
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%d:%a", v.type, qz_value_is_int(v.type) ? (double)v.payload.i : v.payload.d);
    return text;
}

// The first `limit` records of the source read in parts of part_bytes, as
// read_source writes records; "unreadable" when a part cannot be read.
inline std::string read_parts(void *src, const import_record *fields, long part_bytes, long limit)
{
    std::string out;
    long n = text_parts(src, part_bytes);
    long records = 0;
    for (long i = 0; i < n && records < limit; i++) {
        import_part *p = text_read_part(src, i);
        if (p == nullptr)
            return "unreadable";
        if (p->nf != fields->nf)
            std::abort();
        for (long r = 0; r < p->nrec && records < limit; r++, records++) {
            out += "\n";
            for (int k = 0; k < p->nf; k++) {
                const import_column &c = p->cols[k];
                qz_value none{};
                const qz_value *v = &none;
                if (fields->slots[k].kind != 0) {
                    uint32_t code = c.width == 1   ? ((const uint8_t *)c.codes)[r]
                                    : c.width == 2 ? ((const uint16_t *)c.codes)[r]
                                                   : ((const uint32_t *)c.codes)[r];
                    if (code >= (uint32_t)c.nvalues)
                        std::abort();
                    v = &c.values[code];
                }
                out += value_text(*v, fields->slots[k].kind) + "|";
            }
        }
        text_free_part(src, p);
    }
    return out;
}

inline std::string read_source(int id, const char *path, const iff_desc *model, int map)
{
    std::string out;
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *d = iff_alloc();
    if (d == nullptr)
        return out;
    d->text = model->text;
    d->encoding = model->encoding;
    for (int k = 0; k < model->nfields; k++) {
        iff_field *f = iff_add_field(d);
        *f = model->fields[k];
        f->name = nullptr;
        f->mask = model->fields[k].mask != nullptr ? strdup(model->fields[k].mask) : nullptr;
    }
    void *src = map ? text_open(id, path, message, &d, nullptr) : text_open_unmapped(id, path, message, &d);
    if (src == nullptr) {
        iff_free(d);
        return std::string("open failed: ") + message;
    }
    import_record *fields = text_fields(src);
    if (fields == nullptr) {
        iff_free(d);
        return std::string("fields failed: ") + message;
    }
    for (int k = 0; k < fields->nf; k++)
        out += std::string(fields->slots[k].name) + ":" + std::to_string(fields->slots[k].kind) + " ";
    // Read in parts (where the file can be split), the records are those
    // read one by one: in parts of a few bytes, unless a part starts inside
    // a quoted value, and always as one part.
    std::string parts_small, parts_one;
    bool split = text_parts(src, 0) > 0;
    if (split) {
        parts_small = read_parts(src, fields, 3, 2000);
        parts_one = read_parts(src, fields, 1L << 40, 2000);
    }
    std::string records;
    bool failed = false;
    for (int pass = 0; pass < 2; pass++) {
        for (int n = 0; n < 2000; n++) {
            errno = 0;
            import_record *row = text_next(src);
            if (row == nullptr) {
                if (errno != 0) {
                    failed = failed || pass == 0;
                    out += std::string("\nfailed: ") + message;
                    // a failing record ends with the read or the trailing-text message
                    const char *read = dmz_text(TEXT_MSG_READ);
                    std::string trailing = dmz_text(TEXT_MSG_TRAILING);
                    trailing = trailing.substr(0, trailing.find('%'));
                    const char *title = dmz_text(TEXT_MSG_BLOCK_TITLE);
                    if (std::strcmp(message, read) != 0 && std::strcmp(message, title) != 0 &&
                        std::strncmp(message, trailing.c_str(), trailing.size()) != 0)
                        std::abort();
                }
                break;
            }
            std::string line = "\n";
            for (int k = 0; k < row->nf; k++)
                line += value_text(row->slots[k].value, row->slots[k].kind) + "|";
            out += line;
            if (pass == 0)
                records += line;
        }
        if (!text_rewind(src))
            break;
        out += "\nrewound";
    }
    if (split && !failed &&
        (parts_one != records || (parts_small != records && parts_small != "unreadable"))) {
        std::fprintf(stderr, "one by one:%s\nin parts:%s\nas one part:%s\n", records.c_str(),
                     parts_small.c_str(), parts_one.c_str());
        std::abort();
    }
    text_close(src);
    iff_free(d);
    return out;
}

// Reads data (as a file) both ways and compares.
inline void compare_ways(int id, const iff_desc *model, const uint8_t *data, size_t size)
{
    int fd = memfd_create("fuzz_text", 0);
    if (fd < 0)
        return;
    if (size > 0 && write(fd, data, size) != (ssize_t)size) {
        close(fd);
        return;
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::string mapped = read_source(id, path.c_str(), model, 1);
    std::string buffered = read_source(id, path.c_str(), model, 0);
    close(fd);
    if (mapped != buffered) {
        std::fprintf(stderr, "mapped:\n%s\nbuffered:\n%s\n", mapped.c_str(), buffered.c_str());
        std::abort();
    }
}

} // namespace fuzz_text
