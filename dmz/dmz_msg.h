// dmz_msg: message ids of the import drivers and the import-description
// language, and the helpers that put their catalogue texts into a caller's
// message buffer. Every text lives in the user-interface catalogue "qz"
// (tools/cat/qz_en.msg), except the engine's ids (set 3), which live in the
// engine catalogue "qze". An id is set << 24 | number.
//
// Drivers report a failure of open() by writing the text into the caller's
// buffer of IMPORT_MESSAGE_SIZE characters (dmz_msg_set, dmz_msg_printf)
// and returning NULL.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    // Registry and whole imports.
    DMZ_MSG_NO_DRIVER = 0x31000001u,      // no driver for the id
    DMZ_MSG_OPEN_FAILED = 0x31000003u,    // default text of a failed open
    DMZ_MSG_NOT_THIS_TYPE = 0x31000004u,  // the name lacks the driver's extension
    DMZ_MSG_CORRUPT = 0x31000005u,        // "%s is corrupt at byte %lu" (name, offset)
    DMZ_MSG_NOT_TEXT = 0x31000006u,       // "%s is not a text file"
    DMZ_MSG_NO_FIELDS = 0x31000007u,      // "%s has no fields"
    DMZ_MSG_NO_RECORDS = 0x31000008u,     // "%s has no records"
    DMZ_MSG_OPEN_WHY = 0x3100000Bu,       // "Cannot open %s: %s" (name, a reason that does not name it)
    DMZ_MSG_NO_SUCH_FILE = 0x3100000Cu,   // the reason of DMZ_MSG_OPEN_WHY for a file that is not there
    DMZ_MSG_DAMAGED = 0x3100000Du,        // "%s is damaged or cut short (%s)" (name, format)
    DMZ_MSG_ASIDE = 0x31000010u,          // fields a new tree sets aside (%s: one line each)
    DMZ_MSG_ASIDE_TEXTS = 0x31000011u,    // %s: %ld different texts, too many for a category field
    DMZ_MSG_ASIDE_ONE = 0x31000012u,      // %s: one value only
    DMZ_MSG_ASIDE_EMPTY = 0x31000013u,    // %s: no values
    DMZ_MSG_XLSX = 0x3100000Fu,           // an Excel 2007 workbook, which is not read (%s)
    DMZ_MSG_NO_LAYOUT = 0x3100000Eu,      // delimited text whose lines no delimiter splits alike (%s)
    DMZ_MSG_READ_OPEN = 0x1600000Cu,      // "Cannot open %s" of the dBase and kit readers
    DMZ_MSG_POR_OPEN = 0x1e000005u,       // "Cannot open %s" of the portable reader
    DMZ_MSG_LEFT_OUT_TARGET = 0x31000009u, // left out, no target value (count, records, field)
    DMZ_MSG_LEFT_OUT_WEIGHT = 0x3100000Au, // without weight (count, records)
    DMZ_MSG_NO_MEMORY = 0x24000042u,      // out of memory
    DMZ_MSG_TEMP_FILE = 0x24000058u,      // temporary data file cannot be created
    DMZ_MSG_TARGET_GROUPS = 0x2400005Cu,  // described target has too many groups
    DMZ_MSG_READ_ONLY_HELD = 0x24000062u, // %s opened read-only, held elsewhere
    DMZ_MSG_OPEN_CONDITION = 0x24000063u, // %s (name): a tree made from the data file alone
    DMZ_MSG_WRITE_PROTECTED = 0x24000066u, // %s is write-protected
    DMZ_MSG_CONFIRM_IMPORT = 0x29000023u, // confirmation before an import closes a tree
    DMZ_MSG_CONFIRM_OPEN = 0x2900007Cu,   // confirmation before an open closes a tree
    DMZ_MSG_DELETE_ASK = 0x240000F0u,     // question before deleting a file a description names (%s)
    DMZ_MSG_DELETE_FAILED = 0x240000F1u,  // %s: %s, a described deletion failed

    // Automatic detection.
    DMZ_MSG_NOT_RECOGNISED = 0x15000001u, // no driver (or more than one) took the file
    DMZ_MSG_NAME_AUTO = 0x15000002u,

    // Import descriptions.
    DMZ_MSG_IFF_OPEN = 0x2100000Au,       // description file cannot be opened (%s)
    DMZ_MSG_IFF_AUTO = 0x17000002u,       // a description names automatic detection
    DMZ_MSG_IFF_SELF = 0x17000004u,       // a description names a description as its format
    DMZ_MSG_IFF_NAME_MISMATCH = 0x2400002Bu, // a field name differs from the source (%s)
    DMZ_MSG_IFF_ALL_IGNORED = 0x2400002Cu,   // every field is ignored
    DMZ_MSG_IFF_PARSE = 0x2400002Eu,      // line %d: %s
    DMZ_MSG_IFF_FIELD_COUNT = 0x24000030u, // field count differs from the source
    DMZ_MSG_IFF_PROMPT_TEXT = 0x0E000005u, // prompt written for a database connection

    // Engine catalogue ("qze").
    DMZ_MSG_ENGINE_OPEN = 0x03000006u,    // cannot open %s

    // Driver names (one per registry row).
    DMZ_MSG_NAME_TEXT_TD = 0x21000017u,
    DMZ_MSG_NAME_TEXT_ND = 0x21000015u,
    DMZ_MSG_NAME_TEXT_TF = 0x21000018u,
    DMZ_MSG_NAME_TEXT_NF = 0x21000016u,
    DMZ_MSG_NAME_DBASE = 0x16000009u,
    DMZ_MSG_NAME_QZ310 = 0x38000002u,
    DMZ_MSG_NAME_QZD = 0x18000002u,
    DMZ_MSG_NAME_PARADOX = 0x1c000005u,
    DMZ_MSG_NAME_SAWTOOTH = 0x1f000005u,
    DMZ_MSG_NAME_SMARTWARE = 0x2000000bu,
    DMZ_MSG_NAME_IFF = 0x17000003u,
    DMZ_MSG_NAME_ODBC = 0x1a000009u,
    DMZ_MSG_NAME_CLIP_TD = 0x21000014u,
    DMZ_MSG_NAME_CLIP_ND = 0x21000013u,
    DMZ_MSG_NAME_ORACLE = 0x34000007u,
    DMZ_MSG_NAME_SAS = 0x1d00000au,
    DMZ_MSG_NAME_KIT_SAS = 0x30000003u,
    DMZ_MSG_NAME_KIT_SASTPT = 0x30000001u,
    DMZ_MSG_NAME_SPSS_POR = 0x1e00000au,
    DMZ_MSG_NAME_KIT_SPSS = 0x30000002u,
    DMZ_MSG_NAME_KIT_GAUSS = 0x30000005u,
    DMZ_MSG_NAME_KIT_EXCEL = 0x30000004u,
    DMZ_MSG_NAME_KIT_LOTUS = 0x19000004u,
    DMZ_MSG_NAME_KIT_QUATTRO = 0x30000006u,
    DMZ_MSG_NAME_KIT_SPLUS = 0x30000007u,
    DMZ_MSG_NAME_KIT_STATA = 0x30000008u,
    DMZ_MSG_NAME_KIT_SYSTAT = 0x30000009u,
};

// The catalogue text of an id (catalogue "qze" for set 3, else "qz"), or a
// stand-in naming the id when the catalogue or the text is missing. The
// text stays valid while the catalogue is open (a stand-in for the life of
// the process); copy it before formatting.
const char *dmz_text(uint32_t id);

// Copies the text of id into message (IMPORT_MESSAGE_SIZE bytes, cut to
// fit). Nothing for a NULL message.
void dmz_msg_set(char *message, uint32_t id);
// Formats the text of id as a printf format with the arguments into
// message (IMPORT_MESSAGE_SIZE bytes, cut to fit). The caller gives the
// arguments that the id's text takes (see the comments above).
void dmz_msg_printf(char *message, uint32_t id, ...);
// The same into a buffer of the given size.
void dmz_msg_printf_n(char *buf, size_t size, uint32_t id, ...);
