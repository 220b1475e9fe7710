#!/usr/bin/python3
"""Writes pvalue_table.txt: reference values of the engine's distribution
functions, computed once with SciPy (Debian's python3-scipy). The test reads
the committed table, so neither Python nor SciPy is needed to run it.

Lines (whitespace separated, arguments in their shortest exact form,
results with 17 significant digits):
  chi2  k  x  Q          upper tail of the chi-square distribution
  f     d1 d2 F  Q       upper tail P(X > F) of the F distribution
  beta  a  b  x  I       regularized incomplete beta function
  lgam  x  lnGamma(x)

Chi-square cases where x lies so far below k that (x - k)|x - k| < -30 k
are left out: the engine returns exactly 1 there by design, which the test
checks on its own. Values below 1e-280 are left out (subnormal territory).

Run: /usr/bin/python3 make_pvalue_table.py > pvalue_table.txt
"""
import math
import sys

from scipy import special, stats


def g(v):
    return "%.17g" % v


def arg(v):
    return repr(float(v)) if isinstance(v, float) else str(v)


def chi2_cases():
    ks = [1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 15, 20, 31, 50, 99, 100, 150, 199,
          201, 250, 333, 500, 1000, 2001, 10000]
    rel = [0.02, 0.3, 0.7, 0.95, 1.0, 1.1, 1.3, 1.7, 2.0, 3.0, 5.0]
    fixed = [0.001, 0.1, 0.5, 0.9, 1.0, 2.0, 3.841459, 10.0, 50.0, 250.0, 1000.0]
    out = []
    for k in ks:
        xs = sorted(set([round(r * k, 6) for r in rel] + fixed))
        for x in xs:
            if x <= 0:
                continue
            if (x - k) * abs(x - k) < -30 * k:
                continue
            q = stats.chi2.sf(x, k)
            if q < 1e-280:
                continue
            out.append(("chi2", k, x, q))
    return out


def f_cases():
    d1s = [1, 2, 3, 5, 10, 30, 100, 1000]
    d2s = [1, 2, 5, 10, 30, 100, 1000, 100000]
    fs = [0.01, 0.2, 0.5, 0.7, 0.95, 1.0, 1.05, 1.5, 3.0, 10.0, 100.0]
    out = []
    for i, d1 in enumerate(d1s):
        for j, d2 in enumerate(d2s):
            for n, F in enumerate(fs):
                # every other statistic, alternating, keeps the table small
                if (i + j + n) % 2:
                    continue
                q = stats.f.sf(F, d1, d2)
                if q < 1e-280:
                    continue
                out.append(("f", d1, d2, F, q))
    out.append(("f", 1, 100, 0.7, stats.f.sf(0.7, 1, 100)))
    out.append(("f", 100, 1, 1.5, stats.f.sf(1.5, 100, 1)))
    out.append(("f", 4, 2000, 0.9, stats.f.sf(0.9, 4, 2000)))
    return out


def beta_cases():
    ab = [0.5, 1.0, 2.5, 10.0, 50.0, 500.0, 5000.0]
    xs = [0.001, 0.1, 0.5, 0.9, 0.999]
    out = []
    for i, a in enumerate(ab):
        for j, b in enumerate(ab):
            for n, x in enumerate(xs):
                if (i + 2 * j + n) % 3:
                    continue
                v = special.betainc(a, b, x)
                if v < 1e-280:
                    continue
                out.append(("beta", a, b, x, v))
    # Both parameters large: the continued fraction needs many more steps.
    for a, b, x in [(50000.0, 50000.0, 0.499), (500000.0, 500000.0, 0.4999)]:
        out.append(("beta", a, b, x, special.betainc(a, b, x)))
    return out


def lgam_cases():
    xs = [0.25, 0.5, 1.0, 1.5, 2.0, 3.0, 7.5, 10.0, 50.0, 100.5, 1000.0, 123456.0]
    return [("lgam", x, math.lgamma(x)) for x in xs]


def main():
    w = sys.stdout.write
    w("# reference values from SciPy %s; see make_pvalue_table.py\n" % __import__("scipy").__version__)
    seen = set()
    for rows in (chi2_cases(), f_cases(), beta_cases(), lgam_cases()):
        for r in rows:
            if r[:-1] in seen:
                continue
            seen.add(r[:-1])
            w(" ".join([r[0]] + [arg(v) for v in r[1:-1]] + [g(r[-1])]) + "\n")


if __name__ == "__main__":
    main()
