// internat: language and encoding of the process and the message files
// (see internat.h). Owns the process-wide language and encoding choice and
// the list of open message files with their caches; the catalogue files
// themselves are read by msgcat.
#include "internat.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "dir.h"
#include "hashish.h"
#include "massert.h"
#include "msgcat.h"
#include "stralloc.h"

// The row number is the language index kept in internat_lang, so the order must match INTERNAT_EN
// to INTERNAT_IT. Each encoding here must be spelled as in internat_encodings, where it is
// searched for.
static const struct {
    const char *code;
    const char *encoding;
} internat_languages[] = {
    {"en", "ascii"}, {"de", "ascii"}, {"ja", "sjis"},   {"fr", "ascii"},
    {"es", "ascii"}, {"ch", "gb2312"}, {"zh", "big5"}, {"it", "ascii"},
};

// The position is the encoding id (INTERNAT_ENC_*); the empty name at 0 stands for no encoding.
static const char *const internat_encodings[] = {
    "", "ascii", "ebcdic", "jis", "sjis", "autojis", "euc", "big5", "gb2312",
};

// Message id n is found at index n - 1, so entries must not be moved or removed; the blank and
// repeated ones hold their places too.
static const char *const internat_builtin[] = {
    "frm_algorithm", "frm_criterion", "frm_filter", " ", "optionMenu", "rad_algorithm",
    "rad_criterion", "txt_bonf", "txt_filter", "txt_min", "txt_stop", "frm_detail",
    "txt_displev", "txt_width", "txt_interval", "txt_mean", "txt_split", "txt_stat",
    "txt_stddev", "frame_datatype", "txt_varname", "frame_size", "list_name", "option_menu",
    " ", "option_row_column", "txt_size", "frm_datatype", "frm_grouping", "frm_interval",
    "rad_datatype", "rad_group", "rad_interval", "txt_numint", "txt_sig", "txt_varname",
    "form_page", "frame_units", "text_bot", "text_left", "text_page", "text_right",
    "text_top", "frame_orientation", "frame_papersize", "X", "menu_size", "menu_separator",
    "menu_units", "  ", " ", "stack_size", "text_height", "text_width", "frm_type",
    "frm_which", "rbox_type", "rbox_which", "frame", "slider", "_bot_sep1", "_bot_sep2",
    "_top_sep1", "_top_sep2", " ", "txt_addfield", "txt_century", "txt_datemask",
    "txt_delimit", "txt_description", "form_buttons", "form_century", "form_date",
    "form_datemask", "form_description", "form_field", "form_format", "form_top",
    "frame_date", "frame_field", "frame_firstrow", "frame_format", "frame_numeric",
    "frame_type", "iff_edit", "txt_length", "list_field", "xrated-smut-filth",
    "radiobox_class", "rbox_sign", "radiobox_type", "sep_bottom", "sep_middle", "list",
    "radio_box", "separator", "stack", "txt_preview", "menu_separator", "txt_printcmd",
    "status", "txt_lengthf", "frame_lengthf", "txt_max",
};
// Ties the table to the literal limit of 104 in internat_get; both must change together.
static_assert(sizeof internat_builtin / sizeof internat_builtin[0] == 104);

// -1 marks a choice not yet made. internat_set_language must run before internat_find_file and
// internat_open, which refuse to work while the language is -1.
static int internat_lang = -1;
static int internat_enc = -1;
static msgfile *internat_files = nullptr;

enum { INTERNAT_CACHE_BUCKETS = 1024 };

int internat_set_language(const char *language, const char *encoding)
{
    // Only the argument is limited in length. A longer value from the environment, such as
    // "de_DE", is accepted and cut to its first two letters below.
    if (language && std::strlen(language) > 2) {
        std::printf("Invalid language: %s\n", language);
        return 0;
    }
    const char *text = language;
    if (!text)
        text = std::getenv("QMLANG");
    if (!text)
        text = std::getenv("LANG");
    if (!text)
        text = "en";

    char code[3] = "en";
    // This value can come only from the environment, as a three-character argument has been turned
    // away above.
    if (std::strcmp(text, "_ge") == 0) {
        std::strcpy(code, "de");
    } else if (std::strcmp(text, "C") == 0 || std::strcmp(text, "POSIX") == 0 ||
               std::strlen(text) < 2) {
        std::strcpy(code, "en");
    } else {
        // Only the two letters are overwritten; the terminator from the initial "en" stays in
        // code[2].
        code[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        code[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[1])));
    }

    // The language has to be settled before the encoding, because its row supplies the default.
    // Each has its own guard, so a later call still returns 1 but leaves both as they are.
    if (internat_lang < 0) {
        for (size_t i = 0; i < sizeof internat_languages / sizeof internat_languages[0]; ++i)
            if (std::strcmp(code, internat_languages[i].code) == 0)
                internat_lang = static_cast<int>(i);
        if (internat_lang < 0) {
            std::printf("Warning!!! Did not recognise language %s.  Fell back to en\n", code);
            internat_lang = INTERNAT_EN;
        }
    }

    const char *enc = encoding ? encoding : internat_languages[internat_lang].encoding;
    if (internat_enc < 0) {
        // The search starts at 1 so that an empty name does not match the "none" slot. Names must
        // match exactly, case included.
        for (size_t i = 1; i < sizeof internat_encodings / sizeof internat_encodings[0]; ++i)
            if (std::strcmp(enc, internat_encodings[i]) == 0)
                internat_enc = static_cast<int>(i);
        if (internat_enc < 0) {
            std::printf("Warning!!! Did not recognise encoding %s.  Fell back to ascii\n", enc);
            internat_enc = INTERNAT_ENC_ASCII;
        }
    }
    return 1;
}

