// dmz_sas: the SAS driver (id 4): reads SAS transport libraries (the
// published XPORT layout, numbers in IBM hexadecimal floating point) and
// SAS data sets written on PC/DOS or SUN 4/UNIX. The kind comes from the
// first 80 bytes.
//
// Transport library: records of 80 characters. A header record is
// "HEADER RECORD*******", an 8-character name and "HEADER RECORD!!!!!!!".
//   0    LIBRARY header
//   80   real header: "SAS     SAS     SASLIB  " ...
//   160  second real header
//   240  MEMBER header (columns 75-78: the length of a descriptor)
//   320  DSCRPTR header
//   400  member record: "SAS     " at 1-8, "SASDATA " at 17-24
//   480  second member record
//   560  NAMESTR header (columns 55-58: the variable count)
//   640  descriptors (big-endian): 0 type (1 numeric, 2 text), 4 length,
//        8 name (8), 16 label (40), 84 position (32 bits); padded to 80
//   ...  OBS header, then the observations, padded with blanks to 80
//
// Data set: "SAS" and a zero byte at 0; the platform text at 16 ("IBMPC
// DOS" little-endian, "SUN 4   UNIX" big-endian); a header of 216 (PC) or
// 218 (SUN) bytes holding the variable count (16 bits) at 122/124, the
// record length (16 bits) at 124/126 and the record count (32 bits) at
// 126/128; then one descriptor of 106 bytes per variable (0 type, 4
// length, 8 name, 16 label, 84 position (16 bits)), then the records.
// Numbers are the most significant bytes of a double in the platform's
// byte order.
//
// The whole layout is read and checked at open: every variable's position
// and length must lie inside the record.
//
// States: opened (layout read) -> reading (record counter) -> closed.
#include "dmz_sas.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "bytes.h"
#include "dmz_msg.h"
#include "filedmz.h"
#include "qz_row.h"

