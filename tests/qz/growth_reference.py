#!/usr/bin/env python3
"""Reference values of test_growth_cases.cpp, computed apart from the
engine: Pearson chi-square of the tables, its upper tail by the closed
forms for 1, 2 and 4 degrees of freedom, ordered merging of neighbouring
categories by their pair tests, the floating category joined to its most
similar group, and the Bonferroni factors by their formulas. Run it to see
the figures that the test holds."""
import math


def chi2(rows):
    cols = [sum(r[c] for r in rows) for c in range(len(rows[0]))]
    n = sum(cols)
    x = 0.0
    for r in rows:
        t = sum(r)
        if t == 0:
            continue
        for c, o in enumerate(r):
            if cols[c] == 0:
                continue
            e = t * cols[c] / n
            x += (o - e) ** 2 / e
    nr = sum(1 for r in rows if sum(r) > 0)
    nc = sum(1 for c in cols if c > 0)
    return x, (nr - 1) * (nc - 1)


def upper(x, df):
    """Q(x, df): closed forms for even df, erfc series for odd df."""
    if df <= 0:
        return 1.0
    if df % 2 == 0:
        s, t = 0.0, 1.0
        for k in range(df // 2):
            s += t
            t *= (x / 2) / (k + 1)
        return math.exp(-x / 2) * s
    q = math.erfc(math.sqrt(x / 2))
    t = math.sqrt(2 * x / math.pi) * math.exp(-x / 2)
    for k in range(1, (df - 1) // 2 + 1):
        q += t
        t *= x / (2 * k + 1)
    return q


def pvalue(rows):
    x, df = chi2(rows)
    return upper(x, df)


def add(groups):
    return [sum(col) for col in zip(*groups)]


def ordinal_merge(table, alpha=0.05):
    """Neighbouring groups merge while the most similar pair reaches alpha."""
    groups = [[c] for c in sorted(table)]
    rows = lambda grp: add([table[c] for c in grp])
    while len(groups) > 1:
        best, bp = -1, -1.0
        for i in range(len(groups) - 1):
            p = pvalue([rows(groups[i]), rows(groups[i + 1])])
            if p > bp:
                best, bp = i, p
        if bp < alpha:
            break
        groups[best:best + 2] = [groups[best] + groups[best + 1]]
    return groups


def choose(n, k):
    return math.comb(n, k) if 0 <= k <= n else 0


def bonf_ordinal(c, r):
    return choose(c - 1, r - 1)


def bonf_float(c, r):
    return choose(c - 1, r - 1) * (r * (c - r + 1) - 1) / (c - 1)


def bonf_free(c, r):
    return max(1.0, sum((-1) ** i * (r - i) ** c / (math.factorial(i) * math.factorial(r - i))
                        for i in range(r)))


def show(name, tables, factor):
    x, df = chi2(tables)
    p = upper(x, df)
    print(f"{name}: chi-square {x!r} df {df} p {p!r} factor {factor} adjusted {factor * p!r}")


# The x = a node of the 600-row example: z = p, q, r (no, yes); s is absent.
p, q, r = (61, 47), (69, 27), (68, 28)
print("z pairs: p-q", pvalue([p, q]), "p-r", pvalue([p, r]), "q-r", pvalue([q, r]))
show("x=a z {p}|{q,r}", [p, add([q, r])], bonf_free(3, 2))
print("  as the factor that counts the absent s:", bonf_free(4, 2))
show("root x", [(198, 102), (60, 240)], 1)

# Parity at the node g = 1: 1..5 present (no, yes), 6 absent.
parity = {1: (30, 10), 2: (28, 12), 3: (10, 30), 4: (12, 28), 5: (11, 29)}
g = ordinal_merge(parity)
print("parity groups", g)
tab = [add([parity[c] for c in grp]) for grp in g]
show("parity ordinal", tab, bonf_ordinal(5, len(g)))
show("parity free", tab, bonf_free(5, len(g)))
print("  old factors (6 shown): ordinal", bonf_ordinal(6, 2), "free", bonf_free(6, 2))

# A floating predictor: codes 1..5 (no, yes) and missing.
answers = {1: (40, 5), 2: (44, 8), 3: (30, 30), 4: (6, 40), 5: (4, 36)}
missing = (16, 15)
g = ordinal_merge(answers)
print("answer groups", g)
sims = [pvalue([missing, add([answers[c] for c in grp])]) for grp in g]
print("missing against each group", sims)
k = max(range(len(g)), key=lambda i: sims[i])
tab = [add([answers[c] for c in grp]) for grp in g]
if sims[k] >= 0.05:
    tab[k] = add([tab[k], missing])
    print("missing joins group", g[k])
else:
    tab.append(missing)
show("floating", tab, bonf_float(6, len(g)))