int internat_language(void)
{
    return internat_lang;
}

const char *internat_language_code(void)
{
    return internat_lang < 0 ? "" : internat_languages[internat_lang].code;
}

int internat_encoding(void)
{
    return internat_enc;
}

const char *internat_encoding_name(int id)
{
    if (id < 0 || id >= static_cast<int>(sizeof internat_encodings / sizeof internat_encodings[0]))
        return "";
    return internat_encodings[id];
}

// The readable path that relative name resolves to, as a new text; NULL.
static char *internat_resolve(const char *format, const char *code, const char *file)
{
    // A NULL code means that the format has a single %s, for the file; format and code must be
    // passed to suit each other.
    char *relative = code ? sa_format(format, code, file) : sa_format(format, file);
    if (!relative)
        return nullptr;
    const char *path = path_find_file(relative);
    std::free(relative);
    // A file that exists but cannot be read counts as missing, which lets internat_find_file go on
    // to the English directory.
    if (!path || access(path, R_OK) != 0)
        return nullptr;
    return sa_dup(path);
}

char *internat_find_file(const char *file)
{
    if (internat_lang < 0) {
        std::printf("Initialization sequence error #1\n");
        MASSERT(internat_lang >= 0);
        return nullptr;
    }
    if (!file)
        return nullptr;
    const char *code = internat_language_code();
    char *path = internat_resolve("lib/%s/%s", code, file);
    // For English the second search would repeat the first, so its result is final, even when
    // NULL.
    if (path || std::strcmp(code, "en") == 0)
        return path;
    return internat_resolve("lib/en/%s", nullptr, file);
}

static int internat_id_compare(const void *a, const void *b)
{
    uint32_t x, y;
    // The keys arrive as untyped pointers; memcpy reads them without assuming alignment.
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x == y ? 0 : x < y ? -1 : 1;
}

// The id is its own hash. With 1024 buckets only its low ten bits choose the bucket, so number 5
// of set 1 and number 5 of set 2 share bucket 5 and are told apart by internat_id_compare.
static unsigned long internat_id_hash(const void *key)
{
    uint32_t id;
    std::memcpy(&id, key, sizeof id);
    return id;
}

// Frees the memory only: closing the catalogue and unlinking from the list are up to the callers.
// It also takes a partly built msgfile, since hashish_destroy and free accept NULL.
static void internat_free_file(msgfile *mf)
{
    hashish_destroy(mf->cache);
    std::free(mf->path);
    std::free(mf->name);
    mf->magic1 = mf->magic2 = 0;
    std::free(mf);
}

msgfile *internat_open(const char *name)
{
    if (internat_lang < 0) {
        std::printf("Initialization sequence error #2\n");
        MASSERT(internat_lang >= 0);
        return nullptr;
    }
    if (!name) {
        errno = EINVAL;
        return nullptr;
    }
    char *file = sa_format("%s_%s.cat", name, internat_language_code());
    if (!file)
        return nullptr;
    char *path = internat_find_file(file);
    std::free(file);
    if (!path) {
        errno = ENOENT;
        return nullptr;
    }
    // Zeroed memory leaves the members not yet set at NULL, which internat_free_file relies on
    // when a later step fails.
    msgfile *mf = static_cast<msgfile *>(std::calloc(1, sizeof(msgfile)));
    if (!mf) {
        std::free(path);
        errno = ENOMEM;
        return nullptr;
    }
    mf->magic1 = MSGFILE_MAGIC1;
    mf->magic2 = MSGFILE_MAGIC2;
    // The path now belongs to mf and is freed with it, so the failure branches below do not free
    // it separately.
    mf->path = path;
    mf->key = msgcat_open(path);
    mf->name = sa_dup(name);
    if (mf->key < 0 || !mf->name) {
        // The error is saved first because the clean-up calls may change errno.
        int err = mf->key < 0 ? errno : ENOMEM;
        if (mf->key >= 0)
            msgcat_close(mf->key);
        internat_free_file(mf);
        errno = err;
        return nullptr;
    }
    // No options are given, so the table's defaults hold: texts are copied, a present key is
    // refused, and the table doubles to 2048 buckets once it holds more than 5 x 1024 = 5120
    // texts.
    mf->cache = hashish_create(INTERNAT_CACHE_BUCKETS, internat_id_compare, internat_id_hash, 0);
    if (!mf->cache) {
        msgcat_close(mf->key);
        internat_free_file(mf);
        errno = ENOMEM;
        return nullptr;
    }
    // Linked only when complete, so internat_lookup does not meet a half-opened file. Each call
    // adds a new entry at the front, even for a name already open; internat_open_shared avoids
    // that.
    mf->next = internat_files;
    internat_files = mf;
    return mf;
}

