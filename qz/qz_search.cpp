// qz_search: the split search of a node (qz_tree_eval, qz_best_split) and
// the merge state of one predictor evaluation: the groups of the
// predictor's categories in their slots, the pair p-values of free
// predictors, the priority structure of mergeable groups, the merge history
// of the exhaustive search, and clustering. The tests themselves are the
// statistics module's (qz_group_pvalue, qz_split_pvalue); the candidate
// list belongs to the caller.
#include "qz_search.h"
#include "qz_rec.h"

#include "qz_crunch.h"
#include "qz_ctx.h"
#include "qz_label.h"
#include "qz_scratch.h"
#include "qz_split.h"
#include "qz_stats.h"
#include "qz_workers.h"

#include "massert.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

enum { TYPE_FREE = 0, TYPE_FLOAT = 1, TYPE_ORDINAL = 2, TYPE_CLUSTER = 3, TYPE_FREE_LARGE = 4, TYPE_NONE = QZ_PRED_TYPE_LAST };
enum { MAX_CLUSTERS = 30, MAX_RESPLIT_MEMBERS = 15, RESPLIT_PASSES = 4, LARGE_CELLS = 93 };

// How one predictor's search runs: alone (its status, messages and errors
// go to the host's context at once) or beside other predictors' searches
// (see qz_tree_eval), where it does not touch the context: a cancel comes
// through *cancel, and the calling thread passes status, messages and
// errors on in predictor order.
struct search_run {
    bool shared = false;
    bool may_yield = true; // on the calling thread
    std::atomic<bool> *cancel = nullptr;
    bool nomem = false;    // out of memory
    bool too_many = false; // the too-many-categories messages are due
    int32_t ncat = 0;
    int32_t limit = 0;
};

// Out of memory: the context's error now, or the calling thread's later.
void no_memory(qz_ctx *ctx, search_run *run)
{
    if (run && run->shared)
        run->nomem = true;
    else
        qz_ctx_push_error(ctx, ENOMEM);
}

struct slot_t {
    std::vector<double> pairs; // free: p-value with slot i + 1 + k, -1.0 none
    int32_t prev = -1, next = -1;
    int32_t best = -1;
    double best_p = -1.0;
    std::vector<int32_t> members; // item numbers
    bool live = false;
    bool queued = false;
    double queued_p = 0.0; // best_p when the group entered the structure
    uint64_t seq = 0;
};

struct hist_t {
    int32_t keep, gone;
    double p;
};

// What one predictor's merging works in, kept by each thread from one
// search to the next, so that a node's searches reuse the memory of the
// ones before (vectors keep their capacity, the scratch maps are kept by
// shape). A search that finds its thread's scratch in use (a search
// started from within another's yield) takes one of its own.
struct merge_scratch {
    bool busy = false;
    std::vector<slot_t> slots; // at least n; those beyond n are not looked at
    std::vector<int32_t> cats;
    std::vector<hist_t> history;
    std::vector<int32_t> rows; // of the grouping under test
    std::vector<std::pair<int32_t, int32_t>> assign;
    std::vector<int32_t> joined, part_a, part_b, members, live, groups, flat;
    qz_tables tables{};
    // scratch splits over maps of kind 10, by the map's rows and groups
    struct held_split {
        int32_t n_in, n_out;
        qz_split *split;
    };
    std::vector<held_split> splits;

    merge_scratch() = default;
    merge_scratch(const merge_scratch &) = delete;
    merge_scratch &operator=(const merge_scratch &) = delete;
    ~merge_scratch()
    {
        for (held_split &h : splits)
            qz_split_free(h.split);
        qz_tables_free(&tables);
    }

    // A scratch split of a map over n_in rows with n_out groups, every row
    // in no group; NULL when out of memory.
    qz_split *split_for(int32_t f, int32_t n_in, int32_t n_out)
    {
        for (held_split &h : splits)
            if (h.n_in == n_in && h.n_out == n_out) {
                h.split->predictor = f;
                h.split->map->n_out = n_out;
                for (int32_t i = 0; i < n_in; ++i)
                    h.split->map->index_area[i] = -1;
                return h.split;
            }
        // Room for as many groups as items: group numbers 0..n_out-1
        // listed once.
        groups.assign(static_cast<size_t>(n_in), -1);
        for (int32_t g = 0; g < n_out; ++g)
            groups[static_cast<size_t>(g)] = g;
        qz_map *map = qz_map_from_groups(groups.data(), n_in);
        if (!map)
            return nullptr;
        for (int32_t i = 0; i < n_in; ++i)
            map->index_area[i] = -1;
        qz_split *sp = qz_split_create(f, map);
        if (!sp) {
            qz_map_free(map);
            return nullptr;
        }
        try {
            splits.push_back({n_in, n_out, sp});
        } catch (const std::bad_alloc &) {
            qz_split_free(sp);
            return nullptr;
        }
        return sp;
    }
};

struct merge_state {
    merge_scratch &k;
    qzt *node = nullptr;
    qz_ctx *ctx = nullptr;
    int32_t f = -1;
    std::vector<int32_t> &cats; // items -> categories
    int32_t n = 0;
    int32_t type = 0;
    double merge_alpha = 0.05;
    bool exhaustive = false;
    bool resplit = true;
    bool cont = false;
    bool weighted = false; // sizes are weighted counts
    search_run *run = nullptr;
    int32_t nclass = 0;
    int32_t live = 0;
    int32_t base_errors = 0;
    long tests = 0;
    std::vector<slot_t> &slots;
    // Priority structure: the slots marked queued, by (queued_p, seq,
    // slot), the largest first; queued counts them.
    int32_t queued = 0;
    uint64_t seq = 0;
    std::vector<hist_t> &history;
    size_t best_hist = 0;
    qz_map *scratch = nullptr; // kind 10 over every row of the predictor's table
    qz_split *split = nullptr; // scratch split holding that map
    int32_t scratch_groups = 0;
    qz_tables &tables;
    std::vector<int32_t> &rows; // of the grouping under test
    const qz_xtab *x = nullptr;
    bool failed = false;

    explicit merge_state(merge_scratch &scratch_of)
        : k(scratch_of), cats(k.cats), slots(k.slots), history(k.history), tables(k.tables), rows(k.rows)
    {
        k.busy = true;
        history.clear();
    }
    merge_state(const merge_state &) = delete;
    merge_state &operator=(const merge_state &) = delete;
    ~merge_state()
    {
        if (split)
            split->map->n_out = scratch_groups;
        k.busy = false;
    }
};

