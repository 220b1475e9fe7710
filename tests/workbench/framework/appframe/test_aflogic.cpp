// Window-free framework parts: numbers typed into dialog fields and their
// checks, prompt arguments, file filters, the command line and script steps.
#include "aflogic.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>

namespace {

// N counts the null the compiler appends, so N - 1 drops that one and keeps the nulls written in
// the literal: "\0\0" has N = 3 and gives a two-byte string. Building from a plain const char*
// would stop at the first null.
template <size_t N> std::string afl_lit(const char (&s)[N]) { return std::string(s, N - 1); }

struct afl_num_case {
  const char *text;
  bool ok;
  // Wide enough for both UINT_MAX and INT_MIN; each test narrows it to its own type. Ignored when
  // ok is false.
  long long value;
};

// 4294967296 is one past the largest unsigned and must be refused, not wrapped to 0.
TEST(AfLogicNumbers, UnsignedFields) {
  const afl_num_case cases[] = {
      {"100", true, 100},  {" 20 ", true, 20},   {"+7", true, 7},         {"0", true, 0},
      {"100.5", false, 0}, {"-1", false, 0},     {"", false, 0},          {"  ", false, 0},
      {"12a", false, 0},   {"1 2", false, 0},    {"4294967295", true, 4294967295LL},
      {"4294967296", false, 0}, {"99999999999999999999999", false, 0}, {"0x10", false, 0},
  };
  for (const auto &c : cases) {
    // A marker no case uses: a refused text has to leave the caller's variable as it was.
    unsigned v = 12345;
    EXPECT_EQ(afl_parse_uint(c.text, &v), c.ok ? 1 : 0) << c.text;
    EXPECT_EQ(v, c.ok ? static_cast<unsigned>(c.value) : 12345u) << c.text;
  }
  unsigned v;
  EXPECT_EQ(afl_parse_uint(nullptr, &v), 0);
}

TEST(AfLogicNumbers, SignedFields) {
  const afl_num_case cases[] = {
      {"-5", true, -5},          {"2147483647", true, INT_MAX}, {"-2147483648", true, INT_MIN},
      {"2147483648", false, 0},  {"100.5", false, 0},          {"--1", false, 0},
      {"\t-0\t", true, 0},       {"1e3", false, 0},
  };
  for (const auto &c : cases) {
    int v = 777;
    EXPECT_EQ(afl_parse_int(c.text, &v), c.ok ? 1 : 0) << c.text;
    EXPECT_EQ(v, c.ok ? static_cast<int>(c.value) : 777) << c.text;
  }
  long l = 0;
  // Beyond 32 bits, so this expects a 64-bit long.
  EXPECT_EQ(afl_parse_long("-9000000000", &l), 1);
  EXPECT_EQ(l, -9000000000L);
}

TEST(AfLogicNumbers, RealFields) {
  const struct {
    const char *text;
    bool ok;
    double value;
  } cases[] = {
      {"100.5", true, 100.5}, {" -2.5e3 ", true, -2500.0}, {"100", true, 100.0}, {".5", true, 0.5},
      {"", false, 0},         {"1.5x", false, 0},          {"inf", false, 0},    {"nan", false, 0},
      {"1e999", false, 0},    {"0x1p3", false, 0},
  };
  for (const auto &c : cases) {
    double v = -1;
    EXPECT_EQ(afl_parse_double(c.text, &v), c.ok ? 1 : 0) << c.text;
    // For refused texts only the return code is checked, not what happens to v.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(AfLogicNumbers, ShownTextReadsBack) {
  EXPECT_EQ(afl_format_uint(4294967295u), "4294967295");
  EXPECT_EQ(afl_format_int(-12), "-12");
  EXPECT_EQ(afl_format_double(100.5), "100.5");
  EXPECT_EQ(afl_format_double(0.1), "0.1");
  // Rounded to a limited number of digits, so this text reads back as a neighbouring double, not
  // exactly one third.
  EXPECT_EQ(afl_format_double(1.0 / 3.0), "0.333333333333333");
  EXPECT_EQ(afl_format_double(1e20), "1e+20");
  EXPECT_EQ(afl_format_double(1000.0), "1000");
  EXPECT_EQ(afl_format_double(0.0), "0");
}

TEST(AfLogicChecks, RangesAndLengths) {
  // UINT field with range 1..20.
  const struct {
    // Both limits belong to the range: 1 and 20 pass, their neighbours 0 and 21 do not.
    unsigned v;
    int ok;
  } uint_cases[] = {{0, 0}, {1, 1}, {20, 1}, {21, 0}, {UINT_MAX, 0}};
  for (const auto &c : uint_cases)
    EXPECT_EQ(afl_in_range_uint(c.v, 1, 20), c.ok) << c.v;
  EXPECT_EQ(afl_in_range_double(0.0, 0.0, 1.0), 1);
  EXPECT_EQ(afl_in_range_double(1.0000001, 0.0, 1.0), 0);
  // The smallest normal double below zero is already out, so the lower limit has no tolerance.
  EXPECT_EQ(afl_in_range_double(-DBL_MIN, 0.0, 1.0), 0);
  const std::string s256(256, 'x'), s257(257, 'x');
  // The limit counts characters without the terminating null: 256 fit in 256, 257 do not.
  EXPECT_EQ(afl_fits_chars(s256.c_str(), 256), 1);
  EXPECT_EQ(afl_fits_chars(s257.c_str(), 256), 0);
  EXPECT_EQ(afl_fits_chars("", 0), 1);
  EXPECT_EQ(afl_fits_chars(nullptr, 0), 1);
}

TEST(AfLogicPrompts, ArgumentsInserted) {
  // The whole array is passed each time; nargs alone says how many entries may be used. With nargs
  // 2, %3 therefore stays as text. A doubled percent sign is no escape: in "%%1" the first % is
  // copied and "%1" is still replaced, giving "%A".
  const char *two[] = {"A", "B"};
  const struct {
    const char *format;
    int nargs;
    const char *want;
  } cases[] = {
      {"Save changes to %1?", 1, "Save changes to A?"},
      {"%2 before %1", 2, "B before A"},
      {"%1%1", 1, "AA"},
      {"100% sure, %3 stays", 2, "100% sure, %3 stays"},
      {"%%1 and %", 1, "%A and %"},
      {"", 2, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(afl_insert_args(c.format, two, c.nargs), c.want) << c.format;
  EXPECT_EQ(afl_insert_args(nullptr, two, 2), "");
}

TEST(AfLogicFilters, ToDoubleNulList) {
  // Names and patterns alternate, and an empty name ends the list, so "a|b||c|d" yields one pair.
  // A name without a pattern ("Text||") gives -1 and leaves only the two closing nulls.
  const struct {
    const char *filter;
    int pairs;
    std::string want;
  } cases[] = {
      {"Study (*.hcs)|*.hcs||", 1, afl_lit("Study (*.hcs)\0*.hcs\0\0")},
      {"Text|*.txt|All|*.*||", 2, afl_lit("Text\0*.txt\0All\0*.*\0\0")},
      {"Text|*.txt", 1, afl_lit("Text\0*.txt\0\0")},
      {"", 0, afl_lit("\0\0")},
      {nullptr, 0, afl_lit("\0\0")},
      {"Text||", -1, afl_lit("\0\0")},
      {"a|b||c|d", 1, afl_lit("a\0b\0\0")},
  };
  for (const auto &c : cases) {
    std::string out;
    EXPECT_EQ(afl_filter_to_list(c.filter, &out), c.pairs) << (c.filter ? c.filter : "(null)");
    EXPECT_EQ(out, c.want) << (c.filter ? c.filter : "(null)");
  }
}

TEST(AfLogicCommandLine, ShellCommands) {
  // In the rows with rc -1 the shell and file columns are not compared; those lines only have to
  // produce an error text.
  const struct {
    const char *line;
    int rc;
    int shell;
    const char *file;
  } cases[] = {
      {"", 0, 0, ""},
      {"study.hcs", 0, 1, "study.hcs"},
      {"\"my study.hcs\"", 0, 1, "my study.hcs"},
      {"/p study.hcs", 0, 2, "study.hcs"},
      {"-P study.hcs", 0, 2, "study.hcs"},
      {"/pt a.hcs lp drv port", 0, 3, "a.hcs"},
      {"/dde", 0, 4, ""},
      {"/Automation", 0, 5, ""},
      {"/x", -1, 0, ""},
      {"a b", -1, 0, ""},
      {"/pt a.hcs lp", -1, 0, ""},
  };
  for (const auto &c : cases) {
    afl_command_line cl;
    std::string err;
    // Splitting comes first and removes the quotes, so "my study.hcs" in quotes arrives as one
    // argument, while a b arrives as two and is refused.
    int rc = afl_parse_command_line(afl_split_command_line(c.line), &cl, &err);
    EXPECT_EQ(rc, c.rc) << c.line;
    if (rc == 0) {
      EXPECT_EQ(cl.shell_command, c.shell) << c.line;
      EXPECT_EQ(cl.file_name, c.file) << c.line;
    } else {
      EXPECT_FALSE(err.empty()) << c.line;
    }
  }
}

TEST(AfLogicSteps, LinesToSteps) {
  std::vector<afl_step> steps;
  std::string err;
  ASSERT_EQ(afl_read_steps("# a script\n\ncommand 32774\r\nanswer 158 1 \"1001=a b\" 1002=\\x\n"
                           "  screenshot \"C:\\\\shot.bmp\"\nclose",
                           &steps, &err),
            0);
  // Fatal on purpose, since the lines below index into the vector.
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].op, "command");
  EXPECT_EQ(steps[0].args, std::vector<std::string>{"32774"});
  EXPECT_EQ(steps[0].line, 3);
  EXPECT_EQ(steps[1].args, (std::vector<std::string>{"158", "1", "1001=a b", "1002=\\x"}));
  EXPECT_EQ(steps[2].args, std::vector<std::string>{"C:\\shot.bmp"});
  EXPECT_EQ(steps[3].op, "close");
  EXPECT_TRUE(steps[3].args.empty());

  // A quote left open fails the whole read, even though the first line was good.
  EXPECT_EQ(afl_read_steps("close\nset 1001 \"open", &steps, &err), -1);
  EXPECT_NE(err.find("line 2"), std::string::npos);
  // A null script is a success with no steps, and the reused vector must come back empty.
  EXPECT_EQ(afl_read_steps(nullptr, &steps, &err), 0);
  EXPECT_TRUE(steps.empty());
}

} // namespace
