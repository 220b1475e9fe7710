// qz_splittest: the tests that judge a split or a grouping of a predictor's
// categories at a node: the split's test table (categorical target) or
// group accumulators (continuous target) built from the node's
// cross-tabulations, the Pearson chi-square, the F test, entropy and
// variance reduction, and the Bonferroni adjustment of a split's p-value.
// The distribution functions are qz_pvalue's; the cross-tabulations are
// built by qz_crunch.
#include "qz_stats.h"
#include "qz_rec.h"

#include "qz_classify.h"
#include "qz_crunch.h"
#include "qz_label.h"

#include "massert.h"

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

static const qz_attr *attr_of(const qzi *info, int32_t f)
{
    return info && f >= 0 && f < info->nattrs ? info->attrs[f] : nullptr;
}

static int32_t first_of(const qzi *info, int32_t f)
{
    const qz_attr *a = attr_of(info, f);
    return a && a->first_group > 0 ? a->first_group : 0;
}

static bool grow_cells(qz_tables *t, size_t n)
{
    if (t->cells_cap >= n)
        return true;
    qz_class *c = static_cast<qz_class *>(std::realloc(t->cells, n * sizeof(qz_class)));
    if (!c)
        return false;
    t->cells = c;
    t->cells_cap = n;
    return true;
}

static bool grow_accs(qz_tables *t, size_t n)
{
    if (t->accs_cap >= n)
        return true;
    qz_acc *a = static_cast<qz_acc *>(std::realloc(t->accs, n * sizeof(qz_acc)));
    if (!a)
        return false;
    t->accs = a;
    t->accs_cap = n;
    return true;
}

void qz_tables_free(qz_tables *tables)
{
    if (!tables)
        return;
    std::free(tables->cells);
    std::free(tables->accs);
    std::memset(tables, 0, sizeof *tables);
}

// The predictor's cross-tabulation at node, or NULL.
static const qz_xtab *predictor_table(const qzt *node, int32_t f)
{
    const qz_crosstabs *x = node->crosstabs;
    if (!x || f < 0 || f >= x->nf)
        return nullptr;
    return x->tabs[f];
}

// Categorical: the split's test table in t->cells. Returns false when
// memory runs out.
static bool build_table(const qzt *node, const qz_split *split, const qz_xtab *x, qz_tables *t,
                        qz_table *table)
{
    const qzi *info = qz_node_info(node);
    int32_t groups = split->map->n_out;
    int32_t ndv = x->ncells - 1;
    int32_t width = ndv + 1;
    size_t n = static_cast<size_t>(groups + 1) * static_cast<size_t>(width);
    if (!grow_cells(t, n))
        return false;
    std::memset(t->cells, 0, n * sizeof(qz_class));
    table->nrows = groups;
    table->ncols = ndv;
    table->cells = t->cells;
    qz_class *total = t->cells + static_cast<size_t>(groups) * width;
    int32_t pfirst = first_of(info, split->predictor);
    int32_t tfirst = first_of(info, info->target);
    // A group map is read directly: the search tests many maps that take
    // only a few of the rows.
    const qz_map *map = split->map;
    const int32_t *area = map->kind == M_GROUPS ? map->index_area : nullptr;
    int32_t looked = t->rows ? t->nrows : x->nrows - pfirst;
    for (int32_t j = 0; j < looked; ++j) {
        int32_t i = t->rows ? t->rows[j] : pfirst + j;
        if (i < pfirst || i >= x->nrows)
            continue;
        int32_t g = area ? (i >= 0 && i < map->n_in ? area[i] : -1) : qz_split_child(split, i);
        if (g < 0 || g >= groups)
            continue;
        const qz_class *row = x->cells + static_cast<size_t>(i) * x->ncells;
        qz_class *out = t->cells + static_cast<size_t>(g) * width;
        for (int32_t c = tfirst; c < ndv; ++c) {
            const qz_class &cell = row[c];
            if (!qz_is_normal(cell.weight))
                continue;
            for (qz_class *to : {&out[c], &out[ndv], &total[c], &total[ndv]}) {
                to->count += cell.count;
                to->weight += cell.weight;
            }
        }
    }
    return true;
}

