// Stream compression of the core module: chained input buffers and the
// streaming codec (copy, adaptive Huffman, run-length) used on the study
// transfer wire. The encoded formats are fixed by the peer.
#pragma once

#include <cstdint>

// Size of one chunk of a chained buffer.
constexpr uint32_t BUF_CHUNK_SIZE = 16384;
// Most bytes buf_savelast can remember.
constexpr uint32_t BUF_SAVE_MAX = 12;

// Input that waits between calls. Offsets count from the start of the first
// chunk; when the read offset reaches a whole chunk that chunk is freed and
// both offsets drop by BUF_CHUNK_SIZE.
struct ChainBuffer {
    uint32_t chunkCount;
    uint8_t **chunks;
    uint32_t end;                     // offset of the end of the data
    uint32_t read;                    // offset of the next byte to read
    uint32_t savedCount;              // bytes remembered by buf_savelast
    uint8_t saved[BUF_SAVE_MAX];
    // The last bytes taken by buf_next_char, newest at takenPos - 1; lets
    // buf_savelast give back bytes whose chunk is already freed.
    uint8_t taken[BUF_SAVE_MAX];
    uint32_t takenPos;
    uint32_t takenCount;
};

int16_t buf_create_buffer(ChainBuffer **buffer);
int16_t buf_free_buffer(ChainBuffer **buffer);
int16_t buf_append_buf(ChainBuffer *buffer, const void *bytes, uint32_t count);
int16_t buf_next_char(ChainBuffer *buffer, uint8_t *out);
int16_t buf_peek_char(ChainBuffer *buffer, uint8_t *out);
int16_t buf_savelast(ChainBuffer *buffer, uint32_t n);
int16_t buf_restorelast(ChainBuffer *buffer, uint32_t n);
// Bytes buffered and not yet read.
uint32_t buf_available(const ChainBuffer *buffer);

// Methods and directions of a compression state.
constexpr int16_t COMPRESS_COPY = 0;
constexpr int16_t COMPRESS_HUFFMAN = 1;
constexpr int16_t COMPRESS_RLE = 3;
constexpr int16_t COMPRESS_DIR_COMPRESS = 1;
constexpr int16_t COMPRESS_DIR_EXPAND = 2;

// Symbols of the adaptive Huffman model besides the 256 byte values.
constexpr int32_t HUFF_END = 256;
constexpr int32_t HUFF_ESCAPE = 257;
constexpr int32_t HUFF_SYMBOLS = 258;
constexpr int32_t HUFF_NODES = 2 * HUFF_SYMBOLS - 1;
// Root weight at which the tree is rebuilt with halved weights.
constexpr uint32_t HUFF_RESCALE_WEIGHT = 0x8000;

struct HuffNode {
    uint32_t weight;
    int32_t parent;      // -1 for the root
    int32_t childIsLeaf;
    int32_t child;       // first of two consecutive children, or the symbol
};

struct HuffModel {
    int32_t leaf[HUFF_SYMBOLS];   // node of each symbol, -1 while unseen
    int32_t nextFreeNode;
    HuffNode nodes[HUFF_NODES];
    uint8_t endSeen;              // expansion: END decoded
    uint8_t mask;                 // bit mask, starts at 0x80
    uint32_t rack;                // bits of the byte being filled or read
    int16_t taken;                // input bytes taken by the symbol being decoded
};

struct CompressState {
    int16_t direction;    // 1 compress, 2 expand
    int16_t method;       // 0, 1 or 3
    int16_t pendingByte;  // run-length expansion: -1 or 255 after a lone escape
    int16_t failed;       // 1 after corrupt input: every later call fails
    ChainBuffer *input;
    HuffModel *model;     // method 1 only
};

// Creates a state for one stream; 0, or -1 with *state null when memory is short.
int16_t compress_init(CompressState **state, int16_t method, int16_t direction);
// Feeds inputLength bytes (0 drains what is buffered). On entry *length is the
// room in output, on return the bytes written. 0, or -1.
int16_t compress_buffer(CompressState *state, const void *input, uint32_t inputLength,
                        void *output, uint16_t *length);
// Flushes the stream. While it writes output the state is kept and the caller
// calls again; the call that finishes frees the state and sets *state null.
int16_t compress_end(CompressState **state, void *output, uint16_t *length);
