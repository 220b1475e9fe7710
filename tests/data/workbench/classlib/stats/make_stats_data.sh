#!/usr/bin/env bash
# Makes shop.csv (a delimited table for the statistics job's tests) and
# shop_counts.csv, its counts per field, output label and value as SQLite's
# GROUP BY gives them. An empty output value is counted as "-Missing-", an
# empty value as the empty text. Needs awk and sqlite3; the outputs are
# committed, so the tests need neither.
set -euo pipefail
cd "$(dirname "$0")"
awk 'BEGIN {
  split("north south east west", region, " ");
  split("yes no maybe", outcome, " ");
  printf "region,amount,outcome\r\n";
  for (i = 1; i <= 240; i++) {
    r = region[(i * 7) % 4 + 1];
    a = ((i * 37) % 41) * 2.5;
    if (i % 23 == 0) amount = ""; else if (i % 31 == 0) amount = "n/a"; else amount = sprintf("%g", a);
    o = (i % 17 == 0) ? "" : outcome[(i * 5) % 3 + 1];
    printf "%s,%s,%s\r\n", r, amount, o;
  }
}' > shop.csv
sqlite3 :memory: <<'SQL' > shop_counts.csv
.mode csv
.import shop.csv shop
.headers off
SELECT 'region', CASE WHEN outcome = '' THEN '-Missing-' ELSE outcome END AS label, region, COUNT(*)
  FROM shop GROUP BY label, region
UNION ALL
SELECT 'amount', CASE WHEN outcome = '' THEN '-Missing-' ELSE outcome END AS label, amount, COUNT(*)
  FROM shop GROUP BY label, amount
ORDER BY 1, 2, 3;
SQL
