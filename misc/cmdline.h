// cmdline: the arguments part of a whole command line as the system's
// start-up code hands it over (program name first, quoted or not). Plain
// code; the windowed programs' shared entry (wlentry.cpp) uses it.
#pragma once

// The text after the program name and the blanks and tabs that follow it.
// A program name that opens with a double quote runs to the closing quote
// (or the end, when none closes it); otherwise it runs to the first blank
// or tab. Never NULL for a line that is not NULL.
const char *cmdline_arguments(const char *line);
