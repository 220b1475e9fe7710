// qz_crunch: the cross-tabulations of a node ("crunching"): table
// allocation on the fields' tree maps, one counting pass over the data set
// (weights as frequencies, the training sample, only the records that reach
// the node), the partitioned driver that counts stride partitions on data-set
// copies and merges them, and the node's tables' release. The table records
// and their merge belong to qz_stats; record access to qz_data.
#include "qz_crunch.h"
#include "qz_rec.h"

#include "qz_classify.h"
#include "qz_count.h"
#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_inst.h"
#include "qz_label.h"
#include "qz_random.h"
#include "qz_scratch.h"
#include "qz_stats.h"

#include "massert.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <vector>

// The assertion raised for a training-sample mode other than 1 and 2.
static const bool FALSE = false;

void qz_node_crosstabs_free(qzt *node)
{
    if (!node)
        return;
    qz_crosstabs_free(node->crosstabs);
    node->crosstabs = nullptr;
}

static qz_attr *attr_of(qzi *info, int32_t f)
{
    return info && f >= 0 && f < info->nattrs ? info->attrs[f] : nullptr;
}

// A field has a table when the data set has it and, unless it is the
// target, its attribute flags have neither bit 0 nor bit 4.
static bool tabled(const qzd *data, qzi *info, int32_t f)
{
    const qz_attr *a = attr_of(info, f);
    return data->fields[f] && a && (f == info->target || !(a->attr_flags & 0x11));
}

// Target groups: the target's tree-map group count for a categorical
// target, -1 for a continuous one, 0 without target (tables then hold
// only row totals).
static int32_t target_cells(const qzt *node)
{
    int32_t type = qz_tree_type(node);
    if (type == T_CONT)
        return -1;
    if (type == T_NONE)
        return 0;
    const qz_map *m = qz_field_tree_map(node, qz_node_info(node)->target);
    return m ? m->n_out : 0;
}

// The node's tables, in one allocation (a node's count asks for no more).
static qz_crosstabs *tables_make(qzt *node)
{
    qzi *info = qz_node_info(node);
    qzd *data = node->data;
    int32_t ndv = target_cells(node);
    if (ndv >= 0 && qz_tree_type(node) == T_DISC)
        info->target_groups = ndv;
    struct shapes {
        std::vector<int32_t> rows;
    };
    std::vector<int32_t> &rows = qz_thread_scratch<shapes>().rows; // kept for the next node
    rows.assign(static_cast<size_t>(std::max(data->nf, 0)), -1);
    for (int32_t f = 0; f < data->nf; ++f) {
        if (!tabled(data, info, f))
            continue;
        const qz_map *map = qz_field_tree_map(node, f);
        if (!map)
            continue;
        if (map->n_out < 0)
            return nullptr;
        rows[static_cast<size_t>(f)] = map->n_out;
    }
    qz_crosstabs *x = qz_crosstabs_alloc_packed(data->nf, rows.data(), ndv, info->weight_kind);
    if (!x)
        return nullptr;
    for (int32_t f = 0; f < data->nf; ++f) {
        if (rows[static_cast<size_t>(f)] < 0)
            continue;
        qz_attr *a = info->attrs[f];
        a->ngroups = rows[static_cast<size_t>(f)];
        if (!node->parent)
            a->first_group = data->nrec > 0 ? -1 : 1;
    }
    return x;
}

static void tables_free(qzt *, qz_crosstabs *tabs)
{
    qz_crosstabs_free(tabs);
}

static int tables_merge(qzt *, qz_crosstabs *into, const qz_crosstabs *from)
{
    return qz_crosstabs_merge(into, from);
}

// What the counting loop needs of one tabled field.
struct tabled_field {
    int32_t f;
    const qz_map *map;
    qz_xtab *tab;
    qz_attr *attr;
};

double qz_weight_of(qzd *data, const qzi *info, const qz_value *raw)
{
    int32_t w = info->weight;
    if (w < 0 || w >= data->nf)
        return 1.0;
    // A weight that is not a number (a missing value) counts the record
    // with no weight rather than spoiling every sum it enters.
    const qz_value *v = qz_data_value(data, w, raw);
    double x = v ? std::fabs(qz_value_real(v)) : NAN;
    if (std::isnan(x))
        return 0.0;
    if (info->weight_kind == 1 && info->weight_factor > 0.0)
        x *= info->weight_factor;
    return x;
}

double qz_target_real_of(qzd *data, int32_t t, const qz_value *raw)
{
    if (raw->type == V_NONE || (raw->type == V_INDEX && raw->payload.i == 0))
        return NAN;
    const qz_value *v = qz_data_value(data, t, raw);
    return v ? qz_value_real(v) : NAN;
}

// The record's weight: |value| of the weight field, times the factor for a
// weight of kind 1; 1 without a weight field.
static double record_weight(qzd *data, const qzi *info, const qz_row *row)
{
    int32_t w = info->weight;
    if (w < 0 || w >= row->nf)
        return 1.0;
    return qz_weight_of(data, info, &row->slots[w].value);
}

