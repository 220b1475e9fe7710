#!/usr/bin/env bash
# Makes, once, the committed fixtures of the dBase, SPSS portable and SAS
# readers under tests/dmz/corpus/ (they are also the seeds of the readers'
# fuzz targets). Run by hand, never by CI: it needs independent writers that
# the build does not (Debian packages python3-dbf, pspp, readstat,
# r-cran-haven, dbview):
#   bash tests/data/dmz/make_stat_fixtures.sh <build-dir>
# The SAS data sets (PC and SUN layouts) and the transport file of chosen
# IBM floating-point bytes come from the generator below, written from the
# published layouts. The build directory provides the dBase export that
# dbview then lists (the test program writes it when DMZ_DBASE_EXPORT_TO
# names a file).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:?build directory}
corpus=$root/tests/dmz/corpus
# shellcheck source=../../scratch_dir.sh
. "$root/tests/scratch_dir.sh"
scratch_dir_new make_stat
work=$scratch_dir
trap 'scratch_dir_remove "$work"' EXIT
mkdir -p "$corpus/dbase" "$corpus/spss" "$corpus/sas" "$corpus/por_number"

# Every writer must have made a non-empty file (readstat exits 0 on failure).
check() {
    for f in "$@"; do
        [ -s "$f" ] || { echo "not written: $f" >&2; exit 1; }
    done
}

# --- dBase: C, N, D, L fields, blanks, two deleted records of ten.
cat > "$work/people.py" <<'PY'
import datetime, sys
import dbf
t = dbf.Table(sys.argv[1], 'NAME C(10); AMOUNT N(8,2); BORN D; OK L; COUNT N(5,0)', dbf_type='db3')
t.open(mode=dbf.READ_WRITE)
rows = [
    ('Anna', 12.5, datetime.date(1997, 12, 31), True, 1),
    ('Bob', -3.25, datetime.date(2000, 2, 29), False, 2),
    ('', None, None, None, 3),
    ('Dee', 0, datetime.date(1970, 1, 1), True, 4),
    ('Eve', 1000.75, datetime.date(1582, 10, 15), False, 5),
    ('Fay', 7, datetime.date(2024, 6, 1), True, 6),
    ('Gus', 8, datetime.date(1999, 1, 2), None, 7),
    ('Hal', 9, datetime.date(1998, 3, 4), True, 8),
    ('Ivy', 10, datetime.date(1997, 5, 6), False, 9),
    ('Jo', 11, datetime.date(1996, 7, 8), True, 10),
]
for r in rows:
    t.append(r)
for i, rec in enumerate(t):
    if i in (1, 6):
        dbf.delete(rec)
t.close()
PY
/usr/bin/python3 "$work/people.py" "$corpus/dbase/people.dbf"
check "$corpus/dbase/people.dbf"

# --- dBase with memos (a memo file memo.dbt beside the table): short, empty,
# longer than a block, with a line end and quotes.
cat > "$work/memo.py" <<'PY'
import sys
import dbf
t = dbf.Table(sys.argv[1], 'NAME C(8); NOTE M', dbf_type='db3')
t.open(mode=dbf.READ_WRITE)
rows = [('Anna', 'short note'), ('Bob', ''), ('Cy', 'x' * 700), ('Dee', 'two\r\nlines, "quoted"'), ('Eve', 'last')]
for r in rows:
    t.append(r)
t.close()
PY
/usr/bin/python3 "$work/memo.py" "$corpus/dbase/memo.dbf"
check "$corpus/dbase/memo.dbf" "$corpus/dbase/memo.dbt"

# The driver's export, listed by dbview.
DMZ_DBASE_EXPORT_TO="$corpus/dbase/export.dbf" "$build/bin/dmz_dbase" --gtest_filter='DbaseExport.BytesEqualTheCommittedExport' > /dev/null
check "$corpus/dbase/export.dbf"
dbview "$corpus/dbase/export.dbf" > "$corpus/dbase/export.txt"
check "$corpus/dbase/export.txt"

