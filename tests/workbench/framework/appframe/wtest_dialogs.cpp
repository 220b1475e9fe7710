// Windowed checks of dialogs on .rc templates: values exchanged both ways
// (text, whole and real numbers, three-state check, radio group, combo
// box), a table of refused and taken entries (the prompt, the dialog kept
// open, the focus back on the field), a modeless dialog that deletes
// itself, help from WM_HELP, a two-page property sheet (SetModified enables
// Apply Now; OnApply on OK only for pages that were shown; the Help button
// as command 9), a file dialog answered through the modal seam, and a real
// old-style file dialog on a custom template closed by a timer. Screenshots
// of the values dialog and the old-style dialog are kept as artefacts. A
// closed modal dialog leaves no picture of itself on the screen. A dialog
// and a message box opened over a modal dialog are owned by it; one opened
// while the main window is disabled goes to the active window. An emoji
// pasted into an edit field is shown as a glyph of a face that has it.
#include "appframe.h"

#include "../../../gui/wtest_util.h"
#include "wtest_afres.h"
#include "wlglyph.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

// ---- the test's modal hook -------------------------------------------------------------------------

std::function<int(AfModalRun *, int)> dlg_hook;

int dlg_hook_trampoline(AfModalRun *run, int phase, void *) { return dlg_hook ? dlg_hook(run, phase) : AF_HOOK_RUN; }

std::string dlg_text(HWND dialog, int id) {
  char buf[600] = "";
  GetDlgItemTextA(dialog, id, buf, sizeof buf);
  return buf;
}

