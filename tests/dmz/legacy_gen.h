// Generator of legacy 3.10 data sets (a ".fmt" and a ".dat" file), written
// from the file layout alone, for the tests, fuzz seeds and benchmarks of
// the legacy reader. A set is a list of fields with one value per record;
// the byte images can be damaged afterwards to make corrupt variants.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace legacy_gen {

enum { CODED = 0, REAL = 1, TEXT = 2 };

struct field {
    std::string name;
    int kind = REAL;
    bool numbers = false;             // coded: number table instead of labels
    std::vector<std::string> labels;  // coded with labels
    int label_width = 8;
    std::vector<double> table;        // coded with numbers
    int table_width = 8;              // 4 or 8
    int width = 8;                    // column width: index 1/2/4, real 4/8, text
    int second_width = 0;             // >0: a second column of this width (reals)
    std::vector<double> reals;        // per record: real value, or coded index
    std::vector<std::string> texts;   // per record: text values
};

struct set {
    std::vector<field> fields;
    long records = 0;
    std::vector<unsigned char> fmt, dat;
    // offsets of interest for damaging
    std::vector<uint32_t> desc_offsets;
    std::vector<uint32_t> table_offsets; // per field: its label or number table, 0 none
    uint32_t dat_field_table = 0;        // offset of the field entries in the .dat
};

inline void put16(std::vector<unsigned char> &b, size_t at, uint32_t v)
{
    b[at] = (unsigned char)v;
    b[at + 1] = (unsigned char)(v >> 8);
}
inline void put32(std::vector<unsigned char> &b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; k++)
        b[at + k] = (unsigned char)(v >> (8 * k));
}
inline void put_real(std::vector<unsigned char> &b, size_t at, double v, int width)
{
    if (width == 4) {
        float f = (float)v;
        uint32_t u;
        memcpy(&u, &f, 4);
        put32(b, at, u);
    } else {
        uint64_t u;
        memcpy(&u, &v, 8);
        put32(b, at, (uint32_t)u);
        put32(b, at + 4, (uint32_t)(u >> 32));
    }
}

