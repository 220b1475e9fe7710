// qzddmz: the native data file driver (id 6): reads a data file of the
// current format (".qzd") as a source, for the tree test and automatic
// detection. The records come from the engine's record reader; category
// indexes are replaced by the values they stand for, and every text is
// copied into the driver's own buffers (callers may cut them in place).
//
// States: opened (file checked) -> fields read (data set attached) ->
// reading (counter advances) -> closed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "dmz_msg.h"
#include "filedmz.h"
#include "qz_data.h"
#include "qz_dataset.h"

namespace {

struct qzd_source {
    FILE *fp = nullptr;
    qzd *data = nullptr;
    long counter = 0;
    qz_row *row = nullptr;                // fields and records handed out
    std::vector<std::vector<char>> texts; // one text buffer per field
    std::vector<int32_t> kinds;           // each field's kind (callers may change the row's)
};

void source_free(qzd_source *s)
{
    if (s == nullptr)
        return;
    if (s->data != nullptr) {
        FILE *fp = qz_data_free(s->data);
        if (fp != nullptr && fp != s->fp)
            fclose(fp);
    }
    if (s->fp != nullptr)
        fclose(s->fp);
    qz_row_free(s->row);
    delete s;
}

void *qzd_open(const char *source, char *message, iff_desc **, wad *)
{
    if (!dmz_has_extension(source, ".qzd")) {
        dmz_msg_set(message, DMZ_MSG_NOT_THIS_TYPE);
        return nullptr;
    }
    auto *s = new (std::nothrow) qzd_source;
    if (s == nullptr) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        return nullptr;
    }
    s->fp = dmz_open_regular(source);
    if (s->fp == nullptr) {
        dmz_msg_printf(message, DMZ_MSG_ENGINE_OPEN, source);
        delete s;
        return nullptr;
    }
    if (qz_data_check_file(s->fp) != 0) {
        source_free(s);
        return nullptr;
    }
    return s;
}

void qzd_close(void *handle)
{
    source_free(static_cast<qzd_source *>(handle));
}

import_record *qzd_fields(void *handle)
{
    auto *s = static_cast<qzd_source *>(handle);
    s->counter = 0;
    long block = 0;
    int32_t nf = 0;
    errno = 0;
    rewind(s->fp);
    if (s->data == nullptr) {
        if (qz_data_read_header(s->fp, &block) != 0 || fseek(s->fp, block, SEEK_SET) != 0 ||
            (s->data = qz_data_read_block(s->fp)) == nullptr)
            goto fail;
        rewind(s->fp);
        if (qz_data_attach_file(s->data, s->fp) < 0)
            goto fail;
    }
    nf = qz_dataset_nf(s->data);
    if (nf <= 0 || qz_data_read(s->data, 0) == nullptr)
        goto fail;
    if (s->row == nullptr) {
        s->row = qz_row_create(nf);
        if (s->row == nullptr)
            goto fail;
        s->texts.resize((size_t)nf);
        s->kinds.resize((size_t)nf);
        for (int32_t k = 0; k < nf; k++) {
            int32_t kind = qz_dataset_field_kind(s->data, k);
            // Continuous fields are held as reals.
            s->kinds[(size_t)k] = qz_dataset_field_ncat(s->data, k) == 0 && kind != V_FLOAT ? V_DOUBLE : kind;
        }
    }
    for (int32_t k = 0; k < nf; k++) {
        s->row->slots[k].name = qz_dataset_field_name(s->data, k);
        s->row->slots[k].kind = s->kinds[(size_t)k];
        s->row->slots[k].spare = qz_dataset_field_max_len(s->data, k);
    }
    s->row->weight = 1.0;
    return s->row;
fail:
    if (errno == 0)
        errno = EIO;
    {
        int err = errno;
        qzd_close(s);
        errno = err;
    }
    return nullptr;
}

import_record *qzd_next(void *handle)
{
    auto *s = static_cast<qzd_source *>(handle);
    errno = 0;
    if (s->data == nullptr || s->row == nullptr) {
        errno = EIO;
        return nullptr;
    }
    if (s->counter >= qz_dataset_nrec(s->data))
        return nullptr;
    qz_row *in = qz_data_read(s->data, s->counter);
    if (in == nullptr) {
        if (errno == 0)
            errno = EIO;
        return nullptr;
    }
    s->counter++;
    for (int32_t k = 0; k < qz_dataset_nf(s->data); k++) {
        const qz_value *v = qz_data_value(s->data, k, &in->slots[k].value);
        qz_value &out = s->row->slots[k].value;
        out = qz_value{};
        if (v == nullptr || v->type == V_NONE)
            continue;
        out = *v;
        out.count = 0;
        int32_t kind = s->kinds[(size_t)k];
        if (v->type == V_STRING) {
            const char *text = v->payload.s != nullptr ? v->payload.s : "";
            std::vector<char> &buf = s->texts[(size_t)k];
            size_t n = strlen(text);
            buf.assign(text, text + n + 1);
            out.payload.s = buf.data();
        } else if ((v->type == V_FLOAT || v->type == V_DOUBLE) &&
                   (kind == V_FLOAT || kind == V_DOUBLE)) {
            out.type = kind;
        }
        if (out.type != kind) {
            errno = EINVAL; // a value of another kind than its field: a corrupt file
            return nullptr;
        }
    }
    s->row->weight = 1.0;
    return s->row;
}

int qzd_rewind(void *handle)
{
    static_cast<qzd_source *>(handle)->counter = 0;
    return 1;
}

} // namespace

void dmz_plug_qzd(import_driver *d)
{
    d->open = qzd_open;
    d->ops.fields = qzd_fields;
    d->ops.next = qzd_next;
    d->ops.rewind = qzd_rewind;
    d->ops.close = qzd_close;
}
