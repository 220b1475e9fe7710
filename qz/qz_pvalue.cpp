// qz_pvalue: the distribution functions that turn test statistics into
// p-values (chi-square and F upper tails, the regularized incomplete beta
// function, ln Gamma) and the Bonferroni multipliers that adjust a split's
// p-value for the number of ways its groups could have been formed. The
// tests that produce the statistics live in qz_splittest.
#include "qz_stats.h"
#include "qz_rec.h"

#include <array>
#include <cerrno>
#include <cfloat>
#include <cmath>

static const double EPS = 0x1p-52;

// Running sums of the series below can exceed the double range for a huge
// statistic; they are then scaled down by this factor and the scale kept
// as a logarithm.
static const double SUM_LIMIT = 0x1p900;
static const double SUM_SCALE = 0x1p-900;
static const double LN_SUM_SCALE = 900.0 * 0.69314718055994530942;

double qz_log_gamma(double x)
{
    double y = x - 1.0;
    double s = 1.0 + 76.18009173 / (y + 1.0) - 86.50532033 / (y + 2.0) + 24.01409822 / (y + 3.0) -
               1.231739516 / (y + 4.0) + 0.00120858003 / (y + 5.0) - 5.36382e-6 / (y + 6.0);
    double t = y + 5.5;
    return std::log(s) - (t - (y + 0.5) * std::log(t)) + 0.9189385332046730026;
}

// exp without leaving a range error behind.
static double exp_quiet(double x)
{
    int saved = errno;
    double r = std::exp(x);
    errno = saved;
    return r;
}

// e^(x/2) erfc(sqrt(x/2)) for x > 0, by the continued fraction
// sqrt(2x) / (x + 1 - 1*2 / (x + 5 - 3*4 / (x + 9 - ...))) / sqrt(pi),
// evaluated forward through its convergents.
static double scaled_erfc(double x)
{
    // K = b0 + a1 / (b1 + a2 / (b2 + ...)), b_n = x + 1 + 4n,
    // a_n = -(2n - 1) 2n; the value is sqrt(2x / pi) / K.
    double a_prev = 1.0, a_cur = x + 1.0; // numerators A(n-1), A(n)
    double b_prev = 0.0, b_cur = 1.0;     // denominators B(n-1), B(n)
    double f = b_cur / a_cur;
    for (int n = 1; n < 1000000; ++n) {
        double an = -(2.0 * n - 1.0) * (2.0 * n);
        double bn = x + 1.0 + 4.0 * n;
        double a_next = bn * a_cur + an * a_prev;
        double b_next = bn * b_cur + an * b_prev;
        a_prev = a_cur;
        a_cur = a_next;
        b_prev = b_cur;
        b_cur = b_next;
        if (std::fabs(a_cur) > 0x1p32) {
            a_prev *= 0x1p-32;
            a_cur *= 0x1p-32;
            b_prev *= 0x1p-32;
            b_cur *= 0x1p-32;
        }
        double next = b_cur / a_cur;
        bool done = std::fabs(next - f) < EPS * std::fabs(next);
        f = next;
        if (done)
            break;
    }
    return std::sqrt(2.0 * x / M_PI) * f;
}

// ln Q(x, k) for x > 200 and k > 200: the terms e^-h h^(v/2-1) / Gamma(v/2)
// for v = k, k - 2, ... summed outward from a central term v = m.
static double chi2_log_large(int32_t k, double x)
{
    int32_t m;
    if (x < k - 2.0)
        m = 2 * static_cast<int32_t>(std::floor(std::floor(x - 2.0) / 2.0)) + (k % 2);
    else
        m = k - 4;
    double h = x / 2.0;
    double s = 1.0, up = 1.0, down = 1.0;
    for (int32_t step = 2;; step += 2) {
        if (up != 0.0 && m + step <= k)
            up *= x / (m + step - 2);
        else
            up = 0.0;
        if (down != 0.0 && m - step >= 1)
            down *= (m - step) / x;
        else
            down = 0.0;
        s += up + down;
        if (s * EPS > up + down || step > m)
            break;
    }
    return std::log(s) + (m / 2.0 - 1.0) * std::log(h) - qz_log_gamma(m / 2.0) - h;
}

double qz_chi2_pvalue(int32_t k, double x)
{
    double L;
    if (std::isinf(x) && x > 0.0 && k >= 1)
        return 0.0;
    if (!(x > 0.0) || k < 1) {
        L = 0.0;
    } else if ((x - k) * std::fabs(x - k) < -30.0 * k) {
        L = 0.0;
    } else if (x > 200.0 && k > 200) {
        L = chi2_log_large(k, x);
    } else if (x < 1.0 && k % 2 == 1) {
        double t = exp_quiet((k / 2.0) * std::log(x / 2.0) - qz_log_gamma(k / 2.0 + 1.0) - x / 2.0);
        double q = 1.0 - t;
        for (int32_t j = 1; 2 * j <= 400; ++j) {
            t *= x / (k + 2.0 * j);
            q -= t;
            if (t < q * EPS)
                break;
        }
        L = std::log(q);
    } else if (k == 2) {
        L = -x / 2.0;
    } else if (k % 2 == 0) {
        // 1 + h + h^2/2! + ... + h^(k/2-1)/(k/2-1)!
        double h = x / 2.0, term = 1.0, sum = 1.0, scale = 0.0;
        for (int32_t i = 1; i <= k / 2 - 1; ++i) {
            term *= h / i;
            sum += term;
            if (sum > SUM_LIMIT) {
                sum *= SUM_SCALE;
                term *= SUM_SCALE;
                scale += LN_SUM_SCALE;
            }
        }
        L = std::log(sum) + scale - h;
    } else {
        // e^(x/2) Q(x, 1), then the terms of v = 3, 5, ..., k:
        // g_1 = sqrt(2x/pi), g_j = g_(j-1) x / (2j - 1).
        double sum = scaled_erfc(x), g = 0.0, scale = 0.0;
        for (int32_t j = 1; j <= (k - 1) / 2; ++j) {
            g = j == 1 ? std::sqrt(2.0 * x / M_PI) : g * x / (2.0 * j - 1.0);
            sum += g;
            if (sum > SUM_LIMIT) {
                sum *= SUM_SCALE;
                g *= SUM_SCALE;
                scale += LN_SUM_SCALE;
            }
        }
        L = std::log(sum) + scale - x / 2.0;
    }
    double p = exp_quiet(L);
    if (!(p >= 0.0))
        p = 0.0;
    return p > 1.0 ? 1.0 : p;
}

