// The database drivers' tests: a whole import through a driver's slots,
// with every value kept for comparison.
#pragma once

#include <cerrno>
#include <string>
#include <vector>

#include "filedmz.h"
#include "qz_row.h"
#include "qz_value.h"

namespace db_fix {

// A plain copy of one value. Only kind tells an absent value from a real 0 or an empty string,
// since all three leave number 0 and text empty.
struct cell {
    int kind;
    double number; // integers and reals
    std::string text;
};

// end_errno stays -1 unless the rows were read to their end, so a failed open or a missing field
// record can't pass for a finished read.
struct imported {
    bool opened = false;
    std::string message;
    std::vector<std::string> names;
    std::vector<int> kinds;
    std::vector<std::vector<cell>> rows;
    int end_errno = -1;
};

// Tests the string type first, then unsigned, then signed; what remains except V_NONE, dates and
// times included, is read from the double member.
inline cell cell_of(const qz_value &v)
{
    cell c{v.type, 0, ""};
    if (v.type == V_STRING)
        c.text = v.payload.s;
    else if (qz_value_is_unsigned(v.type))
        c.number = v.payload.u;
    else if (qz_value_is_int(v.type))
        c.number = v.payload.i;
    else if (v.type != V_NONE)
        c.number = v.payload.d;
    return c;
}

// Opens, reads the fields and every row, and closes.
inline imported import(int id, iff_desc **desc)
{
    imported out;
    import_driver *d = get_driver(id);
    // Starts as "x" so that a test can tell a message the driver cleared from one it never
    // touched.
    char message[IMPORT_MESSAGE_SIZE] = "x";
    void *h = d->open("", message, desc, nullptr);
    out.message = message;
    if (h == nullptr)
        return out;
    out.opened = true;
    import_record *f = d->ops.fields(h);
    out.message = message;
    if (f == nullptr)
        return out;
    for (int i = 0; i < f->nf; i++) {
        out.names.push_back(f->slots[i].name);
        out.kinds.push_back(f->slots[i].kind);
    }
    while (import_record *r = d->ops.next(h)) {
        std::vector<cell> row;
        for (int i = 0; i < r->nf; i++)
            row.push_back(cell_of(r->slots[i].value));
        out.rows.push_back(row);
    }
    // Taken before the close, which may change errno itself.
    out.end_errno = errno;
    out.message = message;
    d->ops.close(h);
    return out;
}

} // namespace db_fix
