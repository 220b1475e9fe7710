// qz_stats: the target statistics record of a node (qzc) and the node's
// cross-tabulation record: creation, copy, release, the statistics block;
// the weighted mean/variance accumulator, the modal class and the mean.
//
// Statistics block (current tag 0x4B12; earlier versions 0x4B0D and, the
// first, 0x4B0A), big-endian:
//   OFFSET SIZE MEANING
//   0      2    nclass
//   2      2    modal (read sign-extended)
//   4      ...  nclass > 0: nclass + 1 entries {f64 weight, u32 count} (the
//               earlier versions: {f32 weight, u32 count}, which lost the
//               weights' precision: a saved tree showed other figures);
//               nclass = 0: f64 mean, f64 ss, u32 n, f64 w, and from the
//               second version on a u16 tag (the accumulator's weight kind)
#include "qz_bytes.h"
#include "qz_rec.h"
#include "qz_stats.h"

#include <cerrno>
#include <cfloat>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <cstring>


// The tag is left as it is, so an accumulator that is reset keeps the weight kind it was created
// with.
void qz_acc_clear(qz_acc *acc)
{
    if (!acc)
        return;
    acc->n = 0;
    acc->w = 0.0;
    acc->mean = 0.0;
    acc->ss = 0.0;
}

// The first value leaves ss alone, so the accumulator must start zeroed. Adding 2 and then 4, each
// with weight 1, gives w = 2 and d = 2, moves the mean to 3 and adds 2 * (4 - 3) = 2 to ss.
void qz_acc_add(qz_acc *acc, double x, double w)
{
    if (!acc)
        return;
    if (acc->n++ == 0) {
        acc->mean = x;
        acc->w = w;
        return;
    }
    acc->w += w;
    double d = (x - acc->mean) * std::fabs(w);
    if (acc->w != 0.0)
        acc->mean += d / acc->w; // a weight of 0 so far leaves the mean
    // This uses the mean already moved by the step above, while d holds the distance from the old
    // mean; the running formula needs one of each, so the two steps must not change places.
    acc->ss += d * (x - acc->mean);
}

// Merging into a cleared accumulator copies the other's figures, because w = 0 makes the cross
// term vanish. Merging {6} (w 1, mean 6, ss 0) into {2, 4} (w 2, mean 3, ss 2) adds 2 * 1 * 9 / 3
// = 6 to ss, giving ss 8 and mean 12 / 3 = 4.
void qz_acc_merge(qz_acc *acc, const qz_acc *other)
{
    if (!acc || !other || other->n == 0 || other->w == 0.0)
        return;
    double w = acc->w, wo = other->w, sum = w + wo;
    acc->n += other->n;
    if (sum != 0.0) {
        // The distance between the two means must be taken before the mean is overwritten below.
        double diff = acc->mean - other->mean;
        acc->ss += other->ss + w * wo * diff * diff / sum;
        acc->mean = (wo * other->mean + w * acc->mean) / sum;
    } else {
        acc->ss += other->ss;
    }
    acc->w = sum;
}

// The total entry sits at cls[nclass], just behind the classes, and exists only when nclass > 0,
// so a total may be passed only for a record with classes. The caller computes the total; it is
// not derived from the classes added here.
void qz_stats_add_counts(qzc *stats, int32_t first, const qz_class *classes, int32_t n, const qz_class *total)
{
    if (!stats || stats->nclass < 0)
        return;
    for (int32_t i = 0; i < n; ++i) {
        int32_t k = first + i;
        // Without the upper bound, a class one past the end would be added into the total entry.
        // With nclass 4 and first 2, three classes go to 2 and 3 and the last is left out.
        if (k < 0 || k >= stats->nclass)
            continue;
        stats->cls[k].count += classes[i].count;
        stats->cls[k].weight += classes[i].weight;
    }
    if (total) {
        stats->cls[stats->nclass].count += total->count;
        stats->cls[stats->nclass].weight += total->weight;
    }
}

void qz_stats_mean_sd(const qz_acc *acc, double *mean, double *sd)
{
    if (mean)
        *mean = acc && qz_is_normal(acc->mean) ? acc->mean : 0.0;
    // The test w > 1 keeps the divisor positive: ss 8 with w 3 gives sqrt(8 / 2) = 2.
    if (sd)
        *sd = acc && qz_is_normal(acc->ss) && acc->w > 1.0 ? std::sqrt(acc->ss / (acc->w - 1.0)) : 0.0;
}

