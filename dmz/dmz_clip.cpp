// dmz_clip: the clipboard seam with its in-process clipboard, and the two
// clipboard drivers (ids 13 and 14). Import copies the clipboard's text
// into a temporary file "99999999.txt" and reads it with the delimited text
// driver (15 for 13, 16 for 14); the file is deleted when the source
// closes and on every failure. Export collects tab-separated lines ended
// by CR LF in a text buffer and puts them on the clipboard at the end.
#include "dmz_clip.h"

#include "dmz_text.h"
#include "filedmz.h"
#include "dmz_textread.h"
#include "dmz_textwrite.h"
#include "qz_row.h"
#include "strbuf.h"
#include "tempfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// ---------------------------------------------------------------------------
// Seam and the in-process clipboard

namespace {

std::string fake_text;
int fake_has_text = 0;
int fake_failure = CLIP_OK;

int fake_get(struct wad *, char **text)
{
    *text = nullptr;
    if (fake_failure != CLIP_OK)
        return fake_failure;
    if (!fake_has_text)
        return CLIP_NO_TEXT;
    *text = static_cast<char *>(std::malloc(fake_text.size() + 1));
    if (*text == nullptr)
        return CLIP_NO_MEMORY;
    std::memcpy(*text, fake_text.c_str(), fake_text.size() + 1);
    return CLIP_OK;
}

int fake_set(struct wad *, const char *text)
{
    if (fake_failure != CLIP_OK)
        return -1;
    fake_text = text;
    fake_has_text = 1;
    return 0;
}

const clip_seam fake_seam = {fake_get, fake_set};
const clip_seam *seam = &fake_seam;

} // namespace

void clip_set_seam(const clip_seam *s)
{
    seam = s != nullptr ? s : &fake_seam;
}

const clip_seam *clip_current_seam(void)
{
    return seam;
}

void clip_fake_put(const char *text)
{
    fake_has_text = text != nullptr;
    fake_text = text != nullptr ? text : "";
}

const char *clip_fake_text(void)
{
    return fake_has_text ? fake_text.c_str() : nullptr;
}

void clip_fake_fail(int result)
{
    fake_failure = result;
}

// ---------------------------------------------------------------------------
// Import

namespace {

enum : uint32_t {
    CLIP_MSG_CANNOT_OPEN = 0x21000001u,
    CLIP_MSG_EMPTY = 0x21000002u,
    CLIP_MSG_NO_TEXT = 0x21000003u,
    CLIP_MSG_TEMP = 0x24000058u
};

struct clip_source {
    int text_id;  // 15 or 16
    void *inner;  // the text driver's source
    char *temp;   // the temporary file's name
};

void clip_free(clip_source *c)
{
    if (c->inner != nullptr)
        text_close(c->inner);
    if (c->temp != nullptr) {
        std::remove(c->temp);
        std::free(c->temp);
    }
    std::free(c);
}

// Writes the text into a new temporary file; its name, or NULL.
char *write_temp(const char *text)
{
    char *name = tmp_name_alloc("99999999.txt");
    if (name == nullptr)
        return nullptr;
    FILE *fp = std::fopen(name, "wb");
    size_t len = std::strlen(text);
    bool ok = fp != nullptr && std::fwrite(text, 1, len, fp) == len;
    if (fp != nullptr && std::fclose(fp) != 0)
        ok = false;
    if (!ok) {
        std::remove(name);
        std::free(name);
        return nullptr;
    }
    return name;
}

} // namespace

