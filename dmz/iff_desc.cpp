// iff_desc: the import-description record (allocation, fields, freeing)
// and the keyword table of the description language with the token names
// used in parse-error texts.
#include "iff.h"

#include <cstdlib>
#include <cstring>

// Maps between the words of the import-description language, its token numbers and the token names
// of parse errors, and manages the memory of a description record. Both lookups by keyword scan
// one table from the front, so the order of its rows matters where several words share a token.
// Token names lie in a second table, indexed by distance from LEX_STRING. A record starts zeroed,
// grows its field array one element at a time and is torn down as a whole, which works because an
// unset text is a null pointer that free accepts.
const iff_keyword_entry iff_keywords[IFF_NUM_KEYWORDS] = {
    {"DESCRIPTION", TOK_DESCRIPTION}, {"VERSION", TOK_VERSION},
    {"BEGIN", TOK_BEGIN},             {"END", TOK_END},
    {"FORMAT", TOK_FORMAT},           {"FIELD", TOK_FIELD},
    {"TYPE", TOK_TYPE},               {"NAME", TOK_NAME},
    {"LENGTH", TOK_LENGTH},           {"FROMIFF", TOK_FROMIFF},
    {"DEFERED", TOK_DEFERED},         {"PROMPT", TOK_PROMPT},
    {"USERID", TOK_USERID},           {"PASSWORD", TOK_PASSWORD},
    {"FILENAME", TOK_FILENAME},       {"SAMPLE_RECORDS", TOK_SAMPLE_REC},
    {"SAMPLE_PERCENT", TOK_SAMPLE_PERC}, {"DV", TOK_DV},
    {"INHERIT_FROM", TOK_INHERIT_FROM}, {"DBASE", TOK_DBASE},
    {"LOTUS", TOK_LOTUS},             {"PARADOX", TOK_PARADOX},
    {"SAS", TOK_SAS},                 {"SASTPT", TOK_SASTPT},
    {"SAWTOOTH", TOK_SAWTOOTH},       {"SMARTWARE", TOK_SMARTWARE},
    {"SPSS", TOK_SPSS},               {"EXCEL", TOK_EXCEL},
    {"ACCESS", TOK_ACCESS},           {"FOXPRO", TOK_FOXPRO},
    {"CLIPBOARD_TD", TOK_CLIPBOARD_TTL}, {"CLIPBOARD_ND", TOK_CLIPBOARD_NT},
    {"GAUSS", TOK_GAUSS},             {"STATA", TOK_STATA},
    {"QUATTRO", TOK_QUATTRO},         {"SYSSTAT", TOK_SYSTAT},
    {"SPLUS", TOK_SPLUS},             {"SASSD2", TOK_SASSD2},
    {"SPSSNAV", TOK_SPSSNAV},         {"TEXT_TD", TOK_TEXT_TD},
    {"ASCII_TD", TOK_TEXT_TD},        {"TEXT_ND", TOK_TEXT_ND},
    {"ASCII_ND", TOK_TEXT_ND},        {"TEXT_TF", TOK_TEXT_TF},
    {"ASCII_TF", TOK_TEXT_TF},        {"TEXT_NF", TOK_TEXT_NF},
    {"ASCII_NF", TOK_TEXT_NF},        {"TEXT", TOK_TEXT},
    {"TITLED", TOK_TITLED},           {"NONTITLED", TOK_NONTITLED},
    {"DELIMITED", TOK_DELIMITED},     {"NONDELIMITED", TOK_NONDELIMITED},
    {"QUOTED", TOK_QUOTED},           {"ESCAPES", TOK_ESCAPES},
    {"SINGLELINE", TOK_SINGLELINE},   {"MULTILINE", TOK_MULTILINE},
    {"BLOCKED", TOK_BLOCKED},         {"UNBLOCKED", TOK_UNBLOCKED},
    {"DELIMITER", TOK_DELIMITER},     {"IGNORE_FIRSTROW", TOK_IGNORE_FIRSTROW},
    {"IGNORE", TOK_IGNORE},           {"STRING", TOK_STRING},
    {"TARGETLENGTH", TOK_TARGETLENGTH}, {"CHARACTER", TOK_CHARACTER},
    {"NUMBER", TOK_NUMBER},           {"DATE", TOK_DATE},
    {"TIME", TOK_TIME},               {"ROUND", TOK_ROUND},
    {"BYTE", TOK_BYTE},               {"SBYTE", TOK_SBYTE},
    {"DUAL", TOK_DUAL},               {"SDUAL", TOK_SDUAL},
    {"QUAD", TOK_QUAD},               {"SQUAD", TOK_SQUAD},
    {"REAL8", TOK_REAL8},             {"REAL4", TOK_REAL4},
    {"MASK", TOK_MASK},               {"CENTURY", TOK_CENTURY},
    {"CONNECT", TOK_CONNECT},         {"TABLE", TOK_TABLE},
    {"SQL", TOK_SQL},                 {"ODBC", TOK_ODBC},
    {"DATASOURCE", TOK_DATASOURCE},   {"DELETE_DATA", TOK_DEL_DATA},
    {"DELETE_IFF", TOK_DEL_IFF},      {"QZD", TOK_QZ},
    {"SQLNET", TOK_SQLNET},           {"QZ310", TOK_QZ310},
    {"ENCODING", TOK_ENCODING},       {"DEFAULT", TOK_DEFAULT},
    {"ASCII", TOK_ASCII},             {"EBCDIC", TOK_EBCDIC},
    {"JIS", TOK_JIS},                 {"SJIS", TOK_SJIS},
    {"AUTOJIS", TOK_AUTOJIS},         {"EUC", TOK_EUC},
    {"DSS_UID1", TOK_DSS_UID1},       {"DSS_UID2", TOK_DSS_UID2},
    {"DSS_UID3", TOK_DSS_UID3},       {"DSS_PWD1", TOK_DSS_PWD1},
    {"DSS_PWD2", TOK_DSS_PWD2},       {"DSS_PWD3", TOK_DSS_PWD3},
    {"DSS_REPORT", TOK_DSS_REPORT},   {"DSS_TEMPLATE", TOK_DSS_TEMPLATE},
    {"DSS_FILTER", TOK_DSS_FILTER},   {"DSS_PROJECT", TOK_DSS_PROJECT},
    {"DSSAGENT", TOK_DSSAGENT},
};

