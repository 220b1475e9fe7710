// Stream compression of the core module: the chained input buffer (buf_*)
// and the streaming codec (compress_*) with its three methods: 0 copy,
// 1 adaptive Huffman coding with END and ESCAPE symbols, 3 run-length coding
// with the escape byte 0xFF. It owns the states it hands out and their
// buffers; it does not touch sockets or files.
//
// Run-length stream (method 3):
//   byte other than 0xFF     one literal byte
//   0xFF 0xFF                one literal 0xFF
//   0xFF n v  (4 <= n <= 254) n copies of v
// Anything else after an escape is corrupt input.
//
// Huffman stream (method 1): one code per symbol, bits packed from the
// highest bit of each byte down. A byte seen for the first time is the code of
// ESCAPE followed by its 8 bits, highest first; the stream ends with the code
// of END and zero bits up to the byte boundary. Both sides keep the same
// adaptive tree (node table in decreasing weight order, siblings adjacent,
// root at 0; the code of a leaf is read off the climb to the root, an even
// node index giving 1 and an odd one 0).

#include "hc_compress.h"
#include "hcmem.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t RLE_ESCAPE = 0xFF;
constexpr uint32_t RLE_MIN_RUN = 4;
constexpr uint32_t RLE_MAX_RUN = 254;
// Room the run-length methods need in every output buffer.
constexpr uint32_t RLE_MIN_OUTPUT = 256;
// Bytes are taken for run-length coding while this much room remains.
constexpr uint32_t RLE_TAKE_ROOM = 13;
// Huffman coding takes a byte while more than this room remains ...
constexpr uint32_t HUFF_ENCODE_ROOM = 4;
// ... and decodes a symbol while at least this room remains.
constexpr uint32_t HUFF_DECODE_ROOM = 3;
constexpr int32_t ROOT = 0;

// ---------------------------------------------------------------------------
// Chained buffer

uint8_t chain_byte_at(const ChainBuffer *b, uint32_t offset)
{
    return b->chunks[offset / BUF_CHUNK_SIZE][offset % BUF_CHUNK_SIZE];
}

// Byte k places after the read offset, without taking it.
bool chain_peek_at(const ChainBuffer *b, uint32_t k, uint8_t *out)
{
    if (b->end - b->read <= k)
        return false;
    *out = chain_byte_at(b, b->read + k);
    return true;
}

void chain_drop_first_chunk(ChainBuffer *b)
{
    hcFree(b->chunks[0]);
    std::memmove(b->chunks, b->chunks + 1, (b->chunkCount - 1) * sizeof b->chunks[0]);
    b->chunkCount--;
    b->chunks[b->chunkCount] = nullptr;
    b->read -= BUF_CHUNK_SIZE;
    b->end -= BUF_CHUNK_SIZE;
}

// Bytes readable in one run from the read offset, up to the end of its chunk.
uint32_t chain_contiguous(const ChainBuffer *b)
{
    return std::min(b->end - b->read, BUF_CHUNK_SIZE - b->read % BUF_CHUNK_SIZE);
}

const uint8_t *chain_read_ptr(const ChainBuffer *b)
{
    return b->chunks[b->read / BUF_CHUNK_SIZE] + b->read % BUF_CHUNK_SIZE;
}

// Takes n bytes (at most chain_contiguous) as n calls of buf_next_char would.
void chain_take(ChainBuffer *b, uint32_t n)
{
    const uint8_t *p = chain_read_ptr(b);
    for (uint32_t i = n - std::min(n, BUF_SAVE_MAX); i < n; ++i) {
        b->taken[b->takenPos] = p[i];
        b->takenPos = (b->takenPos + 1) % BUF_SAVE_MAX;
    }
    b->takenCount = std::min(BUF_SAVE_MAX, b->takenCount + n);
    b->read += n;
    if (b->read == BUF_CHUNK_SIZE)
        chain_drop_first_chunk(b);
}

// Adds one chunk at the end of the chunk array.
bool chain_add_chunk(ChainBuffer *b)
{
    auto *chunk = static_cast<uint8_t *>(hcAlloc(static_cast<long>(BUF_CHUNK_SIZE)));
    if (!chunk)
        return false;
    auto **array = static_cast<uint8_t **>(
        hcAlloc(static_cast<long>((b->chunkCount + 1) * sizeof(uint8_t *))));
    if (!array) {
        hcFree(chunk);
        return false;
    }
    if (b->chunks) {
        std::memcpy(array, b->chunks, b->chunkCount * sizeof(uint8_t *));
        hcFree(b->chunks);
    }
    array[b->chunkCount++] = chunk;
    b->chunks = array;
    return true;
}

