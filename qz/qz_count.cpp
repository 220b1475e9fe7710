// qz_count: a node's cross-tabulations counted from columns and record
// lists (see qz_count.h).
//
// Exactness: a table cell gets the same additions as in the plain count, in
// record order. Two ways keep that whatever the partition count:
// - with a categorical target (or none) and weights that are whole numbers
//   no greater than 2^21, every partial sum is a whole number below 2^53,
//   so counts and weights are summed as integers in any order, here on
//   contiguous record ranges, one per partition, added up at the end;
// - otherwise (real weights, a continuous target's accumulators) each cell
//   is summed in record order: partitions share out the tables, each
//   counting all of the node's records for its own fields.
// Progress, yield and cancel happen in the calling thread at the same
// record numbers as in the plain count (every tenth of the data set).
#include "qz_count.h"
#include "qz_colcache.h"
#include "qz_rec.h"
#include "qz_workers.h"

#include "qz_classify.h"
#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_label.h"
#include "qz_random.h"
#include "qz_scratch.h"
#include "qz_stats.h"
#include "qz_view.h"

#include "bytes.h"
#include "massert.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <utility>
#include <vector>

using namespace qz_cache;

namespace {

// Records per partition a split is applied to at least before workers
// take part.
const long PARALLEL_RECORDS = 4096;

qz_value index_value(uint32_t i)
{
    qz_value v{};
    v.type = V_INDEX;
    v.payload.i = static_cast<int32_t>(i);
    return v;
}

qz_value real_value(double x)
{
    qz_value v{};
    v.type = V_DOUBLE;
    v.payload.d = x;
    return v;
}

int32_t ncat_of(const qzd *d, int32_t f)
{
    return d->fields[f]->ncat;
}

// Group of every category of categorical field f on map.
std::vector<int32_t> group_table(qzd *d, int32_t f, const qz_map *map)
{
    std::vector<int32_t> t(static_cast<size_t>(ncat_of(d, f)));
    for (size_t c = 0; c < t.size(); ++c) {
        qz_value v = index_value(static_cast<uint32_t>(c));
        t[c] = qz_field_group(d, f, map, &v);
    }
    return t;
}

// A continuous field's values are grouped without side effects (and so in
// any thread) only by a map that cuts values.
bool pure_on_reals(const qz_map *map)
{
    return map && qz_map_is_value_cut(map->kind);
}

uint64_t bits_of(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Everything of a map that decides where it sends a value.
void key_map(list_key &k, const qz_map *m)
{
    if (!m) {
        k.push_back(~0ull);
        return;
    }
    k.push_back(static_cast<uint64_t>(m->kind));
    k.push_back(static_cast<uint32_t>(m->n_in));
    k.push_back(static_cast<uint32_t>(m->n_out));
    if (qz_map_is_cut(m->kind) && m->cuts)
        for (int32_t i = 0; i < m->n_in; ++i)
            k.push_back(bits_of(m->cuts[i]));
    else if (m->kind == M_GROUPS && m->index_area)
        for (int32_t i = 0; i < m->n_in; ++i)
            k.push_back(static_cast<uint32_t>(m->index_area[i]));
}

// What the counting needs to know of the tree and the node.
struct setup {
    qzt *node;
    qzd *d;
    qzi *info;
    qz_columns *c;
    int32_t type;
    int mode; // training sample: 0 none, 1 skip flagged, 2 only flagged
};

// The root part of a list key: records, sample, target.
void key_root(const setup &s, list_key &k)
{
    k.push_back('R');
    k.push_back(static_cast<uint64_t>(s.d->nrec));
    k.push_back(static_cast<uint64_t>(s.type));
    k.push_back(static_cast<uint64_t>(s.mode));
    k.push_back(s.mode ? s.c->sample_gen : 0);
    if (s.type == T_NONE)
        return;
    int32_t t = s.info->target;
    const qz_attr *a = t >= 0 && t < s.info->nattrs ? s.info->attrs[t] : nullptr;
    k.push_back(static_cast<uint32_t>(t));
    if (!a) {
        k.push_back(~0ull);
        return;
    }
    k.push_back(static_cast<uint32_t>(a->current_map));
    k.push_back(static_cast<uint32_t>(a->attr_flags));
    key_map(k, qz_attr_map(a, a->current_map));
}

// The level part of the key of node n (below its parent), its last entry
// n's branch. false when n's link to its parent's split is broken (n then
// holds no record).
bool key_level(const setup &s, const qzt *n, list_key &k)
{
    const qzt *p = n->parent;
    if (n->parent_split < 0 || n->parent_split >= p->nsplits || !p->splits[n->parent_split])
        return false;
    const qz_split *split = p->splits[n->parent_split];
    int32_t f = split->predictor;
    if (!split->map || f < 0 || f >= s.d->nf || !s.d->fields[f])
        return false;
    k.push_back('L');
    k.push_back(static_cast<uint32_t>(n->parent_split));
    k.push_back(static_cast<uint32_t>(f));
    key_map(k, qz_field_tree_map(s.node, f));
    key_map(k, split->map);
    k.push_back(static_cast<uint32_t>(n->parent_group));
    return true;
}

// The records of the whole data set that count: in the training sample
// and with a usable target value.
reclist root_list(const setup &s)
{
    reclist l;
    long nrec = s.d->nrec;
    const column *tcol = nullptr;
    std::vector<char> usable;
    int32_t t = s.info->target;
    if (s.type != T_NONE) {
        tcol = &s.c->cols[static_cast<size_t>(t)];
        if (tcol->width != 8) {
            usable.resize(static_cast<size_t>(ncat_of(s.d, t)));
            for (size_t i = 0; i < usable.size(); ++i) {
                qz_value v = index_value(static_cast<uint32_t>(i));
                usable[i] = qz_target_value_usable(s.d, s.info, &v) != 0;
            }
        }
    }
    const unsigned char *sample = s.info->sample;
    size_t nbytes = s.info->sample_bytes;
    const unsigned char *rows = s.c->mapped ? s.d->view + s.d->data_pos : nullptr;
    const long toff = tcol ? s.c->offset[static_cast<size_t>(t)] : 0;
    // The list is made at the first record left out: while every record
    // counts (the usual case) no memory is taken for it.
    size_t kept = 0;
    bool listed = false;
    for (long r = 0; r < nrec; ++r) {
        if (s.mode) {
            int held = qz_sample_bit(sample, nbytes, static_cast<uint32_t>(r));
            if (s.mode == 1 ? held : !held)
                continue;
        }
        if (tcol) {
            const unsigned char *row = rows ? rows + r * s.c->reclen : nullptr;
            uint32_t rec = static_cast<uint32_t>(r);
            bool ok;
            if (tcol->width == 8) {
                qz_value v = real_value(real_of(tcol, toff, rec, row));
                ok = qz_target_value_usable(s.d, s.info, &v) != 0;
            } else {
                ok = usable[category_of(tcol, toff, rec, row)];
            }
            if (!ok)
                continue;
        }
        if (!listed && static_cast<long>(kept) == r) {
            ++kept; // all so far
            continue;
        }
        if (!listed) {
            l.recs = records(static_cast<size_t>(nrec));
            for (size_t i = 0; i < kept; ++i)
                l.recs[i] = static_cast<uint32_t>(i);
            listed = true;
        }
        l.recs[kept++] = static_cast<uint32_t>(r);
    }
    if (static_cast<long>(kept) == nrec) {
        l.all = true;
        l.recs = records();
    } else if (!listed) { // only the last records left out
        l.recs = records(kept);
        for (size_t i = 0; i < kept; ++i)
            l.recs[i] = static_cast<uint32_t>(i);
    } else {
        l.recs.shrink(kept);
    }
    return l;
}

// Copies a record's row (reclen bytes) into a copy of rows; whole: the
// source may be read for stride bytes.
inline void copy_row(unsigned char *to, const unsigned char *from, long stride, long reclen, bool whole)
{
    if (whole) {
        switch (stride) {
        case 8: std::memcpy(to, from, 8); return;
        case 16: std::memcpy(to, from, 16); return;
        case 24: std::memcpy(to, from, 24); return;
        case 32: std::memcpy(to, from, 32); return;
        default: break;
        }
    }
    std::memcpy(to, from, static_cast<size_t>(reclen));
}

// A split applied to the records of a node (the parent): the lists of its
// branches that have a node are derived from the parent's.
struct derivation {
    derivation(const setup *setup_of, const qzt *node, list_key list, list_key parent_list, bool first)
        : s(setup_of), n(node), key(std::move(list)), from_key(std::move(parent_list)), first_level(first)
    {
    }
    // asked for
    const setup *s;
    const qzt *n;      // a node the split leads to
    list_key key;      // n's list
    list_key from_key; // the parent's
    bool first_level;  // the parent is the root
    // the split (locate)
    const qz_split *split = nullptr;
    int32_t f = 0;
    const qz_map *tmap = nullptr;
    const column *col = nullptr;
    long off = 0;
    std::vector<int32_t> bucket_of; // by branch + 1, -1 not wanted
    std::vector<int32_t> branches;  // of each bucket
    std::vector<int32_t> bucket_lut; // bucket of each category
    size_t nb = 0;
    bool note = false;     // each record's bucket is noted on the way
    bool shareable = false; // its pieces may run in any thread
    // the parent's records (place)
    reclist *from = nullptr;
    const unsigned char *src = nullptr;
    long src_stride = 0;
    bool by_pos = false; // src by position in the list, else by record number
    long count = 0;
    const uint32_t *from_recs = nullptr;
    bool scattered = false;
    size_t noted_at = 0; // in the cache's scratch
    // the pieces and the lists
    size_t npieces = 1;
    std::vector<long> piece_sizes; // piece by bucket
    std::vector<reclist> out;
    std::vector<uint32_t *> piece_put;
    std::vector<unsigned char *> piece_rows;
    bool dropped = false;

    uint32_t rec_at(long i) const { return from_recs ? from_recs[i] : static_cast<uint32_t>(i); }
    const unsigned char *row_at(long i, uint32_t r) const
    {
        return src ? src + (by_pos ? i : static_cast<long>(r)) * src_stride : nullptr;
    }
    int32_t bucket_of_branch(int32_t q) const
    {
        return q >= -1 && q < static_cast<int32_t>(bucket_of.size()) - 1 ? bucket_of[static_cast<size_t>(q + 1)] : -1;
    }
    // Branch of a group (of a category, or of a real), as the record test
    // computes it.
    int32_t branch_of_group(int32_t g) const
    {
        if (g < 0)
            g = 0;
        if (g >= split->map->n_in)
            return INT32_MIN;
        return qz_split_child(split, g);
    }
    int32_t bucket_at(uint32_t r, const unsigned char *row) const
    {
        if (col->width != 8)
            return bucket_lut[category_of(col, off, r, row)];
        qz_value v = real_value(real_of(col, off, r, row));
        return bucket_of_branch(branch_of_group(qz_field_group(s->d, f, tmap, &v)));
    }
    long piece_lo(size_t q) const
    {
        return static_cast<long>(static_cast<size_t>(count) * q / npieces);
    }
};

const uint8_t NO_BUCKET = 255;
// Records a piece of a split's application holds at least.
const long PIECE_RECORDS = PARALLEL_RECORDS / SHARES_PER_PART;

// The split of a derivation, the branches it wants (those of the split's
// child nodes and n's own) and the bucket of each category.
void locate(derivation &dv)
{
    const setup &s = *dv.s;
    const qzt *n = dv.n;
    dv.split = n->parent->splits[n->parent_split];
    dv.f = dv.split->predictor;
    dv.tmap = qz_field_tree_map(s.node, dv.f);
    int32_t n_out = dv.split->map->n_out;
    dv.bucket_of.assign(static_cast<size_t>(std::max(n_out, 0)) + 1, -1);
    auto want = [&](int32_t q) {
        if (q >= -1 && q < n_out && dv.bucket_of[static_cast<size_t>(q + 1)] < 0) {
            dv.bucket_of[static_cast<size_t>(q + 1)] = static_cast<int32_t>(dv.branches.size());
            dv.branches.push_back(q);
        }
    };
    want(n->parent_group);
    for (int32_t k = 0; k < n_out; ++k)
        if (dv.split->children[k] && dv.split->children[k]->parent_split == n->parent_split)
            want(dv.split->children[k]->parent_group);
    dv.col = &s.c->cols[static_cast<size_t>(dv.f)];
    dv.off = s.c->offset[static_cast<size_t>(dv.f)];
    if (dv.col->width != 8) {
        std::vector<int32_t> groups = group_table(s.d, dv.f, dv.tmap);
        dv.bucket_lut.resize(groups.size());
        for (size_t i = 0; i < groups.size(); ++i)
            dv.bucket_lut[i] = dv.bucket_of_branch(dv.branch_of_group(groups[i]));
    }
    dv.nb = dv.branches.size();
    dv.note = dv.nb < NO_BUCKET;
    dv.shareable = dv.note && (dv.col->width != 8 || pure_on_reals(dv.tmap));
}

// The parent's list and where its rows are read: in a stage (by position
// in its list) or the mapped view (by record number). false when the
// cache no longer holds the list.
bool place(qz_columns *c, derivation &dv)
{
    auto it = c->lists.find(dv.from_key);
    if (it == c->lists.end())
        return false;
    reclist &from = it->second;
    dv.from = &from;
    dv.src = rows_of(c, from);
    dv.src_stride = c->stride;
    dv.by_pos = dv.src != nullptr;
    if (!dv.src && c->mapped) {
        dv.src = dv.s->d->view + dv.s->d->data_pos;
        dv.src_stride = c->reclen;
    }
    dv.count = size_of(c, from);
    dv.from_recs = from.all ? nullptr : recs_of(c, from);
    dv.scattered = dv.src && !dv.by_pos && dv.from_recs;
    return true;
}

// Notes the bucket of each record of piece q of a derivation (into the
// scratch) and counts the records of each bucket. The split field is read
// from the view's rows by record number, from its column when the view
// does not hold the records, else from the parent's copy of the rows.
void note_piece(derivation &dv, size_t q, uint8_t *noted)
{
    std::vector<long> sizes(dv.nb, 0); // the thread's own: no cache line shared
    auto note_all = [&](auto bucket_of_record) {
        for (long i = dv.piece_lo(q), end = dv.piece_lo(q + 1); i < end; ++i) {
            int32_t b = bucket_of_record(i, dv.rec_at(i));
            if (dv.note)
                noted[i] = b >= 0 ? static_cast<uint8_t>(b) : NO_BUCKET;
            if (b >= 0)
                ++sizes[static_cast<size_t>(b)];
        }
    };
    const int32_t *lut = dv.bucket_lut.data();
    if (dv.src && !dv.by_pos) { // the view's rows
        const unsigned char *at = dv.src + dv.off;
        const long stride = dv.src_stride;
        switch (dv.col->width) {
        case 1: note_all([&](long, uint32_t r) { return lut[at[r * stride]]; }); break;
        case 2: note_all([&](long, uint32_t r) { return lut[be16(at + r * stride)]; }); break;
        case 4: note_all([&](long, uint32_t r) { return lut[be32(at + r * stride)]; }); break;
        default: note_all([&](long i, uint32_t r) { return dv.bucket_at(r, dv.row_at(i, r)); }); break;
        }
    } else if (dv.col->held()) {
        switch (dv.col->width) {
        case 1: note_all([&, v = dv.col->u8.data()](long, uint32_t r) { return lut[v[r]]; }); break;
        case 2: note_all([&, v = dv.col->u16.data()](long, uint32_t r) { return lut[v[r]]; }); break;
        case 4: note_all([&, v = dv.col->u32.data()](long, uint32_t r) { return lut[v[r]]; }); break;
        default: note_all([&](long, uint32_t r) { return dv.bucket_at(r, nullptr); }); break;
        }
    } else { // a copy of the rows, by position
        note_all([&](long i, uint32_t r) { return dv.bucket_at(r, dv.row_at(i, r)); });
    }
    std::copy(sizes.begin(), sizes.end(), dv.piece_sizes.begin() + static_cast<long>(q * dv.nb));
}

// The copy of a piece whose every record goes to a stage with its row, in
// rows of Stride bytes that may be read whole, the buckets noted: the
// places kept in local arrays, which the copied bytes cannot alias.
template <long Stride>
void copy_staged(const derivation &dv, long lo, long hi, const uint8_t *noted, uint32_t *const *put_at,
                 unsigned char *const *rows_at)
{
    uint32_t *put[NO_BUCKET];
    unsigned char *rows[NO_BUCKET];
    std::copy(put_at, put_at + dv.nb, put);
    std::copy(rows_at, rows_at + dv.nb, rows);
    const uint32_t *recs = dv.from_recs;
    const unsigned char *src = dv.src;
    long src_stride = dv.src_stride;
    bool by_pos = dv.by_pos;
    for (long i = lo; i < hi; ++i) {
        uint8_t b = noted[i];
        if (b == NO_BUCKET)
            continue;
        uint32_t r = recs ? recs[i] : static_cast<uint32_t>(i);
        *put[b]++ = r;
        std::memcpy(rows[b], src + (by_pos ? i : static_cast<long>(r)) * src_stride, Stride);
        rows[b] += Stride;
    }
}

// The copy of a piece whose records go to lists of their own (no rows),
// the buckets noted: only the record numbers are read and written.
void copy_numbers(const derivation &dv, long lo, long hi, const uint8_t *noted, uint32_t *const *put_at)
{
    uint32_t *put[NO_BUCKET];
    std::copy(put_at, put_at + dv.nb, put);
    const uint32_t *recs = dv.from_recs;
    if (recs) {
        for (long i = lo; i < hi; ++i)
            if (uint8_t b = noted[i]; b != NO_BUCKET)
                *put[b]++ = recs[i];
    } else {
        for (long i = lo; i < hi; ++i)
            if (uint8_t b = noted[i]; b != NO_BUCKET)
                *put[b]++ = static_cast<uint32_t>(i);
    }
}

// Copies the numbers (and rows) of piece q's records into the lists.
void copy_piece(const qz_columns *c, derivation &dv, size_t q, const uint8_t *noted)
{
    uint32_t *const *put_at = dv.piece_put.data() + q * dv.nb;
    unsigned char *const *rows_at = dv.piece_rows.data() + q * dv.nb;
    if (dv.note && std::all_of(rows_at, rows_at + dv.nb, [](const unsigned char *r) { return r == nullptr; })) {
        copy_numbers(dv, dv.piece_lo(q), dv.piece_lo(q + 1), noted, put_at);
        return;
    }
    const unsigned char *view_end = c->mapped ? dv.s->d->view + qz_view_size(dv.s->d->view) : nullptr;
    long stride = c->stride, reclen = c->reclen;
    long lo = dv.piece_lo(q), hi = dv.piece_lo(q + 1);
    bool staged = dv.note && dv.src && !dv.scattered && lo < hi;
    for (size_t b = 0; staged && b < dv.nb; ++b)
        staged = rows_at[b] != nullptr || dv.piece_sizes[q * dv.nb + b] == 0;
    if (staged && !dv.by_pos) // the last row read whole must lie in the view
        staged = dv.row_at(hi - 1, dv.rec_at(hi - 1)) + stride <= view_end;
    if (staged) {
        switch (stride) {
        case 8: copy_staged<8>(dv, lo, hi, noted, put_at, rows_at); return;
        case 16: copy_staged<16>(dv, lo, hi, noted, put_at, rows_at); return;
        case 24: copy_staged<24>(dv, lo, hi, noted, put_at, rows_at); return;
        case 32: copy_staged<32>(dv, lo, hi, noted, put_at, rows_at); return;
        default: break;
        }
    }
    std::vector<uint32_t *> put(put_at, put_at + dv.nb);
    std::vector<unsigned char *> rows(rows_at, rows_at + dv.nb);
    for (long i = lo, end = hi; i < end; ++i) {
        uint32_t r = dv.rec_at(i);
        if (dv.scattered && i + 16 < end)
            __builtin_prefetch(dv.src + static_cast<long>(dv.rec_at(i + 16)) * dv.src_stride);
        const unsigned char *row = dv.row_at(i, r);
        int32_t b = dv.note ? (noted[i] == NO_BUCKET ? -1 : noted[i]) : dv.bucket_at(r, row);
        if (b < 0)
            continue;
        *put[static_cast<size_t>(b)]++ = r;
        if (unsigned char *&to_row = rows[static_cast<size_t>(b)]) {
            copy_row(to_row, row, stride, reclen, dv.by_pos || row + stride <= view_end);
            to_row += stride;
        }
    }
}

// Places the lists of a derivation whose sizes are known: in a stage at
// the parent's place where the parent is the root or in a stage itself
// and no other derivation of this run claimed that stretch, else lists of
// their own; and where each piece starts writing each bucket.
void allocate(qz_columns *c, derivation &dv, std::vector<std::array<long, 3>> &claimed)
{
    std::vector<long> sizes(dv.nb, 0);
    for (size_t q = 0; q < dv.npieces; ++q)
        for (size_t b = 0; b < dv.nb; ++b)
            sizes[b] += dv.piece_sizes[q * dv.nb + b];
    long total = 0;
    for (long n : sizes)
        total += n;
    int to = dv.from->stage >= 0 ? 1 - dv.from->stage : dv.first_level ? 0 : -1;
    long base = dv.from->stage >= 0 ? dv.from->at : 0;
    for (const std::array<long, 3> &cl : claimed)
        if (cl[0] == to && cl[1] < base + total && base < cl[2])
            to = -1;
    if (to >= 0 && !(dv.src && claim(c, to, base, total)))
        to = -1;
    if (to >= 0)
        claimed.push_back({to, base, base + total});
    dv.out.resize(dv.nb);
    std::vector<uint32_t *> put(dv.nb);
    std::vector<unsigned char *> put_rows(dv.nb, nullptr);
    long stride = c->stride;
    long at = base;
    for (size_t b = 0; b < dv.nb; ++b) {
        reclist &o = dv.out[b];
        if (to >= 0 && sizes[b] > 0) {
            o.stage = to;
            o.at = at;
            o.n = sizes[b];
            put[b] = c->stages[to].recs.data() + at;
            put_rows[b] = c->stages[to].rows.data() + at * stride;
            at += sizes[b];
        } else {
            o.recs = records(static_cast<size_t>(sizes[b]));
            put[b] = o.recs.data();
        }
    }
    dv.piece_put.resize(dv.npieces * dv.nb);
    dv.piece_rows.resize(dv.npieces * dv.nb);
    for (size_t b = 0; b < dv.nb; ++b) {
        long before = 0;
        for (size_t q = 0; q < dv.npieces; ++q) {
            dv.piece_put[q * dv.nb + b] = put[b] + before;
            dv.piece_rows[q * dv.nb + b] = put_rows[b] ? put_rows[b] + before * stride : nullptr;
            before += dv.piece_sizes[q * dv.nb + b];
        }
    }
}

// Applies the splits of dvs (located) to their parents' records in one
// job: the sizes first, then the numbers (and rows) into lists of exactly
// that size, each step over contiguous pieces of every parent's records at
// once; each piece's records go after those of the pieces before it, so
// the lists are the same as one piece's. Derivations that cannot be
// shared run with parts 1. Lists are stored here, on the calling thread.
void run_splits(qz_columns *c, std::vector<derivation *> &dvs, int parts)
{
    std::vector<std::pair<derivation *, size_t>> pieces;
    size_t noted = 0;
    long total = 0; // records of every parent
    for (derivation *dv : dvs) {
        if (!place(c, *dv)) {
            dv->dropped = true;
            continue;
        }
        touch(c, *dv->from);
        total += dv->count;
    }
    // pieces of at most a share of the whole, as in a level's count
    long piece_records = std::max(PIECE_RECORDS, total / (long{parts} * SHARES_PER_PART));
    for (derivation *dv : dvs) {
        if (dv->dropped)
            continue;
        dv->noted_at = noted;
        if (dv->note)
            noted += static_cast<size_t>(dv->count);
        dv->npieces = parts > 1 ? static_cast<size_t>(std::clamp<long>(dv->count / piece_records, 1,
                                                                       long{parts} * SHARES_PER_PART))
                                : 1;
        dv->piece_sizes.assign(dv->npieces * dv->nb, 0);
        for (size_t q = 0; q < dv->npieces; ++q)
            pieces.emplace_back(dv, q);
    }
    std::vector<uint8_t> &scratch = c->scratch;
    if (scratch.size() < noted)
        scratch.resize(noted);
    qz_share_out(parts, pieces.size(), [&](int, size_t i) {
        derivation &dv = *pieces[i].first;
        note_piece(dv, pieces[i].second, scratch.data() + dv.noted_at);
    }, [] {});
    std::vector<std::array<long, 3>> claimed; // stage, from, to
    for (derivation *dv : dvs)
        if (!dv->dropped)
            allocate(c, *dv, claimed);
    // A claim drops the lists whose stretch it takes: a parent among them
    // is left to be derived again.
    for (derivation *dv : dvs)
        if (!dv->dropped) {
            auto it = c->lists.find(dv->from_key);
            dv->dropped = it == c->lists.end() || &it->second != dv->from;
        }
    qz_share_out(parts, pieces.size(), [&](int, size_t i) {
        derivation &dv = *pieces[i].first;
        if (!dv.dropped)
            copy_piece(c, dv, pieces[i].second, scratch.data() + dv.noted_at);
    }, [] {});
    for (derivation *dv : dvs) {
        if (dv->dropped)
            continue;
        list_key k(dv->key.begin(), dv->key.end() - 1); // the branch is the key's last entry
        for (size_t b = 0; b < dv->nb; ++b) {
            k.push_back(static_cast<uint32_t>(dv->branches[b]));
            store(c, k, std::move(dv->out[b]));
            k.pop_back();
        }
        // a split parent is seldom counted again: its list goes first
        // when lists are trimmed, before those of nodes still to grow
        auto parent = c->lists.find(dv->from_key);
        if (parent != c->lists.end())
            parent->second.used = 0;
    }
}

// Applies the splits of dvs: those that can be shared together, the
// others one at a time on the calling thread.
void apply_splits(qz_columns *c, std::vector<derivation> &dvs, int parts)
{
    std::vector<derivation *> shared, alone;
    for (derivation &dv : dvs) {
        locate(dv);
        (dv.shareable ? shared : alone).push_back(&dv);
    }
    run_splits(c, shared, parts);
    for (derivation *dv : alone) {
        std::vector<derivation *> one{dv};
        run_splits(c, one, 1);
    }
}

// The nodes from the root down to a node whose records decide the node's,
// and the keys of their lists: the first n of keys (the vectors keep their
// memory for the next node's keys).
struct key_path {
    std::vector<qzt *> path;
    std::vector<list_key> keys;
    size_t n = 0;
    list_key key; // the one being built

    const list_key &back() const { return keys[n - 1]; }
    void put()
    {
        if (n == keys.size())
            keys.push_back(key);
        else
            keys[n] = key;
        ++n;
    }
};

// The calling thread's key path of the node in s (see key_path); false for
// a broken link (the node then holds no record).
bool node_keys(const setup &s, key_path *&out)
{
    key_path &kp = *(out = &qz_thread_scratch<key_path>());
    kp.path.clear();
    kp.n = 0;
    if (s.type != T_NONE) // without target every node holds every record
        for (qzt *n = s.node; n; n = n->parent)
            kp.path.push_back(n);
    if (kp.path.empty())
        kp.path.push_back(s.node);
    std::reverse(kp.path.begin(), kp.path.end());
    kp.key.clear();
    key_root(s, kp.key);
    kp.put();
    for (size_t j = 1; j < kp.path.size(); ++j) {
        if (!key_level(s, kp.path[j], kp.key))
            return false;
        kp.put();
    }
    return true;
}

// The node's list when the cache holds it (empty for a broken link), else
// NULL; changes nothing in the cache.
const reclist *held_list(const setup &s, const reclist *empty)
{
    key_path *kp;
    if (!node_keys(s, kp))
        return empty;
    auto it = s.c->lists.find(kp->back());
    return it != s.c->lists.end() ? &it->second : nullptr;
}

// The node's records; NULL when it holds none because of a broken link.
const reclist *node_list(const setup &s, reclist *empty)
{
    key_path *kp;
    if (!node_keys(s, kp))
        return empty;
    const std::vector<qzt *> &path = kp->path;
    const std::vector<list_key> &keys = kp->keys;
    trim_lists(s.c);
    size_t j = kp->n;
    reclist *have = nullptr;
    while (j > 0) {
        auto it = s.c->lists.find(keys[j - 1]);
        if (it != s.c->lists.end()) {
            have = &it->second;
            break;
        }
        --j;
    }
    if (!have) {
        have = &store(s.c, keys[0], root_list(s));
        j = 1;
    }
    touch(s.c, *have);
    int parts = qz_share_parts(s.node->ctx);
    for (; j < kp->n; ++j) {
        std::vector<derivation> one;
        one.push_back(derivation{&s, path[j], keys[j], keys[j - 1], j == 1});
        apply_splits(s.c, one, parts);
        auto it = s.c->lists.find(keys[j]);
        if (it == s.c->lists.end())
            return empty;
        have = &it->second;
    }
    return have;
}

// A stretch of a node's records: lo .. lo + n - 1 (dense) or from[0 .. n).
struct segment {
    bool dense;
    const uint32_t *from;
    long lo;
    long n;
    uint32_t at(long i) const
    {
        return dense ? static_cast<uint32_t>(lo + i) : from[i];
    }
    segment part(long a, long b) const
    {
        return dense ? segment{true, nullptr, lo + a, b - a} : segment{false, from + a, 0, b - a};
    }
};

// One tabled field as the counting loops see it.
struct tfield {
    int32_t f;
    const column *col;
    const qz_map *map;
    std::vector<int32_t> lut; // group of each category (times the class count when exact)
    // Exact counts of a field with few categories go to cells by category
    // ((category << shift) | class), added into the groups' cells at the
    // end, so that counting a value looks nothing up; -1: cells by group.
    int shift = -1;
    qz_xtab *tab;
    qz_attr *attr;
    int32_t nrows;
    long off; // in a record of the mapped view
    size_t at = 0; // where its cells start in a slot's integer tables
};

struct plan {
    qzd *d;
    int32_t type;
    int32_t ndv;
    int32_t ncls; // class columns of the integer tables: ndv, or 1 without target
    bool exact;
    bool weighted;
    const column *tcol;
    std::vector<int32_t> tclass; // target group of each target category (-1 none)
    std::vector<double> treal;   // continuous target: real value of each category
    int32_t t;
    const column *wcol;
    std::vector<double> wreal; // weight of each weight category
    std::vector<tfield> fields;
    const qzi *info;
    // A node reads its records from the mapped view's rows (in order for
    // all records, else scattered: one place per record); a node with a
    // copy of its rows reads that, in order (records are then numbered by
    // position); the columns serve when the view does not hold the
    // records.
    const unsigned char *rows = nullptr;
    long reclen = 0;
    bool scattered = false; // rows of the view, by record number
    long toff = 0, woff = 0; // of the target and the weight in a row
    size_t cells = 0; // of a slot's integer tables, every field's lanes
};

enum { BLOCK = 2048 };
// Field values each partition counts at least before workers take part.
const long PARALLEL_WORK = 10000;

// The tabled records of a stretch, a block at a time.
struct block {
    long base; // the records are base, base + 1, ... (every one tabled), else -1
    uint32_t rec[BLOCK];
    const unsigned char *row[BLOCK]; // in rows mode
    int32_t cls[BLOCK];
    double w[BLOCK];
    double y[BLOCK];
    uint32_t wi[BLOCK];
    long n;
};

// Fills b with the tabled records among seg[i .. i + BLOCK) (fewer at the
// end) and returns where it stopped.
long gather(const plan &p, const segment &seg, long i, block &b)
{
    long end = std::min(seg.n, i + static_cast<long>(BLOCK));
    long start = i;
    b.n = 0;
    for (; i < end; ++i) {
        uint32_t r = seg.at(i);
        const unsigned char *row = nullptr;
        if (p.rows) {
            // scattered rows: ask for those a little ahead early
            if (p.scattered && i + 16 < seg.n) {
                const unsigned char *ahead = p.rows + static_cast<long>(seg.at(i + 16)) * p.reclen;
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + p.reclen - 1);
            }
            row = p.rows + static_cast<long>(r) * p.reclen;
        }
        int32_t cls = 0;
        double y = 0.0;
        if (p.type == T_DISC) {
            cls = p.tclass[category_of(p.tcol, p.toff, r, row)];
            if (cls < 0)
                continue;
        } else if (p.type == T_CONT) {
            if (p.tcol->width == 8) {
                qz_value v = real_value(real_of(p.tcol, p.toff, r, row));
                y = qz_target_real_of(p.d, p.t, &v);
            } else {
                y = p.treal[category_of(p.tcol, p.toff, r, row)];
            }
            if (std::isnan(y))
                continue;
        }
        double w = 1.0;
        if (p.weighted) {
            if (p.wcol->width == 8) {
                qz_value v = real_value(real_of(p.wcol, p.woff, r, row));
                w = qz_weight_of(p.d, p.info, &v);
            } else {
                w = p.wreal[category_of(p.wcol, p.woff, r, row)];
            }
        }
        long k = b.n++;
        b.rec[k] = r;
        b.row[k] = row;
        b.cls[k] = cls;
        b.w[k] = w;
        b.y[k] = y;
        b.wi[k] = p.exact ? static_cast<uint32_t>(w) : 0;
    }
    b.base = seg.dense && b.n == end - start && b.n > 0 ? static_cast<long>(b.rec[0]) : -1;
    return i;
}

// Integer tables of one partition: per field counts and weight sums by
// (group, class), for small tables LANES times over. Records are counted
// into the lanes in turn, so that adding a record need not wait for the
// previous addition to the same cell (most records of a node below a split
// fall in the same few cells); the lanes are added up at the end.
enum { LANES = 4, LANED_CELLS = 1024 };

// The cells of a lane of a field's integer table.
size_t cells_of(const plan &p, const tfield &tf)
{
    if (tf.shift >= 0)
        return tf.lut.size() << tf.shift;
    return static_cast<size_t>(tf.nrows) * static_cast<size_t>(p.ncls);
}

// The lanes of a field's integer table.
size_t lanes_of(const plan &p, const tfield &tf)
{
    return cells_of(p, tf) <= LANED_CELLS ? LANES : 1;
}

// A slot's integer tables of a node: every field's lanes one after the
// other (the field's cells from its at), counts and, when weighted, weight
// sums; empty until the slot takes a share of the node.
struct int_tables {
    std::vector<uint32_t> count;
    std::vector<uint64_t> weight;
};

// Released integer tables kept for the next node: a level makes and drops
// tables of every node for every slot that counts a piece of it, and
// their memory serves the next ones (most nodes' tables are of one size).
// Shared by the threads; keeps at most KEEP_BYTES of tables.
class int_table_store {
public:
    static constexpr size_t KEEP_BYTES = size_t{8} << 20;

