// The script runner: one step a timer tick, answers for modal runs through
// the modal seam, and the step operations.
#include "afscript.h"

#include "afintern.h"
#include "script.h"
#include "textenc.h"
#include "wlglyph.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

namespace {

struct AfPendingAnswer {
  std::string id; // template or prompt id, or "*"
  INT_PTR code = IDOK;
  std::vector<std::pair<int, std::string>> controls;
  std::string file;
};

struct AfScriptState {
  std::vector<afl_step> steps;
  size_t next = 0;
  UINT_PTR timer = 0;
  DWORD resume_at = 0;
  bool running = false;
  int done = 0;
  std::string error;
  std::deque<AfPendingAnswer> answers;
  AfModalHook saved_hook = nullptr;
  void *saved_context = nullptr;
  std::map<std::string, AfScriptOpFn> ops;
  DWORD wait_deadline = 0; // waitfor: when it gives up (0: not waiting)
  bool repeat = false;     // the step runs again at the next tick
};

AfScriptState &af_script() {
  static auto *state = new AfScriptState;
  return *state;
}

bool af_parse_number(const std::string &s, long *out) {
  char *end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end)
    return false;
  *out = v;
  return true;
}

// The window steps work on: the active window of the program, else the
// main window.
HWND af_target_window() {
  HWND h = ::GetActiveWindow();
  if (!h) {
    CWnd *main = AfxGetMainWnd();
    h = main ? main->m_hWnd : nullptr;
  }
  return h;
}

std::string af_class_of(HWND h) {
  char cls[64] = "";
  ::GetClassNameA(h, cls, sizeof cls);
  return cls;
}

// The index of a list or combo box item whose text is value, or the
// box's error: the script's bytes are read as the program reads a table's
// (UTF-8, else 1252), so "Zürich" and "北京" find their items.
LRESULT af_find_item(HWND control, UINT message, const std::string &value) {
  const std::u16string w = AfUtf16(value.c_str(), static_cast<int>(value.size()));
  return AfCallW(control, message, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(w.c_str()));
}

// Sets a control from text: buttons take 0/1/2, lists and combo boxes an
// item's text, everything else its window text.
int af_set_control(HWND control, const std::string &value, std::string *error) {
  std::string cls = af_class_of(control);
  if (::lstrcmpiA(cls.c_str(), "Button") == 0) {
    LONG style = ::GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
    if (style == BS_CHECKBOX || style == BS_AUTOCHECKBOX || style == BS_3STATE || style == BS_AUTO3STATE ||
        style == BS_RADIOBUTTON || style == BS_AUTORADIOBUTTON) {
      long v;
      if (!af_parse_number(value, &v) || v < 0 || v > 2) {
        *error = "check state \"" + value + "\" is not 0, 1 or 2";
        return -1;
      }
      ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(v), 0);
      return 0;
    }
  }
  // An item is found by its characters (UTF-8 in the script), as the
  // user finds it in the list, whatever their script.
  if (::lstrcmpiA(cls.c_str(), "ComboBox") == 0) {
    LRESULT i = af_find_item(control, CB_FINDSTRINGEXACT, value);
    if (i != CB_ERR) {
      // Chosen as a click in its list chooses it.
      ::SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      for (WORD note : {static_cast<WORD>(CBN_SELCHANGE), static_cast<WORD>(CBN_SELENDOK)})
        ::SendMessageA(::GetParent(control), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(control), note),
                       reinterpret_cast<LPARAM>(control));
      return 0;
    }
    if ((::GetWindowLongA(control, GWL_STYLE) & AF_CBS_KIND) == CBS_DROPDOWNLIST) {
      *error = "no item \"" + value + "\"";
      return -1;
    }
  }
  if (::lstrcmpiA(cls.c_str(), "SysTabControl32") == 0) {
    // A tab chosen as a click chooses it: the owner asked first (a page
    // may refuse to be left), then told.
    const LRESULT n = ::SendMessageA(control, TCM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char text[128] = "";
      TCITEMA item = {};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = sizeof text;
      if (!::SendMessageA(control, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)) ||
          value != text)
        continue;
      NMHDR nm = {control, static_cast<UINT_PTR>(::GetDlgCtrlID(control)), static_cast<UINT>(TCN_SELCHANGING)};
      HWND owner = ::GetParent(control);
      if (::SendMessageA(owner, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm)))
        return 0; // refused: the page stays
      ::SendMessageA(control, TCM_SETCURSEL, static_cast<WPARAM>(i), 0);
      nm.code = static_cast<UINT>(TCN_SELCHANGE);
      ::SendMessageA(owner, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
      return 0;
    }
    *error = "no tab \"" + value + "\"";
    return -1;
  }
  if (::lstrcmpiA(cls.c_str(), "ListBox") == 0) {
    LRESULT i = af_find_item(control, LB_FINDSTRINGEXACT, value);
    if (i == LB_ERR) {
      *error = "no item \"" + value + "\"";
      return -1;
    }
    ::SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    ::SendMessageA(::GetParent(control), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(control), LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(control));
    return 0;
  }
  // Typed as a user types it: the characters themselves (the script's
  // bytes read as UTF-8, else 1252), with no memory of the bytes they came
  // from, so the program reads back what a keyboard would have given it.
  AfTypeText(control, value.c_str());
  return 0;
}

struct AfControlSearch {
  int id;
  HWND found;
};

