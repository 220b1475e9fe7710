#!/usr/bin/env bash
# Makes, once, the committed fixtures of the conversion-kit drivers under
# tests/data/dmz/kit/, each with the CSV of its values (names in line 1;
# an empty field is no value; dates as YYYY-MM-DD), and the seeds of the
# kit's fuzz target under tests/dmz/corpus/kit/ (each fixture behind one
# byte naming its format). Run by hand, never by CI: it needs independent
# writers that the build does not (Debian packages pspp, readstat,
# r-cran-haven, python3-xlwt):
#   bash tests/data/dmz/make_kit_fixtures.sh
# The WKS and WK1 work sheets are built below from the published record
# layout of the worksheet file format.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=$root/tests/data/dmz/kit
seeds=$root/tests/dmz/corpus/kit
# shellcheck source=../../scratch_dir.sh
. "$root/tests/scratch_dir.sh"
scratch_dir_new make_kit
work=$scratch_dir
trap 'scratch_dir_remove "$work"' EXIT
mkdir -p "$out" "$seeds"

# Every writer must have made a non-empty file (readstat exits 0 on failure).
check() {
    for f in "$@"; do
        [ -s "$f" ] || { echo "not written: $f" >&2; exit 1; }
    done
}

# --- SPSS system file from pspp: value labels, user missing values (SEX 9,
# AGE 999), a system-missing row and a DATE variable.
cat > "$work/people.sps" <<'SPS'
DATA LIST LIST /ID (F4.0) SEX (F1.0) AGE (F5.1) NAME (A8) BORN (DATE11).
BEGIN DATA
1 1 34.5 Anna 01-JAN-1990
2 2 41 Bob 29-FEB-2000
3 9 -2.5 "Cy Dee" 31-DEC-1899
4 . . "" .
5 1 999 Eve 15-OCT-1582
END DATA.
VARIABLE LABELS AGE 'Age in years'.
VALUE LABELS SEX 1 'Male' 2 'Female'.
MISSING VALUES SEX (9) AGE (999).
SAVE OUTFILE='people.sav'.
SPS
(cd "$work" && pspp people.sps > /dev/null)
check "$work/people.sav"
cp "$work/people.sav" "$out/people.sav"
# SEX is labelled: its values read as their labels.
cat > "$out/people.sav.csv" <<'CSV'
ID,SEX,AGE,NAME,BORN
1,Male,34.5,Anna,1990-01-01
2,Female,41,Bob,2000-02-29
3,,-2.5,Cy Dee,1899-12-31
4,,,,
5,Male,,Eve,1582-10-15
CSV

# --- The same file written under a Latin-1 locale: code page 819.
cat > "$work/latin1.sps" <<'SPS'
SET LOCALE='ISO-8859-1'.
DATA LIST LIST /ID (F4.0) NAME (A12).
BEGIN DATA
1 "José"
2 "Müller"
3 "Ærø"
END DATA.
SAVE OUTFILE='latin1.sav'.
SPS
(cd "$work" && pspp latin1.sps > /dev/null)
check "$work/latin1.sav"
cp "$work/latin1.sav" "$out/latin1.sav"
cat > "$out/latin1.sav.csv" <<'CSV'
ID,NAME
1,José
2,Müller
3,Ærø
CSV

# --- Stata from haven (readstat's own conversion does not mark a date
# variable with %td): a Date, a tagged missing value (SEX) and NA.
cat > "$work/stata.R" <<'RS'
library(haven)
args <- commandArgs(trailingOnly = TRUE)
d <- data.frame(ID = c(1, 2, 3, 4, 5), SEX = c(1, 2, tagged_na("a"), NA, 1),
                AGE = c(34.5, 41, -2.5, NA, tagged_na("b")),
                NAME = c("Anna", "Bob", "Cy Dee", "", "Eve"), stringsAsFactors = FALSE)
d$BORN <- as.Date(c("1990-01-01", "2000-02-29", "1899-12-31", NA, "1582-10-15"))
d$SEX <- labelled(d$SEX, c(Male = 1, Female = 2))
write_dta(d, args[1], version = 14)
RS
Rscript "$work/stata.R" "$out/people.dta"
check "$out/people.dta"
cp "$out/people.sav.csv" "$out/people.dta.csv"

# --- SAS transport (version 5) from haven: numbers, texts, a Date, NA.
cat > "$work/haven.R" <<'RS'
library(haven)
args <- commandArgs(trailingOnly = TRUE)
d <- data.frame(ID = c(1, 2, 3, 4), AGE = c(34.5, NA, -1, 1e10),
                NAME = c("Anna", "Bob", "", "Eve"), stringsAsFactors = FALSE)
d$BORN <- as.Date(c("1990-01-01", "1960-01-01", NA, "2024-06-15"))
write_xpt(d, args[1], version = 5, name = "SURVEY")
RS
Rscript "$work/haven.R" "$out/survey.xpt"
check "$out/survey.xpt"
# The SAS data set of the same values from haven (readstat's conversion of
# a transport file leaves the row count unknown in the data set it writes).
sed 's/write_xpt(d, args\[1\], version = 5, name = "SURVEY")/write_sas(d, args[1])/' "$work/haven.R" > "$work/sas.R"
Rscript "$work/sas.R" "$out/survey.sas7bdat"
check "$out/survey.sas7bdat"
# And readstat's conversion of the Stata file: its dates are plain numbers
# there (the conversion drops the %td format).
readstat "$out/people.dta" "$work/people.sas7bdat" > /dev/null 2>&1 || true
check "$work/people.sas7bdat"
cp "$work/people.sas7bdat" "$out/people.sas7bdat"
cat > "$out/people.sas7bdat.csv" <<'CSV'
ID,SEX,AGE,NAME,BORN
1,1,34.5,Anna,10958
2,2,41,Bob,14669
3,,-2.5,Cy Dee,-21915
4,,,,
5,1,,Eve,-137774
CSV
cat > "$out/survey.xpt.csv" <<'CSV'
ID,AGE,NAME,BORN
1,34.5,Anna,1990-01-01
2,,Bob,1960-01-01
3,-1,,
4,10000000000,Eve,2024-06-15
CSV
cp "$out/survey.xpt.csv" "$out/survey.sas7bdat.csv"