void dlg_press(HWND dialog, int id) { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Runs f once, from the message loop, after ms milliseconds.
std::function<void()> dlg_later_fn;
void CALLBACK dlg_later_tick(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto f = dlg_later_fn;
  dlg_later_fn = nullptr;
  if (f)
    f();
}
void dlg_later(UINT ms, std::function<void()> f) {
  dlg_later_fn = std::move(f);
  SetTimer(nullptr, 0, ms, dlg_later_tick);
}

// ---- the values dialog ---------------------------------------------------------------------------------

// A hook that drives the dialog of template id (its other runs run as
// usual): body is called once it is open.
std::function<int(AfModalRun *, int)> dlg_driving(UINT id, std::function<void(AfModalRun *)> body) {
  return [id, body](AfModalRun *run, int phase) {
    if (run->kind != AF_RUN_DIALOG || run->id != id)
      return AF_HOOK_RUN;
    if (phase == AF_PHASE_BEFORE)
      return AF_HOOK_DRIVE;
    body(run);
    return AF_HOOK_RUN;
  };
}

class ValuesDlg : public CDialog {
public:
  CString m_text = "alpha";
  UINT m_count = 5;
  double m_ratio = 0.25;
  int m_whole = -3;
  long m_long = 1234567890123L;
  int m_check = 2;
  int m_radio = 1;
  CString m_combo = "Beta";
  CComboBox m_comboCtl;

  ValuesDlg() : CDialog(IDD_AF_VALUES) {}

  BOOL OnInitDialog() override {
    m_comboCtl.SubclassDlgItem(IDC_AF_COMBO, this);
    for (const char *s : {"Alpha", "Beta", "Gamma"})
      m_comboCtl.AddString(s);
    return CDialog::OnInitDialog();
  }

  void DoDataExchange(CDataExchange *dx) override {
    DDX_Control(dx, IDC_AF_COMBO, m_comboCtl);
    DDX_Text(dx, IDC_AF_TEXT, m_text);
    DDV_MaxChars(dx, m_text, 256);
    DDX_Text(dx, IDC_AF_UINT, m_count);
    DDV_MinMaxUInt(dx, m_count, 1, 20);
    DDX_Text(dx, IDC_AF_REAL, m_ratio);
    DDV_MinMaxDouble(dx, m_ratio, 0.0, 1000.0);
    DDX_Text(dx, IDC_AF_INT, m_whole);
    DDX_Text(dx, IDC_AF_LONG, m_long);
    DDX_Check(dx, IDC_AF_CHECK3, m_check);
    DDX_Radio(dx, IDC_AF_RADIO1, m_radio);
    DDX_CBString(dx, IDC_AF_COMBO, m_combo);
  }
};

void dlg_check_values_both_ways() {
  ValuesDlg dlg;
  bool opened = false;
  dlg_hook = dlg_driving(IDD_AF_VALUES, [&](AfModalRun *run) {
    opened = true;
    HWND d = run->hwnd;
    CHECK(run->wnd == &dlg);
    // The members shown.
    CHECK(dlg_text(d, IDC_AF_TEXT) == "alpha");
    CHECK(dlg_text(d, IDC_AF_UINT) == "5");
    CHECK(dlg_text(d, IDC_AF_REAL) == "0.25");
    CHECK(dlg_text(d, IDC_AF_INT) == "-3");
    CHECK(dlg_text(d, IDC_AF_LONG) == "1234567890123");
    CHECK(IsDlgButtonChecked(d, IDC_AF_CHECK3) == BST_INDETERMINATE);
    CHECK(IsDlgButtonChecked(d, IDC_AF_RADIO2) == BST_CHECKED);
    CHECK(IsDlgButtonChecked(d, IDC_AF_RADIO1) == BST_UNCHECKED);
    CHECK(dlg_text(d, IDC_AF_COMBO) == "Beta");
    CHECK(CWnd::FromHandlePermanent(GetDlgItem(d, IDC_AF_COMBO)) == &dlg.m_comboCtl);
    // New entries, then OK.
    SetDlgItemTextA(d, IDC_AF_TEXT, "beta gamma");
    SetDlgItemTextA(d, IDC_AF_UINT, "20");
    SetDlgItemTextA(d, IDC_AF_REAL, "100.5");
    SetDlgItemTextA(d, IDC_AF_INT, " 100 ");
    SetDlgItemTextA(d, IDC_AF_LONG, "-9");
    CheckDlgButton(d, IDC_AF_CHECK3, BST_UNCHECKED);
    CheckRadioButton(d, IDC_AF_RADIO1, IDC_AF_RADIO3, IDC_AF_RADIO3);
    SendDlgItemMessageA(d, IDC_AF_COMBO, CB_SETCURSEL, 2, 0);
    UpdateWindow(d);
    CreateDirectoryA(TEST_ARTEFACT_DIR, nullptr);
    CHECK(AfSaveWindowBitmap(d, TEST_ARTEFACT_DIR "/appframe_values.bmp"));
    dprintf(report_fd, "screenshot: %s\n", TEST_ARTEFACT_DIR "/appframe_values.bmp");
    dlg_press(d, IDOK);
  });
  CHECK(dlg.DoModal() == IDOK);
  CHECK(opened);
  CHECK(dlg.m_hWnd == nullptr);
  CHECK(dlg.m_text == "beta gamma");
  CHECK(dlg.m_count == 20u);
  CHECK(dlg.m_ratio == 100.5);
  CHECK(dlg.m_whole == 100);
  CHECK(dlg.m_long == -9);
  CHECK(dlg.m_check == 0);
  CHECK(dlg.m_radio == 2);
  CHECK(dlg.m_combo == "Gamma");
  dlg_hook = nullptr;
}

// Texts of every script, kept as bytes (UTF-8 or code page 1252) and given
// to the controls in UTF-16 past the framework's ANSI procedure: the edit
// holds the characters themselves (read in UTF-16 beside the framework),
// the subclassed combo box gives back the very bytes of each item (a
// Greek one could not pass the ANSI code page), and what is typed in UTF-16
// comes back in the encoding of the text it edits.
class TextsDlg : public ValuesDlg {
public:
  BOOL OnInitDialog() override {
    BOOL r = ValuesDlg::OnInitDialog();
    for (const char *s : {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "Krak\xC3\xB3w", "K\xF6ln"})
      m_comboCtl.AddString(s);
    return r;
  }
};

// An emoji pasted into an edit field (the text comes from the clipboard,
// past the framework's way of giving a control its text) is shown in a
// face that has it: the field's font lacks none of its glyphs. Without any
// face that has it on this machine, that is said and not judged.
void dlg_check_pasted_emoji() {
  const std::u16string text = u"house \U0001F3E0";
  ValuesDlg dlg;
  bool opened = false, judged = false;
  int missing = -1;
  dlg_hook = dlg_driving(IDD_AF_VALUES, [&](AfModalRun *run) {
    opened = true;
    HWND d = run->hwnd, edit = GetDlgItem(d, IDC_AF_TEXT);
    // A face with the emoji at all (the system's fonts, as Wine finds them)?
    judged = !wtest_command_output("fc-list ':charset=1f3e0' family 2>/dev/null").empty();
    if (OpenClipboard(d)) {
      EmptyClipboard();
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
      if (block) {
        std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(char16_t));
        GlobalUnlock(block);
        SetClipboardData(CF_UNICODETEXT, block);
      }
      CloseClipboard();
    }
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_PASTE, 0, 0);
    missing = wl_control_missing_glyphs(edit, text);
    UpdateWindow(d);
    CHECK(AfSaveWindowBitmap(d, TEST_ARTEFACT_DIR "/appframe_pasted_emoji.bmp"));
    dlg_press(d, IDCANCEL);
  });
  CHECK(dlg.DoModal() == IDCANCEL);
  CHECK(opened);
  if (judged)
    CHECK(missing == 0);
  else
    dprintf(report_fd, "no face with U+1F3E0 is installed: the pasted emoji is not judged\n");
  if (wtest::failures)
    dprintf(report_fd, "pasted emoji: %d characters without a glyph\n", missing);
  dprintf(report_fd, "screenshot: %s\n", TEST_ARTEFACT_DIR "/appframe_pasted_emoji.bmp");
  dlg_hook = nullptr;
}

