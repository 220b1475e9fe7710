// Writes SmartWare database files from fields and records in memory, laid
// out as the format is documented: the 32-byte header with its summed block,
// the table description at 2048, 28-byte field descriptors, and fixed- or
// variable-length records with one presence byte per field. Used by the
// reader's tests and its fuzz seeds.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace smartware_gen {

enum { TEXT = 1, TEXT2 = 2, REAL = 3, REAL2 = 4, DATE = 5, TIME = 6 };

struct field {
    std::string name;
    uint16_t length;
    uint8_t type;
};

using value = std::variant<std::monostate, std::string, double>; // monostate: absent

struct record {
    uint8_t status = 0;
    std::vector<value> values;
};

struct database {
    std::vector<field> fields;
    std::vector<record> records;
    bool fixed = true;
    uint16_t block_length = 64;
    uint16_t unsummed = 4;
    uint16_t flags = 0;
    uint8_t table_byte37 = 0;
    int32_t count = -1; // record count in the table description (-1: the records)
};

inline void put16(std::string &s, size_t at, uint32_t v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)(v >> 8 & 0xFF);
}
inline void put32(std::string &s, size_t at, uint32_t v)
{
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

inline std::string bytes(const database &db)
{
    enum { DATA_AT = 4096 };
    std::string out(DATA_AT, '\0');
    out[0] = 'S';
    out[1] = 4;
    out[2] = 3;
    out[3] = '1';
    put16(out, 4, db.block_length);
    put16(out, 6, db.unsummed);
    put16(out, 10, db.flags);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < db.block_length; i++)
        out[32 + i] = (char)(i * 37 + 11);
    for (uint32_t w = 0; w < (uint32_t)(db.block_length - db.unsummed) / 2; w++)
        sum += (uint8_t)out[32 + 2 * w] | (uint8_t)out[33 + 2 * w] << 8;
    put16(out, 8, (0x10000u - (sum & 0xFFFF)) & 0xFFFF);
    put32(out, 2048 + 16, db.count >= 0 ? (uint32_t)db.count : (uint32_t)db.records.size());
    put32(out, 2048 + 20, DATA_AT);
    put16(out, 2048 + 32, (uint32_t)db.fields.size());
    put16(out, 2048 + 34, db.fixed ? 1 : 0);
    out[2048 + 37] = (char)db.table_byte37;
    for (size_t k = 0; k < db.fields.size(); k++) {
        size_t at = 2104 + 28 * k;
        put16(out, at, db.fields[k].length);
        out[at + 4] = (char)db.fields[k].type;
        memcpy(&out[at + 6], db.fields[k].name.c_str(), db.fields[k].name.size());
    }
    for (const record &r : db.records) {
        std::string body;
        for (size_t k = 0; k < db.fields.size(); k++) {
            const value &v = r.values[k];
            body.push_back(std::holds_alternative<std::monostate>(v) ? 1 : 0);
            if (db.fields[k].type == TEXT || db.fields[k].type == TEXT2)
                body.back() = std::holds_alternative<std::string>(v) ? 1 : 0;
        }
        for (size_t k = 0; k < db.fields.size(); k++) {
            const field &f = db.fields[k];
            const value &v = r.values[k];
            std::string cell;
            if (f.type == TEXT || f.type == TEXT2) {
                if (const std::string *t = std::get_if<std::string>(&v)) {
                    cell = *t;
                    if (db.fixed)
                        cell.resize(f.length, '\0');
                    else
                        cell.push_back('\0');
                } else {
                    cell.assign(db.fixed ? f.length : 1, '\0');
                }
            } else {
                cell.assign(f.length, '\0');
                if (const double *d = std::get_if<double>(&v)) {
                    uint64_t u;
                    memcpy(&u, d, 8);
                    for (int i = 0; i < 8 && i < f.length; i++)
                        cell[i] = (char)(u >> (8 * i) & 0xFF);
                }
            }
            body += cell;
        }
        std::string head(4, '\0');
        head[1] = (char)r.status;
        put16(head, 2, (uint32_t)body.size());
        out += head + body;
    }
    return out;
}

// The fixture: every field kind, present and absent values, a deleted
// record (counted) and a record of another status (not counted).
inline database people(bool fixed)
{
    database db;
    db.fixed = fixed;
    db.fields = {{"NAME", 12, TEXT}, {"SCORE", 8, REAL}, {"BORN", 8, DATE},
                 {"AT", 8, TIME},    {"MEMO", 6, TEXT2}, {"ODD", 2, 9}};
    db.records = {
        {0, {std::string("Ann"), 2.5, 1.0, 0.5, std::string("x"), value{}}},
        {0, {value{}, -7.25, 36525.0, 0.75, std::string("memo12"), value{}}},
        {0x80, {std::string("gone"), 1.0, 1.0, 0.0, value{}, value{}}},
        {0, {std::string("Bob Smith"), value{}, value{}, value{}, value{}, value{}}},
        {64, {std::string("other"), 1.0, 1.0, 0.0, value{}, value{}}},
        {3, {std::string("twelve chars"), 0.0, 2.0, 0.25, std::string(""), value{}}},
    };
    // The record of status 64 is not counted.
    db.count = (int32_t)db.records.size() - 1;
    return db;
}

} // namespace smartware_gen
