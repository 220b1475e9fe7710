/* hcrbpack.h - packing a study directory into one byte stream and unpacking
 * it again: the form in which a study travels to the compute server and
 * back. This module owns the stream format and the files it reads and
 * writes; transport, compression and the choice of directory are the
 * caller's.
 *
 * What is packed: the plain files directly in the directory whose names
 * match the pattern ("*.*" every name; wildcards of sys_deps_regcmp, case
 * ignored). Links, directories and other special files are skipped, never
 * followed. Names are packed in byte order, so one directory always gives
 * the same stream.
 *
 * Stream (integers little-endian):
 *
 *   OFFSET SIZE MEANING
 *   0      4    magic "HCPK"
 *   4      2    version, 1
 *   6      2    tag length T (at most HCPACK_TAG_MAX)
 *   8      T    tag (the transfer's tag; the unpacker checks it)
 *   8+T    -    one entry per file:
 *                 +0      1   'F'
 *                 +1      2   name length N, 1..255
 *                 +3      N   name: no "/", "\", control byte; not "." or ".."
 *                 +3+N    8   size S (at most HCPACK_FILE_MAX)
 *                 +11+N   S   the file's bytes
 *                 +11+N+S 4   CRC-32 (IEEE, as zlib) of those bytes
 *   end    1    'E'
 *   end+1  4    number of entries before the end mark
 *   Nothing follows the end mark.
 *
 * Unpacking takes the stream in slices of any size. Each file is written to
 * a temporary file in the target directory (".hcpk" and a unique suffix);
 * only when the end mark has arrived, every CRC matched, the count is right
 * and nothing followed are the temporary files renamed over their names,
 * when the handle is closed. Anything else
 * (a bad name, a name twice, a bad CRC, a wrong tag, bytes after the end,
 * a stream that stops short) removes the temporary files and leaves the
 * directory as it was.
 *
 * States of a handle: packing (setup -> transfer ... -> close) or unpacking
 * (setup -> transfer ... -> close); a failed unpacking handle refuses every
 * further slice.
 *
 * Results: 0 success, -1 failure, unless said otherwise. The failure's text
 * is the engine's last error (HCErrorGetLast), code HCRB_ERR_PACK.
 */
#ifndef HCRBPACK_H
#define HCRBPACK_H

#include <stdint.h>

#define HCPACK_MAGIC "HCPK"
#define HCPACK_VERSION 1
#define HCPACK_TAG_MAX 255
#define HCPACK_NAME_MAX 255
#define HCPACK_FILE_MAX (1ull << 40)
#define HCRB_ERR_PACK 9 /* a bad or short packed stream, a file not readable */

struct HCPackHandle;

/* Packs the files of dir that match pattern; tag goes into the stream.
 * flags: 0. */
short HCPackSetup(HCPackHandle **handle, const char *dir, const char *tag, const char *pattern,
                  long flags);
/* Bytes of the whole stream and the number of files in it (either may be
 * null). */
short HCPackageByteCount(HCPackHandle *handle, unsigned long *bytes, unsigned long *files);
/* Ends a counting pass: with freeIt 1 the handle is freed. */
short HCPackageClose(HCPackHandle *handle, int freeIt);
/* The next up to size bytes of the stream into block, their number in *n
 * (0 at the end). Returns 1 on success, 0 on failure (a file that cannot be
 * read or changed its size since setup). */
short HCPackTransfer(HCPackHandle *handle, void *block, long size, long *n);

/* Unpacks into dir a stream packed under tag (an empty or null tag takes
 * any). flags: 0. */
short HCUnpackSetup(HCPackHandle **handle, const char *dir, const char *tag, long flags);
/* Takes the next slice of the stream. */
short HCUnpackTransfer(HCPackHandle *handle, const void *bytes, long length);
/* Asked before each file of the stream is made, with the size its entry
 * announces: 0 lets it be made, anything else fails the stream (nothing of
 * it is put in place). */
typedef int (*HCUnpackAdmit)(void *user, unsigned long long size);
void HCUnpackSetAdmit(HCPackHandle *handle, HCUnpackAdmit admit, void *user);
/* 1 once the end mark came with every file right, else 0. */
int HCUnpackComplete(const HCPackHandle *handle);

/* Frees a handle. An unpacking handle puts its files in place when the
 * stream was complete; otherwise it removes its temporary files and returns
 * -1. */
short HCPackClose(HCPackHandle *handle);

/* Frees an unpacking handle without putting anything in place (its
 * temporary files are removed); a packing handle is just freed. */
short HCPackDiscard(HCPackHandle *handle);

/* 1 when name may be a packed file's name (see above), else 0. */
int HCPackNameIsPlain(const char *name, unsigned long length);
/* CRC-32 of a buffer, continuing crc (0 to start). */
uint32_t HCPackCrc32(uint32_t crc, const void *bytes, unsigned long length);

#endif