void dlg_check_texts_of_every_script() {
  struct Case {
    const char *given;      // the member's bytes
    const wchar_t *shown;   // the edit's UTF-16 (as a wide literal)
    const wchar_t *typed;   // what the user types over it
    const char *taken;      // the member's bytes after OK
  } cases[] = {
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA", L"\u0141\u00f3d\u017a", L"\u0141\u00f3d\u017a Krak\u00f3w",
       "\xC5\x81\xC3\xB3" "d\xC5\xBA Krak\xC3\xB3w"},
      {"K\xF6ln", L"K\u00f6ln", L"K\u00f6ln Z\u00fcrich", "K\xF6ln Z\xFCrich"},
      {"plain", L"plain", L"\u0391\u03b8", "\xCE\x91\xCE\xB8"},
  };
  auto utf16 = [](const wchar_t *w) {
    std::u16string out;
    for (; *w; ++w)
      out += static_cast<char16_t>(*w);
    return out;
  };
  for (const Case &c : cases) {
    TextsDlg dlg;
    dlg.m_text = c.given;
    dlg.m_combo = "Krak\xC3\xB3w";
    bool opened = false;
    std::u16string shown;
    std::vector<std::string> items;
    dlg_hook = dlg_driving(IDD_AF_VALUES, [&](AfModalRun *run) {
      opened = true;
      HWND d = run->hwnd;
      std::vector<uint16_t> buf(200, 0);
      GetDlgItemTextW(d, IDC_AF_TEXT, reinterpret_cast<LPWSTR>(buf.data()), 200);
      for (size_t i = 0; i < buf.size() && buf[i]; ++i)
        shown += static_cast<char16_t>(buf[i]);
      for (int i = 0; i < dlg.m_comboCtl.GetCount(); ++i) {
        CString item;
        dlg.m_comboCtl.GetLBText(i, item);
        items.push_back(item.GetString());
      }
      const std::u16string typed = utf16(c.typed);
      SetDlgItemTextW(d, IDC_AF_TEXT, reinterpret_cast<LPCWSTR>(typed.c_str()));
      SendDlgItemMessageA(d, IDC_AF_COMBO, CB_SETCURSEL, 3, 0); // the Greek city
      dlg_press(d, IDOK);
    });
    CHECK(dlg.DoModal() == IDOK);
    CHECK(opened);
    CHECK(shown == utf16(c.shown));
    CHECK(items.size() == 6 && items[3] == "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1" &&
          items[4] == "Krak\xC3\xB3w" && items[5] == "K\xF6ln");
    CHECK(dlg.m_text == c.taken);
    CHECK(dlg.m_combo == "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1");
    if (wtest::failures)
      dprintf(report_fd, "texts: given %s, taken %s, combo %s\n", c.given, dlg.m_text.GetString(),
              dlg.m_combo.GetString());
  }
  dlg_hook = nullptr;
}

