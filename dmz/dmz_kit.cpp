// dmz_kit: the ten drivers that read statistics and spreadsheet files
// through the conversion kit (platform/statkit), two of which (SAS data
// sets and Excel work sheets) also write exports through it. Each row's
// plug function sets its own open (and, for the two export rows, its own
// create) bound to the row's kit format code; everything else is shared.
//
// Kit kinds and value kinds: number <-> V_DOUBLE, text <-> V_STRING, date
// <-> V_DATE (the engine's day number; the kit counts days from
// 30 Dec 1899, the engine's day 2415019).
//
// Handle (reading and writing): the kit context, its format code, the
// number of variables, the record with the field names it owns, the
// caller's message buffer, the number of observations known at open.
//
// States: opened (context holds the input) -> fields made (variables
// selected, reading begun) -> records read -> closed (context freed).
// Writing: created (output defined and open) -> records written ->
// finished (output closed, context freed).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dmz_msg.h"
#include "dmz_names.h"
#include "filedmz.h"
#include "massert.h"
#include "qz_row.h"
#include "statkit.h"

namespace {

enum : uint32_t {
    MSG_OPEN = DMZ_MSG_READ_OPEN, // %s: the file name
    MSG_FIELDS = 0x16000005u, // %s %s: the file name and the kit's text
};

// The engine's day number of the kit's day 0 (30 Dec 1899).
const double KIT_DAY0 = 2415019.0;

const char SOURCE_FILE[] = "dmz/stattran";

struct kit {
    int ctx = -1;
    int format = 0;
    int nvars = 0;
    long nobs = 0;
    char *message = nullptr;
    std::string source;
    qz_row *row = nullptr;
    std::vector<std::string> names; // the items' names
    std::vector<std::string> texts; // the items' text values (writable)
};

void kit_free(kit *h)
{
    if (h == nullptr)
        return;
    qz_row_free(h->row);
    if (h->ctx > 0) {
        st_close(h->ctx);
        st_context_free(h->ctx);
    }
    delete h;
}

// message: the text of id with the file name (and the kit's text for
// MSG_FIELDS); for MSG_OPEN the kit's text follows on a second line, so a
// refusal does not read as a missing file.
void kit_message(char *message, uint32_t id, const std::string &source, const char *kit_text)
{
    if (message == nullptr)
        return;
    if (id == MSG_FIELDS) {
        dmz_msg_printf(message, id, source.c_str(), kit_text != nullptr ? kit_text : "");
        return;
    }
    dmz_msg_printf(message, id, source.c_str());
    if (kit_text != nullptr && kit_text[0] != '\0') {
        size_t n = strlen(message);
        snprintf(message + n, IMPORT_MESSAGE_SIZE - n, "\n%s", kit_text);
    }
}

void *kit_open(int format, const char *source, char *message)
{
    std::string name = source != nullptr ? source : "";
    int ctx = st_context_new();
    if (ctx <= 0) {
        kit_message(message, MSG_OPEN, name, "Out of memory");
        return nullptr;
    }
    if (st_open_input(ctx, format, name.c_str()) < 0) {
        kit_message(message, MSG_OPEN, name, st_error_text(ctx));
        st_context_free(ctx);
        return nullptr;
    }
    auto *h = new (std::nothrow) kit;
    if (h == nullptr) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        st_context_free(ctx);
        return nullptr;
    }
    h->ctx = ctx;
    h->format = format;
    h->message = message;
    h->source = name;
    h->nvars = st_field_count(ctx);
    if (h->nvars <= 0) {
        kit_message(message, MSG_FIELDS, name, st_error_text(ctx));
        kit_free(h);
        return nullptr;
    }
    long n = st_record_count(ctx);
    h->nobs = n < 1 ? 0 : n;
    return h;
}

template <int FORMAT>
void *kit_open_as(const char *source, char *message, iff_desc **, wad *)
{
    return kit_open(FORMAT, source, message);
}

void kit_close(void *handle)
{
    kit_free(static_cast<kit *>(handle));
}

