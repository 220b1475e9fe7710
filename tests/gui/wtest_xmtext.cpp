// Windowed checks of the text field and the text: the emulated
// modify-verify protocol on typed keys (offered change, refusal with the
// text and caret restored, a replaced block, a deletion), setting value
// without verify, Enter with an activate callback, measuring, CR LF line
// ends both ways, the last position with and without a control, inserting
// past the end, the control made again after an editMode change still
// bound to its widget, and a long text on the plain control; screenshots.
#include "wtest_xm.h"

#include <cstring>
#include <string>

namespace {

Widget shell, form;

struct Verify {
  int doit = 1;             // the answer
  const char *replace = nullptr; // a block the callback puts in place
  int start = 0, end = 0, curr = 0;
  std::string block;
  int calls = 0;
};
Verify verify;

void on_verify(Widget, XtPointer, XtPointer data) {
  XmTextVerifyCallbackStruct *cbs = static_cast<XmTextVerifyCallbackStruct *>(data);
  verify.calls++;
  verify.start = cbs->startPos;
  verify.end = cbs->endPos;
  verify.curr = cbs->currInsert;
  verify.block.assign(cbs->text->ptr, static_cast<size_t>(cbs->text->length));
  CHECK(cbs->reason == XmCR_MODIFYING_TEXT_VALUE && cbs->newInsert == cbs->currInsert);
  cbs->doit = verify.doit;
  if (verify.replace) {
    cbs->text->ptr = const_cast<char *>(verify.replace);
    cbs->text->length = static_cast<int>(std::strlen(verify.replace));
  }
}

void record(Widget w, XtPointer closure, XtPointer data) {
  const XmAnyCallbackStruct *cbs = static_cast<XmAnyCallbackStruct *>(data);
  note(std::string(w->name) + ":" + static_cast<const char *>(closure) + ":" +
       (cbs ? std::to_string(cbs->reason) : std::string("-")));
}

std::string window_text(HWND hwnd) {
  char buffer[256] = "";
  GetWindowTextA(hwnd, buffer, sizeof buffer);
  return buffer;
}

std::string value_of(Widget w) {
  char *text = XmTextGetString(w);
  std::string s = text ? text : "";
  XtFree(text);
  return s;
}

int caret(HWND hwnd) {
  DWORD s = 0, e = 0;
  SendMessageA(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  return static_cast<int>(e);
}

// A typed character goes through the toolkit's procedures to the control.
void type(HWND hwnd, char c) { SendMessageA(hwnd, WM_CHAR, static_cast<unsigned char>(c), 1); }

void check_text_field_verify() {
  Widget tf = XtVaCreateManagedWidget("entry", xmTextFieldWidgetClass, form, XtNx, (XtArgVal)10, XtNy,
                                      (XtArgVal)10, XmNvalue, (XtArgVal) "ab", 0);
  CHECK(tf != nullptr);
  if (!tf)
    return;
  HWND hwnd = XtWidgetHwnd(tf);
  char cls[32] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  CHECK(strcasecmp(cls, "Edit") == 0);
  CHECK(window_text(hwnd) == "ab" && tf->tab_group);
  XtAddCallback(tf, XmNmodifyVerifyCallback, on_verify, nullptr);

  // Typing at the end: one character offered at 2; refused, the text and
  // the caret come back.
  SendMessageA(hwnd, EM_SETSEL, 2, 2);
  verify = Verify();
  verify.doit = 0;
  type(hwnd, 'c');
  CHECK(verify.calls == 1 && verify.start == 2 && verify.end == 2 && verify.block == "c" && verify.curr == 2);
  CHECK(window_text(hwnd) == "ab" && caret(hwnd) == 2 && value_of(tf) == "ab");

  // Accepted: the change stands.
  verify = Verify();
  type(hwnd, 'c');
  CHECK(verify.calls == 1 && window_text(hwnd) == "abc" && value_of(tf) == "abc");

  // Deleting the middle of three: 1..2 with an empty block.
  SendMessageA(hwnd, EM_SETSEL, 1, 2);
  verify = Verify();
  type(hwnd, '\b');
  CHECK(verify.calls == 1 && verify.start == 1 && verify.end == 2 && verify.block.empty());
  CHECK(window_text(hwnd) == "ac");

  // The callback puts its own block in place of the typed one.
  SendMessageA(hwnd, EM_SETSEL, 2, 2);
  verify = Verify();
  verify.replace = "XY";
  type(hwnd, 'd');
  CHECK(window_text(hwnd) == "acXY" && value_of(tf) == "acXY");

  // Setting value is never verified.
  verify = Verify();
  XmTextSetString(tf, "12345");
  CHECK(verify.calls == 0 && window_text(hwnd) == "12345" && value_of(tf) == "12345");
  SendMessageA(hwnd, EM_SETSEL, 5, 5);
  type(hwnd, '6');
  CHECK(verify.calls == 1 && verify.start == 5 && verify.block == "6");

  // A selection typed over with one character (a shorter, different text):
  // offered as the range 1..4 replaced by "Z"; refused, the text comes
  // back; accepted, it stands.
  SendMessageA(hwnd, EM_SETSEL, 1, 4);
  verify = Verify();
  verify.doit = 0;
  type(hwnd, 'Z');
  CHECK(verify.calls == 1 && verify.start == 1 && verify.end == 4 && verify.block == "Z" && verify.curr == 1);
  CHECK(window_text(hwnd) == "123456" && value_of(tf) == "123456");
  SendMessageA(hwnd, EM_SETSEL, 1, 4);
  verify = Verify();
  type(hwnd, 'Z');
  CHECK(verify.calls == 1 && window_text(hwnd) == "1Z56" && value_of(tf) == "1Z56");
  // The callback's own block takes the range's place.
  SendMessageA(hwnd, EM_SETSEL, 1, 3);
  verify = Verify();
  verify.replace = "ab";
  type(hwnd, 'q');
  CHECK(verify.calls == 1 && verify.start == 1 && verify.end == 3 && window_text(hwnd) == "1ab6");
  XmTextSetString(tf, "123456");

  // Enter with an activate callback: called, nothing inserted.
  XtAddCallback(tf, XmNactivateCallback, record, const_cast<char *>("activate"));
  events.clear();
  verify = Verify();
  type(hwnd, '\r');
  CHECK_EVENTS("entry:activate:0");
  CHECK(verify.calls == 0 && window_text(hwnd) == "123456");

  // cursorPosition moves the caret and reads it back.
  XmTextSetInsertionPosition(tf, 3);
  int position = -1;
  XtVaGetValues(tf, XmNcursorPosition, &position, 0);
  CHECK(caret(hwnd) == 3 && position == 3);
  XtVaSetValues(tf, XmNeditable, (XtArgVal)0, 0);
  CHECK(GetWindowLongA(hwnd, GWL_STYLE) & ES_READONLY);
  XtVaSetValues(tf, XmNeditable, (XtArgVal)1, 0);
  XtVaSetValues(tf, XmNmodifyVerifyCallback, (XtArgVal)0, 0);
  CHECK(std::strstr(XtLastMessage(), "modifyVerifyCallback: read-only") != nullptr);
  XtVaGetValues(tf, XmNvalueWcs, &position, 0);
  CHECK(std::strstr(XtLastMessage(), "valueWcs: unsupported") != nullptr);
  XmTextPosition first = -1, last = -1;
  XmTextSetSelection(tf, 1, 4, 0);
  CHECK(XmTextGetSelectionPosition(tf, &first, &last) == 1 && first == 1 && last == 4);
  CHECK(XmTextGetLastPosition(tf) == 6);
  // Focus in and out: the focus and losing-focus callbacks.
  XtAddCallback(tf, XmNfocusCallback, record, const_cast<char *>("focus"));
  XtAddCallback(tf, XmNlosingFocusCallback, record, const_cast<char *>("losing"));
  events.clear();
  SetFocus(hwnd);
  SetFocus(XtWidgetHwnd(form));
  CHECK_EVENTS("entry:focus:30", "entry:losing:31");
  pump_idle(50);
  save_screenshot(XtWidgetHwnd(shell), "gui_xmtextfield.bmp");
  XtDestroyWidget(tf);
}

void check_text_field_size() {
  // Ten columns of an empty field: the width of the first ten letters.
  Widget tf = XtVaCreateManagedWidget("ten", xmTextFieldWidgetClass, form, XmNcolumns, (XtArgVal)10, XtNx,
                                      (XtArgVal)10, XtNy, (XtArgVal)60, 0);
  XmTextFieldPart *p = XmTextFieldPartOf(tf);
  XFontStruct *f = XmFontListGetDefaultFont(p->font_list);
  const int letters = XTextWidth(f, "abcdefghij", 10);
  RECT border = {0, 0, 0, 0};
  AdjustWindowRectEx(&border, WS_CHILD | WS_BORDER, FALSE, WS_EX_CLIENTEDGE);
  CHECK(tf->width == letters + (border.right - border.left));
  const int line = tf->height;
  // A taller widget shows the entry in its vertical middle.
  XtConfigureWidget(tf, 10, 60, 120, line + 20, 0);
  RECT r;
  GetWindowRect(XtWidgetHwnd(tf), &r);
  MapWindowPoints(nullptr, XtWidgetHwnd(form), reinterpret_cast<POINT *>(&r), 2);
  CHECK(r.bottom - r.top == line && r.top == 70);
  XtDestroyWidget(tf);
}

void check_text() {
  Widget text = XtVaCreateManagedWidget("notes", xmTextWidgetClass, form, XmNeditMode,
                                        (XtArgVal)XmMULTI_LINE_EDIT, XmNvalue, (XtArgVal) "a\nb", XtNx, (XtArgVal)10,
                                        XtNy, (XtArgVal)100, XtNwidth, (XtArgVal)200, XtNheight, (XtArgVal)80, 0);
  CHECK(text != nullptr);
  if (!text)
    return;
  const char *cls = nullptr;
  CHECK(XmTextControlClass(&cls) != 0);
  HWND hwnd = XtWidgetHwnd(text);
  CHECK(GetWindowLongA(hwnd, GWL_STYLE) & ES_MULTILINE);
  // Two lines in the control; a line end counts two there, one in the value.
  CHECK(SendMessageA(hwnd, EM_GETLINECOUNT, 0, 0) == 2);
  CHECK(XmTextGetLastPosition(text) == 4);
  CHECK(value_of(text) == "a\nb");
  Window keep = text->window;
  text->window = nullptr;
  CHECK(XmTextGetLastPosition(text) == 3);
  text->window = keep;
  // Whatever line end the control holds, the value has one "\n".
  SetWindowTextA(hwnd, "x\ry\r\nz");
  CHECK(value_of(text) == "x\ny\nz");
  // Inserting past the end appends; at 1 goes after the first character.
  XmTextSetString(text, "ab");
  XmTextInsert(text, 10, "c");
  XmTextInsert(text, 1, "\n");
  CHECK(value_of(text) == "a\nbc");
  CHECK(window_text(hwnd) == "a\r\nbc");
  XtAddCallback(text, XmNactivateCallback, record, const_cast<char *>("activate"));
  events.clear();
  type(hwnd, '\r'); // no new line from Enter with an activate callback
  CHECK_EVENTS("notes:activate:0");
  CHECK(value_of(text) == "a\nbc");
  pump_idle(50);
  save_screenshot(XtWidgetHwnd(shell), "gui_xmtext.bmp");
  XtDestroyWidget(text);
}

void check_edit_mode() {
  Widget text = XtVaCreateManagedWidget("line", xmTextWidgetClass, form, XmNvalue, (XtArgVal) "one", XtNx,
                                        (XtArgVal)220, XtNy, (XtArgVal)100, 0);
  HWND before = XtWidgetHwnd(text);
  CHECK(!(GetWindowLongA(before, GWL_STYLE) & ES_MULTILINE));
  RECT r0;
  GetWindowRect(before, &r0);
  XtAddCallback(text, XmNvalueChangedCallback, record, const_cast<char *>("changed"));
  XtAddCallback(text, XmNactivateCallback, record, const_cast<char *>("activate"));
  XtVaSetValues(text, XmNeditMode, (XtArgVal)XmMULTI_LINE_EDIT, 0);
  HWND after = XtWidgetHwnd(text);
  CHECK(after && after != before && !IsWindow(before));
  const LONG style = GetWindowLongA(after, GWL_STYLE);
  // (RichEdit shows its scroll bars only when the text needs them.)
  CHECK((style & ES_MULTILINE) && (style & ES_WANTRETURN));
  RECT r1;
  GetWindowRect(after, &r1);
  CHECK(r0.left == r1.left && r0.top == r1.top && r0.right == r1.right && r0.bottom == r1.bottom);
  CHECK(window_text(after) == "one");
  CHECK(GetPropA(after, "WM_WIDGET") == reinterpret_cast<HANDLE>(text));
  // Its messages still reach the widget: Enter and a typed character.
  events.clear();
  type(after, '\r');
  SendMessageA(after, EM_SETSEL, 3, 3);
  type(after, 's');
  CHECK_EVENTS("line:activate:0", "line:changed:22");
  CHECK(value_of(text) == "ones");
  XtVaSetValues(text, XmNeditMode, (XtArgVal)XmSINGLE_LINE_EDIT, 0);
  CHECK(!(GetWindowLongA(XtWidgetHwnd(text), GWL_STYLE) & ES_MULTILINE));
  XtDestroyWidget(text);
}

// A long text on the plain control: made again in its place when it had
// its control, typed text not limited, a text set or inserted reported as
// changed once (as the rich control reports it), and 20,000 lines taken.
void check_plain_control() {
  Widget text = XtVaCreateManagedWidget("report", xmTextWidgetClass, form, XmNeditMode,
                                        (XtArgVal)XmMULTI_LINE_EDIT, XmNvalue, (XtArgVal) "first", XtNx,
                                        (XtArgVal)10, XtNy, (XtArgVal)190, XtNwidth, (XtArgVal)200, XtNheight,
                                        (XtArgVal)60, 0);
  HWND before = XtWidgetHwnd(text);
  CHECK(XmTextUsePlainControl(text) == 1);
  HWND after = XtWidgetHwnd(text);
  char cls[32] = "";
  GetClassNameA(after, cls, sizeof cls);
  CHECK(lstrcmpiA(cls, "Edit") == 0);
  const char *process_class = nullptr;
  if (XmTextControlClass(&process_class) == 1)
    CHECK(after != before && !IsWindow(before));
  CHECK(window_text(after) == "first");
  CHECK(SendMessageA(after, EM_GETLIMITTEXT, 0, 0) > 1000000);
  CHECK(XmTextUsePlainControl(text) == 1 && XtWidgetHwnd(text) == after); // once is enough
  CHECK(XmTextUsePlainControl(form) == 0);
  events.clear();
  XtAddCallback(text, XmNvalueChangedCallback, record, const_cast<char *>("changed"));
  XmTextInsert(text, XmTextGetLastPosition(text), "\nsecond");
  XmTextSetString(text, "third");
  CHECK_EVENTS("report:changed:22", "report:changed:22"); // XmCR_VALUE_CHANGED
  std::string lines;
  for (int i = 0; i < 20000; i++)
    lines += "line " + std::to_string(i) + "\n";
  XmTextSetString(text, lines.c_str());
  CHECK(SendMessageA(after, EM_GETLINECOUNT, 0, 0) == 20001);
  CHECK(value_of(text) == lines);
  events.clear();
  XtDestroyWidget(text);
}

} // namespace

int main() {
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)80, XtNy,
                            (XtArgVal)80, XtNwidth, (XtArgVal)420, XtNheight, (XtArgVal)260, XtNtitle,
                            (XtArgVal) "Text fields and texts", 0);
  form = XtVaCreateManagedWidget("form", xmManagerWidgetClass, shell, 0);
  XtRealizeWidget(shell);
  pump_idle(200);
  check_text_field_verify();
  check_text_field_size();
  check_text();
  check_edit_mode();
  check_plain_control();
  if (failures)
    dprintf(report_fd, "text checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
