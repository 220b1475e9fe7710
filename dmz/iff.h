// iff: the import-description language: the description record
// (iff_desc, iff_field), its tokens and keywords, the reader (lexer and
// parser) and the writer of ".iff" files. It does not open any source; the
// import-description driver (iffdmz.cpp) does that.
//
// Every text in an iff_desc is owned by the record (malloc'ed, freed by
// iff_free). A zeroed record is a description with every default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// ---------------------------------------------------------------------------
// Tokens. End of input is LEX_EOF; a character that is no token of the
// language is its own character code (1..255); named tokens follow in the
// order in which parse-error texts list them.
enum iff_token {
    LEX_EOF = 0,
    LEX_STRING = 258,
    LEX_NUMBER,
    TOK_BEGIN,
    TOK_END,
    TOK_DESCRIPTION,
    TOK_VERSION,
    TOK_FORMAT,
    TOK_FIELD,
    TOK_TYPE,
    TOK_NAME,
    TOK_LENGTH,
    TOK_FROMIFF,
    TOK_DEFERED,
    TOK_PROMPT,
    TOK_USERID,
    TOK_PASSWORD,
    TOK_FILENAME,
    TOK_SAMPLE_REC,
    TOK_SAMPLE_PERC,
    TOK_DV,
    TOK_INHERIT_FROM,
    TOK_NUMBER,
    TOK_DATE,
    TOK_TIME,
    TOK_REAL8,
    TOK_CHARACTER,
    TOK_STRING,
    TOK_TARGETLENGTH,
    TOK_BYTE,
    TOK_SBYTE,
    TOK_DUAL,
    TOK_SDUAL,
    TOK_QUAD,
    TOK_SQUAD,
    TOK_REAL4,
    TOK_MASK,
    TOK_CENTURY,
    TOK_ROUND,
    TOK_IGNORE,
    TOK_TEXT_TD,
    TOK_TEXT_ND,
    TOK_TEXT_TF,
    TOK_TEXT_NF,
    TOK_TEXT,
    TOK_TITLED,
    TOK_NONTITLED,
    TOK_DELIMITED,
    TOK_NONDELIMITED,
    TOK_DBASE,
    TOK_LOTUS,
    TOK_PARADOX,
    TOK_SAS,
    TOK_SASTPT,
    TOK_SAWTOOTH,
    TOK_SMARTWARE,
    TOK_SPSS,
    TOK_EXCEL,
    TOK_ACCESS,
    TOK_FOXPRO,
    TOK_CLIPBOARD_TTL,
    TOK_CLIPBOARD_NT,
    TOK_GAUSS,
    TOK_STATA,
    TOK_QUATTRO,
    TOK_SYSTAT,
    TOK_SPLUS,
    TOK_SASSD2,
    TOK_SPSSNAV,
    TOK_QUOTED,
    TOK_ESCAPES,
    TOK_SINGLELINE,
    TOK_MULTILINE,
    TOK_BLOCKED,
    TOK_UNBLOCKED,
    TOK_DELIMITER,
    TOK_IGNORE_FIRSTROW,
    TOK_CONNECT,
    TOK_TABLE,
    TOK_SQL,
    TOK_ODBC,
    TOK_DATASOURCE,
    TOK_DEL_DATA,
    TOK_DEL_IFF,
    TOK_QZ,
    TOK_SQLNET,
    TOK_QZ310,
    TOK_ENCODING,
    TOK_DEFAULT,
    TOK_ASCII,
    TOK_EBCDIC,
    TOK_JIS,
    TOK_SJIS,
    TOK_AUTOJIS,
    TOK_EUC,
    TOK_DSS_UID1,
    TOK_DSS_UID2,
    TOK_DSS_UID3,
    TOK_DSS_PWD1,
    TOK_DSS_PWD2,
    TOK_DSS_PWD3,
    TOK_DSS_REPORT,
    TOK_DSS_TEMPLATE,
    TOK_DSS_FILTER,
    TOK_DSS_PROJECT,
    TOK_DSSAGENT,
    IFF_TOKEN_END // one past the last named token
};

// The keyword table: IFF_NUM_KEYWORDS words, each with its token; aliases
// (ASCII_TD ... ASCII_NF) come after the word they stand for.
enum { IFF_NUM_KEYWORDS = 107 };
struct iff_keyword_entry {
    const char *word;
    int token;
};
extern const iff_keyword_entry iff_keywords[IFF_NUM_KEYWORDS];

// The keyword text of a token (the first keyword of the table with it), or
// NULL when no keyword has that token.
const char *iff_keyword(int token);
// The token of a word (exact comparison of the upper-cased word), or -1.
int iff_keyword_token(const char *upper_word);
// The name of a token in parse-error texts: "$" for the end of input, the
// token's name without "TOK_" ("STRING", "SAMPLE_REC", "LEX_STRING"...).
const char *iff_token_name(int token);

// ---------------------------------------------------------------------------
// Description