BOOL CALLBACK af_control_search(HWND h, LPARAM context) {
  auto *s = reinterpret_cast<AfControlSearch *>(context);
  if (::GetDlgCtrlID(h) == s->id && ::IsWindowVisible(h)) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

HWND af_control(HWND window, const std::string &id_text, std::string *error) {
  long id;
  if (!af_parse_number(id_text, &id)) {
    *error = "control id \"" + id_text + "\" is not a number";
    return nullptr;
  }
  HWND c = window ? ::GetDlgItem(window, static_cast<int>(id)) : nullptr;
  // Else a shown control of that id deeper in (the page of a property
  // sheet).
  AfControlSearch search = {static_cast<int>(id), nullptr};
  if (!c && window)
    ::EnumChildWindows(window, af_control_search, reinterpret_cast<LPARAM>(&search));
  if (!c)
    c = search.found;
  if (!c)
    *error = "no control " + id_text + " in the active window";
  return c;
}

// Presses a button by posting, so that a modal window it opens runs in
// the program's loop and not inside this step.
void af_press(HWND window, int id, HWND c = nullptr) {
  if (!c)
    c = ::GetDlgItem(window, id);
  if (c && af_class_of(c) == "Button" && ::IsWindowEnabled(c))
    ::PostMessageA(c, BM_CLICK, 0, 0);
  else
    ::PostMessageA(c ? ::GetParent(c) : window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
}

// ---- the modal hook ----------------------------------------------------------------------------------

int af_script_hook(AfModalRun *run, int phase, void *) {
  AfScriptState &s = af_script();
  if (phase == AF_PHASE_OPEN) {
    if (s.answers.empty())
      return AF_HOOK_RUN;
    AfPendingAnswer a = s.answers.front();
    s.answers.pop_front();
    for (const auto &c : a.controls) {
      HWND control = ::GetDlgItem(run->hwnd, c.first);
      std::string error;
      if (!control || af_set_control(control, c.second, &error) != 0) {
        if (s.error.empty())
          s.error = "answer: control " + std::to_string(c.first) + ": " + (control ? error : "missing");
      }
    }
    if (run->kind == AF_RUN_FILE_DIALOG && !a.file.empty()) {
      // The file name field of a file dialog (edt1).
      HWND name = ::GetDlgItem(run->hwnd, 0x480);
      if (!name)
        name = ::GetDlgItem(::GetParent(run->hwnd), 0x480);
      if (name)
        ::SetWindowTextA(name, a.file.c_str());
    }
    af_press(run->hwnd, static_cast<int>(a.code));
    return AF_HOOK_RUN;
  }
  if (s.answers.empty())
    return AF_HOOK_RUN;
  const AfPendingAnswer &a = s.answers.front();
  if (a.id != "*" && a.id != std::to_string(run->id))
    return AF_HOOK_RUN;
  bool has_window = run->kind == AF_RUN_DIALOG || run->kind == AF_RUN_SHEET;
  if (has_window && !a.controls.empty())
    return AF_HOOK_DRIVE;
  run->result = a.code;
  run->answer_text = a.file;
  s.answers.pop_front();
  return AF_HOOK_ANSWER;
}

// ---- operations --------------------------------------------------------------------------------------

int af_op_command(const afl_step &step, std::string *error) {
  long id;
  if (step.args.size() != 1 || !af_parse_number(step.args[0], &id)) {
    *error = "command needs one command id";
    return -1;
  }
  CWnd *main = AfxGetMainWnd();
  if (!main || !main->m_hWnd) {
    *error = "no main window";
    return -1;
  }
  ::PostMessageA(main->m_hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  return 0;
}

int af_op_answer(const afl_step &step, std::string *error) {
  long code;
  if (step.args.size() < 2 || !af_parse_number(step.args[1], &code)) {
    *error = "answer needs an id (or *) and a code";
    return -1;
  }
  AfPendingAnswer a;
  a.id = step.args[0];
  long check;
  if (a.id != "*" && !af_parse_number(a.id, &check)) {
    *error = "answer: id \"" + a.id + "\" is neither a number nor *";
    return -1;
  }
  a.code = code;
  for (size_t i = 2; i < step.args.size(); i++) {
    const std::string &arg = step.args[i];
    size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      *error = "answer: \"" + arg + "\" is not <control>=<value>";
      return -1;
    }
    std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
    long control;
    if (key == "file")
      a.file = value;
    else if (af_parse_number(key, &control))
      a.controls.emplace_back(static_cast<int>(control), value);
    else {
      *error = "answer: \"" + key + "\" is not a control id";
      return -1;
    }
  }
  af_script().answers.push_back(a);
  return 0;
}

int af_op_set(const afl_step &step, std::string *error) {
  if (step.args.size() != 2) {
    *error = "set needs a control and a value";
    return -1;
  }
  HWND c = af_control(af_target_window(), step.args[0], error);
  return c ? af_set_control(c, step.args[1], error) : -1;
}

int af_op_click(const afl_step &step, std::string *error) {
  if (step.args.size() != 1) {
    *error = "click needs a control";
    return -1;
  }
  HWND window = af_target_window();
  HWND c = af_control(window, step.args[0], error);
  if (!c)
    return -1;
  af_press(window, ::GetDlgCtrlID(c), c);
  return 0;
}

int af_op_wait(const afl_step &step, std::string *error) {
  long ms;
  if (step.args.size() != 1 || !af_parse_number(step.args[0], &ms) || ms < 0) {
    *error = "wait needs milliseconds";
    return -1;
  }
  af_script().resume_at = ::GetTickCount() + static_cast<DWORD>(ms);
  return 0;
}

// waitfor <ms> <text>: the script holds until the active window's caption
// holds the text (is the text after "=" when it starts with one); it fails
// when ms pass first.
int af_op_waitfor(const afl_step &step, std::string *error) {
  long ms;
  if (step.args.size() < 2 || !af_parse_number(step.args[0], &ms) || ms < 0) {
    *error = "waitfor needs milliseconds and a caption text";
    return -1;
  }
  std::string text = step.args[1];
  for (size_t i = 2; i < step.args.size(); ++i)
    text += " " + step.args[i];
  char caption[256] = "";
  if (HWND active = ::GetActiveWindow())
    ::GetWindowTextA(active, caption, sizeof caption);
  const bool exact = text.size() > 1 && text[0] == '=';
  const bool found = exact ? text.compare(1, std::string::npos, caption) == 0
                           : std::string(caption).find(text) != std::string::npos;
  return AfScriptHold(static_cast<DWORD>(ms), found,
                      "no active window \"" + text + "\" (active: \"" + caption + "\")", error);
}

// waitfile <ms> <path>: the script holds until the file exists (a test
// beside the program says so when it has done its part); it fails when ms
// pass first.
int af_op_waitfile(const afl_step &step, std::string *error) {
  long ms;
  if (step.args.size() != 2 || !af_parse_number(step.args[0], &ms) || ms < 0) {
    *error = "waitfile needs milliseconds and a path";
    return -1;
  }
  const bool there = ::GetFileAttributesA(step.args[1].c_str()) != INVALID_FILE_ATTRIBUTES;
  return AfScriptHold(static_cast<DWORD>(ms), there, "no file " + step.args[1], error);
}

struct AfCaptionSearch {
  const std::string *text;
  HWND found;
};

BOOL CALLBACK af_caption_search(HWND h, LPARAM context) {
  auto *s = reinterpret_cast<AfCaptionSearch *>(context);
  try {
    if (::IsWindowVisible(h) && af_window_text(h).find(*s->text) != std::string::npos) {
      s->found = h;
      return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
  return TRUE;
}

// A shown top-level window of the program whose caption holds text: the
// active window when it does, else the first one found; null when none.
HWND af_window_with_caption(const std::string &text) {
  HWND active = ::GetActiveWindow();
  if (active && ::IsWindowVisible(active) && af_window_text(active).find(text) != std::string::npos)
    return active;
  AfCaptionSearch search = {&text, nullptr};
  ::EnumThreadWindows(::GetCurrentThreadId(), af_caption_search, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// screenshot <file> [caption text]: the active window, or the shown window
// whose caption holds the text (the step fails when there is none).
int af_op_screenshot(const afl_step &step, std::string *error) {
  if (step.args.empty()) {
    *error = "screenshot needs a file";
    return -1;
  }
  HWND h = af_target_window();
  if (step.args.size() > 1) {
    std::string text = step.args[1];
    for (size_t i = 2; i < step.args.size(); ++i)
      text += " " + step.args[i];
    h = af_window_with_caption(text);
    if (!h) {
      *error = "no shown window \"" + text + "\"";
      return -1;
    }
  }
  if (!h || !AfSaveWindowBitmap(h, step.args[0].c_str())) {
    *error = "screenshot: cannot write " + step.args[0];
    return -1;
  }
  return 0;
}

// The controls of window h, one a line; the controls of a shown dialog
// inside it (a property sheet's page) follow that dialog's line, indented.
void af_dump_children(FILE *f, HWND h, const std::string &indent) {
  for (HWND c = ::GetWindow(h, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    std::string cls = af_class_of(c);
    int state = cls == "Button" ? static_cast<int>(::SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
    std::fprintf(f, "%s%d %s %s%d \"%s\"\n", indent.c_str(), ::GetDlgCtrlID(c), cls.c_str(),
                 ::IsWindowEnabled(c) ? "" : "disabled ", state, af_window_text(c).c_str());
    if (cls == "#32770" && ::IsWindowVisible(c))
      af_dump_children(f, c, indent + "  ");
  }
}

int af_op_dump(const afl_step &step, std::string *error) {
  if (step.args.size() != 1) {
    *error = "dump needs a file";
    return -1;
  }
  HWND h = af_target_window();
  FILE *f = h ? std::fopen(step.args[0].c_str(), "w") : nullptr;
  if (!f) {
    *error = "dump: cannot write " + step.args[0];
    return -1;
  }
  std::fprintf(f, "window \"%s\"\n", af_window_text(h).c_str());
  af_dump_children(f, h, "");
  return std::fclose(f) == 0 ? 0 : -1;
}

// A UTF-16 text as one line of UTF-8 (its line ends and tabs as blanks).
std::string af_line_utf8(const std::u16string &w) {
  std::string out = textenc_from_utf16(reinterpret_cast<const uint16_t *>(w.data()), w.size(), 1);
  for (char &c : out)
    if (c == '\n' || c == '\r' || c == '\t')
      c = ' ';
  return out;
}

// A control's texts as it holds them in UTF-16: its own text, then each
// item of a list or combo box that keeps strings.
std::vector<std::u16string> af_control_texts(HWND control) {
  std::vector<std::u16string> texts;
  auto read = [&](UINT length_message, UINT text_message, WPARAM index) {
    const LRESULT n = AfCallW(control, length_message, index, 0);
    if (n < 0)
      return;
    std::u16string w(static_cast<size_t>(n) + 1, u'\0');
    // WM_GETTEXT takes the buffer's size, the item messages the item.
    const WPARAM which = text_message == WM_GETTEXT ? static_cast<WPARAM>(w.size()) : index;
    const LRESULT got = AfCallW(control, text_message, which, reinterpret_cast<LPARAM>(w.data()));
    w.resize(got > 0 && static_cast<size_t>(got) < w.size() ? static_cast<size_t>(got) : 0);
    texts.push_back(w);
  };
  read(WM_GETTEXTLENGTH, WM_GETTEXT, 0);
  const std::string cls = af_class_of(control);
  const LONG style = ::GetWindowLongA(control, GWL_STYLE);
  if (::lstrcmpiA(cls.c_str(), "ComboBox") == 0 &&
      (!(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS))) {
    for (LRESULT i = 0, n = ::SendMessageA(control, CB_GETCOUNT, 0, 0); i < n; ++i)
      read(CB_GETLBTEXTLEN, CB_GETLBTEXT, static_cast<WPARAM>(i));
  } else if (::lstrcmpiA(cls.c_str(), "ListBox") == 0 &&
             (!(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (style & LBS_HASSTRINGS))) {
    for (LRESULT i = 0, n = ::SendMessageA(control, LB_GETCOUNT, 0, 0); i < n; ++i)
      read(LB_GETTEXTLEN, LB_GETTEXT, static_cast<WPARAM>(i));
  }
  return texts;
}

// The control and the file of a step "<op> <control> <path>": the control
// of the active window, the file opened for writing (null on an error).
FILE *af_control_file(const afl_step &step, const std::string &op, HWND *control, std::string *error) {
  if (step.args.size() != 2) {
    *error = op + " needs a control and a file";
    return nullptr;
  }
  *control = af_control(af_target_window(), step.args[0], error);
  if (!*control)
    return nullptr;
  FILE *f = std::fopen(step.args[1].c_str(), "w");
  if (!f)
    *error = op + ": cannot write " + step.args[1];
  return f;
}

// glyphs <control> <path>: each text of a control of the active window
// (af_control_texts), one a line: the characters of it that the font the
// control draws with has no glyph for, a tab, the text in UTF-8.
int af_op_glyphs(const afl_step &step, std::string *error) {
  HWND control = nullptr;
  FILE *f = af_control_file(step, "glyphs", &control, error);
  if (!f)
    return -1;
  for (const std::u16string &w : af_control_texts(control))
    std::fprintf(f, "%d\t%s\n", wl_control_missing_glyphs(control, w), af_line_utf8(w).c_str());
  return std::fclose(f) == 0 ? 0 : -1;
}

// waittext <ms> <control> [<text>]: holds until a control of the active
// window shows the text (UTF-8) within its own, or any text when none is
// given; fails after ms.
int af_op_waittext(const afl_step &step, std::string *error) {
  long ms;
  if (step.args.size() < 2 || !af_parse_number(step.args[0], &ms) || ms < 0) {
    *error = "waittext needs milliseconds and a control";
    return -1;
  }
  std::string text;
  for (size_t i = 2; i < step.args.size(); ++i)
    text += (i > 2 ? " " : "") + step.args[i];
  HWND control = af_control(af_target_window(), step.args[1], error);
  if (!control)
    return AfScriptHold(static_cast<DWORD>(ms), false, "no control " + step.args[1], error);
  const std::vector<std::u16string> texts = af_control_texts(control);
  const std::string shown = texts.empty() ? std::string() : af_line_utf8(texts.front());
  const bool reached = text.empty() ? !shown.empty() : shown.find(text) != std::string::npos;
  return AfScriptHold(static_cast<DWORD>(ms), reached,
                      "control " + step.args[1] + " does not show \"" + text + "\" (it shows \"" + shown + "\")", error);
}

// drawn <path>: from now on every text the framework, its grids and charts
// draw is added to the file, one a line: the device ("display" for the
// screen and pictures drawn in memory, "printer", "metafile"), a tab, the
// characters the font it is drawn in lacks, a tab, the text in UTF-8; and
// for a text with code points beyond the 16-bit plane drawn on the screen or
// a picture, a line of how their cells look (af_drawn_place).
// drawn (no path): the record ends.
FILE *af_drawn_file;

void af_drawn_text(HDC dc, const std::u16string &text, int missing) {
  if (!af_drawn_file)
    return;
  const int technology = ::GetDeviceCaps(dc, TECHNOLOGY);
  const char *device = technology == DT_RASDISPLAY  ? "display"
                       : technology == DT_RASPRINTER ? "printer"
                       : technology == DT_METAFILE   ? "metafile"
                                                     : "other";
  std::fprintf(af_drawn_file, "%s\t%d\t%s\n", device, missing, af_line_utf8(text).c_str());
  std::fflush(af_drawn_file);
}

// The ink of a box of dc: the pixels unlike the colour most of them have
// (the background), row by row.
std::vector<bool> af_ink(HDC dc, int left, int top, int width, int height) {
  std::vector<COLORREF> pixels;
  std::map<COLORREF, int> colours;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) {
      pixels.push_back(::GetPixel(dc, x, y));
      ++colours[pixels.back()];
    }
  COLORREF background = CLR_INVALID;
  int most = 0;
  for (const auto &c : colours)
    if (c.second > most && c.first != CLR_INVALID)
      background = c.first, most = c.second;
  std::vector<bool> ink;
  for (COLORREF p : pixels)
    ink.push_back(p != CLR_INVALID && p != background);
  return ink;
}

// How the cell of one code point drawn at left, top of dc in the font
// selected there looks: "blank" (no ink), "box" (as the font's box drawn
// once or twice, as Wine draws the two halves of a surrogate pair: most of
// the ink where the boxes' is), else "glyph".
const char *af_cell_look(HDC dc, int left, int top, int width, int height) {
  if (width <= 0 || height <= 0)
    return "blank";
  const std::vector<bool> ink = af_ink(dc, left, top, width, height);
  if (std::find(ink.begin(), ink.end(), true) == ink.end())
    return "blank";
  HDC box_dc = ::CreateCompatibleDC(dc);
  HBITMAP picture = ::CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old_bitmap = ::SelectObject(box_dc, picture);
  HGDIOBJ old_font = ::SelectObject(box_dc, ::GetCurrentObject(dc, OBJ_FONT));
  ::SetTextAlign(box_dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  ::SetTextColor(box_dc, RGB(0, 0, 0));
  ::SetBkColor(box_dc, RGB(255, 255, 255));
  bool box = false;
  for (UINT n = 1; n <= 2 && !box; ++n) {
    const RECT all = {0, 0, width, height};
    const WORD glyphs[2] = {0, 0};
    ::ExtTextOutW(box_dc, 0, 0, ETO_OPAQUE | ETO_GLYPH_INDEX, &all, reinterpret_cast<LPCWSTR>(glyphs), n, nullptr);
    const std::vector<bool> drawn_box = af_ink(box_dc, 0, 0, width, height);
    int both = 0, either = 0;
    for (size_t i = 0; i < ink.size() && i < drawn_box.size(); ++i)
      both += ink[i] && drawn_box[i], either += ink[i] || drawn_box[i];
    box = either > 0 && 2 * both >= either;
  }
  ::SelectObject(box_dc, old_font);
  ::SelectObject(box_dc, old_bitmap);
  ::DeleteObject(picture);
  ::DeleteDC(box_dc);
  return box ? "box" : "glyph";
}

// How the worst of the cells of text's code points beyond the 16-bit
// plane drawn at x, y of dc in the font selected there looks (an index of
// kAfLooks, af_cell_look), -1 when it has none. A cell spans the glyph's
// advance, and with units_too the two units' too (where Wine draws its two
// boxes, whichever is wider).
const char *const kAfLooks[] = {"glyph", "box", "blank"};

int af_plane_look(HDC dc, const std::u16string &text, int x, int y, bool units_too) {
  TEXTMETRICW tm;
  if (!::GetTextMetricsW(dc, &tm))
    return -1;
  int worst = -1;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] < 0xD800 || text[i] > 0xDBFF || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
      continue;
    const int left = x + wl_text_extent(dc, text.substr(0, i)).cx;
    int width = x + wl_text_extent(dc, text.substr(0, i + 2)).cx - left;
    SIZE units = {0, 0};
    if (units_too && ::GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str() + i), 2, &units))
      width = std::max(width, static_cast<int>(units.cx));
    const std::string look = af_cell_look(dc, left, y, width, tm.tmHeight);
    for (int k = 0; k < 3; ++k)
      if (look == kAfLooks[k])
        worst = std::max(worst, k);
    ++i;
  }
  return worst;
}

// A text holding code points beyond the 16-bit plane, just drawn at x, y on
// the screen or a picture in memory: a line "ink", a tab, how the worst of
// those code points' cells looks ("glyph", "box" or "blank",
// af_cell_look), a tab, the class of the window drawn on ("memory" for a
// picture), a tab, the text in UTF-8.
void af_drawn_place(HDC dc, const std::u16string &text, int x, int y) {
  if (!af_drawn_file || ::GetDeviceCaps(dc, TECHNOLOGY) != DT_RASDISPLAY)
    return;
  const int worst = af_plane_look(dc, text, x, y, false);
  if (worst < 0)
    return;
  char where[64] = "memory";
  if (HWND window = ::WindowFromDC(dc))
    ::GetClassNameA(window, where, sizeof where);
  std::fprintf(af_drawn_file, "ink\t%s\t%s\t%s\n", kAfLooks[worst], where, af_line_utf8(text).c_str());
  std::fflush(af_drawn_file);
}

// cells <control> <path>: how the texts with code points beyond the 16-bit
// plane look on the screen where a system control of the active window
// shows them (its dropped list's too, for a combo box), whoever drew them
// (wl_plane_texts_shown): one a line, "cell", a tab, how the worst of
// those code points' cells looks (af_plane_look, the span of the glyph or
// of Wine's two boxes), a tab, the window's class, a tab, the text in UTF-8.
int af_op_cells(const afl_step &step, std::string *error) {
  HWND control = nullptr;
  FILE *f = af_control_file(step, "cells", &control, error);
  if (!f)
    return -1;
  std::vector<HWND> windows = {control};
  COMBOBOXINFO info = {};
  info.cbSize = sizeof info;
  if (af_class_of(control) == "ComboBox" && ::GetComboBoxInfo(control, &info) && info.hwndList)
    windows.push_back(info.hwndList);
  for (HWND window : windows) {
    const std::vector<WlShownText> shown = wl_plane_texts_shown(window);
    if (shown.empty())
      continue;
    HDC dc = ::GetDC(window);
    if (!dc)
      continue;
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(window, WM_GETFONT, 0, 0));
    HGDIOBJ was = ::SelectObject(dc, font ? font : static_cast<HFONT>(::GetStockObject(SYSTEM_FONT)));
    for (const WlShownText &s : shown) {
      const int look = af_plane_look(dc, s.text, s.x, s.y, true);
      if (look >= 0)
        std::fprintf(f, "cell\t%s\t%s\t%s\n", kAfLooks[look], af_class_of(window).c_str(),
                     af_line_utf8(s.text).c_str());
    }
    ::SelectObject(dc, was);
    ::ReleaseDC(window, dc);
  }
  return std::fclose(f) == 0 ? 0 : -1;
}

int af_op_drawn(const afl_step &step, std::string *error) {
  if (step.args.size() > 1) {
    *error = "drawn takes at most a file";
    return -1;
  }
  wl_set_drawn_text_proc(nullptr);
  wl_set_drawn_place_proc(nullptr);
  if (af_drawn_file)
    std::fclose(af_drawn_file);
  af_drawn_file = nullptr;
  if (step.args.empty())
    return 0;
  af_drawn_file = std::fopen(step.args[0].c_str(), "a");
  if (!af_drawn_file) {
    *error = "drawn: cannot write " + step.args[0];
    return -1;
  }
  wl_set_drawn_text_proc(af_drawn_text);
  wl_set_drawn_place_proc(af_drawn_place);
  return 0;
}

int af_op_close(const afl_step &step, std::string *error) {
  CWnd *main = AfxGetMainWnd();
  if (!step.args.empty() || !main || !main->m_hWnd) {
    *error = !step.args.empty() ? "close takes no arguments" : "no main window";
    return -1;
  }
  ::PostMessageA(main->m_hWnd, WM_CLOSE, 0, 0);
  return 0;
}

// The window a mouse step goes to: the active view of an MDI main window's
// active child, else the main window.
HWND af_mouse_target() {
  CWnd *main = AfxGetMainWnd();
  if (!main || !main->m_hWnd)
    return nullptr;
  if (auto *mdi = dynamic_cast<CMDIFrameWnd *>(main)) {
    CView *view = mdi->GetActiveView();
    if (view && view->m_hWnd)
      return view->m_hWnd;
  }
  return main->m_hWnd;
}

int af_op_mouse(const afl_step &step, std::string *error) {
  static const struct {
    const char *name;
    UINT message;
    WPARAM keys;
  } kinds[] = {{"ldown", WM_LBUTTONDOWN, MK_LBUTTON}, {"lup", WM_LBUTTONUP, 0},
               {"ldbl", WM_LBUTTONDBLCLK, MK_LBUTTON}, {"move", WM_MOUSEMOVE, 0},
               {"drag", WM_MOUSEMOVE, MK_LBUTTON},     {"rdown", WM_RBUTTONDOWN, MK_RBUTTON},
               {"rup", WM_RBUTTONUP, 0}};
  long x, y;
  if (step.args.size() != 3 || !af_parse_number(step.args[1], &x) || !af_parse_number(step.args[2], &y)) {
    *error = "mouse needs a kind and a client point";
    return -1;
  }
  for (const auto &k : kinds) {
    if (step.args[0] != k.name)
      continue;
    HWND target = af_mouse_target();
    if (!target) {
      *error = "no main window";
      return -1;
    }
    ::PostMessageA(target, k.message, k.keys, MAKELPARAM(static_cast<short>(x), static_cast<short>(y)));
    return 0;
  }
  *error = "mouse: unknown kind \"" + step.args[0] + "\"";
  return -1;
}

// focus <caption text>: the shown window whose caption holds the text
// becomes the active window with the focus in it.
int af_op_focus(const afl_step &step, std::string *error) {
  if (step.args.empty()) {
    *error = "focus needs a caption text";
    return -1;
  }
  std::string text = step.args[0];
  for (size_t i = 1; i < step.args.size(); ++i)
    text += " " + step.args[i];
  HWND h = af_window_with_caption(text);
  if (!h) {
    *error = "no shown window \"" + text + "\"";
    return -1;
  }
  ::SetActiveWindow(h);
  ::SetFocus(h);
  HWND focus = ::GetFocus();
  if (!focus || (focus != h && !::IsChild(h, focus))) {
    *error = "the focus did not go to \"" + text + "\"";
    return -1;
  }
  return 0;
}

// into <control>: the focus goes into a control of the active window, as
// a click into it puts it there (an edit field's text stays unselected).
int af_op_into(const afl_step &step, std::string *error) {
  if (step.args.size() != 1) {
    *error = "into needs a control";
    return -1;
  }
  HWND c = af_control(af_target_window(), step.args[0], error);
  if (!c)
    return -1;
  ::SetFocus(c);
  if (::GetFocus() != c) {
    *error = "the focus did not go into control " + step.args[0];
    return -1;
  }
  return 0;
}

// A key of a key step: a letter or digit, f1..f12, or a named key.
bool af_key_code(const std::string &name, WPARAM *key) {
  static const struct {
    const char *name;
    WPARAM key;
  } named[] = {{"tab", VK_TAB},       {"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"space", VK_SPACE},
               {"insert", VK_INSERT}, {"delete", VK_DELETE}, {"back", VK_BACK},    {"home", VK_HOME},
               {"end", VK_END},       {"left", VK_LEFT},     {"right", VK_RIGHT},  {"up", VK_UP},
               {"down", VK_DOWN}};
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    *key = static_cast<WPARAM>(std::toupper(static_cast<unsigned char>(name[0])));
    return true;
  }
  long f = 0;
  if (name.size() > 1 && name[0] == 'f' && af_parse_number(name.substr(1), &f) && f >= 1 && f <= 12) {
    *key = static_cast<WPARAM>(VK_F1 + f - 1);
    return true;
  }
  for (const auto &n : named)
    if (name == n.name) {
      *key = n.key;
      return true;
    }
  return false;
}

// The key step under way: the keys held while its messages are handled.
struct AfKeyPress {
  bool posted = false;
  HWND target = nullptr;
  WPARAM key = 0;
  UINT up = WM_KEYUP;
  BYTE before[256] = {};
};

AfKeyPress &af_key_press() {
  static AfKeyPress press;
  return press;
}

// key <ctrl+|shift+|alt+...key>: a press of the key posted to the window
// with the focus, as the keyboard gives it (WM_KEYDOWN, WM_SYSKEYDOWN with
// Alt), the modifiers held down until the program's loop has handled it
// (the step takes two ticks: the key goes down at the first, up at the
// second).
int af_op_key(const afl_step &step, std::string *error) {
  AfKeyPress &press = af_key_press();
  if (press.posted) {
    press.posted = false;
    if (::IsWindow(press.target))
      ::PostMessageA(press.target, press.up, press.key, static_cast<LPARAM>(0xC0000001));
    ::SetKeyboardState(press.before);
    return 0;
  }
  if (step.args.size() != 1) {
    *error = "key needs one key such as ctrl+s";
    return -1;
  }
  std::string rest = step.args[0];
  for (char &ch : rest)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  BYTE keys[256];
  ::GetKeyboardState(keys);
  std::memcpy(press.before, keys, sizeof keys);
  bool alt = false;
  for (;;) {
    size_t plus = rest.find('+');
    if (plus == std::string::npos || plus + 1 == rest.size())
      break;
    const std::string mod = rest.substr(0, plus);
    if (mod == "ctrl") {
      keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    } else if (mod == "shift") {
      keys[VK_SHIFT] = keys[VK_LSHIFT] = 0x80;
    } else if (mod == "alt") {
      keys[VK_MENU] = keys[VK_LMENU] = 0x80;
      alt = true;
    } else {
      *error = "key: unknown modifier \"" + mod + "\"";
      return -1;
    }
    rest = rest.substr(plus + 1);
  }
  WPARAM key = 0;
  if (!af_key_code(rest, &key)) {
    *error = "key: unknown key \"" + rest + "\"";
    return -1;
  }
  HWND focus = ::GetFocus();
  if (!focus) {
    *error = "key: no window has the focus";
    return -1;
  }
  ::SetKeyboardState(keys);
  press.posted = true;
  press.target = focus;
  press.key = key;
  press.up = alt ? WM_SYSKEYUP : WM_KEYUP;
  LPARAM down = alt ? static_cast<LPARAM>(0x20000001) : 1;
  ::PostMessageA(focus, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, down);
  af_script().repeat = true;
  return 0;
}

// answered [ms]: every answer given has been used; with ms, the script
// holds until they are (fails after ms).
int af_op_answered(const afl_step &step, std::string *error) {
  size_t left = af_script().answers.size();
  long ms = 0;
  if (step.args.size() > 1 || (step.args.size() == 1 && (!af_parse_number(step.args[0], &ms) || ms < 0))) {
    *error = "answered takes at most a number of milliseconds";
    return -1;
  }
  if (step.args.empty() && left != 0) {
    *error = std::to_string(left) + " answer(s) not used";
    return -1;
  }
  return AfScriptHold(static_cast<DWORD>(ms), left == 0, std::to_string(left) + " answer(s) not used", error);
}

// ended <ms>: the script (and its answers) holds until the program has
// ended; it fails when ms pass first.
int af_op_ended(const afl_step &step, std::string *error) {
  long ms = 0;
  if (step.args.size() != 1 || !af_parse_number(step.args[0], &ms) || ms < 0) {
    *error = "ended needs milliseconds";
    return -1;
  }
  return AfScriptHold(static_cast<DWORD>(ms), false, "the program still runs", error);
}

// The main window's menu bar as the user finds it on opening it: after
// WM_INITMENU and each popup's WM_INITMENUPOPUP, one line an item:
// "<popup text>\t<id>\t<item text>", a separator with id 0 and no text, a
// disabled item with " (disabled)" after its text.
int af_op_menu(const afl_step &step, std::string *error) {
  if (step.args.size() != 1) {
    *error = "menu needs a file";
    return -1;
  }
  CWnd *main = AfxGetMainWnd();
  HMENU bar = main && main->m_hWnd ? ::GetMenu(main->m_hWnd) : nullptr;
  if (!bar) {
    *error = "the main window has no menu";
    return -1;
  }
  ::SendMessageA(main->m_hWnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  FILE *f = std::fopen(step.args[0].c_str(), "w");
  if (!f) {
    *error = "menu: cannot write " + step.args[0];
    return -1;
  }
  for (int i = 0, n = ::GetMenuItemCount(bar); i < n; ++i) {
    HMENU popup = ::GetSubMenu(bar, i);
    if (!popup)
      continue;
    char title[128] = "";
    ::GetMenuStringA(bar, static_cast<UINT>(i), title, sizeof title, MF_BYPOSITION);
    ::SendMessageA(main->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(i, 0));
    for (int j = 0, m = ::GetMenuItemCount(popup); j < m; ++j) {
      char text[128] = "";
      ::GetMenuStringA(popup, static_cast<UINT>(j), text, sizeof text, MF_BYPOSITION);
      UINT state = ::GetMenuState(popup, static_cast<UINT>(j), MF_BYPOSITION);
      UINT id = ::GetMenuItemID(popup, j);
      std::fprintf(f, "%s\t%d\t%s%s\n", title, id == static_cast<UINT>(-1) ? -1 : static_cast<int>(id), text,
                   id != 0 && (state & (MF_DISABLED | MF_GRAYED)) ? " (disabled)" : "");
    }
  }
  return std::fclose(f) == 0 ? 0 : -1;
}

} // namespace

int AfScriptHold(DWORD ms, bool reached, const std::string &what, std::string *error) {
  AfScriptState &s = af_script();
  if (reached) {
    s.wait_deadline = 0;
    return 0;
  }
  const DWORD now = ::GetTickCount();
  if (s.wait_deadline == 0) {
    s.wait_deadline = now + ms + 1;
  } else if (static_cast<LONG>(now - s.wait_deadline) >= 0) {
    s.wait_deadline = 0;
    *error = what + " within " + std::to_string(ms) + " ms";
    return -1;
  }
  s.repeat = true;
  return 0;
}

namespace {

void af_register_builtin_ops() {
  AfScriptState &s = af_script();
  if (!s.ops.empty())
    return;
  s.ops["command"] = af_op_command;
  s.ops["answer"] = af_op_answer;
  s.ops["set"] = af_op_set;
  s.ops["click"] = af_op_click;
  s.ops["wait"] = af_op_wait;
  s.ops["waitfor"] = af_op_waitfor;
  s.ops["waitfile"] = af_op_waitfile;
  s.ops["screenshot"] = af_op_screenshot;
  s.ops["dump"] = af_op_dump;
  s.ops["close"] = af_op_close;
  s.ops["mouse"] = af_op_mouse;
  s.ops["answered"] = af_op_answered;
  s.ops["ended"] = af_op_ended;
  s.ops["menu"] = af_op_menu;
  s.ops["focus"] = af_op_focus;
  s.ops["key"] = af_op_key;
  s.ops["glyphs"] = af_op_glyphs;
  s.ops["drawn"] = af_op_drawn;
  s.ops["cells"] = af_op_cells;
  s.ops["waittext"] = af_op_waittext;
  s.ops["into"] = af_op_into;
}

void af_script_tick_body() {
  AfScriptState &s = af_script();
  if (!s.running)
    return;
  if (s.resume_at && static_cast<LONG>(::GetTickCount() - s.resume_at) < 0)
    return;
  s.resume_at = 0;
  if (s.next >= s.steps.size()) {
    AfScriptStop();
    return;
  }
  const afl_step step = s.steps[s.next++];
  auto it = s.ops.find(step.op);
  std::string error;
  int rc = -1;
  if (it == s.ops.end())
    error = "unknown operation \"" + step.op + "\"";
  else
    rc = it->second(step, &error);
  if (rc != 0) {
    if (s.error.empty())
      s.error = "line " + std::to_string(step.line) + ": " + step.op + ": " + error;
    AfScriptStop();
    return;
  }
  if (s.repeat) {
    s.repeat = false;
    s.next--; // the same step at the next tick
    return;
  }
  s.done++;
  if (s.next >= s.steps.size())
    AfScriptStop();
}

// No exception leaves for the system's code: it stops the script.
void CALLBACK af_script_tick(HWND, UINT, UINT_PTR, DWORD) {
  try {
    af_script_tick_body();
  } catch (...) {
    af_exception_caught();
    if (af_script().error.empty())
      af_script().error = "a step failed with an exception";
    AfScriptStop();
  }
}

} // namespace

void AfScriptAddOp(const char *name, AfScriptOpFn fn) {
  af_register_builtin_ops();
  if (name && fn)
    af_script().ops[name] = fn;
}

int AfScriptStart(const std::vector<afl_step> &steps, UINT interval_ms) {
  AfScriptState &s = af_script();
  if (s.running)
    return -1;
  af_register_builtin_ops();
  s.steps = steps;
  s.next = 0;
  s.done = 0;
  s.error.clear();
  s.answers.clear();
  s.resume_at = 0;
  s.running = true;
  AfSetModalHook(af_script_hook, nullptr, &s.saved_hook, &s.saved_context);
  s.timer = ::SetTimer(nullptr, 0, interval_ms ? interval_ms : 1, af_script_tick);
  return 0;
}

// The script file is read by the shared script reader.
int AfScriptStartFromFile(const char *path, UINT interval_ms) {
  AfScriptState &s = af_script();
  std::vector<script_step> lines;
  if (script_read(path, &lines) != 0) {
    s.error = std::string("cannot read script ") + (path ? path : "(none)");
    return -1;
  }
  std::vector<afl_step> steps;
  std::string error;
  if (afl_steps_from(lines, &steps, &error) != 0) {
    s.error = error;
    return -1;
  }
  return AfScriptStart(steps, interval_ms);
}

int AfScriptStartFromEnvironment() {
  char path[MAX_PATH * 4];
  DWORD n = ::GetEnvironmentVariableA(AF_SCRIPT_ENV, path, sizeof path);
  if (n == 0 || n >= sizeof path)
    return 0;
  return AfScriptStartFromFile(path) == 0 ? 1 : -1;
}

int AfScriptRunning() { return af_script().running; }
int AfScriptStepsDone() { return af_script().done; }
const char *AfScriptError() { return af_script().error.c_str(); }

void AfScriptStop() {
  AfScriptState &s = af_script();
  if (!s.running)
    return;
  s.running = false;
  if (s.timer)
    ::KillTimer(nullptr, s.timer);
  s.timer = 0;
  AfSetModalHook(s.saved_hook, s.saved_context);
  // The program's log tells why a script stopped early.
  if (!s.error.empty())
    std::fprintf(stderr, "script: %s\n", s.error.c_str());
}
