#!/usr/bin/python3
"""The split search on the classic 2,201-passenger Titanic survival table
(titanic.txt beside this script), computed independently with SciPy by the
same merging and testing rules as make_split_reference.py (imported from
there): at the root and in each node of the split on Sex, for every
predictor the grouping, the merged table's chi-square, its degrees of
freedom, the Bonferroni multiplier and the adjusted p-value; and the
women's Class grouping once more with categories merged at the level 0.001.

Fields: 0 Survived (1 No, 2 Yes; the target), 1 Class (1 1st, 2 2nd,
3 3rd, 4 Crew), 2 Sex (1 Male, 2 Female), 3 Age (1 Child, 2 Adult); every
predictor free. The records are the 2,201 people, one each, weight 1.

Writes titanic_reference.txt beside this script. Run with /usr/bin/python3
(Debian's python3-scipy); the test suite reads the committed output.
"""
import os
import sys

from scipy import stats

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_split_reference as ref  # noqa: E402

CODES = [{'No': 1, 'Yes': 2}, {'1st': 1, '2nd': 2, '3rd': 3, 'Crew': 4},
         {'Male': 1, 'Female': 2}, {'Child': 1, 'Adult': 2}]
NAMES = ['Survived', 'Class', 'Sex', 'Age']
STRICT = 0.001


def load():
    recs = []
    with open(os.path.join(HERE, 'titanic.txt')) as fh:
        for line in fh:
            if line.startswith('#') or not line.strip():
                continue
            surv, age, sex, cls, n = line.split()
            cats = [CODES[0][surv], CODES[1][cls], CODES[2][sex], CODES[3][age]]
            recs.extend((list(cats), 0.0, 1.0) for _ in range(int(n)))
    return dict(kind='disc', ncat=[3, 5, 3, 3], types=[2, 0, 0, 0], target=0, recs=recs)


def node_lines(name, fx):
    out = ['node %s %d' % (name, len(fx['recs']))]
    found = []
    for f in range(1, len(fx['ncat'])):
        groups = ref.grouping(fx, f)
        text = '|'.join(','.join(map(str, sorted(g))) for g in sorted(groups, key=min))
        if len(groups) < 2:
            out.append('expect %d 1 %s' % (f, text))
            continue
        stat, df, dfb, m, p = ref.split_test(fx, f, groups)
        out.append('expect %d %d %s %r %d %d %r %r' % (f, len(groups), text, stat, df, dfb, m, p))
        if p < ref.ALPHA:
            found.append((p, -stat, f))
    found.sort()
    out.append('best %d' % (found[0][2] if found else -1))
    print(name, ' '.join('%s p=%.6g' % (NAMES[f], p) for p, _, f in found))
    return out


def main():
    fx = load()
    # Independent check of the root's Sex table: plain Pearson chi-square.
    t = ref.class_table(fx, 2, [[1], [2]])
    x2, p, df, _ = stats.chi2_contingency(t, correction=False)
    print('Sex x Survived', t, 'chi2 %.6f df %d p %.6g' % (x2, df, p))
    out = ['pearson_sex %r' % x2]
    out += node_lines('root', fx)
    for sex, name in ((1, 'male'), (2, 'female')):
        child = dict(fx, recs=[r for r in fx['recs'] if r[0][2] == sex])
        out += node_lines(name, child)
        if sex == 2:
            female = child
    # The women's classes merged at the stricter level of 0.001.
    saved, ref.ALPHA = ref.ALPHA, STRICT
    groups = ref.grouping(female, 1)
    stat, df, dfb, m, p = ref.split_test(female, 1, groups)
    ref.ALPHA = saved
    text = '|'.join(','.join(map(str, sorted(g))) for g in sorted(groups, key=min))
    out.append('strict %r 1 %d %s %r %d %d %r %r' % (STRICT, len(groups), text, stat, df, dfb, m, p))
    with open(os.path.join(HERE, 'titanic_reference.txt'), 'w') as fh:
        fh.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
