// Windowed checks of the grid window in a dialog with two "GXWND" controls:
// the owner's callbacks in the order of an expected table (with the right
// grid, row and column), a validation re-entered from a message box
// answered FALSE, drop-down and check-box editing, the header-click sort
// with the row limit read from the settings each time, the copied
// selection read back from the X clipboard, PrintGrid of 120 rows to the
// printer on "FILE:" (Ghostscript counts the pages, ps2ascii finds title,
// page numbers, footer path and date), the script's "cell" step, and the
// library's init and terminate. A screenshot of the dialog is kept.
#include "gridwnd.h"
#include "gwsort.h"
#include "afscript.h"

#include "../../../gui/wtest_util.h"
#include "wtest_gridres.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

// Adjacent string literals join at compile time, so name must itself be a literal. Both macros
// point at the same directory: the first form is for Unix tools such as gs and grep, the second is
// the same path on drive Z: for Windows calls and the file dialog.
#define GWT_UNIX(name) TEST_ARTEFACT_DIR "/" name
#define GWT_WIN(name) "Z:" TEST_ARTEFACT_DIR "/" name

// ---- answers of the modal seam --------------------------------------------------------------------

struct GwtAnswers {
  // Texts pile up over the whole run, so a check that compares the list clears it first.
  std::vector<std::string> boxes; // message box texts
  // Runs inside the message box call itself, so it can look at the grid in the middle of a
  // validation. When empty, the box is answered IDOK.
  std::function<int(const std::string &)> on_box;
  // Only the hook raises these; a check that needs exact counts sets them to zero beforehand.
  int page_setups = 0, print_dialogs = 0, file_dialogs = 0;
  // Used only while drive_page_setup is empty, because the hook tests for that one first.
  INT_PTR page_setup_answer = IDOK;
  std::function<void(HWND)> drive_page_setup; // set: the real dialog runs and this fills it
  // An empty path makes the hook answer the file dialog with IDCANCEL.
  std::string save_path;
} gwt_answers;

// The checks to run while the test dialog is open. The hook calls this with the dialog's window
// once the dialog exists.
std::function<void(HWND)> gwt_body;

