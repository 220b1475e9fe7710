// qz_treetest: the tree test on data. This module owns the test result
// (hit and miss statistics, unusable records, score), the choice and
// sampling of test records (the data set's parts, an outside source read
// directly or through a reservoir kept in a spill file, synthetic records)
// and the resubstitution score. Where a record goes in the tree, the test
// statistics each node keeps, the outside-source reading and the spill file
// belong to other modules.
#include "qz_treetest.h"
#include "qz_rec.h"

#include "import_driver.h"
#include "qz_classify.h"
#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_import.h"
#include "qz_label.h"
#include "qz_random.h"
#include "qz_split.h"
#include "qz_stats.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// What one test run keeps while it reads records.
struct test_run {
    qzt *node;
    qz_ctx *ctx;
    const qzi *info;
    int source;
    // Source of the rows. It is the caller's data set when one was passed, otherwise the tree's
    // own; for an outside source it equals tree_data.
    qzd *data;  // the data set the records are read from
    // The tree's own data set. Target categories are looked up here even when the rows come from
    // another data set, so that class numbers match the tree's target map.
    qzd *tree_data;
    int32_t type;
    int32_t target;
    const qz_map *target_map;
    double mean0; // mean of the starting node (continuous)
    qz_test *result;
    // score figures
    long classified, correct;
    // Squared errors over hits on a continuous target: e0 against the starting node's mean, e1
    // against the mean of the leaf reached. Neither is weighted.
    double e0, e1;
    // Records that were dropped down the tree, hits and misses alike. Unusable records are left
    // out, and this is the figure shown as progress.
    long used;
    // outside source
    bool source_open;
    qz_sampler sampler;
    qz_spill *spill;
    uint32_t kept; // reservoir: records kept in the spill file
};

// Releases whatever the run still holds, however far it got. It relies on test_run starting
// zeroed, and on source_open being cleared when fill_reservoir closes the source early, so the
// source is not closed twice.
void run_free(test_run *run)
{
    if (run->spill)
        qz_spill_close(run->spill);
    run->spill = nullptr;
    qz_sampler_free(&run->sampler);
    if (run->source_open)
        qz_source_close(run->ctx);
    run->source_open = false;
}

bool cancelled(const test_run *run)
{
    // Any error on the context's stack stops the run, so a failure pushed by other code during a
    // yield ends it just as a cancel does.
    return run->ctx && run->ctx->nerrors > 0;
}

// Whether the training sample puts record r in the held-out part.
bool held_out(const qzi *info, long r)
{
    int bit = qz_sample_bit(info->sample, info->sample_bytes, static_cast<uint32_t>(r));
    // The bit's meaning flips with partitioned: under 2 a clear bit marks a held-out record, under
    // any other value a set bit does.
    return info->partitioned == 2 ? !bit : bit != 0;
}

double record_weight(const test_run *run, qzd *data, const qz_row *row)
{
    const qzi *info = run->info;
    int32_t wf = info->weight;
    // No weight field, or a row too short to hold it, makes the record count once.
    if (wf < 0 || wf >= row->nf)
        return 1.0;
    // The sign is dropped, so a stored -2 weighs 2; with weight_kind 1 and a factor of 3 it
    // becomes 6.
    double w = std::fabs(qz_value_real(qz_data_value(data, wf, &row->slots[wf].value)));
    if (info->weight_kind == 1 && info->weight_factor > 0)
        w *= info->weight_factor;
    return w;
}

