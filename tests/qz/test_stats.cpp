// Accumulator, node statistics records and cross-tabulation records: the
// running mean and variance against a two-pass computation, merging,
// modal classes, valid numbers, table merges and the statistics block.
#include "qz_stats.h"

#include "qz_test_util.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Checks the statistics records against values known another way: a separate two-pass computation,
// sums worked by hand, or tables built by a different route. The sample maker supplies repeatable
// random observations, which go both to the accumulator under test and to the two-pass reference,
// and the results must agree within a relative tolerance. Later tests cover tables, where a
// non-negative class argument gives counted cells and -1 gives accumulators. The tests share no
// state, and records are freed by the test that made them.
struct Obs {
    double x, w;
};

// Weighted mean and sum of squared deviations by two passes.
void two_pass(const std::vector<Obs> &v, double *mean, double *ss, double *w)
{
    // The total weight must be above zero, since the mean divides by it; an empty list would give
    // 0/0. The second pass needs the finished mean, so the loops cannot be joined.
    double sw = 0, sx = 0;
    for (const Obs &o : v) {
        sw += o.w;
        sx += o.w * o.x;
    }
    *mean = sx / sw;
    double s = 0;
    for (const Obs &o : v)
        s += o.w * (o.x - *mean) * (o.x - *mean);
    *ss = s;
    *w = sw;
}

// A fixed seed repeats the same list on a given library. Weighted lists draw a weight after each x
// from the same generator, so their x values can differ from the unweighted list of that seed.
std::vector<Obs> sample(unsigned seed, int n, bool weighted)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> x(50.0, 12.0);
    std::uniform_real_distribution<double> w(0.2, 3.0);
    std::vector<Obs> v;
    for (int i = 0; i < n; ++i)
        v.push_back({x(gen), weighted ? w(gen) : 1.0});
    return v;
}

TEST(Accumulator, EqualsTwoPassMeanAndVariance)
{
    for (bool weighted : {false, true})
        for (int n : {1, 2, 7, 1000}) {
            std::vector<Obs> v = sample(static_cast<unsigned>(n), n, weighted);
            qz_acc acc{};
            qz_acc_clear(&acc);
            for (const Obs &o : v)
                qz_acc_add(&acc, o.x, o.w);
            double mean, ss, w;
            two_pass(v, &mean, &ss, &w);
            // n counts observations whatever they weigh; the sum of weights is kept apart in w.
            EXPECT_EQ(acc.n, n);
            EXPECT_NEAR(acc.w, w, 1e-12 * w);
            EXPECT_NEAR(acc.mean, mean, 1e-12 * std::fabs(mean));
            // The added 1.0 keeps the tolerance above zero when n is 1 and ss is 0.
            EXPECT_NEAR(acc.ss, ss, 1e-9 * (ss + 1.0));
            double m, sd;
            qz_stats_mean_sd(&acc, &m, &sd);
            EXPECT_NEAR(m, mean, 1e-12 * std::fabs(mean));
            // The variance divides by w - 1, so a total weight of 1 or less, or a single
            // observation, must give a deviation of exactly 0 instead of a negative or zero
            // divisor.
            if (w > 1.0 && n > 1)
                EXPECT_NEAR(sd, std::sqrt(ss / (w - 1.0)), 1e-9 * sd);
            else
                EXPECT_EQ(sd, 0.0);
        }
}

TEST(Accumulator, HandValues)
{
    // 2, 4, 6 with weights 1, 1, 2: mean 4.5, ss 1*6.25 + 1*0.25 + 2*2.25 = 11.
    qz_acc acc{};
    // No clear call here: a zero-initialised accumulator must already be a valid empty one. The
    // mean goes 2, 3, 4.5 and ss goes 0, 2, 11 over the three additions.
    qz_acc_add(&acc, 2, 1);
    qz_acc_add(&acc, 4, 1);
    qz_acc_add(&acc, 6, 2);
    EXPECT_DOUBLE_EQ(acc.mean, 4.5);
    EXPECT_DOUBLE_EQ(acc.ss, 11.0);
    EXPECT_DOUBLE_EQ(acc.w, 4.0);
    double sd;
    // The mean is not wanted, so its pointer is null; the deviation must still be written.
    qz_stats_mean_sd(&acc, nullptr, &sd);
    EXPECT_DOUBLE_EQ(sd, std::sqrt(11.0 / 3.0));
}

TEST(Accumulator, MergeEqualsOnePass)
{
    std::vector<Obs> a = sample(11, 300, true), b = sample(12, 41, true);
    qz_acc x{}, y{}, all{};
    for (const Obs &o : a) {
        qz_acc_add(&x, o.x, o.w);
        qz_acc_add(&all, o.x, o.w);
    }
    for (const Obs &o : b) {
        qz_acc_add(&y, o.x, o.w);
        qz_acc_add(&all, o.x, o.w);
    }
    // Adding the two ss values is not enough: the merge must also account for the distance between
    // the two means. y must stay unchanged, as it is merged again below.
    qz_acc_merge(&x, &y);
    EXPECT_EQ(x.n, all.n);
    EXPECT_NEAR(x.w, all.w, 1e-12 * all.w);
    EXPECT_NEAR(x.mean, all.mean, 1e-12 * all.mean);
    EXPECT_NEAR(x.ss, all.ss, 1e-9 * all.ss);
    // Merging into an empty accumulator copies; an empty one changes nothing.
    qz_acc empty{}, copy{};
    qz_acc_merge(&copy, &y);
    EXPECT_EQ(copy.n, y.n);
    EXPECT_DOUBLE_EQ(copy.mean, y.mean);
    EXPECT_DOUBLE_EQ(copy.ss, y.ss);
    qz_acc before = x;
    qz_acc_merge(&x, &empty);
    EXPECT_EQ(x.n, before.n);
    EXPECT_EQ(x.mean, before.mean);
}