// ---------------------------------------------------------------------------
// Adaptive Huffman model

HuffModel *huff_create()
{
    auto *m = static_cast<HuffModel *>(hcAlloc(static_cast<long>(sizeof(HuffModel))));
    if (!m)
        return nullptr;
    for (int32_t &l : m->leaf)
        l = -1;
    m->nodes[ROOT] = {2, -1, 0, 1};
    m->nodes[1] = {1, ROOT, 1, HUFF_END};
    m->nodes[2] = {1, ROOT, 1, HUFF_ESCAPE};
    m->leaf[HUFF_END] = 1;
    m->leaf[HUFF_ESCAPE] = 2;
    m->nextFreeNode = 3;
    m->mask = 0x80;
    return m;
}

// Points the leaf table or the children's parent links at node i.
void huff_link(HuffModel *m, int32_t i)
{
    HuffNode &n = m->nodes[i];
    if (n.childIsLeaf) {
        m->leaf[n.child] = i;
    } else {
        m->nodes[n.child].parent = i;
        m->nodes[n.child + 1].parent = i;
    }
}

// Rebuilds the tree from its leaves with their weights halved (rounding up).
void huff_rebuild(HuffModel *m)
{
    const int32_t last = m->nextFreeNode - 1;
    int32_t j = last;
    for (int32_t i = last; i >= 0; --i) {
        if (m->nodes[i].childIsLeaf) {
            m->nodes[j] = m->nodes[i];
            m->nodes[j].weight = (m->nodes[j].weight + 1) / 2;
            --j;
        }
    }
    for (int32_t i = last - 1; j >= 0; i -= 2, --j) {
        const uint32_t w = m->nodes[i].weight + m->nodes[i + 1].weight;
        int32_t k = j;
        while (k < last && m->nodes[k + 1].weight > w)
            ++k;
        std::memmove(&m->nodes[j], &m->nodes[j + 1], static_cast<size_t>(k - j) * sizeof(HuffNode));
        m->nodes[k] = {w, -1, 0, i};
    }
    for (int32_t i = last; i >= 0; --i)
        huff_link(m, i);
    m->nodes[ROOT].parent = -1;
}

// Exchanges the subtrees at nodes a and b; parent links stay with the places.
void huff_swap(HuffModel *m, int32_t a, int32_t b)
{
    HuffNode t = m->nodes[a];
    const int32_t parentA = m->nodes[a].parent;
    const int32_t parentB = m->nodes[b].parent;
    m->nodes[a] = m->nodes[b];
    m->nodes[b] = t;
    m->nodes[a].parent = parentA;
    m->nodes[b].parent = parentB;
    huff_link(m, a);
    huff_link(m, b);
}

// Counts one more occurrence of the symbol and restores the weight order.
void huff_update(HuffModel *m, int32_t symbol)
{
    if (m->nodes[ROOT].weight == HUFF_RESCALE_WEIGHT)
        huff_rebuild(m);
    int32_t node = m->leaf[symbol];
    while (node != -1) {
        const uint32_t w = ++m->nodes[node].weight;
        int32_t target = node;
        while (target > 1 && m->nodes[target - 1].weight < w)
            --target;
        if (target != node) {
            huff_swap(m, node, target);
            node = target;
        }
        node = m->nodes[node].parent;
    }
}

// Splits the lightest leaf into itself and a new leaf of weight 0 for c.
void huff_add(HuffModel *m, int32_t c)
{
    const int32_t lightest = m->nextFreeNode - 1;
    const int32_t copy = m->nextFreeNode;
    const int32_t fresh = m->nextFreeNode + 1;
    m->nodes[copy] = m->nodes[lightest];
    m->nodes[copy].parent = lightest;
    m->leaf[m->nodes[copy].child] = copy;
    m->nodes[lightest].childIsLeaf = 0;
    m->nodes[lightest].child = copy;
    m->nodes[fresh] = {0, lightest, 1, c};
    m->leaf[c] = fresh;
    m->nextFreeNode += 2;
}

