// dmz_text: the four text drivers (delimited with and without field names,
// ids 15 and 16; fixed-width with and without, ids 17 and 18) over the
// reading core (dmz_textread.h) and the text export (dmz_textwrite.h), and
// the two clipboard drivers (ids 13 and 14) that read the clipboard's text
// through the delimited drivers and export tab-separated text to it.
#pragma once

#include "import_driver.h"

struct iff_desc;
struct wad;

enum {
    TEXT_ID_DELIMITED_TITLED = 15,
    TEXT_ID_DELIMITED = 16,
    TEXT_ID_FIXED_TITLED = 17,
    TEXT_ID_FIXED = 18,
    CLIP_ID_TITLED = 13,
    CLIP_ID = 14
};

// The text drivers' operations, for the clipboard driver and the tests.
void *text_open(int id, const char *source, char *message, struct iff_desc **description,
                struct wad *window);
import_record *text_fields(void *source);
import_record *text_next(void *source);
int text_rewind(void *source);
void text_close(void *source);
// Reading in parts (the delimited drivers; see import_ops.parts).
long text_parts(void *source, long part_bytes);
import_part *text_read_part(void *source, long i);
void text_free_part(void *source, import_part *part);
// Testing: open without mapping the file (the buffered path).
void *text_open_unmapped(int id, const char *source, char *message, struct iff_desc **description);

void *clip_open(int id, const char *source, char *message, struct iff_desc **description,
                struct wad *window);
import_record *clip_fields(void *source);
import_record *clip_next(void *source);
int clip_rewind(void *source);
void clip_close(void *source);
void *clip_export_create(const char *target, const import_record *templ, int titled);
int clip_export_write(void *writer, const import_record *row);
int clip_export_finish(void *writer);
// The temporary file of an open clipboard source (tests check it goes).
const char *clip_temp_name(void *source);