# --- SPSS portable: the same data through pspp's EXPORT and through
# readstat's conversion of a system file (readstat needs upper-case names).
cat > "$work/people.sps" <<'SPS'
DATA LIST LIST /ID (F4.0) SEX (F1.0) AGE (F5.1) NAME (A8).
BEGIN DATA
1 1 34.5 Anna
2 2 41 Bob
3 3 -2.5 "Cy Dee"
4 9 . ""
5 1 1000000 Eve
END DATA.
VARIABLE LABELS AGE 'Age in years' NAME 'First name'.
VALUE LABELS SEX 1 'Male' 2 'Female'.
MISSING VALUES SEX (9).
EXPORT OUTFILE='pspp.por'.
SAVE OUTFILE='people.sav'.
SPS
(cd "$work" && pspp people.sps > /dev/null)
check "$work/pspp.por" "$work/people.sav"
cp "$work/pspp.por" "$corpus/spss/pspp.por"
readstat "$work/people.sav" "$work/readstat.por"
check "$work/readstat.por"
cp "$work/readstat.por" "$corpus/spss/readstat.por"

# --- SPSS portable and system file with several discrete missing values,
# a LO THRU range beside a discrete one, and missing texts.
cat > "$work/missing.sps" <<'SPS'
DATA LIST LIST /ID (F4.0) CODE (F2.0) SCORE (F5.1) TOWN (A6).
BEGIN DATA
1 1 5 Basel
2 2 -1 Bern
3 3 0 Chur
4 4 50 Aarau
5 5 101 Zug
6 6 7.5 Sion
END DATA.
MISSING VALUES CODE (2, 4, 5).
MISSING VALUES SCORE (LO THRU 0, 100).
MISSING VALUES TOWN ('Bern', 'Chur', 'Zug').
EXPORT OUTFILE='missing.por'.
SAVE OUTFILE='missing.sav'.
SPS
(cd "$work" && pspp missing.sps > /dev/null)
check "$work/missing.por" "$work/missing.sav"
cp "$work/missing.por" "$corpus/spss/missing.por"
cp "$work/missing.sav" "$root/tests/data/dmz/kit/missing.sav"

# --- SAS transport version 5 written by haven.
cat > "$work/haven.R" <<'RS'
library(haven)
args <- commandArgs(trailingOnly = TRUE)
d <- data.frame(ID = c(1, 2, 3, 4), AGE = c(34.5, NA, -1, 1e10),
                NAME = c("Anna", "Bob", "", "Eve"), stringsAsFactors = FALSE)
attr(d$AGE, "label") <- "Age of respondent"
write_xpt(d, args[1], version = 5, name = "SURVEY")
RS
Rscript "$work/haven.R" "$corpus/sas/haven.xpt"
check "$corpus/sas/haven.xpt"

# --- Generated from the layouts: SAS data sets of the PC and SUN layouts,
# and a transport file of chosen IBM floating-point bytes.
cat > "$work/sasgen.py" <<'PY'
import struct, sys
out = sys.argv[1]

def data_set(layout):
    pc = layout == 'pc'
    e = '<' if pc else '>'
    # name, type (1 numeric, 2 text), length, label
    variables = [('WEIGHT', 1, 8, 'Weight in kg'), ('RATIO', 1, 4, ''),
                 ('CITY', 2, 6, 'City  of\tbirth'), ('SCORE', 1, 8, '')]
    records = [(70.25, 2.5, 'Basel', 1.0), (None, 0.1, '', -1e6), (1e-3, -1024.75, 'Zug', None)]
    pos, descs = 0, b''
    for name, typ, length, label in variables:
        d = bytearray(106)
        d[0:2] = struct.pack(e + 'H', typ)
        d[4:6] = struct.pack(e + 'H', length)
        d[8:16] = name.ljust(8).encode()
        d[16:56] = label.ljust(40).encode()
        d[84:86] = struct.pack(e + 'H', pos)
        descs += bytes(d)
        pos += length
    head = bytearray(216 if pc else 218)
    head[0:4] = b'SAS\0' if pc else b'sas\0'
    plat = b'IBMPC   DOS' if pc else b'SUN 4   UNIX'
    head[16:16 + len(plat)] = plat
    at = 122 if pc else 124
    head[at:at + 8] = struct.pack(e + 'HHI', len(variables), pos, len(records))
    body = b''
    for rec in records:
        for (name, typ, length, label), v in zip(variables, rec):
            if typ == 2:
                body += v.ljust(length).encode()
            elif v is None:
                full = b'\xff\xff' + bytes(6)          # most significant first
                body += full[:length] if not pc else full[::-1][8 - length:]
            else:
                full = struct.pack('>d', v)
                body += full[:length] if not pc else full[::-1][8 - length:]
    with open(f'{out}/{layout}.ssd', 'wb') as f:
        f.write(bytes(head) + descs + body)