// One entry typed into one field and OK pressed: taken (the dialog closes
// with OK) or refused (the prompt, the dialog still open with the focus on
// the field; it is then cancelled).
void dlg_check_entries() {
  const std::string chars256(256, 'x'), chars257(257, 'x');
  const struct {
    int field;
    std::string text;
    bool taken;
    UINT prompt;
    const char *prompt_text;
  } cases[] = {
      {IDC_AF_UINT, "0", false, AF_IDP_PARSE_INT_RANGE, "Enter a whole number from 1 to 20."},
      {IDC_AF_UINT, "1", true, 0, nullptr},
      {IDC_AF_UINT, "20", true, 0, nullptr},
      {IDC_AF_UINT, "21", false, AF_IDP_PARSE_INT_RANGE, "Enter a whole number from 1 to 20."},
      {IDC_AF_UINT, "-1", false, AF_IDP_PARSE_UINT, "Enter a whole number of 0 or more."},
      {IDC_AF_INT, "100.5", false, AF_IDP_PARSE_INT, "Enter a whole number."},
      {IDC_AF_INT, "100", true, 0, nullptr},
      {IDC_AF_REAL, "100.5", true, 0, nullptr},
      {IDC_AF_REAL, "1000.5", false, AF_IDP_PARSE_REAL_RANGE, "Enter a number from 0 to 1000."},
      {IDC_AF_REAL, "1,5", false, AF_IDP_PARSE_REAL, "Enter a number."},
      {IDC_AF_TEXT, chars256, true, 0, nullptr},
      {IDC_AF_TEXT, chars257, false, AF_IDP_PARSE_STRING_SIZE, "Enter at most 256 characters."},
  };
  for (const auto &c : cases) {
    ValuesDlg dlg;
    HWND dialog = nullptr;
    UINT prompt = 0;
    std::string prompt_text;
    bool open_after_prompt = false, focus_back = false;
    dlg_hook = [&](AfModalRun *run, int phase) {
      if (run->kind == AF_RUN_MESSAGE_BOX) {
        prompt = run->id;
        prompt_text = run->text;
        // After the prompt the exchange fails: look once it is over.
        dlg_later(20, [&] {
          open_after_prompt = IsWindowVisible(dialog) != 0;
          focus_back = GetFocus() == GetDlgItem(dialog, c.field);
          CHECK(dlg_text(dialog, c.field) == c.text);
          dlg_press(dialog, IDCANCEL);
        });
        run->result = IDOK;
        return AF_HOOK_ANSWER;
      }
      if (phase == AF_PHASE_BEFORE)
        return AF_HOOK_DRIVE;
      dialog = run->hwnd;
      SetDlgItemTextA(dialog, c.field, c.text.c_str());
      dlg_press(dialog, IDOK);
      return AF_HOOK_RUN;
    };
    INT_PTR r = dlg.DoModal();
    if (c.taken) {
      CHECK(r == IDOK);
      CHECK(prompt == 0);
    } else {
      CHECK(r == IDCANCEL);
      CHECK(prompt == c.prompt);
      CHECK(prompt_text == c.prompt_text);
      CHECK(open_after_prompt);
      CHECK(focus_back);
    }
    if (r != (c.taken ? IDOK : IDCANCEL) || (!c.taken && prompt != c.prompt))
      dprintf(report_fd, "entry case: field %d, %zu characters\n", c.field, c.text.size());
  }
  dlg_hook = nullptr;
}

// ---- nothing left behind ----------------------------------------------------------------------------------

LRESULT CALLBACK dlg_red_proc(HWND h, UINT msg, WPARAM w, LPARAM l) { return DefWindowProcA(h, msg, w, l); }

COLORREF dlg_screen_pixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

// A modal dialog over a red window: once it shows on the screen it is
// closed, and the moment DoModal returns (before the caller's code goes
// back to any message loop) the screen shows the red window where the
// dialog was.
void dlg_check_closed_dialog_leaves_nothing() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = dlg_red_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = CreateSolidBrush(RGB(255, 0, 0));
  wc.lpszClassName = "AfRedBackdrop";
  RegisterClassA(&wc);
  HWND red = CreateWindowExA(0, "AfRedBackdrop", "backdrop", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr,
                             wc.hInstance, nullptr);
  CHECK(red != nullptr);
  const int px = 150, py = 120; // inside the dialog as it is placed below
  bool covered = false;
  CDialog dlg(IDD_AF_MODELESS);
  dlg_hook = [&](AfModalRun *run, int phase) {
    if (run->kind != AF_RUN_DIALOG || run->id != IDD_AF_MODELESS)
      return AF_HOOK_RUN;
    if (phase == AF_PHASE_BEFORE)
      return AF_HOOK_DRIVE;
    SetWindowPos(run->hwnd, HWND_TOP, 60, 60, 0, 0, SWP_NOSIZE);
    // Wait until the dialog is what the screen shows there.
    for (int i = 0; i < 500 && !covered; ++i) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      covered = dlg_screen_pixel(px, py) != RGB(255, 0, 0);
      if (!covered)
        Sleep(10);
    }
    dlg.EndDialog(IDCANCEL);
    return AF_HOOK_RUN;
  };
  CHECK(dlg.DoModal() == IDCANCEL);
  const COLORREF after = dlg_screen_pixel(px, py);
  CHECK(covered);
  CHECK(after == RGB(255, 0, 0));
  if (after != RGB(255, 0, 0))
    dprintf(report_fd, "where the closed dialog was: %06lx\n", static_cast<unsigned long>(after));
  dlg_hook = nullptr;
  DestroyWindow(red);
  DeleteObject(wc.hbrBackground);
  UnregisterClassA("AfRedBackdrop", wc.hInstance);
}

// ---- modeless and help ----------------------------------------------------------------------------------

bool modeless_deleted = false;

class ModelessDlg : public CDialog {
public:
  ~ModelessDlg() override { modeless_deleted = true; }
  void OnCancel() override { DestroyWindow(); }
  void PostNcDestroy() override { delete this; }
};

