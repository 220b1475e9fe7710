// qz_number (public): the engine's reading of a text as a number, shared
// with the dialogs that check typed numbers the way an import reads them.
#pragma once

// Number classification of a text: 0 not a number, 1 integer, 2 real.
int qz_number_kind(const char *text);