bool stopped(merge_state &s)
{
    if (s.failed)
        return true;
    if (!s.ctx)
        return false;
    if (s.run && s.run->shared)
        return s.run->cancel && s.run->cancel->load(std::memory_order_relaxed);
    return qz_ctx_has_error(s.ctx, EINTR) || s.ctx->nerrors > s.base_errors;
}

void yield(const merge_state &s)
{
    if (s.run && !s.run->may_yield)
        return;
    qz_ctx_yield(s.ctx);
    if (s.run && s.run->cancel && qz_ctx_has_error(s.ctx, EINTR))
        s.run->cancel->store(true);
}

void fail_nomem(merge_state &s)
{
    s.failed = true;
    no_memory(s.ctx, s.run);
}

// p-value of the grouping given by group numbers of items (-1 left out).
double grouping_pvalue(merge_state &s, const std::vector<std::pair<int32_t, int32_t>> &assign, int32_t groups)
{
    int32_t *area = s.scratch->index_area;
    // only the rows of the grouped items are looked at, in table order
    std::vector<int32_t> &rows = s.rows;
    rows.clear();
    for (const auto &a : assign) {
        area[s.cats[a.first]] = a.second;
        rows.push_back(s.cats[a.first]);
    }
    std::sort(rows.begin(), rows.end());
    s.scratch->n_out = groups;
    s.tables.rows = rows.data();
    s.tables.nrows = static_cast<int32_t>(rows.size());
    double p = qz_group_pvalue(s.node, s.split, &s.tables);
    s.tables.rows = nullptr;
    for (const auto &a : assign)
        area[s.cats[a.first]] = -1;
    s.scratch->n_out = s.scratch_groups;
    if (++s.tests % 1024 == 0)
        yield(s);
    return p;
}

double members_pvalue(merge_state &s, const std::vector<int32_t> &a, const std::vector<int32_t> &b)
{
    std::vector<std::pair<int32_t, int32_t>> &assign = s.k.assign;
    assign.clear();
    for (int32_t m : a)
        assign.emplace_back(m, 0);
    for (int32_t m : b)
        assign.emplace_back(m, 1);
    return grouping_pvalue(s, assign, 2);
}

double pair_pvalue(merge_state &s, int32_t a, int32_t b)
{
    return members_pvalue(s, s.slots[a].members, s.slots[b].members);
}

// p-value of the whole partition of the live groups.
double partition_pvalue(merge_state &s)
{
    std::vector<std::pair<int32_t, int32_t>> &assign = s.k.assign;
    assign.clear();
    int32_t g = 0;
    for (int32_t i = 0; i < s.n; ++i) {
        if (!s.slots[i].live)
            continue;
        for (int32_t m : s.slots[i].members)
            assign.emplace_back(m, g);
        ++g;
    }
    return grouping_pvalue(s, assign, g);
}

// ---- priority structure

void dequeue(merge_state &s, int32_t i)
{
    slot_t &sl = s.slots[i];
    if (sl.queued) {
        sl.queued = false;
        --s.queued;
    }
}

// The queued slot that comes first: the largest (queued_p, seq), -1
// when none is queued. (seq numbers entries: no two are equal.)
int32_t queue_top(const merge_state &s)
{
    int32_t top = -1;
    for (int32_t i = 0; i < s.n; ++i) {
        const slot_t &sl = s.slots[i];
        if (!sl.queued)
            continue;
        if (top < 0 || sl.queued_p > s.slots[top].queued_p ||
            (sl.queued_p == s.slots[top].queued_p && sl.seq > s.slots[top].seq))
            top = i;
    }
    return top;
}

// Takes every slot out of the structure.
void queue_clear(merge_state &s)
{
    for (int32_t i = 0; i < s.n; ++i)
        s.slots[i].queued = false;
    s.queued = 0;
}

// Takes the group out and puts it back when its best_p reaches merge_alpha
// (as the last entered among equals).
void reposition(merge_state &s, int32_t i)
{
    dequeue(s, i);
    slot_t &sl = s.slots[i];
    if (sl.live && sl.best >= 0 && sl.best_p >= s.merge_alpha) {
        sl.seq = ++s.seq;
        sl.queued_p = sl.best_p;
        sl.queued = true;
        ++s.queued;
    }
}

// ---- free groups

double &pair_at(merge_state &s, int32_t i, int32_t j)
{
    return s.slots[i].pairs[static_cast<size_t>(j - i - 1)];
}

// Re-finds a free group's best partner: lowest partner slot upward, the
// first largest value wins.
void refind_best(merge_state &s, int32_t i)
{
    slot_t &sl = s.slots[i];
    sl.best = -1;
    sl.best_p = -1.0;
    for (int32_t j = i + 1; j < s.n; ++j) {
        double p = pair_at(s, i, j);
        if (p != -1.0 && s.slots[j].live && p > sl.best_p) {
            sl.best_p = p;
            sl.best = j;
        }
    }
}

