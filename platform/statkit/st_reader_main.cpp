// st_reader: the kit's reader of one outside file, in a process of its own
// (see statkit.h); what it reads goes to its standard output.
#include "statkit.h"

int main(int argc, char **argv) { return st_reader_main(argc, argv); }
