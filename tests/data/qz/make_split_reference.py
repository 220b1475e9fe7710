#!/usr/bin/python3
"""Fixtures with planted structure for the split search, and the results an
independent implementation computes for them with SciPy: for every
predictor the grouping found by pairwise merging (with resplitting and the
floating missing category), the merged table's chi-square or F statistic,
its degrees of freedom, the Bonferroni multiplier and the adjusted p-value.

Writes split_reference.txt beside this script. Run with /usr/bin/python3
(Debian's python3-scipy); the test suite reads the committed output.
"""
import math
import os
import random
from itertools import combinations

from scipy import stats

ALPHA = 0.05

# ---- fixtures --------------------------------------------------------------

def planted_disc(seed, weighted):
    """Target field 0: 3 classes (categories 1..3). Predictors:
    1 ordinal, 6 categories, class profiles planted in pairs {1,2} {3,4} {5,6};
    2 free, 5 categories, planted {1,4} {2,3,5};
    3 floating, missing (0) plus 4 categories, planted {0,1} {2,3} {4};
    4 ordinal noise, 3 categories."""
    rnd = random.Random(seed)
    prof_a = {1: (.6, .3, .1), 2: (.6, .3, .1), 3: (.2, .6, .2), 4: (.2, .6, .2), 5: (.1, .2, .7), 6: (.1, .2, .7)}
    recs = []
    for _ in range(900):
        a = rnd.randint(1, 6)
        b = rnd.randint(1, 5)
        c = rnd.choice([0, 1, 2, 3, 4])
        d = rnd.randint(1, 3)
        p = list(prof_a[a])
        if b in (1, 4):
            p = [p[0] + .25, p[1], p[2]]
        if c in (0, 1):
            p = [p[0], p[1] + .3, p[2]]
        elif c == 4:
            p = [p[0], p[1], p[2] + .3]
        s = sum(p)
        u = rnd.random() * s
        y = 1 if u < p[0] else 2 if u < p[0] + p[1] else 3
        w = rnd.choice([0.5, 1.0, 2.0]) if weighted else 1.0
        recs.append(([y, a, b, c, d], 0.0, w))
    return dict(kind='disc', ncat=[4, 7, 6, 5, 4], types=[2, 2, 0, 1, 2], target=0, recs=recs)


def planted_cont(seed, weighted):
    """Target field 0 continuous (its categories unused); predictors as in
    planted_disc with planted mean shifts."""
    rnd = random.Random(seed)
    mean_a = {1: 10.0, 2: 10.0, 3: 12.0, 4: 12.0, 5: 15.0, 6: 15.0}
    recs = []
    for _ in range(800):
        a = rnd.randint(1, 6)
        b = rnd.randint(1, 5)
        c = rnd.choice([0, 1, 2, 3, 4])
        d = rnd.randint(1, 3)
        m = mean_a[a] + (2.0 if b in (1, 4) else 0.0) + (1.5 if c in (0, 1) else -1.5 if c == 4 else 0.0)
        y = rnd.gauss(m, 2.0)
        w = rnd.choice([0.5, 1.0, 2.0]) if weighted else 1.0
        recs.append(([1, a, b, c, d], y, w))
    return dict(kind='cont', ncat=[2, 7, 6, 5, 4], types=[2, 2, 0, 1, 2], target=0, recs=recs)

# ---- tests -----------------------------------------------------------------

def class_table(fx, f, groups):
    """Rows: groups; columns: target classes 1..K (weights)."""
    k = fx['ncat'][fx['target']] - 1
    where = {c: g for g, mem in enumerate(groups) for c in mem}
    t = [[0.0] * k for _ in groups]
    for cats, _, w in fx['recs']:
        g = where.get(cats[f])
        if g is not None:
            t[g][cats[fx['target']] - 1] += w
    return t


