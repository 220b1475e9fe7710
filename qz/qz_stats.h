// qz_stats: the engine's statistics: the running weighted mean/variance
// accumulator, the target statistics of a node (qzc), the distribution
// functions behind p-values (chi-square and F upper tails, the regularized
// incomplete beta function, ln Gamma), the Bonferroni multipliers, and the
// split tests (Pearson chi-square, F test, entropy and variance reduction)
// that judge a split or a grouping of a predictor's categories.
//
// The record lifecycle of qzc and its block are declared in qz_rec.h.
#pragma once

#include "qz_decl.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

// 1 when x is finite and |x| is at least the smallest normal double; 0 for
// zero, subnormals, infinities and NaN. The test for a "valid number".
inline int qz_is_normal(double x)
{
    return std::isfinite(x) && std::fabs(x) >= DBL_MIN;
}

// Accumulator. The first value added sets the mean and the weight; later
// values update the mean and the sum of squared deviations (ss) by the
// weighted running formulas. merge adds another accumulator's values.
void qz_acc_clear(qz_acc *acc);
void qz_acc_add(qz_acc *acc, double x, double w);
void qz_acc_merge(qz_acc *acc, const qz_acc *other);
// mean (0 when not valid) and sd = sqrt(ss / (w - 1)) (0 when ss is not
// valid or w <= 1); either output may be NULL.
void qz_stats_mean_sd(const qz_acc *acc, double *mean, double *sd);

// The one place a statistics record's class counts and their total grow:
// adds classes[0..n) to classes first..first+n-1 (those beyond the record
// left out) and *total to the total class (not when total is NULL). A
// continuous record's count grows only through qz_acc_add and qz_acc_merge.
void qz_stats_add_counts(qzc *stats, int32_t first, const qz_class *classes, int32_t n, const qz_class *total);

// Recomputes and returns the modal class: the largest weight among classes
// 0..nclass-1, the highest index on ties; -1 for a continuous record.
int32_t qz_stats_modal(qzc *stats);
// Mean of a continuous record (0 when not valid or not continuous).
double qz_stats_mean(const qzc *stats);

// Cross-tabulation records. A categorical table has nrows rows of ndv + 1
// cells (the last the row total); a continuous one (ndv < 0) one
// accumulator per row, each tagged with tag. Rows start cleared.
qz_crosstabs *qz_crosstabs_alloc(int32_t nf);
// A node's tables in one allocation: for field f a table of rows[f] rows
// (none when rows[f] < 0), of ndv + 1 cells, or accumulators tagged with
// tag when ndv < 0. Its tables are freed with it (qz_crosstabs_free) and
// are not replaced one by one. NULL (errno set) when out of memory or a
// shape is invalid.
qz_crosstabs *qz_crosstabs_alloc_packed(int32_t nf, const int32_t *rows, int32_t ndv, int32_t tag);
qz_xtab *qz_xtab_create(int32_t nrows, int32_t ndv, int32_t tag);
void qz_xtab_free(qz_xtab *tab);
// Adds from's cells (or merges its accumulators) into into, row by row;
// -1 when the shapes differ.
int qz_xtab_merge(qz_xtab *into, const qz_xtab *from);
int qz_crosstabs_merge(qz_crosstabs *into, const qz_crosstabs *from);

// Distribution functions.
// Upper tail Q(x, k) of the chi-square distribution with k degrees of
// freedom; 1 for x <= 0 or k < 1, and 1 when x lies so far below k that
// (x - k)|x - k| < -30 k.
double qz_chi2_pvalue(int32_t df, double x);
// Upper tail P(X > F) of the F distribution with df1 (numerator) and df2
// (denominator) degrees of freedom; 1 for df1 <= 0, df2 <= 0 or F <= 0.
double qz_f_pvalue(double df1, double df2, double F);
// Regularized incomplete beta function I(x; a, b): 0 for x <= 0 or b <= 0,
// 1 for x >= 1 or a <= 0.
double qz_incomplete_beta(double a, double b, double x);
// ln Gamma(x) for x > 0 (a six-term series; absolute error about 2e-10).
double qz_log_gamma(double x);

// Bonferroni multipliers for c categories merged into r groups, by the
// predictor's grouping rule. Each is at least 1.
double qz_bonf_ordinal(int32_t c, int32_t r);
double qz_bonf_float(int32_t c, int32_t r);
double qz_bonf_free(int32_t c, int32_t r);
// The multiplier of an exhaustive search over c categories for a predictor
// type (0 free, 1 floating, 2 ordinal; 1.0 for other types); at least 1.
double qz_bonf_exhaustive(int32_t pred_type, int32_t c);

// Test table of a categorical grouping: (groups + 1) rows (the last the
// total row) of (classes + 1) cells (the last the row total).
struct qz_table {
    int32_t nrows; // groups
    int32_t ncols; // target classes
    qz_class *cells;
};
// Pearson chi-square of a table; *empty_rows and *empty_cols (either may be
// NULL) receive the number of groups and classes whose total weight is 0 or
// not a valid number. 0 when the grand total is 0 or not valid.
double qz_pearson(const qz_table *table, int32_t *empty_rows, int32_t *empty_cols);

// Scratch tables of qz_group_pvalue, kept by the caller between calls
// (start zeroed; they grow when a larger grouping comes along). rows (when
// not NULL): the nrows rows of the predictor's table that the map sends to
// a group, ascending; only they are looked at (the others add nothing).
struct qz_tables {
    qz_class *cells;
    size_t cells_cap;
    qz_acc *accs;
    size_t accs_cap;
    const int32_t *rows;
    int32_t nrows;
};
void qz_tables_free(qz_tables *tables);

// Whether category row i of a predictor's cross-tabulation x at node holds
// records: with a categorical target a nonzero count in a class from the
// target's first shown group on, with a continuous target a nonzero record
// count.
bool qz_category_has_records(const qzt *node, const qz_xtab *x, int32_t i);
// The predictor's categories from its first shown group on that hold
// records at node (what its Bonferroni factor counts); 0 without tables.
int32_t qz_present_categories(const qzt *node, int32_t f);

// Fills a split's test fields from the node's cross-tabulations (built when
// missing). 0, or -1 when the test cannot be made.
int qz_split_pvalue(qzt *node, qz_split *split);
// p-value of the grouping that split's map makes of the predictor's
// categories at node: chi-square for a categorical target, F test for a
// continuous one; 1.0 when no test is possible.
double qz_group_pvalue(qzt *node, const qz_split *split, qz_tables *tables);