    static int_table_store &get()
    {
        static int_table_store *store = new int_table_store; // outlives every count
        return *store;
    }
    // Zeroed tables of count and weight cells into it.
    void take(int_tables &it, size_t count, size_t weight)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!kept_.empty()) {
                it = std::move(kept_.back());
                kept_.pop_back();
                bytes_ -= bytes_of(it);
            }
        }
        it.count.assign(count, 0u);
        it.weight.assign(weight, 0u);
    }
    // Takes back tables (empty ones are left alone); it is empty after.
    void give(int_tables &it)
    {
        size_t bytes = bytes_of(it);
        if (bytes == 0)
            return;
        int_tables gone = std::move(it); // freed here when not kept
        it = int_tables{};
        std::lock_guard<std::mutex> hold(lock_);
        if (bytes_ + bytes > KEEP_BYTES)
            return;
        try {
            kept_.push_back(std::move(gone));
            bytes_ += bytes;
        } catch (const std::bad_alloc &) {
            // not kept
        }
    }

private:
    static size_t bytes_of(const int_tables &it)
    {
        return it.count.capacity() * sizeof(uint32_t) + it.weight.capacity() * sizeof(uint64_t);
    }
    std::mutex lock_;
    std::vector<int_tables> kept_;
    size_t bytes_ = 0;
};