def chi2_of(t):
    rows = [sum(r) for r in t]
    cols = [sum(r[c] for r in t) for c in range(len(t[0]))]
    n = sum(rows)
    x2 = 0.0
    for g, r in enumerate(t):
        for c, o in enumerate(r):
            if rows[g] > 0 and cols[c] > 0:
                e = rows[g] * cols[c] / n
                x2 += (o - e) ** 2 / e
    er = sum(1 for r in rows if r <= 0)
    ec = sum(1 for c in cols if c <= 0)
    return x2, er, len(cols) - ec


def group_moments(fx, f, groups):
    where = {c: g for g, mem in enumerate(groups) for c in mem}
    out = []
    for mem in groups:
        ys = [(y, w) for cats, y, w in fx['recs'] if where.get(cats[f]) is not None and cats[f] in mem]
        out.append(ys)
    return out


def f_parts(fx, f, groups):
    parts = [g for g in group_moments(fx, f, groups) if len(g) > 1]
    n = sum(w for g in parts for _, w in g)
    allm = sum(y * w for g in parts for y, w in g) / n
    tss = sum(w * (y - allm) ** 2 for g in parts for y, w in g)
    bss = sum(sum(w for _, w in g) * (sum(y * w for y, w in g) / sum(w for _, w in g) - allm) ** 2 for g in parts)
    wss = tss - bss
    return len(parts), n, bss / wss if wss > 0 else 0.0


def merge_p(fx, f, a, b):
    if fx['kind'] == 'disc':
        x2, er, k = chi2_of(class_table(fx, f, [a, b]))
        df = (2 - er - 1) * (k - 1)
        return stats.chi2.sf(x2, df) if df > 0 else 1.0
    nb, n, ratio = f_parts(fx, f, [a, b])
    if not (1 < nb < n):
        return 1.0
    return stats.f.sf((n - nb) / (nb - 1) * ratio, nb - 1, int(n - nb))

# ---- grouping --------------------------------------------------------------

def present(fx, f):
    return sorted({cats[f] for cats, _, _ in fx['recs']})


def merge_all(fx, f, groups, ordered):
    while len(groups) > 1:
        pairs = [(i, i + 1) for i in range(len(groups) - 1)] if ordered else list(combinations(range(len(groups)), 2))
        best = max(pairs, key=lambda ij: merge_p(fx, f, groups[ij[0]], groups[ij[1]]))
        if merge_p(fx, f, groups[best[0]], groups[best[1]]) < ALPHA:
            break
        i, j = best
        groups[i] = groups[i] + groups[j] if ordered else sorted(groups[i] + groups[j])
        del groups[j]
    return groups


def resplit(fx, f, groups, ordered):
    changed = False
    out = []
    for g in groups:
        best = None
        if len(g) >= 3 and (ordered or len(g) <= 15):
            if ordered:
                divs = [(g[:k], g[k:]) for k in range(1, len(g))]
            else:
                divs = []
                for mask in range(1, 2 ** (len(g) - 1)):
                    a = [m for i, m in enumerate(g) if mask >> i & 1]
                    b = [m for i, m in enumerate(g) if not mask >> i & 1]
                    divs.append((a, b))
            best = min(divs, key=lambda ab: merge_p(fx, f, ab[0], ab[1]))
            if merge_p(fx, f, best[0], best[1]) >= ALPHA - 0.001:
                best = None
        if best is None:
            out.append(g)
        else:
            changed = True
            out.extend(sorted(best, key=min) if not ordered else best)
    if not ordered:
        out.sort(key=min)
    return out, changed


def grouping(fx, f):
    typ = fx['types'][f]
    cats = present(fx, f)
    if fx['kind'] == 'cont' and typ == 0:
        means = {}
        for c in cats:
            ys = [(y, w) for cs, y, w in fx['recs'] if cs[f] == c]
            means[c] = sum(y * w for y, w in ys) / sum(w for _, w in ys)
        cats.sort(key=lambda c: means[c])
    if typ == 1 and cats[0] != 0:
        typ = 2
    ordered = typ in (1, 2)
    missing = typ == 1
    items = cats[1:] if missing else cats
    # Groups hold positions in the sorted order, as the engine's slots do.
    pos = {c: i for i, c in enumerate(cats)}
    groups = [[c] for c in items]
    groups = merge_all(fx, f, groups, ordered)
    for _ in range(4):
        key = (lambda g: pos[g[0]]) if ordered else (lambda g: min(pos[c] for c in g))
        groups = [sorted(g, key=lambda c: pos[c]) for g in groups]
        groups.sort(key=key)
        groups, changed = resplit(fx, f, groups, ordered)
        if not changed:
            break
        groups = merge_all(fx, f, groups, ordered)
    if missing:
        best = max(range(len(groups)), key=lambda i: merge_p(fx, f, [0], groups[i]))
        if merge_p(fx, f, [0], groups[best]) >= ALPHA:
            groups[best] = [0] + groups[best]
        else:
            groups = [[0]] + groups
    return groups

