// iffdmz: the import-description driver (id 0): reads a description,
// works out the data file, opens it through the described driver, and
// passes that driver's records through with the description's field
// settings applied (IGNORE leaves a field out, ROUND rounds numbers,
// TARGETLENGTH cuts texts). It hands sampling, target and inherit-from
// settings back to the caller through the description address, and at
// close deletes the data and description files when the description asks
// (guarded: see dmz_delete_described_file).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "dmz_msg.h"
#include "filedmz.h"
#include "iff.h"
#include "qz_row.h"
#include "qz_value.h"

namespace {

// One open description-driven source, wrapped round the driver that really reads the data.
// iff_open builds it, the other entry points take it as their handle and forward to inner, and
// iff_close or a failing iff_fields destroys it.
struct iff_source {
    import_driver *inner = nullptr;
    void *inner_handle = nullptr;
    iff_desc *desc = nullptr;
    // True only when the description was read here from an .iff file; a description passed in by
    // the caller stays the caller's to free.
    bool owns_desc = false;
    // The caller's message buffer, kept so that iff_fields can still report a mismatch; it must
    // outlive the open call.
    char *message = nullptr;
    wad *window = nullptr;
    // Field indexes, collected once at open so that iff_next visits only the fields that need work
    // instead of testing every field of every record.
    std::vector<int32_t> ignored, rounded, cut;
    char *iff_path = nullptr; // kept only when the description asks for its deletion
};

// Releases the wrapper only. The inner source is not closed here, so every path that has opened it
// must close it first.
void source_free(iff_source *s)
{
    if (s == nullptr)
        return;
    if (s->owns_desc)
        iff_free(s->desc);
    free(s->iff_path);
    delete s;
}

// The data file name of a kind-0 source from the description, or "" when
// none can be made.
std::string data_file_name(const iff_desc *desc, const char *iff_path)
{
    if (desc->source_kind == IFF_SOURCE_FROMIFF) {
        if (iff_path == nullptr)
            return std::string(); // a description in memory has no name to derive from
        std::string n = iff_path;
        if (n.size() < 3)
            return std::string();
        // Dropping three characters keeps the point: "data.iff" with source text "csv" gives
        // "data." and then "data.csv".
        return n.substr(0, n.size() - 3) + (desc->source_text != nullptr ? desc->source_text : "");
    }
    if (desc->source_kind == IFF_SOURCE_NAME && desc->source_text != nullptr)
        return desc->source_text;
    return std::string();
}

char *copy_text(const char *text)
{
    return text != nullptr ? strdup(text) : nullptr;
}

// Returns a handle, or null with everything acquired here released. A source ending in .iff is
// read as a description file; with any other source the caller must supply a description through
// the address.
void *iff_open(const char *source, char *message, iff_desc **description, wad *window)
{
    bool given = source != nullptr && source[0] != '\0';
    iff_desc *desc = nullptr;
    bool owns = false;
    const char *iff_path = nullptr;
    if (given && dmz_has_extension(source, ".iff")) {
        FILE *fp = dmz_open_regular(source);
        if (fp == nullptr) {
            dmz_msg_printf(message, DMZ_MSG_IFF_OPEN, source);
            return nullptr;
        }
        // A description file and a description already in memory exclude each other, so the open
        // is refused rather than one silently winning.
        if (description != nullptr && *description != nullptr) {
            fclose(fp);
            return nullptr;
        }
        desc = iff_read(fp, message);
        fclose(fp);
        if (desc == nullptr)
            return nullptr;
        owns = true;
        iff_path = source;
    } else {
        if (description == nullptr || *description == nullptr)
            return nullptr;
        desc = *description;
    }

    // These are declared ahead of the first goto because C++ forbids jumping over an initialised
    // variable into its scope.
    iff_source *s = nullptr;
    std::string name;
    import_driver *inner = nullptr;
    void *inner_handle = nullptr;
    const char *file = nullptr;
    bool want_back;

    if (desc->format == DMZ_ID_AUTO) {
        dmz_msg_set(message, DMZ_MSG_IFF_AUTO);
        goto fail;
    }
    // A description read through a description would read itself again
    // without end: its source is always another driver's.
    if (driver_is_kind(desc->format, IMPORT_KIND_DESCRIPTION)) {
        dmz_msg_set(message, DMZ_MSG_IFF_SELF);
        goto fail;
    }
    s = new (std::nothrow) iff_source;
    if (s == nullptr) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        goto fail;
    }
    s->desc = desc;
    s->owns_desc = owns;
    // From here the wrapper owns the description. Clearing the flag keeps the fail path from
    // freeing it twice, once directly and once through source_free.
    owns = false;
    s->window = window;
    if (desc->delete_iff && iff_path != nullptr && (s->iff_path = strdup(iff_path)) == nullptr) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        goto fail;
    }
    // An explicit file name in the description wins; a name is worked out only when a file driver
    // would otherwise have none.
    if (driver_is_kind(desc->format, IMPORT_KIND_FILE) &&
        (desc->file_name == nullptr || desc->file_name[0] == '\0')) {
        name = data_file_name(desc, iff_path);
        if (name.empty())
            goto fail; // the default message of open_source stands
        char *copy = strdup(name.c_str());
        if (copy == nullptr) {
            dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
            goto fail;
        }
        // The derived name is stored in the description, so the open below and a later deletion in
        // iff_close use the same name.
        free(desc->file_name);
        desc->file_name = copy;
    }
    file = desc->file_name;
    if (!open_source(file, desc->format, message, &s->desc, &inner, &inner_handle, window))
        goto fail;
    // open_source received the address of the pointer, so it is read again before the field
    // settings are used.
    desc = s->desc;
    s->inner = inner;
    s->inner_handle = inner_handle;

    for (int32_t i = 0; i < desc->nfields; i++) {
        const iff_field &f = desc->fields[i];
        if (f.ignore)
            s->ignored.push_back(i);
        // A rounding value of 0.0 means no rounding, just as a target length of zero or less means
        // no cut.
        if (f.round != 0.0)
            s->rounded.push_back(i);
        if (f.target_length > 0)
            s->cut.push_back(i);
    }
    if (desc->nfields > 0 && (int32_t)s->ignored.size() == desc->nfields) {
        dmz_msg_set(message, DMZ_MSG_IFF_ALL_IGNORED);
        // The inner source is open by now and source_free does not close it, so failures from here
        // on close it by hand.
        inner->ops.close(inner_handle);
        goto fail;
    }
    s->message = message;

    want_back = desc->sample_kind != IFF_SAMPLE_NONE ||
                (desc->target != nullptr && desc->target[0] != '\0') ||
                (desc->inherit_from != nullptr && desc->inherit_from[0] != '\0');
    if (want_back && description != nullptr) {
        // A caller without a description gets a fresh one to carry the settings back, and it then
        // belongs to the caller.
        if (*description == nullptr)
            *description = iff_alloc();
        iff_desc *back = *description;
        if (back == nullptr) {
            dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
            inner->ops.close(inner_handle);
            goto fail;
        }
        // When the caller's own description is in use it already holds these settings, and freeing
        // its texts would destroy what is about to be copied.
        if (back != desc) {
            back->sample_kind = desc->sample_kind;
            back->sample_value = desc->sample_value;
            free(back->target);
            free(back->inherit_from);
            back->target = copy_text(desc->target);
            back->inherit_from = copy_text(desc->inherit_from);
        }
    }
    return s;