# --- Excel from xlwt: numbers, texts, dates, empty cells, three AGE
# columns, a mixed column (text) and a column without a name (H).
cat > "$work/sheet.py" <<'PY'
import datetime, sys
import xlwt
book = xlwt.Workbook()
sh = book.add_sheet('Data')
date = xlwt.easyxf(num_format_str='YYYY-MM-DD')
heads = ['ID', 'NAME', 'BORN', 'AGE', 'AGE', 'AGE', 'MIXED', '']
for c, h in enumerate(heads):
    if h:
        sh.write(0, c, h)
rows = [
    (1, 'Anna', datetime.date(1990, 1, 1), 34.5, 1, 10, 5, 1.25),
    (2, None, datetime.date(2000, 2, 29), None, 2, 20, 'x', None),
    (3, 'Cy Dee', None, -2.5, 3, 30, 7.5, 3),
    (None, 'Eve', datetime.date(1960, 1, 1), 1e10, 4, 40, None, 4),
]
for r, row in enumerate(rows, start=1):
    for c, v in enumerate(row):
        if v is None:
            continue
        if isinstance(v, datetime.date):
            sh.write(r, c, v, date)
        else:
            sh.write(r, c, v)
book.save(sys.argv[1])
PY
/usr/bin/python3 "$work/sheet.py" "$out/sheet.xls"
check "$out/sheet.xls"
cat > "$out/sheet.xls.csv" <<'CSV'
ID,NAME,BORN,AGE,AGE-2,AGE-3,MIXED,H
1,Anna,1990-01-01,34.5,1,10,5,1.25
2,,2000-02-29,,2,20,x,
3,Cy Dee,,-2.5,3,30,7.5,3
,Eve,1960-01-01,10000000000,4,40,,4
CSV

# --- Lotus WKS and WK1, built from the record layout: BOF, RANGE, LABEL,
# INTEGER, NUMBER, FORMULA with its stored value, a date-formatted number
# (special format D1), an empty cell, EOF.
cat > "$work/lotus.py" <<'PY'
import struct, sys
def rec(op, body):
    return struct.pack('<HH', op, len(body)) + body
def cell(op, col, row, payload, fmt=0xFF):
    return rec(op, struct.pack('<BHH', fmt, col, row) + payload)
def label(col, row, text):
    return cell(0x0F, col, row, ("'" + text).encode('latin-1') + b'\0')
def integer(col, row, v):
    return cell(0x0D, col, row, struct.pack('<h', v))
def number(col, row, v, fmt=0xFF):
    return cell(0x0E, col, row, struct.pack('<d', v), fmt)
def formula(col, row, v):
    # +A2*2 as compiled bytes: cell reference, constant, multiply, end
    code = bytes([0x01, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x03])
    return cell(0x10, col, row, struct.pack('<dH', v, len(code)) + code)
D1 = 0x72  # unprotected, special kind, D1 (DD-MMM-YY)
def sheet(version):
    body = rec(0x00, struct.pack('<H', version))
    body += rec(0x06, struct.pack('<HHHH', 0, 0, 4, 3))
    body += label(0, 0, 'ID') + label(1, 0, 'NAME') + label(2, 0, 'BORN') + label(3, 0, 'TWICE') + label(4, 0, 'NOTE')
    body += integer(0, 1, 1) + label(1, 1, 'Anna') + number(2, 1, 32874, D1) + formula(3, 1, 2) + label(4, 1, 'ok')
    body += integer(0, 2, -7) + label(1, 2, 'M\xfcller') + number(2, 2, 21916, D1) + formula(3, 2, -14) + number(4, 2, 2.5)
    body += number(0, 3, 2.25) + number(2, 3, 45458, D1) + formula(3, 3, 4.5)
    body += rec(0x01, b'')
    return body
open(sys.argv[1] + '/people.wks', 'wb').write(sheet(0x0404))
open(sys.argv[1] + '/people.wk1', 'wb').write(sheet(0x0406))
PY
/usr/bin/python3 "$work/lotus.py" "$out"
check "$out/people.wks" "$out/people.wk1"
for f in people.wks people.wk1; do
cat > "$out/$f.csv" <<'CSV'
ID,NAME,BORN,TWICE,NOTE
1,Anna,1990-01-01,2,ok
-7,Müller,1960-01-01,-14,2.5
2.25,,2024-06-15,4.5,
CSV
done

# --- Fuzz seeds: one byte naming the format code, then the file.
seed() { { printf "\\x$(printf %02x "$1")"; cat "$out/$2"; } > "$seeds/$2"; }
seed 22 people.sav
seed 22 latin1.sav
seed 14 people.dta
seed 20 survey.sas7bdat
seed 20 people.sas7bdat
seed 12 survey.xpt
seed 7 sheet.xls
seed 1 people.wks
seed 1 people.wk1
echo "fixtures written under $out and $seeds"
