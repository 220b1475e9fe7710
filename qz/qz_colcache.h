// qz_colcache: a data set's counting cache (see qz_count.h): how its
// fields lie in the mapped rows, or its fields as columns; the record lists
// of the nodes, by the key of what decides them; the two stages that hold
// a level's rows in order; and the pool of large blocks they are made of.
// The counting (qz_count.cpp) reads and fills it.
#pragma once

#include "qz_crunch.h"

#include "bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace qz_cache {

// Large blocks (columns, stages, record lists) come from a pool that keeps
// those released for the next data set or node: the kernel clears every
// page of fresh memory when it is first touched, which costs more than the
// counting that fills it. The pool holds at most its limit of released
// blocks (POOL_LIMIT, or less as the data set at hand sets it), most
// recently released kept; it is shared by every data set of the process
// and never freed (blocks may be released at exit).
class block_pool {
public:
    // Blocks of at least this size are pooled, in whole huge pages.
    static constexpr size_t PAGE = size_t{2} << 20;
    static constexpr size_t POOL_LIMIT = size_t{512} << 20;

    static block_pool &get()
    {
        static block_pool *pool = new block_pool; // outlives every data set
        return *pool;
    }
    // The rounded size of a block of bytes.
    static size_t size_of(size_t bytes) { return (bytes + PAGE - 1) / PAGE * PAGE; }

    // A block of at least size_of(bytes) (its size in *size): a released
    // one of the smallest size that fits and is at most twice as large,
    // else fresh memory; NULL when out of memory.
    void *take(size_t bytes, size_t *size)
    {
        size_t want = *size = size_of(bytes);
        {
            std::lock_guard<std::mutex> hold(lock_);
            size_t best = kept_.size();
            for (size_t i = 0; i < kept_.size(); ++i)
                if (kept_[i].size >= want && kept_[i].size / 2 <= want &&
                    (best == kept_.size() || kept_[i].size < kept_[best].size))
                    best = i;
            if (best < kept_.size()) {
                kept k = kept_[best];
                kept_.erase(kept_.begin() + static_cast<long>(best));
                held_ -= k.size;
                *size = k.size;
                return k.p;
            }
        }
        void *p = nullptr;
        if (posix_memalign(&p, PAGE, want) != 0)
            return nullptr;
#ifdef MADV_HUGEPAGE
        madvise(p, want, MADV_HUGEPAGE);
#endif
        return p;
    }

    // Takes back a block that take gave (NULL: nothing).
    void give(void *p, size_t size)
    {
        if (!p)
            return;
        std::vector<void *> gone;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (size > limit_) {
                gone.push_back(p);
            } else {
                kept_.push_back({p, size});
                held_ += size;
                release_over(gone);
            }
        }
        for (void *g : gone)
            std::free(g);
    }

    // Keeps at most bytes of released blocks from now on (at most
    // POOL_LIMIT): released memory stays resident, so a data set's cache
    // keeps no more than it reuses.
    void set_limit(size_t bytes)
    {
        std::vector<void *> gone;
        {
            std::lock_guard<std::mutex> hold(lock_);
            limit_ = std::min(bytes, POOL_LIMIT);
            release_over(gone);
        }
        for (void *g : gone)
            std::free(g);
    }

private:
    // The longest kept go to gone until the limit holds (lock held).
    void release_over(std::vector<void *> &gone)
    {
        while (held_ > limit_) {
            gone.push_back(kept_.front().p);
            held_ -= kept_.front().size;
            kept_.erase(kept_.begin());
        }
    }

    struct kept {
        void *p;
        size_t size;
    };
    std::mutex lock_;
    std::vector<kept> kept_; // released, oldest first
    size_t held_ = 0;
    size_t limit_ = POOL_LIMIT;
};

// n items of T in one allocation of a known size (a list is made once,
// its size counted first), left uninitialised; large ones from the pool.
template <class T>
class buffer {
public:
    buffer() = default;
    explicit buffer(size_t n) : n_(n)
    {
        size_t bytes = n * sizeof(T);
        if (bytes >= block_pool::PAGE) {
            p_ = static_cast<T *>(block_pool::get().take(bytes, &block_));
        } else if (n) {
            p_ = static_cast<T *>(std::malloc(bytes));
        }
        if (n && !p_)
            throw std::bad_alloc();
    }
    ~buffer()
    {
        if (block_)
            block_pool::get().give(p_, block_);
        else
            std::free(p_);
    }
    buffer(buffer &&o) noexcept : n_(o.n_), block_(o.block_), p_(o.p_)
    {
        o.n_ = o.block_ = 0;
        o.p_ = nullptr;
    }
    buffer &operator=(buffer &&o) noexcept
    {
        std::swap(n_, o.n_);
        std::swap(block_, o.block_);
        std::swap(p_, o.p_);
        return *this;
    }
    buffer(const buffer &) = delete;
    buffer &operator=(const buffer &) = delete;
    size_t size() const { return n_; }
    T *data() { return p_; }
    const T *data() const { return p_; }
    T &operator[](size_t i) { return p_[i]; }
    T operator[](size_t i) const { return p_[i]; }
    void shrink(size_t n) { n_ = std::min(n, n_); } // the allocation stays

private:
    size_t n_ = 0;
    size_t block_ = 0; // size of the pool's block; 0 from malloc
    T *p_ = nullptr;
};