// Category numbers of block records: from a column, or (W bytes) from the
// rows of the mapped view.
template <class T>
struct from_column {
    const T *col;
    uint32_t operator()(const block &b, long i) const { return col[b.rec[i]]; }
};
template <int W>
struct from_rows {
    long off;
    uint32_t operator()(const block &b, long i) const
    {
        const unsigned char *q = b.row[i] + off;
        return W == 1 ? q[0] : W == 2 ? be16(q) : be32(q);
    }
};
// The same for a block of consecutive records: the column from the
// block's first record, or the field in the first record's row.
template <class T>
struct from_dense_column {
    const T *col;
    uint32_t operator()(const block &, long i) const { return col[i]; }
};
template <int W>
struct from_dense_rows {
    const unsigned char *at;
    long stride;
    uint32_t operator()(const block &, long i) const
    {
        const unsigned char *q = at + i * stride;
        return W == 1 ? q[0] : W == 2 ? be16(q) : be32(q);
    }
};

// The cell of a category and class: by category (Raw) or by its group.
template <bool Raw>
struct cell_of {
    const int32_t *lut;
    int shift;
    int32_t operator()(uint32_t cat, int32_t cls) const
    {
        return Raw ? static_cast<int32_t>(cat << shift) | cls : lut[cat] + cls;
    }
};

