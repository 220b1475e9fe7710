// qz_colcache: the counting cache of a data set (see qz_colcache.h).
#include "qz_colcache.h"
#include "qz_count.h"
#include "qz_rec.h"
#include "qz_workers.h"

#include "qz_data.h"
#include "qz_view.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include <sys/mman.h>

namespace qz_cache {

namespace {

// The stride of a row in a stage: the record length rounded up to whole
// 8-byte words.
long row_stride(long reclen)
{
    return (reclen + 7) / 8 * 8;
}

// Fresh memory the cache may hold beyond the mapped rows: half the rows'
// bytes and a fixed 20 MB, so that a fit stays within one and a half times
// its data plus that.
size_t memory_allowance(long nrec, long reclen)
{
    return static_cast<size_t>(nrec) * static_cast<size_t>(reclen) / 2 + (size_t{20} << 20);
}

// Whether both stages (their record numbers and rows) fit the allowance.
// They do only for small data sets; larger ones grow from record lists of
// their own, read from the mapped rows.
bool stages_fit(long nrec, long reclen, long stride)
{
    size_t bytes = size_t{2} * static_cast<size_t>(nrec) * static_cast<size_t>(stride + static_cast<long>(sizeof(uint32_t)));
    return bytes <= memory_allowance(nrec, reclen);
}

// Records a partition of the check of the view holds at least.
const long CHECK_PIECE_RECORDS = 65536;
// The check keeps the largest byte at every place of a stretch of this
// many bytes at most (a whole number of records and of 64-byte lines).
const long CHECK_PERIOD_LIMIT = 64 << 10;

// The largest of n category numbers of W bytes (big-endian), stride bytes
// apart from p.
template <int W>
uint32_t top_code(const unsigned char *p, long stride, long n)
{
    uint32_t top = 0;
    for (long i = 0; i < n; ++i, p += stride)
        top = std::max(top, W == 1 ? uint32_t{p[0]} : W == 2 ? be16(p) : be32(p));
    return top;
}

// The stretch of bytes the check folds the records into: the least common
// multiple of the record length and 64, or 0 when that is too long (the
// fields are then checked one at a time).
long check_period(long reclen)
{
    long a = reclen, b = 64;
    while (b) {
        long t = a % b;
        a = b;
        b = t;
    }
    long period = reclen / a * 64;
    return reclen > 0 && period <= CHECK_PERIOD_LIMIT ? period : 0;
}

// Whether every record of [lo, hi) of the mapped view holds category
// numbers within its fields (false: a corrupt file). The bytes are read
// once, in order: each place of a record keeps its largest byte (in a
// stretch of check_period bytes, so that the loop is a plain maximum of
// byte vectors), which bounds every field's numbers from above; a field
// whose bound is not below its category count is read again exactly.
bool check_mapped(const qzd *d, const qz_columns *c, long lo, long hi)
{
    const long reclen = c->reclen;
    const unsigned char *base = d->view + d->data_pos;
    const unsigned char *from = base + lo * reclen;
    const long bytes = (hi - lo) * reclen;
#ifdef MADV_POPULATE_READ
    // The view's pages of the stretch are mapped in one call rather than
    // by a fault each (an error leaves that to the faults).
    {
        const uintptr_t page = 4096;
        uintptr_t start = reinterpret_cast<uintptr_t>(from) / page * page;
        uintptr_t end = reinterpret_cast<uintptr_t>(from + bytes);
        if (end > start)
            madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_READ);
    }
#endif
    const long period = check_period(reclen);
    std::vector<uint8_t> top(static_cast<size_t>(period), 0);
    if (period > 0) {
        uint8_t *t = top.data();
        long at = 0;
        for (; at + period <= bytes; at += period) {
            const unsigned char *p = from + at;
            for (long j = 0; j < period; ++j)
                t[j] = std::max(t[j], p[j]);
        }
        for (long j = 0; at + j < bytes; ++j)
            t[j] = std::max(t[j], from[at + j]);
    }
    // the largest byte at place k of a record
    auto top_at = [&](long k) {
        uint8_t m = 0;
        for (long j = k; j < period; j += reclen)
            m = std::max(m, top[static_cast<size_t>(j)]);
        return uint32_t{m};
    };
    for (int32_t f = 0; f < d->nf; ++f) {
        const int width = c->cols[static_cast<size_t>(f)].width;
        if (width == 8)
            continue;
        const long off = c->offset[static_cast<size_t>(f)];
        const long ncat = d->fields[f]->ncat;
        if (period > 0) {
            uint32_t bound = 0;
            for (int k = 0; k < width; ++k)
                bound = bound << 8 | top_at(off + k);
            if (static_cast<long>(bound) < ncat)
                continue;
        }
        const unsigned char *p = from + off;
        uint32_t exact = width == 1 ? top_code<1>(p, reclen, hi - lo)
                         : width == 2 ? top_code<2>(p, reclen, hi - lo) : top_code<4>(p, reclen, hi - lo);
        if (static_cast<long>(exact) >= ncat)
            return false;
    }
    return true;
}

// Decodes every record through qz_data_read (the view does not hold them
// all); false when a record cannot be read.
bool load_read(qzd *d, qz_columns *c)
{
    for (long r = 0; r < d->nrec; ++r) {
        const qz_row *row = qz_data_read(d, r);
        if (!row)
            return false;
        size_t i = static_cast<size_t>(r);
        for (int32_t f = 0; f < d->nf; ++f) {
            column &col = c->cols[static_cast<size_t>(f)];
            const qz_value &v = row->slots[f].value;
            if (col.width == 8)
                col.real[i] = v.payload.d;
            else if (col.width == 1)
                col.u8[i] = static_cast<uint8_t>(v.payload.i);
            else if (col.width == 2)
                col.u16[i] = static_cast<uint16_t>(v.payload.i);
            else
                col.u32[i] = static_cast<uint32_t>(v.payload.i);
        }
    }
    return true;
}

// Sets up the columns of every field: when the mapped view holds all
// records (their fields in order, nothing between) they are read from it
// and only checked here, in pieces of records shared by up to parts
// threads; otherwise every record is decoded into columns through
// qz_data_read. false when a record cannot be read or holds a category
// number outside its field.
bool build_columns(qzd *d, qz_columns *c, int parts)
{
    long nrec = d->nrec;
    long reclen = qz_data_reclen(d);
    c->cols.clear();
    c->cols.resize(static_cast<size_t>(d->nf));
    std::vector<long> &offset = c->offset;
    offset.assign(static_cast<size_t>(d->nf), 0);
    long off = 0;
    for (int32_t f = 0; f < d->nf; ++f) {
        const qz_field *fd = d->fields[f];
        if (!fd)
            return false;
        column &col = c->cols[static_cast<size_t>(f)];
        col.width = fd->ncat == 0 ? 8 : qz_data_field_width(fd);
        offset[static_cast<size_t>(f)] = off;
        off += col.width;
    }
    size_t view_size = qz_view_size(d->view);
    c->mapped = d->view && d->data_pos >= 0 && off == reclen &&
                static_cast<size_t>(d->data_pos + nrec * reclen) <= view_size;
    if (c->mapped) {
        long per = std::max(CHECK_PIECE_RECORDS, nrec / (long{parts} * SHARES_PER_PART) + 1);
        size_t pieces = static_cast<size_t>((nrec + per - 1) / per);
        std::atomic<bool> sound{true};
        qz_share_out(parts, pieces, [&](int, size_t q) {
            long lo = static_cast<long>(q) * per;
            if (sound && !check_mapped(d, c, lo, std::min(nrec, lo + per)))
                sound = false;
        }, [] {});
        return sound;
    }
    size_t n = static_cast<size_t>(nrec);
    for (column &col : c->cols) {
        switch (col.width) {
        case 1: col.u8 = buffer<uint8_t>(n); break;
        case 2: col.u16 = buffer<uint16_t>(n); break;
        case 4: col.u32 = buffer<uint32_t>(n); break;
        default: col.real = buffer<double>(n); break;
        }
    }
    return load_read(d, c);
}

} // namespace

