// cnvstrct: conversion of fixed-layout records between their file form and
// their memory form by a field-descriptor table (the file-format readers
// and writers use it).
//
// Descriptor row: {i16 count, i16 type, i32 memory offset}; a row with
// count 0 ends the table. type & 0xF selects the action, the full type the
// byte order:
//   type & 0xF  action                          full types and byte order
//   0           count raw bytes                  copied unchanged
//   1           count 16-bit integers            1, 17, 65 memory order; 33 big-endian in the file
//   2           count 32-bit integers            2, 18, 66 memory order; 34 big-endian in the file
//   3           count 64-bit reals               3, 19, 67 memory order; 35 big-endian in the file
//   8           skip count bytes of the file form
//   9           continue at file offset count (from the start of the file form)
// Other types of classes 1, 2 and 3 move the file position as if converted
// but leave the value untouched; other classes are ignored.
#pragma once

#include <cstddef>
#include <cstdint>

struct cnv_desc {
    int16_t count;
    int16_t type;
    int32_t offset; // of the field in the memory record
};

enum {
    CNV_RAW = 0,
    CNV_INT16 = 1,
    CNV_INT32 = 2,
    CNV_REAL64 = 3,
    CNV_SKIP = 8,
    CNV_SEEK = 9,
    CNV_NATIVE = 0x10, // memory order (17, 18, 19)
    CNV_BIG = 0x20     // big-endian in the file (33, 34, 35)
};

// Walks the descriptor and the file bytes from their start, storing each
// field at its offset in the memory record; returns the memory record.
void *cnv_struct_read(void *memory, const void *file, const cnv_desc *desc);

// The reverse: writes the memory record's fields into the file buffer;
// skipped bytes of the file form are left as they are. Returns the buffer.
void *cnv_struct_write(void *file, const void *memory, const cnv_desc *desc);

// Bytes of the file form the descriptor reaches (the size a caller's file
// buffer must have).
size_t cnv_struct_size(const cnv_desc *desc);