// Continuous: one accumulator per group in t->accs.
static bool build_accs(const qzt *node, const qz_split *split, const qz_xtab *x, qz_tables *t)
{
    int32_t groups = split->map->n_out;
    if (!grow_accs(t, static_cast<size_t>(groups > 0 ? groups : 1)))
        return false;
    int32_t tag = 0;
    if (const qzi *info = qz_node_info(node))
        tag = info->weight_kind;
    for (int32_t g = 0; g < groups; ++g) {
        qz_acc_clear(&t->accs[g]);
        t->accs[g].tag = tag;
    }
    int32_t pfirst = first_of(qz_node_info(node), split->predictor);
    int32_t looked = t->rows ? t->nrows : x->nrows - pfirst;
    for (int32_t j = 0; j < looked && x->accs; ++j) {
        int32_t i = t->rows ? t->rows[j] : pfirst + j;
        if (i < pfirst || i >= x->nrows)
            continue;
        int32_t g = qz_split_child(split, i);
        if (g >= 0 && g < groups)
            qz_acc_merge(&t->accs[g], &x->accs[i]);
    }
    return true;
}

bool qz_category_has_records(const qzt *node, const qz_xtab *x, int32_t i)
{
    if (!x || i < 0 || i >= x->nrows)
        return false;
    if (qz_tree_type(node) != T_DISC)
        return x->accs && x->accs[i].n != 0;
    if (!x->cells)
        return false;
    const qz_class *row = x->cells + static_cast<size_t>(i) * x->ncells;
    const qzi *info = qz_node_info(node);
    for (int32_t c = info ? first_of(info, info->target) : 0; c < x->ncells - 1; ++c)
        if (row[c].count != 0)
            return true;
    return false;
}

int32_t qz_present_categories(const qzt *node, int32_t f)
{
    const qz_xtab *x = node ? predictor_table(node, f) : nullptr;
    if (!x)
        return 0;
    const qz_map *tmap = qz_field_tree_map(node, f);
    int32_t ncat = tmap && tmap->n_out < x->nrows ? tmap->n_out : x->nrows;
    int32_t n = 0;
    for (int32_t i = first_of(qz_node_info(node), f); i < ncat; ++i)
        if (qz_category_has_records(node, x, i))
            ++n;
    return n;
}

double qz_pearson(const qz_table *table, int32_t *empty_rows, int32_t *empty_cols)
{
    int32_t er = 0, ec = 0;
    double x2 = 0.0;
    if (table && table->cells) {
        int32_t width = table->ncols + 1;
        const qz_class *total = table->cells + static_cast<size_t>(table->nrows) * width;
        double n = total[table->ncols].weight;
        for (int32_t g = 0; g < table->nrows; ++g) {
            double w = table->cells[static_cast<size_t>(g) * width + table->ncols].weight;
            if (!qz_is_normal(w))
                ++er;
        }
        for (int32_t c = 0; c < table->ncols; ++c)
            if (!qz_is_normal(total[c].weight))
                ++ec;
        if (qz_is_normal(n)) {
            for (int32_t g = 0; g < table->nrows; ++g) {
                const qz_class *row = table->cells + static_cast<size_t>(g) * width;
                double rw = row[table->ncols].weight;
                if (!qz_is_normal(rw))
                    continue;
                for (int32_t c = 0; c < table->ncols; ++c) {
                    double cw = total[c].weight;
                    if (!qz_is_normal(cw))
                        continue;
                    double e = rw * cw / n;
                    double d = row[c].weight - e;
                    x2 += d * d / e;
                }
            }
        }
    }
    if (empty_rows)
        *empty_rows = er;
    if (empty_cols)
        *empty_cols = ec;
    return x2;
}

// Results of the F test over the group accumulators.
struct ftest {
    int32_t b;    // groups taking part
    double n;     // total weight of those groups
    double ratio; // BSS / WSS, 0 when not positive
    double wss;   // sum of all groups' ss
    double tss;   // ss of all groups merged
};

static ftest f_groups(const qz_acc *accs, int32_t groups)
{
    ftest r{};
    qz_acc part{}, all{};
    double s = 0.0;
    for (int32_t g = 0; g < groups; ++g) {
        const qz_acc &a = accs[g];
        r.wss += a.ss;
        qz_acc_merge(&all, &a);
        // A group whose values are all equal (ss 0) or whose mean is 0 is
        // still a group of the test: only counts that are not numbers keep
        // a group out.
        if (a.n > 0 && std::isfinite(a.mean) && std::isfinite(a.ss)) {
            s += a.w * a.mean * a.mean;
            qz_acc_merge(&part, &a);
            ++r.b;
        }
    }
    r.tss = all.ss;
    r.n = part.w;
    double bss = s - part.mean * part.mean * part.w;
    if (bss > 0.0) {
        double wss = part.ss - bss;
        r.ratio = wss > 0.0 ? bss / wss : 0.0;
    }
    return r;
}