int qz_tree_left_out(qzt *tree, qz_left_out *out)
{
    *out = qz_left_out{};
    const qzi *info = qz_node_info(tree);
    qzd *d = tree ? tree->data : nullptr;
    if (info == nullptr || d == nullptr)
        return -1;
    out->records = d->nrec;
    const int32_t t = info->target;
    const bool targeted = t >= 0 && t < d->nf;
    const bool weighted = info->weight >= 0 && info->weight < d->nf;
    if (!targeted && !weighted)
        return 0;
    for (long r = 0; r < d->nrec; r++) {
        const qz_row *row = qz_data_read(d, r);
        if (row == nullptr)
            return -1;
        const qz_value &y = row->slots[t >= 0 ? t : 0].value;
        if (targeted && (y.type == V_NONE || (y.type == V_INDEX && y.payload.i == 0)))
            out->no_target++;
        else if (weighted && record_weight(d, info, row) == 0.0)
            out->no_weight++;
    }
    return 0;
}

// The real target value of a record (NaN when missing).
static double target_real(qzd *data, int32_t t, const qz_row *row)
{
    return qz_target_real_of(data, t, &row->slots[t].value);
}

static int tables_count(qz_crunch_job *job)
{
    qzt *node = job->node;
    qzd *data = job->data;
    qzi *info = qz_node_info(node);
    qz_ctx *ctx = node->ctx;
    int32_t type = qz_tree_type(node);
    int32_t t = info->target;
    int32_t ndv = target_cells(node);
    const qz_map *tmap = type == T_NONE ? nullptr : qz_field_tree_map(node, t);
    std::vector<tabled_field> fields;
    for (int32_t f = 0; f < job->tabs->nf; ++f)
        if (job->tabs->tabs[f])
            fields.push_back({f, qz_field_tree_map(node, f), job->tabs->tabs[f], info->attrs[f]});
    long nrec = data->nrec;
    long step = nrec / 10;
    long check = job->first;
    job->seen = 0;
    for (long rec = job->first; rec < nrec; rec += job->stride) {
        if (rec >= check) {
            if (rec != 0)
                qz_ctx_status(ctx, 17, static_cast<int>(rec * 100 / nrec));
            qz_ctx_yield(ctx);
            if (ctx && ctx->nerrors > 0)
                return -1;
            check = step >= 2 ? rec + step : LONG_MAX;
        }
        if (info->sample && info->partitioned) {
            int held = qz_sample_bit(info->sample, info->sample_bytes, static_cast<uint32_t>(rec));
            if (info->partitioned == 1) {
                if (held)
                    continue;
            } else if (info->partitioned == 2) {
                if (!held)
                    continue;
            } else {
                MASSERT(FALSE);
            }
        }
        errno = 0;
        const qz_row *row = qz_data_read(data, rec);
        if (!row) {
            // Tables of part of the records would pass for the node's.
            qz_ctx_push_error(ctx, errno != 0 ? errno : EIO);
            return -1;
        }
        double w = record_weight(data, info, row);
        if (!qz_node_holds_record(node, data, row))
            continue;
        ++job->seen;
        int32_t vdv = 0;
        double y = 0.0;
        if (type == T_CONT) {
            y = target_real(data, t, row);
            if (std::isnan(y))
                continue;
        } else if (type == T_DISC) {
            vdv = qz_field_group(data, t, tmap, &row->slots[t].value);
            if (vdv < 0)
                continue;
            if (!MASSERT(vdv >= 0 && vdv < ndv))
                continue;
        }
        for (const tabled_field &tf : fields) {
            int32_t viv;
            if (type == T_DISC && tf.f == t)
                viv = vdv;
            else if ((viv = qz_field_group(data, tf.f, tf.map, &row->slots[tf.f].value)) < 0)
                viv = 0;
            if (!MASSERT(viv >= 0 && viv < tf.map->n_out))
                continue;
            if (type == T_CONT) {
                qz_acc_add(&tf.tab->accs[viv], y, w);
            } else {
                qz_class *r = tf.tab->cells + static_cast<size_t>(viv) * tf.tab->ncells;
                if (vdv != ndv) { // without target only the total cell
                    r[vdv].count += 1;
                    r[vdv].weight += w;
                }
                r[ndv].count += 1;
                r[ndv].weight += w;
            }
            if (tf.attr->first_group != 0)
                tf.attr->first_group = qz_attr_first_group_for(tf.attr, viv);
        }
    }
    return 0;
}

static void *job_main(void *arg)
{
    qz_crunch_job *job = static_cast<qz_crunch_job *>(arg);
    job->status = job->count(job);
    return nullptr;
}