// One taken record: its target, its walk down the tree, and the figures.
void test_record(test_run *run, qzd *data, const qz_row *row)
{
    qz_test *t = run->result;
    if (run->target < 0 || run->target >= row->nf)
        return;
    const qz_row_slot &slot = row->slots[run->target];
    double w = record_weight(run, data, row);
    qz_value value{};
    double y = 0.0;
    int32_t g = -1;
    if (run->type == T_CONT) {
        const qz_value *v = qz_data_value(data, run->target, &slot.value);
        // A missing value is turned into NaN, so one check rejects both missing values and stored
        // NaNs.
        y = v && v->type != V_NONE ? qz_value_real(v) : NAN;
        if (std::isnan(y)) {
            ++t->unusable;
            return;
        }
        value.type = V_DOUBLE;
        value.payload.d = y;
    } else {
        // A slot may already hold a category index; otherwise the index is looked up through the
        // tree's data set. A negative result is rejected below as unusable.
        int32_t index = slot.value.type == V_INDEX
                            ? slot.value.payload.i
                            : qz_data_category_index(run->tree_data, run->target, &slot);
        value.type = V_INDEX;
        value.payload.i = index;
        // The map rewrites value in place from data category to tree class. The range check
        // matters because g then selects a class in statistics created with exactly nclass
        // classes. Without a target map every record ends up unusable.
        if (index < 0 || !run->target_map || !qz_map_apply(run->target_map, &value) ||
            value.type != V_INDEX || value.payload.i < 0 || value.payload.i >= t->hit_stats->nclass) {
            ++t->unusable;
            return;
        }
        g = value.payload.i;
    }
    qzt *leaf = qz_tree_drop_record(run->node, row, &value, w, 1);
    // A record that reaches no leaf, or a leaf without statistics, is a miss. It goes into
    // miss_stats and counts in used, but does not affect the score.
    bool hit = leaf && leaf->stats;
    qzc *into = hit ? t->hit_stats : t->miss_stats;
    if (run->type == T_CONT) {
        qz_acc_add(&into->acc, y, w);
    } else {
        const qz_class one{1, w};
        qz_stats_add_counts(into, g, &one, 1, &one);
    }
    if (hit) {
        if (run->type == T_CONT) {
            // With a starting mean of 10, a leaf mean of 13 and y = 14, e0 grows by 16 and e1 by
            // 1; for this record alone the score would be 1/16.
            double d0 = y - run->mean0;
            double d1 = y - qz_stats_mean(leaf->stats);
            run->e0 += d0 * d0;
            run->e1 += d1 * d1;
        } else {
            run->classified++;
            if (g == leaf->stats->modal)
                run->correct++;
        }
    }
    run->used++;
}

// Every 50 records: the host's turn, progress, and the cancel check.
bool checkpoint(test_run *run, long o, int message, long a, long b)
{
    // Zero passes this test too, so progress is reported and a pending error noticed before the
    // first record is read.
    if (o % 50 != 0)
        return true;
    qz_ctx_yield(run->ctx);
    if (message == 9)
        qz_ctx_status(run->ctx, 9, a, b);
    else
        qz_ctx_status(run->ctx, 10, a);
    return !cancelled(run);
}

// Reservoir sampling of a source of unknown length: the records kept go to
// the spill file, their positions into the sampler's slots.
bool fill_reservoir(test_run *run)
{
    qz_row *layout = qz_data_row(run->tree_data);
    run->spill = layout ? qz_spill_create(layout) : nullptr;
    if (!run->spill) {
        qz_ctx_push_error(run->ctx, errno > 0 ? errno : ENOMEM);
        return false;
    }
    // Until the reservoir is full the first progress figure follows the number of records read;
    // after that it stays at capacity while the second keeps counting.
    long wanted = static_cast<long>(run->sampler.capacity);
    for (long m = 0;; ++m) {
        if (!checkpoint(run, m, 9, m < wanted ? m : wanted, m))
            return false;
        qz_row *row = qz_source_read(run->ctx);
        if (!row)
            break;
        int64_t slot = -1;
        int decision = qz_sampler_next(&run->sampler, &slot);
        if (decision == QZ_SAMPLE_NOMEM) {
            qz_ctx_push_error(run->ctx, ENOMEM);
            return false;
        }
        if (decision != QZ_SAMPLE_TAKE || slot < 0)
            continue;
        // The position must be taken before the write, since it is where this record will start.
        // When a later record takes over a slot, the old position is overwritten and the earlier
        // record stays in the spill file unreferenced.
        long pos = qz_spill_tell(run->spill);
        if (pos < 0 || qz_spill_write(run->spill, row) != 0) {
            qz_ctx_push_error(run->ctx, errno > 0 ? errno : EIO);
            return false;
        }
        run->sampler.slots[slot] = pos;
    }
    // The source has been read to its end, so it is closed before testing starts; from here on the
    // records come from the spill file.
    qz_source_close(run->ctx);
    run->source_open = false;
    run->kept = qz_sampler_sort_slots(&run->sampler);
    return true;
}