int32_t qz_stats_modal(qzc *stats)
{
    if (!stats)
        return -1;
    if (stats->nclass <= 0) {
        stats->modal = -1;
        return -1;
    }
    int32_t modal = 0;
    // The loop stops before cls[nclass], since the total would otherwise win. Weights 3, 5, 5 move
    // the result from 0 to 1 and then to 2.
    for (int32_t k = 1; k < stats->nclass; ++k)
        if (stats->cls[k].weight >= stats->cls[modal].weight)
            modal = k;
    stats->modal = modal;
    return modal;
}

double qz_stats_mean(const qzc *stats)
{
    if (!stats || stats->nclass != 0)
        return 0.0;
    double mean;
    qz_stats_mean_sd(&stats->acc, &mean, nullptr);
    return mean;
}

// The entries lie directly behind the record in the same allocation, with one more than nclass for
// the total: 3 classes take 4 entries, a continuous record none.
static size_t stats_size(int32_t nclass)
{
    return sizeof(qzc) + (nclass > 0 ? static_cast<size_t>(nclass) + 1 : 0) * sizeof(qz_class);
}

// Zeroed memory is what lets counts, weights and the accumulator be added to straight away.
// Failure is reported through errno, EINVAL for a negative count and ENOMEM for lack of memory.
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

// A continuous record is one with nclass 0; its modal is set to -1 to agree with what
// qz_stats_modal gives for it.
qzc *qz_stats_create_cont(int32_t weight_kind)
{
    qzc *c = stats_alloc(0);
    if (c) {
        c->modal = -1;
        c->acc.tag = weight_kind;
    }
    return c;
}

// The copy has its own entries because they are part of the single block. A NULL source gives NULL
// without setting errno.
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

// For tables from qz_xtab_create only. The tables of a packed record lie inside its one block and
// must not be passed here.
void qz_xtab_free(qz_xtab *tab)
{
    if (!tab)
        return;
    std::free(tab->cells);
    std::free(tab->accs);
    std::free(tab);
}

void qz_crosstabs_free(qz_crosstabs *tabs)
{
    if (!tabs)
        return;
    // With packed set, the table pointers point into the block that is freed below, so the loop
    // must not run at all.
    for (int32_t f = 0; f < tabs->nf && !tabs->packed; ++f)
        qz_xtab_free(tabs->tabs[f]);
    std::free(tabs);
}

// The table pointers start NULL and packed stays 0, so each table stored later is freed on its own
// by qz_crosstabs_free.
qz_crosstabs *qz_crosstabs_alloc(int32_t nf)
{
    if (nf < 0) {
        errno = EINVAL;
        return nullptr;
    }
    qz_crosstabs *x = static_cast<qz_crosstabs *>(
        std::calloc(1, sizeof(qz_crosstabs) + static_cast<size_t>(nf) * sizeof(qz_xtab *)));
    if (!x) {
        errno = ENOMEM;
        return nullptr;
    }
    x->nf = nf;
    return x;
}