# ---- the split's test --------------------------------------------------------

def bonf(typ, c, r):
    if typ == 2:
        return math.comb(c - 1, r - 1)
    if typ == 1:
        return 1.0 if c == 1 else math.comb(c - 1, r - 1) * (r * (c - r + 1) - 1) / (c - 1)
    if typ == 0:
        if r == 1:
            return 1.0
        return max(1.0, sum((-1) ** i * (r - i) ** c / (math.factorial(i) * math.factorial(r - i)) for i in range(r)))
    return 1.0


def split_test(fx, f, groups):
    typ = fx['types'][f]
    first = 0 if any(cats[f] == 0 for cats, _, _ in fx['recs']) else 1
    a = fx['ncat'][f] - first
    if fx['kind'] == 'disc':
        x2, er, k = chi2_of(class_table(fx, f, groups))
        r = len(groups) - er
        df1 = (r - 1) * max(k - 1, 0) if r >= 1 else 0
        df2 = (a - er - 1) * max(k - 1, 0) if a > er else 0
        p1 = stats.chi2.sf(x2, df1) if df1 else 1.0
        p2 = stats.chi2.sf(x2, df2) if df2 else 1.0
        second = p2 < p1
        stat, p, df, dfb = x2, (p2 if second else p1), (df2 if second else df1), 0
    else:
        b, n, ratio = f_parts(fx, f, groups)
        df1b, df1a = b - 1, int(n - b)
        stat1 = df1a / df1b * ratio
        p1 = stats.f.sf(stat1, df1b, df1a)
        df2b, df2a = a - 1, int(n - a)
        stat2 = df2a / df2b * ratio
        p2 = stats.f.sf(stat2, df2b, df2a)
        second = p2 < p1
        stat = stat2 if second else stat1
        p = p2 if second else p1
        df, dfb = (df2a, df2b) if second else (df1a, df1b)
    c = min(a, 35)
    r = min(len(groups), 25)
    if c < r:
        c += 1
    m = bonf(typ, c, r)
    return stat, df, dfb, m, min(1.0, m * p)


def main():
    out = []
    fixtures = [('disc', planted_disc(11, False)), ('disc_weighted', planted_disc(12, True)),
                ('cont', planted_cont(13, False)), ('cont_weighted', planted_cont(14, True))]
    for name, fx in fixtures:
        out.append('fixture %s %s %d %d %d' % (name, fx['kind'], len(fx['ncat']), fx['target'], len(fx['recs'])))
        out.append('ncat ' + ' '.join(map(str, fx['ncat'])))
        out.append('types ' + ' '.join(map(str, fx['types'])))
        for cats, y, w in fx['recs']:
            out.append('rec ' + ' '.join(map(str, cats)) + ' %r %r' % (y, w))
        for f in range(len(fx['ncat'])):
            if f == fx['target']:
                continue
            groups = grouping(fx, f)
            text = '|'.join(','.join(map(str, sorted(g))) for g in sorted(groups, key=min))
            if len(groups) < 2:
                out.append('expect %d 1 %s' % (f, text))
                continue
            stat, df, dfb, m, p = split_test(fx, f, groups)
            out.append('expect %d %d %s %r %d %d %r %r' % (f, len(groups), text, stat, df, dfb, m, p))
        out.append('end')
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'split_reference.txt')
    with open(path, 'w') as fh:
        fh.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