bool free_pairs_init(merge_state &s)
{
    for (int32_t i = 0; i < s.n; ++i) {
        slot_t &sl = s.slots[i];
        sl.best = -1;
        sl.best_p = -1.0;
        if (!sl.live)
            continue;
        try {
            sl.pairs.assign(static_cast<size_t>(s.n - i - 1), -1.0);
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    for (int32_t i = 0; i < s.n && !stopped(s); ++i) {
        slot_t &sl = s.slots[i];
        if (!sl.live)
            continue;
        // From the highest partner downward: the first largest wins.
        for (int32_t j = s.n - 1; j > i; --j) {
            if (!s.slots[j].live)
                continue;
            double p = pair_pvalue(s, i, j);
            pair_at(s, i, j) = p;
            if (p > sl.best_p) {
                sl.best_p = p;
                sl.best = j;
            }
        }
    }
    return true;
}

void enqueue_all(merge_state &s)
{
    for (int32_t i = s.n - 1; i >= 0; --i)
        if (s.slots[i].live)
            reposition(s, i);
}

void ordered_links(merge_state &s)
{
    int32_t last = -1;
    for (int32_t i = 0; i < s.n; ++i) {
        slot_t &sl = s.slots[i];
        if (!sl.live)
            continue;
        sl.prev = last;
        sl.next = -1;
        if (last >= 0)
            s.slots[last].next = i;
        last = i;
    }
}

void ordered_best(merge_state &s, int32_t i)
{
    slot_t &sl = s.slots[i];
    sl.best = sl.next;
    sl.best_p = sl.next >= 0 ? pair_pvalue(s, i, sl.next) : -1.0;
}

void history_add(merge_state &s, int32_t keep, int32_t gone)
{
    if (!s.exhaustive)
        return;
    s.history.push_back({keep, gone, partition_pvalue(s)});
    if (s.history.back().p <= s.history[s.best_hist].p)
        s.best_hist = s.history.size() - 1;
}

bool ordered_type(const merge_state &s)
{
    return s.type == TYPE_FLOAT || s.type == TYPE_ORDINAL;
}

// Every item its own group (the missing category of a floating predictor
// set aside).
void reset_singles(merge_state &s)
{
    s.live = 0;
    queue_clear(s);
    for (int32_t i = 0; i < s.n; ++i) {
        slot_t &sl = s.slots[i];
        sl.members.assign(1, i);
        sl.live = !(s.type == TYPE_FLOAT && i == 0);
        sl.queued = false;
        sl.best = -1;
        sl.best_p = -1.0;
        sl.prev = sl.next = -1;
        if (sl.live)
            ++s.live;
    }
}

bool merge_init(merge_state &s)
{
    reset_singles(s);
    if (ordered_type(s)) {
        ordered_links(s);
        for (int32_t i = 0; i < s.n && !stopped(s); ++i)
            if (s.slots[i].live)
                ordered_best(s, i);
    } else if (!free_pairs_init(s)) {
        return false;
    }
    enqueue_all(s);
    if (s.exhaustive) {
        s.history.clear();
        s.history.push_back({-1, -1, partition_pvalue(s)});
        s.best_hist = 0;
    }
    return true;
}

void join_members(merge_state &s, int32_t keep, int32_t gone)
{
    std::vector<int32_t> &a = s.slots[keep].members;
    std::vector<int32_t> &b = s.slots[gone].members;
    if (ordered_type(s)) {
        a.insert(a.end(), b.begin(), b.end());
    } else {
        std::vector<int32_t> &out = s.k.joined; // its memory goes round the slots
        out.clear();
        std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
        a.swap(out);
    }
    b.clear();
    s.slots[gone].live = false;
    --s.live;
}

// Ordered: joins next into i and repairs the links.
void ordered_join(merge_state &s, int32_t i)
{
    int32_t j = s.slots[i].next;
    dequeue(s, j);
    join_members(s, i, j);
    int32_t nn = s.slots[j].next;
    s.slots[i].next = nn;
    if (nn >= 0)
        s.slots[nn].prev = i;
    s.slots[j].prev = s.slots[j].next = -1;
}

void merge_pair(merge_state &s, int32_t i)
{
    if (ordered_type(s)) {
        int32_t j = s.slots[i].next;
        if (j < 0)
            return;
        ordered_join(s, i);
        ordered_best(s, i);
        reposition(s, i);
        int32_t p = s.slots[i].prev;
        if (p >= 0) {
            ordered_best(s, p);
            reposition(s, p);
        }
        history_add(s, i, j);
        return;
    }
    int32_t j = s.slots[i].best;
    if (j < 0)
        return;
    dequeue(s, j);
    join_members(s, i, j);
    for (int32_t g = 0; g < s.n; ++g) {
        slot_t &sg = s.slots[g];
        if (g == i || g == j || !sg.live || sg.best < 0 || g > j)
            continue;
        int32_t old_best = sg.best;
        double old_p = sg.best_p;
        if (g > i) {
            pair_at(s, g, j) = -1.0;
        } else {
            pair_at(s, g, j) = -1.0;
            pair_at(s, g, i) = pair_pvalue(s, g, i);
        }
        refind_best(s, g);
        if (sg.best != old_best || sg.best_p != old_p)
            reposition(s, g);
    }
    pair_at(s, i, j) = -1.0;
    for (int32_t k = i + 1; k < s.n; ++k)
        if (pair_at(s, i, k) != -1.0 && s.slots[k].live)
            pair_at(s, i, k) = pair_pvalue(s, i, k);
    refind_best(s, i);
    reposition(s, i);
    history_add(s, i, j);
}

void merge_groups(merge_state &s)
{
    while (s.queued > 0 && !stopped(s)) {
        int32_t i = queue_top(s);
        dequeue(s, i);
        if (s.slots[i].live && s.slots[i].best >= 0)
            merge_pair(s, i);
        yield(s);
    }
}

// Recomputes every free pair that touches slots a or b and re-finds the
// best partners of the groups concerned.
void free_refresh(merge_state &s, int32_t a, int32_t b)
{
    for (int32_t g = 0; g < s.n; ++g) {
        slot_t &sg = s.slots[g];
        if (!sg.live)
            continue;
        int32_t old_best = sg.best;
        double old_p = sg.best_p;
        bool touched = false;
        for (int32_t t : {a, b})
            if (t > g && s.slots[t].live) {
                pair_at(s, g, t) = pair_pvalue(s, g, t);
                touched = true;
            }
        if (g == a || g == b) {
            for (int32_t k = g + 1; k < s.n; ++k)
                pair_at(s, g, k) = s.slots[k].live ? pair_pvalue(s, g, k) : -1.0;
            touched = true;
        }
        if (!touched)
            continue;
        refind_best(s, g);
        if (g == a || g == b || sg.best != old_best || sg.best_p != old_p)
            reposition(s, g);
    }
}

// The groups live when a resplitting pass begins: groups that the pass
// splits off are tried in the next pass.
const std::vector<int32_t> &live_groups(merge_state &s)
{
    std::vector<int32_t> &groups = s.k.live;
    groups.clear();
    for (int32_t i = 0; i < s.n; ++i)
        if (s.slots[i].live)
            groups.push_back(i);
    return groups;
}

bool resplit_free(merge_state &s, double alpha_split)
{
    bool any = false;
    for (int32_t i : live_groups(s)) {
        if (stopped(s))
            break;
        std::vector<int32_t> &mem = s.k.members;
        mem = s.slots[i].members;
        size_t k = mem.size();
        if (k < 3 || k > MAX_RESPLIT_MEMBERS)
            continue;
        double best_p = 2.0;
        uint32_t best_c = 0;
        std::vector<int32_t> &pa = s.k.part_a, &pb = s.k.part_b;
        for (uint32_t c = 1; c < (1u << (k - 1)); ++c) {
            pa.clear();
            pb.clear();
            for (size_t m = 0; m < k; ++m)
                ((c >> m) & 1 ? pa : pb).push_back(mem[m]);
            double p = members_pvalue(s, pa, pb);
            if (p < best_p) {
                best_p = p;
                best_c = c;
            }
        }
        if (!(best_p < alpha_split))
            continue;
        pa.clear();
        pb.clear();
        for (size_t m = 0; m < k; ++m)
            ((best_c >> m) & 1 ? pa : pb).push_back(mem[m]);
        if (pb.front() == mem.front())
            pa.swap(pb);
        // pa holds the smallest member and stays; pb moves.
        int32_t t = pb.front();
        s.slots[i].members = pa;
        s.slots[t].members = pb;
        s.slots[t].live = true;
        s.slots[t].best = -1;
        s.slots[t].best_p = -1.0;
        s.slots[t].pairs.assign(static_cast<size_t>(s.n - t - 1), -1.0);
        ++s.live;
        free_refresh(s, i, t);
        any = true;
    }
    return any;
}

bool resplit_ordered(merge_state &s, double alpha_split)
{
    bool any = false;
    for (int32_t i : live_groups(s)) {
        if (stopped(s))
            break;
        std::vector<int32_t> &mem = s.k.members;
        mem = s.slots[i].members;
        size_t k = mem.size();
        if (k < 3)
            continue;
        double best_p = 2.0;
        size_t best_cut = 0;
        std::vector<int32_t> &a = s.k.part_a, &b = s.k.part_b;
        for (size_t cut = 1; cut < k; ++cut) {
            a.assign(mem.begin(), mem.begin() + static_cast<long>(cut));
            b.assign(mem.begin() + static_cast<long>(cut), mem.end());
            double p = members_pvalue(s, a, b);
            if (p < best_p) {
                best_p = p;
                best_cut = cut;
            }
        }
        if (!(best_p < alpha_split))
            continue;
        int32_t t = mem[best_cut];
        s.slots[i].members.assign(mem.begin(), mem.begin() + static_cast<long>(best_cut));
        s.slots[t].members.assign(mem.begin() + static_cast<long>(best_cut), mem.end());
        s.slots[t].live = true;
        ++s.live;
        int32_t old_next = s.slots[i].next;
        s.slots[t].prev = i;
        s.slots[t].next = old_next;
        s.slots[i].next = t;
        if (old_next >= 0)
            s.slots[old_next].prev = t;
        ordered_best(s, t);
        reposition(s, t);
        ordered_best(s, i);
        reposition(s, i);
        int32_t p = s.slots[i].prev;
        if (p >= 0) {
            ordered_best(s, p);
            reposition(s, p);
        }
        any = true;
    }
    return any;
}

void replay(merge_state &s)
{
    reset_singles(s);
    if (ordered_type(s))
        ordered_links(s);
    for (size_t h = 1; h <= s.best_hist && h < s.history.size(); ++h) {
        const hist_t &r = s.history[h];
        if (r.keep < 0 || r.gone < 0 || !s.slots[r.keep].live || !s.slots[r.gone].live)
            continue;
        if (ordered_type(s) && s.slots[r.keep].next == r.gone) {
            ordered_join(s, r.keep);
        } else {
            join_members(s, r.keep, r.gone);
            if (ordered_type(s))
                ordered_links(s);
        }
    }
}

// Size of a group: the row totals of its categories, as record counts, or
// as weights when the weights are frequencies (a record of weight 12
// stands for 12 records).
double group_size(const merge_state &s, int32_t i)
{
    double c = 0;
    for (int32_t m : s.slots[i].members) {
        int32_t row = s.cats[m];
        if (!s.x || row < 0 || row >= s.x->nrows)
            continue;
        if (s.cont) {
            if (s.x->accs)
                c += s.weighted ? s.x->accs[row].w : s.x->accs[row].n;
        } else if (s.x->cells) {
            const qz_class &total = s.x->cells[static_cast<size_t>(row) * s.x->ncells + s.x->ncells - 1];
            c += s.weighted ? total.weight : total.count;
        }
    }
    return c;
}

void min_size(merge_state &s, int32_t min_group)
{
    for (int32_t i = s.n - 1; i >= 0 && !stopped(s); --i) {
        // One live group left: nothing to merge with.
        while (s.slots[i].live && s.live > 1 && group_size(s, i) < min_group && !stopped(s)) {
            int32_t other = -1;
            if (ordered_type(s)) {
                int32_t p = s.slots[i].prev, nx = s.slots[i].next;
                if (p >= 0 && nx >= 0)
                    other = pair_pvalue(s, p, i) >= pair_pvalue(s, i, nx) ? p : nx;
                else
                    other = p >= 0 ? p : nx;
                if (other < 0)
                    break;
                if (other < i)
                    ordered_join(s, other);
                else
                    ordered_join(s, i);
            } else {
                double best = -2.0;
                for (int32_t g = s.n - 1; g >= 0; --g) {
                    if (g == i || !s.slots[g].live)
                        continue;
                    double p = pair_pvalue(s, i, g);
                    if (p > best) {
                        best = p;
                        other = g;
                    }
                }
                if (other < 0)
                    break;
                join_members(s, std::min(i, other), std::max(i, other));
            }
        }
    }
}

void float_missing(merge_state &s)
{
    slot_t &m = s.slots[0];
    m.members.assign(1, 0);
    int32_t best = -1;
    double best_p = -1.0;
    for (int32_t i = 1; i < s.n; ++i) {
        if (!s.slots[i].live)
            continue;
        double p = members_pvalue(s, m.members, s.slots[i].members);
        if (p > best_p) {
            best_p = p;
            best = i;
        }
    }
    if (best >= 0 && best_p >= s.merge_alpha) {
        std::vector<int32_t> mem{0};
        mem.insert(mem.end(), s.slots[best].members.begin(), s.slots[best].members.end());
        s.slots[best].members.clear();
        s.slots[best].live = false;
        m.members = mem;
        m.live = true;
    } else {
        m.live = true;
        ++s.live;
    }
}

// Profiles of the items: the shares of the shown target classes.
double profile_distance(const std::vector<double> &a, const std::vector<double> &b)
{
    double d = 0.0;
    for (size_t k = 0; k < a.size(); ++k)
        d += (a[k] - b[k]) * (a[k] - b[k]);
    return d;
}

void cluster(merge_state &s)
{
    const qzi *info = qz_node_info(s.node);
    int32_t ndv = s.x->ncells - 1;
    int32_t tfirst = qz_field_first_group(s.node, info->target);
    std::vector<std::vector<double>> prof(static_cast<size_t>(s.n));
    for (int32_t i = 0; i < s.n; ++i) {
        const qz_class *row = s.x->cells + static_cast<size_t>(s.cats[i]) * s.x->ncells;
        double tot = row[ndv].weight;
        for (int32_t a = tfirst; a < ndv; ++a)
            prof[i].push_back(tot != 0.0 ? row[a].weight / tot : 0.0);
    }
    int32_t k = std::min<int32_t>(s.n, MAX_CLUSTERS);
    std::vector<std::vector<double>> cen(prof.begin(), prof.begin() + k);
    std::vector<int32_t> nearest(static_cast<size_t>(k), -1);
    std::vector<double> nearest_d(static_cast<size_t>(k), 0.0);
    auto refresh = [&]() {
        for (int32_t a = 0; a < k; ++a) {
            nearest[a] = -1;
            for (int32_t b = 0; b < k; ++b) {
                if (b == a)
                    continue;
                double d = profile_distance(cen[a], cen[b]);
                if (nearest[a] < 0 || d < nearest_d[a]) {
                    nearest[a] = b;
                    nearest_d[a] = d;
                }
            }
        }
    };
    refresh();
    for (int32_t i = k; i < s.n; ++i) {
        int32_t a = 0;
        double d = profile_distance(prof[i], cen[0]);
        for (int32_t c = 1; c < k; ++c) {
            double e = profile_distance(prof[i], cen[c]);
            if (e < d) {
                d = e;
                a = c;
            }
        }
        int32_t p = -1, q = -1;
        double D = 0.0;
        for (int32_t c = 0; c < k; ++c)
            if (nearest[c] > c && (p < 0 || nearest_d[c] < D)) {
                p = c;
                q = nearest[c];
                D = nearest_d[c];
            }
        // The smallest distance may be recorded only at its higher end.
        for (int32_t c = 0; c < k; ++c)
            if (nearest[c] >= 0 && nearest[c] < c && (p < 0 || nearest_d[c] < D)) {
                p = nearest[c];
                q = c;
                D = nearest_d[c];
            }
        int32_t replace = -1;
        if (p >= 0 && D < d)
            replace = profile_distance(prof[i], cen[p]) < profile_distance(prof[i], cen[q]) ? p : q;
        else if (nearest[a] >= 0 && d > nearest_d[a])
            replace = a;
        if (replace >= 0) {
            cen[replace] = prof[i];
            refresh();
        }
    }
    auto nearest_centroid = [&](int32_t i) {
        int32_t a = 0;
        double d = profile_distance(prof[i], cen[0]);
        for (int32_t c = 1; c < k; ++c) {
            double e = profile_distance(prof[i], cen[c]);
            if (e < d) {
                d = e;
                a = c;
            }
        }
        return a;
    };
    std::vector<int32_t> nmem(static_cast<size_t>(k), 0);
    for (int32_t i = 0; i < s.n; ++i) {
        int32_t a = nearest_centroid(i);
        int32_t c = ++nmem[a];
        for (size_t t = 0; t < cen[a].size(); ++t)
            cen[a][t] += (prof[i][t] - cen[a][t]) / c;
    }
    std::vector<std::vector<int32_t>> members(static_cast<size_t>(k));
    for (int32_t i = 0; i < s.n; ++i)
        members[nearest_centroid(i)].push_back(i);
    queue_clear(s);
    for (int32_t i = 0; i < s.n; ++i) {
        slot_t &sl = s.slots[i];
        sl.live = false;
        sl.members.clear();
    }
    s.live = 0;
    for (auto &m : members) {
        if (m.empty())
            continue;
        slot_t &sl = s.slots[m.front()];
        sl.members = m;
        sl.live = true;
        ++s.live;
    }
}

// The groups in slot order, as their categories each followed by -1.
void groups_out(const merge_state &s, std::vector<int32_t> &flat)
{
    flat.clear();
    for (int32_t i = 0; i < s.n; ++i) {
        if (!s.slots[i].live)
            continue;
        for (int32_t m : s.slots[i].members)
            flat.push_back(s.cats[m]);
        flat.push_back(-1);
    }
}

bool state_open(merge_state &s, qzt *node, int32_t f, const std::vector<int32_t> &cats)
{
    s.node = node;
    s.ctx = node->ctx;
    s.f = f;
    s.cats = cats;
    s.n = static_cast<int32_t>(cats.size());
    // (a search beside others leaves the context to the calling thread)
    s.base_errors = s.ctx && !(s.run && s.run->shared) ? s.ctx->nerrors : 0;
    s.cont = qz_tree_type(node) != T_DISC;
    s.x = node->crosstabs && f >= 0 && f < node->crosstabs->nf ? node->crosstabs->tabs[f] : nullptr;
    if (!s.x || s.x->nrows < 1)
        return false;
    const qzi *info = qz_node_info(node);
    if (!s.cont) {
        int32_t ndv = s.x->ncells - 1;
        s.nclass = ndv - qz_field_first_group(node, info->target);
        if (s.nclass < 0)
            s.nclass = 0;
    }
    try {
        if (s.slots.size() < static_cast<size_t>(s.n))
            s.slots.resize(static_cast<size_t>(s.n));
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (int32_t i = 0; i < s.n; ++i) {
        slot_t &sl = s.slots[i];
        sl.pairs.clear();
        sl.members.clear();
        sl.prev = sl.next = sl.best = -1;
        sl.best_p = -1.0;
        sl.live = sl.queued = false;
        sl.queued_p = 0.0;
        sl.seq = 0;
    }
    // Room for as many groups as items.
    int32_t top = std::max<int32_t>(s.n, 2);
    if (top > s.x->nrows)
        top = s.x->nrows;
    s.split = s.k.split_for(f, s.x->nrows, top);
    if (!s.split)
        return false;
    s.scratch = s.split->map;
    s.scratch_groups = top;
    return true;
}

// The merged groups of the categories cats of predictor f at node, in
// flat (their categories in slot order, each group followed by -1); false
// (flat empty) when cancelled, out of memory or cats is empty.
bool merge_categories(qzt *node, int32_t f, const std::vector<int32_t> &cats, int32_t type, double alpha,
                      double alpha_split, int32_t min_group, search_run *run, std::vector<int32_t> &flat)
{
    flat.clear();
    // A type set beyond the known ones groups nothing (clustering, where it
    // would fall, needs a categorical target).
    if (type < TYPE_FREE || type > TYPE_NONE)
        return false;
    merge_scratch &kept = qz_thread_scratch<merge_scratch>();
    std::unique_ptr<merge_scratch> own; // when the thread's is in use
    if (kept.busy)
        own = std::make_unique<merge_scratch>();
    merge_state s(own ? *own : kept);
    s.run = run;
    if (!node || !state_open(s, node, f, cats)) {
        if (node)
            no_memory(node->ctx, run);
        return false;
    }
    const qzi *info = qz_node_info(node);
    const qz_attr *attr = info && f >= 0 && f < info->nattrs ? info->attrs[f] : nullptr;
    s.type = type;
    s.merge_alpha = alpha;
    s.exhaustive = info && info->exhaustive == 1;
    s.resplit = !attr || (attr->attr_flags & 8);
    s.weighted = qz_tree_frequency_weights(node);
    if (s.n == 0)
        return false;
    if (type == TYPE_NONE) {
        reset_singles(s);
        groups_out(s, flat);
        return !flat.empty();
    }
    // Clustering needs class profiles: with a continuous target the
    // clustering types merge freely instead.
    if ((type == TYPE_CLUSTER || type == TYPE_FREE_LARGE) && s.cont)
        s.type = type = TYPE_FREE;
    if (type == TYPE_FREE_LARGE && static_cast<long>(s.nclass) * s.n < LARGE_CELLS)
        s.type = type = TYPE_FREE;
    if (s.exhaustive)
        s.merge_alpha = 0.0;
    bool clustered = false;
    if (type == TYPE_FREE || type == TYPE_FLOAT || type == TYPE_ORDINAL) {
        if (!merge_init(s)) {
            if (type != TYPE_FREE || s.cont) {
                fail_nomem(s);
                return false;
            }
            clustered = true;
        }
    } else {
        clustered = true;
    }
    if (clustered) {
        s.merge_alpha = alpha;
        s.resplit = false;
        s.exhaustive = false;
        MASSERT(!s.cont && "qz_tree_type(CMvDataSet) == T_DISC");
        s.type = type == TYPE_CLUSTER ? TYPE_CLUSTER : TYPE_FREE;
        cluster(s);
        if (s.type == TYPE_FREE) {
            if (!free_pairs_init(s)) {
                fail_nomem(s);
                return false;
            }
            enqueue_all(s);
        }
    }
    if (s.type != TYPE_CLUSTER && !stopped(s)) {
        merge_groups(s);
        if (s.resplit && !s.exhaustive) {
            for (int pass = 0; pass < RESPLIT_PASSES && !stopped(s); ++pass) {
                bool any = ordered_type(s) ? resplit_ordered(s, alpha_split) : resplit_free(s, alpha_split);
                if (!any)
                    break;
                merge_groups(s);
            }
        }
        if (s.exhaustive && !stopped(s)) {
            s.merge_alpha = alpha;
            replay(s);
        }
        if (!stopped(s))
            min_size(s, min_group);
        if (s.type == TYPE_FLOAT && !stopped(s))
            float_missing(s);
    }
    if (stopped(s))
        return false;
    groups_out(s, flat);
    return !flat.empty();
}

} // namespace

std::vector<std::vector<int32_t>> qz_merge_categories(qzt *node, int32_t f,
                                                      const std::vector<int32_t> &cats,
                                                      int32_t type, double alpha,
                                                      double alpha_split, int32_t min_group)
{
    std::vector<int32_t> flat;
    std::vector<std::vector<int32_t>> groups;
    if (!merge_categories(node, f, cats, type, alpha, alpha_split, min_group, nullptr, flat))
        return groups;
    groups.emplace_back();
    for (size_t i = 0; i + 1 < flat.size(); ++i) {
        if (flat[i] >= 0)
            groups.back().push_back(flat[i]);
        else
            groups.emplace_back();
    }
    return groups;
}

namespace {

// Sorts v stably by less: by insertion when short (no buffer is taken),
// else by std::stable_sort; the order is the same either way.
template <class Less>
void stable_order(std::vector<int32_t> &v, Less less)
{
    if (v.size() > 32) {
        std::stable_sort(v.begin(), v.end(), less);
        return;
    }
    for (size_t i = 1; i < v.size(); ++i) {
        int32_t x = v[i];
        size_t j = i;
        for (; j > 0 && less(x, v[j - 1]); --j)
            v[j] = v[j - 1];
        v[j] = x;
    }
}

// The categories into out; lock: around the sorts, when the search runs
// alone.
void split_categories(qzt *node, int32_t f, bool lock, std::vector<int32_t> &out)
{
    out.clear();
    const qzi *info = qz_node_info(node);
    if (!node || !info || f < 0 || f >= info->nattrs || !info->attrs[f] || !node->crosstabs ||
        f >= node->crosstabs->nf || !node->crosstabs->tabs[f])
        return;
    const qz_xtab *x = node->crosstabs->tabs[f];
    const qz_attr *attr = info->attrs[f];
    bool cont = qz_tree_type(node) != T_DISC;
    if (!cont && !x->cells)
        return;
    if (cont && !x->accs)
        return;
    const qz_map *tmap = qz_field_tree_map(node, f);
    int32_t ncat = tmap ? std::min(tmap->n_out, x->nrows) : x->nrows;
    int32_t ndv = x->ncells - 1;
    int32_t tfirst = cont ? 0 : qz_field_first_group(node, info->target);
    bool keep_empty = attr->pred_type == TYPE_ORDINAL && (attr->attr_flags & 4);
    for (int32_t i = qz_field_first_group(node, f); i < ncat; ++i) {
        bool elsewhere = false;
        for (const qzt *n = node; n->parent && !elsewhere; n = n->parent) {
            const qzt *p = n->parent;
            if (n->parent_split < 0 || n->parent_split >= p->nsplits)
                continue;
            const qz_split *sp = p->splits[n->parent_split];
            if (!sp || sp->predictor != f || !sp->map)
                continue;
            qz_value v{};
            v.type = V_INDEX;
            v.payload.i = i;
            const qz_value *r = qz_map_apply(sp->map, &v);
            if (!r || r->type != V_INDEX || r->payload.i != n->parent_group)
                elsewhere = true;
        }
        if (elsewhere)
            continue;
        if (keep_empty || qz_category_has_records(node, x, i))
            out.push_back(i);
    }
    if (attr->pred_type != TYPE_FREE || out.empty())
        return;
    if (cont) {
        if (lock)
            kthread_mutex_lock(&qz_lock_sort1);
        stable_order(out, [x](int32_t a, int32_t b) {
            double ma = 0, mb = 0;
            qz_stats_mean_sd(&x->accs[a], &ma, nullptr);
            qz_stats_mean_sd(&x->accs[b], &mb, nullptr);
            return ma < mb;
        });
        if (lock)
            kthread_mutex_unlock(&qz_lock_sort1);
    } else if (ndv - tfirst == 2) {
        auto share = [x, tfirst](int32_t i) {
            const qz_class *row = x->cells + static_cast<size_t>(i) * x->ncells;
            double a = row[tfirst].weight, b = row[tfirst + 1].weight;
            return a + b != 0.0 ? a / (a + b) : -1.0;
        };
        if (lock)
            kthread_mutex_lock(&qz_lock_sort2);
        stable_order(out, [&](int32_t a, int32_t b) { return share(a) < share(b); });
        if (lock)
            kthread_mutex_unlock(&qz_lock_sort2);
    }
}

} // namespace

std::vector<int32_t> qz_split_categories(qzt *node, int32_t f)
{
    std::vector<int32_t> out;
    split_categories(node, f, true, out);
    return out;
}

namespace {

// The messages of a predictor whose categories are too many to search.
void too_many_categories(qzt *node, int32_t f, int32_t n, int32_t limit)
{
    const char *name = qz_field_name(node, f);
    qz_ctx_message(node->ctx, 18, n, name ? name : "", limit);
    qz_ctx_message(node->ctx, 13);
}

void search_status(qzt *node, int32_t f)
{
    const char *name = qz_field_name(node, f);
    qz_ctx_status(node->ctx, 4, name ? name : "");
}

// What a predictor's search keeps from one search to the next.
struct search_lists {
    bool busy = false;
    std::vector<int32_t> cats, flat;
    std::vector<const int32_t *> lists;
};

qz_split *best_split(qzt *node, int32_t f, search_run &run)
{
    const qzi *info = qz_node_info(node);
    if (!node || !info || f < 0 || f >= info->nattrs || !info->attrs[f])
        return nullptr;
    if (!run.shared)
        search_status(node, f);
    if (qz_tree_type(node) == T_NONE)
        return nullptr;
    // the thread's lists, kept for its next search (one of its own when a
    // search is started from within another's yield)
    search_lists &kept = qz_thread_scratch<search_lists>();
    std::unique_ptr<search_lists> own;
    if (kept.busy)
        own = std::make_unique<search_lists>();
    search_lists &l = own ? *own : kept;
    l.busy = true;
    struct release {
        search_lists &l;
        ~release() { l.busy = false; }
    } done{l};
    std::vector<int32_t> &cats = l.cats;
    split_categories(node, f, !run.shared, cats);
    int32_t n = static_cast<int32_t>(cats.size());
    if (n == 0)
        return nullptr;
    const qz_attr *attr = info->attrs[f];
    int32_t type = attr->pred_type;
    if (type == TYPE_FLOAT && cats.front() != 0)
        type = TYPE_ORDINAL;
    int32_t m = info->max_categories;
    if (m > 0 && ((type == TYPE_FREE && n > m) || (type != TYPE_FREE && n > 8 * m))) {
        if (run.shared) {
            run.too_many = true;
            run.ncat = n;
            run.limit = m;
        } else {
            too_many_categories(node, f, n, m);
        }
        return nullptr;
    }
    double alpha = attr->merge_alpha;
    std::vector<int32_t> &flat = l.flat;
    if (!merge_categories(node, f, cats, type, alpha, alpha - 0.001, info->min_group, &run, flat))
        return nullptr;
    std::vector<const int32_t *> &lists = l.lists;
    lists.clear();
    for (size_t i = 0; i < flat.size(); ++i)
        if (i == 0 || flat[i - 1] < 0)
            lists.push_back(flat.data() + i);
    lists.push_back(nullptr);
    qz_map *map = qz_map_from_lists(nullptr, lists.data());
    if (!map) {
        no_memory(node->ctx, &run);
        return nullptr;
    }
    qz_split *sp = qz_split_create(f, map);
    if (!sp) {
        qz_map_free(map);
        no_memory(node->ctx, &run);
        return nullptr;
    }
    if (map->n_out < 2)
        return sp;
    if (qz_split_pvalue(node, sp) != 0) {
        qz_split_free(sp);
        return nullptr;
    }
    return sp;
}

} // namespace

qz_split *qz_best_split(qzt *node, int32_t f)
{
    search_run run;
    return best_split(node, f, run);
}

static int cmp_real(double a, double b)
{
    // Not-a-number sorts after every number.
    bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : na ? 1 : -1;
    return a < b ? -1 : a > b ? 1 : 0;
}

int qz_split_compare(const qz_split *a, const qz_split *b)
{
    if (a->stat_kind != b->stat_kind)
        return a->stat_kind < b->stat_kind ? -1 : 1;
    int c = cmp_real(a->pvalue, b->pvalue);
    if (a->stat_kind == 2 || a->stat_kind == 3)
        c = -c;
    if (c)
        return c;
    if ((c = -cmp_real(a->stat, b->stat)))
        return c;
    return a->predictor < b->predictor ? -1 : a->predictor > b->predictor ? 1 : 0;
}

namespace {

// The searches of one node in a shared job: its predictors in order,
// the splits found for each, and where its tasks start among the job's.
struct node_search {
    qzt *node;
    std::vector<int32_t> preds;
    std::vector<qz_split *> splits;
    size_t first = 0;
};

// The predictors' searches of nodes with several partitions: each
// predictor of each node is searched on its own by the calling thread or
// one of the counting workers, the tables being only read, and the splits
// found are kept in predictor order, so that the candidates are those of
// one search after another. The calling thread passes each predictor's
// status and messages on in node and predictor order once it is done,
// calls done(i) once every search of nodes[i] is passed on, yields
// meanwhile, and a cancel stops the searches not yet begun.
template <class Done>
void search_shared(std::vector<node_search> &nodes, int parts, Done done)
{
    std::vector<std::pair<size_t, size_t>> tasks; // node, predictor
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].first = tasks.size();
        nodes[i].splits.assign(nodes[i].preds.size(), nullptr);
        for (size_t j = 0; j < nodes[i].preds.size(); ++j)
            tasks.emplace_back(i, j);
    }
    size_t n = tasks.size();
    std::vector<search_run> runs(n);
    std::unique_ptr<std::atomic<bool>[]> finished(new std::atomic<bool>[n]);
    for (size_t t = 0; t < n; ++t) {
        finished[t] = false;
        runs[t].shared = true;
    }
    qz_ctx *ctx = nodes.empty() ? nullptr : nodes[0].node->ctx;
    std::atomic<bool> cancel{qz_ctx_has_error(ctx, EINTR) != 0};
    for (search_run &run : runs)
        run.cancel = &cancel;
    size_t told = 0, closed = 0;
    auto close = [&] { // the nodes whose searches are all passed on
        for (; closed < nodes.size() && told >= nodes[closed].first + nodes[closed].preds.size(); ++closed)
            done(closed);
    };
    auto between = [&] {
        close();
        for (; told < n && finished[told].load(std::memory_order_acquire); close()) {
            auto [i, j] = tasks[told];
            qzt *node = nodes[i].node;
            int32_t f = nodes[i].preds[j];
            search_status(node, f);
            if (runs[told].too_many)
                too_many_categories(node, f, runs[told].ncat, runs[told].limit);
            if (runs[told].nomem)
                qz_ctx_push_error(ctx, ENOMEM);
            ++told;
        }
        qz_ctx_yield(ctx);
        if (qz_ctx_has_error(ctx, EINTR))
            cancel = true;
    };
    // The costliest searches (free predictors with many categories) are
    // handed out first, so that none is left to run alone at the end.
    std::vector<size_t> order(n);
    std::vector<long> cost(n, 0);
    for (size_t t = 0; t < n; ++t) {
        order[t] = t;
        auto [i, j] = tasks[t];
        qzt *node = nodes[i].node;
        int32_t f = nodes[i].preds[j];
        const qz_xtab *x = f < node->crosstabs->nf ? node->crosstabs->tabs[f] : nullptr;
        long rows = x ? x->nrows : 0;
        int32_t type = qz_node_info(node)->attrs[f]->pred_type;
        cost[t] = type == TYPE_ORDINAL || type == TYPE_FLOAT ? rows : rows * rows;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cost[a] > cost[b]; });
    qz_share_out(parts, n, [&](int slot, size_t k) {
        size_t t = order[k];
        auto [i, j] = tasks[t];
        if (!cancel.load(std::memory_order_relaxed)) {
            runs[t].may_yield = slot == 0;
            nodes[i].splits[j] = best_split(nodes[i].node, nodes[i].preds[j], runs[t]);
        }
        finished[t].store(true, std::memory_order_release);
    }, between);
    between();
}