// One field's values: category numbers at the field's width, or reals.
// When the mapped view holds every record the values are read from its
// rows and the column keeps only the width (no copy of the data set is
// made: fresh memory costs more to touch than a pass over the view).
struct column {
    int width = 0; // 1, 2, 4 category numbers; 8 reals
    buffer<uint8_t> u8;
    buffer<uint16_t> u16;
    buffer<uint32_t> u32;
    buffer<double> real;

    // Whether the column holds the values (else the rows are read).
    bool held() const { return u8.size() || u16.size() || u32.size() || real.size(); }
    uint32_t at(long r) const
    {
        return width == 1 ? u8[static_cast<size_t>(r)]
                          : width == 2 ? u16[static_cast<size_t>(r)] : u32[static_cast<size_t>(r)];
    }
};

typedef buffer<uint32_t> records;

// The records that reach a node: all records, or these numbers ascending,
// either its own or a stretch of a stage of the cache (see qz_columns).
struct reclist {
    bool all = false;
    records recs;
    int stage = -1; // the stage holding the list, -1 none
    long at = 0;    // where in the stage
    long n = 0;     // how many (in a stage)
    uint64_t used = 0;

    size_t bytes() const { return recs.size() * sizeof(uint32_t); }
};

typedef std::vector<uint64_t> list_key;

typedef std::map<list_key, reclist> list_map;

// A node's tables counted ahead, in the job of a sibling whose count asked
// for them (see qz_count_node_ahead), until its own count takes them: key
// is its list's key and what its tables were made of.
struct ahead_tables {
    list_key key;
    qz_crosstabs *tabs = nullptr;
    qz_tables_free_fn free_tables = nullptr;
    long cases = 0;
};

// A stage: record numbers and a copy of their rows of the mapped view
// (stride bytes apart), for every record of the data set. The children of
// a node in stage s are written to stage 1 - s at the node's own place
// (the root's children to stage 0 from place 0), one after the other, so
// each node of a level holds its rows in one stretch and counting reads
// memory in order instead of rows scattered over the file. A list whose
// stretch is written over is dropped.
struct stage {
    buffer<uint32_t> recs;
    buffer<unsigned char> rows;
    std::map<long, list_map::iterator> live; // by place
};

} // namespace qz_cache

// A data set's counting cache (its columns member), made by cache_of.
struct qz_columns {
    long nrec = 0;
    const unsigned char *view = nullptr;
    long data_pos = 0;
    long reclen = 0;
    bool irregular = false; // a record the plain read refuses: count the plain way
    bool mapped = false;    // every record is in the mapped view
    std::vector<qz_cache::column> cols;
    std::vector<long> offset; // of each field in a record
    std::vector<unsigned char> sample; // the sample bitmap the lists were made with
    uint64_t sample_gen = 0;
    qz_cache::list_map lists;
    size_t list_bytes = 0;
    uint64_t clock = 0;
    bool staged = false; // the stages are used (mapped, and small enough)
    long stride = 0;
    qz_cache::stage stages[2];
    std::vector<uint8_t> scratch; // a branch per record while a split is applied
    std::vector<qz_cache::ahead_tables> ahead; // of one family of siblings at most

    qz_columns() = default;
    qz_columns(const qz_columns &) = delete;
    qz_columns &operator=(const qz_columns &) = delete;
    ~qz_columns() { drop_ahead(); }
    void drop_ahead()
    {
        for (qz_cache::ahead_tables &a : ahead)
            a.free_tables(nullptr, a.tabs);
        ahead.clear();
    }
};

namespace qz_cache {

// The data set's cache, made or remade when its records are not the ones
// it was made from (its columns decoded by up to parts threads). NULL
// when it cannot be made.
qz_columns *cache_of(qzd *d, int parts);

// Forgets a list (and its place in a stage).
void erase_list(qz_columns *c, list_map::iterator it);
// Keeps l as the list of key k (in place of one kept before), as just used.
reclist &store(qz_columns *c, const list_key &k, reclist &&l);
// Lists not used for the longest time (those already split first, see
// run_splits) go first when the lists of their own hold more than the
// memory allowance leaves: besides them a level being derived, the pool's
// released blocks (at most a level's worth) and a byte per record while a split
// is applied; at least a level's worth is kept.
void trim_lists(qz_columns *c);
// Makes stage k ready for a stretch [at, at + n): allocated, and the lists
// that held any of it dropped. false when stages are not used.
bool claim(qz_columns *c, int k, long at, long n);

// Marks a list as just used (the least recently used go first).
inline void touch(qz_columns *c, reclist &l)
{
    l.used = ++c->clock;
}

inline const uint32_t *recs_of(const qz_columns *c, const reclist &l)
{
    return l.stage >= 0 ? c->stages[l.stage].recs.data() + l.at : l.recs.data();
}

inline long size_of(const qz_columns *c, const reclist &l)
{
    return l.all ? c->nrec : l.stage >= 0 ? l.n : static_cast<long>(l.recs.size());
}

// The rows of a list in a stage; NULL for a list of its own.
inline const unsigned char *rows_of(const qz_columns *c, const reclist &l)
{
    return l.stage >= 0 ? c->stages[l.stage].rows.data() + l.at * c->stride : nullptr;
}

// A record's category number or real in field col (at offset off of its
// row in rows mode).
inline uint32_t category_of(const column *col, long off, uint32_t r, const unsigned char *row)
{
    if (!row)
        return col->at(r);
    const unsigned char *q = row + off;
    return col->width == 1 ? q[0] : col->width == 2 ? be16(q) : be32(q);
}

inline double real_of(const column *col, long off, uint32_t r, const unsigned char *row)
{
    return row ? be_double(row + off) : col->real[r];
}

} // namespace qz_cache