qz_columns *cache_of(qzd *d, int parts)
{
    qz_columns *c = d->columns;
    if (c && (c->nrec != d->nrec || c->view != d->view || c->data_pos != d->data_pos ||
              c->reclen != qz_data_reclen(d))) {
        qz_columns_drop(d);
        c = nullptr;
    }
    if (c)
        return c;
    c = new qz_columns;
    c->nrec = d->nrec;
    c->view = d->view;
    c->data_pos = d->data_pos;
    c->reclen = qz_data_reclen(d);
    if (!build_columns(d, c, parts)) {
        c->irregular = true;
        c->mapped = false;
        c->cols.clear();
    }
    c->stride = row_stride(c->reclen);
    c->staged = c->mapped && stages_fit(c->nrec, c->reclen, c->stride);
    // the released blocks worth keeping: half a level's lists (a fresh
    // level takes them and the rest anew), or both stages
    size_t reused = c->staged ? 2 * static_cast<size_t>(c->nrec) *
                                    static_cast<size_t>(c->stride + static_cast<long>(sizeof(uint32_t)))
                              : static_cast<size_t>(c->nrec) * sizeof(uint32_t) / 2;
    block_pool::get().set_limit(reused + 2 * block_pool::PAGE);
    d->columns = c;
    return c;
}