// Names of the named tokens, in token order.
static const char *const token_names[] = {
    "LEX_STRING", "LEX_NUMBER", "BEGIN", "END", "DESCRIPTION", "VERSION", "FORMAT", "FIELD",
    "TYPE", "NAME", "LENGTH", "FROMIFF", "DEFERED", "PROMPT", "USERID", "PASSWORD", "FILENAME",
    "SAMPLE_REC", "SAMPLE_PERC", "DV", "INHERIT_FROM", "NUMBER", "DATE", "TIME", "REAL8",
    "CHARACTER", "STRING", "TARGETLENGTH", "BYTE", "SBYTE", "DUAL", "SDUAL", "QUAD", "SQUAD",
    "REAL4", "MASK", "CENTURY", "ROUND", "IGNORE", "TEXT_TD", "TEXT_ND", "TEXT_TF", "TEXT_NF",
    "TEXT", "TITLED", "NONTITLED", "DELIMITED", "NONDELIMITED", "DBASE", "LOTUS", "PARADOX",
    "SAS", "SASTPT", "SAWTOOTH", "SMARTWARE", "SPSS", "EXCEL", "ACCESS", "FOXPRO",
    "CLIPBOARD_TTL", "CLIPBOARD_NT", "GAUSS", "STATA", "QUATTRO", "SYSTAT", "SPLUS", "SASSD2",
    "SPSSNAV", "QUOTED", "ESCAPES", "SINGLELINE", "MULTILINE", "BLOCKED", "UNBLOCKED",
    "DELIMITER", "IGNORE_FIRSTROW", "CONNECT", "TABLE", "SQL", "ODBC", "DATASOURCE", "DEL_DATA",
    "DEL_IFF", "QZ", "SQLNET", "QZ310", "ENCODING", "DEFAULT", "ASCII", "EBCDIC", "JIS", "SJIS",
    "AUTOJIS", "EUC", "DSS_UID1", "DSS_UID2", "DSS_UID3", "DSS_PWD1", "DSS_PWD2", "DSS_PWD3",
    "DSS_REPORT", "DSS_TEMPLATE", "DSS_FILTER", "DSS_PROJECT", "DSSAGENT",
};
// Compares the counts only: two swapped names would still compile and give wrong error texts, so a
// new token needs its name at the same position as in the enum.
static_assert(sizeof token_names / sizeof token_names[0] == IFF_TOKEN_END - LEX_STRING,
              "one name per named token");