msgfile *internat_lookup(const char *name)
{
    if (!name)
        return nullptr;
    for (msgfile *mf = internat_files; mf; mf = mf->next)
        if (mf->name && std::strcmp(mf->name, name) == 0)
            return mf;
    return nullptr;
}

// Callers asking for the same name get the same msgfile and no users are counted, so one
// internat_close ends it for all of them.
msgfile *internat_open_shared(const char *name)
{
    msgfile *mf = internat_lookup(name);
    return mf ? mf : internat_open(name);
}

const char *internat_get(msgfile *mf, uint32_t id)
{
    // Number 0 must be turned away here, as the built-in lookup below uses number - 1 as its
    // index.
    if (!mf || (id & 0xFFFFFFu) == 0)
        return nullptr;
    if (!MASSERT(MSGFILE_OK(mf)))
        return nullptr;
    // Id 0x01000005 splits into set 1 and number 5.
    const uint32_t set = id >> 24;
    const uint32_t number = id & 0xFFFFFFu;
    // Built-in texts skip cache and catalogue, yet still need a valid mf because of the checks
    // above. Id 1 gives "frm_algorithm", id 104 "txt_max".
    if (set == 0)
        return number <= 104 ? internat_builtin[number - 1] : nullptr;
    if (const char *cached = static_cast<const char *>(hashish_find(&id, mf->cache)))
        return cached;
    const char *text = msgcat_get(mf->key, set, number, nullptr);
    if (!text)
        return nullptr;
    // The length includes the terminator. The caller gets the cache's own copy, which stays in
    // place when the table grows, since only entries are relinked. A missing text is not
    // remembered, so asking again goes back to the catalogue.
    return static_cast<const char *>(
        hashish_insert(&id, sizeof id, const_cast<char *>(text), std::strlen(text) + 1, mf->cache));
}

int internat_check_version(msgfile *mf, const internat_version *expected, char *buf, size_t size)
{
    if (!mf || !MSGFILE_OK(mf)) {
        if (buf && size > 0)
            std::snprintf(buf, size, "Message file not open");
        return 0;
    }
    // A NULL or empty list has nothing to compare and counts as a match.
    for (const internat_version *row = expected; row && row->text; ++row) {
        // Number 7 becomes id 0x01000007. The number must fit in 24 bits, or it would alter the
        // set.
        const char *found = internat_get(mf, (1u << 24) | row->number);
        // Gives strcmp and the reason text something to work with when the message is absent.
        if (!found)
            found = "<NULL>";
        if (std::strcmp(found, row->text) != 0) {
            if (buf && size > 0)
                std::snprintf(buf, size,
                              "bad message file version in file '%s', wanted '%s' but got '%s'",
                              mf->path, row->text, found);
            return 0;
        }
    }
    return 1;
}

// Unlinks the message file from the list and releases it with its catalogue.
static void internat_release(msgfile *mf)
{
    // Walking the links rather than the files lets the list head and a later entry be unlinked in
    // the same way.
    for (msgfile **link = &internat_files; *link; link = &(*link)->next) {
        if (*link == mf) {
            *link = mf->next;
            break;
        }
    }
    // The catalogue must be closed first, because its key is lost once mf is freed.
    if (mf->key >= 0)
        msgcat_close(mf->key);
    internat_free_file(mf);
}

void internat_close(msgfile *mf)
{
    if (!MASSERT(MSGFILE_OK(mf)))
        return;
    internat_release(mf);
}

void internat_close_all(void)
{
    // Each release moves the list head on, which ends the loop. The chosen language and encoding
    // stay, so files can be opened again afterwards.
    while (internat_files)
        internat_release(internat_files);
}