// The next record of the outside source that the sampling takes, or NULL.
qz_row *next_source_record(test_run *run, long o)
{
    if (run->spill) {
        // In reservoir mode o indexes the sorted slots, so it must advance by exactly one per
        // call, as run_records does. Without a spill file o is ignored and the source is simply
        // read onward.
        if (o >= static_cast<long>(run->kept))
            return nullptr;
        if (qz_spill_seek(run->spill, static_cast<long>(run->sampler.slots[o])) != 0)
            return nullptr;
        return qz_spill_read(run->spill);
    }
    for (;;) {
        // Once the selection is complete or the expected records are used up, the rest of the
        // source need not be read.
        if (run->sampler.mode == QZ_SAMPLE_SELECT &&
            (run->sampler.remaining == 0 || run->sampler.wanted == 0))
            return nullptr;
        qz_row *row = qz_source_read(run->ctx);
        if (!row)
            return nullptr;
        int decision = qz_sampler_next(&run->sampler, nullptr);
        if (decision == QZ_SAMPLE_END)
            return nullptr;
        if (decision == QZ_SAMPLE_TAKE)
            return row;
    }
}

// Main loop over the source's records.
bool run_records(test_run *run)
{
    for (long o = 0;; ++o) {
        if (!checkpoint(run, o, 10, run->used, 0))
            return false;
        qz_row *row = nullptr;
        qzd *from = run->data;
        switch (run->source) {
        case QZ_TEST_HELD_OUT:
        case QZ_TEST_TRAINING:
        case QZ_TEST_ALL:
            if (o >= run->data->nrec || !(row = qz_data_read(run->data, o)))
                return true;
            // Skipped records still advance o, because o is the record number that the sample bits
            // are indexed by. They also pass through checkpoint, so long skipped stretches can be
            // cancelled.
            if (run->source == QZ_TEST_HELD_OUT && !held_out(run->info, o))
                continue;
            // On an unpartitioned tree every record counts as training data, and the sample bits
            // are not consulted.
            if (run->source == QZ_TEST_TRAINING && run->info->partitioned != 0 &&
                held_out(run->info, o))
                continue;
            break;
        case QZ_TEST_RANDOM:
        case QZ_TEST_RANDOM_FREQ:
            // Synthetic rows have no natural end, so as many are drawn as the data set has
            // records.
            if (o >= run->data->nrec || !(row = qz_data_random_row(run->data, run->source)))
                return true;
            break;
        default: // QZ_TEST_SOURCE
            // request_valid limits the source range, so only QZ_TEST_SOURCE gets here. A newly
            // added source needs its own case, or it would be read as an outside one.
            from = run->tree_data;
            if (!(row = next_source_record(run, o)))
                return true;
            break;
        }
        test_record(run, from, row);
    }
}

void test_score(test_run *run)
{
    qz_test *t = run->result;
    if (run->type == T_DISC) {
        // The share of hits whose class is the leaf's modal class: 8 correct of 10 classified
        // gives 0.8, and no hits give 0. Here higher is better, whereas the continuous score below
        // is an error ratio where lower is better.
        t->score = run->classified > 0 ? static_cast<double>(run->correct) / run->classified : 0.0;
        qz_stats_modal(t->hit_stats);
        qz_stats_modal(t->miss_stats);
    } else if (run->type == T_CONT) {
        // A zero e1 is let through on its own because zero is not a normal number; it means a
        // perfect fit and scores 0. An unusable e0 or e1 gives 1.0, the value for no improvement
        // over the starting mean.
        if (run->e0 > 0 && qz_is_normal(run->e0) && (run->e1 == 0 || qz_is_normal(run->e1)))
            t->score = run->e1 / run->e0;
        else
            t->score = 1.0;
    }
}

