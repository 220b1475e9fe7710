// oci7: the stand-in Oracle 7 client library over SQLite (see oci7.h).
#include "oci7.h"

#include <sqlite3.h>

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// SHA-256 of a text, as 64 hex digits.
std::string sha256_hex(const std::string &text)
{
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string m = text;
    // The length is taken from the text before padding, because the digest must cover the original
    // bit count: 3 bytes give 24.
    uint64_t bits = (uint64_t)text.size() * 8;
    m += (char)0x80;
    // After the 0x80 byte, zeros run up to 56 modulo 64, which leaves 8 bytes for the length. A
    // 3-byte text grows to 56 and then 64, one block; a 56-byte text no longer fits and grows to
    // 120 and then 128, two blocks.
    while (m.size() % 64 != 56)
        m += (char)0;
    // The length goes in with its highest byte first, matching the byte order in which the block
    // words are read below.
    for (int i = 7; i >= 0; i--)
        m += (char)((bits >> (i * 8)) & 0xff);
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (size_t off = 0; off < m.size(); off += 64) {
        uint32_t w[64];
        // Each byte passes through unsigned char first; a plain char may be signed, and a value
        // from 0x80 up would then spread ones over the higher bits of the word.
        for (int i = 0; i < 16; i++)
            w[i] = (uint32_t)(unsigned char)m[off + i * 4] << 24 | (uint32_t)(unsigned char)m[off + i * 4 + 1] << 16 |
                   (uint32_t)(unsigned char)m[off + i * 4 + 2] << 8 | (uint32_t)(unsigned char)m[off + i * 4 + 3];
        // The 16 words of the block are stretched to 64, each from four earlier ones. The sums
        // rely on uint32_t wrapping modulo 2^32.
        for (int i = 16; i < 64; i++) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; i++) {
            uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The shift runs from hh down to a so that each variable takes its neighbour's old
            // value; t1 and t2 must be computed before it starts.
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    // Room for 64 digits and a zero. Each snprintf writes 8 digits and a terminator, which the
    // next round overwrites; the last one ends the string.
    char out[65];
    for (int i = 0; i < 8; i++)
        snprintf(out + i * 8, 9, "%08x", h[i]);
    return out;
}

// Session state behind a logon area. olog allocates it once the password matched and ologof frees
// it. Cursors point to it without owning it, so it must outlive oparse on them, and also oexec and
// ofetch, which write detail when they fail.
struct conn {
    sqlite3 *db = nullptr;
    std::string user;
    // Set by oparse, oexec and ofetch when SQLite reports an error, and kept until the next such
    // failure. oerhms adds it to the message.
    std::string detail; // the database's words on the last failure
};

// Where one select-list column is to be delivered. The pointers belong to the caller and must stay
// valid for as long as ofetch may write through them. A null buf marks a column nobody asked for;
// indp, rlen and rcode may each be null.
struct define {
    void *buf = nullptr;
    int bufl = 0;
    int ftype = 0;
    int16_t *indp = nullptr;
    uint16_t *rlen = nullptr;
    uint16_t *rcode = nullptr;
};

// Statement state behind a cursor area, allocated by oopen and freed by oclose. stmt is null until
// oparse succeeds, and the other statement calls treat that as an invalid cursor. defs[i] belongs
// to select-list position i + 1.
struct cursor {
    conn *c = nullptr;
    sqlite3_stmt *stmt = nullptr;
    std::vector<define> defs;
};

// Stores the code as 16 bits in the caller's area. The area is plain bytes with no promised
// alignment, hence memcpy instead of a cast pointer.
void set_rc(void *area, int rc)
{
    int16_t v = (int16_t)rc;
    memcpy(static_cast<char *>(area) + OCI7_RC_OFFSET, &v, 2);
}

// Reads the pointer kept at byte 16 of a logon or cursor area. The bytes are taken as they are, so
// the area must have been through olog or oopen, or be zeroed, and T must be the type stored
// there: conn for a logon area, cursor for a cursor area.
template <class T> T *state(void *area)
{
    T *p;
    memcpy(&p, static_cast<char *>(area) + 16, sizeof p);
    return p;
}

template <class T> void set_state(void *area, T *p)
{
    memcpy(static_cast<char *>(area) + 16, &p, sizeof p);
}

// Puts the code in the area and also hands it back, so a caller can look at either the return
// value or the area.
int fail(void *area, int rc)
{
    set_rc(area, rc);
    return rc;
}

// A negative length means the text ends at its zero byte; otherwise exactly len bytes are taken,
// and no terminator is needed. Null gives an empty string.
std::string text_of(const char *s, int len)
{
    if (s == nullptr)
        return "";
    return len < 0 ? std::string(s) : std::string(s, (size_t)len);
}

std::string upper(std::string s)
{
    // toupper is only defined for unsigned char values and EOF, so the cast is needed for bytes
    // above 127.
    for (char &ch : s)
        ch = (char)toupper((unsigned char)ch);
    return s;
}

// Type code, size, precision and scale of a declared type.
void declared_type(const char *decl, int16_t *type, int32_t *size, int16_t *prec, int16_t *scale)
{
    std::string d = upper(decl != nullptr ? decl : "");
    int a = 0, b = 0;
    // The part before the parenthesis is the type name. "number (10, 2)" gives "NUMBER " here, and
    // the loop below trims it to "NUMBER". Without a parenthesis substr takes the whole text.
    size_t paren = d.find('(');
    std::string base = d.substr(0, paren);
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    // n counts the numbers found: 2 for "(10, 2)", with a = 10 and b = 2, 1 for "(30)" and 0
    // without a parenthesis. The blank before the comma in the format also accepts spaces there.
    int n = paren != std::string::npos ? sscanf(d.c_str() + paren, "(%d , %d", &a, &b) : 0;
    if (n < 0)
        n = 0;
    *size = 0;
    *prec = 0;
    *scale = 0;
    // A length in the declaration wins: VARCHAR2(30) gives 30. Without one CHAR gets 1 and the
    // others 2000.
    if (base == "VARCHAR2" || base == "VARCHAR" || base == "CHAR" || base == "RAW") {
        *type = base == "CHAR" ? 96 : base == "RAW" ? 23 : 1;
        *size = n >= 1 ? a : (base == "CHAR" ? 1 : 2000);
    } else if (base == "NUMBER" || base == "NUMERIC" || base == "INTEGER" || base == "INT") {
        *type = 2;
        *size = 22;
        // INTEGER and INT report precision 38 and scale 0. NUMBER(10,2) reports 10 and 2, and a
        // bare NUMBER reports 0 and 0.
        if (base == "INTEGER" || base == "INT") {
            *prec = 38;
        } else {
            *prec = (int16_t)(n >= 1 ? a : 0);
            *scale = (int16_t)(n >= 2 ? b : 0);
        }
    } else if (base == "LONG") {
        *type = 8;
        *size = 65535;
    } else if (base == "LONG RAW") {
        *type = 24;
        *size = 65535;
    } else if (base == "DATE") {
        *type = 12;
        *size = 7;
    } else if (base == "ROWID") {
        *type = 11;
        *size = 4;
    } else if (base == "MLSLABEL") {
        *type = 105;
        *size = 255;
    } else if (d.empty()) {
        // An expression: text.
        *type = 1;
        *size = 4000;
    } else {
        *type = 113;
        *size = 4000;
    }
}

// A date text "YYYY-MM-DD[ HH:MM:SS]" as the client's 7 bytes.
bool date_bytes(const char *t, unsigned char out[7])
{
    int y, m, d, hh = 0, mi = 0, ss = 0;
    // At least the three date parts must be read; missing time parts keep their zeros, so a date
    // alone means midnight. On false, out is left untouched.
    if (t == nullptr || sscanf(t, "%d-%d-%d %d:%d:%d", &y, &m, &d, &hh, &mi, &ss) < 3 || y < 1 || y > 9999 ||
        m < 1 || m > 12 || d < 1 || d > 31 || hh < 0 || hh > 23 || mi < 0 || mi > 59 || ss < 0 || ss > 59)
        return false;
    // Century and year carry an offset of 100 and the time parts an offset of 1. "2024-03-05
    // 14:30:00" becomes 120, 124, 3, 5, 15, 31, 1.
    out[0] = (unsigned char)(y / 100 + 100);
    out[1] = (unsigned char)(y % 100 + 100);
    out[2] = (unsigned char)m;
    out[3] = (unsigned char)d;
    out[4] = (unsigned char)(hh + 1);
    out[5] = (unsigned char)(mi + 1);
    out[6] = (unsigned char)(ss + 1);
    return true;
}

// The number of a column (text converted); false when it is none.
bool number_of(sqlite3_stmt *st, int col, double *x, long long *i, bool *is_int)
{
    // The type is asked before sqlite3_column_text is called, since a text conversion can make a
    // later type query meaningless.
    int t = sqlite3_column_type(st, col);
    if (t == SQLITE_INTEGER) {
        *i = sqlite3_column_int64(st, col);
        *x = (double)*i;
        *is_int = true;
        return true;
    }
    if (t == SQLITE_FLOAT) {
        *x = sqlite3_column_double(st, col);
        *is_int = false;
        return true;
    }
    const char *s = (const char *)sqlite3_column_text(st, col);
    char *end = nullptr;
    *x = s != nullptr ? strtod(s, &end) : 0;
    // The whole text must be a number: empty text (end == s) and "12x" (something left at end) are
    // both refused. Converted text counts as not an integer, so put rounds it for integer buffers.
    // *i is set only when *is_int is true.
    if (s == nullptr || end == s || *end != 0)
        return false;
    *is_int = false;
    return true;
}

// One column into its definition: 0 or a return code.
int put(sqlite3_stmt *st, int col, define &df)
{
    // Indicator and column code start as success; the null and truncation cases below overwrite
    // them.
    if (df.indp != nullptr)
        *df.indp = 0;
    if (df.rcode != nullptr)
        *df.rcode = 0;
    // A null is reported through the indicator, the column code and a zero length only. The buffer
    // keeps its old content, and the result is 0, so ofetch goes on with the next column.
    if (sqlite3_column_type(st, col) == SQLITE_NULL) {
        if (df.indp != nullptr)
            *df.indp = -1;
        if (df.rcode != nullptr)
            *df.rcode = OCI7_NULL_FETCHED;
        if (df.rlen != nullptr)
            *df.rlen = 0;
        return 0;
    }
    unsigned char *buf = static_cast<unsigned char *>(df.buf);
    switch (df.ftype) {
    case OCI7_EXT_STRING:
    case OCI7_EXT_VARCHAR2: {
        const char *s = (const char *)sqlite3_column_text(st, col);
        // The byte count is asked after sqlite3_column_text because that call may convert the
        // value, and the length must be that of the converted text.
        size_t len = (size_t)sqlite3_column_bytes(st, col);
        // A STRING buffer gives up one byte for the terminator, a VARCHAR2 buffer uses its full
        // length and gets none. With bufl 10 and a 12-byte text, STRING copies 9 bytes and
        // VARCHAR2 copies 10.
        size_t room = df.ftype == OCI7_EXT_STRING ? (size_t)(df.bufl > 0 ? df.bufl - 1 : 0) : (size_t)df.bufl;
        size_t n = len < room ? len : room;
        memcpy(buf, s, n);
        if (df.ftype == OCI7_EXT_STRING && df.bufl > 0)
            buf[n] = 0;
        if (df.rlen != nullptr)
            *df.rlen = (uint16_t)n;
        // Truncation is not a failure of the fetch. rlen holds the bytes copied, while the
        // indicator holds the full length, capped at 32767 to fit 16 bits.
        if (n < len) {
            if (df.indp != nullptr)
                *df.indp = (int16_t)(len > 32767 ? 32767 : len);
            if (df.rcode != nullptr)
                *df.rcode = OCI7_TRUNCATED;
        }
        return 0;
    }
    case OCI7_EXT_INTEGER:
    case OCI7_EXT_UNSIGNED: {
        double x;
        long long i;
        bool is_int;
        if (!number_of(st, col, &x, &i, &is_int))
            return OCI7_INVALID_NUMBER;
        if (!is_int) {
            // Under the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and
            // 3.5 becomes 4.
            x = std::nearbyint(x);
            // The test is negated so that NaN, which fails both comparisons, also ends as an
            // overflow.
            if (!(x > -9.3e18 && x < 9.3e18))
                return OCI7_INT_OVERFLOW;
            i = (long long)x;
        }
        long long lo, hi;
        bool u = df.ftype == OCI7_EXT_UNSIGNED;
        // The buffer width selects the range. 200 in one byte overflows as INTEGER (limit 127) but
        // fits as UNSIGNED (limit 255). An 8-byte unsigned target stops at INT64_MAX because i
        // itself is signed. Other widths are refused.
        switch (df.bufl) {
        case 1: lo = u ? 0 : INT8_MIN, hi = u ? UINT8_MAX : INT8_MAX; break;
        case 2: lo = u ? 0 : INT16_MIN, hi = u ? UINT16_MAX : INT16_MAX; break;
        case 4: lo = u ? 0 : INT32_MIN, hi = u ? (long long)UINT32_MAX : INT32_MAX; break;
        case 8: lo = u ? 0 : INT64_MIN, hi = INT64_MAX; break;
        default: return OCI7_INT_OVERFLOW;
        }
        if (i < lo || i > hi)
            return OCI7_INT_OVERFLOW;
        if (df.bufl == 1) {
            int8_t v = (int8_t)i;
            memcpy(buf, &v, 1);
        } else if (df.bufl == 2) {
            // The signed type serves unsigned targets too, since the conversion keeps the low 16
            // bits: 60000 is stored as 0xEA60 either way.
            int16_t v = (int16_t)i;
            memcpy(buf, &v, 2);
        } else if (df.bufl == 4) {
            int32_t v = (int32_t)(uint32_t)i;
            memcpy(buf, &v, 4);
        } else {
            memcpy(buf, &i, 8);
        }
        if (df.rlen != nullptr)
            *df.rlen = (uint16_t)df.bufl;
        return 0;
    }
    case OCI7_EXT_FLOAT: {
        double x;
        long long i;
        bool is_int;
        if (!number_of(st, col, &x, &i, &is_int))
            return OCI7_INVALID_NUMBER;
        if (df.bufl == 4) {
            float f = (float)x;
            memcpy(buf, &f, 4);
        } else if (df.bufl >= 8) {
            // A buffer larger than 8 bytes still receives just a double, and rlen reports 8.
            // Widths below 8 other than 4 are refused further down.
            memcpy(buf, &x, 8);
        } else {
            return OCI7_INT_OVERFLOW;
        }
        if (df.rlen != nullptr)
            *df.rlen = (uint16_t)(df.bufl == 4 ? 4 : 8);
        return 0;
    }
    case OCI7_EXT_DATE: {
        unsigned char d[7];
        // The buffer length is checked first, then the column's text form is parsed. d is filled
        // before the caller's buffer is touched, so a bad date leaves that buffer as it was.
        if (df.bufl < 7 || !date_bytes((const char *)sqlite3_column_text(st, col), d))
            return OCI7_BAD_DATE;
        memcpy(buf, d, 7);
        if (df.rlen != nullptr)
            *df.rlen = 7;
        return 0;
    }
    default:
        return OCI7_INVALID_NUMBER;
    }
}

#ifndef OCI7_WITHOUT_OERHMS
// Compiled under the same condition as oerhms, its only caller here; the two must stay together.
const char *message_of(int rc)
{
    switch (rc) {
    case 0: return "normal, successful completion";
    case OCI7_INVALID_SQL: return "invalid SQL statement";
    case OCI7_NO_TABLE: return "table or view does not exist";
    case OCI7_INVALID_CURSOR: return "invalid cursor";
    case OCI7_NOT_IN_SELECT_LIST: return "variable not in select list";
    case OCI7_NOT_LOGGED_ON: return "not logged on";
    case OCI7_LOGON_DENIED: return "invalid username/password; logon denied";
    case OCI7_NO_DATA: return "no data found";
    case OCI7_NULL_FETCHED: return "fetched column value is NULL";
    case OCI7_TRUNCATED: return "fetched column value was truncated";
    case OCI7_INT_OVERFLOW: return "converting column overflows integer datatype";
    case OCI7_INVALID_NUMBER: return "invalid number";
    case OCI7_BAD_DATE: return "a non-numeric character was found where a numeric was expected";
    case OCI7_NO_DATABASE: return "could not resolve service name";
    default: return "message not found";
    }
}
#endif

} // namespace

