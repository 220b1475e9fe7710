// autodmz: the automatic-detection driver (id 1): a file whose first bytes
// are the signature of a format the conversion kit reads (SAS data set
// sas7bdat, Stata 104 to 119, SAS transport version 8, an OLE2 compound
// file as Excel writes .xls) goes to that kit row alone, an Excel 2007
// workbook (.xlsx) is refused saying so; any other file is offered to every
// driver whose row takes part in detection, in registry order, keeping the
// one driver that accepts it. The slots forward to the driver taken.
#include "autodmz.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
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

// The bytes a signature is looked for in.
constexpr size_t SIGNATURE_BYTES = 65536;

enum { SIGNATURE_NONE = 0, SIGNATURE_XLSX = -1 };

// The kit row whose format the first bytes are the signature of, 0 for
// none, SIGNATURE_XLSX for an Excel 2007 workbook (a ZIP archive holding
// the workbook's "xl/" parts).
int signature_driver(const std::string &head)
{
    static const unsigned char sas7bdat[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                               0,    0xC2, 0xEA, 0x81, 0x60, 0xB3, 0x14, 0x11, 0xCF, 0xBD, 0x92,
                                               0x08, 0x00, 0x09, 0xC7, 0x31, 0x8C, 0x18, 0x1F, 0x10, 0x11};
    static const unsigned char ole2[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    auto starts = [&](const void *bytes, size_t n) { return head.size() >= n && memcmp(head.data(), bytes, n) == 0; };
    if (starts(sas7bdat, sizeof sas7bdat))
        return DMZ_ID_KIT_SAS;
    if (starts("<stata_dta>", 11))
        return DMZ_ID_KIT_STATA; // releases 117 to 119
    if (head.size() >= 4 && (unsigned char)head[0] >= 104 && (unsigned char)head[0] <= 115 &&
        (head[1] == 1 || head[1] == 2) && head[2] == 1 && head[3] == 0)
        return DMZ_ID_KIT_STATA; // releases 104 to 115: release, byte order, file type 1
    if (starts("HEADER RECORD*******LIBV8   HEADER RECORD!!!!!!!", 48))
        return DMZ_ID_KIT_SASTPT; // version 5 libraries are the SAS reader's own
    if (starts(ole2, sizeof ole2))
        return DMZ_ID_KIT_EXCEL;
    if (starts("PK\x03\x04", 4) && head.find("xl/") != std::string::npos)
        return SIGNATURE_XLSX;
    return SIGNATURE_NONE;
}

// The first bytes of a regular file (empty when it cannot be read).
std::string first_bytes(const char *source)
{
    std::string head;
    FILE *fp = source != nullptr ? dmz_open_regular(source) : nullptr;
    if (fp == nullptr)
        return head;
    head.resize(SIGNATURE_BYTES);
    head.resize(fread(head.data(), 1, head.size(), fp));
    fclose(fp);
    return head;
}

void *auto_open(const char *source, char *message, iff_desc **description, wad *window)
{
    auto *det = static_cast<detection *>(calloc(1, sizeof(detection)));
    if (det == nullptr) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        return nullptr;
    }
    import_driver *first = nullptr;
    void *first_source = nullptr;
    int by_signature = SIGNATURE_NONE;
    try {
        by_signature = signature_driver(first_bytes(source));
    } catch (const std::bad_alloc &) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        free(det);
        return nullptr;
    }
    if (by_signature == SIGNATURE_XLSX) {
        dmz_msg_printf(message, DMZ_MSG_XLSX, source);
        free(det);
        return nullptr;
    }
    if (by_signature != SIGNATURE_NONE) {
        import_driver *d = get_driver(by_signature);
        void *h = d != nullptr && d->open != nullptr ? d->open(source, message, description, window) : nullptr;
        if (h == nullptr) {
            free(det); // the driver's own words stand
            return nullptr;
        }
        det->source = h;
        det->ops = &d->ops;
        det->driver = d;
        return det;
    }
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

int32_t auto_weight_field(void *h)
{
    detection *det = of(h);
    return det->ops->weight_field != nullptr ? det->ops->weight_field(det->source) : -1;
}

int auto_level(void *h, int32_t field)
{
    detection *det = of(h);
    return det->ops->level != nullptr ? det->ops->level(det->source, field) : IMPORT_LEVEL_NONE;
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
    d->ops.weight_field = auto_weight_field;
    d->ops.level = auto_level;
}