void dlg_check_modeless_and_help() {
  modeless_deleted = false;
  ModelessDlg *dlg = new ModelessDlg;
  CHECK(dlg->Create(IDD_AF_MODELESS));
  HWND h = dlg->m_hWnd;
  CHECK(IsWindowVisible(h));
  CHECK(CWnd::FromHandlePermanent(h) == dlg);

  // F1 (WM_HELP): help for the dialog's context; when help cannot start,
  // the standard prompt 61703.
  UINT help_context = 0, help_command = 0, prompt = 0;
  dlg_hook = [&](AfModalRun *run, int) {
    if (run->kind == AF_RUN_HELP) {
      help_context = run->id;
      help_command = run->type;
      run->result = FALSE;
      return AF_HOOK_ANSWER;
    }
    if (run->kind == AF_RUN_MESSAGE_BOX) {
      prompt = run->id;
      run->result = IDOK;
      return AF_HOOK_ANSWER;
    }
    return AF_HOOK_RUN;
  };
  HELPINFO hi = {};
  hi.cbSize = sizeof hi;
  hi.iContextType = HELPINFO_WINDOW;
  hi.hItemHandle = h;
  SendMessageA(h, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
  CHECK(help_context == AF_HELP_DIALOG_BASE + IDD_AF_MODELESS);
  CHECK(help_command == HELP_CONTEXT);
  CHECK(prompt == AF_IDP_FAILED_TO_LAUNCH_HELP);
  dlg_hook = nullptr;

  // Esc through the modeless dialog's keys (the loop's dialog handling)
  // ends in OnCancel, which destroys it; it deletes itself.
  PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  wtest_pump_idle(100);
  CHECK(!IsWindow(h));
  CHECK(modeless_deleted);
  CHECK(CWnd::FromHandlePermanent(h) == nullptr);
}

// ---- property sheet -------------------------------------------------------------------------------------

struct PageLog {
  int applied = 0;
  int set_active = 0;
  int kill_active = 0;
};

class TestPage : public CPropertyPage {
public:
  PageLog *log;
  CString m_value;
  TestPage(UINT id, PageLog *l) : CPropertyPage(id), log(l) {}
  BOOL OnSetActive() override {
    log->set_active++;
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    log->kill_active++;
    return CPropertyPage::OnKillActive();
  }
  BOOL OnApply() override {
    log->applied++;
    return CPropertyPage::OnApply();
  }
  void DoDataExchange(CDataExchange *dx) override { DDX_Text(dx, IDC_AF_PAGEEDIT, m_value); }
};

class TestSheet : public CPropertySheet {
public:
  int help_page = -1;
  TestSheet() : CPropertySheet("Options") {}
  afx_msg void OnHelp() { help_page = GetActiveIndex(); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestSheet, CPropertySheet)
  ON_COMMAND(IDHELP, OnHelp)
END_MESSAGE_MAP()

void dlg_check_sheet(bool show_second) {
  PageLog log1, log2;
  TestPage page1(IDD_AF_PAGE1, &log1), page2(IDD_AF_PAGE2, &log2);
  page1.m_value = "first value";
  TestSheet sheet;
  sheet.AddPage(&page1);
  sheet.AddPage(&page2);
  bool apply_off_before = false, apply_on_after = false, shown_value = false;
  dlg_hook = [&](AfModalRun *run, int phase) {
    if (run->kind != AF_RUN_SHEET)
      return AF_HOOK_RUN;
    if (phase == AF_PHASE_BEFORE) {
      CHECK(run->id == IDD_AF_PAGE1);
      return AF_HOOK_DRIVE;
    }
    HWND sh = sheet.m_hWnd;
    CHECK(sh != nullptr);
    CHECK(run->hwnd == page1.m_hWnd);
    shown_value = dlg_text(page1.m_hWnd, IDC_AF_PAGEEDIT) == "first value";
    HWND apply = GetDlgItem(sh, 0x3021);
    apply_off_before = apply && !IsWindowEnabled(apply);
    page1.SetModified(TRUE);
    apply_on_after = apply && IsWindowEnabled(apply);
    SetDlgItemTextA(page1.m_hWnd, IDC_AF_PAGEEDIT, "typed");
    // The Help button: command 9 to the sheet, with the active page.
    SendMessageA(sh, PSM_PRESSBUTTON, PSBTN_HELP, 0);
    if (show_second)
      SendMessageA(sh, PSM_SETCURSEL, 1, 0);
    PostMessageA(sh, PSM_PRESSBUTTON, PSBTN_OK, 0);
    return AF_HOOK_RUN;
  };
  INT_PTR r = sheet.DoModal();
  dlg_hook = nullptr;
  CHECK(r == IDOK);
  CHECK(shown_value);
  CHECK(apply_off_before);
  CHECK(apply_on_after);
  CHECK(sheet.help_page == 0);
  CHECK(log1.applied == 1);
  CHECK(log2.applied == (show_second ? 1 : 0));
  CHECK(log2.set_active == (show_second ? 1 : 0));
  CHECK(page1.m_value == "typed");
  CHECK(!page1.IsModified());
  CHECK(sheet.m_hWnd == nullptr && page1.m_hWnd == nullptr);
}

// A page whose field fails its check keeps the sheet on it; Cancel then
// applies nothing.
class CountPage : public TestPage {
public:
  UINT m_count = 3;
  CountPage(UINT id, PageLog *l) : TestPage(id, l) {}
  void DoDataExchange(CDataExchange *dx) override {
    DDX_Text(dx, IDC_AF_PAGEEDIT, m_count);
    DDV_MinMaxUInt(dx, m_count, 1, 20);
  }
};

void dlg_check_sheet_refuses_page_change() {
  PageLog log1, log2;
  CountPage page1(IDD_AF_PAGE1, &log1);
  TestPage page2(IDD_AF_PAGE2, &log2);
  TestSheet sheet;
  sheet.AddPage(&page1);
  sheet.AddPage(&page2);
  UINT prompt = 0;
  int active_after = -1;
  dlg_hook = [&](AfModalRun *run, int phase) {
    if (run->kind == AF_RUN_MESSAGE_BOX) {
      prompt = run->id;
      run->result = IDOK;
      return AF_HOOK_ANSWER;
    }
    if (run->kind != AF_RUN_SHEET)
      return AF_HOOK_RUN;
    if (phase == AF_PHASE_BEFORE)
      return AF_HOOK_DRIVE;
    HWND sh = sheet.m_hWnd;
    CHECK(dlg_text(page1.m_hWnd, IDC_AF_PAGEEDIT) == "3");
    SetDlgItemTextA(page1.m_hWnd, IDC_AF_PAGEEDIT, "21");
    SendMessageA(sh, PSM_SETCURSEL, 1, 0);
    active_after = sheet.GetActiveIndex();
    PostMessageA(sh, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    return AF_HOOK_RUN;
  };
  CHECK(sheet.DoModal() == IDCANCEL);
  dlg_hook = nullptr;
  CHECK(prompt == AF_IDP_PARSE_INT_RANGE);
  CHECK(active_after == 0);
  CHECK(log1.kill_active == 1);
  CHECK(log2.set_active == 0);
  CHECK(log1.applied == 0 && log2.applied == 0);
  // The field is read before its range is checked.
  CHECK(page1.m_count == 21u);
}

// ---- file dialogs -------------------------------------------------------------------------------------------

void dlg_check_file_dialog_answered() {
  CFileDialog fd(TRUE, "hcs", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "Study (*.hcs)|*.hcs|All Files (*.*)|*.*||");
  static const char want_filter[] = "Study (*.hcs)\0*.hcs\0All Files (*.*)\0*.*\0";
  CHECK(std::memcmp(fd.m_ofn.lpstrFilter, want_filter, sizeof want_filter) == 0);
  CHECK(std::strcmp(fd.m_ofn.lpstrDefExt, "hcs") == 0);
  int asked = 0;
  dlg_hook = [&](AfModalRun *run, int) {
    if (run->kind != AF_RUN_FILE_DIALOG)
      return AF_HOOK_RUN;
    asked++;
    CHECK(run->type == 1);
    run->result = IDOK;
    run->answer_text = "C:\\studies\\first.study.hcs";
    return AF_HOOK_ANSWER;
  };
  CHECK(fd.DoModal() == IDOK);
  dlg_hook = nullptr;
  CHECK(asked == 1);
  CHECK(fd.GetPathName() == "C:\\studies\\first.study.hcs");
  CHECK(fd.GetFileName() == "first.study.hcs");
  CHECK(fd.GetFileExt() == "hcs");
  CHECK(fd.GetFileTitle() == "first.study");
  CHECK(fd.m_ofn.nFileOffset == 11);
}

class OldFileDlg : public CFileDialog {
public:
  int init = 0, name_ok = 0;
  CString custom_text;
  OldFileDlg() : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "Tables (*.tab)|*.tab|All Files (*.*)|*.*||") {
    m_ofn.Flags &= ~OFN_EXPLORER;
    m_ofn.Flags |= OFN_ENABLETEMPLATE;
    m_ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_AF_OLDFILE);
  }
  BOOL OnInitDialog() override {
    init++;
    SendDlgItemMessage(IDC_AF_CUSTOM, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Delimited"));
    SendDlgItemMessage(IDC_AF_CUSTOM, CB_SETCURSEL, 0, 0);
    return TRUE;
  }
  BOOL OnFileNameOK() override {
    name_ok++;
    GetDlgItemText(IDC_AF_CUSTOM, custom_text);
    return FALSE;
  }
};

void dlg_check_old_style_file_dialog() {
  OldFileDlg fd;
  bool saw_custom = false;
  dlg_later(300, [&] {
    HWND d = fd.m_hWnd;
    saw_custom = d && GetDlgItem(d, IDC_AF_CUSTOM) != nullptr;
    if (d) {
      SetDlgItemTextA(d, 0x480, "closed.tab");
      UpdateWindow(d);
      CHECK(AfSaveWindowBitmap(d, TEST_ARTEFACT_DIR "/appframe_oldfile.bmp"));
      dprintf(report_fd, "screenshot: %s\n", TEST_ARTEFACT_DIR "/appframe_oldfile.bmp");
      PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, IDOK)));
    }
  });
  INT_PTR r = fd.DoModal();
  CHECK(r == IDOK);
  CHECK(saw_custom);
  CHECK(fd.init == 1);
  CHECK(fd.name_ok == 1);
  CHECK(fd.custom_text == "Delimited");
  CHECK(fd.GetFileName() == "closed.tab");
  CHECK(fd.m_hWnd == nullptr);
}