import_record *kit_fields(void *handle)
{
    auto *h = static_cast<kit *>(handle);
    if (h->row == nullptr) {
        try {
            h->names.assign((size_t)h->nvars, std::string());
            h->texts.assign((size_t)h->nvars, std::string());
        } catch (...) {
            h->row = nullptr;
        }
        h->row = h->names.size() == (size_t)h->nvars ? qz_row_create(h->nvars) : nullptr;
        if (h->row == nullptr) {
            dmz_msg_set(h->message, DMZ_MSG_NO_MEMORY);
            kit_close(h);
            errno = ENOMEM;
            return nullptr;
        }
    }
    dmz_name_set names;
    for (int k = 0; k < h->nvars; k++) {
        const char *name = st_field_name(h->ctx, k);
        if (name == nullptr || name[0] == '\0') {
            kit_message(h->message, MSG_FIELDS, "", "");
            kit_close(h);
            errno = EIO;
            return nullptr;
        }
        h->names[(size_t)k] = names.take(name);
        qz_row_slot &s = h->row->slots[k];
        s.name = h->names[(size_t)k].c_str();
        switch (st_field_type(h->ctx, k)) {
        case ST_ITYPE_NUMBER:
            s.kind = V_DOUBLE;
            break;
        case ST_ITYPE_STRING:
            s.kind = V_STRING;
            break;
        case ST_ITYPE_DATE:
            s.kind = V_DATE;
            break;
        default:
            kit_close(h);
            errno = EIO;
            return nullptr;
        }
        s.spare = 0;
        s.value = qz_value{};
    }
    for (int k = 0; k < h->nvars; k++)
        st_select_field(h->ctx, k, 1);
    if (st_begin_read(h->ctx) != 0) {
        kit_message(h->message, MSG_FIELDS, h->source, st_error_text(h->ctx));
        kit_close(h);
        errno = EIO;
        return nullptr;
    }
    h->row->weight = 1.0;
    return h->row;
}

import_record *kit_next(void *handle)
{
    auto *h = static_cast<kit *>(handle);
    errno = 0;
    if (h->row == nullptr) {
        errno = EIO;
        return nullptr;
    }
    int rc = st_read_record(h->ctx);
    if (rc != 0) {
        // The kit tells the end (1) from a failure (negative): a file that
        // breaks off is a failure, not a shorter data set.
        if (rc < 0) {
            kit_message(h->message, MSG_FIELDS, h->source, st_error_text(h->ctx));
            errno = EIO;
        }
        return nullptr;
    }
    for (int k = 0; k < h->nvars; k++) {
        qz_row_slot &s = h->row->slots[k];
        qz_value &out = s.value;
        out = qz_value{};
        const void *value = nullptr;
        int kind = 0;
        if (st_get_value(h->ctx, k, &value, &kind) != 0 || value == nullptr)
            continue;
        switch (s.kind) {
        case V_DOUBLE:
            if (kind != ST_ITYPE_NUMBER)
                massert_report("fld_type == ST_ITYPE_NUMBER", SOURCE_FILE, __LINE__);
            out.type = V_DOUBLE;
            out.payload.d = *static_cast<const double *>(value);
            break;
        case V_STRING: {
            if (kind != ST_ITYPE_STRING)
                massert_report("fld_type == ST_ITYPE_STRING", SOURCE_FILE, __LINE__);
            const char *text = static_cast<const char *>(value);
            if (text[0] == '\0')
                break;
            std::string &buf = h->texts[(size_t)k];
            buf.assign(text);
            out.type = V_STRING;
            out.payload.s = buf.data();
            break;
        }
        case V_DATE: {
            if (kind != ST_ITYPE_DATE)
                massert_report("fld_type == ST_ITYPE_DATE", SOURCE_FILE, __LINE__);
            int month = 0, day = 0, year = 0;
            st_date_parts(*static_cast<const double *>(value), &month, &day, &year);
            out.type = V_DATE;
            out.payload.d = (double)qz_ymd_to_day(year + 1900, month, day);
            break;
        }
        default:
            break;
        }
    }
    h->row->weight = 1.0;
    return h->row;
}

long kit_count(void *handle)
{
    return static_cast<kit *>(handle)->nobs;
}

// --- Export ----------------------------------------------------------------

