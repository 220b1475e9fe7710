// dmz_textwrite: the text export of the delimited text drivers and of the
// clipboard driver: a value's text (reals written so that they read back
// as the same double), the escaping of exported texts, and the writer of
// delimited text files (create, write, finish).
#pragma once

#include <cstddef>

#include "import_driver.h"
#include "qz_value.h"

// The text of a value into buf (size bytes): reals in the shortest form
// that reads back as the same double (without an exponent while that stays
// short), every other kind as the engine formats it.
char *text_value_format(char *buf, size_t size, const qz_value *v);

// Writer of a delimited text file: names (titled) then one line per record,
// values separated by commas, texts, dates and times in double quotes. A
// double quote inside a value is doubled and nothing else is escaped, so
// that the text drivers read back exactly what was written (line ends
// inside the quotes included).
void *text_export_create(const char *target, const import_record *templ, int titled);
int text_export_write(void *writer, const import_record *row);
int text_export_finish(void *writer);