// ---- prompts and strings ---------------------------------------------------------------------------------------

void dlg_check_prompts() {
  CString s;
  AfxFormatString2(s, IDS_AF_TWO_ARGS, "a.txt", "b.txt");
  CHECK(s == "Copy a.txt to b.txt (a.txt again)");
  AfxFormatString1(s, AF_IDP_ASK_TO_SAVE, "Study: Sales");
  CHECK(s == "Save changes to Study: Sales?");
  // The program's string table wins over the framework's texts.
  CHECK(s.LoadString(IDS_AF_PROMPT_OVERRIDE) && s == "Print to File, ours");
  CHECK(s.LoadString(AF_IDS_PRINT_DEFAULT_NAME) && s == "Output.prn");
  CHECK(!s.LoadString(4242) && s.IsEmpty());
  UINT prompt = 0;
  std::string text;
  dlg_hook = [&](AfModalRun *run, int) {
    prompt = run->id;
    text = run->text;
    run->result = IDNO;
    return AF_HOOK_ANSWER;
  };
  CHECK(AfxMessageBox(AF_IDP_ASK_TO_SAVE, MB_YESNOCANCEL) == IDNO);
  CHECK(prompt == AF_IDP_ASK_TO_SAVE);
  CHECK(text == "Save changes to %1?");
  CHECK(AfxMessageBox("plain", MB_OK) == IDNO);
  CHECK(prompt == 0 && text == "plain");
  dlg_hook = nullptr;
}