int kit_kind(int32_t type)
{
    switch (type) {
    case V_NONE:
    case V_STRING:
        return ST_ITYPE_STRING;
    case V_UINT8:
    case V_UINT16:
    case V_UINT32:
    case V_INT8:
    case V_INT16:
    case V_INT32:
    case V_FLOAT:
    case V_DOUBLE:
    case V_TIME:
        return ST_ITYPE_NUMBER;
    case V_DATE:
        return ST_ITYPE_DATE;
    default:
        massert_report("FALSE", SOURCE_FILE, __LINE__);
        return 0;
    }
}

int kit_decimals(int32_t type)
{
    return type == V_FLOAT || type == V_TIME ? 8 : type == V_DOUBLE ? 15 : 0;
}

void *kit_create(int format, const char *target, const import_record *templ)
{
    if (target == nullptr || templ == nullptr || templ->nf <= 0)
        return nullptr;
    int ctx = st_context_new();
    if (ctx <= 0)
        return nullptr;
    auto *h = new (std::nothrow) kit;
    if (h == nullptr) {
        st_context_free(ctx);
        return nullptr;
    }
    h->ctx = ctx;
    h->format = format;
    h->nvars = templ->nf;
    bool ok = st_define_output(ctx, templ->nf) == 0;
    for (int32_t k = 0; k < templ->nf && ok; k++) {
        const qz_row_slot &s = templ->slots[k];
        int width = s.spare < 0 ? 0 : s.spare > 255 ? 255 : s.spare;
        ok = st_define_field(ctx, k, s.name != nullptr ? s.name : "", kit_kind(s.kind), width,
                             kit_decimals(s.kind)) == 0;
    }
    if (ok)
        ok = st_open_output(ctx, format, target) == 0;
    if (!ok) {
        errno = EIO;
        kit_free(h);
        return nullptr;
    }
    return h;
}

template <int FORMAT>
void *kit_create_as(const char *target, const import_record *templ)
{
    return kit_create(FORMAT, target, templ);
}

int kit_write(void *writer, const import_record *row)
{
    auto *h = static_cast<kit *>(writer);
    if (h == nullptr || row == nullptr)
        return -1;
    int32_t nf = row->nf < h->nvars ? row->nf : h->nvars;
    for (int32_t k = 0; k < nf; k++) {
        const qz_value &v = row->slots[k].value;
        double x = 0;
        switch (v.type) {
        case V_NONE:
            st_set_text(h->ctx, k, "");
            st_set_missing(h->ctx, k);
            break;
        case V_UINT8:
        case V_UINT16:
        case V_UINT32:
            x = (double)v.payload.u;
            st_set_number(h->ctx, k, &x);
            break;
        case V_INT8:
        case V_INT16:
        case V_INT32:
            x = (double)v.payload.i;
            st_set_number(h->ctx, k, &x);
            break;
        case V_FLOAT:
        case V_DOUBLE:
        case V_TIME:
            st_set_number(h->ctx, k, &v.payload.d);
            break;
        case V_STRING:
            st_set_text(h->ctx, k, v.payload.s != nullptr ? v.payload.s : "");
            break;
        case V_DATE:
            x = v.payload.d - KIT_DAY0;
            st_set_number(h->ctx, k, &x);
            break;
        default:
            massert_report("FALSE", SOURCE_FILE, __LINE__);
            st_set_missing(h->ctx, k);
            break;
        }
    }
    if (st_write_record(h->ctx) != 0) {
        errno = EIO;
        return -1;
    }
    return 1;
}

// Closes the output; negative when the kit could not complete the file
// (it is then removed), so a cut or broken export is never taken as done.
int kit_finish(void *writer)
{
    auto *h = static_cast<kit *>(writer);
    if (h == nullptr)
        return 1;
    int rc = st_close(h->ctx);
    if (rc != 0)
        errno = EIO;
    kit_free(h);
    return rc == 0 ? 0 : -1;
}

int kit_labelled(void *handle, int32_t field)
{
    auto *h = static_cast<kit *>(handle);
    return h != nullptr && field >= 0 && field < h->nvars ? st_field_labelled(h->ctx, field) : 0;
}

int kit_code(void *handle, int32_t field, const char *value, double *code)
{
    auto *h = static_cast<kit *>(handle);
    return h != nullptr && field >= 0 && field < h->nvars ? st_field_code(h->ctx, field, value, code) : 0;
}

