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
#include "qz_rec.h"

namespace fuzz_text {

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
    for (int pass = 0; pass < 2; pass++) {
        for (int n = 0; n < 2000; n++) {
            errno = 0;
            import_record *row = text_next(src);
            if (row == nullptr) {
                if (errno != 0) {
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
            out += "\n";
            for (int k = 0; k < row->nf; k++) {
                const qz_value &v = row->slots[k].value;
                if (v.type != V_NONE && v.type != row->slots[k].kind)
                    std::abort(); // a value has its field's kind
                char text[64];
                if (v.type == V_STRING)
                    out += v.payload.s;
                else if (v.type == V_NONE)
                    out += "-";
                else {
                    std::snprintf(text, sizeof text, "%d:%a", v.type,
                                  qz_value_is_int(v.type) ? (double)v.payload.i : v.payload.d);
                    out += text;
                }
                out += "|";
            }
        }
        if (!text_rewind(src))
            break;
        out += "\nrewound";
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
