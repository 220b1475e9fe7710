/* qz_random: owns the engine's one process-wide random generator (a
 * subtractive generator over 55 words), the derived draws (below n, real in
 * [0, 1)), training-sample bitmaps and the record samplers of the import.
 * The training sample itself is kept in the tree information (qzi); this
 * module only chooses it. The state is not locked: only the engine's working
 * thread draws. */
#include "qz_random.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "qz_ctx.h"
#include "qz_rec.h"

namespace {

/* Subtractive generator: 55 signed 32-bit words and two positions, both -1
 * until the first seeding. Arithmetic is done on the unsigned form, which
 * wraps at 32 bits exactly as the signed words do. */
struct subtractive_state {
    uint32_t s[55];
    int i;
    int j;
};

subtractive_state g_sub = {{0}, -1, -1};

// The subtrahend's position stays 31 ahead of the word being replaced, so each new word is the one
// made 55 steps ago minus the one made 24 steps ago.
uint32_t subtractive_step()
{
    g_sub.i = (g_sub.i + 1) % 55;
    g_sub.j = (g_sub.j + 1) % 55;
    g_sub.s[g_sub.i] -= g_sub.s[g_sub.j];
    return g_sub.s[g_sub.i];
}

void subtractive_seed(uint32_t x)
{
    g_sub.s[54] = x;
    uint32_t a = x;
    uint32_t b = 1;
    /* s[0] is never written here and keeps whatever it held. */
    for (int k = 1; k <= 54; k++) {
        // 21 and 55 share no factor, so k = 1..54 reaches each index from 1 to 54 once: s[21] = 1,
        // s[42] = x - 1, s[8] = 2 - x, and so on.
        g_sub.s[(21 * k) % 55] = b;
        uint32_t next_b = a - b;
        a = b;
        b = next_b;
    }
    g_sub.i = 0;
    g_sub.j = 31;
    // Three full passes over the 55 words mix the regular seed pattern and bring the positions
    // back to 0 and 31.
    for (int k = 0; k < 165; k++)
        subtractive_step();
}

uint32_t subtractive_next()
{
    if (g_sub.i < 0 || g_sub.j < 0)
        subtractive_seed(QZ_RANDOM_DEFAULT_SEED);
    return subtractive_step();
}

const qz_random_ops g_subtractive_ops = {subtractive_next, subtractive_seed};
const qz_random_ops *g_current = &g_subtractive_ops;

} // namespace

void qz_random_seed(uint32_t seed)
{
    g_current->reseed(seed);
}

uint32_t qz_random_next(void)
{
    return g_current->next();
}

uint32_t qz_random_below(uint32_t n)
{
    // The draw comes before the test of n, so every call uses up exactly one number, even for n ==
    // 0.
    uint32_t r = qz_random_next();
    if (n == 0)
        return r;
    // The cast keeps the full 64-bit product; r = 0x80000000 with n = 10 gives 5.
    return (uint32_t)(((uint64_t)r * n) >> 32);
}

double qz_random_real(void)
{
    return qz_random_next() * (1.0 / 4294967296.0);
}

int qz_random_select(uint32_t remaining, uint32_t wanted)
{
    // With wanted == remaining the draw always falls below wanted, and with wanted == 0 it never
    // does; this is what makes the final count exact.
    return qz_random_below(remaining) < wanted;
}

size_t qz_sample_bytes(uint32_t nrec)
{
    return ((size_t)nrec + 7) / 8;
}

int qz_sample_bit(const unsigned char *bitmap, size_t nbytes, uint32_t j)
{
    if (bitmap == nullptr || j / 8 >= nbytes)
        return 0;
    // Record 10 is byte 1 under mask 0x20.
    return (bitmap[j / 8] & (0x80 >> (j % 8))) != 0;
}

void qz_sample_set_bit(unsigned char *bitmap, uint32_t j)
{
    // Unlike qz_sample_bit, this checks nothing: the bitmap must exist and reach byte j / 8.
    bitmap[j / 8] |= (unsigned char)(0x80 >> (j % 8));
}

uint32_t qz_sample_held_out(uint32_t n, int p)
{
    // Computed in 64 bits; p = 70 and n = 15 keep 1050 / 100 = 10 and hold out 5.
    int64_t keep = (int64_t)p * (int64_t)n / 100;
    int64_t hold = (int64_t)n - keep;
    if (hold < 0)
        hold = 0;
    // Reached when p is negative, which makes keep negative too.
    if (hold > (int64_t)n)
        hold = n;
    return (uint32_t)hold;
}

void qz_sample_choose(unsigned char *bitmap, uint32_t n, uint32_t hold,
                      void (*report)(void *arg, uint32_t kept, uint32_t held),
                      void *arg)
{
    uint32_t k = hold;
    uint32_t h = 0;
    for (uint32_t j = 0; j < n; j++) {
        // Reported before record j is decided, so the first count counts undecided records as
        // kept: it starts at n and falls.
        if (report != nullptr && j % 10000 == 0)
            report(arg, n - h, h);
        if (qz_random_select(n - j, k)) {
            // A set bit marks a record held out of the sample, not one in it.
            qz_sample_set_bit(bitmap, j);
            k--;
            h++;
        }
    }
    if (report != nullptr)
        report(arg, n - h, h);
}