template <bool Raw, class Source>
void count_exact(const plan &p, const tfield &tf, Source at_of, const block &b, uint32_t *cnt,
                 uint64_t *wsum)
{
    cell_of<Raw> cell{tf.lut.data(), tf.shift};
    bool laned = lanes_of(p, tf) == LANES;
    size_t lane = laned ? cells_of(p, tf) : 0; // from one lane to the next
    uint32_t *c1 = cnt + lane, *c2 = c1 + lane, *c3 = c2 + lane;
    long i = 0;
    if (!p.weighted) {
        for (; laned && i + LANES <= b.n; i += LANES) {
            ++cnt[cell(at_of(b, i), b.cls[i])];
            ++c1[cell(at_of(b, i + 1), b.cls[i + 1])];
            ++c2[cell(at_of(b, i + 2), b.cls[i + 2])];
            ++c3[cell(at_of(b, i + 3), b.cls[i + 3])];
        }
        for (; i < b.n; ++i)
            ++cnt[cell(at_of(b, i), b.cls[i])];
    } else {
        uint64_t *w1 = wsum + lane, *w2 = w1 + lane, *w3 = w2 + lane;
        for (; laned && i + LANES <= b.n; i += LANES) {
            int32_t a0 = cell(at_of(b, i), b.cls[i]);
            int32_t a1 = cell(at_of(b, i + 1), b.cls[i + 1]);
            int32_t a2 = cell(at_of(b, i + 2), b.cls[i + 2]);
            int32_t a3 = cell(at_of(b, i + 3), b.cls[i + 3]);
            ++cnt[a0];
            wsum[a0] += b.wi[i];
            ++c1[a1];
            w1[a1] += b.wi[i + 1];
            ++c2[a2];
            w2[a2] += b.wi[i + 2];
            ++c3[a3];
            w3[a3] += b.wi[i + 3];
        }
        for (; i < b.n; ++i) {
            int32_t at = cell(at_of(b, i), b.cls[i]);
            ++cnt[at];
            wsum[at] += b.wi[i];
        }
    }
}