// Stands in for the user in every modal run. AF_HOOK_ANSWER supplies the result without showing
// anything, and AF_HOOK_RUN lets the run go on. AF_HOOK_DRIVE, returned in the BEFORE phase, asks
// for a second call in which run->hwnd is the open dialog.
int gwt_hook(AfModalRun *run, int phase, void *) {
  switch (run->kind) {
  case AF_RUN_MESSAGE_BOX:
    gwt_answers.boxes.push_back(run->text);
    run->result = gwt_answers.on_box ? gwt_answers.on_box(run->text) : IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_PRINT_DIALOG:
    gwt_answers.print_dialogs++;
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_FILE_DIALOG:
    gwt_answers.file_dialogs++;
    run->answer_text = gwt_answers.save_path;
    run->result = gwt_answers.save_path.empty() ? IDCANCEL : IDOK;
    return AF_HOOK_ANSWER;
  case AF_RUN_DIALOG:
    // Must stand before the plain page set-up case below: both match the same id, and the other
    // one would answer without opening the dialog.
    if (run->id == GX_IDD_PAGE_SETUP && gwt_answers.drive_page_setup) {
      if (phase == AF_PHASE_BEFORE)
        return AF_HOOK_DRIVE;
      gwt_answers.drive_page_setup(run->hwnd);
      return AF_HOOK_RUN;
    }
    if (run->id == GX_IDD_PAGE_SETUP) {
      gwt_answers.page_setups++;
      run->result = gwt_answers.page_setup_answer;
      return AF_HOOK_ANSWER;
    }
    if (run->id == IDD_GWT_TWO) {
      if (phase == AF_PHASE_BEFORE)
        return AF_HOOK_DRIVE;
      if (gwt_body)
        gwt_body(run->hwnd);
      // Posted rather than sent, so the dialog closes only after the hook has returned. It is
      // posted even when gwt_body is empty, since otherwise DoModal would wait for a user. IDOK is
      // the result gwt_check_dialog expects.
      PostMessageA(run->hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    return AF_HOOK_RUN;
  default:
    return AF_HOOK_RUN;
  }
}

// ---- application settings seen by the grid ----------------------------------------------------------

long gwt_limit = 300;
// Counts reads of the row limit alone; other keys return before the increment.
// gwt_check_sort_limit uses it to prove that the limit is not cached.
int gwt_limit_reads = 0;
long gwt_setting(const char *key, long deflt, void *) {
  if (std::string(key) != "MaxRowsForGridSort")
    return deflt;
  gwt_limit_reads++;
  return gwt_limit;
}
// Ends in a backslash because the printed footer is this path directly followed by the document's
// file name.
std::string gwt_study(void *) { return "C:\\Studies\\Stdy_7\\"; }

// ---- the dialog -------------------------------------------------------------------------------------------

class GwtDialog : public CGridDlg {
public:
  // Both grids get the dialog as their owner, so their callbacks arrive in the overrides below,
  // which tell them apart by address.
  CGridWnd m_gridA{this}, m_gridB{this};
  std::vector<std::string> events;
  // When empty, each new value is accepted.
  std::function<BOOL(CGridWnd *, GXROWCOL, GXROWCOL)> validate;
  int validations = 0;

  GwtDialog() : CGridDlg(IDD_GWT_TWO, nullptr) {}

  std::string name(CGridWnd *g) const { return g == &m_gridA ? "A" : g == &m_gridB ? "B" : "?"; }
  // Writes one log entry such as "click A 0 1". Numbers left at -1 are omitted, giving "sel A",
  // while 0 is kept because row 0 and column 0 are the headers.
  void note(CGridWnd *g, const char *what, long a = -1, long b = -1) {
    std::string e = std::string(what) + " " + name(g);
    if (a >= 0)
      e += " " + std::to_string(a);
    if (b >= 0)
      e += " " + std::to_string(b);
    events.push_back(e);
  }

  BOOL OnInitDialog() override {
    // The base class goes first, then the two controls are attached, and only then are the grids
    // filled.
    CGridDlg::OnInitDialog();
    CHECK(m_gridA.SubclassGrid(IDC_GWT_GRID_A, this));
    CHECK(m_gridB.SubclassGrid(IDC_GWT_GRID_B, this));
    m_gridA.SetUndoRecording(false);
    m_gridA.SetRowCount(5);
    m_gridA.SetColCount(3);
    const char *heads[] = {"Name", "Count", "Colour"};
    for (GXROWCOL c = 1; c <= 3; ++c)
      m_gridA.SetValueRange(GxRange::Cell(0, c), heads[c - 1]);
    // Row 3 holds "0" in the colour column because that cell becomes a check box below.
    const char *rows[5][3] = {{"alpha", "3", "red"}, {"beta", "1", "green"}, {"gamma", "5", "0"},
                              {"delta", "2", "blue"}, {"eps", "4", "red"}};
    for (GXROWCOL r = 1; r <= 5; ++r)
      for (GXROWCOL c = 1; c <= 3; ++c)
        m_gridA.SetValueRange(GxRange::Cell(r, c), rows[r - 1][c - 1]);
    GxStyle s;
    // The whole third column becomes a drop-down, and the single cell (3, 3) is then overlaid with
    // a check box. That single-cell format is what gwt_check_dropdown_and_checkbox later expects
    // to be gone after a sort.
    m_gridA.SetStyleRange(GxRange::Cols(3, 3),
                          s.Free().SetControl(GX_CONTROL_DROPDOWN).SetChoiceList("red\ngreen\nblue"));
    m_gridA.SetStyleRange(GxRange::Cell(3, 3), s.Free().SetControl(GX_CONTROL_CHECKBOX).SetValue("0")
                                                   .SetHorizontalAlignment(GX_ALIGN_CENTER));
    m_gridA.SetStyleRange(GxRange::Cols(2, 2), s.Free().SetHorizontalAlignment(GX_ALIGN_RIGHT).SetWeight(700)
                                                   .SetTextColor(gx_palette_rgb(0, 0, 160)));
    m_gridA.SetStyleRange(GxRange::Cell(1, 1), s.Free().SetValue("alpha").SetBorder(GX_SIDE_TOP, 2)
                                                   .SetBorder(GX_SIDE_RIGHT, 1).SetInterior(gx_rgb(255, 255, 200)));
    m_gridA.SetColWidth(1, 1, m_gridA.WidthFromChars(12));
    m_gridB.SetRowCount(3);
    m_gridB.SetColCount(3);
    // The byte e9 is the accented e in the Windows Latin code page. gwt_check_copy expects it
    // unchanged in CF_TEXT and as the two UTF-8 bytes c3 a9 on the X side.
    m_gridB.SetValueRange(GxRange::Cell(1, 1), "caf\xe9");
    m_gridB.SetValueRange(GxRange::Cell(1, 2), "b");
    m_gridB.SetValueRange(GxRange::Cell(1, 3), "secret");
    m_gridB.SetValueRange(GxRange::Cell(1, 0), "1");
    // The hidden column holds "secret", so a copy that wrongly took hidden columns would show it.
    m_gridB.HideCols(3, 3);
    m_gridB.Redraw();
    m_gridA.Redraw();
    return TRUE;
  }

  BOOL OnGridValidateCell(CGridWnd *g, GXROWCOL row, GXROWCOL col) override {
    // Counted before validate runs, so code called from within the validator already sees its own
    // call: the first one reads 1.
    validations++;
    note(g, "valid", row, col);
    return validate ? validate(g, row, col) : TRUE;
  }
  void OnGridClickedCell(CGridWnd *g, GXROWCOL row, GXROWCOL col) override { note(g, "click", row, col); }
  void OnGridModifiedCell(CGridWnd *g, GXROWCOL row, GXROWCOL col) override { note(g, "mod", row, col); }
  // Only the grid is logged; the range and the flags are left out, so the expected tables say just
  // "sel A" or "sel B".
  void OnGridSelectionChanged(CGridWnd *g, const GxRange *, BOOL, BOOL) override { note(g, "sel"); }
  // The answer OnGridKey gives: TRUE claims the key for the owner and keeps it from the grid.
  BOOL keys_taken = FALSE;
  BOOL OnGridKey(CGridWnd *g, CWnd *, UINT message, UINT key, UINT, UINT) override {
    // Logs the message number and then the key, so Enter in A's editor reads "key A 256 13", 256
    // being WM_KEYDOWN.
    note(g, "key", message, key);
    return keys_taken;
  }
  BOOL OnGridPasted(CGridWnd *g, const GxRange &r) override {
    // Built by hand because note() takes two numbers at most. The order is top, left, bottom,
    // right: "paste A 4 1 4 2" is row 4, columns 1 to 2.
    events.push_back("paste " + name(g) + " " + std::to_string(r.top) + " " + std::to_string(r.left) + " " +
                     std::to_string(r.bottom) + " " + std::to_string(r.right));
    return FALSE;
  }
  void OnGridColWidthChanged(CGridWnd *g, GXROWCOL first, GXROWCOL last, int, int, int) override {
    note(g, "width", first, last);
  }
  BOOL OnGridDblClkCell(CGridWnd *g, GXROWCOL row, GXROWCOL col, UINT, CPoint) override {
    note(g, "dbl", row, col);
    return FALSE;
  }
};

// ---- mouse and keys -----------------------------------------------------------------------------------------

LPARAM gwt_at(CGridWnd &g, GXROWCOL row, GXROWCOL col) {
  RECT r = {};
  CHECK(g.GetCellRect(row, col, &r));
  // The middle of the cell keeps the point away from the column borders, where a press in the
  // header row starts a width drag instead of a click.
  return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void gwt_click(CGridWnd &g, GXROWCOL row, GXROWCOL col) {
  // The point is worked out once, before the press, so both messages carry the same place even if
  // the press changes the grid's layout.
  LPARAM at = gwt_at(g, row, col);
  g.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
  g.SendMessage(WM_LBUTTONUP, 0, at);
}

// Sends the sequence Windows produces for a double click: a full click first, then
// WM_LBUTTONDBLCLK in place of the second press. The owner therefore sees "click" before "dbl".
void gwt_double_click(CGridWnd &g, GXROWCOL row, GXROWCOL col) {
  LPARAM at = gwt_at(g, row, col);
  g.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
  g.SendMessage(WM_LBUTTONUP, 0, at);
  g.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  g.SendMessage(WM_LBUTTONUP, 0, at);
}

// The target point is worked out anew for the move and for the release, so scrolling during the
// drag would not leave them on an old position.
void gwt_drag(CGridWnd &g, GXROWCOL r1, GXROWCOL c1, GXROWCOL r2, GXROWCOL c2) {
  g.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, gwt_at(g, r1, c1));
  g.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, gwt_at(g, r2, c2));
  g.SendMessage(WM_LBUTTONUP, 0, gwt_at(g, r2, c2));
}

// Sent straight to the window, so the key has been handled when this returns. It bypasses
// TranslateMessage, so no WM_CHAR follows. The last argument is a repeat count of one.
void gwt_key(HWND to, UINT key) { SendMessageA(to, WM_KEYDOWN, key, 1); }

// Returns the text up to its first NUL. A clipboard that cannot be opened gives a marker text,
// while a missing format gives an empty string, so a failed comparison shows which of the two
// happened.
std::string gwt_clipboard(UINT format, HWND owner) {
  std::string out;
  if (!OpenClipboard(owner))
    return "(clipboard not open)";
  if (HANDLE h = GetClipboardData(format)) {
    if (const char *p = static_cast<const char *>(GlobalLock(h))) {
      // strnlen is bounded by the size of the memory block, so a text without a closing NUL is not
      // read past its end. The handle belongs to the clipboard and is only unlocked here, not
      // freed.
      out.assign(p, strnlen(p, GlobalSize(h)));
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

// Searching resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
size_t gwt_count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    n++;
  return n;
}

std::string gwt_show(const std::vector<std::string> &v) {
  std::string s;
  for (const auto &e : v)
    s += "  " + e + "\n";
  return s;
}

// ---- the checks, run inside the open dialog ---------------------------------------------------------------

void gwt_check_event_order(GwtDialog &d) {
  CGridWnd &a = d.m_gridA, &b = d.m_gridB;
  // Drops whatever was logged while the dialog opened, so the table below starts from the first
  // click.
  d.events.clear();
  gwt_click(a, 1, 1);
  gwt_click(b, 2, 1);
  gwt_double_click(a, 1, 2);
  CHECK(a.IsEditing());
  HWND editor = a.GetEditorWindow();
  // The text goes straight into the editor window, and the Enter that follows makes the grid
  // validate and store it.
  SetWindowTextA(editor, "42");
  gwt_key(editor, VK_RETURN);
  CHECK(!a.IsEditing());
  CHECK(a.GetValueRowCol(1, 2) == "42");
  gwt_key(b.m_hWnd, VK_DOWN);
  // Sorting is switched on for this one header click only.
  a.m_bSortEnabled = TRUE;
  gwt_click(a, 0, 1); // sorts on the names
  a.m_bSortEnabled = FALSE;
  // A column border dragged in the header row of B.
  RECT r;
  CHECK(b.GetCellRect(0, 1, &r));
  int mid = (r.top + r.bottom) / 2;
  int old_width = b.GetColWidth(1);
  // The press is exactly on the right border of column 1 and the move goes 20 pixels further, so
  // the column must grow by 20.
  b.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right, mid));
  b.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.right + 20, mid));
  b.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.right + 20, mid));
  CHECK(b.GetColWidth(1) == old_width + 20);
  // A paste at A's current cell.
  if (OpenClipboard(a.m_hWnd)) {
    EmptyClipboard();
    GxClipboardPutText("x\ty", 4, 4);
    CloseClipboard();
  }
  // Moving the current cell from code logs no "sel"; in the expected table "paste" follows "width"
  // directly.
  a.SetCurrentCell(4, 1);
  CHECK(a.Paste());
  CHECK(a.GetValueRowCol(4, 1) == "x" && a.GetValueRowCol(4, 2) == "y");
  // The double click gives "sel", "click" and "dbl", and Enter in the editor gives "key", "valid"
  // and "mod". The header click gives only "click A 0 1", without a change of selection.
  const std::vector<std::string> expect = {
      "sel A",         "click A 1 1",  "sel B",       "click B 2 1",  "sel A",
      "click A 1 2",   "dbl A 1 2",    "key A 256 13", "valid A 1 2", "mod A 1 2",
      "key B 256 40",  "sel B",        "click A 0 1", "width B 1 1",  "paste A 4 1 4 2",
  };
  CHECK(d.events == expect);
  if (d.events != expect)
    dprintf(report_fd, "events:\n%sexpected:\n%s", gwt_show(d.events).c_str(), gwt_show(expect).c_str());
  // The names were sorted (first click after start-up: the first two rows
  // "alpha", "42"-row "beta" stood ascending, so descending).
  const char *names[] = {"gamma", "eps", "delta", "beta", "alpha"};
  // Stops at row 3 because the paste has already overwritten the name in row 4 with "x".
  for (GXROWCOL row = 1; row <= 3; ++row)
    CHECK(a.GetValueRowCol(row, 1) == names[row - 1]);
}

