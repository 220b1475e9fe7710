// Unit tests of the toolkit's plain logic: command-line splitting,
// accelerator texts and lists, argument lists, widget path patterns,
// geometry comparison and event masks.
#include "xtlogic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Calls pure functions directly, with no display or window. The larger tests walk a table of rows
// and print the input of a row that fails; the others build a small list or structure step by
// step. split() serves the first table: it hands the splitter a writable, zero-terminated copy of
// the line and copies the arguments out as strings before that buffer goes out of scope.
std::vector<std::string> split(std::string line, int max_args = XT_MAX_ARGS) {
  std::vector<char> buf(line.begin(), line.end());
  buf.push_back('\0');
  // The slots start non-null, so a null found after the last argument was written by the splitter.
  // The two extra slots hold the program name and that null.
  std::vector<char *> argv(max_args + 2, reinterpret_cast<char *>(1));
  char prog[] = "prog";
  argv[0] = prog;
  int argc = XtSplitCommandLine(buf.data(), argv.data(), max_args);
  // argc counts the program name: "a b  c" gives 4, and argv[4] must be null.
  EXPECT_EQ(argv[argc], nullptr);
  std::vector<std::string> out;
  for (int i = 1; i < argc; i++)
    out.emplace_back(argv[i]);
  return out;
}

// args lists what follows the program name; argv[0] is not part of a row.
struct SplitCase {
  const char *line;
  std::vector<std::string> args;
};