// The code of a symbol, root side first; returns its length in bits.
int32_t huff_code(const HuffModel *m, int32_t symbol, uint8_t *bits)
{
    int32_t n = 0;
    for (int32_t node = m->leaf[symbol]; node != ROOT; node = m->nodes[node].parent)
        bits[n++] = (node & 1) == 0;
    std::reverse(bits, bits + n);
    return n;
}

int32_t huff_pending_bits(const HuffModel *m)
{
    int32_t bits = 0;
    for (uint32_t mask = 0x80; mask != m->mask; mask >>= 1)
        ++bits;
    return bits;
}

void huff_put_bit(HuffModel *m, bool bit, uint8_t *out, uint32_t *pos)
{
    if (bit)
        m->rack |= m->mask;
    m->mask >>= 1;
    if (m->mask == 0) {
        out[(*pos)++] = static_cast<uint8_t>(m->rack);
        m->rack = 0;
        m->mask = 0x80;
    }
}

// Encodes one symbol (and the 8 bits of a new byte) when its whole bytes fit
// in room; false leaves everything unchanged.
bool huff_put_symbol(HuffModel *m, int32_t symbol, int32_t rawByte, uint8_t *out, uint32_t *pos,
                     uint32_t room)
{
    uint8_t bits[HUFF_NODES];
    const int32_t n = huff_code(m, symbol, bits);
    const int32_t total = huff_pending_bits(m) + n + (rawByte >= 0 ? 8 : 0);
    if (static_cast<uint32_t>(total / 8) > room - *pos)
        return false;
    for (int32_t i = 0; i < n; ++i)
        huff_put_bit(m, bits[i], out, pos);
    if (rawByte >= 0)
        for (int32_t b = 7; b >= 0; --b)
            huff_put_bit(m, (rawByte >> b) & 1, out, pos);
    return true;
}

void huff_compress(CompressState *s, uint8_t *out, uint32_t room, uint32_t *pos)
{
    HuffModel *m = s->model;
    uint8_t c;
    while (room - *pos > HUFF_ENCODE_ROOM && buf_peek_char(s->input, &c) == 0) {
        const bool fresh = m->leaf[c] == -1;
        if (!huff_put_symbol(m, fresh ? HUFF_ESCAPE : c, fresh ? c : -1, out, pos, room))
            break;
        buf_next_char(s->input, &c);
        if (fresh)
            huff_add(m, c);
        huff_update(m, c);
    }
}

// Ends a Huffman stream: END and the last partial byte (at most 5 bytes).
bool huff_finish(CompressState *s, uint8_t *out, uint32_t room, uint32_t *pos)
{
    HuffModel *m = s->model;
    if (!huff_put_symbol(m, HUFF_END, -1, out, pos, room))
        return false;
    if (m->mask != 0x80) {
        if (*pos >= room)
            return false;
        out[(*pos)++] = static_cast<uint8_t>(m->rack);
        m->rack = 0;
        m->mask = 0x80;
    }
    return true;
}

// One bit of input; false when the buffered input is used up.
bool huff_get_bit(CompressState *s, int32_t *bit)
{
    HuffModel *m = s->model;
    if (m->mask == 0x80) {
        uint8_t c;
        if (buf_next_char(s->input, &c) != 0)
            return false;
        m->rack = c;
        m->taken++;
    }
    *bit = (m->rack & m->mask) ? 1 : 0;
    m->mask >>= 1;
    if (m->mask == 0)
        m->mask = 0x80;
    return true;
}