def header(name, numbers=''):
    rec = ('HEADER RECORD*******' + name.ljust(8) + 'HEADER RECORD!!!!!!!' + numbers).ljust(80)
    return rec.encode()

def transport():
    variables = [('A', 1, 8, 'First number'), ('B', 1, 3, ''), ('C', 1, 5, ''),
                 ('T', 1, 8, 'Tie'), ('D', 2, 4, ' starts blank')]
    rows = [
        [bytes.fromhex('4110000000000000'), bytes.fromhex('426400'), bytes.fromhex('C110000000'),
         bytes.fromhex('4080000000000004'), b'ab  '],
        [b'.' + bytes(7), b'A' + bytes(2), bytes(5), bytes.fromhex('408000000000000C'), b'    '],
        [bytes.fromhex('C110000000000000'), b'_' + bytes(2), bytes.fromhex('4131415926'),
         bytes.fromhex('7FFFFFFFFFFFFFFF'), b'xyz '],
        [bytes.fromhex('0010000000000000'), bytes.fromhex('C1F000'), bytes.fromhex('3F10000001'),
         bytes.fromhex('4019999999999999'), b'w   '],
    ]
    f = header('LIBRARY', '0' * 30)
    f += ('SAS     SAS     SASLIB  6.06    bsd4.2' + ' ' * 26 + '01JAN00:00:00:00').ljust(80).encode()
    f += '01JAN00:00:00:00'.ljust(80).encode()
    f += header('MEMBER', '0' * 17 + '16' + '0' * 8 + '140')
    f += header('DSCRPTR', '0' * 30)
    f += ('SAS     IBMBYTESSASDATA 6.06    bsd4.2' + ' ' * 26 + '01JAN00:00:00:00').ljust(80).encode()
    f += '01JAN00:00:00:00'.ljust(80).encode()
    f += header('NAMESTR', '000000' + '%04d' % len(variables) + '0' * 20)
    names, pos = b'', 0
    for name, typ, length, label in variables:
        d = bytearray(140)
        d[0:8] = struct.pack('>hhhh', typ, 0, length, 0)
        d[8:16] = name.ljust(8).encode()
        d[16:56] = label.ljust(40).encode()
        d[56:64] = b' ' * 8
        d[72:80] = b' ' * 8
        d[84:88] = struct.pack('>i', pos)
        names += bytes(d)
        pos += length
    names += b' ' * ((-len(names)) % 80)
    f += names + header('OBS', '0' * 30)
    obs = b''.join(b''.join(r) for r in rows)
    obs += b' ' * ((-len(obs)) % 80)
    with open(f'{out}/ibm.xpt', 'wb') as g:
        g.write(f + obs)

data_set('pc')
data_set('sun')
transport()
PY
python3 "$work/sasgen.py" "$corpus/sas"
check "$corpus/sas/pc.ssd" "$corpus/sas/sun.ssd" "$corpus/sas/ibm.xpt"

# --- Seeds of the base-30 number reader.
printf '1A/' > "$corpus/por_number/integer"
printf -- '-2.F/' > "$corpus/por_number/fraction"
printf '1+1/' > "$corpus/por_number/exponent"
printf '*.' > "$corpus/por_number/missing"
printf '  1\r\n3.4I-2/' > "$corpus/por_number/line_end"
echo "fixtures written under $corpus"
