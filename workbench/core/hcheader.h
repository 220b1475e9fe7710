/* hcheader.h - the 16-byte header of the model's binary files, byte-order
 * helpers, and the operations on a model's whole file set: conversion of a
 * set written in the other byte order, move, and deletion by groups.
 */
#ifndef HCHEADER_H
#define HCHEADER_H

#include <stdint.h>

#include "bytes.h"

struct RawFile;

/* File header, 16 bytes at offset 0.
 *
 *   OFFSET SIZE MEANING
 *   0      4    0xAABBCCDD in the writer's byte order
 *   4      4    0xAABBCCDD again
 *   8      1    file kind (1 for the agent file)
 *   9      1    major version, 2
 *   10     1    minor version, 1
 *   11     1    patch version, 1
 *   12     1    8
 *   13     3    0
 */
#define HC_HEADER_SIZE 16
#define HC_HEADER_MAGIC 0xAABBCCDDu
#define HC_KIND_AGENT_FILE 1

/* What a reader expects of a header. version is an output. */
struct HeaderCheck {
    int16_t size;         /* sizeof(HeaderCheck) */
    int16_t callId;       /* recorded with a failure */
    const char *fileName; /* text of a failure */
    uint16_t version;     /* out: major x 100 + minor x 10 + patch */
    uint8_t checkVersion; /* refuse versions of 110 and below silently */
    uint8_t kind;         /* expected file kind */
};

/* Call id of the file-set conversion (module 0x37). */
#define HC_ID_CONVERT 0x3700

/* Reverse the byte order in place; null does nothing. */
void exch_16(uint16_t *value);
void exch_32(uint32_t *value);
void exch_db(double *value);

/* Fills the 16 bytes of a header of the given kind in this machine's order
 * (swapped: in the other order). */
void hc_MakeFileHeader(uint8_t out[HC_HEADER_SIZE], int kind, int swapped);
/* Seeks to 0 and writes a header; 0 when 16 bytes were written, else -1
 * (nothing recorded). */
short hc_WriteFileHeader(RawFile *file, int kind);
/* Seeks to 0, reads 16 bytes and checks them. */
short hc_ReadFileHeader(RawFile *file, HeaderCheck *check, short *swap);
/* swap becomes 1 when the header was written in the other byte order. */
short hc_CheckFileHeader(const uint8_t *header, HeaderCheck *check, short *swap);

/* Converted copy of the file set sourceBase under destBase. mode 1: the
 * source is in the other byte order, the copy in this machine's (1 and
 * nothing written when the source is already in this order); mode 2: the
 * source must be in this machine's order, the copy is in the other. 0 when
 * converted, 1 as said, -1 on failure (no destination file is left). */
short hc_convHcFiles(const char *destBase, const char *sourceBase, int mode);
/* The agent-file part of the conversion over bytes in memory: converts the
 * size bytes in place from the given byte order to the other. 0 or -1. */
short hc_convAgentImage(uint8_t *bytes, uint32_t size, int sourceBigEndian);
/* Moves ".pyx", ".ip", ".lab", ".ind", ".mdt" (copy, then delete). */
short hc_moveModel(const char *destBase, const char *sourceBase);
/* The groups of session files hc_DeleteSession takes. */
enum {
    HC_SESSION_MODEL = 1, /* ".pyx", ".ind", ".lab", ".ip", ".mdt" */
    HC_SESSION_WORK = 2,  /* ".ini", ".dsk", ".tra", ".mdh", ".cat", ".lea" */
    HC_SESSION_ES = 4,    /* ".es" */
    HC_SESSION_KB = 8,    /* ".kb" */
    HC_SESSION_ALL = HC_SESSION_MODEL | HC_SESSION_WORK | HC_SESSION_ES | HC_SESSION_KB,
    HC_SESSION_LOCK = 128 /* ".lck", only when it is the whole of flags */
};
/* Deletes the session files of the groups in flags (HC_SESSION_*).
 * Missing files are ignored; 0. */
short hc_DeleteSession(const char *base, int flags);

#endif