// Source kinds (NAME statement).
enum {
    IFF_SOURCE_NONE = 0,
    IFF_SOURCE_FROMIFF = 1, // the description's own name with another extension
    IFF_SOURCE_PROMPT = 2,  // asked with a prompt text
    IFF_SOURCE_DEFERED = 3, // chosen later
    IFF_SOURCE_NAME = 4     // a given name
};
// Prompt flags (PROMPT statement).
enum { IFF_PROMPT_USERID = 1, IFF_PROMPT_PASSWORD = 2 };
// Sampling kinds.
enum { IFF_SAMPLE_NONE = 0, IFF_SAMPLE_RECORDS = 1, IFF_SAMPLE_FRACTION = 2 };
// Encodings (ENCODING statement), in keyword order.
enum {
    IFF_ENC_DEFAULT = 0, IFF_ENC_ASCII = 1, IFF_ENC_EBCDIC = 2, IFF_ENC_JIS = 3,
    IFF_ENC_SJIS = 4, IFF_ENC_AUTOJIS = 5, IFF_ENC_EUC = 6
};
// Text-format titled values.
enum { IFF_UNTITLED = 0, IFF_TITLED = 1, IFF_SKIP_FIRST = 2 };

enum { IFF_DELIMITER_MAX = 30 };

// Options of the text formats (15 to 18) and the clipboard (13, 14).
struct iff_text_options {
    char delimiter[IFF_DELIMITER_MAX + 1]; // at most 30 characters, copied
    int32_t single_line; // 1 single-line, 0 multi-line
    int32_t blocked;     // 1 blocked
    int32_t titled;      // IFF_UNTITLED, IFF_TITLED, IFF_SKIP_FIRST
    int32_t quoted;
    int32_t escapes;
};
// Options of the database formats (27 ODBC, 28 SQLNET). NULL connect or
// table: ask the user.
struct iff_db_options {
    char *userid;
    char *password;
    char *connect;
    char *table;
    char *sql;
};
// Options of the DSS format (30).
struct iff_dss_options {
    char *uid[3];
    char *pwd[3];
    char *report;
    char *templ;
    char *filter;
    char *project;
};

// One source field.
struct iff_field {
    int32_t type;   // value kind (V_*), 0 not given
    char *name;
    int32_t length; // width in characters, 0 not given
    int32_t ignore; // leave the field out of the import
    double round;   // round to multiples of this step, 0 none
    char *mask;     // date or time mask
    int32_t century;
    int32_t target_length; // cut texts to this many characters, 0 none
};

// One import description. The options of the three format families are
// kept side by side (not overlaid), so a later TYPE statement never leaves
// a text of another family dangling; the one that `format` selects is used.
struct iff_desc {
    char *description;
    double version;
    int32_t source_kind;  // IFF_SOURCE_*
    char *source_text;    // extension (FROMIFF), prompt text or name
    int32_t prompt_flags; // IFF_PROMPT_* bits
    char *prompt_text;
    int32_t format;       // driver id, 0 when not given
    iff_text_options text;
    iff_db_options db;
    iff_dss_options dss;
    char *file_name;
    int32_t nfields;
    iff_field *fields;
    char *target;         // DV
    int32_t sample_kind;  // IFF_SAMPLE_*
    double sample_value;  // record count, or fraction (0.1 is ten percent)
    char *inherit_from;
    int32_t delete_data;
    int32_t delete_iff;
    int32_t encoding;     // IFF_ENC_*
};

// A new zeroed description, or NULL.
iff_desc *iff_alloc(void);
// Frees the description with every text and field; nothing for NULL.
void iff_free(iff_desc *desc);
// Frees the fields and their texts; the field count becomes 0.
void iff_free_fields(iff_desc *desc);
// Appends a zeroed field; its address, or NULL when memory is short.
iff_field *iff_add_field(iff_desc *desc);

// Parses an open description file from its position to its end: a new
// description, or NULL after writing the reason into message (at least
// IMPORT_MESSAGE_SIZE bytes; may be NULL). The caller closes the file.
iff_desc *iff_read(FILE *file, char *message);
// The same over a text in memory (len bytes).
iff_desc *iff_read_text(const char *text, size_t len, char *message);

// Writes the description to path: 0, or -1 when it cannot be written (the
// file is written beside and renamed over path, so a failure leaves any
// older file unchanged). Passwords are never written.
int iff_write(const char *path, const iff_desc *desc);

// The text that iff_write puts in the file.
std::string iff_write_text(const iff_desc *desc);
// The placeholders of a database connection text that the user id and the
// password asked for replace.
#define IFF_USERID_PLACEHOLDER "%u%"
#define IFF_PASSWORD_PLACEHOLDER "%p%"
// A connection text without its password attributes (PWD or PASSWORD in
// any case, braced values included); an attribute whose value is only the
// password placeholder (blanks or braces around it allowed) stays.
std::string iff_strip_passwords(const char *connect);
