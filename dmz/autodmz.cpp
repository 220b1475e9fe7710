// autodmz: the automatic-detection driver (id 1): offers a file to every
// driver whose row takes part in detection, in registry order, keeps the
// one driver that accepts it, and forwards its reading slots to it.
#include "autodmz.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dmz_msg.h"
#include "filedmz.h"

namespace {

struct detection {
    void *source;           // the accepting driver's handle
    const import_ops *ops;  // its slots
    import_driver *driver;  // its record
};

detection *of(void *h) { return static_cast<detection *>(h); }

void *auto_open(const char *source, char *message, iff_desc **description, wad *window)
{
    auto *det = static_cast<detection *>(calloc(1, sizeof(detection)));
    if (det == nullptr) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        return nullptr;
    }
    import_driver *first = nullptr;
    void *first_source = nullptr;
    for (int i = 0; i < NUM_IMPORTS; i++) {
        import_driver *d = get_driver(dmz_rows[i].id);
        if (d == nullptr || d->autodetect != 1 || d->open == nullptr)
            continue;
        void *h = d->open(source, message, description, window);
        if (h == nullptr)
            continue;
        if (first == nullptr) {
            first = d;
            first_source = h;
            continue;
        }
        // A second driver accepts the file too: it is ambiguous.
        d->ops.close(h);
        first->ops.close(first_source);
        std::string text = std::string(dmz_text(DMZ_MSG_NOT_RECOGNISED)) + "\n(" + d->name +
                           " | " + first->name + ")";
        if (message != nullptr)
            snprintf(message, IMPORT_MESSAGE_SIZE, "%s", text.c_str());
        free(det);
        return nullptr;
    }
    if (first == nullptr) {
        dmz_msg_set(message, DMZ_MSG_NOT_RECOGNISED);
        free(det);
        return nullptr;
    }
    det->source = first_source;
    det->ops = &first->ops;
    det->driver = first;
    return det;
}

import_record *auto_fields(void *h)
{
    detection *det = of(h);
    import_record *r = det->ops->fields(det->source);
    if (r == nullptr) {
        // The chosen driver closed its own source: the detection handle goes too.
        free(det);
    }
    return r;
}

import_record *auto_next(void *h)
{
    return of(h)->ops->next(of(h)->source);
}

int auto_seek(void *h, long record)
{
    detection *det = of(h);
    return det->ops->seek != nullptr ? det->ops->seek(det->source, record) : 0;
}

int auto_rewind(void *h)
{
    detection *det = of(h);
    return det->ops->rewind != nullptr ? det->ops->rewind(det->source) : 0;
}

int auto_labelled(void *h, int32_t field)
{
    detection *det = of(h);
    return det->ops->labelled != nullptr ? det->ops->labelled(det->source, field) : 0;
}

int auto_code(void *h, int32_t field, const char *value, double *code)
{
    detection *det = of(h);
    return det->ops->code != nullptr ? det->ops->code(det->source, field, value, code) : 0;
}

void auto_close(void *h)
{
    detection *det = of(h);
    if (det == nullptr)
        return;
    det->ops->close(det->source);
    free(det);
}

} // namespace

void autodetect_unwrap(void *handle, import_driver **driver, void **source)
{
    detection *det = of(handle);
    if (det == nullptr)
        return;
    if (driver != nullptr)
        *driver = det->driver;
    if (source != nullptr)
        *source = det->source;
    free(det);
}

void dmz_plug_auto(import_driver *d)
{
    d->open = auto_open;
    d->ops.fields = auto_fields;
    d->ops.next = auto_next;
    d->ops.seek = auto_seek;
    d->ops.rewind = auto_rewind;
    d->ops.close = auto_close;
    d->ops.labelled = auto_labelled;
    d->ops.code = auto_code;
}