extern "C" {

__attribute__((visibility("default"))) int olog(void *lda, void *, const char *uid, int uidl, const char *pswd,
                                                int pswdl, const char *conn_text, int connl, unsigned)
{
    // Cleared first, so that a failed logon leaves the area not logged on and oopen and ologof
    // refuse it. An area still logged on must go through ologof before it is used again, as its
    // pointer is overwritten here.
    set_state<conn>(lda, nullptr);
    std::string path = text_of(conn_text, connl);
    sqlite3 *db = nullptr;
    // The connect text is the path of the database file. The flags do not include creation, so a
    // path without a file fails instead of producing an empty database.
    if (path.empty() || sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening failed, and it must be closed. For an
        // empty path db is still null, which sqlite3_close accepts.
        sqlite3_close(db);
        return fail(lda, OCI7_NO_DATABASE);
    }
    std::string user = upper(text_of(uid, uidl));
    std::string password = text_of(pswd, pswdl);
    sqlite3_stmt *st = nullptr;
    bool ok = false;
    // When the user table does not exist the prepare fails, ok stays false and the logon is
    // denied, the same result as for an unknown name or a wrong password.
    if (sqlite3_prepare_v2(db, "SELECT salt, hash FROM oci7_users WHERE upper(name) = ?1", -1, &st, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            std::string salt = (const char *)sqlite3_column_text(st, 0);
            const char *hash = (const char *)sqlite3_column_text(st, 1);
            // The hash covers the salt's text followed directly by the password. oci7_add_user
            // builds it in the same order, and the two must change together.
            ok = hash != nullptr && sha256_hex(salt + password) == hash;
        }
    }
    sqlite3_finalize(st);
    memset(password.data(), 0, password.size());
    if (!ok) {
        sqlite3_close(db);
        return fail(lda, OCI7_LOGON_DENIED);
    }
    // A temporary view belongs to this connection, so each logon creates its own and the database
    // file keeps its schema. Every table and view listed gets the logged-on user as owner.
    std::string view = "CREATE TEMP VIEW ALL_CATALOG AS SELECT '" + user +
                       "' AS OWNER, name AS TABLE_NAME, upper(type) AS TABLE_TYPE FROM sqlite_master "
                       "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'oci7_%'";
    // Serves as a test for the optional table: the call fails when oci7_catalog or its owner
    // column is missing. Naming a missing table in the view would break queries on it.
    bool extra = sqlite3_table_column_metadata(db, nullptr, "oci7_catalog", "owner", nullptr, nullptr, nullptr,
                                               nullptr, nullptr) == SQLITE_OK;
    if (extra)
        view += " UNION ALL SELECT owner, table_name, table_type FROM oci7_catalog";
    // The user name stands in the view text between quotes, so a name holding a quote is refused;
    // || checks that before the statement is run.
    if (user.find('\'') != std::string::npos || sqlite3_exec(db, view.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return fail(lda, OCI7_LOGON_DENIED);
    }
    auto *c = new conn;
    c->db = db;
    c->user = user;
    set_state(lda, c);
    set_rc(lda, 0);
    return 0;
}

__attribute__((visibility("default"))) int ologof(void *lda)
{
    conn *c = state<conn>(lda);
    if (c == nullptr)
        return fail(lda, OCI7_NOT_LOGGED_ON);
    // With statements still open, sqlite3_close_v2 keeps the connection alive until the last one
    // is finalized. A cursor can therefore still be closed with oclose after the logoff.
    sqlite3_close_v2(c->db);
    delete c;
    set_state<conn>(lda, nullptr);
    set_rc(lda, 0);
    return 0;
}

__attribute__((visibility("default"))) int oopen(void *cda, void *lda, const char *, int, int, const char *, int)
{
    conn *c = state<conn>(lda);
    // Cleared before the logon check, so a refused oopen leaves a cursor area that later calls
    // report as an invalid cursor.
    set_state<cursor>(cda, nullptr);
    if (c == nullptr)
        return fail(cda, OCI7_NOT_LOGGED_ON);
    auto *cu = new cursor;
    cu->c = c;
    set_state(cda, cu);
    set_rc(cda, 0);
    return 0;
}

__attribute__((visibility("default"))) int oparse(void *cda, const char *sql, int32_t sqll, int, uint32_t)
{
    cursor *cu = state<cursor>(cda);
    if (cu == nullptr)
        return fail(cda, OCI7_INVALID_CURSOR);
    // The old statement and its definitions go before the new text is compiled, since the
    // definitions belong to the old select list. Every oparse must be followed by new odefin
    // calls. Finalizing null, as on the first parse, does nothing.
    sqlite3_finalize(cu->stmt);
    cu->stmt = nullptr;
    cu->defs.clear();
    std::string text = text_of(sql, sqll);
    // Only the first statement of the text is compiled. Text holding no statement, such as a lone
    // comment, succeeds but leaves stmt null, so the following calls report an invalid cursor.
    if (sqlite3_prepare_v2(cu->c->db, text.c_str(), -1, &cu->stmt, nullptr) != SQLITE_OK) {
        // Copied at once, because later calls on the connection replace SQLite's message.
        cu->c->detail = sqlite3_errmsg(cu->c->db);
        // SQLite gives a missing table the same general error code as a syntax error, so the
        // message text decides between the two.
        return fail(cda, cu->c->detail.find("no such table") != std::string::npos ? OCI7_NO_TABLE
                                                                                  : OCI7_INVALID_SQL);
    }
    set_rc(cda, 0);
    return 0;
}

__attribute__((visibility("default"))) int odescr(void *cda, int pos, int32_t *dbsize, int16_t *dbtype,
                                                  char *cbuf, int32_t *cbufl, int32_t *dsize, int16_t *prec,
                                                  int16_t *scale, int16_t *nullok)
{
    cursor *cu = state<cursor>(cda);
    if (cu == nullptr || cu->stmt == nullptr)
        return fail(cda, OCI7_INVALID_CURSOR);
    // Positions count from 1. A caller can describe 1, 2, 3 and so on until this code marks the
    // end of the select list.
    if (pos < 1 || pos > sqlite3_column_count(cu->stmt))
        return fail(cda, OCI7_NOT_IN_SELECT_LIST);
    int16_t type, p, s;
    int32_t size;
    // SQLite returns null for the declared type of an expression such as a + 1; declared_type then
    // reports text of size 4000.
    declared_type(sqlite3_column_decltype(cu->stmt, pos - 1), &type, &size, &p, &s);
    if (dbsize != nullptr)
        *dbsize = size;
    if (dbtype != nullptr)
        *dbtype = type;
    if (dsize != nullptr)
        *dsize = size;
    if (prec != nullptr)
        *prec = p;
    if (scale != nullptr)
        *scale = s;
    if (nullok != nullptr)
        *nullok = 1;
    // *cbufl is the room on entry and the length on return. No terminator is written: with room
    // for 5, "customer_id" gives "CUSTO" and 5.
    if (cbuf != nullptr && cbufl != nullptr && *cbufl > 0) {
        const char *name = sqlite3_column_name(cu->stmt, pos - 1);
        std::string n = upper(name != nullptr ? name : "");
        size_t len = n.size() < (size_t)*cbufl ? n.size() : (size_t)*cbufl;
        memcpy(cbuf, n.data(), len);
        *cbufl = (int32_t)len;
    }
    set_rc(cda, 0);
    return 0;
}

__attribute__((visibility("default"))) int odefin(void *cda, int pos, void *buf, int bufl, int ftype, int,
                                                  int16_t *indp, const char *, int, int, uint16_t *rlen,
                                                  uint16_t *rcode)
{
    cursor *cu = state<cursor>(cda);
    if (cu == nullptr || cu->stmt == nullptr)
        return fail(cda, OCI7_INVALID_CURSOR);
    if (pos < 1 || pos > sqlite3_column_count(cu->stmt))
        return fail(cda, OCI7_NOT_IN_SELECT_LIST);
    // Columns may be defined in any order. Defining position 3 first creates empty entries for 1
    // and 2, which ofetch skips; defining a position again replaces its entry.
    if (cu->defs.size() < (size_t)pos)
        cu->defs.resize((size_t)pos);
    cu->defs[(size_t)pos - 1] = define{buf, bufl, ftype, indp, rlen, rcode};
    set_rc(cda, 0);
    return 0;
}

__attribute__((visibility("default"))) int oexec(void *cda)
{
    cursor *cu = state<cursor>(cda);
    if (cu == nullptr || cu->stmt == nullptr)
        return fail(cda, OCI7_INVALID_CURSOR);
    // Rewinds the statement, so a repeated oexec makes the next ofetch start at the first row. For
    // a query nothing else happens here: the first step is taken by ofetch, and errors while
    // running show up there.
    sqlite3_reset(cu->stmt);
    // A statement without a select list runs now.
    if (sqlite3_column_count(cu->stmt) == 0) {
        int r;
        while ((r = sqlite3_step(cu->stmt)) == SQLITE_ROW) {
        }
        if (r != SQLITE_DONE) {
            cu->c->detail = sqlite3_errmsg(cu->c->db);
            return fail(cda, OCI7_INVALID_SQL);
        }
    }
    set_rc(cda, 0);
    return 0;
}

__attribute__((visibility("default"))) int ofetch(void *cda)
{
    cursor *cu = state<cursor>(cda);
    if (cu == nullptr || cu->stmt == nullptr)
        return fail(cda, OCI7_INVALID_CURSOR);
    int r = sqlite3_step(cu->stmt);
    if (r == SQLITE_DONE) {
        // The end of the rows is told in two ways: the area holds OCI7_NO_DATA while the function
        // returns OCI7_FETCH_END.
        set_rc(cda, OCI7_NO_DATA);
        return OCI7_FETCH_END;
    }
    if (r != SQLITE_ROW) {
        cu->c->detail = sqlite3_errmsg(cu->c->db);
        return fail(cda, OCI7_INVALID_SQL);
    }
    for (size_t i = 0; i < cu->defs.size(); i++) {
        if (cu->defs[i].buf == nullptr)
            continue;
        int rc = put(cu->stmt, (int)i, cu->defs[i]);
        // The first column that cannot be converted ends the call. Earlier columns are already
        // delivered and the row is used up, so the next ofetch moves to the following one.
        if (rc != 0)
            return fail(cda, rc);
    }
    set_rc(cda, 0);
    return 0;
}

__attribute__((visibility("default"))) int oclose(void *cda)
{
    cursor *cu = state<cursor>(cda);
    if (cu == nullptr)
        return fail(cda, OCI7_INVALID_CURSOR);
    // The statement is finalized while cu still exists, and the pointer in the area is cleared, so
    // a second oclose returns OCI7_INVALID_CURSOR. The session is not touched.
    sqlite3_finalize(cu->stmt);
    delete cu;
    set_state<cursor>(cda, nullptr);
    set_rc(cda, 0);
    return 0;
}

#ifndef OCI7_WITHOUT_OERHMS
__attribute__((visibility("default"))) int oerhms(void *lda, int16_t rcode, char *buf, int bufsiz)
{
    if (buf == nullptr || bufsiz <= 0)
        return 0;
    // lda may be null, which gives the plain message. Otherwise it must be a logon area, not a
    // cursor area, because its pointer is read as a conn.
    conn *c = lda != nullptr ? state<conn>(lda) : nullptr;
    // The number is padded to five digits: 942 has three, so two zeros make "ORA-00942". The min
    // keeps the unsigned subtraction from wrapping when the number takes more than five
    // characters.
    std::string text = "ORA-" + std::string(5 - std::min<size_t>(5, std::to_string(rcode).size()), '0') +
                       std::to_string(rcode) + ": " + message_of(rcode);
    // The detail is added for these two codes only, as they are the ones returned where detail is
    // set.
    if (c != nullptr && !c->detail.empty() && (rcode == OCI7_INVALID_SQL || rcode == OCI7_NO_TABLE))
        text += " (" + c->detail + ")";
    snprintf(buf, (size_t)bufsiz, "%s", text.c_str());
    // The length is measured in the buffer, so it is that of the text after any cut by snprintf.
    return (int)strlen(buf);
}
#endif

__attribute__((visibility("default"))) int oci7_add_user(const char *database, const char *user,
                                                         const char *password)
{
    sqlite3 *db = nullptr;
    // Unlike olog, this creates the database file when it does not exist.
    if (sqlite3_open(database, &db) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    unsigned char raw[16];
    FILE *f = fopen("/dev/urandom", "rb");
    bool got = f != nullptr && fread(raw, 1, sizeof raw, f) == sizeof raw;
    if (f != nullptr)
        fclose(f);
    // 16 bytes as two hex digits each, and a terminating zero. The digits, not the raw bytes, are
    // stored and hashed.
    char salt[33];
    for (int i = 0; i < 16; i++)
        snprintf(salt + i * 2, 3, "%02x", got ? raw[i] : (unsigned)rand() & 0xff);
    sqlite3_stmt *st = nullptr;
    // The order matters: preparing the INSERT needs the table to exist, so it runs only after the
    // CREATE succeeded. An existing user is replaced, which sets a new password and salt.
    int ok = sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS oci7_users (name TEXT PRIMARY KEY, salt TEXT, hash TEXT)",
                          nullptr, nullptr, nullptr) == SQLITE_OK &&
             sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO oci7_users VALUES (upper(?1), ?2, ?3)", -1, &st,
                                nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_text(st, 1, user, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, salt, -1, SQLITE_TRANSIENT);
        // SQLITE_TRANSIENT makes SQLite copy the text; the temporary hash string is gone once this
        // statement ends, before the step reads it.
        sqlite3_bind_text(st, 3, sha256_hex(std::string(salt) + password).c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok ? 0 : -1;
}
}
