// Helpers of the text and clipboard driver tests: temporary files, built
// descriptions, and a source read whole into plain strings.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dmz_msg.h"
#include "dmz_text.h"
#include "dmz_textread.h"
#include "filedmz.h"
#include "iff.h"
#include "qz_row.h"
#include "qz_value.h"

namespace dmz_test {

// A file holding the text, deleted with the object.
struct temp_text {
    std::string path;
    explicit temp_text(const std::string &content, const char *suffix = ".txt")
    {
        static int serial = 0;
        path = std::string(P_tmpdir) + "/dmz_text_" + std::to_string(getpid()) + "_" +
               std::to_string(serial++) + suffix;
        FILE *fp = std::fopen(path.c_str(), "wb");
        if (fp != nullptr) {
            std::fwrite(content.data(), 1, content.size(), fp);
            std::fclose(fp);
        }
    }
    ~temp_text() { std::remove(path.c_str()); }
    temp_text(const temp_text &) = delete;
    temp_text &operator=(const temp_text &) = delete;
};

// A field of a built description.
struct field_spec {
    const char *name;
    int type;
    int length;
    const char *mask;
    int century;
};

// A description with text options and fields (NULL when none are given).
struct desc_spec {
    const char *delimiter = "";
    int titled = -1; // -1: as the driver's id says
    int quoted = 0;
    int escapes = 0;
    int blocked = 0;
    int encoding = 0;
    std::vector<field_spec> fields;
};

inline iff_desc *make_desc(const desc_spec &s, int id)
{
    iff_desc *d = iff_alloc();
    std::snprintf(d->text.delimiter, sizeof d->text.delimiter, "%s", s.delimiter);
    d->text.titled = s.titled >= 0 ? s.titled : (id == 15 || id == 17 || id == 13);
    d->text.quoted = s.quoted;
    d->text.escapes = s.escapes;
    d->text.blocked = s.blocked;
    d->encoding = s.encoding;
    for (const field_spec &f : s.fields) {
        iff_field *x = iff_add_field(d);
        x->name = f.name != nullptr ? strdup(f.name) : nullptr;
        x->type = f.type;
        x->length = f.length;
        x->mask = f.mask != nullptr ? strdup(f.mask) : nullptr;
        x->century = f.century;
    }
    return d;
}

// The text of a value: "-" for none, texts as they are, numbers and day
// numbers with %.10g, times with five decimals.
inline std::string value_text(const qz_value &v)
{
    char buf[64];
    switch (v.type) {
    case V_NONE:
        return "-";
    case V_STRING:
        return v.payload.s;
    case V_UINT8: case V_UINT16: case V_UINT32:
        std::snprintf(buf, sizeof buf, "%u", v.payload.u);
        return buf;
    case V_INT8: case V_INT16: case V_INT32:
        std::snprintf(buf, sizeof buf, "%d", v.payload.i);
        return buf;
    case V_TIME:
        std::snprintf(buf, sizeof buf, "T%.5f", v.payload.d);
        return buf;
    case V_DATE:
        std::snprintf(buf, sizeof buf, "D%.10g", v.payload.d);
        return buf;
    default:
        std::snprintf(buf, sizeof buf, "%.10g", v.payload.d);
        return buf;
    }
}

// What a source gave: field names and kinds, records (values joined by
// '|'), the failure message and errno of the last call, the description's
// QUOTED flag and delimiter after the open.
struct reading {
    bool opened = false;
    std::string names, kinds;
    std::vector<std::string> rows;
    std::string message;
    int error = 0;
    int quoted = 0;
    std::string delimiter;
};

inline reading read_all(int id, const std::string &path, iff_desc *desc, int map)
{
    reading out;
    char message[IMPORT_MESSAGE_SIZE] = "";
    iff_desc *d = desc;
    void *src = map ? text_open(id, path.c_str(), message, &d, nullptr)
                    : text_open_unmapped(id, path.c_str(), message, &d);
    if (src == nullptr) {
        out.message = message;
        if (d != desc)
            iff_free(d);
        return out;
    }
    out.opened = true;
    out.quoted = d->text.quoted;
    out.delimiter = d->text.delimiter;
    import_record *fields = text_fields(src);
    if (fields == nullptr) {
        out.message = message;
        return out;
    }
    for (int k = 0; k < fields->nf; k++) {
        out.names += (k ? "|" : "") + std::string(fields->slots[k].name);
        out.kinds += (k ? "|" : "") + std::to_string(fields->slots[k].kind);
    }
    for (;;) {
        errno = 0;
        import_record *row = text_next(src);
        if (row == nullptr) {
            out.error = errno;
            break;
        }
        std::string line;
        for (int k = 0; k < row->nf; k++)
            line += (k ? "|" : "") + value_text(row->slots[k].value);
        out.rows.push_back(line);
        if (out.rows.size() > 1000)
            break;
    }
    out.message = message;
    text_close(src);
    if (d != desc)
        iff_free(d);
    return out;
}

// The catalogue text of a message, formatted like the drivers do.
inline std::string msg(uint32_t id, long arg = 0)
{
    char buf[IMPORT_MESSAGE_SIZE];
    dmz_msg_printf(buf, id, arg);
    return buf;
}

} // namespace dmz_test