// A block record's category number of a categorical field.
uint32_t category_at(const plan &, const tfield &tf, const block &b, long i)
{
    return category_of(tf.col, tf.off, b.rec[i], b.row[i]);
}

void count_block_exact(const plan &p, const block &b, int_tables &it, size_t k)
{
    const tfield &tf = p.fields[k];
    uint32_t *cnt = it.count.data() + tf.at;
    uint64_t *wsum = p.weighted ? it.weight.data() + tf.at : nullptr;
    auto count = [&](auto source) {
        if (tf.shift >= 0)
            count_exact<true>(p, tf, source, b, cnt, wsum);
        else
            count_exact<false>(p, tf, source, b, cnt, wsum);
    };
    const column &col = *tf.col;
    if (b.base >= 0 && p.rows) {
        const unsigned char *at = p.rows + b.base * p.reclen + tf.off;
        switch (col.width) {
        case 1: count(from_dense_rows<1>{at, p.reclen}); return;
        case 2: count(from_dense_rows<2>{at, p.reclen}); return;
        case 4: count(from_dense_rows<4>{at, p.reclen}); return;
        default: break;
        }
    } else if (b.base >= 0) {
        size_t at = static_cast<size_t>(b.base);
        switch (col.width) {
        case 1: count(from_dense_column<uint8_t>{col.u8.data() + at}); return;
        case 2: count(from_dense_column<uint16_t>{col.u16.data() + at}); return;
        case 4: count(from_dense_column<uint32_t>{col.u32.data() + at}); return;
        default: break;
        }
    } else if (p.rows) {
        switch (col.width) {
        case 1: count(from_rows<1>{tf.off}); return;
        case 2: count(from_rows<2>{tf.off}); return;
        case 4: count(from_rows<4>{tf.off}); return;
        default: break;
        }
    } else {
        switch (col.width) {
        case 1: count(from_column<uint8_t>{col.u8.data()}); return;
        case 2: count(from_column<uint16_t>{col.u16.data()}); return;
        case 4: count(from_column<uint32_t>{col.u32.data()}); return;
        default: break;
        }
    }
    for (long i = 0; i < b.n; ++i) {
        qz_value v = real_value(real_of(tf.col, tf.off, b.rec[i], b.row[i]));
        int32_t g = qz_field_group(p.d, tf.f, tf.map, &v);
        if (g < 0)
            g = 0;
        if (!MASSERT(g >= 0 && g < tf.map->n_out))
            continue;
        int32_t at = g * p.ncls + b.cls[i];
        ++cnt[at];
        if (wsum)
            wsum[at] += b.wi[i];
    }
}

void count_block_ordered(const plan &p, const block &b, size_t k)
{
    const tfield &tf = p.fields[k];
    qz_xtab *tab = tf.tab;
    for (long i = 0; i < b.n; ++i) {
        int32_t g;
        if (tf.col->width == 8) {
            qz_value v = real_value(real_of(tf.col, tf.off, b.rec[i], b.row[i]));
            g = qz_field_group(p.d, tf.f, tf.map, &v);
            if (g < 0)
                g = 0;
            if (!MASSERT(g >= 0 && g < tf.map->n_out))
                continue;
        } else {
            g = tf.lut[category_at(p, tf, b, i)];
        }
        double w = b.w[i];
        if (p.type == T_CONT) {
            qz_acc_add(&tab->accs[g], b.y[i], w);
            continue;
        }
        qz_class *r = tab->cells + static_cast<size_t>(g) * static_cast<size_t>(tab->ncells);
        if (p.type == T_DISC) {
            r[b.cls[i]].count += 1;
            r[b.cls[i]].weight += w;
        }
        r[p.ndv].count += 1;
        r[p.ndv].weight += w;
    }
}

// Places every field's cells in a slot's integer tables.
void lay_out_tables(plan &p)
{
    p.cells = 0;
    for (tfield &tf : p.fields) {
        tf.at = p.cells;
        p.cells += cells_of(p, tf) * lanes_of(p, tf);
    }
}

// Empty integer tables for the plan's fields into it.
void empty_tables(const plan &p, int_tables &it)
{
    int_table_store::get().take(it, p.cells, p.weighted ? p.cells : 0);
}

// Gives the slots' tables back to the store.
void release_tables(std::vector<int_tables> &itabs)
{
    for (int_tables &it : itabs)
        int_table_store::get().give(it);
}

// One partition's share: a stretch of the node's records for fields
// [f0, f1). Workers report the records they are through and stop early
// when asked.
struct share {
    const plan *p;
    segment seg;
    size_t f0, f1;
    int_tables *it;
    std::atomic<long> *done;
    const std::atomic<bool> *stop;
    // the node's shares not yet counted; the thread that counts the last
    // calls last(last_arg)
    std::atomic<int> *left = nullptr;
    void (*last)(void *) = nullptr;
    void *last_arg = nullptr;
};

// between (when given) runs after every block: the calling thread's
// progress, yield and cancel while it counts a share of its own.
template <class Between>
void count_share_then(const share &sh, Between between)
{
    const plan &p = *sh.p;
    block b; // about 60 KB: on the stack of the thread that counts
    for (long i = 0; i < sh.seg.n;) {
        if (sh.stop && sh.stop->load(std::memory_order_relaxed))
            return;
        long from = i;
        i = gather(p, sh.seg, i, b);
        for (size_t k = sh.f0; k < sh.f1; ++k) {
            if (p.exact)
                count_block_exact(p, b, *sh.it, k);
            else
                count_block_ordered(p, b, k);
        }
        if (sh.done)
            sh.done->fetch_add(i - from, std::memory_order_relaxed);
        between();
    }
}

void count_share(const share &sh)
{
    count_share_then(sh, [] {});
}

// The shares of a stretch: n contiguous ranges of records when the sums are
// exact (each counted into the tables of the thread that counts it), else
// up to n groups of fields (every record, in order, for each).
std::vector<share> make_shares(const plan &p, const segment &seg, int n)
{
    std::vector<share> shares;
    if (p.exact) {
        for (int j = 0; j < n; ++j)
            shares.push_back({&p, seg.part(seg.n * j / n, seg.n * (j + 1) / n), 0, p.fields.size(), nullptr, nullptr,
                              nullptr});
    } else {
        size_t nf = p.fields.size();
        for (int j = 0; j < n; ++j) {
            size_t f0 = nf * static_cast<size_t>(j) / static_cast<size_t>(n);
            size_t f1 = nf * static_cast<size_t>(j + 1) / static_cast<size_t>(n);
            if (f1 > f0 || j == 0)
                shares.push_back({&p, seg, f0, f1, nullptr, nullptr, nullptr});
        }
    }
    return shares;
}

// One partition, or work too small to pay for workers: the stretches
// between the plain count's progress points, one after the other, with its
// progress messages, yield and cancel at the same records (recnums: the
// record number of each position of all, unless every record is counted).
// false when cancelled.
bool count_serial(const plan &p, qz_ctx *ctx, const segment &all, bool every, const uint32_t *recnums,
                  std::vector<int_tables> &itabs)
{
    long nrec = p.d->nrec;
    long step = nrec / 10;
    long pos = 0; // in the list
    for (long rec = 0; rec < nrec;) {
        if (rec != 0)
            qz_ctx_status(ctx, 17, static_cast<int>(rec * 100 / nrec));
        qz_ctx_yield(ctx);
        if (ctx && ctx->nerrors > 0)
            return false;
        long next = step >= 2 ? std::min(rec + step, nrec) : nrec;
        long end;
        if (!every) {
            end = std::lower_bound(recnums + pos, recnums + all.n, static_cast<uint32_t>(next)) - recnums;
        } else {
            end = next;
            pos = rec;
        }
        for (share &sh : make_shares(p, all.part(pos, end), 1)) {
            sh.it = itabs.empty() ? nullptr : &itabs[0];
            count_share(sh);
        }
        pos = end;
        rec = next;
    }
    return true;
}


// Counts the shares on the calling thread and up to parts - 1 workers;
// a share's it (when set) points at the integer tables of slot 0 of its
// node, followed by those of the other slots. This thread reports progress
// at every tenth of the records, yields to the host meanwhile and stops
// the workers on a cancel. false when cancelled.
bool count_shares(qz_ctx *ctx, std::vector<share> &shares, int parts)
{
    std::atomic<long> done{0};
    std::atomic<bool> stop{false};
    long total = 0;
    for (share &sh : shares) {
        sh.done = &done;
        sh.stop = &stop;
        total += sh.seg.n;
    }
    bool cancelled = false;
    int tenth = 0;
    auto progress = [&] {
        if (cancelled)
            return;
        long now = done.load(std::memory_order_relaxed);
        int reached = total > 0 ? static_cast<int>(now * 10 / total) : 10;
        if (reached <= tenth)
            return;
        tenth = reached;
        qz_ctx_status(ctx, 17, tenth * 10);
        qz_ctx_yield(ctx);
        if (ctx && ctx->nerrors > 0) {
            cancelled = true;
            stop = true;
        }
    };
    qz_ctx_yield(ctx);
    if (ctx && ctx->nerrors > 0)
        return false;
    // Each share counted into the tables of the slot that takes it; the
    // calling thread's progress after every block of its own.
    qz_share_out(parts, shares.size(), [&](int slot, size_t j) {
        share sh = shares[j];
        if (sh.it) {
            sh.it += slot;
            if (sh.it->count.empty())
                empty_tables(*sh.p, *sh.it);
        }
        if (slot == 0)
            count_share_then(sh, progress);
        else
            count_share(sh);
        if (sh.left && sh.left->fetch_sub(1, std::memory_order_acq_rel) == 1)
            sh.last(sh.last_arg);
    }, progress);
    progress(); // the last tenths, when workers counted them
    return !cancelled;
}