int qz_sampler_init(qz_sampler *s, int spec_mode, int32_t count, double fraction,
                    uint32_t record_count)
{
    *s = qz_sampler{};
    uint32_t n = count > 0 ? (uint32_t)count : 0;
    if (!(fraction > 0.0))
        fraction = 0.0; /* also turns NaN into "take nothing" */
    switch (spec_mode) {
    case 1:
        if (record_count > 0) {
            s->mode = QZ_SAMPLE_SELECT;
            s->remaining = record_count;
            s->wanted = n;
        } else {
            s->mode = QZ_SAMPLE_RESERVOIR;
            s->capacity = n;
            // The table grows as records fill it: a count far above the
            // source's records costs nothing.
            s->allocated = std::min<uint32_t>(n, 1024);
            s->slots = (int64_t *)calloc(s->allocated > 0 ? s->allocated : 1, sizeof(int64_t));
            if (s->slots == nullptr)
                return errno != 0 ? errno : ENOMEM;
        }
        break;
    case 2:
        if (record_count > 0) {
            double want = (double)record_count * fraction;
            s->mode = QZ_SAMPLE_SELECT;
            s->remaining = record_count;
            // The comparison comes first because converting a double beyond the uint32_t range is
            // undefined. A fraction of 0.25 of 10 records wants 2.
            s->wanted = want >= (double)record_count ? record_count : (uint32_t)want;
        } else {
            s->mode = QZ_SAMPLE_FRACTION;
            s->fraction = fraction;
        }
        break;
    default:
        s->mode = QZ_SAMPLE_ALL;
        break;
    }
    return 0;
}

int qz_sampler_next(qz_sampler *s, int64_t *slot)
{
    if (slot != nullptr)
        *slot = -1;
    switch (s->mode) {
    case QZ_SAMPLE_SELECT: {
        // Ending once nothing more is wanted spares the caller the rest of the source.
        if (s->remaining == 0 || s->wanted == 0)
            return QZ_SAMPLE_END;
        int take = qz_random_select(s->remaining, s->wanted);
        s->remaining--;
        if (!take)
            return QZ_SAMPLE_SKIP;
        s->wanted--;
        return QZ_SAMPLE_TAKE;
    }
    case QZ_SAMPLE_RESERVOIR: {
        uint64_t k = s->seen;
        // The first `capacity` records fill the slots in order. After that, record k draws r from
        // 0..k and replaces slot r if r is below capacity: with 3 slots, the tenth record (k = 9)
        // enters with probability 3/10. Only the slot number is chosen here; the caller must store
        // the position in it.
        if (k < s->capacity) {
            if (k >= s->allocated) {
                // Doubles up to the capacity: 1024, 2048, 3000 for a capacity of 3000.
                uint32_t more = (uint32_t)std::min<uint64_t>(2ull * s->allocated, s->capacity);
                // The result goes to a separate pointer because a failed realloc leaves the old
                // block allocated, still owned by s->slots.
                int64_t *grown = (int64_t *)realloc(s->slots, (size_t)more * sizeof(int64_t));
                if (grown == nullptr)
                    return QZ_SAMPLE_NOMEM;
                s->slots = grown;
                s->allocated = more;
            }
            s->seen++;
            s->filled++;
            if (slot != nullptr)
                *slot = (int64_t)k;
            return QZ_SAMPLE_TAKE;
        }
        s->seen++;
        /* k + 1 fits in 32 bits for any source the engine can index */
        uint32_t r = qz_random_below((uint32_t)std::min<uint64_t>(k + 1, 0xFFFFFFFFu));
        if (r >= s->capacity)
            return QZ_SAMPLE_SKIP;
        if (slot != nullptr)
            *slot = r;
        return QZ_SAMPLE_TAKE;
    }
    case QZ_SAMPLE_FRACTION:
        // Draws stay below 1, so a fraction of 1 or more takes every record and 0 takes none.
        return qz_random_real() < s->fraction ? QZ_SAMPLE_TAKE : QZ_SAMPLE_SKIP;
    default:
        return QZ_SAMPLE_TAKE;
    }
}

uint32_t qz_sampler_sort_slots(qz_sampler *s)
{
    if (s->mode != QZ_SAMPLE_RESERVOIR || s->slots == nullptr)
        return 0;
    // Sorting moves entries between slots, so it belongs after the last qz_sampler_next; slot
    // numbers handed out earlier no longer match.
    std::sort(s->slots, s->slots + s->filled);
    return s->filled;
}

void qz_sampler_free(qz_sampler *s)
{
    free(s->slots);
    *s = qz_sampler{};
}

namespace {

void partition_status(void *arg, uint32_t kept, uint32_t held)
{
    qz_ctx_status(static_cast<qz_ctx *>(arg), 0, (long)kept, (long)held);
}

} // namespace

int qz_data_partition(qzt *node, int p)
{
    qzi *info = qz_node_info(node);
    if (info == nullptr)
        return -1;
    if (p >= 100) {
        free(info->sample);
        info->sample = nullptr;
        info->sample_bytes = 0;
        info->partitioned = 0;
        return 0;
    }
    // The record count comes from the root, so the bitmap covers the whole data set even when node
    // lies deeper in the tree.
    qzt *root = qz_node_root(node);
    long nrec = root->data != nullptr ? root->data->nrec : 0;
    if (nrec < 0 || nrec > 0xFFFFFFFFL)
        return -1;
    uint32_t n = (uint32_t)nrec;
    size_t bytes = qz_sample_bytes(n);
    // Must be zeroed, since qz_sample_choose only sets bits; the one-byte minimum keeps an empty
    // data set from looking like a failed allocation.
    unsigned char *bitmap = (unsigned char *)calloc(bytes > 0 ? bytes : 1, 1);
    if (bitmap == nullptr)
        return -1;
    qz_sample_choose(bitmap, n, qz_sample_held_out(n, p), partition_status, node->ctx);
    // The old bitmap is replaced only now, so status callbacks during the choice still find the
    // previous sample in place.
    free(info->sample);
    info->sample = bitmap;
    info->sample_bytes = (uint32_t)bytes;
    info->partitioned = 1;
    return 0;
}