// A key the owner takes never reaches the grid; the page set-up dialog
// edits a copy of the print properties.
void gwt_check_keys_and_page_setup(GwtDialog &d) {
  CGridWnd &b = d.m_gridB;
  GXROWCOL row = 0, col = 0;
  // Starts from a known cell, so the key taken by the owner must leave (1, 1) and the next one
  // must move to (2, 1).
  b.SetCurrentCell(1, 1);
  d.keys_taken = TRUE;
  gwt_key(b.m_hWnd, VK_DOWN);
  d.keys_taken = FALSE;
  CHECK(b.GetCurrentCell(&row, &col) && row == 1 && col == 1);
  gwt_key(b.m_hWnd, VK_DOWN);
  CHECK(b.GetCurrentCell(&row, &col) && row == 2 && col == 1);
  for (INT_PTR button : {IDCANCEL, IDOK}) {
    // A fresh copy for each button, so both passes start with the row headers on.
    GxPrintProps copy = b.PrintProps();
    CHECK(copy.print_row_headers);
    bool shown = false;
    // Captures locals of this pass by reference, so it has to be cleared again before the pass
    // ends. While it is set, the hook opens the real dialog instead of answering for it.
    gwt_answers.drive_page_setup = [&](HWND dlg) {
      shown = IsDlgButtonChecked(dlg, GX_IDC_PS_ROW_HEADERS) == BST_CHECKED;
      CheckDlgButton(dlg, GX_IDC_PS_ROW_HEADERS, BST_UNCHECKED);
      PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    };
    BOOL ok = b.PageSetup(&copy);
    gwt_answers.drive_page_setup = nullptr;
    CHECK(shown);
    CHECK(ok == (button == IDOK));
    // After Cancel the copy still has the row headers on; after OK it carries the cleared box.
    CHECK(copy.print_row_headers == (button != IDOK));
    CHECK(b.PrintProps().print_row_headers); // the grid's own stay
  }
}

