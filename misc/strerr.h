// strerr: texts of run-time error numbers (errno values), from set 2 of the
// common catalogue "com" where it lists the number, else the run-time
// library's own text.
#pragma once

// The common catalogue's set-2 message number of an error number; 0 for a
// number it does not list.
int strerr_number(int err);

// The text of an error number. The common catalogue is opened on first use
// once a language has been chosen; the text stays valid while it is open
// (the run-time library's text until the next call).
const char *strerr_text(int err);