int32_t kit_weight_field(void *handle)
{
    auto *h = static_cast<kit *>(handle);
    return h != nullptr ? st_weight_field(h->ctx) : -1;
}

int kit_level(void *handle, int32_t field)
{
    auto *h = static_cast<kit *>(handle);
    if (h == nullptr || field < 0 || field >= h->nvars)
        return IMPORT_LEVEL_NONE;
    switch (st_field_measure(h->ctx, field)) {
    case ST_MEASURE_NOMINAL:
        return IMPORT_LEVEL_NOMINAL;
    case ST_MEASURE_ORDINAL:
        return IMPORT_LEVEL_ORDINAL;
    case ST_MEASURE_SCALE:
        return IMPORT_LEVEL_SCALE;
    default:
        return IMPORT_LEVEL_UNKNOWN;
    }
}

void plug_reading(import_driver *d)
{
    d->ops.labelled = kit_labelled;
    d->ops.code = kit_code;
    d->ops.weight_field = kit_weight_field;
    d->ops.level = kit_level;
    d->ops.fields = kit_fields;
    d->ops.next = kit_next;
    d->ops.close = kit_close;
    d->ops.count = kit_count;
}

template <int FORMAT>
void plug_writing(import_driver *d)
{
    d->ops.create = kit_create_as<FORMAT>;
    d->ops.write = kit_write;
    d->ops.finish = kit_finish;
}

} // namespace

void dmz_plug_kit_sas(import_driver *d)
{
    d->open = kit_open_as<ST_FORMAT_SAS>;
    plug_reading(d);
    plug_writing<ST_FORMAT_SAS>(d);
}

void dmz_plug_kit_sastpt(import_driver *d)
{
    d->open = kit_open_as<ST_FORMAT_SAS_TRANSPORT>;
    plug_reading(d);
}

// An SPSS system file begins with "$FL2" (uncompressed or bytecode
// compressed) or "$FL3" (zlib compressed). Only such a file is opened, so
// that automatic detection offers it any file: another is refused at
// once, without the kit.
void *kit_open_spss(const char *source, char *message, iff_desc **description, wad *window)
{
    char magic[4] = {};
    FILE *fp = source != nullptr ? fopen(source, "rb") : nullptr;
    size_t got = fp != nullptr ? fread(magic, 1, sizeof magic, fp) : 0;
    if (fp != nullptr)
        fclose(fp);
    if (got == sizeof magic && memcmp(magic, "$FL2", 4) != 0 && memcmp(magic, "$FL3", 4) != 0) {
        kit_message(message, MSG_OPEN, source, "not an SPSS system file");
        return nullptr;
    }
    return kit_open_as<ST_FORMAT_SPSS>(source, message, description, window);
}

void dmz_plug_kit_spss(import_driver *d)
{
    d->open = kit_open_spss;
    plug_reading(d);
}

void dmz_plug_kit_gauss(import_driver *d)
{
    d->open = kit_open_as<ST_FORMAT_GAUSS>;
    plug_reading(d);
}

void dmz_plug_kit_excel(import_driver *d)
{
    d->open = kit_open_as<ST_FORMAT_EXCEL>;
    plug_reading(d);
    plug_writing<ST_FORMAT_EXCEL>(d);
}

void dmz_plug_kit_lotus(import_driver *d)
{
    d->open = kit_open_as<ST_FORMAT_LOTUS>;
    plug_reading(d);
}

void dmz_plug_kit_quattro(import_driver *d)
{
    d->open = kit_open_as<ST_FORMAT_QUATTRO>;
    plug_reading(d);
}

void dmz_plug_kit_splus(import_driver *d)
{
    d->open = kit_open_as<ST_FORMAT_SPLUS>;
    plug_reading(d);
}

void dmz_plug_kit_stata(import_driver *d)
{
    d->open = kit_open_as<ST_FORMAT_STATA>;
    plug_reading(d);
}

void dmz_plug_kit_systat(import_driver *d)
{
    d->open = kit_open_as<ST_FORMAT_SYSTAT>;
    plug_reading(d);
}