void gwt_check_validation(GwtDialog &d) {
  CGridWnd &a = d.m_gridA, &b = d.m_gridB;
  // The starting values are the opposite of what is expected, so the checks below fail if the
  // message box handler was not reached.
  BOOL nested = TRUE, editor_during = FALSE;
  int asked_during = 0;
  d.validate = [&](CGridWnd *, GXROWCOL, GXROWCOL) {
    return AfxMessageBox("Keep the new value?", MB_YESNO) == IDYES ? TRUE : FALSE;
  };
  // The message box moves the focus: the editor's validation starts again
  // inside the first and is answered FALSE without asking the owner.
  gwt_answers.on_box = [&](const std::string &) {
    // Reads 1 here, because the owner's callback counts itself before it opens the box.
    asked_during = d.validations;
    SetFocus(b.m_hWnd);
    editor_during = a.IsEditing();
    // A direct second validation of the cell that is being validated. It must come back FALSE at
    // once, and the count checked below shows that the owner was not asked again.
    nested = a.OnValidateCell(2, 1);
    CHECK(a.m_bInValidate);
    return IDYES;
  };
  d.events.clear();
  d.validations = 0;
  CHECK(a.StartEditing(2, 1));
  SetWindowTextA(a.GetEditorWindow(), "77");
  gwt_key(a.GetEditorWindow(), VK_RETURN);
  CHECK(nested == FALSE);
  CHECK(editor_during);
  CHECK(asked_during == 1 && d.validations == 1); // the owner was asked once
  CHECK(!a.m_bInValidate);
  CHECK(a.GetValueRowCol(2, 1) == "77");
  CHECK(!a.IsEditing());
  // There is no "sel A" or "click A" here because the editor was opened by StartEditing and not by
  // the mouse.
  const std::vector<std::string> expect = {"key A 256 13", "valid A 2 1", "mod A 2 1"};
  CHECK(d.events == expect);
  if (d.events != expect)
    dprintf(report_fd, "validation events:\n%s", gwt_show(d.events).c_str());
  // Refused: the value stays, the editor stays open; Esc gives up.
  gwt_answers.on_box = [](const std::string &) { return IDNO; };
  CHECK(a.StartEditing(2, 1));
  SetWindowTextA(a.GetEditorWindow(), "78");
  gwt_key(a.GetEditorWindow(), VK_RETURN);
  CHECK(a.IsEditing());
  CHECK(a.GetValueRowCol(2, 1) == "77");
  gwt_key(a.GetEditorWindow(), VK_ESCAPE);
  CHECK(!a.IsEditing());
  CHECK(a.GetValueRowCol(2, 1) == "77");
  // Both callbacks must be cleared before returning: the validator captures this function's locals
  // by reference, and later checks expect values to be accepted again.
  gwt_answers.on_box = nullptr;
  d.validate = nullptr;
}