qz_crosstabs *qz_crosstabs_alloc_packed(int32_t nf, const int32_t *rows, int32_t ndv, int32_t tag)
{
    if (nf < 0 || (nf > 0 && !rows)) {
        errno = EINVAL;
        return nullptr;
    }
    // header and table pointers, the table records, then every table's
    // cells (or accumulators), each part on a boundary fit for doubles
    const size_t align = alignof(std::max_align_t);
    // Rounds a size up to the next multiple of align: with an alignment of 16, 40 becomes 48 and
    // 48 stays 48.
    auto up = [align](size_t n) { return (n + align - 1) / align * align; };
    size_t head = up(sizeof(qz_crosstabs) + static_cast<size_t>(nf) * sizeof(qz_xtab *));
    size_t recs = 0, body = 0;
    // This pass only measures. The sizes and the rounding here must match those of the filling
    // pass below, or the last tables would run past the block.
    for (int32_t f = 0; f < nf; ++f) {
        if (rows[f] < 0)
            continue;
        // A table without rows still gets the room of one, so its pointer never shares an address
        // with the next table's data.
        size_t n = rows[f] > 0 ? static_cast<size_t>(rows[f]) : 1;
        recs += sizeof(qz_xtab);
        body += up(ndv >= 0 ? n * static_cast<size_t>(ndv + 1) * sizeof(qz_class) : n * sizeof(qz_acc));
    }
    recs = up(recs);
    char *block = static_cast<char *>(std::calloc(1, head + recs + body));
    if (!block) {
        errno = ENOMEM;
        return nullptr;
    }
    qz_crosstabs *x = reinterpret_cast<qz_crosstabs *>(block);
    x->nf = nf;
    x->packed = 1;
    qz_xtab *rec = reinterpret_cast<qz_xtab *>(block + head);
    char *at = block + head + recs;
    for (int32_t f = 0; f < nf; ++f) {
        if (rows[f] < 0)
            continue;
        // Records are handed out only to fields that have a table; the pointer of a field with
        // rows[f] < 0 stays NULL from calloc.
        qz_xtab *t = x->tabs[f] = rec++;
        t->nrows = rows[f];
        size_t n = rows[f] > 0 ? static_cast<size_t>(rows[f]) : 1;
        if (ndv >= 0) {
            t->ncells = ndv + 1;
            t->cells = reinterpret_cast<qz_class *>(at);
            at += up(n * static_cast<size_t>(t->ncells) * sizeof(qz_class));
        } else {
            t->accs = reinterpret_cast<qz_acc *>(at);
            for (int32_t i = 0; i < rows[f]; ++i)
                t->accs[i].tag = tag;
            at += up(n * sizeof(qz_acc));
        }
    }
    return x;
}

qz_xtab *qz_xtab_create(int32_t nrows, int32_t ndv, int32_t tag)
{
    if (nrows < 0) {
        errno = EINVAL;
        return nullptr;
    }
    qz_xtab *t = static_cast<qz_xtab *>(std::calloc(1, sizeof(qz_xtab)));
    if (!t) {
        errno = ENOMEM;
        return nullptr;
    }
    t->nrows = nrows;
    // calloc may return NULL for a size of zero, which the check below would take for lack of
    // memory; hence at least one row.
    size_t rows = nrows > 0 ? static_cast<size_t>(nrows) : 1;
    if (ndv >= 0) {
        t->ncells = ndv + 1;
        t->cells = static_cast<qz_class *>(std::calloc(rows * static_cast<size_t>(t->ncells), sizeof(qz_class)));
    } else {
        t->accs = static_cast<qz_acc *>(std::calloc(rows, sizeof(qz_acc)));
        for (int32_t i = 0; t->accs && i < nrows; ++i)
            t->accs[i].tag = tag;
    }
    // Only one of the two arrays is ever requested, so both being NULL means that its allocation
    // failed.
    if (!t->cells && !t->accs) {
        std::free(t);
        errno = ENOMEM;
        return nullptr;
    }
    return t;
}

int qz_xtab_merge(qz_xtab *into, const qz_xtab *from)
{
    if (!into || !from)
        return into == from ? 0 : -1;
    // The negations compare whether each array is present, not the addresses. All of this is
    // settled before the first cell changes, so a mismatch leaves into untouched.
    if (into->nrows != from->nrows || into->ncells != from->ncells || !into->cells != !from->cells ||
        !into->accs != !from->accs)
        return -1;
    if (into->cells) {
        size_t n = static_cast<size_t>(into->nrows) * static_cast<size_t>(into->ncells);
        for (size_t k = 0; k < n; ++k) {
            into->cells[k].count += from->cells[k].count;
            into->cells[k].weight += from->cells[k].weight;
        }
    }
    if (into->accs)
        for (int32_t i = 0; i < into->nrows; ++i)
            qz_acc_merge(&into->accs[i], &from->accs[i]);
    return 0;
}

// Tables are merged in field order and the first mismatch ends the loop; the tables before it keep
// what they have gained.
int qz_crosstabs_merge(qz_crosstabs *into, const qz_crosstabs *from)
{
    if (!into || !from || into->nf != from->nf)
        return -1;
    for (int32_t f = 0; f < into->nf; ++f)
        if (qz_xtab_merge(into->tabs[f], from->tabs[f]) < 0)
            return -1;
    return 0;
}

