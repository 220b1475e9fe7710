#!/usr/bin/python3
"""What each test of Options/Tree configuration shows for the root of the
Titanic example (examples/titanic.csv, target survived), computed here from
the counts with the standard library alone, apart from the engine: the
Pearson chi-square of each predictor's table, its plain p-value (the test
"unadjusted"), the p-value times its Bonferroni multiplier (the test
"Bonferroni adjusted") and the reduction of the target's entropy in percent
("Entropy / variance reduction (%)"), and (1 - p) x 100 of the adjusted
p-values (the display "Show significance as percentage").

The groups of each predictor are those the category merging forms at the
root (titanic_reference.txt of tests/data/qz): class 1st | 2nd | 3rd, Crew;
sex and age keep their two categories. Every predictor is free: 4
categories in 3 groups have the multiplier 6 (sum over i of (-1)^i (3-i)^4
/ (i! (3-i)!)), 2 in 2 the multiplier 1. The chi-square tail for one degree
of freedom is erfc(sqrt(x / 2)), for two exp(-x / 2); the test with the
degrees of freedom of the groups is taken (it has the smaller p-value).

Writes tree_config_reference.txt beside this script; the window test
tests/ui/scripts/tree_config_tests.qzs holds its figures.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def load():
    """(class, age, sex, survived) -> count, from the example's rows."""
    counts = {}
    path = os.path.join(HERE, '..', '..', '..', 'ui', 'examples', 'titanic.csv')
    with open(path) as fh:
        header = fh.readline().strip().split(',')
        assert header == ['class', 'age', 'sex', 'survived'], header
        for line in fh:
            row = tuple(line.strip().split(','))
            counts[row] = counts.get(row, 0) + 1
    return counts


def table(counts, column, groups):
    """Rows: the groups of the predictor's categories; columns: No, Yes."""
    out = []
    for g in groups:
        row = [0, 0]
        for key, n in counts.items():
            if key[column] in g:
                row[0 if key[3] == 'No' else 1] += n
        out.append(row)
    return out


def pearson(t):
    rows = [sum(r) for r in t]
    cols = [sum(r[c] for r in t) for c in range(len(t[0]))]
    n = sum(rows)
    return sum((t[i][j] - rows[i] * cols[j] / n) ** 2 / (rows[i] * cols[j] / n)
               for i in range(len(t)) for j in range(len(cols)))


def tail(x, df):
    if df == 1:
        return math.erfc(math.sqrt(x / 2))
    if df == 2:
        return math.exp(-x / 2)
    raise ValueError(df)


def bonferroni_free(c, r):
    return max(1.0, sum((-1) ** i * (r - i) ** c / (math.factorial(i) * math.factorial(r - i))
                        for i in range(r)))


def entropy_reduction(t):
    def h(weights):
        w = sum(weights)
        return math.log(w) - sum(x * math.log(x) for x in weights if x > 0) / w
    total = [sum(r[c] for r in t) for c in range(len(t[0]))]
    n = sum(total)
    within = sum(sum(r) * h(r) for r in t) / n
    whole = h(total)
    return (whole - within) / whole * 100


def main():
    counts = load()
    predictors = [('class', 0, [{'1st'}, {'2nd'}, {'3rd', 'Crew'}], 4),
                  ('age', 1, [{'Child'}, {'Adult'}], 2),
                  ('sex', 2, [{'Male'}, {'Female'}], 2)]
    out = []
    for name, column, groups, categories in predictors:
        t = table(counts, column, groups)
        x2 = pearson(t)
        df = len(groups) - 1
        p = tail(x2, df)
        m = bonferroni_free(categories, len(groups))
        adjusted = min(1.0, m * p)
        out.append('%s chi2 %r df %d multiplier %r unadjusted %r adjusted %r entropy %r percent %r'
                   % (name, x2, df, m, p, adjusted, entropy_reduction(t), (1 - adjusted) * 100))
    with open(os.path.join(HERE, 'tree_config_reference.txt'), 'w') as fh:
        fh.write('\n'.join(out) + '\n')
    print('\n'.join(out))


if __name__ == '__main__':
    main()
