// Helpers shared by the engine-record tests: files in memory, block round
// trips, small data sets built by hand.
#pragma once

#include "qz_block.h"
#include "qz_rec.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// All bytes of a file, the position restored to the start.
inline Bytes file_bytes(FILE *fp)
{
    Bytes out;
    std::fflush(fp);
    std::rewind(fp);
    int c;
    while ((c = std::fgetc(fp)) != EOF)
        out.push_back(static_cast<unsigned char>(c));
    std::rewind(fp);
    return out;
}

// A temporary file holding the given bytes, positioned at the start.
inline FILE *file_with(const Bytes &bytes)
{
    FILE *fp = std::tmpfile();
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::rewind(fp);
    return fp;
}

// Writes one record as a tagged block of the kind and returns the bytes.
inline Bytes block_bytes(int kind, const void *record)
{
    FILE *fp = std::tmpfile();
    qz_block_write_fn w = qz_block_writer(fp, kind);
    Bytes out;
    if (w && w(fp, record) == 0)
        out = file_bytes(fp);
    std::fclose(fp);
    return out;
}

// A data set of categorical fields: each field gets the given category
// values (doubles of the kind) with their record counts; missing records
// are counted as category 0.
struct FieldSpec {
    std::string name;
    int kind;
    std::vector<double> values;
    std::vector<int> counts;
    int missing = 0;
    int flags = 4;
};

inline qz_value real_value(int kind, double d)
{
    qz_value v{};
    v.type = kind;
    if (kind == V_FLOAT || kind == V_DOUBLE || kind == V_DATE || kind == V_TIME)
        v.payload.d = d;
    else if (kind == V_INT8 || kind == V_INT16 || kind == V_INT32 || kind == V_INDEX)
        v.payload.i = static_cast<int32_t>(d);
    else
        v.payload.u = static_cast<uint32_t>(d);
    return v;
}

inline qz_array *make_array(int kind, const std::vector<double> &values, const std::vector<int> &counts,
                            int missing)
{
    qz_array *a = nullptr;
    for (size_t k = 0; k < values.size(); ++k) {
        qz_value v = real_value(kind, values[k]);
        int32_t idx;
        a = qz_array_add(a, &v, &idx);
        if (k < counts.size())
            a->entries[idx - 1].count = counts[k];
    }
    if (!a) {
        qz_value none{};
        a = qz_array_add(nullptr, &none, nullptr);
    }
    a->missing = missing;
    return a;
}

inline qzd *make_data(const std::vector<FieldSpec> &specs, long nrec)
{
    qzd *d = qz_data_alloc(static_cast<int32_t>(specs.size()));
    d->nrec = nrec;
    for (size_t f = 0; f < specs.size(); ++f) {
        const FieldSpec &s = specs[f];
        qz_field *field = qz_field_create(s.name.c_str(), s.kind);
        field->flags = s.flags;
        field->categories = make_array(s.kind, s.values, s.counts, s.missing);
        field->ncat = field->categories->count;
        d->fields[f] = field;
    }
    return d;
}