TEST(Accumulator, ZeroWeightsLeaveTheMean)
{
    qz_acc acc{};
    // With a total weight of 0 a weighted mean would be 0/0, so the first value is expected to
    // stand as the mean.
    qz_acc_add(&acc, 3.0, 0.0);
    qz_acc_add(&acc, 9.0, 0.0);
    EXPECT_EQ(acc.n, 2);
    EXPECT_EQ(acc.mean, 3.0);
    EXPECT_EQ(acc.ss, 0.0);
    // The first positive weight takes over completely: the mean is 10/2 = 5, with no pull from 3
    // or 9.
    qz_acc_add(&acc, 5.0, 2.0);
    EXPECT_EQ(acc.mean, 5.0);
}

TEST(Stats, ValidNumbers)
{
    EXPECT_EQ(qz_is_normal(1.0), 1);
    EXPECT_EQ(qz_is_normal(-3e300), 1);
    EXPECT_EQ(qz_is_normal(DBL_MIN), 1);
    EXPECT_EQ(qz_is_normal(0.0), 0);
    // A quarter of DBL_MIN is subnormal, so it is refused just as zero is.
    EXPECT_EQ(qz_is_normal(DBL_MIN / 4), 0);
    EXPECT_EQ(qz_is_normal(INFINITY), 0);
    EXPECT_EQ(qz_is_normal(NAN), 0);
}

TEST(Stats, ModalClassHighestIndexWinsTies)
{
    qzc *c = qz_stats_create_disc(4);
    // Four classes need five entries: index 4 holds the total, 2 + 5 + 5 + 1 = 13. It must not
    // compete, or it would always win. Classes 1 and 2 tie at 5, so 2 is expected.
    double w[] = {2.0, 5.0, 5.0, 1.0, 13.0};
    for (int k = 0; k <= 4; ++k)
        c->cls[k].weight = w[k];
    EXPECT_EQ(qz_stats_modal(c), 2);
    EXPECT_EQ(c->modal, 2);
    qz_stats_free(c);
    qzc *cont = qz_stats_create_cont(1);
    qz_acc_add(&cont->acc, 4.0, 1.0);
    qz_acc_add(&cont->acc, 6.0, 1.0);
    // A continuous record has no classes, hence -1.
    EXPECT_EQ(qz_stats_modal(cont), -1);
    EXPECT_DOUBLE_EQ(qz_stats_mean(cont), 5.0);
    qz_stats_free(cont);
}

TEST(Stats, BlockRoundTrip)
{
    qzc *c = qz_stats_create_cont(1);
    qz_acc_add(&c->acc, 1.5, 2.0);
    qz_acc_add(&c->acc, 4.0, 1.0);
    Bytes b = block_bytes(QZ_BLK_STATS, c);
    ASSERT_FALSE(b.empty());
    FILE *fp = file_with(b);
    qz_block_read_fn r = qz_block_reader(fp, QZ_BLK_STATS);
    ASSERT_NE(r, nullptr);
    qzc *back = static_cast<qzc *>(r(fp));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->acc.n, 2);
    // The tag is the argument given at creation and has to survive the round trip along with the
    // sums.
    EXPECT_EQ(back->acc.tag, 1);
    EXPECT_DOUBLE_EQ(back->acc.mean, c->acc.mean);
    EXPECT_DOUBLE_EQ(back->acc.ss, c->acc.ss);
    qz_stats_free(back);
    qz_stats_free(c);
    std::fclose(fp);
}

TEST(CrossTabs, MergeAddsCellsAndAccumulators)
{
    qz_xtab *a = qz_xtab_create(2, 2, 0), *b = qz_xtab_create(2, 2, 0);
    // Two rows of ndv + 1 = 3 cells make 6.
    for (int k = 0; k < 6; ++k) {
        a->cells[k] = {k, 0.5 * k};
        b->cells[k] = {1, 2.0};
    }
    ASSERT_EQ(qz_xtab_merge(a, b), 0);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(a->cells[k].count, k + 1);
        EXPECT_DOUBLE_EQ(a->cells[k].weight, 0.5 * k + 2.0);
    }
    qz_xtab *c = qz_xtab_create(3, 2, 0), *d = qz_xtab_create(2, -1, 1);
    // Tables merge only when their shapes match: c has three rows against two, and d holds
    // accumulators instead of cells.
    EXPECT_EQ(qz_xtab_merge(a, c), -1);
    EXPECT_EQ(qz_xtab_merge(a, d), -1);
    qz_xtab *e = qz_xtab_create(2, -1, 1);
    EXPECT_EQ(d->accs[1].tag, 1);
    qz_acc_add(&d->accs[1], 2.0, 1.0);
    qz_acc_add(&e->accs[1], 4.0, 1.0);
    ASSERT_EQ(qz_xtab_merge(d, e), 0);
    EXPECT_EQ(d->accs[1].n, 2);
    EXPECT_DOUBLE_EQ(d->accs[1].mean, 3.0);
    // Values 2 and 4 lie 1 either side of the mean 3, so ss is 1 + 1 = 2, though both inputs had
    // ss 0.
    EXPECT_DOUBLE_EQ(d->accs[1].ss, 2.0);
    for (qz_xtab *t : {a, b, c, d, e})
        qz_xtab_free(t);
}