// Versions of the statistics block.
enum stats_version { STATS_FIRST, STATS_SECOND, STATS_EXACT };

static int stats_write(FILE *fp, const qzc *c, stats_version version)
{
    if (!fp || !c || c->nclass < 0 || c->nclass > 0xFFFF) {
        errno = EINVAL;
        return -1;
    }
    // A modal of -1 is stored as its low 16 bits, 0xFFFF, and the signed read in stats_read turns
    // it back into -1.
    if (qz_put_u16(fp, static_cast<uint32_t>(c->nclass)) < 0 ||
        qz_put_u16(fp, static_cast<uint32_t>(c->modal)) < 0)
        return -1;
    if (c->nclass > 0) {
        // The bound is inclusive because the total entry follows the classes in the block.
        for (int32_t k = 0; k <= c->nclass; ++k) {
            double w = c->cls[k].weight;
            if ((version == STATS_EXACT ? qz_put_f64(fp, w) : qz_put_f32(fp, w)) < 0 ||
                qz_put_u32(fp, static_cast<uint32_t>(c->cls[k].count)) < 0)
                return -1;
        }
        return 0;
    }
    if (qz_put_f64(fp, c->acc.mean) < 0 || qz_put_f64(fp, c->acc.ss) < 0 ||
        qz_put_u32(fp, static_cast<uint32_t>(c->acc.n)) < 0 || qz_put_f64(fp, c->acc.w) < 0 ||
        (version != STATS_FIRST && qz_put_u16(fp, static_cast<uint32_t>(c->acc.tag)) < 0))
        return -1;
    return 0;
}

int qz_stats_write_block(FILE *fp, const qzc *c)
{
    return stats_write(fp, c, STATS_EXACT);
}

int qz_stats_write_block_second(FILE *fp, const qzc *c)
{
    return stats_write(fp, c, STATS_SECOND);
}

int qz_stats_write_block_first(FILE *fp, const qzc *c)
{
    return stats_write(fp, c, STATS_FIRST);
}

static qzc *stats_read(FILE *fp, stats_version version)
{
    uint32_t nclass;
    int32_t modal;
    if (!fp || qz_get_u16(fp, &nclass) < 0 || qz_get_i16(fp, &modal) < 0)
        return nullptr;
    long left = qz_file_remaining(fp);
    // Bytes per entry: 8 + 4 with double weights, 4 + 4 with float weights. The size is checked
    // before allocating, so a damaged class count cannot ask for more memory than the file could
    // fill: 65535 classes need 65536 * 12 = 786432 bytes.
    uint64_t entry = version == STATS_EXACT ? 12 : 8;
    if (left < 0 || (nclass > 0 && (uint64_t{nclass} + 1) * entry > static_cast<uint64_t>(left))) {
        errno = EINVAL;
        return nullptr;
    }
    qzc *c = stats_alloc(static_cast<int32_t>(nclass));
    if (!c)
        return nullptr;
    c->modal = modal;
    if (nclass > 0) {
        for (uint32_t k = 0; k <= nclass; ++k) {
            double *w = &c->cls[k].weight;
            if ((version == STATS_EXACT ? qz_get_f64(fp, w) : qz_get_f32(fp, w)) < 0 ||
                qz_get_i32(fp, &c->cls[k].count) < 0)
                goto fail;
        }
        return c;
    }
    {
        // The enclosing braces keep this initialized variable out of the scope of the fail label,
        // since a goto may not jump over an initialization. The first version has no tag field, so
        // the accumulator's tag is then 0.
        uint32_t tag = 0;
        if (qz_get_f64(fp, &c->acc.mean) < 0 || qz_get_f64(fp, &c->acc.ss) < 0 ||
            qz_get_i32(fp, &c->acc.n) < 0 || qz_get_f64(fp, &c->acc.w) < 0 ||
            (version != STATS_FIRST && qz_get_u16(fp, &tag) < 0))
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
    return stats_read(fp, STATS_EXACT);
}

qzc *qz_stats_read_block_second(FILE *fp)
{
    return stats_read(fp, STATS_SECOND);
}

qzc *qz_stats_read_block_old(FILE *fp)
{
    return stats_read(fp, STATS_FIRST);
}