void gwt_check_dropdown_and_checkbox(GwtDialog &d) {
  CGridWnd &a = d.m_gridA;
  // Find the rows of the drop-down cell "green" and of the check box.
  GXROWCOL drop = 0, check = 0;
  // Finds the first row that is not a check box and the last one that is. After the earlier sort
  // the whole column shows the column's drop-down format, so this gives drop 1 and check 0.
  for (GXROWCOL r = 1; r <= a.GetRowCount(); ++r) {
    GxStyle s = a.ComposeStyleRowCol(r, 3);
    if (s.GetControl() == GX_CONTROL_CHECKBOX)
      check = r;
    else if (!drop)
      drop = r;
  }
  CHECK(drop && check == 0); // the sort carried no single-cell formats
  // Puts a check box back for the steps below, in row 5, now that the sort has dropped the
  // original one.
  a.SetStyleRange(GxRange::Cell(5, 3), GxStyle().SetControl(GX_CONTROL_CHECKBOX).SetValue("0"));
  check = 5;
  // Keeps the two cells apart: had the drop-down been found in row 5, it would now be the check
  // box.
  drop = drop == 5 ? 1 : drop;
  d.events.clear();
  // One click opens the drop-down editor, whereas the text cell in gwt_check_event_order was
  // opened with a double click.
  gwt_click(a, drop, 3);
  CHECK(a.IsEditing());
  char cls[32] = "";
  GetClassNameA(a.GetEditorWindow(), cls, sizeof cls);
  CHECK(lstrcmpiA(cls, "COMBOBOX") == 0);
  CHECK(SendMessageA(a.GetEditorWindow(), CB_GETCOUNT, 0, 0) == 3);
  // Combo indexes start at 0, so 2 picks "blue" from red, green, blue.
  SendMessageA(a.GetEditorWindow(), CB_SETCURSEL, 2, 0);
  gwt_key(a.GetEditorWindow(), VK_RETURN);
  CHECK(!a.IsEditing());
  CHECK(a.GetValueRowCol(drop, 3) == "blue");
  // The check box: "0" -> "1" -> refused -> stays "1".
  gwt_click(a, check, 3);
  CHECK(a.GetValueRowCol(check, 3) == "1");
  d.validate = [](CGridWnd *, GXROWCOL, GXROWCOL) { return FALSE; };
  gwt_click(a, check, 3);
  CHECK(a.GetValueRowCol(check, 3) == "1");
  d.validate = nullptr;
  const std::string d3 = std::to_string(drop), c3 = std::to_string(check);
  // For the check box the click itself changes the value, so "valid" and "mod" come before
  // "click". The refused click lacks "mod" but still reports "click".
  const std::vector<std::string> expect = {
      "sel A", "click A " + d3 + " 3", "key A 256 13", "valid A " + d3 + " 3", "mod A " + d3 + " 3",
      "sel A", "valid A " + c3 + " 3", "mod A " + c3 + " 3", "click A " + c3 + " 3",
      "sel A", "valid A " + c3 + " 3", "click A " + c3 + " 3",
  };
  CHECK(d.events == expect);
  if (d.events != expect)
    dprintf(report_fd, "editing events:\n%s", gwt_show(d.events).c_str());
  // A choice picked from the list is taken when the list closes.
  gwt_click(a, drop, 3);
  HWND combo = a.GetEditorWindow();
  CHECK(combo != nullptr);
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  // CB_SETCURSEL sends no notification of its own, so the one a user's choice would cause is sent
  // to the grid by hand. Index 1 set above is "green".
  a.SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
  wtest_pump_idle(50);
  CHECK(!a.IsEditing());
  CHECK(a.GetValueRowCol(drop, 3) == "green");
}

