/* aflogic.h - the parts of the application framework that need no window.
 *
 * Owns: reading numbers typed into dialog fields and the range and length
 * checks of dialog data exchange, "%1".."%9" insertion into prompt texts,
 * the conversion of "text|pattern||" file filters to the list form of the
 * common dialogs, the standard command line, and the step list of the test
 * script runner (made from the lines the shared script reader reads). Does not own: windows, controls,
 * message boxes (appframe.h).
 */
#ifndef AFLOGIC_H
#define AFLOGIC_H

#include <string>
#include <vector>

struct script_step;

/* ---- numbers typed into dialog fields -------------------------------------
 * A field holds optional blanks, the number and optional blanks, nothing
 * else. Whole numbers: an optional sign and decimal digits, within the
 * target type's range (an unsigned field takes no minus sign). Real numbers:
 * what strtod reads, finite. Each returns 1 and stores the value, or 0 and
 * leaves *out unchanged. */
int afl_parse_int(const char *text, int *out);
int afl_parse_uint(const char *text, unsigned *out);
int afl_parse_long(const char *text, long *out);
int afl_parse_double(const char *text, double *out);

/* The text a field shows for a value ("%d", "%u", "%ld", and for reals 15
 * significant digits, "%.15g"). */
std::string afl_format_int(int v);
std::string afl_format_uint(unsigned v);
std::string afl_format_long(long v);
std::string afl_format_double(double v);

/* Range and length checks of data exchange: 1 when the value passes. */
int afl_in_range_uint(unsigned v, unsigned lo, unsigned hi);
int afl_in_range_double(double v, double lo, double hi);
int afl_fits_chars(const char *text, int max_chars);

/* ---- prompts ---------------------------------------------------------------
 * Replaces "%1".."%9" in format by args[0..8]; a "%n" whose argument is
 * missing, and any other "%" sequence, stays as it is. */
std::string afl_insert_args(const char *format, const char *const *args, int nargs);

/* ---- file filters ------------------------------------------------------------
 * "Text (*.txt)|*.txt|All (*.*)|*.*||" becomes the pairs separated by NUL
 * bytes and ended by two NUL bytes. A filter without the closing "||" is
 * ended all the same; an empty or null filter gives two NUL bytes. Returns
 * the number of pairs, or -1 when the filter has a description without a
 * pattern (an odd number of parts). */
int afl_filter_to_list(const char *filter, std::string *out);

/* ---- standard command line -------------------------------------------------
 * Flags "/p", "/pt <file> <printer> <driver> <port>", "/dde", "/Automation",
 * "/Embedding" ('-' works as '/', case does not matter) and at most one file
 * name. shell_command: 0 new file, 1 open file, 2 print, 3 print to, 4 DDE,
 * 5 automation. Returns 0, or -1 for an unknown flag or a second file name
 * (error says which). */
struct afl_command_line {
  int shell_command = 0;
  std::string file_name;
  std::string printer, driver, port;
  bool show_splash = true;
  bool run_embedded = false;
  bool run_automated = false;
};
int afl_parse_command_line(const std::vector<std::string> &args, afl_command_line *out,
                           std::string *error);

/* Splits a command line as the system's start-up does: blanks separate,
 * double quotes group (and are removed). */
std::vector<std::string> afl_split_command_line(const char *line);

/* ---- test script steps -------------------------------------------------------
 * One step: an operation name and its arguments, with the line it came
 * from. */
struct afl_step {
  std::string op;
  std::vector<std::string> args;
  int line = 0;
};

/* Steps of a script read by the shared script reader: one step a line,
 * words separated by blanks, "double quoted" words may hold blanks (\" and
 * \\ inside), '#' starts a comment line, blank lines are skipped. Returns 0,
 * or -1 with error naming the line of an unclosed quote. afl_read_steps
 * reads a script's text. */
int afl_steps_from(const std::vector<script_step> &lines, std::vector<afl_step> *out, std::string *error);
int afl_read_steps(const char *text, std::vector<afl_step> *out, std::string *error);

#endif