namespace {

enum : uint32_t {
    MSG_NOT_DATA = 0x1d000001u,
    MSG_NO_VARIABLES = 0x1d000002u,
    MSG_NOT_SAS = 0x1d000003u,
    MSG_NO_OBS = 0x1d000004u,
    MSG_OPEN = 0x1d000005u,     // %s
    MSG_READ = 0x1d000006u,     // %ld
    MSG_POSITION = 0x1d000007u, // %ld
    MSG_NOT_LIBRARY = 0x1d000008u,
    MSG_PLATFORM = 0x1d000009u,
};

enum { KIND_TRANSPORT = 1, KIND_DATA_SET = 2 };
enum { LAYOUT_PC = 0, LAYOUT_SUN = 1 };
enum { REC = 80, DS_DESC = 106, TYPE_NUMERIC = 1, TYPE_TEXT = 2 };

const char HEAD1[] = "HEADER RECORD*******";
const char HEAD2[] = "HEADER RECORD!!!!!!!";

// True when rec (80 bytes) is the header record of that name.
bool is_header(const unsigned char *rec, const char *name)
{
    char want[9];
    snprintf(want, sizeof want, "%-8s", name);
    return memcmp(rec, HEAD1, 20) == 0 && memcmp(rec + 20, want, 8) == 0 &&
           memcmp(rec + 28, HEAD2, 20) == 0;
}

// The decimal number in columns [from, from + n) of a header record, or -1.
long header_number(const unsigned char *rec, int from, int n)
{
    long v = 0;
    bool any = false;
    for (int i = from; i < from + n; i++) {
        if (rec[i] == ' ')
            continue;
        if (rec[i] < '0' || rec[i] > '9')
            return -1;
        v = v * 10 + (rec[i] - '0');
        any = true;
    }
    return any ? v : -1;
}

struct variable {
    int type = 0;
    uint32_t length = 0;
    uint32_t position = 0;
    std::string name;       // the field name
    std::vector<char> text; // the value's text (writable, handed out)
};

struct sas {
    char *message = nullptr;
    FILE *fp = nullptr;
    int kind = 0;
    int layout = LAYOUT_PC;
    uint32_t records = 0; // data sets
    uint32_t record_len = 0;
    long data_offset = 0;
    long file_size = 0;
    long blank_tail = 0; // transport: from here to the end only blanks
    long offset = 0;     // of the next observation
    uint32_t counter = 0;
    std::vector<variable> vars;
    std::vector<unsigned char> record;
    qz_row *row = nullptr;
};

void sas_free(sas *h)
{
    if (h == nullptr)
        return;
    if (h->fp != nullptr)
        fclose(h->fp);
    qz_row_free(h->row);
    delete h;
}

// The field name: the name, " - " and the label when there is one, then
// control characters made blanks, blanks trimmed and runs of them shrunk.
std::string field_name(const unsigned char *name, const unsigned char *label, bool transport)
{
    auto trimmed = [](const unsigned char *p, size_t n) {
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
            n--;
        return std::string(reinterpret_cast<const char *>(p), n);
    };
    std::string raw = trimmed(name, 8);
    std::string lab = trimmed(label, 40);
    bool has_label = transport ? label[0] != ' ' && label[0] != '\0' && !lab.empty() : !lab.empty();
    if (has_label)
        raw += " - " + lab;
    std::string out;
    for (char c : raw) {
        unsigned char u = (unsigned char)c;
        if (u < '!')
            u = ' ';
        if (u == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += (char)u;
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Reads n bytes at offset; 0, or -1 with the message.
int read_at(sas *h, long offset, unsigned char *buf, size_t n, uint32_t fail_msg)
{
    if (fseek(h->fp, offset, SEEK_SET) != 0) {
        dmz_msg_printf(h->message, MSG_POSITION, offset);
        return -1;
    }
    if (fread(buf, 1, n, h->fp) != n) {
        if (fail_msg == MSG_READ)
            dmz_msg_printf(h->message, MSG_READ, (long)n);
        else
            dmz_msg_set(h->message, fail_msg);
        return -1;
    }
    return 0;
}

// Checks each variable against the record length; 0 or -1.
int check_variables(sas *h, uint32_t fail_msg)
{
    if (h->vars.empty() || h->record_len == 0) {
        dmz_msg_set(h->message, MSG_NO_VARIABLES);
        return -1;
    }
    for (const variable &v : h->vars) {
        bool bad = v.length == 0 || (uint64_t)v.position + v.length > h->record_len ||
                   (v.type == TYPE_NUMERIC && (v.length < 2 || v.length > 8));
        if (bad) {
            dmz_msg_set(h->message, fail_msg);
            return -1;
        }
    }
    return 0;
}

int read_transport(sas *h)
{
    unsigned char rec[REC];
    if (read_at(h, REC, rec, REC, MSG_NOT_LIBRARY) != 0)
        return -1;
    if (memcmp(rec, "SAS     SAS     SASLIB  ", 24) != 0) {
        dmz_msg_set(h->message, MSG_NOT_LIBRARY);
        return -1;
    }
    // MEMBER, DSCRPTR, two member records, NAMESTR.
    unsigned char member[5 * REC];
    if (read_at(h, 3 * REC, member, sizeof member, MSG_NO_VARIABLES) != 0)
        return -1;
    if (!is_header(member, "MEMBER") || !is_header(member + REC, "DSCRPTR") ||
        !is_header(member + 4 * REC, "NAMESTR")) {
        dmz_msg_set(h->message, MSG_NO_VARIABLES);
        return -1;
    }
    const unsigned char *m1 = member + 2 * REC;
    if (memcmp(m1, "SAS     ", 8) != 0 || memcmp(m1 + 16, "SASDATA ", 8) != 0) {
        dmz_msg_set(h->message, MSG_NOT_DATA);
        return -1;
    }
    long desc_len = header_number(member, 74, 4);
    long nvars = header_number(member + 4 * REC, 54, 4);
    if (desc_len < 88 || nvars <= 0) {
        dmz_msg_set(h->message, MSG_NO_VARIABLES);
        return -1;
    }
    size_t bytes = (size_t)(desc_len * nvars);
    if ((long)bytes > h->file_size) {
        dmz_msg_printf(h->message, MSG_READ, (long)bytes);
        return -1;
    }
    std::vector<unsigned char> desc(bytes);
    if (read_at(h, 8 * REC, desc.data(), bytes, MSG_READ) != 0)
        return -1;
    h->vars.assign((size_t)nvars, variable{});
    uint64_t reclen = 0;
    for (long k = 0; k < nvars; k++) {
        const unsigned char *d = desc.data() + k * desc_len;
        variable &v = h->vars[(size_t)k];
        v.type = be16(d);
        v.length = be16(d + 4);
        v.position = be32(d + 84);
        v.name = field_name(d + 8, d + 16, true);
        reclen += v.length;
    }
    if (reclen > 0xFFFFFF) {
        dmz_msg_set(h->message, MSG_NOT_LIBRARY);
        return -1;
    }
    h->record_len = (uint32_t)reclen;
    if (check_variables(h, MSG_NOT_LIBRARY) != 0)
        return -1;
    long obs = 8 * REC + (long)((bytes + REC - 1) / REC * REC);
    if (read_at(h, obs, rec, REC, MSG_NO_OBS) != 0)
        return -1;
    if (!is_header(rec, "OBS")) {
        dmz_msg_set(h->message, MSG_NO_OBS);
        return -1;
    }
    h->data_offset = obs + REC;
    // Blank padding of the last 80-byte record is not data.
    long from = h->file_size - REC > h->data_offset ? h->file_size - REC : h->data_offset;
    std::vector<unsigned char> tail((size_t)(h->file_size - from));
    if (!tail.empty() && read_at(h, from, tail.data(), tail.size(), MSG_READ) != 0)
        return -1;
    size_t n = tail.size();
    while (n > 0 && tail[n - 1] == ' ')
        n--;
    h->blank_tail = from + (long)n;
    return 0;
}

int read_data_set(sas *h, const unsigned char *first)
{
    if (memcmp(first + 16, "IBMPC   DOS", 11) == 0) {
        h->layout = LAYOUT_PC;
    } else if (memcmp(first + 16, "SUN 4   UNIX", 12) == 0) {
        h->layout = LAYOUT_SUN;
    } else {
        dmz_msg_set(h->message, MSG_PLATFORM);
        return -1;
    }
    bool pc = h->layout == LAYOUT_PC;
    size_t head_len = pc ? 216 : 218;
    unsigned char head[218];
    if (read_at(h, 0, head, head_len, MSG_READ) != 0)
        return -1;
    const unsigned char *p = head + (pc ? 122 : 124);
    uint32_t nvars = pc ? le16(p) : be16(p);
    h->record_len = pc ? le16(p + 2) : be16(p + 2);
    h->records = pc ? le32(p + 4) : be32(p + 4);
    if (nvars == 0) {
        dmz_msg_set(h->message, MSG_NO_VARIABLES);
        return -1;
    }
    size_t bytes = (size_t)nvars * DS_DESC;
    std::vector<unsigned char> desc(bytes);
    if (read_at(h, (long)head_len, desc.data(), bytes, MSG_READ) != 0)
        return -1;
    h->vars.assign(nvars, variable{});
    for (uint32_t k = 0; k < nvars; k++) {
        const unsigned char *d = desc.data() + (size_t)k * DS_DESC;
        variable &v = h->vars[k];
        v.type = pc ? le16(d) : be16(d);
        v.length = pc ? le16(d + 4) : be16(d + 4);
        v.position = pc ? le16(d + 84) : be16(d + 84);
        v.name = field_name(d + 8, d + 16, false);
    }
    if (check_variables(h, MSG_NOT_SAS) != 0)
        return -1;
    h->data_offset = (long)(head_len + bytes);
    return 0;
}

void *sas_open(const char *source, char *message, iff_desc **, wad *)
{
    auto *h = dmz_open_file_handle<sas>(source, message, MSG_OPEN, [](sas *x) -> FILE *& { return x->fp; }, 1 << 16);
    if (h == nullptr)
        return nullptr;
    struct stat st;
    if (fstat(fileno(h->fp), &st) != 0) {
        dmz_msg_printf(message, MSG_OPEN, source);
        sas_free(h);
        return nullptr;
    }
    h->file_size = (long)st.st_size;
    unsigned char first[REC] = {};
    size_t got = fread(first, 1, REC, h->fp);
    int rc;
    if (got == REC && is_header(first, "LIBRARY")) {
        h->kind = KIND_TRANSPORT;
        rc = read_transport(h);
    } else if (got >= 40 && strncasecmp(reinterpret_cast<const char *>(first), "SAS", 3) == 0 &&
               first[3] == 0) {
        h->kind = KIND_DATA_SET;
        rc = read_data_set(h, first);
    } else {
        dmz_msg_set(message, MSG_NOT_SAS);
        rc = -1;
    }
    if (rc == 0 && fseek(h->fp, 0, SEEK_SET) != 0) {
        dmz_msg_printf(message, MSG_POSITION, 0L);
        rc = -1;
    }
    if (rc != 0) {
        sas_free(h);
        return nullptr;
    }
    for (variable &v : h->vars)
        v.text.assign(v.length + 1, '\0');
    h->record.assign(h->record_len, 0);
    return h;
}

void sas_close(void *handle)
{
    sas_free(static_cast<sas *>(handle));
}

int position(sas *h)
{
    if (fseek(h->fp, h->data_offset, SEEK_SET) != 0) {
        dmz_msg_printf(h->message, MSG_POSITION, h->data_offset);
        return -1;
    }
    h->offset = h->data_offset;
    h->counter = 0;
    return 0;
}

import_record *sas_fields(void *handle)
{
    auto *h = static_cast<sas *>(handle);
    int32_t nf = (int32_t)h->vars.size();
    if (h->row == nullptr && (h->row = qz_row_create(nf)) == nullptr) {
        sas_close(h);
        errno = ENOMEM;
        return nullptr;
    }
    if (position(h) != 0) {
        sas_close(h);
        errno = EIO;
        return nullptr;
    }
    for (int32_t k = 0; k < nf; k++) {
        const variable &v = h->vars[(size_t)k];
        qz_row_slot &s = h->row->slots[k];
        s.name = v.name.c_str();
        s.kind = v.type == TYPE_NUMERIC ? V_DOUBLE : v.type == TYPE_TEXT ? V_STRING : V_UINT8;
        s.spare = (int32_t)v.length;
        s.value = qz_value{};
    }
    h->row->weight = 1.0;
    return h->row;
}

bool is_missing_code(const unsigned char *b, size_t n)
{
    unsigned char c = b[0];
    if (!(c == '.' || c == '_' || (c >= 'A' && c <= 'Z')))
        return false;
    for (size_t i = 1; i < n; i++)
        if (b[i] != 0)
            return false;
    return true;
}

// A data set's number of n bytes: the most significant bytes of a double.
bool data_set_number(int layout, const unsigned char *b, size_t n, double *out)
{
    unsigned char full[8] = {};
    if (layout == LAYOUT_PC)
        memcpy(full + 8 - n, b, n);
    else
        memcpy(full, b, n);
    uint64_t bits = 0;
    for (int i = 0; i < 8; i++)
        bits |= (uint64_t)full[layout == LAYOUT_PC ? i : 7 - i] << (8 * i);
    if ((bits >> 48) == 0xFFFF)
        return false;
    memcpy(out, &bits, 8);
    return std::isfinite(*out);
}

import_record *sas_next(void *handle)
{
    auto *h = static_cast<sas *>(handle);
    errno = 0;
    if (h->row == nullptr) {
        errno = EIO;
        return nullptr;
    }
    if (h->kind == KIND_DATA_SET && h->counter >= h->records)
        return nullptr;
    if (h->kind == KIND_TRANSPORT) {
        // The file ends, or only blank padding or a further member follows.
        if (h->offset + (long)h->record_len > h->file_size || h->offset >= h->blank_tail)
            return nullptr;
    }
    if (fread(h->record.data(), 1, h->record_len, h->fp) != h->record_len) {
        dmz_msg_printf(h->message, MSG_READ, (long)h->record_len);
        errno = EIO;
        return nullptr;
    }
    if (h->kind == KIND_TRANSPORT && (h->offset - h->data_offset) % REC == 0 && h->record_len >= 48 &&
        is_header(h->record.data(), "MEMBER")) {
        h->blank_tail = h->offset; // a further member: the data ends here
        return nullptr;
    }
    h->offset += (long)h->record_len;
    h->counter++;
    for (size_t k = 0; k < h->vars.size(); k++) {
        variable &v = h->vars[k];
        qz_value &out = h->row->slots[k].value;
        out = qz_value{};
        const unsigned char *b = h->record.data() + v.position;
        if (v.type == TYPE_NUMERIC) {
            if (is_missing_code(b, v.length))
                continue;
            double x = 0;
            if (h->kind == KIND_TRANSPORT)
                x = dmz_sas_ibm_to_double(b, v.length);
            else if (!data_set_number(h->layout, b, v.length, &x))
                continue;
            out.type = V_DOUBLE;
            out.payload.d = x;
        } else if (v.type == TYPE_TEXT) {
            size_t n = v.length;
            while (n > 0 && (b[n - 1] == ' ' || b[n - 1] == '\0'))
                n--;
            if (n == 0)
                continue;
            memcpy(v.text.data(), b, n);
            v.text[n] = '\0';
            out.type = V_STRING;
            out.payload.s = v.text.data();
        }
    }
    h->row->weight = 1.0;
    return h->row;
}

int sas_rewind(void *handle)
{
    return position(static_cast<sas *>(handle)) == 0 ? 1 : 0;
}

} // namespace

double dmz_sas_ibm_to_double(const unsigned char *bytes, size_t length)
{
    unsigned char b[8] = {};
    memcpy(b, bytes, length < 8 ? length : 8);
    uint64_t frac = 0;
    for (int i = 1; i < 8; i++)
        frac = frac << 8 | b[i];
    if (frac == 0)
        return 0.0;
    bool negative = (b[0] & 0x80) != 0;
    int exp2 = 4 * ((b[0] & 0x7f) - 64) - 56; // value = frac * 2^exp2
    int top = 63 - __builtin_clzll(frac);     // highest set bit, 0..55
    if (top > 52) {
        int drop = top - 52;
        uint64_t kept = frac >> drop;
        uint64_t rest = frac & ((1ull << drop) - 1);
        uint64_t half = 1ull << (drop - 1);
        if (rest > half || (rest == half && (kept & 1) != 0))
            kept++;
        frac = kept;
        exp2 += drop;
    }
    double x = std::ldexp((double)frac, exp2);
    return negative ? -x : x;
}

void dmz_plug_sas(import_driver *d)
{
    d->open = sas_open;
    d->ops.fields = sas_fields;
    d->ops.next = sas_next;
    d->ops.rewind = sas_rewind;
    d->ops.close = sas_close;
}
