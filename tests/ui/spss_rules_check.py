#!/usr/bin/env python3
"""spss_rules_check.py DATA.sav RULES.sps TREE.txt

Runs SPSS rules in PSPP on the data file they were made for and compares the
records each rule gives its node with the leaves of the tree dump (the test
hook's "dump": one line per node in pre-order, "node cases=N ..." and
"split=..." on nodes that are split; nodes of splits that are not installed
show no cases). The rules number the leaves in that order. Exit 0 when
every leaf gets its records and just the records the tree leaves out (a
missing value no group takes) get none."""
import csv
import os
import re
import subprocess
import sys
import tempfile


def main():
    data, rules_path, dump_path = sys.argv[1:4]
    rules = open(rules_path, encoding="latin-1").read()
    leaves = []
    for line in open(dump_path):
        m = re.search(r"node cases=(\d+)", line)
        if m and "split=" not in line and int(m.group(1)) > 0:
            leaves.append(int(m.group(1)))
    # The variables the header asks the user to create.
    made = sorted(set(re.findall(r"COMMENT \t(DV\w+) ", rules)))
    with tempfile.TemporaryDirectory() as work:
        out_csv = os.path.join(work, "nodes.csv")
        syntax = os.path.join(work, "run.sps")
        with open(syntax, "w", encoding="latin-1") as f:
            f.write("GET FILE='%s'.\n" % os.path.abspath(data))
            f.write("NUMERIC node %s (F8.4).\n" % " ".join(made))
            f.write(rules)
            f.write("SAVE TRANSLATE /OUTFILE='%s' /TYPE=CSV /FIELDNAMES /KEEP=node /REPLACE.\nEXECUTE.\n" % out_csv)
        run = subprocess.run(["pspp", "-b", "-O", "format=txt", "-o", os.path.join(work, "out.txt"), syntax],
                             capture_output=True, text=True)
        listing = open(os.path.join(work, "out.txt")).read() if os.path.exists(os.path.join(work, "out.txt")) else ""
        if run.returncode != 0 or "error:" in listing or not os.path.exists(out_csv):
            print("spss_rules_check: PSPP refused the rules\n" + run.stdout + run.stderr + listing)
            return 1
        counts = {}
        with open(out_csv) as f:
            for row in csv.DictReader(f):
                node = row["node"].strip()
                key = int(float(node)) if node not in ("", ".") else 0
                counts[key] = counts.get(key, 0) + 1
    got = [counts.get(k + 1, 0) for k in range(len(leaves))]
    left_out = sum(counts.values()) - sum(leaves)
    print("spss_rules_check: leaves %s, PSPP %s, unassigned %d (the tree leaves out %d)"
          % (leaves, got, counts.get(0, 0), left_out))
    if len(leaves) < 2:
        print("spss_rules_check: the tree has no split")
        return 1
    extra = sorted(k for k in counts if k > len(leaves))
    return 0 if got == leaves and counts.get(0, 0) == left_out and not extra else 1


if __name__ == "__main__":
    sys.exit(main())