static void reset_tests(qz_split *s)
{
    s->stat1 = s->stat2 = s->stat = 0.0;
    s->p1 = s->p2 = s->pvalue = s->multiplier = 1.0;
    s->df = s->df_b = s->df1a = s->df1b = s->df2a = s->df2b = 0;
}

// Integer part of a denominator's degrees of freedom (weights can sum
// beyond what the 32-bit field holds).
static int32_t df_int(double x)
{
    return x >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(x);
}

// F statistic and p-value of k groups over n weight: when 1 < k < n.
static bool f_for(const ftest &f, int32_t k, int32_t *den, int32_t *num, double *stat, double *p)
{
    if (!(k > 1 && k < f.n))
        return false;
    *num = k - 1;
    *den = df_int(f.n - k);
    *stat = static_cast<double>(*den) / *num * f.ratio;
    *p = qz_f_pvalue(*num, *den, *stat);
    return true;
}

static int32_t chi2_df(int32_t rows, int32_t cols)
{
    return rows >= 1 ? (rows - 1) * (cols - 1 > 0 ? cols - 1 : 0) : 0;
}

// Entropy reduction (categorical, method 2); false when the table is empty.
static bool entropy_test(const qz_table *t, qz_split *s)
{
    int32_t width = t->ncols + 1;
    const qz_class *total = t->cells + static_cast<size_t>(t->nrows) * width;
    double w_all = total[t->ncols].weight;
    if (!(w_all > 0.0) && !(w_all < 0.0))
        return false;
    auto wlogw = [](double w) { return w > 0.0 ? w * std::log(w) : 0.0; };
    double sum = 0.0;
    for (int32_t c = 0; c < t->ncols; ++c)
        sum += wlogw(total[c].weight);
    double h = std::log(w_all) - sum / w_all;
    double hc = 0.0;
    for (int32_t g = 0; g < t->nrows; ++g) {
        const qz_class *row = t->cells + static_cast<size_t>(g) * width;
        double wg = row[t->ncols].weight;
        if (!(wg > 0.0))
            continue;
        double inner = 0.0;
        for (int32_t c = 0; c < t->ncols; ++c)
            inner += wlogw(row[c].weight);
        hc += wlogw(wg) - inner;
    }
    hc /= w_all;
    s->stat_kind = 2;
    s->stat1 = h / M_LN2;
    s->stat2 = hc / M_LN2;
    s->pvalue = h > 0.0 ? (h - hc) / h * 100.0 : 0.0;
    s->p1 = s->p2 = s->pvalue;
    return true;
}

// Whether a floating predictor's missing category takes part at node (it
// is shown and holds records); without it the predictor groups as an
// ordinal one, and its factor is the ordinal one.
static bool floating_here(const qzt *node, int32_t f)
{
    return first_of(qz_node_info(node), f) == 0 && qz_category_has_records(node, predictor_table(node, f), 0);
}