qz_crosstabs *qz_partitioned_run(qzt *node, qz_tables_make_fn make, qz_tables_free_fn free_tables,
                                 qz_tables_count_fn count, qz_tables_merge_fn merge)
{
    if (!node || !node->data || !make || !free_tables || !count || !merge)
        return nullptr;
    qz_ctx *ctx = node->ctx;
    int parts = ctx ? ctx->partitions : 0;
    qz_node_set_count(node, 0);
    if (parts <= 1 || !node->data->view) {
        qz_crunch_job job{};
        job.node = node;
        job.data = node->data;
        job.stride = 1;
        if (!(job.tabs = make(node))) {
            qz_ctx_push_error(ctx, ENOMEM);
            return nullptr;
        }
        if (count(&job) != 0) {
            free_tables(node, job.tabs);
            return nullptr;
        }
        qz_node_set_count(node, job.seen);
        qz_ctx_status(ctx, 17, 100);
        return job.tabs;
    }
    std::vector<qz_crunch_job> jobs(static_cast<size_t>(parts));
    bool ok = true;
    for (int j = 0; j < parts; ++j) {
        qz_crunch_job &job = jobs[static_cast<size_t>(j)];
        job.node = node;
        job.first = j;
        job.stride = parts;
        job.count = count;
        job.status = -1;
        if (!(job.data = qz_data_copy(node->data)) || !(job.tabs = make(node))) {
            qz_ctx_push_error(ctx, ENOMEM);
            ok = false;
            break;
        }
    }
    if (ok) {
        // Each job runs on a worker when one can be started, else here.
        std::vector<char> started(jobs.size(), 0);
        for (size_t j = 0; j < jobs.size(); ++j) {
            if (kthread_create(&jobs[j].worker, nullptr, job_main, &jobs[j]) == 0)
                started[j] = 1;
            else
                jobs[j].status = count(&jobs[j]);
        }
        for (size_t j = 0; j < jobs.size(); ++j)
            if (started[j])
                kthread_join(jobs[j].worker, nullptr);
        for (const qz_crunch_job &job : jobs)
            ok = ok && job.status == 0;
        ok = ok && !(ctx && ctx->nerrors > 0);
    }
    qz_crosstabs *result = nullptr;
    long seen = 0;
    if (ok) {
        for (size_t j = 1; j < jobs.size() && ok; ++j)
            ok = merge(node, jobs[0].tabs, jobs[j].tabs) == 0;
        for (const qz_crunch_job &job : jobs)
            seen += job.seen;
    }
    if (ok) {
        result = jobs[0].tabs;
        jobs[0].tabs = nullptr;
        qz_node_set_count(node, seen);
    }
    for (qz_crunch_job &job : jobs) {
        if (job.tabs)
            free_tables(node, job.tabs);
        qz_data_copy_free(job.data);
    }
    return result;
}

// A node's tables counted alone: the fast count where it applies (its
// siblings' counted ahead with it when asked), else the partitioned run;
// NULL when they could not be counted.
static qz_crosstabs *count_alone(qzt *node, bool ahead)
{
    qz_crosstabs *tabs = nullptr;
    if ((ahead ? qz_count_node_ahead(node, tables_make, tables_free, &tabs)
               : qz_count_node(node, tables_make, tables_free, &tabs)) != 0)
        return tabs;
    return qz_partitioned_run(node, tables_make, tables_free, tables_count, tables_merge);
}

int qz_node_crunch(qzt *node)
{
    if (!node || !node->data || !qz_node_info(node))
        return -1;
    qz_node_crosstabs_free(node);
    qz_ctx *ctx = node->ctx;
    int token = -1;
    bool progress = ctx && ctx->progress;
    if (progress)
        qz_progress_begin(ctx->handle, "Crunching", &token);
    node->crosstabs = count_alone(node, true);
    if (progress)
        qz_progress_end(ctx->handle, token);
    return node->crosstabs ? 0 : -1;
}

int qz_node_crunch_plain(qzt *node)
{
    if (!node || !node->data || !qz_node_info(node))
        return -1;
    qz_node_crosstabs_free(node);
    node->crosstabs = qz_partitioned_run(node, tables_make, tables_free, tables_count, tables_merge);
    return node->crosstabs ? 0 : -1;
}

int qz_nodes_crunch(qzt **nodes, size_t n)
{
    if (!nodes)
        return n == 0 ? 0 : -1;
    qzt *first = nullptr;
    for (size_t i = 0; i < n; ++i) {
        if (!nodes[i] || !nodes[i]->data || !qz_node_info(nodes[i]))
            return -1;
        qz_node_crosstabs_free(nodes[i]);
        if (!first)
            first = nodes[i];
    }
    if (!first)
        return 0;
    qz_ctx *ctx = first->ctx;
    int token = -1;
    bool progress = ctx && ctx->progress;
    if (progress)
        qz_progress_begin(ctx->handle, "Crunching", &token);
    std::vector<qz_crosstabs *> tabs(n, nullptr);
    std::vector<int> counted(n, 0);
    qz_count_nodes(nodes, n, tables_make, tables_free, tabs.data(), counted.data());
    int rc = 0;
    for (size_t i = 0; i < n; ++i) {
        if (counted[i] < 0) {
            rc = -1;
            continue;
        }
        if (counted[i] == 0)
            tabs[i] = count_alone(nodes[i], false);
        nodes[i]->crosstabs = tabs[i];
        if (!nodes[i]->crosstabs)
            rc = -1;
    }
    if (progress)
        qz_progress_end(ctx->handle, token);
    return rc;
}
