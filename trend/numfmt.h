// numfmt: printf formats of numbers with per-tree precisions. A list of
// literal texts and precisions becomes one format string, for example the
// format of "N=" followed by a count with a chosen number of decimals.
#pragma once

// Writes the format into buf and returns buf. After buf come pairs of a
// literal (const char *, "%" already written "%%") and an int precision;
// a NULL literal ends the list. Precision 0 gives "%g", -10 "%.0f", n > 0
// "%.<n>f"; any other negative precision ends the format at once. The
// caller's buffer must be large enough (the node boxes use 512 bytes).
char *make_number_format(char *buf, ...);

// The text of a probability p with a precision as above, into buf (size
// bytes); returns buf. A positive p that the precision's decimals would
// show as zero (P=0.000000 for 3.2e-08) is written with its exponent in
// two digits, 3.2e-08, so that a small p is never read as none.
char *format_probability(char *buf, unsigned long size, double p, int precision);
