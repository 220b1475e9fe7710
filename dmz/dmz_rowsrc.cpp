// dmz_rowsrc: the database drivers' shared row source.
#include "dmz_rowsrc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dmz_msg.h"
#include "iff.h"
#include "internat.h"

// Carries a database import from its opened description to rows the engine can read. dmz_row_open
// settles the description and both encodings, dmz_row_field reconciles a column with its
// description field, and dmz_row_slot publishes the result in the record. dmz_row_alloc must run
// before dmz_row_slot and dmz_row_text, which index the slots and copies it creates. Steps that
// can fail leave a message and return false without freeing anything, so the source stays whole
// until dmz_row_fail or its destructor.
dmz_row_source::~dmz_row_source()
{
    free(buffer);
    qz_row_free(row);
    iff_free(own_desc);
}

bool dmz_row_open(dmz_row_source *s, char *message, iff_desc **description, int format, wad *window,
                  uint32_t no_description, uint32_t wrong_format)
{
    // Without a caller's slot, message keeps pointing at own_message, so later steps can write to
    // it unconditionally.
    if (message != nullptr) {
        s->message = message;
        message[0] = 0;
    }
    s->window = window;
    iff_desc *desc = dmz_db_description(description, format, &s->own_desc);
    if (desc == nullptr || desc->format != format) {
        dmz_msg_set(s->message, desc == nullptr ? no_description : wrong_format);
        return false;
    }
    s->desc = desc;
    s->desc_encoding = desc->encoding;
    s->program_encoding = internat_encoding();
    return true;
}

import_record *dmz_row_fail(dmz_row_source *s)
{
    delete s;
    // Set after the delete, since cleanup may itself change errno.
    errno = EIO;
    return nullptr;
}

bool dmz_row_field(dmz_row_source *s, int i, const char *name, const dmz_row_column &column,
                   uint32_t type_message)
{
    iff_field &f = s->desc->fields[i];
    // Type 0 means not yet decided and accepts whatever the column has.
    if (f.type != 0 && f.type != column.kind) {
        dmz_msg_printf(s->message, type_message, dmz_db_has_text(f.name) ? f.name : name);
        return false;
    }
    f.type = column.kind;
    f.length = column.length;
    if (!dmz_db_has_text(f.name) && !dmz_db_set_text(&f.name, name)) {
        dmz_msg_set(s->message, DMZ_MSG_NO_MEMORY);
        return false;
    }
    return true;
}

bool dmz_row_alloc(dmz_row_source *s, int n, size_t total)
{
    s->ncols = n;
    // calloc may return null for zero bytes, which would look like a memory failure, so at least
    // one is requested.
    s->buffer = static_cast<unsigned char *>(calloc(total ? total : 1, 1));
    s->row = qz_row_create(n);
    s->copies.assign((size_t)n, std::string());
    if (s->buffer == nullptr || s->row == nullptr) {
        dmz_msg_set(s->message, DMZ_MSG_NO_MEMORY);
        return false;
    }
    s->row->weight = 1.0;
    return true;
}

void dmz_row_slot(dmz_row_source *s, int i, const dmz_row_column &column)
{
    qz_row_slot &slot = s->row->slots[i];
    // The name is borrowed from the description, so dmz_row_field must have filled it first.
    slot.name = s->desc->fields[i].name != nullptr ? s->desc->fields[i].name : "";
    slot.kind = column.kind;
    slot.spare = column.length;
}

char *dmz_row_text(dmz_row_source *s, int i, char *text)
{
    if (s->desc_encoding == 0 || s->desc_encoding == s->program_encoding)
        return text;
    return dmz_db_native_text(text, s->desc_encoding, &s->copies[(size_t)i]);
}

// Only the payload is written; the value's type is left to the caller. memcpy allows p to be
// unaligned.
bool dmz_row_number(int32_t kind, const unsigned char *p, qz_value *v)
{
    switch (kind) {
    case V_UINT8:
        v->payload.u = p[0];
        return true;
    case V_INT8:
        // The cast keeps the sign: byte 0xFF becomes -1, not 255.
        v->payload.i = (int8_t)p[0];
        return true;
    case V_UINT16: {
        uint16_t x;
        memcpy(&x, p, 2);
        v->payload.u = x;
        return true;
    }
    case V_INT16: {
        int16_t x;
        memcpy(&x, p, 2);
        v->payload.i = x;
        return true;
    }
    case V_UINT32:
        memcpy(&v->payload.u, p, 4);
        return true;
    case V_INT32:
        memcpy(&v->payload.i, p, 4);
        return true;
    case V_FLOAT: {
        float x;
        memcpy(&x, p, 4);
        v->payload.d = x;
        return true;
    }
    case V_DOUBLE:
        memcpy(&v->payload.d, p, 8);
        return true;
    default:
        return false;
    }
}