TEST(XtSplitCommandLine, Table) {
  const SplitCase cases[] = {
      {"", {}},
      {"   \t\r\n", {}},
      {"a b  c", {"a", "b", "c"}},
      {"\tone\ttwo\n", {"one", "two"}},
      {"\"C:\\My Data\\x.qzd\" -nosplash", {"C:\\My Data\\x.qzd", "-nosplash"}},
      {"\"\"", {""}},
      {"x \"\" y", {"x", "", "y"}},
      // A quote inside a word opens a new argument without ending the word.
      {"a\"b c\"", {"a\"b c", "b c"}},
      // An unterminated quote runs to the end.
      {"\"open end", {"open end"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(split(c.line), c.args) << c.line;
}

// With the limit of 30, a31 is dropped and argc is 31: the program name and a1 to a30.
TEST(XtSplitCommandLine, KeepsAtMostThirtyArguments) {
  std::string line;
  for (int i = 1; i <= 31; i++)
    line += "a" + std::to_string(i) + " ";
  std::vector<char> buf(line.begin(), line.end());
  buf.push_back('\0');
  // The terminator lands in the last slot, argv[31], so a shorter array would be overrun.
  char *argv[XT_MAX_ARGS + 2];
  char prog[] = "prog";
  argv[0] = prog;
  int argc = XtSplitCommandLine(buf.data(), argv, XT_MAX_ARGS);
  EXPECT_EQ(argc, 31);
  EXPECT_STREQ(argv[30], "a30");
  EXPECT_EQ(argv[31], nullptr);
}

// No command line at all counts as wanting the splash. The switch is found by plain text search,
// so a path that merely contains it also turns the splash off.
TEST(XtWantSplash, SubstringAnywhere) {
  EXPECT_TRUE(XtWantSplash("file.qzd"));
  EXPECT_TRUE(XtWantSplash(nullptr));
  EXPECT_FALSE(XtWantSplash("-nosplash"));
  EXPECT_FALSE(XtWantSplash("\"C:\\a-nosplash\\f.qzd\""));
}

// flags and key are compared only where ok is 1; refused texts leave them 0.
struct AccelCase {
  const char *text;
  int ok;
  uint8_t flags;
  uint16_t key;
};

// Both the modifier and "<Key>" are case-sensitive, but a letter after a modifier is stored in
// upper case. Without a modifier the key is the character itself and XT_FVIRTKEY stays clear.
TEST(XtParseAcceleratorText, Table) {
  const AccelCase cases[] = {
      {"Ctrl<Key>a", 1, XT_FNOINVERT | XT_FCONTROL | XT_FVIRTKEY, 'A'},
      {"Ctrl<Key>A", 1, XT_FNOINVERT | XT_FCONTROL | XT_FVIRTKEY, 'A'},
      {"Ctrl<Key>@", 1, XT_FNOINVERT | XT_FCONTROL | XT_FVIRTKEY, XT_VK_ESCAPE},
      {"Alt<Key>F1", 1, XT_FNOINVERT | XT_FALT | XT_FVIRTKEY, 'F'},
      {"Shift<Key>7", 1, XT_FNOINVERT | XT_FSHIFT | XT_FVIRTKEY, '7'},
      {"<Key>+", 1, XT_FNOINVERT, '+'},
      {"ctrl<Key>a", 0, 0, 0},
      {"Ctrl<key>a", 0, 0, 0},
      {"Meta<Key>a", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const auto &c : cases) {
    XtAccelEntry e{};
    // A wrong result stops the test, because the fields below have no meaning then.
    ASSERT_EQ(XtParseAcceleratorText(&e, c.text, 0x1234), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(e.fVirt, c.flags) << c.text;
      EXPECT_EQ(e.key, c.key) << c.text;
      EXPECT_EQ(e.cmd, 0x1234) << c.text;
    }
  }
}

// A flag byte, one byte of padding and two 16-bit fields give offsets 0, 2 and 4, as in the Win32
// ACCEL structure.
TEST(XtParseAcceleratorText, EntryHasTheWin32Layout) {
  EXPECT_EQ(sizeof(XtAccelEntry), 6u);
  EXPECT_EQ(offsetof(XtAccelEntry, key), 2u);
  EXPECT_EQ(offsetof(XtAccelEntry, cmd), 4u);
}

TEST(XtAccelList, RemoveFirstOfThreeKeepsOrder) {
  XtAccelList list{};
  XtAccelEntry e[3];
  const char *texts[] = {"Ctrl<Key>x", "Ctrl<Key>c", "Alt<Key>v"};
  for (int i = 0; i < 3; i++) {
    // The command ids 10, 11 and 12 tell the entries apart after the removal has moved them.
    ASSERT_TRUE(XtParseAcceleratorText(&e[i], texts[i], 10 + i));
    ASSERT_TRUE(XtAccelListAppend(&list, &e[i]));
  }
  EXPECT_TRUE(XtAccelListRemove(&list, &e[0]));
  ASSERT_EQ(list.count, 2u);
  EXPECT_EQ(list.entries[0].cmd, 11);
  EXPECT_EQ(list.entries[1].cmd, 12);
  // The entry is already gone, so removing it again reports failure and leaves the list as it is.
  EXPECT_FALSE(XtAccelListRemove(&list, &e[0]));
  XtAccelListFree(&list);
}

TEST(XtAccelList, GrowsBy32) {
  XtAccelList list{};
  XtAccelEntry e{};
  // Appends 0 to 31 fill the first block of 32; the 33rd raises the capacity to 64.
  for (int i = 0; i < 33; i++) {
    e.cmd = static_cast<uint16_t>(i);
    ASSERT_TRUE(XtAccelListAppend(&list, &e));
    EXPECT_EQ(list.capacity, i < 32 ? 32u : 64u);
  }
  XtAccelListDropLast(&list);
  EXPECT_EQ(list.count, 32u);
  // Dropping the last entry took command 32 away, so slot 31 still holds command 31.
  EXPECT_EQ(list.entries[31].cmd, 31);
  XtAccelListFree(&list);
}

// A va_list can only be started inside a variadic function, so this wrapper forwards the caller's
// pairs. The caller frees the returned list.
ArgList collect(Cardinal *n, ...) {
  va_list ap;
  va_start(ap, n);
  ArgList args = XtVaCollectArgs(ap, n);
  va_end(ap);
  return args;
}

TEST(XtArgs, CollectsPairsUpToZero) {
  static const char text[] = "label";
  // A start value other than 0 or 3 shows that the count is really written.
  Cardinal n = 99;
  // Variadic arguments are not converted to a parameter type, so each value is cast to XtArgVal.
  // The 0 ends the list, and the XtNy pair behind it must not be read.
  ArgList args = collect(&n, XtNwidth, (XtArgVal)120, XmNlabelString, (XtArgVal)text, XtNx, (XtArgVal)-5, 0,
                         XtNy, (XtArgVal)7);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(args[0].name, XtNwidth);
  EXPECT_EQ(args[0].value, 120);
  EXPECT_EQ(args[1].name, XmNlabelString);
  // The stored value is the address of the text, not a copy.
  EXPECT_EQ(reinterpret_cast<const char *>(args[1].value), text);
  EXPECT_EQ(args[2].value, -5);
  std::free(args);
  // Without pairs there is no allocation to free: the list is null and the count 0.
  EXPECT_EQ(collect(&n, 0), nullptr);
  EXPECT_EQ(n, 0u);
}

TEST(XtArgs, SetArgAndMerge) {
  Arg a[2], b[1];
  XtSetArg(a[0], XtNwidth, 10);
  XtSetArg(a[1], XtNheight, 20);
  XtSetArg(b[0], XtNx, 30);
  // The result is a separate block with a's entries first, then b's, so b[0] lands at index 2.
  ArgList m = XtMergeArgLists(a, 2, b, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m[0].name, XtNwidth);
  EXPECT_EQ(m[1].value, 20);
  EXPECT_EQ(m[2].name, XtNx);
  EXPECT_EQ(m[2].value, 30);
  std::free(m);
  EXPECT_EQ(XtNumber(a), 2u);
}

struct PathCase {
  const char *path, *pattern;
  int match;
};

// A pattern is anchored at the top of the path, with its leading dot optional. A star spans levels
// but needs a name after it, so "*" and "form*" match nothing here; "?" stands for a name of one
// character.
TEST(XtMatchWidgetPath, Table) {
  const PathCase cases[] = {
      {".form.iffEditor", "*iffEditor", 1},
      {".a.b.c.iffEditor", "*iffEditor", 1},
      {".iffEditor2", "*iffEditor", 0},
      {".form.iffEditor", "form.iffEditor", 1},
      {".top.form.iffEditor", "form.iffEditor", 0},
      {".form.iffEditor", ".form..iffEditor", 1},
      {".form.b", "form.?", 1},
      {".form.bc", "form.?", 0},
      {".form.iffEditor", "*", 0},
      {".form.iffEditor", "form*", 0},
      {".a.b.c", "a.*.c", 1},
      {".a.b.c", "a*c", 1},
      {".a", "a", 1},
      {".a", "b", 0},
      {"", "", 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(XtMatchWidgetPath(c.path, c.pattern), c.match) << c.path << " ~ " << c.pattern;
}

TEST(XtCompareGeometry, Cases) {
  XtWidgetGeometry req{}, rep{};
  req.request_mode = CWWidth | CWHeight;
  req.width = 10;
  req.height = 20;
  // A missing request is granted, while a missing reply refuses.
  EXPECT_EQ(XtCompareGeometry(nullptr, &rep), XtGeometryYes);
  EXPECT_EQ(XtCompareGeometry(&req, nullptr), XtGeometryNo);
  rep = req;
  EXPECT_EQ(XtCompareGeometry(&req, &rep), XtGeometryYes);
  // Height 21 against the 20 asked for is a compromise, not a refusal.
  rep.height = 21;
  EXPECT_EQ(XtCompareGeometry(&req, &rep), XtGeometryAlmost);
  rep.request_mode = CWWidth; // height not set in both: not compared
  EXPECT_EQ(XtCompareGeometry(&req, &rep), XtGeometryYes);
}

TEST(XtEventMaskOf, TableAndMotion) {
  EXPECT_EQ(XtEventMaskOf(2, 0), 1u);
  EXPECT_EQ(XtEventMaskOf(12, 0), 1u << 15);
  // FocusIn and FocusOut are selected by one mask bit.
  EXPECT_EQ(XtEventMaskOf(9, 0), XtEventMaskOf(10, 0));
  // ConfigureNotify reaches those who selected structure events on the window or on its parent,
  // hence two bits.
  EXPECT_EQ(XtEventMaskOf(22, 0), (1u << 17) | (1u << 19));
  EXPECT_EQ(XtEventMaskOf(30, 0), XT_NONMASKABLE);
  EXPECT_EQ(XtEventMaskOf(0, 0), 0u);
  EXPECT_EQ(XtEventMaskOf(35, 0), 1u << 26);
  EXPECT_EQ(XtEventMaskOf(36, 0), 1u << 25);
  // Motion with Control (4) and buttons 1 and 3 held.
  EXPECT_EQ(XtEventMaskOf(6, 4), 0x40u);
  // Control adds nothing. The button bits 0x100 and 0x400 pass into the mask, and 0x2000 is added
  // for motion with any button held.
  EXPECT_EQ(XtEventMaskOf(6, 4 | 0x100 | 0x400), 0x40u | 0x100u | 0x400u | 0x2000u);
}

} // namespace

namespace {

struct KeyCase {
  unsigned vk;
  uint32_t keysym;
  int ch;
};

TEST(XtKeysymOfVirtualKey, Table) {
  // The runs are tested at their ends: 0x70 to 0x87 are 24 keys, so 0xFFBE + 23 gives 0xFFD5.
  const KeyCase cases[] = {
      {0x0D, 0xFF0D, 13},   // Return
      {0x08, 0xFF08, 8},    // BackSpace
      {0x1B, 0xFF1B, 0},    // Escape
      {0x2E, 0xFFFF, 0},    // Delete
      {0x2C, 0xFF61, 0},    // Snapshot -> Print
      {0x60, 0xFFB0, 0},    // KP_0
      {0x69, 0xFFB9, 0},    // KP_9
      {0x70, 0xFFBE, 0},    // F1
      {0x87, 0xFFD5, 0},    // F24
      {0x91, 0xFF14, 0},    // Scroll_Lock
      {0x41, 0, 0},         // 'A' gives a character, not a table row
      {0x10, 0, 0},         // the generic Shift key is not a row
  };
  for (const auto &c : cases) {
    // Starting at -1 shows that ch is written, as 0, even for keys without a character.
    int ch = -1;
    EXPECT_EQ(XtKeysymOfVirtualKey(c.vk, &ch), c.keysym) << c.vk;
    EXPECT_EQ(ch, c.ch) << c.vk;
  }
  // A printable character is its own keysym, while control character 27 gives the Escape keysym of
  // the table above.
  EXPECT_EQ(XtKeysymOfChar('a'), 'a');
  EXPECT_EQ(XtKeysymOfChar(27), 0xFF1Bu);
}

} // namespace
