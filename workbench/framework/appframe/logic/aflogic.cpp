// Window-free parts of the application framework: dialog numbers, prompt
// arguments, file filters, the command line and script steps.
#include "aflogic.h"
#include "script.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Stops at the terminating NUL, so the result is never past the end of the text. Only space and
// tab count as blanks: a number followed by a newline is refused by the parsers below.
const char *afl_skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t')
    p++;
  return p;
}

// Reads [blanks][sign]digits[blanks] as a whole number within [lo, hi].
int afl_parse_whole(const char *text, long long lo, long long hi, bool allow_minus,
                    long long *out) {
  if (!text)
    return 0;
  const char *p = afl_skip_blanks(text);
  bool neg = false;
  if (*p == '+' || *p == '-') {
    neg = *p == '-';
    if (neg && !allow_minus)
      return 0;
    p++;
  }
  // At least one digit must follow the sign, so "", "+" and "- 5" all fail here.
  if (!std::isdigit(static_cast<unsigned char>(*p)))
    return 0;
  unsigned long long v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); p++) {
    v = v * 10 + static_cast<unsigned>(*p - '0');
    if (v > static_cast<unsigned long long>(LLONG_MAX))
      return 0;
  }
  // Only blanks may follow the digits: "12 " reads as 12, while "12a" and "1 2" are refused.
  if (*afl_skip_blanks(p) != '\0')
    return 0;
  long long s = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
  if (s < lo || s > hi)
    return 0;
  *out = s;
  return 1;
}

} // namespace

int afl_parse_int(const char *text, int *out) {
  long long v;
  // Parsing goes through a wider local, so the narrowing cast happens only after the range check
  // and *out stays untouched on failure.
  if (!afl_parse_whole(text, INT_MIN, INT_MAX, true, &v))
    return 0;
  *out = static_cast<int>(v);
  return 1;
}

int afl_parse_uint(const char *text, unsigned *out) {
  long long v;
  // With minus signs disallowed even "-0" is refused, although its value would lie in the range.
  if (!afl_parse_whole(text, 0, UINT_MAX, false, &v))
    return 0;
  *out = static_cast<unsigned>(v);
  return 1;
}

int afl_parse_long(const char *text, long *out) {
  long long v;
  if (!afl_parse_whole(text, LONG_MIN, LONG_MAX, true, &v))
    return 0;
  *out = static_cast<long>(v);
  return 1;
}

int afl_parse_double(const char *text, double *out) {
  if (!text)
    return 0;
  const char *p = afl_skip_blanks(text);
  if (*p == '\0')
    return 0;
  // Only plain decimal notation: no hexadecimal, "inf" or "nan" words.
  for (const char *q = p; *q; q++)
    if (std::isalpha(static_cast<unsigned char>(*q)) && *q != 'e' && *q != 'E')
      return 0;
  // strtod sets errno on a range error but does not clear it on success, so a value left by an
  // earlier call would make a good number fail the ERANGE test.
  errno = 0;
  char *end = nullptr;
  double v = std::strtod(p, &end);
  // end == p means that strtod found no number, as for "e5", which passes the letter check above.
  if (end == p || *afl_skip_blanks(end) != '\0' || !std::isfinite(v) || errno == ERANGE)
    return 0;
  *out = v;
  return 1;
}

std::string afl_format_int(int v) { return std::to_string(v); }
std::string afl_format_uint(unsigned v) { return std::to_string(v); }
std::string afl_format_long(long v) { return std::to_string(v); }