// A node's tables in one allocation: the shapes asked for, cells cleared,
// accumulators tagged, merged and freed as tables made one by one.
TEST(CrossTabs, PackedTablesHaveTheShapesAskedFor)
{
    // -1 asks for no table at all and leaves a null slot, while 0 asks for a table without rows.
    const int32_t rows[] = {3, -1, 0, 5};
    for (int32_t ndv : {2, -1}) {
        qz_crosstabs *x = qz_crosstabs_alloc_packed(4, rows, ndv, 7);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->nf, 4);
        EXPECT_EQ(x->tabs[1], nullptr);
        for (int f : {0, 2, 3}) {
            const qz_xtab *t = x->tabs[f];
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->nrows, rows[f]);
            // A table with no rows still has one cleared row of cells behind it, so the loop below
            // may read it.
            size_t n = rows[f] > 0 ? static_cast<size_t>(rows[f]) : 1;
            if (ndv >= 0) {
                EXPECT_EQ(t->ncells, ndv + 1);
                ASSERT_NE(t->cells, nullptr);
                EXPECT_EQ(t->accs, nullptr);
                // Tables packed behind one another must still start their cells on a boundary fit
                // for the double in them.
                EXPECT_EQ(reinterpret_cast<uintptr_t>(t->cells) % alignof(double), 0u);
                for (size_t k = 0; k < n * static_cast<size_t>(t->ncells); ++k)
                    EXPECT_TRUE(t->cells[k].count == 0 && t->cells[k].weight == 0.0);
            } else {
                ASSERT_NE(t->accs, nullptr);
                EXPECT_EQ(t->cells, nullptr);
                for (int32_t i = 0; i < t->nrows; ++i)
                    EXPECT_TRUE(t->accs[i].tag == 7 && t->accs[i].n == 0);
            }
        }
        // the tables do not overlap: every cell written, then read back
        qz_crosstabs *y = qz_crosstabs_alloc(4);
        ASSERT_NE(y, nullptr);
        for (int f : {0, 2, 3}) {
            y->tabs[f] = qz_xtab_create(rows[f], ndv, 7);
            qz_xtab *t = x->tabs[f];
            for (int32_t i = 0; i < t->nrows; ++i) {
                if (ndv >= 0) {
                    // Counts differ across all tables, rows and cells: f 3, i 4, c 2 gives 342,
                    // with weight 4.5. All tables are filled before any is read, so an overlap
                    // would show as a wrong value.
                    for (int32_t c = 0; c < t->ncells; ++c)
                        t->cells[i * t->ncells + c] = {f * 100 + i * 10 + c, 0.5 * (f + i + c)};
                } else {
                    qz_acc_add(&t->accs[i], f * 10.0 + i, 1.0);
                }
            }
        }
        // y starts empty, so after the merge it must hold exactly what was written to x. Slot 1
        // has no table on either side.
        ASSERT_EQ(qz_crosstabs_merge(y, x), 0);
        for (int f : {0, 2, 3})
            for (int32_t i = 0; i < rows[f]; ++i) {
                if (ndv >= 0) {
                    for (int32_t c = 0; c <= ndv; ++c) {
                        EXPECT_EQ(y->tabs[f]->cells[i * (ndv + 1) + c].count, f * 100 + i * 10 + c);
                        EXPECT_DOUBLE_EQ(y->tabs[f]->cells[i * (ndv + 1) + c].weight, 0.5 * (f + i + c));
                    }
                } else {
                    EXPECT_EQ(y->tabs[f]->accs[i].n, 1);
                    EXPECT_DOUBLE_EQ(y->tabs[f]->accs[i].mean, f * 10.0 + i);
                }
            }
        qz_crosstabs_free(y);
        qz_crosstabs_free(x);
    }
    // Zero fields is a valid request and needs no row array; a negative count, or a null array
    // with fields to read, is refused.
    qz_crosstabs *none = qz_crosstabs_alloc_packed(0, nullptr, 2, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->nf, 0);
    qz_crosstabs_free(none);
    EXPECT_EQ(qz_crosstabs_alloc_packed(-1, rows, 2, 0), nullptr);
    EXPECT_EQ(qz_crosstabs_alloc_packed(2, nullptr, 2, 0), nullptr);
}

} // namespace