// Several partitions: the node's stretch in shares that the calling thread
// and up to parts - 1 workers take one at a time (each counting into the
// tables of its slot); this thread reports progress at every tenth of the
// work, yields to the host meanwhile and stops the workers on a cancel.
// false when cancelled.
bool count_parallel(const plan &p, qz_ctx *ctx, const segment &all, int parts, std::vector<int_tables> &itabs)
{
    std::vector<share> shares = make_shares(p, all, p.exact ? parts * SHARES_PER_PART : parts);
    for (share &sh : shares)
        sh.it = p.exact ? itabs.data() : nullptr;
    return count_shares(ctx, shares, parts);
}

// Sets the plan up; false when the fast count does not apply.
bool make_plan(const setup &s, qz_crosstabs *tabs, plan &p)
{
    qzd *d = s.d;
    const qzi *info = s.info;
    p.d = d;
    p.info = info;
    p.type = s.type;
    p.t = info->target;
    p.ndv = 0;
    if (s.type == T_DISC) {
        const qz_map *m = qz_field_tree_map(s.node, p.t);
        p.ndv = m ? m->n_out : 0;
    } else if (s.type == T_CONT) {
        p.ndv = -1;
    }
    p.ncls = s.type == T_DISC ? std::max(p.ndv, 1) : 1;
    p.tcol = nullptr;
    if (s.type != T_NONE) {
        if (p.t < 0 || p.t >= d->nf)
            return false;
        p.tcol = &s.c->cols[static_cast<size_t>(p.t)];
        if (s.type == T_DISC) {
            const qz_map *tmap = qz_field_tree_map(s.node, p.t);
            if (p.tcol->width == 8)
                return false;
            p.tclass = group_table(d, p.t, tmap);
            for (int32_t g : p.tclass)
                if (g >= p.ndv)
                    return false; // the plain count reports it
        } else if (p.tcol->width != 8) {
            p.treal.resize(static_cast<size_t>(ncat_of(d, p.t)));
            for (size_t i = 0; i < p.treal.size(); ++i) {
                qz_value v = index_value(static_cast<uint32_t>(i));
                p.treal[i] = qz_target_real_of(d, p.t, &v);
            }
        }
    }
    int32_t wf = info->weight;
    p.weighted = wf >= 0 && wf < d->nf;
    p.wcol = p.weighted ? &s.c->cols[static_cast<size_t>(wf)] : nullptr;
    bool whole = true; // every weight a whole number up to 2^21
    if (p.weighted) {
        if (p.wcol->width == 8) {
            whole = false;
        } else {
            p.wreal.resize(static_cast<size_t>(ncat_of(d, wf)));
            for (size_t i = 0; i < p.wreal.size(); ++i) {
                qz_value v = index_value(static_cast<uint32_t>(i));
                double w = p.wreal[i] = qz_weight_of(d, info, &v);
                if (!(w >= 0.0 && w <= 2097152.0 && w == std::floor(w)))
                    whole = false;
            }
        }
    }
    p.exact = s.type != T_CONT && whole;
    for (int32_t f = 0; f < tabs->nf; ++f) {
        qz_xtab *tab = tabs->tabs[f];
        if (!tab)
            continue;
        tfield tf;
        tf.f = f;
        tf.col = &s.c->cols[static_cast<size_t>(f)];
        tf.map = qz_field_tree_map(s.node, f);
        tf.tab = tab;
        tf.attr = info->attrs[f];
        tf.nrows = tab->nrows;
        tf.off = s.c->offset[static_cast<size_t>(f)];
        if (!tf.map || tf.map->n_out != tab->nrows)
            return false;
        if (tf.col->width == 8) {
            if (!pure_on_reals(tf.map))
                return false;
        } else {
            if (s.type == T_DISC && f == p.t) {
                tf.lut = p.tclass;
                for (int32_t &g : tf.lut)
                    g = g < 0 ? 0 : g; // never looked at: such records are not tabled
            } else {
                tf.lut = group_table(d, f, tf.map);
                for (int32_t &g : tf.lut) {
                    if (g < 0)
                        g = 0;
                    if (g >= tf.map->n_out)
                        return false; // the plain count reports it
                }
            }
            if (p.exact) {
                for (int32_t &g : tf.lut)
                    g *= p.ncls;
                int shift = 0;
                while ((1 << shift) < p.ncls)
                    ++shift;
                if ((tf.lut.size() << shift) <= LANED_CELLS)
                    tf.shift = shift;
            }
        }
        p.fields.push_back(std::move(tf));
    }
    lay_out_tables(p);
    return true;
}

// Adds the integer tables into the node's cells (tables of slots that took
// no share are empty).
void fill_cells(const plan &p, const std::vector<int_tables> &parts)
{
    // the sums, kept by the thread for the next node
    struct sums {
        std::vector<uint64_t> sn, sw, n, w;
    };
    sums &kept = qz_thread_scratch<sums>();
    std::vector<uint64_t> &sn = kept.sn, &sw = kept.sw, &n = kept.n, &w = kept.w;
    for (size_t k = 0; k < p.fields.size(); ++k) {
        const tfield &tf = p.fields[k];
        qz_xtab *tab = tf.tab;
        int32_t nrows = tab->nrows;
        size_t lanes = lanes_of(p, tf);
        size_t counted = cells_of(p, tf); // of a lane
        size_t cells = static_cast<size_t>(nrows) * static_cast<size_t>(p.ncls);
        // every part's lanes added up, then the cells by category into
        // those by group
        sn.assign(counted, 0);
        sw.assign(p.weighted ? counted : 0, 0);
        for (const int_tables &it : parts) {
            if (it.count.empty())
                continue;
            for (size_t l = 0; l < lanes; ++l) {
                const uint32_t *cn = it.count.data() + tf.at + l * counted;
                for (size_t j = 0; j < counted; ++j)
                    sn[j] += cn[j];
                if (p.weighted) {
                    const uint64_t *wt = it.weight.data() + tf.at + l * counted;
                    for (size_t j = 0; j < counted; ++j)
                        sw[j] += wt[j];
                }
            }
        }
        const std::vector<uint64_t> &sums = p.weighted ? sw : sn;
        n.assign(cells, 0);
        w.assign(cells, 0);
        uint32_t mask = tf.shift >= 0 ? (1u << tf.shift) - 1 : 0;
        for (size_t j = 0; j < counted; ++j) {
            if (sn[j] == 0)
                continue;
            size_t at = tf.shift >= 0 ? static_cast<size_t>(tf.lut[j >> tf.shift]) + (j & mask) : j;
            n[at] += sn[j];
            w[at] += sums[j];
        }
        for (int32_t g = 0; g < nrows; ++g) {
            qz_class *r = tab->cells + static_cast<size_t>(g) * static_cast<size_t>(tab->ncells);
            uint64_t total_n = 0, total_w = 0;
            for (int32_t c = 0; c < p.ncls; ++c) {
                size_t at = static_cast<size_t>(g) * static_cast<size_t>(p.ncls) + static_cast<size_t>(c);
                total_n += n[at];
                total_w += w[at];
                if (p.type == T_DISC && c < p.ndv) {
                    r[c].count += static_cast<int32_t>(n[at]);
                    r[c].weight += static_cast<double>(w[at]);
                }
            }
            r[p.ndv].count += static_cast<int32_t>(total_n);
            r[p.ndv].weight += static_cast<double>(total_w);
        }
    }
}

// Per tabled field: whether the node holds records of any group (bit 0)
// and of group 0 (bit 1).
std::vector<uint8_t> groups_held(const plan &p)
{
    std::vector<uint8_t> held;
    for (const tfield &tf : p.fields) {
        const qz_xtab *tab = tf.tab;
        uint8_t h = 0;
        for (int32_t g = 0; g < tab->nrows; ++g) {
            long n = p.type == T_CONT ? tab->accs[g].n
                                      : tab->cells[static_cast<size_t>(g) * static_cast<size_t>(tab->ncells) + static_cast<size_t>(p.ndv)].count;
            if (n > 0)
                h |= g == 0 ? 3 : 1;
        }
        held.push_back(h);
    }
    return held;
}

// first_group of each field, as the plain count's per-record update leaves
// it.
void set_first_groups(const plan &p, const std::vector<uint8_t> &held)
{
    for (size_t k = 0; k < p.fields.size(); ++k) {
        const tfield &tf = p.fields[k];
        if ((held[k] & 1) && tf.attr->first_group != 0)
            tf.attr->first_group = qz_attr_first_group_for(tf.attr, (held[k] & 2) ? 0 : 1);
    }
}

// The counting setup of a node; false when the fast count does not apply
// (nothing changed then).
bool setup_node(qzt *node, setup &s)
{
    qzd *d = node->data;
    qzi *info = qz_node_info(node);
    s = setup{node, d, info, nullptr, qz_tree_type(node), 0};
    if (info->sample && info->partitioned) {
        if (info->partitioned != 1 && info->partitioned != 2)
            return false; // the plain count reports the unknown mode
        s.mode = info->partitioned;
    }
    s.c = cache_of(d, qz_share_parts(node->ctx));
    if (!s.c || s.c->irregular)
        return false;
    if (s.mode) {
        std::vector<unsigned char> &seen = s.c->sample;
        if (seen.size() != info->sample_bytes ||
            std::memcmp(seen.data(), info->sample, info->sample_bytes) != 0) {
            seen.assign(info->sample, info->sample + info->sample_bytes);
            ++s.c->sample_gen;
        }
    }
    return true;
}