// Builds both byte images.
inline void build(set &s)
{
    const size_t nf = s.fields.size();
    // .fmt: header, descriptor table, descriptors, tables.
    std::vector<unsigned char> &f = s.fmt;
    size_t at = 570 + 4 * nf;
    f.assign(at + 180 * nf, 0);
    put32(f, 0, 5);
    put16(f, 4, (uint32_t)nf);
    put16(f, 6, 0);
    put16(f, 8, 0xFFFF); // -1
    s.desc_offsets.clear();
    s.table_offsets.assign(nf, 0);
    for (size_t k = 0; k < nf; k++) {
        uint32_t d = (uint32_t)(at + 180 * k);
        s.desc_offsets.push_back(d);
        put32(f, 570 + 4 * k, d);
    }
    for (size_t k = 0; k < nf; k++) {
        const field &fd = s.fields[k];
        uint32_t d = s.desc_offsets[k];
        memcpy(&f[d], fd.name.data(), fd.name.size() < 32 ? fd.name.size() : 32);
        put16(f, d + 46, fd.numbers ? 1 : 0);
        put16(f, d + 82, (uint32_t)fd.kind);
        for (int t = 0; t < 9; t++)
            put32(f, d + 144 + 4 * t, 0xFFFFFFFFu);
        if (fd.kind != CODED)
            continue;
        uint32_t t = (uint32_t)f.size();
        s.table_offsets[k] = t;
        uint32_t width = fd.numbers ? (uint32_t)fd.table_width : (uint32_t)fd.label_width;
        uint32_t count = fd.numbers ? (uint32_t)fd.table.size() : (uint32_t)fd.labels.size();
        f.resize(t + 22 + (size_t)width * count, 0);
        put16(f, t + 8, width);
        put32(f, t + 12, count);
        put32(f, t + 18, width * count);
        for (uint32_t i = 0; i < count; i++) {
            size_t e = t + 22 + (size_t)i * width;
            if (fd.numbers) {
                put_real(f, e, fd.table[i], (int)width);
            } else {
                memset(&f[e], ' ', width);
                memcpy(&f[e], fd.labels[i].data(),
                       fd.labels[i].size() < width ? fd.labels[i].size() : width);
            }
        }
        put32(f, d + 144 + 4 * (fd.numbers ? 6 : 0), t);
    }

    // .dat: header, column table, field table, columns.
    std::vector<int> widths;
    std::vector<std::pair<int, int>> cols;
    for (const field &fd : s.fields) {
        int c = (int)widths.size();
        widths.push_back(fd.width);
        int c2 = -1;
        if (fd.second_width > 0) {
            c2 = (int)widths.size();
            widths.push_back(fd.second_width);
        }
        cols.push_back({c, c2});
    }
    const size_t nc = widths.size();
    std::vector<unsigned char> &b = s.dat;
    size_t first = 20 + 4 * nc + 4 * nf;
    size_t total = first;
    for (int w : widths)
        total += (size_t)w * (size_t)s.records;
    b.assign(total, 0);
    put32(b, 4, (uint32_t)first);
    put32(b, 8, (uint32_t)s.records);
    put16(b, 16, (uint32_t)nf);
    put16(b, 18, (uint32_t)nc);
    for (size_t j = 0; j < nc; j++)
        put16(b, 20 + 4 * j, (uint32_t)widths[j]);
    s.dat_field_table = (uint32_t)(20 + 4 * nc);
    for (size_t k = 0; k < nf; k++) {
        put16(b, 20 + 4 * nc + 4 * k, (uint32_t)(uint16_t)cols[k].first);
        put16(b, 20 + 4 * nc + 4 * k + 2, (uint32_t)(uint16_t)cols[k].second);
    }
    std::vector<size_t> start(nc);
    size_t pos = first;
    for (size_t j = 0; j < nc; j++) {
        start[j] = pos;
        pos += (size_t)widths[j] * (size_t)s.records;
    }
    for (size_t k = 0; k < nf; k++) {
        const field &fd = s.fields[k];
        for (long r = 0; r < s.records; r++) {
            // A real with a second column keeps its value in the second one
            // when the first cannot hold a real.
            int c = cols[k].first;
            if (fd.kind == REAL && cols[k].second >= 0 && widths[c] != 4 && widths[c] != 8)
                c = cols[k].second;
            size_t e = start[c] + (size_t)r * (size_t)widths[c];
            int w = widths[c];
            if (fd.kind == TEXT) {
                memset(&b[e], ' ', (size_t)w);
                const std::string &t = fd.texts[(size_t)r];
                memcpy(&b[e], t.data(), t.size() < (size_t)w ? t.size() : (size_t)w);
            } else if (fd.kind == REAL) {
                put_real(b, e, fd.reals[(size_t)r], w);
            } else {
                uint32_t index = (uint32_t)fd.reals[(size_t)r];
                if (w == 1)
                    b[e] = (unsigned char)index;
                else if (w == 2)
                    put16(b, e, index);
                else if (w == 4)
                    put32(b, e, index);
            }
        }
    }
}

inline bool write_bytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        return false;
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    return fclose(fp) == 0 && ok;
}

// Writes base.fmt and base.dat.
inline bool write(const set &s, const std::string &base)
{
    return write_bytes(base + ".fmt", s.fmt) && write_bytes(base + ".dat", s.dat);
}

// The survey set of the tests: 6 records of AGE (real), AGE (coded
// numbers), SEX (coded labels), CITY (text), INCOME (real with a second
// column), SCORE (4-byte reals).
inline set survey()
{
    set s;
    s.records = 6;
    field age;
    age.name = "AGE";
    age.kind = REAL;
    age.width = 8;
    age.reals = {31, 45, -1e12, 22, -1e11, 60};
    field age2;
    age2.name = "AGE";
    age2.kind = CODED;
    age2.numbers = true;
    age2.table = {18.5, 30.0, 42.25};
    age2.table_width = 8;
    age2.width = 1;
    age2.reals = {0, 1, 2, 2, 1, 0};
    field sex;
    sex.name = "SEX";
    sex.kind = CODED;
    sex.labels = {"male", "female", "unknown"};
    sex.label_width = 8;
    sex.width = 2;
    sex.reals = {0, 1, 1, 0, 2, 1};
    field city;
    city.name = "CITY";
    city.kind = TEXT;
    city.width = 10;
    city.texts = {"Basel", "Bern  ", "Zug", "", "Chur", "Sion"};
    field income;
    income.name = "INCOME";
    income.kind = REAL;
    income.width = 2; // cannot hold a real: the second column does
    income.second_width = 8;
    income.reals = {1000.5, 2000, 3000, 4000, 5000, 6000.25};
    field score;
    score.name = "SCORE";
    score.kind = REAL;
    score.width = 4;
    score.reals = {0.5, 1.5, 2.5, 3.5, 4.5, 5.5};
    s.fields = {age, age2, sex, city, income, score};
    build(s);
    return s;
}

} // namespace legacy_gen
