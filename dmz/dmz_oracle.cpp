// dmz_oracle: the Oracle import driver (id 28) over the Oracle 7 client
// library, loaded at run time.
//
// The client is bound once per process: unavailable when QZ_DISABLE_SQLNET
// is set, when the library cannot be loaded or when one of its ten entry
// points is missing. The library is the file named by QZ_OCI_LIBRARY, else
// our stand-in client "libqzoci7.so" beside the program (then on the
// loader's path); it takes the place of the platform's "ociw32.dll".
//
// open logs on (asking in the connect dialog for what the description
// lacks; ORACLE_SID gives an empty connection text), fields parses the
// query (the table's default query, the table dialog when neither is
// known), describes its columns and defines each into one row buffer, next
// fetches a row into the engine's record.
//
// NUMBER columns without decimals whose precision needs more than 32 bits
// (10 digits or more) are fetched as 8-byte reals; a value too big for the
// buffer it is fetched into is a fetch error of the client, never wrapped.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dmz_db.h"
#include "dmz_msg.h"
#include "dmz_rowsrc.h"
#include "filedmz.h"
#include "iff.h"
#include "oci7.h"
#include "qz_row.h"
#include "sofcn.h"

namespace {

// Imports the rows of an Oracle query through driver callbacks that share one heap-allocated
// source, passed between them as an opaque handle. Open creates the source and logs on; fields
// must succeed before next, because it opens the cursor, fixes the buffer layout and gives the
// client the addresses that each later fetch writes to. Next then turns the raw bytes at those
// addresses into values of one reused row. Client errors become text in the source's message, and
// the source's destructor undoes whatever the flags say was opened. The function table of the
// loaded client is shared by all sources in the process.
enum : uint32_t {
    MSG_WRONG_FORMAT = 0x34000001u,
    MSG_NO_DESCRIPTION = 0x34000002u,
    MSG_NOT_ORACLE = 0x34000004u,
    MSG_NO_CLIENT = 0x34000005u,
    MSG_FIELD_TYPE = 0x34000006u,
};

// Passed to both the login dialog and the query step. The initializer is positional, so the ids
// must stay in the member order of dmz_db_texts.
const dmz_db_texts k_texts = {0x34000008u, 0x34000010u, 0x3400000du, 0x34000011u, 0x3400000eu,
                              0x3400000fu, 0x3400000bu, 0x3400000cu, 0x3400000au, 0x34000009u};

// In order: the longest column name accepted from a describe, the most table names offered in the
// dialog, and the bytes of each text buffer for a catalog row.
enum { NAME_MAX_LEN = 256, LIST_MAX = 999, CATALOG_TEXT = 128 };

// The function pointers are filled together by bind_client and may be called only in state 1; in
// the other states they are null.
struct client {
    int state = 0; // 0 not tried, 1 loaded, 2 unavailable
    void *lib = nullptr;
    oci7_olog_fn olog = nullptr;
    oci7_odefin_fn odefin = nullptr;
    oci7_odescr_fn odescr = nullptr;
    oci7_oparse_fn oparse = nullptr;
    oci7_oopen_fn oopen = nullptr;
    oci7_ofetch_fn ofetch = nullptr;
    oci7_oexec_fn oexec = nullptr;
    oci7_ologof_fn ologof = nullptr;
    oci7_oclose_fn oclose = nullptr;
    oci7_oerhms_fn oerhms = nullptr;
};
client g_client;

std::string program_dir()
{
    char path[4096];
    // readlink writes no terminator, so one byte of the buffer is held back for the zero stored at
    // path[n].
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    path[n] = 0;
    char *slash = strrchr(path, '/');
    return slash != nullptr ? std::string(path, (size_t)(slash - path)) : "";
}

bool bind_client()
{
    if (g_client.state != 0)
        return g_client.state == 1;
    // The failure is recorded before anything is tried. Every early return below then leaves state
    // 2, and later opens fail at once instead of searching for the library again.
    g_client.state = 2;
    if (getenv("QZ_DISABLE_SQLNET") != nullptr)
        return false;
    const char *named = getenv("QZ_OCI_LIBRARY");
    void *lib = nullptr;
    // A library named in the environment is the only candidate: if it fails to load, the default
    // places are not searched. An empty value counts as not set.
    if (named != nullptr && named[0] != 0) {
        lib = so_load(named);
    } else {
        std::string beside = program_dir() + "/libqzoci7.so";
        lib = so_load(beside.c_str());
        if (lib == nullptr)
            lib = so_load("libqzoci7.so");
    }
    if (lib == nullptr)
        return false;
    client &c = g_client;
    if (!so_bind(lib, &c.olog, "olog", &c.odefin, "odefin", &c.odescr, "odescr", &c.oparse, "oparse", &c.oopen,
                 "oopen", &c.ofetch, "ofetch", &c.oexec, "oexec", &c.ologof, "ologof", &c.oclose, "oclose",
                 &c.oerhms, "oerhms", (void *)nullptr)) {
        // Some pointers may already be filled when one entry point is missing, so the whole table
        // is cleared. Clearing also sets state to 0, which would mean "not tried", hence the 2 put
        // back afterwards.
        so_free(lib);
        c = client{};
        c.state = 2;
        return false;
    }
    c.lib = lib;
    c.state = 1;
    return true;
}

// A column defined with its external type; its length is size raised to
// a multiple of 4.
struct column : dmz_row_column {
    int ext = 0;
    int size = 0; // bytes fetched into the buffer
};

// Everything one import owns at the client: the logon area, the cursor area and the host area,
// which the client fills and which must stay at the same address while in use. The source is
// therefore created on the heap and handled only by pointer.
struct ora_source : dmz_row_source {
    alignas(8) unsigned char lda[OCI7_AREA_BYTES] = {};
    alignas(8) unsigned char cda[OCI7_AREA_BYTES] = {};
    alignas(8) unsigned char hda[OCI7_HOST_BYTES] = {};
    int flags = 0; // 1 logged on, 2 cursor open
    // The client writes a null indicator, a length and a return code per column into these three
    // at every fetch. They must not be resized once odefin has been given the addresses of their
    // elements.
    std::vector<int16_t> indicators;
    std::vector<uint16_t> lengths;
    std::vector<uint16_t> codes;
    std::vector<column> columns;
    ~ora_source() override;
};

// The areas are plain bytes to this code; memcpy reads the 16-bit code without a pointer cast.
int16_t rc_of(const unsigned char *area)
{
    int16_t rc;
    memcpy(&rc, area + OCI7_RC_OFFSET, 2);
    return rc;
}

// The client's text for a return code.
void code_text(ora_source *s, int16_t code)
{
    // The text is fetched through the logon area even when the code came from a cursor. The buffer
    // starts empty and its last byte is forced to zero, so the copy ends whatever the client
    // wrote.
    char text[512] = "";
    g_client.oerhms(s->lda, code, text, sizeof text);
    text[sizeof text - 1] = 0;
    snprintf(s->message, IMPORT_MESSAGE_SIZE, "%s", text);
}

// The client's text for the return code of an area.
void client_text(ora_source *s, const unsigned char *area)
{
    code_text(s, rc_of(area));
}

// The cursor belongs to the logon, so it is closed first. Each flag is set only after its call
// succeeded, which makes deleting a half-opened source correct at any stage.
ora_source::~ora_source()
{
    if (flags & 2)
        g_client.oclose(cda);
    if (flags & 1)
        g_client.ologof(lda);
}

void *ora_open(const char *, char *message, iff_desc **description, wad *window)
{
    int saved = errno;
    if (!bind_client()) {
        dmz_msg_set(message, MSG_NO_CLIENT);
        return nullptr;
    }
    auto *s = new (std::nothrow) ora_source;
    if (s == nullptr)
        return nullptr;
    if (!dmz_row_open(s, message, description, DMZ_ID_ORACLE, window, MSG_NO_DESCRIPTION, MSG_NOT_ORACLE)) {
        delete s;
        return nullptr;
    }
    iff_desc *desc = s->desc;
    // One missing part is enough to ask, and the dialog starts with the parts already known.
    // Without a registered dialog the result counts as a cancel, which sets no message here.
    if (!dmz_db_has_text(desc->db.userid) || !dmz_db_has_text(desc->db.password) ||
        !dmz_db_has_text(desc->db.connect)) {
        const dmz_db_ui *ui = dmz_db_get_ui();
        std::string user = dmz_db_has_text(desc->db.userid) ? desc->db.userid : "";
        std::string password = dmz_db_has_text(desc->db.password) ? desc->db.password : "";
        std::string connect = dmz_db_has_text(desc->db.connect) ? desc->db.connect : "";
        int r = ui != nullptr && ui->login != nullptr ? ui->login(window, &k_texts, &user, &password, &connect)
                                                      : DMZ_DLG_CANCEL;
        if (r != DMZ_DLG_OK) {
            dmz_db_wipe(&password);
            delete s;
            errno = saved;
            return nullptr;
        }
        // A longer password is cut to the limit, not refused. The local copy is wiped on this path
        // and on the cancel path.
        if (password.size() > DMZ_DB_PASSWORD_MAX)
            password.resize(DMZ_DB_PASSWORD_MAX);
        dmz_db_set_text(&desc->db.userid, user);
        dmz_db_set_text(&desc->db.password, password);
        dmz_db_set_text(&desc->db.connect, connect);
        dmz_db_wipe(&password);
    }
    // The connection text can still be empty after the dialog. If ORACLE_SID is empty too, the
    // logon below is tried with an empty string.
    if (!dmz_db_has_text(desc->db.connect)) {
        const char *sid = getenv("ORACLE_SID");
        if (dmz_db_has_text(sid))
            dmz_db_set_text(&desc->db.connect, sid);
    }
    const char *none = "";
    // A length of -1 tells the client that the text is zero-terminated.
    if (g_client.olog(s->lda, s->hda, desc->db.userid ? desc->db.userid : none, -1,
                      desc->db.password ? desc->db.password : none, -1, desc->db.connect ? desc->db.connect : none,
                      -1, 0) != 0) {
        client_text(s, s->lda);
        delete s;
        errno = saved;
        return nullptr;
    }
    s->flags |= 1;
    errno = saved;
    return s;
}

// The table names of ALL_CATALOG for the table dialog; false on a client
// failure (its text in the message).
bool list_tables(ora_source *s, std::vector<std::string> *names)
{
    client &c = g_client;
    // A cursor of its own, apart from s->cda, which ora_fields opens only after the table has been
    // chosen. Every return after a successful open has to close it.
    alignas(8) unsigned char cda[OCI7_AREA_BYTES] = {};
    if (c.oopen(cda, s->lda, nullptr, -1, -1, nullptr, -1) != 0) {
        client_text(s, cda);
        return false;
    }
    char owner[CATALOG_TEXT], table[CATALOG_TEXT], type[CATALOG_TEXT];
    int16_t ind[3];
    uint16_t len[3], code[3];
    char *bufs[3] = {owner, table, type};
    bool ok = c.oparse(cda, "select OWNER, TABLE_NAME, TABLE_TYPE from ALL_CATALOG", -1, 1, 2) == 0;
    // The first failing call ends the chain and leaves its return code in the cursor area, where
    // the client_text call after the loop finds it.
    for (int i = 0; ok && i < 3; i++)
        ok = c.odefin(cda, i + 1, bufs[i], CATALOG_TEXT, OCI7_EXT_STRING, -1, &ind[i], nullptr, -1, -1, &len[i],
                      &code[i]) == 0;
    ok = ok && c.oexec(cda) == 0;
    while (ok) {
        int r = c.ofetch(cda);
        if (r == OCI7_FETCH_END || code[0] == OCI7_NO_DATA)
            break;
        if (r != 0) {
            ok = false;
            break;
        }
        // A fetch can succeed while a single column carries a code. No-data in any column ends the
        // list, a fetched null is accepted and becomes an empty text, and otherwise the first
        // other code is kept as the error.
        int bad = 0;
        for (int i = 0; i < 3; i++) {
            if (code[i] == OCI7_NO_DATA)
                r = OCI7_FETCH_END;
            else if (code[i] != 0 && code[i] != OCI7_NULL_FETCHED && bad == 0)
                bad = code[i];
            if (ind[i] == -1)
                bufs[i][0] = 0;
        }
        if (r == OCI7_FETCH_END)
            break;
        // This error sits in a column's code and not in the cursor area, so it is reported by
        // number and the cursor is closed here.
        if (bad != 0) {
            code_text(s, (int16_t)bad);
            c.oclose(cda);
            return false;
        }
        if (strcmp(type, "SEQUENCE") == 0 || strcmp(owner, "SYS") == 0 || strcmp(owner, "SYSTEM") == 0 ||
            strcmp(owner, "PUBLIC") == 0)
            continue;
        // Names are compared without their owner: EMP owned by two users is listed once. When the
        // list is full the remaining rows are still fetched but not added.
        bool seen = false;
        for (const std::string &n : *names)
            seen = seen || n == table;
        if (!seen && names->size() < LIST_MAX)
            names->emplace_back(table);
    }
    if (!ok)
        client_text(s, cda);
    c.oclose(cda);
    return ok;
}

// The value type, external type and buffer bytes of a described column.
void map_column(column *c, int16_t type, int32_t size, int16_t prec, int16_t scale)
{
    switch (type) {
    case 1: case 8: case 23: case 24: case 96: case 105:
        c->kind = V_STRING;
        c->ext = OCI7_EXT_STRING;
        // The declared size is held within 1 to 65535 and one byte is added for the terminator: 30
        // gives 31, 0 gives 2, 70000 gives 65536.
        c->length = (size <= 0 ? 1 : size > 65535 ? 65535 : size) + 1;
        break;
    case 2:
        // The integer width follows the largest value of the precision: 99 fits 8 bits, 9999 fits
        // 16 and 999999999 fits 32. Precision 3 therefore already takes 16 bits, and an unknown
        // precision of 0 is read as a real.
        if (scale > 0 || (prec == 0 && scale == 0) || prec <= 0 || prec >= 10) {
            c->kind = V_DOUBLE;
            c->ext = OCI7_EXT_FLOAT;
            c->length = 8;
        } else if (prec <= 2) {
            c->kind = V_INT8;
            c->ext = OCI7_EXT_INTEGER;
            c->length = 1;
        } else if (prec <= 4) {
            c->kind = V_INT16;
            c->ext = OCI7_EXT_INTEGER;
            c->length = 2;
        } else {
            c->kind = V_INT32;
            c->ext = OCI7_EXT_INTEGER;
            c->length = 4;
        }
        break;
    case 11:
        c->kind = V_UINT32;
        c->ext = OCI7_EXT_UNSIGNED;
        c->length = 4;
        break;
    case 12:
        c->kind = V_DATE;
        c->ext = OCI7_EXT_DATE;
        c->length = 7;
        break;
    // The entry is reset, not dropped, so that an index in columns keeps matching the position in
    // the select list.
    default:
        *c = column{}; // left out
    }
}

import_record *ora_fields(void *handle)
{
    auto *s = static_cast<ora_source *>(handle);
    errno = 0;
    // A second call returns the row already built and does not parse or define again.
    if (s->row != nullptr)
        return s->row;
    client &c = g_client;
    iff_desc *desc = s->desc;
    // Adapts list_tables to the callback form; the source passed as context comes back as its
    // first argument.
    auto list = [](void *context, std::vector<std::string> *names) {
        return list_tables(static_cast<ora_source *>(context), names);
    };
    if (!dmz_db_query(s->window, &k_texts, desc, '"', list, nullptr, s, s->message))
        return dmz_row_fail(s);
    if (c.oopen(s->cda, s->lda, nullptr, -1, -1, nullptr, -1) != 0) {
        client_text(s, s->cda);
        return dmz_row_fail(s);
    }
    // Set before the parse, so that the destructor closes the cursor if a later step fails.
    s->flags |= 2;
    // The 1 asks for a deferred parse, so an error in the statement may only show up at the first
    // describe or at the execute; both are checked.
    if (c.oparse(s->cda, desc->db.sql, -1, 1, 2) != 0) {
        client_text(s, s->cda);
        return dmz_row_fail(s);
    }
    std::vector<std::string> names;
    size_t total = 0;
    // The column count is not known beforehand: positions are described from 1 upwards until the
    // client answers that the position is not in the select list.
    for (int pos = 1;; pos++) {
        int32_t size = 0, dsize = 0, namelen = NAME_MAX_LEN;
        int16_t type = 0, prec = 0, scale = 0, nullok = 0;
        char name[NAME_MAX_LEN + 1];
        if (c.odescr(s->cda, pos, &size, &type, name, &namelen, &dsize, &prec, &scale, &nullok) != 0) {
            if (rc_of(s->cda) == OCI7_NOT_IN_SELECT_LIST)
                break;
            client_text(s, s->cda);
            return dmz_row_fail(s);
        }
        // The client returns the name's length in namelen, which held the buffer's capacity on
        // entry. A length outside the buffer gives an empty name.
        name[namelen >= 0 && namelen <= NAME_MAX_LEN ? namelen : 0] = 0;
        // Fields the description already has are kept; one is added only when the query has more
        // columns than the description.
        if (desc->nfields < pos && iff_add_field(desc) == nullptr) {
            dmz_msg_set(s->message, DMZ_MSG_NO_MEMORY);
            return dmz_row_fail(s);
        }
        column col;
        map_column(&col, type, size, prec, scale);
        // The client fills only the value's own bytes: a number too big for
        // them is its fetch error, not a wrapped value.
        col.size = col.length;
        // Only the space is rounded, the fetch still uses size. Columns of 31, 1 and 8 bytes take
        // 32, 4 and 8, and start at 0, 32 and 36.
        col.length = (col.length + 3) & ~3;
        if (!dmz_row_field(s, pos - 1, name, col, MSG_FIELD_TYPE))
            return dmz_row_fail(s);
        col.offset = total;
        total += (size_t)col.length;
        s->columns.push_back(col);
    }
    int n = (int)s->columns.size();
    // The describe loop stopped at its first position, so the cursor area still holds that code
    // and its text becomes the message.
    if (n == 0) {
        client_text(s, s->cda);
        return dmz_row_fail(s);
    }
    // Sized before the defines below, which hand out element addresses; the row buffer must exist
    // by then for the same reason.
    s->indicators.assign((size_t)n, 0);
    s->lengths.assign((size_t)n, 0);
    s->codes.assign((size_t)n, 0);
    if (!dmz_row_alloc(s, n, total))
        return dmz_row_fail(s);
    for (int i = 0; i < n; i++) {
        const column &col = s->columns[(size_t)i];
        dmz_row_slot(s, i, col);
        if (col.kind == V_NONE)
            continue; // not fetched
        if (c.odefin(s->cda, i + 1, s->buffer + col.offset, col.size, col.ext, -1, &s->indicators[(size_t)i],
                     nullptr, -1, -1, &s->lengths[(size_t)i], &s->codes[(size_t)i]) != 0) {
            client_text(s, s->cda);
            return dmz_row_fail(s);
        }
    }
    return s->row;
}

import_record *ora_next(void *handle)
{
    auto *s = static_cast<ora_source *>(handle);
    errno = 0;
    // Null with errno 0 means no row, either at the end or before fields has run; null with EIO
    // means the client failed.
    if (s->row == nullptr)
        return nullptr;
    client &c = g_client;
    // The query runs at the first fetch, so asking for the fields alone never executes it. A
    // failed execute leaves the mark unset, and the next call tries again.
    if (!s->executed) {
        if (c.oexec(s->cda) != 0) {
            client_text(s, s->cda);
            errno = EIO;
            return nullptr;
        }
        s->executed = true;
    }
    int r = c.ofetch(s->cda);
    if (r == OCI7_FETCH_END || rc_of(s->cda) == OCI7_NO_DATA)
        return nullptr;
    if (r != 0) {
        client_text(s, s->cda);
        errno = EIO;
        return nullptr;
    }
    s->rows++;
    for (int i = 0; i < s->ncols; i++) {
        const column &col = s->columns[(size_t)i];
        qz_value &v = s->row->slots[i].value;
        // The row is reused, so each value is cleared first; a null or left-out column would
        // otherwise show the previous record's value.
        v = qz_value{};
        if (col.kind == V_NONE || s->indicators[(size_t)i] == -1)
            continue;
        const unsigned char *p = s->buffer + col.offset;
        v.type = col.kind;
        // Kinds it converts are finished here; dates and texts go on to the switch.
        if (dmz_row_number(col.kind, p, &v))
            continue;
        switch (col.kind) {
        case V_DATE:
            v.payload.d = dmz_oracle_date(p);
            break;
        case V_STRING: {
            char *text = reinterpret_cast<char *>(s->buffer + col.offset);
            // Ends the text inside its own column even if the client filled every byte.
            text[col.size - 1] = 0;
            v.payload.s = dmz_row_text(s, i, text);
            break;
        }
        default:
            v.type = V_NONE;
        }
    }
    return s->row;
}

void ora_close(void *handle)
{
    // The destructor closes the cursor and logs off.
    delete static_cast<ora_source *>(handle);
}

} // namespace

double dmz_oracle_date(const unsigned char *d)
{
    // Century and year are stored plus 100, and hour, minute and second plus 1. Bytes 120, 124, 3,
    // 15, 13, 31, 1 give 15 March 2024, 12:30:00, which is 45000 seconds or about 0.5208 of a day.
    int year = (d[0] - 100) * 100 + (d[1] - 100);
    double day = (double)qz_ymd_to_day(year, d[2], d[3]);
    int seconds = (d[4] - 1) * 3600 + (d[5] - 1) * 60 + (d[6] - 1);
    // A time outside the day counts as midnight and the date is kept: three zero bytes would give
    // -3661.
    if (seconds < 0 || seconds >= 86400)
        seconds = 0;
    return day + seconds / 86400.0;
}

// Returns to state 0, so the next open reads the environment and searches again. Sources must be
// closed before this, because their destructor calls through the table cleared here.
void dmz_oracle_reset_client(void)
{
    if (g_client.lib != nullptr)
        so_free(g_client.lib);
    g_client = client{};
}

void dmz_plug_oracle(import_driver *d)
{
    d->open = ora_open;
    d->ops.fields = ora_fields;
    d->ops.next = ora_next;
    d->ops.close = ora_close;
}
