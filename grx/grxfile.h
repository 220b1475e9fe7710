// grxfile: the chart file kept beside a tree file (".qzg"): what each
// chart of a tree window looks like (kind, view angles, and per text
// object its lines, font name and PostScript font name), never its data.
//
// Layout, all integers little-endian:
//   file header, 32 bytes
//     OFFSET SIZE MEANING
//     0      1    1
//     1      1    year of writing - 1900 (low 8 bits)
//     2      1    month 1..12
//     3      1    day of the month
//     4      8    signature "_qz4.20_" (no zero)
//     12     4    number of charts (int32)
//     16     2    32, size of the file header (int16)
//     18     2    18, size of a chart header (int16)
//     20     12   zero
//   per chart: chart header, 18 bytes
//     0      4    kind 0..9
//     4      4    second view angle (degrees)
//     8      4    first view angle
//     12     4    288 + the nine payload lengths
//     16     2    5, width of the payloads' length fields (int16)
//   then nine chunks (chunk i: text object i): header, 32 bytes
//     0      4    "GFRV"
//     4      4    chunk index 0..8
//     8      4    3, or 7 when the chart has PostScript font names
//     12     4    payload length
//     16     4    font word (0 here; readers ignore it)
//     20     8    zero
//     28     4    "VRFG"
//   and its payload: three items, each a length field ("%*u", width 5)
//   and that many bytes: the lines joined by line feeds plus a zero byte;
//   the font name; the PostScript font name (only with word 7).
//
// Reading never changes the file: a short or foreign file (a signature
// not in the version table) holds no charts for us. Writing goes to a
// temporary file renamed over the chart file, so a failed write leaves
// the old file as it was.
#pragma once

#include "grxctl.h"

#include <cstdint>
#include <ctime>
#include <vector>

enum { GRX_FILE_HEADER = 32, GRX_CHART_HEADER = 18, GRX_CHUNK_HEADER = 32, GRX_LEN_WIDTH = 5 };

extern const char *const grx_file_versions[]; // newest first, ends with none

// A chart read from a chart file.
struct grx_kept {
    int nchunks = 0; // 9
    int32_t kind = 0, angle2 = 0, angle1 = 0, total = 0;
    int16_t width = GRX_LEN_WIDTH;
    unsigned char last_chunk[GRX_CHUNK_HEADER] = {};
    int32_t words[GRX_NTEXT] = {};                 // chunk word at offset 8
    std::vector<unsigned char> payload[GRX_NTEXT]; // one per chunk
};

typedef time_t (*grx_clock_fn)(void);

// Number of charts in the chart file (0 when missing, short or foreign, -1
// when its count is negative).
int grxFileCount(const char *path);
// The charts of the file, or false (nothing read) when it is missing,
// short, foreign, truncated or broken. corrupt_at (when given) receives the
// byte where a file of ours breaks, or -1 (also for a missing, short or
// foreign file, which holds no charts of ours).
bool grxFileReadAll(const char *path, std::vector<grx_kept *> *charts, long *corrupt_at = nullptr);
// Writes the charts in order; a null entry (a chart without a window) is
// left out. clock gives the date (none: the system clock). 1 or 0.
int grxFileWrite(const char *path, const grxctl *const *charts, int count, grx_clock_fn clock);
// Request -1 writes an empty chart file; 1, or 0 when that fails.
int grxFileCheck(const char *path, int request, grx_clock_fn clock);
// The bytes grxFileWrite writes (for the write and its tests).
std::vector<unsigned char> grxFileImage(const grxctl *const *charts, int count, time_t when);

// Takes a kept chart's texts, fonts and PostScript font names over.
void grxKeptApply(grxctl *ctl, const grx_kept *kept);
void grxKeptFree(grx_kept *kept);
void grxKeptFreeAll(std::vector<grx_kept *> *charts);
