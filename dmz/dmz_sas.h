// dmz_sas: the SAS driver (id 4), plugged into its row by dmz_plug_sas.
// Only the number conversion is public, for its tests and fuzz target.
#pragma once

#include <cstddef>

// An IBM hexadecimal floating-point number of 1 to 8 big-endian bytes (the
// missing low-order bytes taken as zeros) as the nearest double, ties to
// even. Missing-value codes are not recognised here.
double dmz_sas_ibm_to_double(const unsigned char *bytes, size_t length);
