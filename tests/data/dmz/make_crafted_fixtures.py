#!/usr/bin/env python3
# Makes the crafted files of tests/data/dmz/crafted from files written by
# other programs: the Stata files from ReadStat's writer (format 105 and
# 104, a labelled number "group" with the label set "abcdefgh", values 1
# and 2 labelled "one" and "two"), the spreadsheets from kit/sheet.xls.
#   make_crafted_fixtures.py <stata 105 file> <stata 104 file>
# The fuzzers' finds beside them (lotus_date_far.wk1,
# ole2_dimensions_twice.xls) are kept as they were found.
import sys

here = __file__.rsplit('/', 1)[0]
out = here + '/crafted/'

# The label set's name fills its 9 bytes: its terminating NUL, in the
# variable's entry and in the label table, becomes a ninth character.
for source, name in ((sys.argv[1], 'label_name_9_unterminated.dta'),
                     (sys.argv[2], 'label_name_9_unterminated_v104.dta')):
    d = bytearray(open(source, 'rb').read())
    at = d.find(b'abcdefgh\0')
    while at >= 0:
        d[at + 8] = ord('i')
        at = d.find(b'abcdefgh\0', at + 9)
    open(out + name, 'wb').write(bytes(d))

src = open(here + '/kit/sheet.xls', 'rb').read()
# Cut short: the header and the first sectors only.
open(out + 'ole2_cut_short.xls', 'wb').write(src[:len(src) // 2])
# The first sector of the allocation table: each sector's next is itself.
d = bytearray(src)
fat = 512 * (1 + int.from_bytes(d[76:80], 'little'))
for i in range(fat, min(fat + 512, len(d)), 4):
    d[i:i + 4] = ((i - fat) // 4).to_bytes(4, 'little')
open(out + 'ole2_fat_loops.xls', 'wb').write(bytes(d))
# The workbook stream's directory entry says it is far larger than the file.
d = bytearray(src)
entry = 512 * (1 + int.from_bytes(d[48:52], 'little')) + 128
d[entry + 120:entry + 124] = (0x7ffffff0).to_bytes(4, 'little')
open(out + 'ole2_stream_too_long.xls', 'wb').write(bytes(d))
