#!/usr/bin/env python3
"""Writes a CSV that grows a tree eight levels deep: y is "yes" exactly when
all eight fields x1 .. x8 hold their second value, every combination of the
eight comes 80 times, and the combination of all second values 40 times
more. Field xk holds "Lkn" or "Lky", so every branch's label is a text of
its own. Each split on xk leaves one pure "no" leaf of 80 * 2 ** (8 - k)
records (10240, 5120, 2560, 1280, 640, 320, 160, 80) and, after x8, the
"yes" leaf of 120 records: nine leaves, each of a record count of its own.

Usage: make_deep_tree.py OUT.csv
"""
import csv
import itertools
import sys


def main():
    out = sys.argv[1]
    with open(out, "w", encoding="ascii", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["x%d" % k for k in range(1, 9)] + ["y"])
        for bits in itertools.product((0, 1), repeat=8):
            row = ["L%d%s" % (k + 1, "y" if b else "n") for k, b in enumerate(bits)]
            y = "yes" if all(bits) else "no"
            copies = 80 + (40 if all(bits) else 0)
            for _ in range(copies):
                w.writerow(row + [y])


if __name__ == "__main__":
    main()
