// Distribution functions and Bonferroni multipliers: the committed reference
// table (tests/data/qz/pvalue_table.txt, made by make_pvalue_table.py with
// SciPy), hand-checked values, the deliberate cut-offs and the multipliers.
#include "qz_stats.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct RefRow {
    std::string kind;
    std::vector<double> args;
    double want;
    std::string line;
};

std::vector<RefRow> load_table()
{
    std::vector<RefRow> rows;
    std::ifstream in(std::string(TEST_DATA_DIR) + "/qz/pvalue_table.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        RefRow r;
        r.line = line;
        ls >> r.kind;
        std::string tok;
        std::vector<double> nums;
        while (ls >> tok)
            nums.push_back(std::strtod(tok.c_str(), nullptr));
        r.want = nums.back();
        nums.pop_back();
        r.args = nums;
        rows.push_back(r);
    }
    return rows;
}

double relative_error(double got, double want)
{
    if (got == want)
        return 0.0;
    return std::fabs(got - want) / std::fabs(want);
}

TEST(PValueTable, MatchesReferenceToRelative1e9)
{
    std::vector<RefRow> rows = load_table();
    ASSERT_GT(rows.size(), 300u) << "reference table missing or short";
    int chi2 = 0, f = 0, beta = 0, lgam = 0;
    for (const RefRow &r : rows) {
        double got;
        if (r.kind == "chi2") {
            got = qz_chi2_pvalue(static_cast<int32_t>(r.args[0]), r.args[1]);
            ++chi2;
        } else if (r.kind == "f") {
            got = qz_f_pvalue(r.args[0], r.args[1], r.args[2]);
            ++f;
        } else if (r.kind == "beta") {
            got = qz_incomplete_beta(r.args[0], r.args[1], r.args[2]);
            ++beta;
        } else if (r.kind == "lgam") {
            // The six-term series is accurate to about 2e-10 absolute.
            got = qz_log_gamma(r.args[0]);
            EXPECT_NEAR(got, r.want, 2e-10 * (1.0 + std::fabs(r.want))) << r.line;
            ++lgam;
            continue;
        } else {
            ADD_FAILURE() << "unknown row " << r.line;
            continue;
        }
        EXPECT_LE(relative_error(got, r.want), 1e-9) << r.line << " got " << got;
    }
    // Every kind of row was seen.
    EXPECT_GT(chi2, 0);
    EXPECT_GT(f, 0);
    EXPECT_GT(beta, 0);
    EXPECT_GT(lgam, 0);
}

TEST(ChiSquare, HandValues)
{
    // Q(x, 2) = exp(-x/2).
    for (double x : {0.5, 1.0, 7.0, 40.0, 300.0})
        EXPECT_NEAR(qz_chi2_pvalue(2, x), std::exp(-x / 2.0), 1e-15 * std::exp(-x / 2.0) + 1e-300);
    EXPECT_NEAR(qz_chi2_pvalue(1, 3.841459), 0.05, 1e-7);
    // Odd degrees of freedom above 3 take the terms g_j = g_(j-1) x / (2j - 1).
    EXPECT_NEAR(qz_chi2_pvalue(5, 2.0), 0.84914503608460956, 1e-9);
    EXPECT_NEAR(qz_chi2_pvalue(7, 9.0), 0.252656046496564, 1e-9);
}

TEST(ChiSquare, DegenerateAndCutOff)
{
    EXPECT_EQ(qz_chi2_pvalue(3, 0.0), 1.0);
    EXPECT_EQ(qz_chi2_pvalue(3, -2.0), 1.0);
    EXPECT_EQ(qz_chi2_pvalue(0, 5.0), 1.0);
    EXPECT_EQ(qz_chi2_pvalue(-1, 5.0), 1.0);
    EXPECT_EQ(qz_chi2_pvalue(3, NAN), 1.0);
    for (int k : {1, 2, 3, 4, 301, 302})
        EXPECT_EQ(qz_chi2_pvalue(k, INFINITY), 0.0) << k;
    EXPECT_EQ(qz_f_pvalue(3, 10, INFINITY), 0.0);
    // Far below the degrees of freedom the tail is taken as exactly 1:
    // (45 - 100) * 55 = -3025 < -3000.
    EXPECT_EQ(qz_chi2_pvalue(100, 45.0), 1.0);
    EXPECT_LT(qz_chi2_pvalue(100, 46.0), 1.0);
}

TEST(ChiSquare, HugeStatisticGivesZeroNotOne)
{
    // The sums of the even and odd series would overflow without scaling.
    for (int k : {190, 191, 60, 61})
        for (double x : {1e5, 1e6, 1e8}) {
            double p = qz_chi2_pvalue(k, x);
            EXPECT_GE(p, 0.0);
            EXPECT_LT(p, 1e-300) << k << " " << x;
        }
    // A large statistic that does not underflow.
    EXPECT_NEAR(qz_chi2_pvalue(180, 1500.0) / 9.923603046478103e-207, 1.0, 1e-9);
}

