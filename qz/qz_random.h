/* qz_random: the engine's process-wide random generator and the record
 * sampling built on it (training-sample bitmaps, selection, reservoir and
 * Bernoulli sampling). */
#ifndef QZ_RANDOM_H
#define QZ_RANDOM_H

#include <cstddef>
#include <cstdint>

/* The current generator: a pair of operations. The engine has one, the
 * subtractive generator below; the pair keeps the draw and the seeding
 * together so that both always act on the same state. */
struct qz_random_ops {
    uint32_t (*next)(void);
    void (*reseed)(uint32_t seed);
};

/* Seed used when a number is drawn before any seeding. */
enum { QZ_RANDOM_DEFAULT_SEED = 608135816 };

void qz_random_seed(uint32_t seed);
uint32_t qz_random_next(void);
/* 0..n-1 for n > 0: the high word of next() * n; n == 0 gives next() itself. */
uint32_t qz_random_below(uint32_t n);
/* [0, 1): next() * 2^-32. */
double qz_random_real(void);

/* One step of selection sampling: with `remaining` records still to be seen
 * and `wanted` of them still to be taken, draws once and tells whether the
 * current record is taken (1) or not (0). remaining must be above 0. */
int qz_random_select(uint32_t remaining, uint32_t wanted);

/* Training-sample bitmap: bit j in byte j / 8 under mask 0x80 >> (j % 8). */
size_t qz_sample_bytes(uint32_t nrec);
int qz_sample_bit(const unsigned char *bitmap, size_t nbytes, uint32_t j);
void qz_sample_set_bit(unsigned char *bitmap, uint32_t j);

/* Records held out by a training sample of p percent of n records:
 * n - floor(p * n / 100), at least 0 and at most n. */
uint32_t qz_sample_held_out(uint32_t n, int p);

/* Fills a zeroed bitmap of qz_sample_bytes(n) bytes, setting the bits of
 * exactly `hold` records chosen by selection sampling. `report`, when set,
 * is called at record 0, at every record divisible by 10000 and at the end
 * with (records not held out, records held out so far). */
void qz_sample_choose(unsigned char *bitmap, uint32_t n, uint32_t hold,
                      void (*report)(void *arg, uint32_t kept, uint32_t held),
                      void *arg);

/* Record sampling of the import's first pass. */
enum qz_sampler_mode {
    QZ_SAMPLE_ALL = 0,       /* every record */
    QZ_SAMPLE_SELECT = 1,    /* exactly `wanted` of `remaining` known records */
    QZ_SAMPLE_RESERVOIR = 2, /* `capacity` records of an unknown count */
    QZ_SAMPLE_FRACTION = 3   /* each record with probability `fraction` */
};

struct qz_sampler {
    int mode;
    uint32_t remaining; /* selection: records not yet seen */
    uint32_t wanted;    /* selection: records still to be taken */
    double fraction;    /* fraction: probability of a record */
    uint32_t capacity;  /* reservoir: slots */
    uint32_t allocated; /* reservoir: slots allocated so far (grown as filled) */
    uint32_t filled;    /* reservoir: slots in use */
    uint64_t seen;      /* reservoir: records offered so far */
    int64_t *slots;     /* reservoir: one spill position per slot */
};

enum { QZ_SAMPLE_NOMEM = -2, QZ_SAMPLE_END = -1, QZ_SAMPLE_SKIP = 0, QZ_SAMPLE_TAKE = 1 };

/* Plans the sampling of a source: spec_mode 0 every record, 1 a count,
 * 2 a fraction (see sample_spec); record_count is 0 when unknown.
 * Returns 0, or an errno value when the reservoir cannot be allocated. */
int qz_sampler_init(qz_sampler *s, int spec_mode, int32_t count, double fraction,
                    uint32_t record_count);
/* Decides about the next record: QZ_SAMPLE_END (no further record is
 * wanted), QZ_SAMPLE_SKIP or QZ_SAMPLE_TAKE. With the reservoir, *slot
 * receives the slot that the taken record goes into; else -1. */
int qz_sampler_next(qz_sampler *s, int64_t *slot);
/* Reservoir: sorts the filled slots ascending; returns how many there are. */
uint32_t qz_sampler_sort_slots(qz_sampler *s);
void qz_sampler_free(qz_sampler *s);

#endif

struct qzt;
// Chooses a training sample of p percent of the records of node's data set
// (exactly n - floor(p * n / 100) records held out); p >= 100 removes the
// sample. 0, or -1 when the bitmap cannot be made (the old sample stays).
// Status message 0 (records in the sample, records held out) goes to the
// host at record 0, every 10000 records and at the end.
int qz_data_partition(qzt *node, int p);