// Decodes symbols into out. -1 for corrupt input (an escaped byte that has
// already occurred), else 0.
int16_t huff_expand(CompressState *s, uint8_t *out, uint32_t room, uint32_t *pos)
{
    HuffModel *m = s->model;
    while (!m->endSeen && room - *pos >= HUFF_DECODE_ROOM) {
        const uint8_t savedMask = m->mask;
        const uint32_t savedRack = m->rack;
        m->taken = 0;
        bool whole = true;
        int32_t node = ROOT;
        int32_t bit = 0;
        while (!m->nodes[node].childIsLeaf) {
            if (!huff_get_bit(s, &bit)) {
                whole = false;
                break;
            }
            node = m->nodes[node].child + bit;
        }
        int32_t symbol = whole ? m->nodes[node].child : -1;
        if (whole && symbol == HUFF_ESCAPE) {
            int32_t c = 0;
            for (int i = 0; i < 8 && whole; ++i) {
                whole = huff_get_bit(s, &bit);
                c = (c << 1) | bit;
            }
            symbol = c;
            if (whole && m->leaf[c] != -1)
                return -1;
            if (whole)
                huff_add(m, c);
        }
        if (!whole) {
            // Cut off by the end of the input: give the bytes back and decode
            // the symbol again when more input has arrived.
            const auto n = static_cast<uint32_t>(m->taken);
            if (buf_savelast(s->input, n) != 0 || buf_restorelast(s->input, n) != 0)
                return -1;
            m->mask = savedMask;
            m->rack = savedRack;
            m->taken = 0;
            break;
        }
        if (symbol == HUFF_END) {
            m->endSeen = 1;
            break;
        }
        out[(*pos)++] = static_cast<uint8_t>(symbol);
        huff_update(m, symbol);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Run-length coding

void rle_put_run(uint8_t *out, uint32_t *pos, int32_t value, uint32_t count)
{
    if (value < 0 || count == 0)
        return;
    if (count >= RLE_MIN_RUN) {
        out[(*pos)++] = RLE_ESCAPE;
        out[(*pos)++] = static_cast<uint8_t>(count);
        out[(*pos)++] = static_cast<uint8_t>(value);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        out[(*pos)++] = static_cast<uint8_t>(value);
        if (value == RLE_ESCAPE)
            out[(*pos)++] = RLE_ESCAPE;
    }
}

void rle_compress(CompressState *s, uint8_t *out, uint32_t room, uint32_t *pos)
{
    int32_t previous = -1;
    uint32_t count = 0;
    uint8_t c;
    while (room - *pos >= RLE_TAKE_ROOM && buf_next_char(s->input, &c) == 0) {
        if (c == previous) {
            if (++count == RLE_MAX_RUN) {
                rle_put_run(out, pos, c, count);
                count = 0;
            }
        } else {
            rle_put_run(out, pos, previous, count);
            previous = c;
            count = 1;
        }
    }
    rle_put_run(out, pos, previous, count);
}

// -1 for an escape followed by a count below 4, else 0.
int16_t rle_expand(CompressState *s, uint8_t *out, uint32_t room, uint32_t *pos)
{
    ChainBuffer *in = s->input;
    for (;;) {
        if (s->pendingByte < 0) {
            // Literal bytes up to the next escape are copied at once.
            const uint32_t span = std::min(chain_contiguous(in), room - *pos);
            if (span > 0) {
                const uint8_t *p = chain_read_ptr(in);
                const void *escape = std::memchr(p, RLE_ESCAPE, span);
                const auto literal =
                    escape ? static_cast<uint32_t>(static_cast<const uint8_t *>(escape) - p) : span;
                if (literal > 0) {
                    std::memcpy(out + *pos, p, literal);
                    *pos += literal;
                    chain_take(in, literal);
                    continue;
                }
            }
            uint8_t c;
            if (*pos >= room || buf_next_char(in, &c) != 0)
                return 0;
            if (c != RLE_ESCAPE) {
                out[(*pos)++] = c;
                continue;
            }
            s->pendingByte = RLE_ESCAPE;
        }
        uint8_t n, v;
        if (!chain_peek_at(in, 0, &n))
            return 0;
        if (n == RLE_ESCAPE) {
            if (*pos >= room)
                return 0;
            out[(*pos)++] = RLE_ESCAPE;
            buf_next_char(in, &n);
            s->pendingByte = -1;
            continue;
        }
        if (n < RLE_MIN_RUN)
            return -1;
        if (!chain_peek_at(in, 1, &v) || room - *pos < n)
            return 0;
        std::memset(out + *pos, v, n);
        *pos += n;
        buf_next_char(in, &n);
        buf_next_char(in, &v);
        s->pendingByte = -1;
    }
}

// Runs the state's method over what is buffered. -1 for corrupt input.
int16_t process(CompressState *s, uint8_t *out, uint32_t room, uint32_t *pos)
{
    int16_t rc = 0;
    if (s->method == COMPRESS_HUFFMAN) {
        if (s->direction == COMPRESS_DIR_COMPRESS)
            huff_compress(s, out, room, pos);
        else
            rc = huff_expand(s, out, room, pos);
    } else {
        if (s->direction == COMPRESS_DIR_COMPRESS)
            rle_compress(s, out, room, pos);
        else
            rc = rle_expand(s, out, room, pos);
    }
    if (rc != 0)
        s->failed = 1;
    return rc;
}

bool method_buffered(int16_t method)
{
    return method == COMPRESS_HUFFMAN || method == COMPRESS_RLE;
}

// Smallest output room a call of the method works with.
uint32_t method_min_room(const CompressState *s)
{
    if (s->method == COMPRESS_RLE)
        return RLE_MIN_OUTPUT;
    return s->direction == COMPRESS_DIR_COMPRESS ? HUFF_ENCODE_ROOM + 1 : HUFF_DECODE_ROOM;
}

void state_free(CompressState **state)
{
    CompressState *s = *state;
    buf_free_buffer(&s->input);
    if (s->model)
        hcFree(s->model);
    hcFree(s);
    *state = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Chained buffer interface

int16_t buf_create_buffer(ChainBuffer **buffer)
{
    if (!buffer)
        return -1;
    *buffer = static_cast<ChainBuffer *>(hcAlloc(static_cast<long>(sizeof(ChainBuffer))));
    return *buffer ? 0 : -1;
}

int16_t buf_free_buffer(ChainBuffer **buffer)
{
    if (!buffer || !*buffer)
        return -1;
    ChainBuffer *b = *buffer;
    for (uint32_t i = 0; i < b->chunkCount; ++i)
        hcFree(b->chunks[i]);
    if (b->chunks)
        hcFree(b->chunks);
    hcFree(b);
    *buffer = nullptr;
    return 0;
}

int16_t buf_append_buf(ChainBuffer *b, const void *bytes, uint32_t count)
{
    if (!b || (count > 0 && !bytes))
        return -1;
    // Offsets are 32-bit: refuse data that would overflow them.
    if (static_cast<uint64_t>(b->end) + count > UINT32_MAX - BUF_CHUNK_SIZE)
        return -1;
    // Every chunk is in place before a byte is copied, so a failure leaves
    // the buffered data as it was.
    const uint64_t chunksNeeded = (static_cast<uint64_t>(b->end) + count + BUF_CHUNK_SIZE - 1) / BUF_CHUNK_SIZE;
    while (b->chunkCount < chunksNeeded)
        if (!chain_add_chunk(b))
            return -1;
    const auto *src = static_cast<const uint8_t *>(bytes);
    while (count > 0) {
        const uint32_t index = b->end / BUF_CHUNK_SIZE;
        const uint32_t offset = b->end % BUF_CHUNK_SIZE;
        const uint32_t n = std::min(count, BUF_CHUNK_SIZE - offset);
        std::memcpy(b->chunks[index] + offset, src, n);
        src += n;
        count -= n;
        b->end += n;
    }
    return 0;
}

int16_t buf_next_char(ChainBuffer *b, uint8_t *out)
{
    if (!b || !out || b->read >= b->end)
        return -1;
    *out = chain_byte_at(b, b->read);
    b->taken[b->takenPos] = *out;
    b->takenPos = (b->takenPos + 1) % BUF_SAVE_MAX;
    if (b->takenCount < BUF_SAVE_MAX)
        b->takenCount++;
    if (++b->read == BUF_CHUNK_SIZE)
        chain_drop_first_chunk(b);
    return 0;
}

int16_t buf_peek_char(ChainBuffer *b, uint8_t *out)
{
    if (!b || !out)
        return -1;
    return chain_peek_at(b, 0, out) ? 0 : -1;
}

uint32_t buf_available(const ChainBuffer *b)
{
    return b ? b->end - b->read : 0;
}

int16_t buf_savelast(ChainBuffer *b, uint32_t n)
{
    if (!b || n > BUF_SAVE_MAX)
        return -1;
    // Bytes before offset 0 lived in freed chunks; they were all read, so the
    // ring of taken bytes still holds them when they are recent enough.
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t offset = static_cast<int64_t>(b->end) - n + i;
        if (offset >= 0) {
            b->saved[i] = chain_byte_at(b, static_cast<uint32_t>(offset));
            continue;
        }
        const int64_t back = static_cast<int64_t>(b->read) - 1 - offset;  // 0 = newest taken
        if (back >= b->takenCount)
            return -1;
        b->saved[i] = b->taken[(b->takenPos + BUF_SAVE_MAX - 1 - back) % BUF_SAVE_MAX];
    }
    b->savedCount = n;
    return 0;
}

int16_t buf_restorelast(ChainBuffer *b, uint32_t n)
{
    if (!b)
        return -1;
    const uint32_t count = std::min(n, b->savedCount);
    if (buf_append_buf(b, b->saved + (b->savedCount - count), count) != 0)
        return -1;
    b->savedCount = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Codec interface

int16_t compress_init(CompressState **state, int16_t method, int16_t direction)
{
    if (!state)
        return -1;
    *state = nullptr;
    auto *s = static_cast<CompressState *>(hcAlloc(static_cast<long>(sizeof(CompressState))));
    if (!s)
        return -1;
    s->direction = direction;
    s->method = method;
    s->pendingByte = -1;
    if (buf_create_buffer(&s->input) != 0) {
        state_free(&s);
        return -1;
    }
    if (method == COMPRESS_HUFFMAN) {
        s->model = huff_create();
        if (!s->model) {
            state_free(&s);
            return -1;
        }
    }
    *state = s;
    return 0;
}

int16_t compress_buffer(CompressState *s, const void *input, uint32_t inputLength, void *output,
                        uint16_t *length)
{
    if (!length)
        return -1;
    const uint32_t room = *length;
    *length = 0;
    if (!s || s->failed || (inputLength > 0 && !input) || (room > 0 && !output))
        return -1;
    if (s->direction != COMPRESS_DIR_COMPRESS && s->direction != COMPRESS_DIR_EXPAND)
        return -1;
    if (s->method == COMPRESS_COPY) {
        if (inputLength > room)
            return -1;
        if (inputLength > 0)
            std::memcpy(output, input, inputLength);
        *length = static_cast<uint16_t>(inputLength);
        return 0;
    }
    if (!method_buffered(s->method))
        return -1;
    if (s->method == COMPRESS_RLE && room < RLE_MIN_OUTPUT)
        return -1;
    if (buf_append_buf(s->input, input, inputLength) != 0)
        return -1;
    uint32_t pos = 0;
    const int16_t rc = process(s, static_cast<uint8_t *>(output), room, &pos);
    *length = static_cast<uint16_t>(pos);
    return rc;
}

int16_t compress_end(CompressState **state, void *output, uint16_t *length)
{
    if (!state || !*state) {
        if (length)
            *length = 0;
        return 0;
    }
    if (!length)
        return -1;
    CompressState *s = *state;
    const uint32_t room = *length;
    *length = 0;
    if (s->failed || !method_buffered(s->method) ||
        (s->direction != COMPRESS_DIR_COMPRESS && s->direction != COMPRESS_DIR_EXPAND)) {
        const bool ok = s->method == COMPRESS_COPY && !s->failed;
        state_free(state);
        return ok ? 0 : -1;
    }
    if (room < method_min_room(s) || !output)
        return -1;
    auto *out = static_cast<uint8_t *>(output);
    uint32_t pos = 0;
    if (process(s, out, room, &pos) != 0) {
        *length = static_cast<uint16_t>(pos);
        state_free(state);
        return -1;
    }
    if (pos > 0) {
        *length = static_cast<uint16_t>(pos);
        return 0;
    }
    int16_t rc = 0;
    if (s->direction == COMPRESS_DIR_COMPRESS) {
        // Input that did not fit must not be cut off by the end of the stream.
        if (buf_available(s->input) > 0)
            return -1;
        if (s->method == COMPRESS_HUFFMAN && !huff_finish(s, out, room, &pos))
            return -1;
    } else {
        // An expansion that ends inside a symbol or a run, or before the
        // Huffman END symbol, was cut short.
        const bool complete = s->method == COMPRESS_HUFFMAN
                                  ? s->model->endSeen != 0
                                  : s->pendingByte < 0 && buf_available(s->input) == 0;
        rc = complete ? 0 : -1;
    }
    *length = static_cast<uint16_t>(pos);
    state_free(state);
    return rc;
}