int qz_split_pvalue(qzt *node, qz_split *split)
{
    if (!node || !split || !split->map)
        return -1;
    const qzi *info = qz_node_info(node);
    int32_t type = qz_tree_type(node);
    reset_tests(split);
    if (type == T_NONE || !info)
        return 0;
    int32_t method = split->method < 0 ? info->test_method : split->method;
    if (method < 0 || method > 2)
        return -1;
    if (!node->crosstabs && qz_node_crunch(node) != 0)
        return -1;
    const qz_xtab *x = predictor_table(node, split->predictor);
    const qz_attr *pattr = attr_of(info, split->predictor);
    if (!x || !pattr || (type == T_DISC && (!x->cells || x->ncells < 1)) || (type == T_CONT && !x->accs))
        return -1;
    qz_tables t{};
    int32_t groups = split->map->n_out;
    // The categories that could have been grouped here: those holding
    // records at the node (a category that no record of the node takes,
    // absent below an earlier split or an empty one kept for an ordinal
    // predictor, adds no way of grouping).
    int32_t a = qz_present_categories(node, split->predictor);
    // Groups of the split that hold records: only they can have been
    // formed from the predictor's categories (a forced split may name
    // groups that no category reaches).
    int32_t filled = groups;
    int rc = 0;
    if (type == T_DISC) {
        qz_table table;
        if (!build_table(node, split, x, &t, &table)) {
            rc = -1;
        } else if (method == 2) {
            if (!entropy_test(&table, split))
                rc = -1;
        } else {
            int32_t er, ec;
            double x2 = qz_pearson(&table, &er, &ec);
            int32_t k = table.ncols - ec;
            filled = groups - er;
            split->stat_kind = 0;
            split->stat1 = split->stat2 = x2;
            split->df1a = chi2_df(groups - er, k);
            split->p1 = split->df1a ? qz_chi2_pvalue(split->df1a, x2) : 1.0;
            split->df2a = a > 0 ? chi2_df(a, k) : 0;
            split->p2 = split->df2a ? qz_chi2_pvalue(split->df2a, x2) : 1.0;
        }
    } else if (!build_accs(node, split, x, &t)) {
        rc = -1;
    } else {
        ftest f = f_groups(t.accs, groups);
        filled = f.b;
        if (method == 2) {
            split->stat_kind = 3;
            split->stat1 = f.wss;
            split->stat2 = f.tss;
            split->pvalue = f.tss > 0.0 ? (1.0 - f.wss / f.tss) * 100.0 : 0.0;
            split->p1 = split->p2 = split->pvalue;
        } else {
            split->stat_kind = 1;
            f_for(f, f.b, &split->df1a, &split->df1b, &split->stat1, &split->p1);
            f_for(f, a, &split->df2a, &split->df2b, &split->stat2, &split->p2);
        }
    }
    qz_tables_free(&t);
    if (rc != 0) {
        reset_tests(split);
        return rc;
    }
    if (method == 2)
        return 0;
    bool second = method == 0 && split->p2 < split->p1;
    split->stat = second ? split->stat2 : split->stat1;
    double p = second ? split->p2 : split->p1;
    split->df = second ? split->df2a : split->df1a;
    split->df_b = second ? split->df2b : split->df1b;
    if (method == 1) {
        split->pvalue = p;
        return 0;
    }
    int32_t c = a < 35 ? a : 35;
    int32_t r = filled < 25 ? filled : 25;
    if (c < r) {
        ++c;
        MASSERT(r <= c);
    }
    double m;
    if (info->exhaustive == 1)
        m = qz_bonf_exhaustive(pattr->pred_type, c);
    else if (pattr->pred_type == 0)
        m = qz_bonf_free(c, r);
    else if (pattr->pred_type == 1 && floating_here(node, split->predictor))
        m = qz_bonf_float(c, r);
    else if (pattr->pred_type == 1)
        m = qz_bonf_ordinal(c, r); // no missing record here: grouped as ordinal
    else if (pattr->pred_type == 2)
        m = qz_bonf_ordinal(c, r);
    else
        m = 1.0;
    split->multiplier = m;
    double adjusted = info->pvalue_factor * m * p;
    split->pvalue = adjusted >= 1.0 ? 1.0 : adjusted;
    return 0;
}

double qz_group_pvalue(qzt *node, const qz_split *split, qz_tables *tables)
{
    if (!node || !split || !split->map || !tables)
        return 1.0;
    int32_t type = qz_tree_type(node);
    const qz_xtab *x = predictor_table(node, split->predictor);
    if (!x)
        return 1.0;
    int32_t groups = split->map->n_out;
    if (type == T_DISC && x->cells && x->ncells >= 1) {
        qz_table table;
        if (!build_table(node, split, x, tables, &table)) {
            qz_tables_free(tables);
            return 1.0;
        }
        int32_t er, ec;
        double x2 = qz_pearson(&table, &er, &ec);
        int32_t df = (groups - er - 1) * (table.ncols - ec - 1);
        return df > 0 ? qz_chi2_pvalue(df, x2) : 1.0;
    }
    if (type == T_CONT && x->accs) {
        if (!build_accs(node, split, x, tables)) {
            qz_tables_free(tables);
            return 1.0;
        }
        ftest f = f_groups(tables->accs, groups);
        if (!(f.b > 1 && f.b < f.n))
            return 1.0;
        double F = (f.n - f.b) / (f.b - 1) * f.ratio;
        return qz_f_pvalue(f.b - 1, df_int(f.n - f.b), F);
    }
    return 1.0;
}