// Refuses requests that cannot be run; EINVAL on the error stack.
bool request_valid(qzt *node, int source, qzd *data, const import_ops *ops)
{
    const qzi *info = qz_node_info(node);
    bool ok = info && node->stats && source >= QZ_TEST_HELD_OUT && source <= QZ_TEST_RANDOM_FREQ;
    // An outside source excludes a caller's data set and needs the tree's own, which supplies the
    // row layout. The other sources need one of the two.
    if (ok && source == QZ_TEST_SOURCE)
        ok = !data && ops && ops->fields && ops->next && ops->close && node->data;
    else if (ok)
        ok = data || node->data;
    if (ok && source == QZ_TEST_HELD_OUT)
        ok = info->partitioned != 0 && info->sample;
    if (!ok)
        qz_ctx_push_error(node->ctx, EINVAL);
    return ok;
}

} // namespace

qz_test *qz_tree_test(qzt *node, int source, qzd *data, const sample_spec *sampling,
                      const import_ops *ops, void *driver)
{
    if (!node || !request_valid(node, source, data, ops))
        return nullptr;
    // Zeroing matters: run_free tests these pointers and flags whichever step failed.
    test_run run{};
    run.node = node;
    run.ctx = node->ctx;
    run.info = qz_node_info(node);
    run.source = source;
    run.tree_data = node->data;
    run.data = source == QZ_TEST_SOURCE ? node->data : (data ? data : node->data);
    run.type = qz_tree_type(node);
    run.target = run.info->target;

    qz_test *t = static_cast<qz_test *>(std::calloc(1, sizeof(qz_test)));
    if (t) {
        // Borrowed from the node and not released by qz_test_free, so the result must not be used
        // after the node's statistics are gone.
        t->stats = node->stats;
        if (run.type == T_DISC) {
            run.target_map = qz_field_tree_map(node, run.target);
            int32_t nclass = run.target_map ? run.target_map->n_out : 0;
            t->hit_stats = qz_stats_create_disc(nclass);
            t->miss_stats = qz_stats_create_disc(nclass);
        } else {
            t->hit_stats = qz_stats_create_cont(run.info->weight_kind);
            t->miss_stats = qz_stats_create_cont(run.info->weight_kind);
            run.mean0 = qz_stats_mean(node->stats);
        }
    }
    if (!t || !t->hit_stats || !t->miss_stats) {
        qz_ctx_push_error(run.ctx, ENOMEM);
        qz_test_free(t);
        return nullptr;
    }
    run.result = t;
    if (run.type == T_NONE)
        return t; // nothing to measure: score 0

    bool ok = true;
    if (source == QZ_TEST_SOURCE) {
        ok = qz_source_open(run.ctx, ops, node->data, driver) != nullptr;
        // An error is pushed only if the failed open left none on the stack, so one failure is not
        // reported twice.
        if (!ok && !cancelled(&run))
            qz_ctx_push_error(run.ctx, errno > 0 ? errno : EIO);
        run.source_open = ok;
        if (ok) {
            long n = qz_source_count(run.ctx);
            // An unknown or empty count is passed on as 0, and a count above the 32-bit range is
            // capped at its maximum.
            uint32_t count = n > 0 ? (n > static_cast<long>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(n)) : 0;
            int err = qz_sampler_init(&run.sampler, sampling ? sampling->mode : SAMPLE_NONE,
                                      sampling ? sampling->count : 0, sampling ? sampling->fraction : 0.0,
                                      count);
            if (err != 0) {
                qz_ctx_push_error(run.ctx, err);
                ok = false;
            }
        }
        if (ok && run.sampler.mode == QZ_SAMPLE_RESERVOIR)
            ok = fill_reservoir(&run);
    }
    if (ok)
        ok = run_records(&run);
    run_free(&run);
    if (!ok) {
        qz_test_free(t);
        return nullptr;
    }
    // The loop reports only every 50 records; with 120 usable ones its last report says 100, and
    // this one gives the final 120.
    qz_ctx_status(run.ctx, 10, run.used);
    if (run.tree_data) {
        // Predictor categories are unloaded after the run; the target and weight fields keep
        // theirs.
        for (int32_t f = 0; f < run.tree_data->nf; ++f)
            if (f != run.target && f != run.info->weight)
                qz_data_unload_categories(node, f);
    }
    test_score(&run);
    return t;
}