// While a modal dialog covers the main window, a dialog and a message box
// opened with no parent are owned by that dialog (so they come above it),
// not by the main window beneath.
HWND dlg_box_owner = nullptr;
HWND dlg_box_seen = nullptr;
BOOL CALLBACK dlg_find_box(HWND h, LPARAM outer) {
  char cls[32] = "", text[64] = "";
  GetClassNameA(h, cls, sizeof cls);
  GetWindowTextA(h, text, sizeof text);
  if (h != reinterpret_cast<HWND>(outer) && std::strcmp(cls, "#32770") == 0 && IsWindowVisible(h) &&
      std::strcmp(text, AfxGetAppName()) == 0) {
    dlg_box_seen = h;
    dlg_box_owner = GetWindow(h, GW_OWNER);
    return FALSE;
  }
  return TRUE;
}
HWND dlg_box_outer = nullptr;
void CALLBACK dlg_box_tick(HWND, UINT, UINT_PTR id, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), dlg_find_box, reinterpret_cast<LPARAM>(dlg_box_outer));
  if (!dlg_box_seen)
    return;
  KillTimer(nullptr, id);
  PostMessageA(dlg_box_seen, WM_COMMAND, IDOK, 0);
}

void dlg_check_owner_over_a_modal() {
  HWND main_h = CreateWindowExA(0, "STATIC", "main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  CHECK(main_h != nullptr);
  CWnd main;
  main.Attach(main_h);
  CWinApp *app = AfxGetApp();
  CWnd *was = app->m_pMainWnd;
  app->m_pMainWnd = &main;
  CDialog outer(IDD_AF_MODELESS);
  CDialog inner(IDD_AF_VALUES);
  HWND outer_h = nullptr, inner_owner = nullptr;
  int box = 0;
  dlg_hook = [&](AfModalRun *run, int phase) {
    if (run->kind != AF_RUN_DIALOG)
      return AF_HOOK_RUN;
    if (phase == AF_PHASE_BEFORE)
      return AF_HOOK_DRIVE;
    if (run->wnd == &inner) {
      inner_owner = GetWindow(run->hwnd, GW_OWNER);
      inner.EndDialog(IDOK);
    } else if (run->wnd == &outer) {
      outer_h = run->hwnd;
      inner.DoModal();
      dlg_box_outer = outer_h;
      SetTimer(nullptr, 0, 20, dlg_box_tick);
      box = AfxMessageBox("over the dialog", MB_OK);
      outer.EndDialog(IDCANCEL);
    }
    return AF_HOOK_RUN;
  };
  CHECK(outer.DoModal() == IDCANCEL);
  dlg_hook = nullptr;
  CHECK(outer_h != nullptr);
  CHECK(inner_owner == outer_h);
  CHECK(box == IDOK);
  CHECK(dlg_box_owner == outer_h);
  if (inner_owner != outer_h || dlg_box_owner != outer_h)
    dprintf(report_fd, "main %p, outer %p, inner's owner %p, message box's owner %p\n", static_cast<void *>(main_h),
            static_cast<void *>(outer_h), static_cast<void *>(inner_owner), static_cast<void *>(dlg_box_owner));
  CHECK(IsWindowEnabled(main_h));
  app->m_pMainWnd = was;
  main.Detach();
  DestroyWindow(main_h);
}

// While the main window is disabled and no window of its own is over it, a
// message box goes to the active window instead of the disabled one.
void dlg_check_owner_of_a_disabled_main_window() {
  HWND main_h = CreateWindowExA(0, "STATIC", "main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  HWND other_h = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 420, 0, 200, 150, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  CHECK(main_h != nullptr && other_h != nullptr);
  CWnd main;
  main.Attach(main_h);
  CWinApp *app = AfxGetApp();
  CWnd *was = app->m_pMainWnd;
  app->m_pMainWnd = &main;
  EnableWindow(main_h, FALSE);
  SetActiveWindow(other_h);
  CHECK(GetActiveWindow() == other_h);
  dlg_box_seen = nullptr;
  dlg_box_owner = nullptr;
  dlg_box_outer = nullptr;
  SetTimer(nullptr, 0, 20, dlg_box_tick);
  CHECK(AfxMessageBox("the main window is disabled", MB_OK) == IDOK);
  CHECK(dlg_box_owner == other_h);
  if (dlg_box_owner != other_h)
    dprintf(report_fd, "main %p, active %p, message box's owner %p\n", static_cast<void *>(main_h),
            static_cast<void *>(other_h), static_cast<void *>(dlg_box_owner));
  app->m_pMainWnd = was;
  main.Detach();
  DestroyWindow(other_h);
  DestroyWindow(main_h);
}

// The other modal runs of the seam, and a dialog without its template.
void dlg_check_other_runs() {
  std::string seen;
  dlg_hook = [&](AfModalRun *run, int) {
    seen += std::to_string(run->kind) + ":" + run->text + ";";
    run->result = run->kind == AF_RUN_SHELL ? 42 : IDOK;
    return AF_HOOK_ANSWER;
  };
  CHECK(reinterpret_cast<INT_PTR>(AfShellExecute(nullptr, "open", "C:\\report.html", nullptr, nullptr, SW_SHOWNORMAL)) ==
        42);
  PRINTDLGA pd = {};
  pd.lStructSize = sizeof pd;
  CHECK(AfPrintDlg(&pd));
  CHECK(AfWinHelp(nullptr, "qz.hlp", HELP_CONTENTS, 0));
  CHECK(seen == std::to_string(AF_RUN_SHELL) + ":C:\\report.html;" + std::to_string(AF_RUN_PRINT_DIALOG) + ":;" +
                    std::to_string(AF_RUN_HELP) + ":qz.hlp;");
  dlg_hook = nullptr;
  // No such template: -1, nothing shown, the owner enabled again.
  CDialog missing(4321);
  CHECK(missing.DoModal() == -1);
  CHECK(missing.m_hWnd == nullptr);
}

class DialogsTestApp : public CWinApp {
public:
  DialogsTestApp() : CWinApp("Dialog checks") {}
  BOOL InitInstance() override {
    AfSetModalHook(dlg_hook_trampoline, nullptr);
    dlg_check_prompts();
    dlg_check_other_runs();
    dlg_check_values_both_ways();
    dlg_check_texts_of_every_script();
    dlg_check_pasted_emoji();
    dlg_check_closed_dialog_leaves_nothing();
    dlg_check_owner_over_a_modal();
    dlg_check_owner_of_a_disabled_main_window();
    dlg_check_entries();
    dlg_check_modeless_and_help();
    dlg_check_sheet(false);
    dlg_check_sheet(true);
    dlg_check_sheet_refuses_page_change();
    dlg_check_file_dialog_answered();
    dlg_check_old_style_file_dialog();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_framework_appframe_dialogs", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

DialogsTestApp dialogs_app;

} // namespace