fail:
    // At most one of these two calls frees the description: owns is still true only if the wrapper
    // never took it over.
    if (owns)
        iff_free(desc);
    source_free(s);
    return nullptr;
}

// Frees the handle after the inner source was closed (or closed itself).
void drop(iff_source *s)
{
    source_free(s);
}

// Checks the inner field list against the description by count, then by name in order. On null the
// handle is already gone and must not be closed again; errno tells why.
import_record *iff_fields(void *handle)
{
    auto *s = static_cast<iff_source *>(handle);
    import_record *list = s->inner->ops.fields(s->inner_handle);
    if (list == nullptr) {
        // Saved before the cleanup, which may change errno; a failure that left it at zero is
        // reported as EIO.
        int err = errno;
        drop(s); // the inner driver closed its own source
        errno = err != 0 ? err : EIO;
        return nullptr;
    }
    const iff_desc *desc = s->desc;
    int err = 0;
    if (desc->nfields != list->nf) {
        dmz_msg_set(s->message, DMZ_MSG_IFF_FIELD_COUNT);
        err = EINVAL;
    } else if (list->nf <= 0) {
        err = EINVAL; // nothing to import
    } else {
        for (int32_t i = 0; i < list->nf; i++) {
            // A missing name counts as an empty one, so two unnamed fields match.
            const char *want = desc->fields[i].name != nullptr ? desc->fields[i].name : "";
            const char *have = list->slots[i].name != nullptr ? list->slots[i].name : "";
            if (strcmp(want, have) != 0) {
                dmz_msg_printf(s->message, DMZ_MSG_IFF_NAME_MISMATCH, have);
                err = EINVAL;
                break;
            }
        }
    }
    if (err != 0) {
        s->inner->ops.close(s->inner_handle);
        drop(s);
        errno = err;
        return nullptr;
    }
    // Kind 0 marks a field as left out; its slot remains, so the indexes of later fields do not
    // shift.
    for (int32_t i : s->ignored)
        list->slots[i].kind = 0;
    return list;
}

