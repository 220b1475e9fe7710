// statkit: the statistical-file conversion kit that the kit drivers of the
// import registry call. A caller takes a context (a small integer), opens
// one input or defines and opens one output in it, and reads or writes
// observations one at a time through the context. Failures leave a text
// in the context (st_error_text).
//
// What each format code reads and writes here:
//
//   code  format              read                        write
//   22    SPSS .sav           ReadStat                    -
//   14    Stata .dta          ReadStat                    -
//   20    SAS data set        ReadStat (sas7bdat)         ReadStat (sas7bdat)
//   12    SAS transport       ReadStat (XPORT)            -
//    7    Excel .xls          libfreexl (BIFF 2..8)       own BIFF8 writer
//    1    Lotus WKS/WK1       own reader                  -
//   11, 9, 17, 16  Quattro, GAUSS, S-PLUS, SYSTAT: not available
//
// Variables are numbered from 0. Kinds: ST_ITYPE_NUMBER (an 8-byte real),
// ST_ITYPE_STRING (a text), ST_ITYPE_DATE (a kit date: days since
// 30 Dec 1899 as an 8-byte real; the day is its floor).
//
// Statistics files: a numeric variable with a date display format is a
// date (SAS DATE, MMDDYY, DDMMYY, YYMMDD, ...; SPSS DATE, ADATE, EDATE,
// SDATE, ...; Stata %td); system, user and tagged missing values give no
// value. Work sheets: the first row holds the names (an empty one takes
// the column letter), the rows below are the observations; a column is a
// number when all its cells are numbers, a date when all are dates, else
// text.
//
// Reading hands observations over as they are parsed: the statistics files
// are parsed on a thread of the context that fills a fixed number of
// observation slots ahead of the reader, so memory does not grow with the
// file. Work sheets are held whole (their formats bound their size).
//
// Writing: the SAS writer keeps the observations in a spool file until
// st_close, when it knows their count and writes the data set (names made
// valid: letters, digits and "_", at most 32, unique, not starting with a
// digit; dates with the DATE9. format). The Excel writer streams one sheet
// of a compound file: the names in row 1, then one row per observation
// (dates as date-formatted serials). It holds at most 65,536 rows and 256
// columns: beyond that the write fails and st_close removes the file.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Kinds of a variable.
enum { ST_ITYPE_NUMBER = 1, ST_ITYPE_STRING = 2, ST_ITYPE_DATE = 4 };

// Format codes.
enum {
    ST_FORMAT_LOTUS = 1,
    ST_FORMAT_EXCEL = 7,
    ST_FORMAT_GAUSS = 9,
    ST_FORMAT_QUATTRO = 11,
    ST_FORMAT_SAS_TRANSPORT = 12,
    ST_FORMAT_STATA = 14,
    ST_FORMAT_SYSTAT = 16,
    ST_FORMAT_SPLUS = 17,
    ST_FORMAT_SAS = 20,
    ST_FORMAT_SPSS = 22
};

// A new context (a number above 0), or -1 when memory is short.
int st_context_new(void);
// Closes what the context has open and frees it; unknown numbers are ignored.
void st_context_free(int ctx);

// Opens a file for reading; 0, or negative with the error text set.
int st_open_input(int ctx, int format, const char *path);
// Number of variables of the open input; 0 or less on failure.
int st_field_count(int ctx);
// Number of observations when known, else -1.
long st_record_count(int ctx);
// The context's last error text ("" when none; also for unknown contexts).
const char *st_error_text(int ctx);
// A variable's name (valid while the input is open), NULL when out of range.
const char *st_field_name(int ctx, int var);
// A variable's kind (ST_ITYPE_*), 0 when out of range.
int st_field_type(int ctx, int var);
// 1 when the variable is a number of the file with value labels, read as
// text (ST_ITYPE_STRING): its values are its labels, or the text of the
// number where it has none; 0 otherwise.
int st_field_labelled(int ctx, int var);
// For such a variable: 1 with *code the number a value of it stands for (a
// label's smallest code, or the number a value without a label is the text
// of); 0 when it is neither.
int st_field_code(int ctx, int var, const char *value, double *code);
// The measurement level a variable's file declares (SPSS VARIABLE LEVEL):
// ST_MEASURE_*; ST_MEASURE_UNKNOWN when the file says none or var is out
// of range.
enum { ST_MEASURE_UNKNOWN = 0, ST_MEASURE_NOMINAL = 1, ST_MEASURE_ORDINAL = 2, ST_MEASURE_SCALE = 3 };
int st_field_measure(int ctx, int var);
// The variable that weights the file's cases (SPSS WEIGHT BY), -1 for none.
int st_weight_field(int ctx);
// Marks a variable to be read (on) or not; 0, or -1.
int st_select_field(int ctx, int var, int on);
// Prepares reading of the marked variables; 0, or -1.
int st_begin_read(int ctx);
// 0 when the next observation was read; 1 at the end; -1 on failure (the
// error text says why).
int st_read_record(int ctx);
// 0 when the variable has a value in the observation just read: *value
// then addresses an 8-byte real (number), a text (string) or a kit date
// (an 8-byte real), valid until the next st_read_record; *kind is the
// variable's kind. Non-zero when it has no value (or was not marked).
int st_get_value(int ctx, int var, const void **value, int *kind);
// Month (1..12), day and year less 1900 of a kit date.
void st_date_parts(double date, int *month, int *day, int *year);

// Output: the number of variables, then each variable, then the file.
int st_define_output(int ctx, int nvars);
// width: text width (at most 255); decimals: shown decimals of numbers.
int st_define_field(int ctx, int var, const char *name, int kind, int width, int decimals);
int st_open_output(int ctx, int format, const char *path);
// Values of the observation being built (every value starts missing).
void st_set_text(int ctx, int var, const char *text);
void st_set_missing(int ctx, int var);
// A number, or a kit date for a date variable.
void st_set_number(int ctx, int var, const double *value);
// 0 when the observation was written; negative on failure.
int st_write_record(int ctx);
// Closes the context's input or output file; 0, or negative when the
// output could not be completed (the file is then removed).
int st_close(int ctx);

// The readers of SPSS, Stata, SAS and Excel files run in a process of their
// own, the reader program st_reader (named by STATKIT_READER, else found
// beside the program or library that holds the kit): a crash, a runaway
// or a limit reached there fails the open or the read with the file said
// to be damaged, and nothing of the program is lost. Its limits: seconds
// of processor time (120) and bytes of address space (4 GiB); 0 keeps one.
void st_reader_limits(long seconds, long long bytes);
// The body of the reader program: st_reader <format code> <file> <address
// space in bytes>.
int st_reader_main(int argc, char **argv);

#ifdef __cplusplus
}
#endif
