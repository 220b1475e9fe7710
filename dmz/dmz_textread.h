// dmz_textread: the reading core of the delimited and fixed-width text
// drivers. It owns the byte source (a read-only mapping of the whole file,
// or one 32768-byte buffer when the file cannot be mapped), the characters
// in the file's code set with their push-back stack, the analysis of a
// file's first lines (delimiter, names, column widths, type guess), the
// reading of one record into a reused row record and the conversion of a
// field's text by its type (numbers, masks of dates and times), and the
// reading of a mapped delimited file in parts on several threads (each part
// column by column: a field's distinct texts and each record's number).
//
// It does not own the import description: the driver hands it the options
// and fields as plain values (text_options, text_column) and copies the
// analysis' results back. It does not own the text export either.
//
// States of a reader: analysed (after text_reader_open), positioned at the
// start (text_reader_restart), reading (records counted), at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "import_driver.h"

// The options of a text source (the text part of an import description).
struct text_options {
    std::string delimiter; // each character is a delimiter; empty: found by the analysis
    int titled = 0;        // 0 no name line, 1 names in the first line, 2 first line skipped
    int blocked = 0;       // fixed-length records without line ends
    int quoted = 0;        // a value starting with a double quote runs to the next one
    int escapes = 0;       // backslash escapes in values
    int encoding = 0;      // 0 DEFAULT, 1 ASCII, 2 EBCDIC, 3 JIS, 4 SJIS, 5 AUTOJIS, 6 EUC
};

// One field of a text source.
struct text_column {
    std::string name;
    int type = 0;   // value kind asked for (0: not given)
    int length = 0; // width in characters, 0 not given
    int ignore = 0; // left out of the import
    std::string mask;
    int century = 0;
};

// Message ids of the text readers.
enum : uint32_t {
    TEXT_MSG_OPEN = 0x2100000Au,       // cannot open, with the name
    TEXT_MSG_READ = 0x2100000Bu,       // read failure or invalid character
    TEXT_MSG_SEEK_REWIND = 0x2100000Eu,
    TEXT_MSG_SEEK_OPEN = 0x2100000Fu,
    TEXT_MSG_SEEK_FIELDS = 0x21000010u,
    TEXT_MSG_TRAILING = 0x21000011u,   // text after a value, with the record number
    TEXT_MSG_BLOCK_TITLE = 0x21000012u,
    TEXT_MSG_BLOCK_FIELDS = 0x21000005u,
    TEXT_MSG_FIELD_NAME = 0x21000019u, // name of a field found in the data, with its number
    TEXT_MSG_TOO_WIDE = 0x2500002Bu,
    TEXT_MSG_MASK_LETTERS = 0x2500000Bu,
    TEXT_MSG_MEMORY = 0x24000042u
};

// Writes the catalogue text of a message, formatted with the arguments,
// into a message buffer of IMPORT_MESSAGE_SIZE bytes (nothing when NULL).
void text_message(char *message, uint32_t id, ...);

// Reading widths of a delimited field by its type (a value keeps one
// character less). Numbers get room for every digit of their kind, a sign
// and separators, so that no number is cut into another one.
enum { TEXT_WIDTH_TEXT = 256, TEXT_WIDTH_INT = 24, TEXT_WIDTH_REAL = 40, TEXT_WIDTH_DATE = 32 };
// Width a guessed real field is described with.
enum { TEXT_GUESS_REAL_LENGTH = 20 };
enum { TEXT_MAX_WIDTH = 32768, TEXT_BUFFER_SIZE = 32768, TEXT_NAME_MAX = 64 };
// Fields a file can give (the engine's limit); further values are dropped.
enum { TEXT_MAX_FIELDS = 0xFFFF };

struct text_reader;

// Opens a file and analyses it. `delimited` and `titled` are the driver's
// switches; opt and cols are changed by the analysis (delimiter, names,
// widths, guessed types, the QUOTED flag). `guessed` tells that the fields
// came from the analysis (then a value beginning with a double quote is
// read as quoted on any line). map: 0 never maps the file (tests compare
// both paths). NULL on failure with the message written.
text_reader *text_reader_open(const char *path, int delimited, int titled, text_options *opt,
                              std::vector<text_column> *cols, char *message, int map = 1);
void text_reader_close(text_reader *r);
// Whether the fields came from the guess.
int text_reader_guessed(const text_reader *r);
// The field list (names, kinds, lengths); positions the file at its start.
// NULL with the message written on failure.
import_record *text_reader_fields(text_reader *r);
// The next record; NULL with errno 0 at the end, errno EIO on a failure.
import_record *text_reader_next(text_reader *r);
// 1 when the reader stands before the first record again, 0 when the file
// cannot be repositioned (message written).
int text_reader_rewind(text_reader *r);
// The message buffer failures are written to (the caller's, from open).
void text_reader_set_message(text_reader *r, char *message);
// Whether the file is read through a mapping.
int text_reader_mapped(const text_reader *r);

// Reading in parts (a delimited file read through a mapping, whose bytes
// are characters, without escapes): splits the records behind the title at
// line ends into parts of about part_bytes (0: 4 MB) and gives their
// number, 0 when the file cannot be read so. A part starts behind a line
// end of one or two characters between characters of lines.
long text_reader_parts(text_reader *r, long part_bytes);
// Reads part i of the last split; parts may be read at the same time on
// different threads. NULL when memory runs short, a value has text behind
// its closing quote (read with text_reader_next, which reports it), or a
// quoted value is still open at the end of a part that is not the last:
// that line end lay inside the quotes, so the split is not sound (read the
// file as one part).
import_part *text_reader_read_part(text_reader *r, long i);
void text_part_free(import_part *part);

// Value kind a field delivers: its type, or date / time by its mask (two
// slashes: date, two colons: time); 0 for kinds the reader cannot read.
int text_column_kind(const text_column &c);

// Number guess of a value (after leading blanks and tabs): digits, a sign
// at the start or after a blank, at most one dollar sign and one point,
// and commas only as thousands separators between groups of three digits.
// With decimal_comma a text with one comma and no point has the comma as
// its decimal mark (1,5 is one and a half).
int text_looks_numeric(const char *text, size_t len, int decimal_comma = 0);
// The number of a numeric text: digits, points, minus signs and an
// exponent are kept, thousands separators dropped, anything else skipped.
// 0 when the text holds no digit or a comma that is no thousands separator.
int text_parse_real(const char *text, size_t len, double *out, int decimal_comma = 0);
int text_parse_long(const char *text, size_t len, long *out, int decimal_comma = 0);
// Date or time by a mask whose letters (year, month, day, hour, minute,
// second) come from the catalogue. 0 when the text does not match or is no
// calendar date / clock time.
int text_parse_date(const char *text, size_t len, const char *mask, int century, double *day);
int text_parse_time(const char *text, size_t len, const char *mask, double *fraction);