// Fifteen digits show 0.1 as "0.1" rather than with its binary rounding tail; in exchange, reading
// the text back may give a slightly different double.
std::string afl_format_double(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

int afl_in_range_uint(unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; }
// A NaN fails both comparisons and so does not pass.
int afl_in_range_double(double v, double lo, double hi) { return v >= lo && v <= hi; }
// A negative max_chars means no limit, and null text counts as empty. The length is in bytes,
// without the terminating NUL.
int afl_fits_chars(const char *text, int max_chars) {
  return max_chars < 0 || std::strlen(text ? text : "") <= static_cast<size_t>(max_chars);
}

// Makes one pass over format, so a "%2" inside an inserted argument is not expanded. Only one
// digit is read: "%10" becomes args[0] followed by "0".
std::string afl_insert_args(const char *format, const char *const *args, int nargs) {
  std::string out;
  if (!format)
    return out;
  for (const char *p = format; *p; p++) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
      int i = p[1] - '1';
      // The index is tested first, so args is not read when nargs is 0. When either test fails,
      // the "%" is copied below and the digit follows on the next turn.
      if (i < nargs && args[i]) {
        out += args[i];
        p++;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// Collects the parts first and writes the list only once their number is known to be even.
// "A|*.a||" gives the parts "A" and "*.a", the bytes A NUL *.a NUL NUL, and the result 1.
int afl_filter_to_list(const char *filter, std::string *out) {
  out->clear();
  std::vector<std::string> parts;
  if (filter) {
    std::string cur;
    for (const char *p = filter;; p++) {
      if (*p == '|' || *p == '\0') {
        // "||" (an empty part) ends the filter.
        if (cur.empty())
          break;
        parts.push_back(cur);
        cur.clear();
        // Without a closing "||" the last part ends at the NUL; leaving here keeps p from stepping
        // past it.
        if (*p == '\0')
          break;
      } else {
        cur += *p;
      }
    }
  }
  if (parts.size() % 2 != 0) {
    out->assign(2, '\0');
    return -1;
  }
  for (const std::string &s : parts) {
    out->append(s);
    out->push_back('\0');
  }
  // With no parts there is no string terminator to count on, so this adds the first of the two NUL
  // bytes.
  if (parts.empty())
    out->push_back('\0');
  out->push_back('\0');
  return static_cast<int>(parts.size() / 2);
}

std::vector<std::string> afl_split_command_line(const char *line) {
  std::vector<std::string> args;
  if (!line)
    return args;
  const char *p = line;
  for (;;) {
    p = afl_skip_blanks(p);
    if (!*p)
      break;
    std::string arg;
    bool quoted = false;
    // Quotes toggle grouping anywhere in a word: a"b c"d becomes the single argument ab cd, and ""
    // gives an empty one. An unclosed quote takes the rest of the line.
    for (; *p && (quoted || (*p != ' ' && *p != '\t')); p++) {
      if (*p == '"')
        quoted = !quoted;
      else
        arg += *p;
    }
    args.push_back(arg);
  }
  return args;
}

// Goes through the arguments once, left to right; a later command flag replaces the shell_command
// of an earlier one. On -1, *out keeps whatever was read before the failure.
int afl_parse_command_line(const std::vector<std::string> &args, afl_command_line *out,
                           std::string *error) {
  *out = afl_command_line();
  for (size_t i = 0; i < args.size(); i++) {
    const std::string &a = args[i];
    if (!a.empty() && (a[0] == '/' || a[0] == '-')) {
      std::string flag;
      for (size_t k = 1; k < a.size(); k++)
        flag += static_cast<char>(std::tolower(static_cast<unsigned char>(a[k])));
      if (flag == "p") {
        out->shell_command = 2;
      } else if (flag == "pt") {
        // All four values must exist before any is taken: with "/pt" at index 0, size must be at
        // least 5. They are taken as they stand, so one starting with '/' is not read as a flag.
        if (i + 4 >= args.size() || !out->file_name.empty()) {
          *error = "\"" + a + "\" needs a file, a printer, a driver and a port";
          return -1;
        }
        out->shell_command = 3;
        out->file_name = args[++i];
        out->printer = args[++i];
        out->driver = args[++i];
        out->port = args[++i];
      } else if (flag == "dde") {
        out->shell_command = 4;
        out->show_splash = false;
      } else if (flag == "automation") {
        out->shell_command = 5;
        out->run_automated = true;
        out->show_splash = false;
      } else if (flag == "embedding") {
        out->run_embedded = true;
        out->show_splash = false;
      } else {
        *error = "unknown option \"" + a + "\"";
        return -1;
      }
      continue;
    }
    if (!out->file_name.empty()) {
      *error = "a second file name \"" + a + "\"";
      return -1;
    }
    out->file_name = a;
    // A file name means "open" only if no flag has chosen a command yet, so "/p a.txt" stays at 2;
    // in "a.txt /p" the flag overwrites the 1.
    if (out->shell_command == 0)
      out->shell_command = 1;
  }
  return 0;
}

// Stops at the first line with an unclosed quote; the steps made from the lines before it remain
// in *out.
int afl_steps_from(const std::vector<script_step> &lines, std::vector<afl_step> *out, std::string *error) {
  out->clear();
  for (const script_step &line : lines) {
    if (!script_is_step(line))
      continue;
    std::vector<std::string> words;
    if (script_quoted_words(line.text, &words) != 0) {
      *error = "line " + std::to_string(line.line) + ": unclosed quote";
      return -1;
    }
    if (words.empty())
      continue;
    // words is not empty here, so words[0] exists; a line with just an operation gets an empty
    // args.
    afl_step step;
    step.op = words[0];
    step.args.assign(words.begin() + 1, words.end());
    step.line = line.line;
    out->push_back(step);
  }
  return 0;
}

int afl_read_steps(const char *text, std::vector<afl_step> *out, std::string *error) {
  std::vector<script_step> lines;
  script_read_text(text, &lines);
  return afl_steps_from(lines, out, error);
}
