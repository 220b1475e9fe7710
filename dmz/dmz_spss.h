// dmz_spss: the SPSS portable driver (id 5), plugged into its row by
// dmz_plug_spss_por. Only the number reader is public, for its tests and
// fuzz target.
#pragma once

#include <cstddef>

// Results of dmz_por_number.
enum {
    DMZ_POR_NUMBER = 0,  // *value holds the number
    DMZ_POR_MISSING = 1, // the system-missing value ("*" and one character)
    DMZ_POR_END = 2,     // "Z": the end of the data
    DMZ_POR_CUT = -1     // the text ends inside the number
};

// Reads one base-30 number ("1A/", "-2.F/", "1+1/", "*.") from the start
// of text (line ends skipped); *used receives the characters consumed. A
// number holding a character that is not a base-30 digit is 0.
int dmz_por_number(const char *text, size_t n, double *value, size_t *used);