void gwt_check_sort_limit(GwtDialog &d) {
  CGridWnd &a = d.m_gridA;
  a.SetRowCount(0);
  // One row more than the limit of 300, so the first header click must be refused with a message.
  a.SetRowCount(301);
  for (GXROWCOL r = 1; r <= 301; ++r)
    a.SetValueRange(GxRange::Cell(r, 1), std::to_string(r));
  a.m_bSortEnabled = TRUE;
  gwt_answers.boxes.clear();
  int reads = gwt_limit_reads;
  gwt_click(a, 0, 1);
  CHECK(gwt_answers.boxes == std::vector<std::string>{"The sort cannot be done because there are more than 300 rows."});
  CHECK(a.GetValueRowCol(1, 1) == "1");
  gwt_limit = 301; // read again at the next sort
  gwt_click(a, 0, 1);
  // Two header clicks, two reads: the refused sort and the one that went through each asked for
  // the limit.
  CHECK(gwt_limit_reads == reads + 2);
  CHECK(gwt_answers.boxes.size() == 1);
  // Either end may come first, because the direction is shared by all sorts and depends on those
  // done earlier. The next check rules out a column of equal values.
  CHECK(a.GetValueRowCol(1, 1) == "301" || a.GetValueRowCol(1, 1) == "1");
  CHECK(a.GetValueRowCol(1, 1) != a.GetValueRowCol(2, 1));
  // Data cells and column 0 never sort.
  std::string first = a.GetValueRowCol(1, 1);
  gwt_click(a, 2, 1);
  CHECK(a.GetValueRowCol(1, 1) == first);
  CHECK(!a.SortByColumn(0));
  a.m_bSortEnabled = FALSE;
  gwt_click(a, 0, 1);
  CHECK(a.GetValueRowCol(1, 1) == first);
  // Restores the limit, which is shared by the whole run.
  gwt_limit = 300;
}

void gwt_check_copy(GwtDialog &d) {
  CGridWnd &b = d.m_gridB;
  // The drag works from cell rectangles, so the cells have to be in view first.
  b.ScrollCellInView(1, 1);
  gwt_drag(b, 1, 1, 1, 2);
  CHECK(b.Selection().Count() == 1);
  CHECK(b.Copy());
  // Each cell is followed by a tab, the last one too, and the row ends in a bare line feed.
  const std::string bytes = std::string("caf\xe9\tb\t\n");
  CHECK(gwt_clipboard(CF_TEXT, b.m_hWnd) == bytes);
  // The OEM format is expected to carry the same bytes as CF_TEXT, with no conversion to the OEM
  // code page.
  CHECK(gwt_clipboard(CF_OEMTEXT, b.m_hWnd) == bytes);
  // Read back from the X clipboard: the accented letter as it was typed.
  // Wine's clipboard manager hands the data to X on its own time: on a busy
  // machine the clipboard can stay empty for seconds. A wrong text fails; a
  // clipboard still empty after ten seconds is reported, not judged.
  const std::string want = "caf\xc3\xa9\tb\t\n";
  std::string x;
  // The unsigned subtraction stays right when the tick counter wraps. The ten seconds limit when a
  // new attempt may start; an attempt under way can last up to its own ten-second timeout beyond
  // that.
  for (DWORD start = GetTickCount(); x != want && GetTickCount() - start < 10000;) {
    wtest_pump_idle(300);
    x = wtest_command_output("timeout 10 xclip -o -selection clipboard 2>/dev/null");
  }
  if (x.empty())
    dprintf(report_fd, "xclip: the X clipboard stayed empty; read back not checked\n");
  else
    CHECK(x == want);
  if (!x.empty() && x != want)
    dprintf(report_fd, "xclip read: [%s]\n", x.c_str());
  // A whole row from its header: the row header taken, the hidden column not.
  gwt_click(b, 1, 0);
  CHECK(b.Copy());
  CHECK(gwt_clipboard(CF_TEXT, b.m_hWnd) == "1\tcaf\xe9\tb\t\n");
}