void *clip_open(int id, const char *, char *message, struct iff_desc **description,
                struct wad *window)
{
    clip_source *c = static_cast<clip_source *>(std::calloc(1, sizeof(clip_source)));
    if (c == nullptr) {
        text_message(message, TEXT_MSG_MEMORY);
        return nullptr;
    }
    c->text_id = id == CLIP_ID_TITLED ? TEXT_ID_DELIMITED_TITLED : TEXT_ID_DELIMITED;
    char *text = nullptr;
    int got = seam->get_text(window, &text);
    uint32_t failure = 0;
    if (got == CLIP_NO_TEXT)
        failure = CLIP_MSG_NO_TEXT;
    else if (got == CLIP_CANNOT_OPEN)
        failure = CLIP_MSG_CANNOT_OPEN;
    else if (got != CLIP_OK || text == nullptr)
        failure = TEXT_MSG_MEMORY;
    else if (text[0] == '\0')
        failure = CLIP_MSG_EMPTY;
    else if ((c->temp = write_temp(text)) == nullptr)
        failure = CLIP_MSG_TEMP;
    std::free(text);
    if (failure != 0) {
        text_message(message, failure);
        clip_free(c);
        return nullptr;
    }
    if (!open_source(c->temp, c->text_id, message, description, nullptr, &c->inner, window)) {
        c->inner = nullptr;
        clip_free(c);
        return nullptr;
    }
    // failures of fields and next go to the caller's buffer, not to the
    // one open_source may have lent for the open alone
    text_reader_set_message(static_cast<text_reader *>(c->inner), message);
    if (message != nullptr)
        message[0] = '\0';
    return c;
}

import_record *clip_fields(void *source)
{
    clip_source *c = static_cast<clip_source *>(source);
    import_record *fields = text_fields(c->inner);
    if (fields == nullptr) {
        // a failed fields() closes its source: the text source closed
        // itself, this one goes with its temporary file
        c->inner = nullptr;
        clip_free(c);
    }
    return fields;
}

import_record *clip_next(void *source)
{
    return text_next(static_cast<clip_source *>(source)->inner);
}

int clip_rewind(void *source)
{
    return text_rewind(static_cast<clip_source *>(source)->inner);
}

void clip_close(void *source)
{
    if (source != nullptr)
        clip_free(static_cast<clip_source *>(source));
}

const char *clip_temp_name(void *source)
{
    return source != nullptr ? static_cast<clip_source *>(source)->temp : nullptr;
}

// ---------------------------------------------------------------------------
// Export

namespace {

struct clip_writer {
    strbuf *buf;
    char text[QZ_VALUE_TEXT_MAX];
};

} // namespace

void *clip_export_create(const char *, const import_record *templ, int titled)
{
    clip_writer *w = static_cast<clip_writer *>(std::calloc(1, sizeof(clip_writer)));
    if (w == nullptr)
        return nullptr;
    w->buf = strbuf_create();
    if (w->buf == nullptr) {
        std::free(w);
        return nullptr;
    }
    if (titled && templ != nullptr) {
        int ok = 1;
        for (int k = 0; k < templ->nf && ok; k++) {
            const char *name = templ->slots[k].name != nullptr ? templ->slots[k].name : "";
            ok = (k == 0 || strbuf_append(w->buf, "\t")) && strbuf_append(w->buf, name);
        }
        if (!ok || !strbuf_append(w->buf, "\r\n")) {
            strbuf_free(w->buf);
            std::free(w);
            return nullptr;
        }
    }
    return w;
}

int clip_export_write(void *writer, const import_record *row)
{
    clip_writer *w = static_cast<clip_writer *>(writer);
    if (w == nullptr || row == nullptr)
        return -1;
    for (int k = 0; k < row->nf; k++) {
        const qz_value *v = &row->slots[k].value;
        if (k > 0 && !strbuf_append(w->buf, "\t"))
            return -1;
        if (v->type == V_NONE)
            continue;
        text_value_format(w->text, 256, v); // at most 255 characters
        if (!strbuf_append(w->buf, w->text))
            return -1;
    }
    return strbuf_append(w->buf, "\r\n") ? 1 : -1;
}

int clip_export_finish(void *writer)
{
    clip_writer *w = static_cast<clip_writer *>(writer);
    if (w == nullptr)
        return 0;
    int result = seam->put_text(nullptr, strbuf_text(w->buf)) == 0 ? 1 : -1;
    strbuf_free(w->buf);
    std::free(w);
    return result;
}
