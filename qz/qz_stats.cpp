// qz_stats: the target statistics record of a node (qzc) and the node's
// cross-tabulation record: creation, copy, release, and the statistics
// block.
//
// Statistics block (current tag 0x4B0D, first version 0x4B0A), big-endian:
//   OFFSET SIZE MEANING
//   0      2    nclass
//   2      2    modal (read sign-extended)
//   4      ...  nclass > 0: nclass + 1 entries {f32 weight, u32 count};
//               nclass = 0: f64 mean, f64 ss, u32 n, f64 w, and in the
//               current version a u16 tag (the accumulator's weight kind)
#include "qz_bytes.h"
#include "qz_rec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

static size_t stats_size(int32_t nclass)
{
    return sizeof(qzc) + (nclass > 0 ? static_cast<size_t>(nclass) + 1 : 0) * sizeof(qz_class);
}

static qzc *stats_alloc(int32_t nclass)
{
    if (nclass < 0) {
        errno = EINVAL;
        return nullptr;
    }
    qzc *c = static_cast<qzc *>(std::calloc(1, stats_size(nclass)));
    if (!c) {
        errno = ENOMEM;
        return nullptr;
    }
    c->nclass = nclass;
    return c;
}

qzc *qz_stats_create_disc(int32_t nclass)
{
    return stats_alloc(nclass);
}

qzc *qz_stats_create_cont(int32_t weight_kind)
{
    qzc *c = stats_alloc(0);
    if (c) {
        c->modal = -1;
        c->acc.tag = weight_kind;
    }
    return c;
}

qzc *qz_stats_copy(const qzc *stats)
{
    if (!stats)
        return nullptr;
    qzc *c = stats_alloc(stats->nclass);
    if (c)
        std::memcpy(c, stats, stats_size(stats->nclass));
    return c;
}

void qz_stats_free(qzc *stats)
{
    std::free(stats);
}

void qz_crosstabs_free(qz_crosstabs *tabs)
{
    if (!tabs)
        return;
    for (int32_t f = 0; f < tabs->nf; ++f) {
        if (!tabs->tabs[f])
            continue;
        std::free(tabs->tabs[f]->cells);
        std::free(tabs->tabs[f]->accs);
        std::free(tabs->tabs[f]);
    }
    std::free(tabs);
}

int qz_stats_write_block(FILE *fp, const qzc *c)
{
    if (!fp || !c || c->nclass < 0 || c->nclass > 0xFFFF) {
        errno = EINVAL;
        return -1;
    }
    if (qz_put_u16(fp, static_cast<uint32_t>(c->nclass)) < 0 ||
        qz_put_u16(fp, static_cast<uint32_t>(c->modal)) < 0)
        return -1;
    if (c->nclass > 0) {
        for (int32_t k = 0; k <= c->nclass; ++k)
            if (qz_put_f32(fp, c->cls[k].weight) < 0 ||
                qz_put_u32(fp, static_cast<uint32_t>(c->cls[k].count)) < 0)
                return -1;
        return 0;
    }
    if (qz_put_f64(fp, c->acc.mean) < 0 || qz_put_f64(fp, c->acc.ss) < 0 ||
        qz_put_u32(fp, static_cast<uint32_t>(c->acc.n)) < 0 || qz_put_f64(fp, c->acc.w) < 0 ||
        qz_put_u16(fp, static_cast<uint32_t>(c->acc.tag)) < 0)
        return -1;
    return 0;
}

static qzc *stats_read(FILE *fp, bool current)
{
    uint32_t nclass;
    int32_t modal;
    if (!fp || qz_get_u16(fp, &nclass) < 0 || qz_get_i16(fp, &modal) < 0)
        return nullptr;
    long left = qz_file_remaining(fp);
    if (left < 0 || (nclass > 0 && (uint64_t{nclass} + 1) * 8 > static_cast<uint64_t>(left))) {
        errno = EINVAL;
        return nullptr;
    }
    qzc *c = stats_alloc(static_cast<int32_t>(nclass));
    if (!c)
        return nullptr;
    c->modal = modal;
    if (nclass > 0) {
        for (uint32_t k = 0; k <= nclass; ++k)
            if (qz_get_f32(fp, &c->cls[k].weight) < 0 || qz_get_i32(fp, &c->cls[k].count) < 0)
                goto fail;
        return c;
    }
    {
        uint32_t tag = 0;
        if (qz_get_f64(fp, &c->acc.mean) < 0 || qz_get_f64(fp, &c->acc.ss) < 0 ||
            qz_get_i32(fp, &c->acc.n) < 0 || qz_get_f64(fp, &c->acc.w) < 0 ||
            (current && qz_get_u16(fp, &tag) < 0))
            goto fail;
        c->acc.tag = static_cast<int32_t>(tag);
    }
    return c;
fail:
    qz_stats_free(c);
    return nullptr;
}

qzc *qz_stats_read_block(FILE *fp)
{
    return stats_read(fp, true);
}

qzc *qz_stats_read_block_old(FILE *fp)
{
    return stats_read(fp, false);
}