// Where the plan reads the records of list from: the stretch of them
// (*recnums their numbers unless all count).
segment place_records(const setup &s, const reclist *list, plan &p, const uint32_t **recnums)
{
    *recnums = list->all ? nullptr : recs_of(s.c, *list);
    segment all = list->all ? segment{true, nullptr, 0, s.d->nrec} : segment{false, *recnums, 0, size_of(s.c, *list)};
    if (const unsigned char *rows = rows_of(s.c, *list)) {
        p.rows = rows;
        p.reclen = s.c->stride;
        all = segment{true, nullptr, 0, all.n};
    } else if (s.c->mapped) {
        p.rows = s.d->view + s.d->data_pos;
        p.reclen = qz_data_reclen(s.d);
        p.scattered = !list->all;
    }
    if (p.rows) {
        if (p.tcol)
            p.toff = s.c->offset[static_cast<size_t>(p.t)];
        if (p.wcol)
            p.woff = s.c->offset[static_cast<size_t>(s.info->weight)];
    }
    return all;
}

// The counted tables' cells, first groups and the node's cases.
void finish_tables(const plan &p, const std::vector<int_tables> &itabs, qzt *node, long n)
{
    if (p.exact)
        fill_cells(p, itabs);
    set_first_groups(p, groups_held(p));
    qz_node_set_count(node, n);
}

int count_tables(const setup &s, qz_crosstabs *tabs, qz_tables_free_fn free_tables, qz_crosstabs **out);

int count_node(qzt *node, qz_tables_make_fn make, qz_tables_free_fn free_tables, qz_crosstabs **out)
{
    setup s;
    if (!setup_node(node, s))
        return 0;
    qz_node_set_count(node, 0);
    qz_crosstabs *tabs = make(node);
    if (!tabs) {
        qz_ctx_push_error(node->ctx, ENOMEM);
        return -1;
    }
    try {
        return count_tables(s, tabs, free_tables, out);
    } catch (const std::bad_alloc &) {
        free_tables(node, tabs);
        throw;
    }
}

int count_tables(const setup &s, qz_crosstabs *tabs, qz_tables_free_fn free_tables, qz_crosstabs **out)
{
    qzt *node = s.node;
    qz_ctx *ctx = node->ctx;
    plan p;
    if (!make_plan(s, tabs, p)) {
        free_tables(node, tabs);
        return 0;
    }
    reclist none;
    const reclist *list = node_list(s, &none);
    const uint32_t *recnums = nullptr;
    segment all = place_records(s, list, p, &recnums);
    int parts = qz_share_parts(ctx);
    // the calling thread's tables; a worker's are made when it joins
    std::vector<int_tables> itabs(p.exact ? static_cast<size_t>(parts) : 0);
    if (p.exact)
        empty_tables(p, itabs[0]);
    bool counted = parts > 1 && all.n * static_cast<long>(p.fields.size() + 1) / parts >= PARALLEL_WORK
                       ? count_parallel(p, ctx, all, parts, itabs)
                       : count_serial(p, ctx, all, list->all, recnums, itabs);
    if (!counted) {
        release_tables(itabs);
        free_tables(node, tabs);
        return -1;
    }
    finish_tables(p, itabs, node, all.n);
    release_tables(itabs);
    qz_ctx_status(ctx, 17, 100);
    *out = tabs;
    return 1;
}

// One node of a level counted in a shared job.
struct level_node {
    setup s;
    qz_crosstabs *tabs = nullptr;
    plan p;
    reclist none;
    segment all{true, nullptr, 0, 0};
    std::vector<int_tables> itabs; // by slot, made by the slot's thread
    // The thread that counts the node's last piece fills its tables (while
    // the slots' tables are near) and notes the groups held.
    std::atomic<int> left{0};
    std::vector<uint8_t> held;

    static void fill(void *self)
    {
        level_node &ln = *static_cast<level_node *>(self);
        fill_cells(ln.p, ln.itabs);
        ln.held = groups_held(ln.p);
        release_tables(ln.itabs); // here rather than by the calling thread
    }
};

// Derives in one job the lists of the nodes whose parents' lists the
// cache holds (the siblings of a split once).
void derive_level(const std::vector<const setup *> &nodes, int parts)
{
    if (nodes.empty())
        return;
    qz_columns *c = nodes[0]->c;
    trim_lists(c);
    std::vector<derivation> dvs;
    std::set<list_key> splits;
    for (const setup *s : nodes) {
        key_path *kp;
        if (s->c != c || !node_keys(*s, kp) || kp->n < 2)
            continue;
        const list_key &key = kp->back(), &from_key = kp->keys[kp->n - 2];
        if (c->lists.count(key) || !c->lists.count(from_key))
            continue;
        if (!splits.insert(list_key(key.begin(), key.end() - 1)).second)
            continue;
        dvs.push_back(derivation{s, kp->path.back(), key, from_key, kp->n == 2});
    }
    apply_splits(c, dvs, parts);
}

// Field values a piece of a shared level count holds at least.
const long PIECE_WORK = 16384;

// key: what a node's tables are made of (its records' list, the target's
// kind, the weight and the tabled fields' maps and shapes); false for a
// node without a list.
bool ahead_key(const setup &s, const qz_crosstabs *tabs, list_key &key)
{
    key_path *kp;
    if (!node_keys(s, kp))
        return false;
    key = kp->back();
    key.push_back('T');
    key.push_back(static_cast<uint64_t>(s.type));
    key.push_back(static_cast<uint64_t>(static_cast<uint32_t>(s.info->weight)));
    key.push_back(static_cast<uint64_t>(static_cast<uint32_t>(s.info->weight_kind)));
    key.push_back(bits_of(s.info->weight_factor));
    key.push_back(static_cast<uint64_t>(static_cast<uint32_t>(tabs->nf)));
    for (int32_t f = 0; f < tabs->nf; ++f) {
        const qz_xtab *t = tabs->tabs[f];
        if (!t) {
            key.push_back(~0ull);
            continue;
        }
        key.push_back(static_cast<uint64_t>(static_cast<uint32_t>(t->nrows)) << 32 | static_cast<uint32_t>(t->ncells));
        key.push_back(t->accs ? 1 : 0);
        key_map(key, qz_field_tree_map(s.node, f));
    }
    return true;
}

// Whether two nodes' tables have the same shapes.
bool same_shapes(const qz_crosstabs *a, const qz_crosstabs *b)
{
    if (a->nf != b->nf)
        return false;
    for (int32_t f = 0; f < a->nf; ++f) {
        const qz_xtab *x = a->tabs[f], *y = b->tabs[f];
        if (!x != !y)
            return false;
        if (x && (x->nrows != y->nrows || x->ncells != y->ncells || !x->cells != !y->cells || !x->accs != !y->accs))
            return false;
    }
    return true;
}

// first_group of each tabled field as counting the node's tables leaves it
// (set_first_groups, from the tables alone).
void first_groups_of(const setup &s, const qz_crosstabs *tabs)
{
    for (int32_t f = 0; f < tabs->nf; ++f) {
        const qz_xtab *tab = tabs->tabs[f];
        qz_attr *attr = f < s.info->nattrs ? s.info->attrs[f] : nullptr;
        if (!tab || !attr)
            continue;
        uint8_t h = 0;
        for (int32_t g = 0; g < tab->nrows; ++g) {
            long n = tab->accs ? tab->accs[g].n
                               : tab->cells[static_cast<size_t>(g) * static_cast<size_t>(tab->ncells) +
                                            static_cast<size_t>(tab->ncells - 1)].count;
            if (n > 0)
                h |= g == 0 ? 3 : 1;
        }
        if ((h & 1) && attr->first_group != 0)
            attr->first_group = qz_attr_first_group_for(attr, (h & 2) ? 0 : 1);
    }
}

// Takes the node's tables counted ahead into tabs (made for the node, of
// the same shapes) and leaves the node, its fields' first groups and the
// cache as counting them now would; false when none are held for it.
bool take_ahead(const setup &s, qz_crosstabs *tabs)
{
    std::vector<ahead_tables> &held = s.c->ahead;
    list_key key;
    if (held.empty() || !ahead_key(s, tabs, key))
        return false;
    auto it = std::find_if(held.begin(), held.end(), [&](const ahead_tables &a) { return a.key == key; });
    if (it == held.end() || !same_shapes(it->tabs, tabs))
        return false;
    for (int32_t f = 0; f < tabs->nf; ++f) {
        qz_xtab *to = tabs->tabs[f];
        const qz_xtab *from = it->tabs->tabs[f];
        if (!to)
            continue;
        size_t rows = to->nrows > 0 ? static_cast<size_t>(to->nrows) : 1;
        if (to->cells)
            std::memcpy(to->cells, from->cells, rows * static_cast<size_t>(to->ncells) * sizeof(qz_class));
        if (to->accs)
            std::memcpy(to->accs, from->accs, rows * sizeof(qz_acc));
    }
    first_groups_of(s, tabs);
    qz_node_set_count(s.node, it->cases);
    it->free_tables(nullptr, it->tabs);
    held.erase(it);
    // the node's list is used now, as its own count would use it
    if (const reclist *l = held_list(s, nullptr))
        touch(s.c, const_cast<reclist &>(*l));
    return true;
}

