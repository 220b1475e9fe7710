/* hctest.h - the core module's console self-test: numbered tests of the
 * file wrappers, the directory search, the B+-tree and the model handle,
 * run from a menu or from the command line, reported in "test.log" in the
 * current directory.
 *
 * Command line (argv[0] is the program): "/x" or "-x" echoes every report
 * line to the console, "/r" or "-r" runs every test without the menu, other
 * arguments are test numbers 0 (all) to 5 run without the menu.
 */
#ifndef HCTEST_H
#define HCTEST_H

/* 0 when every test run passed; -1 when one failed or the command line or
 * the log file was refused. */
int Tst_Test_Main(int argc, char **argv);

#endif
