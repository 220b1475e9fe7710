// qz_bytes: byte-order helpers of the tree engine's files. Every engine file
// is big-endian; a few readers also take little-endian data. The buffer
// helpers store or fetch at a byte position; the stream helpers read and
// write the same forms on an open file for the block readers and writers.
// Owns no state.
#pragma once

#include <cstdint>
#include <cstdio>

// Buffer helpers. Writers return the position behind what they stored.
unsigned char *write_u32_be(unsigned char *p, uint32_t v);
unsigned char *write_u16_be(unsigned char *p, uint32_t v);
unsigned char *write_f32_be(unsigned char *p, double v);
unsigned char *write_f64_be(unsigned char *p, double v);
unsigned char *write_u16_le(unsigned char *p, uint32_t v);
unsigned char *write_u32_le(unsigned char *p, uint32_t v);
uint32_t read_u32_be(const unsigned char *p);
int32_t read_i16_be(const unsigned char *p);
int32_t read_i8(const unsigned char *p);
double read_f32_be(const unsigned char *p);
double read_f64_be(const unsigned char *p);
uint32_t read_u32_le(const unsigned char *p);
uint32_t read_u16_le(const unsigned char *p);
int32_t read_i16_le(const unsigned char *p);
double read_f32_le(const unsigned char *p);
double read_f64_le(const unsigned char *p);
// Copies 8 bytes unchanged; returns the position behind them in the target.
unsigned char *copy_8_bytes(unsigned char *to, const void *from);
// Stores the bytes of a double argument unchanged.
unsigned char *copy_8_bytes_v(unsigned char *to, ...);

// Stream helpers. Each returns 0, or -1 for a short read or a failed write;
// a short read sets errno to EINVAL (the block is cut off).
int qz_put_u8(FILE *fp, uint32_t v);
int qz_put_u16(FILE *fp, uint32_t v);
int qz_put_u32(FILE *fp, uint32_t v);
int qz_put_f32(FILE *fp, double v);
int qz_put_f64(FILE *fp, double v);
int qz_put_bytes(FILE *fp, const void *bytes, size_t n);
int qz_get_u8(FILE *fp, uint32_t *v);
int qz_get_i8(FILE *fp, int32_t *v);
int qz_get_u16(FILE *fp, uint32_t *v);
int qz_get_i16(FILE *fp, int32_t *v);
int qz_get_u32(FILE *fp, uint32_t *v);
int qz_get_i32(FILE *fp, int32_t *v);
int qz_get_f32(FILE *fp, double *v);
int qz_get_f64(FILE *fp, double *v);
int qz_get_bytes(FILE *fp, void *bytes, size_t n);
// Bytes between the file position and the end of the file, or -1 when the
// file cannot be positioned. Readers check counts read from a block against
// it before they allocate.
long qz_file_remaining(FILE *fp);
// Reads a text of n bytes (no terminator in the file) into a new allocation
// with a terminator; n < 0 gives NULL with *out_ok set to 1 (no text).
// Returns NULL with *out_ok 0 when the bytes are not there.
char *qz_get_text(FILE *fp, int32_t n, int *out_ok);
