// internat: the message language and text encoding of the process, and the
// message files: open catalogues with a lookup cache, found under the
// program's home directory as "lib/<language>/<catalogue>_<language>.cat"
// (English when the language's own file is missing). Every user-visible
// text is fetched by message id: bits 24-31 the set, bits 0-23 the number
// within the set (both from 1); ids 1 to 104 without a set are built-in.
#pragma once

#include <cstddef>
#include <cstdint>

struct hashish;

// An open message file.
struct msgfile {
    uint32_t magic1; // MSGFILE_MAGIC1
    int key;         // catalogue key, -1 when not open
    hashish *cache;  // message id -> copy of the text
    char *path;      // the catalogue file (owned)
    char *name;      // the catalogue name it was opened by (owned)
    msgfile *next;   // process-wide list of open message files
    uint32_t magic2; // MSGFILE_MAGIC2
};

enum : uint32_t { MSGFILE_MAGIC1 = 0x737B6B6Au, MSGFILE_MAGIC2 = 0x6A6B7B73u };

#define MSGFILE_OK(mf)                                                                        \
    ((mf) != nullptr && (mf)->magic1 == MSGFILE_MAGIC1 && (mf)->magic2 == MSGFILE_MAGIC2 &&   \
     (mf)->path != nullptr && (mf)->cache != nullptr && (mf)->key != -1)

// Language indexes (internat_language).
enum {
    INTERNAT_EN = 0, INTERNAT_DE = 1, INTERNAT_JA = 2, INTERNAT_FR = 3,
    INTERNAT_ES = 4, INTERNAT_CH = 5, INTERNAT_ZH = 6, INTERNAT_IT = 7,
};

// Encoding ids (internat_encoding); they select the code-set rules.
enum {
    INTERNAT_ENC_NONE = 0, INTERNAT_ENC_ASCII = 1, INTERNAT_ENC_EBCDIC = 2,
    INTERNAT_ENC_JIS = 3, INTERNAT_ENC_SJIS = 4, INTERNAT_ENC_AUTOJIS = 5,
    INTERNAT_ENC_EUC = 6, INTERNAT_ENC_BIG5 = 7, INTERNAT_ENC_GB2312 = 8,
};

// Chooses the language (argument, else QMLANG, else LANG, else "en"; "C"
// and "POSIX" are English) and the encoding (argument, else the language's
// default) once per process; later calls change neither. 1, or 0 for a
// language argument longer than two characters. Unknown codes fall back to
// English / ASCII with a warning on the standard output.
int internat_set_language(const char *language, const char *encoding);
int internat_language(void);               // -1 until chosen
const char *internat_language_code(void);  // "" until chosen
int internat_encoding(void);               // -1 until chosen
// Name of an encoding id ("" for none or an unknown id).
const char *internat_encoding_name(int id);

// New path of a catalogue-directory file ("lib/<code>/<file>" under the
// home-directory search list, else "lib/en/<file>"), NULL when not readable.
char *internat_find_file(const char *file);

// Opens catalogue name in the current language; NULL when it is missing or
// unreadable (errno from the catalogue reader).
msgfile *internat_open(const char *name);
// The open message file of catalogue name, or NULL.
msgfile *internat_lookup(const char *name);
// The open message file of catalogue name, opened when it is not yet.
msgfile *internat_open_shared(const char *name);

// Text of a message id, or NULL (no file, number 0, closed, no such text).
// Texts stay valid while the message file is open.
const char *internat_get(msgfile *mf, uint32_t id);

// One expected version: the exact text of message (set 1, number).
struct internat_version {
    const char *text; // NULL ends a list
    uint32_t number;
};
// 1 when every listed version matches; else 0 and, when buf is given, the
// reason (at most size bytes).
int internat_check_version(msgfile *mf, const internat_version *expected, char *buf, size_t size);

void internat_close(msgfile *mf);
void internat_close_all(void);