// Changes the inner driver's record in place. A null is passed on with errno as the inner driver
// left it.
import_record *iff_next(void *handle)
{
    auto *s = static_cast<iff_source *>(handle);
    import_record *r = s->inner->ops.next(s->inner_handle);
    if (r == nullptr)
        return nullptr;
    for (int32_t i : s->ignored)
        if (i < r->nf)
            r->slots[i].kind = 0;
    // Values without content are skipped, so a missing number stays missing instead of being
    // rounded.
    for (int32_t i : s->rounded)
        if (i < r->nf && r->slots[i].value.type != V_NONE)
            qz_value_round(&r->slots[i].value, s->desc->fields[i].round);
    for (int32_t i : s->cut) {
        if (i >= r->nf)
            continue;
        qz_value &v = r->slots[i].value;
        if (v.type == V_STRING && v.payload.s != nullptr)
            qz_value_truncate(&v, (size_t)s->desc->fields[i].target_length);
    }
    return r;
}

// The wrapper keeps no position of its own, so seeking and rewinding are purely the inner
// driver's; 0 is the answer when it lacks the function.
int iff_seek(void *handle, long record)
{
    auto *s = static_cast<iff_source *>(handle);
    return s->inner->ops.seek != nullptr ? s->inner->ops.seek(s->inner_handle, record) : 0;
}

int iff_rewind(void *handle)
{
    auto *s = static_cast<iff_source *>(handle);
    return s->inner->ops.rewind != nullptr ? s->inner->ops.rewind(s->inner_handle) : 0;
}

long iff_count(void *handle)
{
    auto *s = static_cast<iff_source *>(handle);
    return s->inner->ops.count != nullptr ? s->inner->ops.count(s->inner_handle) : 0;
}

int iff_labelled(void *handle, int32_t field)
{
    auto *s = static_cast<iff_source *>(handle);
    return s->inner->ops.labelled != nullptr ? s->inner->ops.labelled(s->inner_handle, field) : 0;
}

int iff_code(void *handle, int32_t field, const char *value, double *code)
{
    auto *s = static_cast<iff_source *>(handle);
    return s->inner->ops.code != nullptr ? s->inner->ops.code(s->inner_handle, field, value, code) : 0;
}

// The described source's weight, unless the description leaves it out.
int32_t iff_weight_field(void *handle)
{
    auto *s = static_cast<iff_source *>(handle);
    const int32_t f = s->inner->ops.weight_field != nullptr ? s->inner->ops.weight_field(s->inner_handle) : -1;
    // With field 2 ignored, an inner weight field of 2 becomes -1. An inner -1 is never in the
    // list and passes through unchanged.
    return std::find(s->ignored.begin(), s->ignored.end(), f) != s->ignored.end() ? -1 : f;
}

int iff_level(void *handle, int32_t field)
{
    auto *s = static_cast<iff_source *>(handle);
    return s->inner->ops.level != nullptr ? s->inner->ops.level(s->inner_handle, field) : IMPORT_LEVEL_NONE;
}

void iff_close(void *handle)
{
    auto *s = static_cast<iff_source *>(handle);
    if (s == nullptr)
        return;
    // The inner source is closed before its file is deleted, and the wrapper is dropped last
    // because the paths used below hang on it.
    s->inner->ops.close(s->inner_handle);
    const iff_desc *desc = s->desc;
    // Data is deleted only for a file driver with a name; for other kinds the description's file
    // name is left alone.
    if (desc->delete_data && s->inner->kind == IMPORT_KIND_FILE && desc->file_name != nullptr &&
        desc->file_name[0] != '\0')
        dmz_delete_described_file(s->window, desc->file_name);
    if (desc->delete_iff && s->iff_path != nullptr)
        dmz_delete_described_file(s->window, s->iff_path);
    drop(s);
}

} // namespace

// Fills every optional entry too, so callers get a neutral answer even where the inner driver has
// no such function.
void dmz_plug_iff(import_driver *d)
{
    d->open = iff_open;
    d->ops.fields = iff_fields;
    d->ops.next = iff_next;
    d->ops.seek = iff_seek;
    d->ops.rewind = iff_rewind;
    d->ops.count = iff_count;
    d->ops.close = iff_close;
    d->ops.labelled = iff_labelled;
    d->ops.code = iff_code;
    d->ops.weight_field = iff_weight_field;
    d->ops.level = iff_level;
}
