#!/usr/bin/env python3
"""Writes small data-set files (.qzd) straight from the file layout, as an
independent writer: the seeds of the data-file fuzz target and the input of
the reader test that checks them value by value.

    python3 make_qzd.py <output directory>

Layout (big-endian): 22-byte header "QZD1", 22, record count (u32), record
length (u16), field count (u16), 6 zero bytes; the records; the data-set
block "QZF1", record length (u16), record count (u32), 0 (u32), field count
(u16); tag 0x4B05; per field: name length (i16), name, -1 (i16), kind (u16),
flags (u16), longest text (u16), 0 (u16), ncat (u32), tag 0x4B0E, category
array: kind, count, missing, text bytes, longest text (u32 each), then per
category 1..count-1 its record count (u32) and payload (u32 for integers,
f32 for 4-byte reals, f64 for doubles, dates and times).
"""
import os
import struct
import sys

V_INT32, V_FLOAT, V_DOUBLE, V_DATE = 7, 8, 9, 12


def width(ncat):
    if ncat == 0:
        return 8
    if ncat <= 256:
        return 1
    if ncat <= 65536:
        return 2
    return 4


def field_block(name, kind, flags, values, counts, missing):
    """values: the sorted category values (index 1 upward); [] and ncat 0
    for a continuous field (values None)."""
    out = struct.pack(">h", len(name)) + name.encode()
    out += struct.pack(">hHHHH", -1, kind, flags, 0, 0)
    ncat = 0 if values is None else len(values) + 1
    out += struct.pack(">I", ncat)
    out += struct.pack(">H", 0x4B0E)
    cats = values or []
    out += struct.pack(">IIIII", 0 if values is None else kind, len(cats) + 1, missing, 0, 0)
    for v, c in zip(cats, counts):
        out += struct.pack(">I", c)
        if kind == V_INT32:
            out += struct.pack(">i", v)
        elif kind == V_FLOAT:
            out += struct.pack(">f", v)
        else:
            out += struct.pack(">d", v)
    return out


def data_file(fields, records):
    """fields: (name, kind, flags, values or None); records: per record one
    category index (or a double for a continuous field) per field."""
    ncats = [0 if f[3] is None else len(f[3]) + 1 for f in fields]
    reclen = sum(width(n) for n in ncats)
    body = b""
    counts = [[0] * (n if n else 1) for n in ncats]
    for rec in records:
        for (n, x, k) in zip(ncats, rec, range(len(fields))):
            w = width(n)
            if n == 0:
                body += struct.pack(">d", x)
            else:
                counts[k][x] += 1
                body += struct.pack({1: ">B", 2: ">H", 4: ">I"}[w], x)
    head = b"QZD1" + struct.pack(">IIHHIH", 22, len(records), reclen, len(fields), 0, 0)
    block = b"QZF1" + struct.pack(">HIIH", reclen, len(records), 0, len(fields))
    block += struct.pack(">H", 0x4B05)
    for k, (name, kind, flags, values) in enumerate(fields):
        block += field_block(name, kind, flags, values, counts[k][1:], counts[k][0])
    return head + body + block


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    small = data_file(
        [("age", V_INT32, 2, [18, 35, 60]), ("score", V_DOUBLE, 4, None),
         ("day", V_DATE, 4, [2451545.0, 2451546.0])],
        [(1, 0.5, 1), (3, -2.25, 2), (0, 1e10, 0), (2, 0.0, 1)])
    wide = data_file(
        [("id", V_INT32, 2, list(range(0, 300 * 5, 5))), ("half", V_FLOAT, 4, [0.5, 1.5])],
        [(i % 300 + 1, i % 3) for i in range(40)])
    with open(os.path.join(out, "small.qzd"), "wb") as f:
        f.write(small)
    with open(os.path.join(out, "wide.qzd"), "wb") as f:
        f.write(wide)
    with open(os.path.join(out, "empty.qzd"), "wb") as f:
        f.write(data_file([("x", V_INT32, 2, [1])], []))


if __name__ == "__main__":
    main()