// Returns the first match, so a token with an alias yields the main word: TOK_TEXT_TD gives
// "TEXT_TD" because that row stands before "ASCII_TD". The result can differ from iff_token_name:
// TOK_SAMPLE_REC gives "SAMPLE_RECORDS" here and "SAMPLE_REC" there.
const char *iff_keyword(int token)
{
    for (const iff_keyword_entry &k : iff_keywords)
        if (k.token == token)
            return k.word;
    return nullptr;
}

// Compares case-sensitively, so the caller must upper-case the word first. Aliases resolve to the
// same token as their main word.
int iff_keyword_token(const char *upper_word)
{
    if (upper_word == nullptr)
        return -1;
    // Each row needs a word: if IFF_NUM_KEYWORDS were larger than the list, the spare rows would
    // hold null pointers and strcmp would read through them.
    for (const iff_keyword_entry &k : iff_keywords)
        if (strcmp(k.word, upper_word) == 0)
            return k.token;
    return -1;
}

const char *iff_token_name(int token)
{
    if (token == LEX_EOF)
        return "$";
    // LEX_STRING is 258 and maps to index 0, so TOK_BEGIN, 260, maps to index 2, "BEGIN".
    if (token >= LEX_STRING && token < IFF_TOKEN_END)
        return token_names[token - LEX_STRING];
    // Reached by single-character tokens (1 to 255) and by numbers outside the enum.
    return "$undefined.";
}

iff_desc *iff_alloc(void)
{
    return static_cast<iff_desc *>(calloc(1, sizeof(iff_desc)));
}

void iff_free_fields(iff_desc *desc)
{
    if (desc == nullptr)
        return;
    for (int32_t i = 0; i < desc->nfields; i++) {
        free(desc->fields[i].name);
        free(desc->fields[i].mask);
    }
    free(desc->fields);
    // Leaves the record reusable: iff_add_field can start again from a null array, and a later
    // iff_free does not free the old one twice.
    desc->fields = nullptr;
    desc->nfields = 0;
}

// May move the whole array, so field pointers from earlier calls must not be used after another
// call.
iff_field *iff_add_field(iff_desc *desc)
{
    if (desc == nullptr)
        return nullptr;
    // With no fields yet the pointer is null and realloc allocates afresh. The result goes to a
    // separate variable because a failed realloc keeps the old block, which the record must still
    // own.
    void *grown = realloc(desc->fields, (size_t)(desc->nfields + 1) * sizeof(iff_field));
    if (grown == nullptr)
        return nullptr;
    desc->fields = static_cast<iff_field *>(grown);
    // The count rises only after the array has grown: with 2 fields, the new one is fields[2] and
    // nfields becomes 3.
    iff_field *f = &desc->fields[desc->nfields++];
    // realloc leaves the added bytes undefined, and iff_free_fields would otherwise pass garbage
    // name and mask pointers to free.
    memset(f, 0, sizeof *f);
    return f;
}

namespace {
// Frees a text that may hold a password, overwriting it first.
void free_secret(char *text)
{
    if (text != nullptr) {
        // Without volatile the compiler may drop these writes, since nothing reads the block
        // before it is freed.
        volatile char *p = text;
        // Stops at the terminator, so the text must be null-terminated and writable.
        while (*p != 0)
            *p++ = 0;
    }
    free(text);
}
} // namespace

// Releases the texts of all option families whatever `format` says, because they are stored side
// by side and more than one may be filled.
void iff_free(iff_desc *desc)
{
    if (desc == nullptr)
        return;
    iff_free_fields(desc);
    free(desc->description);
    free(desc->source_text);
    free(desc->prompt_text);
    free(desc->db.userid);
    free_secret(desc->db.password);
    // A connection text can carry a PWD or PASSWORD attribute, so it is wiped like the password
    // itself.
    free_secret(desc->db.connect);
    free(desc->db.table);
    free(desc->db.sql);
    // The bound matches the three-element uid and pwd arrays of iff_dss_options.
    for (int i = 0; i < 3; i++) {
        free(desc->dss.uid[i]);
        free_secret(desc->dss.pwd[i]);
    }
    free(desc->dss.report);
    free(desc->dss.templ);
    free(desc->dss.filter);
    free(desc->dss.project);
    free(desc->file_name);
    free(desc->target);
    free(desc->inherit_from);
    // Must come last, since the steps above read their pointers from the record.
    free(desc);
}