// Counts the nodes whose plans are exact in one job: every node's list
// derived first (here: the derivation changes the cache), then the pieces
// of all nodes shared out, each counted into the integer tables of the
// slot that takes it for its node. result[i]: 1 counted, -1 failed or
// cancelled, 0 left to be counted alone. With ahead, nodes[1..n) are
// counted ahead of their own counts: their tables go there (result 1)
// and the nodes are left as they were.
void count_level(qzt **nodes, size_t n, qz_tables_make_fn make, qz_tables_free_fn free_tables,
                 qz_crosstabs **out, int *result, std::vector<ahead_tables> *ahead = nullptr)
{
    std::vector<std::unique_ptr<level_node>> jobs(n);
    qz_ctx *ctx = nullptr;
    int parts = 1;
    auto drop = [&](size_t i, int r) {
        level_node &ln = *jobs[i];
        if (ln.tabs)
            free_tables(ln.s.node, ln.tabs);
        ln.tabs = nullptr;
        result[i] = r;
    };
    try {
        for (size_t i = 0; i < n; ++i) {
            jobs[i] = std::make_unique<level_node>();
            level_node &ln = *jobs[i];
            qzt *node = nodes[i];
            if (!setup_node(node, ln.s))
                continue;
            if (!ctx) {
                ctx = node->ctx;
                parts = qz_share_parts(ctx);
            }
            if (!ahead || i == 0)
                qz_node_set_count(node, 0);
            if (!(ln.tabs = make(node))) {
                qz_ctx_push_error(node->ctx, ENOMEM);
                result[i] = -1;
                continue;
            }
            if (!make_plan(ln.s, ln.tabs, ln.p) || !ln.p.exact) {
                drop(i, 0);
                continue;
            }
        }
        // Lists derived now (the derivation changes the cache), looked up
        // below: first those whose parents' lists are held, in one job,
        // then any others one at a time.
        std::vector<const setup *> counted;
        for (size_t i = 0; i < n; ++i)
            if (jobs[i]->tabs && result[i] == 0)
                counted.push_back(&jobs[i]->s);
        derive_level(counted, parts);
        for (const setup *s : counted)
            node_list(*s, nullptr);
        // The lists as the derivations left them: a list dropped since
        // (its stretch of a stage written over) leaves its node alone.
        long total = 0; // field values of the level
        for (size_t i = 0; i < n; ++i) {
            level_node &ln = *jobs[i];
            if (!ln.tabs || result[i] != 0)
                continue;
            const reclist *list = held_list(ln.s, &ln.none);
            if (!list) {
                drop(i, 0);
                continue;
            }
            const uint32_t *recnums = nullptr;
            ln.all = place_records(ln.s, list, ln.p, &recnums);
            ln.itabs.resize(static_cast<size_t>(parts)); // made by the slot's thread
            total += ln.all.n * static_cast<long>(ln.p.fields.size() + 1);
        }
        // Pieces of at most a share of the level: a node is split only as
        // far as the balance of the threads asks, so that few threads make
        // and add up tables of each node.
        long piece_work = std::max(PIECE_WORK, total / (static_cast<long>(parts) * SHARES_PER_PART));
        std::vector<share> pieces;
        for (size_t i = 0; i < n; ++i) {
            level_node &ln = *jobs[i];
            if (!ln.tabs || result[i] != 0)
                continue;
            long work = ln.all.n * static_cast<long>(ln.p.fields.size() + 1);
            long k = std::clamp<long>(work / piece_work, 1, static_cast<long>(parts) * SHARES_PER_PART);
            ln.left = static_cast<int>(k);
            for (long j = 0; j < k; ++j)
                pieces.push_back({&ln.p, ln.all.part(ln.all.n * j / k, ln.all.n * (j + 1) / k), 0, ln.p.fields.size(),
                                  &ln.itabs[0], nullptr, nullptr, &ln.left, level_node::fill, &ln});
        }
        // the biggest pieces first, so that the last ones to end are small
        std::stable_sort(pieces.begin(), pieces.end(),
                         [](const share &a, const share &b) { return a.seg.n > b.seg.n; });
        bool cancelled = !count_shares(ctx, pieces, parts);
        for (size_t i = 0; i < n; ++i) {
            level_node &ln = *jobs[i];
            if (!ln.tabs || result[i] != 0)
                continue;
            if (cancelled) {
                drop(i, -1);
                continue;
            }
            if (ahead && i > 0) { // kept for the node's own count
                list_key key;
                if (!ahead_key(ln.s, ln.tabs, key)) {
                    drop(i, 0);
                    continue;
                }
                ahead->push_back({std::move(key), ln.tabs, free_tables, ln.all.n});
                ln.tabs = nullptr;
                result[i] = 1;
                continue;
            }
            // filled when its last piece was counted
            set_first_groups(ln.p, ln.held);
            qz_node_set_count(ln.s.node, ln.all.n);
            out[i] = ln.tabs;
            ln.tabs = nullptr;
            result[i] = 1;
        }
        if (!cancelled)
            qz_ctx_status(ctx, 17, 100);
    } catch (const std::bad_alloc &) {
        for (size_t i = 0; i < n; ++i)
            if (jobs[i] && jobs[i]->tabs)
                drop(i, 0);
        throw;
    }
}

// The node's siblings (the other children of its parent's split) that
// have no tables yet.
std::vector<qzt *> uncounted_siblings(const qzt *node)
{
    std::vector<qzt *> sibs;
    const qzt *p = node->parent;
    if (!p || node->parent_split < 0 || node->parent_split >= p->nsplits || !p->splits[node->parent_split])
        return sibs;
    const qz_split *sp = p->splits[node->parent_split];
    for (int32_t k = 0; sp->map && k < sp->map->n_out; ++k) {
        qzt *c = sp->children[k];
        if (c && c != node && !c->crosstabs && c->data == node->data && c->ctx == node->ctx && qz_node_info(c))
            sibs.push_back(c);
    }
    return sibs;
}

int count_node_ahead(qzt *node, qz_tables_make_fn make, qz_tables_free_fn free_tables, qz_crosstabs **out)
{
    setup s;
    if (!setup_node(node, s))
        return 0;
    if (qz_share_parts(node->ctx) <= 1)
        return count_node(node, make, free_tables, out);
    if (!s.c->ahead.empty()) {
        qz_node_set_count(node, 0);
        qz_crosstabs *tabs = make(node);
        if (!tabs) {
            qz_ctx_push_error(node->ctx, ENOMEM);
            return -1;
        }
        qz_ctx *ctx = node->ctx;
        qz_ctx_yield(ctx); // as a count yields before it begins
        if (ctx && ctx->nerrors > 0) {
            free_tables(node, tabs);
            return -1;
        }
        bool taken;
        try {
            taken = take_ahead(s, tabs);
        } catch (const std::bad_alloc &) {
            free_tables(node, tabs);
            throw;
        }
        if (taken) {
            qz_ctx_status(ctx, 17, 100);
            *out = tabs;
            return 1;
        }
        free_tables(node, tabs);
        s.c->drop_ahead(); // of another family, or made of what has changed since
    }
    std::vector<qzt *> family{node};
    std::vector<qzt *> sibs = uncounted_siblings(node);
    family.insert(family.end(), sibs.begin(), sibs.end());
    if (family.size() == 1)
        return count_node(node, make, free_tables, out);
    std::vector<qz_crosstabs *> got(family.size(), nullptr);
    std::vector<int> res(family.size(), 0);
    count_level(family.data(), family.size(), make, free_tables, got.data(), res.data(), &s.c->ahead);
    if (res[0] == 0) { // not counted here: alone
        s.c->drop_ahead();
        return count_node(node, make, free_tables, out);
    }
    *out = got[0];
    return res[0];
}

// A node's count one way or the other, out of memory in the cache taken
// as "does not apply".
int count_guarded(int (*way)(qzt *, qz_tables_make_fn, qz_tables_free_fn, qz_crosstabs **), qzt *node,
                  qz_tables_make_fn make, qz_tables_free_fn free_tables, qz_crosstabs **out)
{
    *out = nullptr;
    if (!node || !node->data || !qz_node_info(node))
        return 0;
    try {
        return way(node, make, free_tables, out);
    } catch (const std::bad_alloc &) {
        // the cache could not grow: forget it and count the plain way
        qz_columns_drop(node->data);
        return 0;
    }
}

} // namespace

int qz_count_node(qzt *node, qz_tables_make_fn make, qz_tables_free_fn free_tables,
                  qz_crosstabs **out)
{
    return count_guarded(count_node, node, make, free_tables, out);
}

int qz_count_node_ahead(qzt *node, qz_tables_make_fn make, qz_tables_free_fn free_tables, qz_crosstabs **out)
{
    return count_guarded(count_node_ahead, node, make, free_tables, out);
}

void qz_count_nodes(qzt **nodes, size_t n, qz_tables_make_fn make, qz_tables_free_fn free_tables,
                    qz_crosstabs **out, int *result)
{
    for (size_t i = 0; i < n; ++i) {
        out[i] = nullptr;
        result[i] = 0;
    }
    for (size_t i = 0; i < n; ++i)
        if (!nodes[i] || !nodes[i]->data || !qz_node_info(nodes[i]))
            result[i] = 2; // not counted here
    std::vector<qzt *> here;
    std::vector<size_t> at;
    for (size_t i = 0; i < n; ++i)
        if (result[i] == 0) {
            here.push_back(nodes[i]);
            at.push_back(i);
        }
    std::vector<qz_crosstabs *> got(here.size(), nullptr);
    std::vector<int> res(here.size(), 0);
    try {
        count_level(here.data(), here.size(), make, free_tables, got.data(), res.data());
    } catch (const std::bad_alloc &) {
        // the cache could not grow: forget it and count each alone
        for (size_t i = 0; i < here.size(); ++i)
            if (got[i]) {
                free_tables(here[i], got[i]);
                got[i] = nullptr;
                res[i] = 0;
            }
        if (!here.empty())
            qz_columns_drop(here[0]->data);
    }
    for (size_t i = 0; i < n; ++i)
        if (result[i] == 2)
            result[i] = 0;
    for (size_t k = 0; k < here.size(); ++k) {
        out[at[k]] = got[k];
        result[at[k]] = res[k];
    }
}

