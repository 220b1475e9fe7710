#!/usr/bin/env python3
"""The weighted data of the leverage report's window test, and the check of
the report against figures worked out here from the data alone.

  leverage_weighted.py write OUT.csv
      region (north, south), y (no, yes), w (a frequency weight):
      north no 121 x 1.5, north yes 80 x 2, south no 160 x 0.5,
      south yes 40 x 3.25. By records the share of yes is north 80/201,
      south 40/200; weighted, as the tree counts, north 160/341.5 and
      south 130/210, so the two orders differ.
  leverage_weighted.py check REPORT.txt DATA.csv
      the report (the tree split on region, category yes) holds each leaf's
      line with its weighted total, weighted count of yes, cumulative count,
      share, cumulative share and leverage, leaves by their weighted share,
      and the overall line; exit 1 with the difference otherwise.
"""
import csv
import sys

ROWS = [("north", "no", 1.5, 121), ("north", "yes", 2.0, 80), ("south", "no", 0.5, 160), ("south", "yes", 3.25, 40)]


def write(path):
    with open(path, "w", encoding="ascii", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["region", "y", "w"])
        for region, y, weight, n in ROWS:
            for _ in range(n):
                w.writerow([region, y, weight])


def figure(v, width):
    # Whole numbers as such, others with the tree's two decimals.
    return "%*.0f" % (width, v) if v == int(v) else "%*.2f" % (width, v)


def expected(data):
    leaves = {}
    with open(data, encoding="ascii", newline="") as f:
        for row in csv.DictReader(f):
            t = leaves.setdefault(row["region"], [0.0, 0.0])
            t[0] += float(row["w"])
            if row["y"] == "yes":
                t[1] += float(row["w"])
    n = sum(t for t, _ in leaves.values())
    k = sum(c for _, c in leaves.values())
    lift_base = n / k
    lines = []
    cum = cum_total = 0.0
    for region, (t, c) in sorted(leaves.items(), key=lambda x: -x[1][1] / x[1][0]):
        cum += c
        cum_total += t
        share = cum / cum_total
        lines.append("region, %s\n%s%s%s%s%8.1f%%%9.1f%%%10.0f\n" % (region, " " * 17, figure(t, 10), figure(c, 10),
                                                                   figure(cum, 11), 100 * c / t, share * 100,
                                                                   share * lift_base * 100))
    overall = "Overall\n%s%s%s%10s%9.1f%%\n" % (" " * 17, figure(n, 10), figure(k, 10), "", 100 * k / n)
    return lines, overall


def check(report, data):
    text = open(report, encoding="utf-8").read()
    lines, overall = expected(data)
    at = 0
    for line in lines:
        found = text.find(line, at)
        if found < 0:
            print("leverage_weighted: the report lacks, in this order:\n" + line + "\nreport:\n" + text)
            return 1
        at = found + len(line)
    if overall not in text:
        print("leverage_weighted: the report lacks:\n" + overall + "\nreport:\n" + text)
        return 1
    return 0


def main():
    if sys.argv[1] == "write":
        write(sys.argv[2])
        return 0
    return check(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    sys.exit(main())