// The continued fraction of the incomplete beta function.
static double beta_cf(double a, double b, double x)
{
    double p0 = 1.0, q0 = 1.0, p = 1.0, q = 1.0 - (a + b) * x / (a + 1.0);
    // Convergence takes of the order of sqrt(max(a, b)) steps.
    double big = a > b ? a : b;
    int limit = 100 + static_cast<int>(20.0 * std::sqrt(big));
    for (int m = 1; m <= limit; ++m) {
        double d1 = m * (b - m) * x / ((a - 1.0 + 2.0 * m) * (a + 2.0 * m));
        double p1 = p + d1 * p0, q1 = q + d1 * q0;
        double d2 = -(a + m) * (a + b + m) * x / ((a + 1.0 + 2.0 * m) * (a + 2.0 * m));
        double p2 = p1 + d2 * p, q2 = q1 + d2 * q;
        double old = p;
        p0 = p1 / q2;
        q0 = q1 / q2;
        p = p2 / q2;
        q = 1.0;
        if (std::fabs(p - old) <= EPS * std::fabs(p))
            break;
    }
    return p;
}

double qz_incomplete_beta(double a, double b, double x)
{
    if (x <= 0.0 || b <= 0.0)
        return 0.0;
    if (x >= 1.0 || a <= 0.0)
        return 1.0;
    double front = exp_quiet(qz_log_gamma(a + b) - qz_log_gamma(a) - qz_log_gamma(b) +
                             a * std::log(x) + b * std::log1p(-x));
    if (!std::isfinite(front))
        front = 0.0;
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * beta_cf(a, b, x) / a;
    return 1.0 - front * beta_cf(b, a, 1.0 - x) / b;
}

double qz_f_pvalue(double df1, double df2, double F)
{
    if (!(df1 > 0.0) || !(df2 > 0.0) || !(F > 0.0))
        return 1.0;
    // The tail away from 1 is computed directly, the other as its
    // complement; the result is always the upper tail P(X > F).
    double p;
    if (F >= 1.0)
        p = qz_incomplete_beta(df2 / 2.0, df1 / 2.0, df2 / (df2 + df1 * F));
    else
        p = 1.0 - qz_incomplete_beta(df1 / 2.0, df2 / 2.0, df1 / (df1 + df2 / F));
    if (!(p >= 0.0))
        return 0.0;
    return p > 1.0 ? 1.0 : p;
}

// 0! .. 170! in doubles, built on first use (once, whichever of the
// searching threads comes first).
static double factorial(int32_t n)
{
    static const std::array<double, 171> table = [] {
        std::array<double, 171> t{};
        t[0] = 1.0;
        for (int i = 1; i <= 170; ++i)
            t[static_cast<size_t>(i)] = t[static_cast<size_t>(i) - 1] * i;
        return t;
    }();
    if (n < 0)
        return 1.0;
    return n <= 170 ? table[static_cast<size_t>(n)] : DBL_MAX;
}

static double at_least_one(double m)
{
    return m >= 1.0 ? m : 1.0;
}

// Choose(c - 1, r - 1); 0 when c < r or r < 1.
static double choose_groups(int32_t c, int32_t r)
{
    if (c < r || r < 1)
        return 0.0;
    return factorial(c - 1) / (factorial(r - 1) * factorial(c - r));
}

double qz_bonf_ordinal(int32_t c, int32_t r)
{
    return at_least_one(choose_groups(c, r));
}

double qz_bonf_float(int32_t c, int32_t r)
{
    if (c == 1)
        return 1.0;
    if (c < r || r <= 0)
        return 1.0;
    double m = choose_groups(c, r) * (static_cast<double>(r) * (c - r + 1) - 1.0) / (c - 1);
    return at_least_one(m);
}

double qz_bonf_free(int32_t c, int32_t r)
{
    if (c < r || r < 1 || c == 0 || r == 1)
        return 1.0;
    double sum = 0.0;
    for (int32_t i = 0; i < r; ++i) {
        double term = std::pow(static_cast<double>(r - i), c) / (factorial(i) * factorial(r - i));
        sum += (i % 2) ? -term : term;
    }
    return at_least_one(sum);
}

double qz_bonf_exhaustive(int32_t pred_type, int32_t c)
{
    int64_t a = c;
    switch (pred_type) {
    case 0:
        return at_least_one(static_cast<double>(a * (a - 1) * (a + 1) / 6));
    case 1:
    case 2:
        return at_least_one(static_cast<double>(a * (a - 1) / 2));
    default:
        return 1.0;
    }
}