void qz_tree_test_free(qzt *node)
{
    qz_tree_walk(node, [](qzt *n) {
        qz_stats_free(n->test_stats);
        // Cleared so that a second call, or a later test, does not meet a freed pointer.
        n->test_stats = nullptr;
    });
}

void qz_test_free(qz_test *test)
{
    if (!test)
        return;
    // Also called on a half-built result when one of the two statistics could not be created. The
    // stats member is left alone because it belongs to the node.
    qz_stats_free(test->hit_stats);
    qz_stats_free(test->miss_stats);
    std::free(test);
}

namespace {

void score_leaf(qzt *node, int32_t type, double *num, double *den);

// Sums over the leaves reached through the current splits, in pre-order.
void score_leaves(qzt *top, int32_t type, double *num, double *den)
{
    // An explicit stack keeps deep trees from using up the call stack.
    std::vector<qzt *> stack;
    if (top)
        stack.push_back(top);
    while (!stack.empty()) {
        qzt *node = stack.back();
        stack.pop_back();
        const qz_split *sp = node->nsplits > 0 && node->cur_split >= 0 && node->cur_split < node->nsplits
                                 ? node->splits[node->cur_split]
                                 : nullptr;
        // Only a valid current split with a map is followed; any other node goes to score_leaf.
        if (sp && sp->map) {
            qz_node_push_children(node, stack, true);
            continue;
        }
        score_leaf(node, type, num, den);
    }
}

// Adds one leaf's share.
void score_leaf(qzt *node, int32_t type, double *num, double *den)
{
    // A node that has splits but no usable current one adds nothing, so only nodes without splits
    // contribute.
    if (node->nsplits > 0 || !node->stats)
        return;
    if (type == T_DISC) {
        qzc *st = node->stats;
        if (st->nclass <= 0)
            return;
        // The entry after the last class, cls[nclass], supplies the denominator. Each weight is
        // truncated per leaf before summing: leaves of 7.9 out of 10.2 and 4.5 out of 5.5 give
        // 11/15, about 0.73.
        int32_t modal = qz_stats_modal(st);
        *num += std::trunc(st->cls[modal].weight);
        *den += std::trunc(st->cls[st->nclass].weight);
    } else {
        *num += node->stats->acc.ss;
    }
}

} // namespace

double qz_node_test_score(qzt *node)
{
    if (!node || !node->stats)
        return 0.0;
    int32_t type = qz_tree_type(node);
    double num = 0.0, den = 0.0;
    if (type == T_DISC) {
        score_leaves(node, type, &num, &den);
        return den != 0.0 ? num / den : 0.0;
    }
    if (type == T_CONT) {
        double own = node->stats->acc.ss;
        // Written as a negation so that NaN is rejected along with zero and negative values,
        // before it can become the divisor.
        if (!(own > 0.0))
            return 0.0;
        score_leaves(node, type, &num, &den);
        // With 200 at the node and leaves of 30 and 20 the result is 0.25. A node without splits
        // is its own only leaf and gives 1. den stays unused for continuous targets.
        return num / own;
    }
    return 0.0;
}