void erase_list(qz_columns *c, list_map::iterator it)
{
    const reclist &l = it->second;
    if (l.stage >= 0)
        c->stages[l.stage].live.erase(l.at);
    c->list_bytes -= l.bytes();
    c->lists.erase(it);
}

reclist &store(qz_columns *c, const list_key &k, reclist &&l)
{
    auto it = c->lists.find(k);
    if (it != c->lists.end())
        erase_list(c, it);
    c->list_bytes += l.bytes();
    it = c->lists.emplace(k, std::move(l)).first;
    if (it->second.stage >= 0)
        c->stages[it->second.stage].live[it->second.at] = it;
    touch(c, it->second);
    return it->second;
}

void trim_lists(qz_columns *c)
{
    size_t level = static_cast<size_t>(c->nrec) * sizeof(uint32_t);
    size_t others = 2 * level + static_cast<size_t>(c->nrec);
    size_t allowance = memory_allowance(c->nrec, c->reclen);
    size_t cap = std::max(allowance > others ? allowance - others : 0, level);
    while (c->list_bytes > cap && !c->lists.empty()) {
        auto oldest = c->lists.begin();
        for (auto it = c->lists.begin(); it != c->lists.end(); ++it)
            if (it->second.used < oldest->second.used)
                oldest = it;
        erase_list(c, oldest);
    }
}

bool claim(qz_columns *c, int k, long at, long n)
{
    if (!c->staged)
        return false;
    stage &st = c->stages[k];
    if (st.recs.size() == 0) {
        try {
            st.recs = records(static_cast<size_t>(c->nrec));
            st.rows = buffer<unsigned char>(static_cast<size_t>(c->nrec) * static_cast<size_t>(c->stride));
        } catch (const std::bad_alloc &) {
            st.recs = records();
            c->staged = false; // lists of their own then
            return false;
        }
    }
    auto it = st.live.lower_bound(at);
    if (it != st.live.begin()) {
        auto before = std::prev(it);
        if (before->first + before->second->second.n > at)
            it = before;
    }
    std::vector<list_map::iterator> gone;
    for (; it != st.live.end() && it->first < at + n; ++it)
        gone.push_back(it->second);
    for (list_map::iterator g : gone)
        erase_list(c, g);
    return true;
}

} // namespace qz_cache

using namespace qz_cache;

void qz_columns_free(qz_columns *cache)
{
    delete cache;
}

void qz_columns_drop(qzd *data)
{
    if (data && data->columns) {
        qz_columns_free(data->columns);
        data->columns = nullptr;
    }
}