TEST(ChiSquare, LeavesErrnoAlone)
{
    errno = 0;
    qz_chi2_pvalue(3, 1e6);
    qz_chi2_pvalue(401, 1e6);
    qz_f_pvalue(1, 1e6, 1e6);
    EXPECT_EQ(errno, 0);
}

TEST(FTest, AlwaysTheUpperTail)
{
    // Between 1 and the approximate median the upper tail is returned too.
    EXPECT_NEAR(qz_f_pvalue(1, 100, 0.7), 0.4047786042107625, 1e-9);
    EXPECT_NEAR(qz_f_pvalue(100, 1, 1.5), 0.5838430022580646, 1e-10);
    // Monotone in F on both sides of 1.
    double last = 1.0;
    for (double F = 0.05; F < 20.0; F *= 1.3) {
        double p = qz_f_pvalue(3, 40, F);
        EXPECT_LT(p, last) << F;
        last = p;
    }
}

TEST(FTest, Degenerate)
{
    EXPECT_EQ(qz_f_pvalue(0, 10, 2.0), 1.0);
    EXPECT_EQ(qz_f_pvalue(3, 0, 2.0), 1.0);
    EXPECT_EQ(qz_f_pvalue(3, 10, 0.0), 1.0);
    EXPECT_EQ(qz_f_pvalue(3, 10, -1.0), 1.0);
    EXPECT_EQ(qz_f_pvalue(3, 10, NAN), 1.0);
}

TEST(IncompleteBeta, EdgesAndSymmetry)
{
    EXPECT_EQ(qz_incomplete_beta(2, 3, 0.0), 0.0);
    EXPECT_EQ(qz_incomplete_beta(2, 0, 0.5), 0.0);
    EXPECT_EQ(qz_incomplete_beta(2, 3, 1.0), 1.0);
    EXPECT_EQ(qz_incomplete_beta(0, 3, 0.5), 1.0);
    // I(x; 1, 1) = x; I(x; a, b) = 1 - I(1 - x; b, a).
    EXPECT_NEAR(qz_incomplete_beta(1, 1, 0.3), 0.3, 1e-10);
    for (double x : {0.05, 0.4, 0.77})
        EXPECT_NEAR(qz_incomplete_beta(3.5, 7, x) + qz_incomplete_beta(7, 3.5, 1 - x), 1.0, 1e-12);
}

struct BonfCase {
    int c, r;
    double ordinal, floating, free;
};

TEST(Bonferroni, Multipliers)
{
    static const BonfCase cases[] = {
        // The worked case: 10 categories into 3 groups.
        {10, 3, 36, 92, 9330},
        // One group: nothing was chosen.
        {10, 1, 1, 1, 1},
        {1, 1, 1, 1, 1},
        // As many groups as categories.
        {4, 4, 1, 1 * (4 * 1 - 1) / 3.0, 1},
        // choose(4, 1) = 4; floating 4 (2*4 - 1)/4 = 7; S(5, 2) = 15.
        {5, 2, 4, 7, 15},
        // choose(5, 2) = 10; floating 10 (3*4 - 1)/5 = 22; S(6, 3) = 90.
        {6, 3, 10, 22, 90},
        // Fewer categories than groups: at least 1, never 0.
        {2, 3, 1, 1, 1},
        {0, 2, 1, 1, 1},
        {3, 0, 1, 1, 1},
    };
    for (const BonfCase &k : cases) {
        EXPECT_DOUBLE_EQ(qz_bonf_ordinal(k.c, k.r), k.ordinal) << k.c << "," << k.r;
        EXPECT_DOUBLE_EQ(qz_bonf_float(k.c, k.r), k.floating) << k.c << "," << k.r;
        EXPECT_NEAR(qz_bonf_free(k.c, k.r), k.free, 1e-9 * k.free) << k.c << "," << k.r;
    }
}

TEST(Bonferroni, LargestCaseIsFinite)
{
    // The split test caps categories at 35 and groups at 25.
    for (double m : {qz_bonf_ordinal(35, 25), qz_bonf_float(35, 25), qz_bonf_free(35, 25)}) {
        EXPECT_TRUE(std::isfinite(m));
        EXPECT_GE(m, 1.0);
    }
    // choose(34, 24) = 131128140.
    EXPECT_DOUBLE_EQ(qz_bonf_ordinal(35, 25), 131128140.0);
}

TEST(Bonferroni, Exhaustive)
{
    EXPECT_EQ(qz_bonf_exhaustive(0, 10), 165.0);
    EXPECT_EQ(qz_bonf_exhaustive(1, 10), 45.0);
    EXPECT_EQ(qz_bonf_exhaustive(2, 10), 45.0);
    EXPECT_EQ(qz_bonf_exhaustive(3, 10), 1.0);
    EXPECT_EQ(qz_bonf_exhaustive(5, 10), 1.0);
    // One category gives 0 by the formulas: at least 1.
    EXPECT_EQ(qz_bonf_exhaustive(0, 1), 1.0);
    EXPECT_EQ(qz_bonf_exhaustive(2, 1), 1.0);
}

} // namespace
