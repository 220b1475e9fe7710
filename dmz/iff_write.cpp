// iff_write: the writer of import descriptions. Keywords come from
// iff_keyword, so an alias is written in its first form (TEXT_TD, never
// ASCII_TD).
//
// The file is written beside its path and renamed over it once every byte
// is on the disk: a failed write leaves any older description whole and no
// partial file behind. Passwords never reach the file: the database
// password and user id, the DSS passwords, and every password attribute
// (PWD or PASSWORD in any case, braced values included) of a connection
// text; a password attribute that holds only the placeholder "%p%" of the
// password asked for is no password and stays.
//
// Every string is written with its backslashes doubled, its double quotes
// and line feeds escaped, so that whatever a text holds it reads back the
// same. Statements that the reader could not take back are left out or
// placed where it takes them: a format without a keyword writes no TYPE
// statement, a field of no known type no TYPE line, TARGETLENGTH is written
// for text fields only, and the generated PROMPT of a database connection
// comes after the connection's TABLE and SQL lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "dmz_msg.h"
#include "iff.h"
#include "qz_value.h"

namespace {

std::string quoted(const char *text)
{
    std::string out = "\"";
    for (const char *p = text != nullptr ? text : ""; *p != '\0'; p++) {
        if (*p == '\\' || *p == '"')
            out.push_back('\\');
        if (*p == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(*p);
    }
    out.push_back('"');
    return out;
}

// "%f" whatever the locale.
std::string fixed6(double v)
{
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (r.ec != std::errc())
        return "0.000000";
    return std::string(buf, r.ptr);
}

// A number as six decimals where they hold it exactly, else with every
// digit it needs to read back the same (a sampling fraction of 1e-7 is
// not 0.000000).
std::string whole_number(double v)
{
    std::string six = fixed6(v);
    double back = 0;
    auto p = std::from_chars(six.data(), six.data() + six.size(), back);
    if (p.ec == std::errc() && back == v)
        return six;
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        return six;
    return std::string(buf, r.ptr);
}

std::string trimmed(const std::string &text)
{
    size_t a = text.find_first_not_of(" \t");
    size_t b = text.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

bool is_password_key(const std::string &key)
{
    std::string k = trimmed(key);
    return strcasecmp(k.c_str(), "PWD") == 0 || strcasecmp(k.c_str(), "PASSWORD") == 0;
}

// The placeholder of the password the user is asked for ("%p%", in braces
// or not, blanks around it) is no password: it stays, so that the
// connection asks again.
bool is_password_placeholder(const std::string &value)
{
    std::string v = trimmed(value);
    if (v.size() >= 2 && v.front() == '{' && v.back() == '}')
        v = trimmed(v.substr(1, v.size() - 2));
    return v == IFF_PASSWORD_PLACEHOLDER;
}

} // namespace

// The connection text without its password attributes. Attributes are
// "key=value" separated by ';'; a value in braces may hold ';' and ends at
// its closing brace ("}}" stands for one brace inside).
std::string iff_strip_passwords(const char *connect)
{
    std::string in = connect != nullptr ? connect : "";
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        size_t start = i;
        size_t eq = std::string::npos;
        while (i < in.size() && in[i] != ';') {
            if (in[i] == '=' && eq == std::string::npos) {
                eq = i;
                size_t v = i + 1;
                while (v < in.size() && (in[v] == ' ' || in[v] == '\t'))
                    v++;
                if (v < in.size() && in[v] == '{') {
                    i = v + 1;
                    while (i < in.size()) {
                        if (in[i] == '}') {
                            if (i + 1 < in.size() && in[i + 1] == '}') {
                                i += 2;
                                continue;
                            }
                            i++;
                            break;
                        }
                        i++;
                    }
                    continue;
                }
            }
            i++;
        }
        bool has_semicolon = i < in.size();
        std::string attr = in.substr(start, i - start);
        if (has_semicolon)
            i++;
        if (eq != std::string::npos && is_password_key(in.substr(start, eq - start)) &&
            !is_password_placeholder(attr.substr(eq - start + 1)))
            continue;
        out += attr;
        if (has_semicolon)
            out.push_back(';');
    }
    return out;
}

namespace {

const char *kw(int token)
{
    const char *k = iff_keyword(token);
    return k != nullptr ? k : "";
}

// The keyword of a simple format, or NULL.
const char *simple_format_keyword(int format)
{
    static const int tokens[][2] = {
        {3, TOK_DBASE},     {8, TOK_LOTUS},         {9, TOK_PARADOX},       {4, TOK_SAS},
        {24, TOK_SASTPT},   {7, TOK_SAWTOOTH},      {2, TOK_SMARTWARE},     {5, TOK_SPSS},
        {10, TOK_EXCEL},    {11, TOK_ACCESS},       {12, TOK_FOXPRO},       {13, TOK_CLIPBOARD_TTL},
        {14, TOK_CLIPBOARD_NT}, {19, TOK_GAUSS},    {20, TOK_STATA},        {21, TOK_QUATTRO},
        {22, TOK_SYSTAT},   {23, TOK_SPLUS},        {25, TOK_SASSD2},       {26, TOK_SPSSNAV},
        {29, TOK_QZ310},    {6, TOK_QZ},
    };
    for (const auto &t : tokens)
        if (t[0] == format)
            return iff_keyword(t[1]);
    return nullptr;
}

void string_line(std::string &o, int token, const char *value)
{
    o += "\t";
    o += kw(token);
    o += " ";
    o += quoted(value);
    o += "\n";
}

void format_block(std::string &o, const iff_desc *d)
{
    o += kw(TOK_BEGIN);
    o += " ";
    o += kw(TOK_FORMAT);
    o += "\n";
    const char *simple = simple_format_keyword(d->format);
    std::string type = std::string("\t") + kw(TOK_TYPE) + " ";
    if (simple != nullptr) {
        o += type + simple + "\n";
    } else if (d->format >= 15 && d->format <= 18) {
        bool titled = d->format == 15 || d->format == 17;
        bool delimited = d->format == 15 || d->format == 16;
        o += type + "\t" + kw(TOK_TEXT) + " " + kw(titled ? TOK_TITLED : TOK_NONTITLED) + " " +
             kw(delimited ? TOK_DELIMITED : TOK_NONDELIMITED) + "\n";
        if (delimited)
            string_line(o, TOK_DELIMITER, d->text.delimiter);
        o += std::string("\t") + kw(d->text.single_line ? TOK_SINGLELINE : TOK_MULTILINE) + " " +
             kw(d->text.blocked ? TOK_BLOCKED : TOK_UNBLOCKED) + "\n";
        if (d->text.titled == IFF_SKIP_FIRST)
            o += std::string("\t") + kw(TOK_IGNORE_FIRSTROW) + "\n";
        if (d->text.quoted)
            o += std::string("\t") + kw(TOK_QUOTED) + "\n";
        if (d->text.escapes)
            o += std::string("\t") + kw(TOK_ESCAPES) + "\n";
    } else if (d->format == 27) {
        o += type + kw(TOK_ODBC) + "\n";
        if (d->db.connect != nullptr)
            string_line(o, TOK_DATASOURCE, iff_strip_passwords(d->db.connect).c_str());
        else
            o += std::string("\t") + kw(TOK_DATASOURCE) + " " + kw(TOK_PROMPT) + "\n";
        if (d->db.table != nullptr)
            string_line(o, TOK_TABLE, d->db.table);
        else
            o += std::string("\t") + kw(TOK_TABLE) + " " + kw(TOK_PROMPT) + "\n";
        if (d->db.sql != nullptr)
            string_line(o, TOK_SQL, d->db.sql);
    } else if (d->format == 28) {
        o += type + kw(TOK_SQLNET) + "\n";
        // What is written decides the prompt, so that the description read
        // back writes the same.
        const std::string connect = d->db.connect != nullptr ? iff_strip_passwords(d->db.connect) : "";
        if (d->db.connect != nullptr)
            string_line(o, TOK_CONNECT, connect.c_str());
        if (d->db.table != nullptr)
            string_line(o, TOK_TABLE, d->db.table);
        if (d->db.sql != nullptr)
            string_line(o, TOK_SQL, d->db.sql);
        // The prompt for the user id and password of the connection is a
        // statement of its own: after the SQLNET lines, which cannot follow it.
        if (connect.find(IFF_USERID_PLACEHOLDER) != std::string::npos ||
            connect.find(IFF_PASSWORD_PLACEHOLDER) != std::string::npos)
            o += std::string(kw(TOK_PROMPT)) + " " + quoted(dmz_text(DMZ_MSG_IFF_PROMPT_TEXT)) +
                 " " + kw(TOK_USERID) + " " + kw(TOK_PASSWORD) + "\n";
    } else if (d->format == 30) {
        o += type + kw(TOK_DSSAGENT) + "\n";
        const std::pair<int, const char *> lines[] = {
            {TOK_DSS_UID1, d->dss.uid[0]},   {TOK_DSS_UID2, d->dss.uid[1]},
            {TOK_DSS_UID3, d->dss.uid[2]},   {TOK_DSS_REPORT, d->dss.report},
            {TOK_DSS_TEMPLATE, d->dss.templ}, {TOK_DSS_FILTER, d->dss.filter},
            {TOK_DSS_PROJECT, d->dss.project}};
        for (const auto &l : lines)
            if (l.second != nullptr)
                o += std::string(kw(l.first)) + " " + quoted(l.second) + "\n";
    }
    // Any other format has no keyword: no TYPE statement.

    static const int encodings[] = {TOK_DEFAULT, TOK_ASCII, TOK_EBCDIC, TOK_JIS,
                                    TOK_SJIS,    TOK_AUTOJIS, TOK_EUC};
    int enc = d->encoding >= 0 && d->encoding < 7 ? d->encoding : 0;
    o += std::string("\t") + kw(TOK_ENCODING) + " " + kw(encodings[enc]) + "\n";
    if (d->file_name != nullptr && d->file_name[0] != '\0')
        string_line(o, TOK_FILENAME, d->file_name);
    if (d->inherit_from != nullptr && d->inherit_from[0] != '\0')
        string_line(o, TOK_INHERIT_FROM, d->inherit_from);
    if (d->target != nullptr)
        string_line(o, TOK_DV, d->target);
    if (d->sample_value != 0.0 &&
        (d->sample_kind == IFF_SAMPLE_RECORDS || d->sample_kind == IFF_SAMPLE_FRACTION))
        o += std::string("\t") +
             kw(d->sample_kind == IFF_SAMPLE_RECORDS ? TOK_SAMPLE_REC : TOK_SAMPLE_PERC) + " " +
             whole_number(d->sample_value) + "\n";
    o += std::string(kw(TOK_END)) + "\n";
}

const char *width_keyword(int type)
{
    static const int widths[][2] = {{V_UINT8, TOK_BYTE},  {V_UINT16, TOK_DUAL},
                                    {V_UINT32, TOK_QUAD}, {V_INT8, TOK_SBYTE},
                                    {V_INT16, TOK_SDUAL}, {V_INT32, TOK_SQUAD},
                                    {V_FLOAT, TOK_REAL4}, {V_DOUBLE, TOK_REAL8}};
    for (const auto &w : widths)
        if (w[0] == type)
            return iff_keyword(w[1]);
    return nullptr;
}

void field_block(std::string &o, const iff_field *f)
{
    o += "\n";
    o += std::string(kw(TOK_BEGIN)) + " " + kw(TOK_FIELD) + "\n";
    string_line(o, TOK_NAME, f->name);
    if (f->length > 0)
        o += std::string("\t") + kw(TOK_LENGTH) + " " + std::to_string(f->length) + "\n";
    std::string type = std::string("\t") + kw(TOK_TYPE) + " ";
    const char *width = width_keyword(f->type);
    if (width != nullptr) {
        o += type + kw(TOK_NUMBER) + " " + width + "\n";
    } else if (f->type == V_STRING) {
        o += type + kw(TOK_STRING) + "\n";
        if (f->target_length > 0)
            o += std::string("\t") + kw(TOK_TARGETLENGTH) + " " +
                 std::to_string(f->target_length) + "\n";
    } else if (f->type == V_DATE) {
        o += type + kw(TOK_DATE) + " " + kw(TOK_MASK) + " " + quoted(f->mask) + " " +
             kw(TOK_CENTURY) + " " + std::to_string(f->century) + "\n";
    } else if (f->type == V_TIME) {
        o += type + kw(TOK_TIME) + " " + kw(TOK_MASK) + " " + quoted(f->mask) + "\n";
    }
    if (f->ignore)
        o += std::string("\t") + kw(TOK_IGNORE) + "\n";
    if (f->round != 0.0)
        o += std::string("\t") + kw(TOK_ROUND) + " " + whole_number(f->round) + "\n";
    o += std::string(kw(TOK_END)) + "\n";
}

} // namespace

std::string iff_write_text(const iff_desc *d)
{
    std::string o = "description " + quoted(d->description) + "\n";
    double v = std::isfinite(d->version) && d->version >= 0 && d->version < 1e9 ? d->version : 0;
    long whole = (long)std::floor(v);
    long tenth = (long)std::floor(v * 10.0) % 10;
    o.append("version ").append(std::to_string(whole) + "." + std::to_string(tenth) + "\n\n");
    format_block(o, d);
    for (int32_t i = 0; i < d->nfields; i++)
        field_block(o, &d->fields[i]);
    return o;
}

int iff_write(const char *path, const iff_desc *desc)
{
    if (path == nullptr || path[0] == '\0' || desc == nullptr) {
        errno = EINVAL;
        return -1;
    }
    std::string text;
    try {
        text = iff_write_text(desc);
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
    struct stat st;
    bool exists = stat(path, &st) == 0;
    std::string tmp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return -1;
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~mask));
    const char *p = text.data();
    size_t left = text.size();
    int err = 0;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        p += n;
        left -= (size_t)n;
    }
    if (err == 0 && fsync(fd) != 0)
        err = errno;
    if (close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && rename(tmp.c_str(), path) != 0)
        err = errno;
    if (err != 0) {
        unlink(tmp.c_str());
        errno = err;
        return -1;
    }
    return 0;
}