void gwt_check_print(GwtDialog &d) {
  CGridWnd &a = d.m_gridA;
  a.SetRowCount(0);
  a.SetRowCount(120);
  for (GXROWCOL r = 1; r <= 120; ++r) {
    a.SetValueRange(GxRange::Cell(r, 1), "row " + std::to_string(r));
    a.SetValueRange(GxRange::Cell(r, 2), std::to_string(r * 7));
  }
  struct tm when = {};
  // tm_year counts from 1900 and tm_mon from 0, so month 11 prints as 12. Fixing the time is what
  // lets the printed date be compared with a constant.
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 17;
  a.SetPrintTime(&when);
  // Page set-up cancelled: nothing printed, nothing asked further.
  gwt_answers.page_setup_answer = IDCANCEL;
  // All three counters restart so that the cancelled run can be shown to stop at page set-up.
  gwt_answers.page_setups = gwt_answers.print_dialogs = gwt_answers.file_dialogs = 0;
  a.PrintGrid("Fields of the model", "Sorted by name");
  CHECK(gwt_answers.page_setups == 1 && gwt_answers.print_dialogs == 0 && gwt_answers.file_dialogs == 0);
  gwt_answers.page_setup_answer = IDOK;
  const std::string ps = GWT_UNIX("gridwnd_print.ps");
  // Removes the output of an earlier run, which could otherwise pass the checks when nothing is
  // printed.
  std::remove(ps.c_str());
  gwt_answers.save_path = GWT_WIN("gridwnd_print.ps");
  // Only this counter needs resetting; the other two were just checked to be 0.
  gwt_answers.page_setups = 0;
  // A main window that was disabled (a modal dialog is open over it) stays
  // disabled after the print.
  CWnd frame;
  CHECK(frame.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  frame.EnableWindow(FALSE);
  AfxGetApp()->m_pMainWnd = &frame;
  a.PrintGrid("Fields of the model", "Sorted by name");
  CHECK(!frame.IsWindowEnabled());
  // The application must let go of the window before it is destroyed, because frame is a local
  // object and the pointer would outlive it.
  AfxGetApp()->m_pMainWnd = nullptr;
  frame.DestroyWindow();
  CHECK(gwt_answers.page_setups == 1 && gwt_answers.print_dialogs == 1 && gwt_answers.file_dialogs == 1);
  // Ghostscript's bbox device writes one %%HiResBoundingBox line per page to standard error, hence
  // the redirection. Counting those lines gives the number of pages.
  std::string boxes = wtest_command_output("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + ps + "' 2>&1");
  size_t pages = gwt_count(boxes, "%%HiResBoundingBox:");
  std::string text = wtest_printed_text(ps);
  CHECK(pages >= 2);
  CHECK(text.find("Fields of the model") != std::string::npos);
  CHECK(text.find("Sorted by name") != std::string::npos);
  CHECK(text.find("Page 2") != std::string::npos);
  CHECK(text.find("Page " + std::to_string(pages)) != std::string::npos);
  // The last page number must match the page count and no higher one may appear: with 3 pages,
  // "Page 3" is found and "Page 4" is not.
  CHECK(text.find("Page " + std::to_string(pages + 1)) == std::string::npos);
  CHECK(text.find("C:\\Studies\\Stdy_7\\StudyDoc.hcs") != std::string::npos);
  CHECK(text.find("12/17/26") != std::string::npos);
  CHECK(text.find("row 120") != std::string::npos);
  // The document is named after the dialog's title, cut to 31 characters.
  std::string source = wtest_command_output("grep -a '^%%Title:' '" + ps + "'");
  // The 31 characters include the space after "in"; the line feed comes from grep.
  CHECK(source == "%%Title: Grid window test: two grids in \n");
  if (pages < 2 || text.find("Page 2") == std::string::npos ||
      text.find("C:\\Studies\\Stdy_7\\StudyDoc.hcs") == std::string::npos)
    dprintf(report_fd, "pages %zu, printed text:\n%s\n", pages, text.c_str());
  dprintf(report_fd, "printed: %s (%zu pages)\n", ps.c_str(), pages);
}

void gwt_check_script_step(GwtDialog &d) {
  d.events.clear();
  std::vector<afl_step> steps(1);
  steps[0].op = "cell";
  // The control id, the row and the column, all as text. The step must log the same "sel" and
  // "click" pair as a real mouse click on that cell.
  steps[0].args = {std::to_string(IDC_GWT_GRID_B), "2", "2"};
  CHECK(AfScriptStart(steps, 20) == 0);
  // Pumps messages for about a second at most (50 times 20 ms), so a step that hangs does not
  // block the run.
  for (int i = 0; i < 50 && AfScriptRunning(); ++i)
    wtest_pump_idle(20);
  wtest_pump_idle(100);
  CHECK(std::string(AfScriptError()).empty());
  CHECK(d.events == (std::vector<std::string>{"sel B", "click B 2 2"}));
  if (d.events != std::vector<std::string>{"sel B", "click B 2 2"})
    dprintf(report_fd, "script events:\n%s error %s\n", gwt_show(d.events).c_str(), AfScriptError());
  AfScriptStop();
}

void gwt_check_dialog() {
  GwtDialog dlg;
  bool ran = false;
  // Captures dlg and ran by reference, so it is cleared after DoModal, before those locals go
  // away. Checking ran afterwards catches a dialog that closed without running the checks.
  gwt_body = [&](HWND hwnd) {
    ran = true;
    CHECK(CWnd::FromHandlePermanent(GetDlgItem(hwnd, IDC_GWT_GRID_A)) == &dlg.m_gridA);
    char cls[32] = "";
    GetClassNameA(dlg.m_gridB.m_hWnd, cls, sizeof cls);
    CHECK(std::string(cls) == "GXWND");
    wtest_pump_idle(100);
    // The order of these checks matters. This one needs the original rows and the start-up sort
    // direction, the drop-down check relies on the sort done here, and the limit and print checks
    // replace A's rows.
    gwt_check_event_order(dlg);
    gwt_check_keys_and_page_setup(dlg);
    gwt_check_validation(dlg);
    gwt_check_dropdown_and_checkbox(dlg);
    dlg.m_gridA.SelectRange(GxRange::Rows(2, 2));
    dlg.m_gridA.Redraw();
    // Paints at once, so the new selection is on screen before the picture is taken.
    UpdateWindow(hwnd);
    wtest_pump_idle(100);
    // The result is ignored because the call also fails when the directory already exists.
    CreateDirectoryA(GWT_WIN(""), nullptr);
    CHECK(AfSaveWindowBitmap(hwnd, GWT_UNIX("gridwnd_dialog.bmp")));
    dprintf(report_fd, "screenshot: %s\n", GWT_UNIX("gridwnd_dialog.bmp"));
    gwt_check_sort_limit(dlg);
    gwt_check_copy(dlg);
    gwt_check_print(dlg);
    gwt_check_script_step(dlg);
  };
  CHECK(dlg.DoModal() == IDOK);
  CHECK(ran);
  gwt_body = nullptr;
}

void gwt_check_library() {
  // A grid owned by nobody works the same (sort and copy).
  CWnd parent;
  CHECK(parent.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr));
  CGridWnd lone;
  CHECK(lone.CreateGrid(CRect(0, 0, 300, 200), &parent, 7));
  CHECK((lone.GetStyle() & (WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | WS_BORDER | WS_VISIBLE)) ==
        (WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | WS_BORDER | WS_VISIBLE));
  lone.SetRowCount(2);
  lone.SetColCount(1);
  lone.SetValueRange(GxRange::Cell(1, 1), "1");
  lone.SetValueRange(GxRange::Cell(2, 1), "2");
  // Goes back to the start-up direction, since the dialog's sorts have changed the shared state.
  // Rows "1", "2" then sort descending and "2" comes first.
  gw_sort_state_reset();
  CHECK(lone.SortByColumn(1));
  CHECK(lone.GetValueRowCol(1, 1) == "2");
  lone.SelectRange(GxRange::Cell(1, 1));
  CHECK(lone.Copy());
  CHECK(gwt_clipboard(CF_TEXT, lone.m_hWnd) == "2\t\n");
  // ... prints ...
  const std::string ps = GWT_UNIX("gridwnd_lone.ps");
  std::remove(ps.c_str());
  // A file of its own, so the page count below concerns this grid only. The page set-up is still
  // answered IDOK, as gwt_check_print left it.
  gwt_answers.save_path = GWT_WIN("gridwnd_lone.ps");
  lone.PrintGrid("Lone grid", "");
  CHECK(gwt_count(wtest_command_output("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + ps + "' 2>&1"),
                  "%%HiResBoundingBox:") == 1);
  CHECK(wtest_printed_text(ps).find("Lone grid") != std::string::npos);
  // ... and fits a column to a long text.
  lone.SetValueRange(GxRange::Cell(2, 1), "a rather long text for one column");
  int before = lone.GetColWidth(1);
  lone.FitToContents(GxRange::Cols(1, 1));
  CHECK(lone.GetColWidth(1) > before && lone.GetColWidth(1) > 120);
  lone.DestroyWindow();
  parent.DestroyWindow();
  // Terminate unregisters the class; an old framework version is refused.
  GxTerminateLibrary();
  CHECK(!GxIsLibraryInitialised());
  // Creating the window must fail because its class is no longer registered.
  HWND none = CreateWindowExA(0, GX_WNDCLASS, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  CHECK(none == nullptr);
  CHECK(!GxInitLibrary(0x0300));
  // Initialises again after the refusal, so the GxTerminateLibrary call at the end of InitInstance
  // has something to close.
  CHECK(GxInitLibrary(0x0420));
}

class GridTestApp : public CWinApp {
public:
  BOOL InitInstance() override {
    // Has to come before the dialog opens: its template uses "GXWND" controls, and the dialog
    // cannot create them until that window class is registered.
    CHECK(GxInitLibrary(0x0420));
    AfSetModalHook(gwt_hook, nullptr);
    GridAppServices services;
    services.get_int_setting = gwt_setting;
    services.study_path = gwt_study;
    // The settings and the study path are installed before any grid sorts or prints, as both are
    // asked for at that time.
    GridSetAppServices(services);
    gwt_check_dialog();
    gwt_check_library();
    GxTerminateLibrary();
    // FALSE because all the work is already done and no main message loop is wanted.
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_grid_gridwnd", wtest::failures);
    // The process exit code tells the test runner the outcome: 0 when no check failed, otherwise
    // 1.
    return wtest::failures ? 1 : 0;
  }
};

// The framework finds the application through this global object. It is defined last, so the
// globals above, such as gwt_answers and gwt_body, are constructed before it.
GridTestApp gwt_app;

} // namespace