// The predictors a node's search tries, in order.
std::vector<int32_t> searched_predictors(const qzt *node, const qzi *info)
{
    std::vector<int32_t> preds;
    int32_t nf = node->data ? std::min(node->data->nf, info->nattrs) : info->nattrs;
    for (int32_t f = 0; f < nf; ++f) {
        const qz_attr *a = info->attrs[f];
        if (!(f == info->target || (info->weight >= 0 && f == info->weight) || !a || (a->attr_flags & 0x11)))
            preds.push_back(f);
    }
    return preds;
}

// The candidate list of a node from the splits its search found (each
// taken): NULL and 0 when cancelled or none qualifies, -1 out of memory.
qz_split **candidates(qzt *node, const std::vector<qz_split *> &found, bool cancelled, int32_t *count)
{
    const qzi *info = qz_node_info(node);
    if (qz_ctx_has_error(node->ctx, EINTR))
        cancelled = true;
    qz_ctx_flush_messages(node->ctx);
    qz_ctx_flush_notes(node->ctx);
    *count = 0;
    if (cancelled) {
        for (qz_split *sp : found)
            qz_split_free(sp);
        return nullptr;
    }
    std::vector<qz_split *> kept;
    for (qz_split *sp : found) {
        if (!sp)
            continue;
        int32_t method = sp->method < 0 ? info->test_method : sp->method;
        if (!sp->map || sp->map->n_out < 2 || (method != 2 && sp->pvalue > info->alpha))
            qz_split_free(sp);
        else
            kept.push_back(sp);
    }
    if (kept.empty())
        return nullptr;
    std::stable_sort(kept.begin(), kept.end(),
                     [](const qz_split *a, const qz_split *b) { return qz_split_compare(a, b) < 0; });
    qz_split **list = static_cast<qz_split **>(std::calloc(kept.size(), sizeof(qz_split *)));
    if (!list) {
        for (qz_split *sp : kept)
            qz_split_free(sp);
        qz_ctx_push_error(node->ctx, ENOMEM);
        *count = -1;
        return nullptr;
    }
    std::copy(kept.begin(), kept.end(), list);
    *count = static_cast<int32_t>(kept.size());
    return list;
}

} // namespace

qz_split **qz_tree_eval(qzt *node, int32_t *count)
{
    if (count)
        *count = -1;
    qzi *info = qz_node_info(node);
    if (!node || !info || !count)
        return nullptr;
    if (!node->crosstabs && qz_node_crunch(node) != 0)
        return nullptr;
    if (!node->crosstabs)
        return nullptr;
    if (info->alpha <= 0.0)
        info->alpha = 0.05;
    std::vector<int32_t> preds = searched_predictors(node, info);
    std::vector<qz_split *> found;
    bool cancelled = false;
    qz_ctx *ctx = node->ctx;
    int parts = qz_share_parts(node->ctx);
    if (parts > 1 && preds.size() > 1) {
        std::vector<node_search> one{node_search{node, preds, {}, 0}};
        search_shared(one, parts, [](size_t) {});
        found = one[0].splits;
    } else {
        for (int32_t f : preds) {
            if (qz_ctx_has_error(ctx, EINTR)) {
                cancelled = true;
                break;
            }
            search_run run;
            if (qz_split *sp = best_split(node, f, run))
                found.push_back(sp);
        }
    }
    return candidates(node, found, cancelled, count);
}

void qz_nodes_eval(qzt **nodes, size_t n, qz_split ***lists, int32_t *counts)
{
    for (size_t i = 0; i < n; ++i) {
        lists[i] = nullptr;
        counts[i] = -1;
    }
    if (n == 0)
        return;
    // Alone, one after another, when the searches are not shared or a node
    // cannot be searched with the others.
    bool together = n > 1;
    for (size_t i = 0; i < n && together; ++i)
        together = nodes[i] && qz_node_info(nodes[i]) && qz_share_parts(nodes[i]->ctx) > 1 &&
                   nodes[i]->ctx == nodes[0]->ctx;
    if (!together) {
        for (size_t i = 0; i < n; ++i)
            lists[i] = qz_tree_eval(nodes[i], &counts[i]);
        return;
    }
    std::vector<qzt *> uncounted;
    for (size_t i = 0; i < n; ++i)
        if (!nodes[i]->crosstabs)
            uncounted.push_back(nodes[i]);
    if (!uncounted.empty())
        qz_nodes_crunch(uncounted.data(), uncounted.size());
    std::vector<node_search> searches;
    std::vector<size_t> at; // of each search among the nodes
    for (size_t i = 0; i < n; ++i) {
        qzi *info = qz_node_info(nodes[i]);
        if (!nodes[i]->crosstabs)
            continue; // -1: its tables cannot be built
        if (info->alpha <= 0.0)
            info->alpha = 0.05;
        searches.push_back(node_search{nodes[i], searched_predictors(nodes[i], info), {}, 0});
        at.push_back(i);
    }
    search_shared(searches, qz_share_parts(nodes[0]->ctx), [&](size_t k) {
        size_t i = at[k];
        lists[i] = candidates(nodes[i], searches[k].splits, false, &counts[i]);
        searches[k].splits.clear();
    });
}
