// Windowed checks of the text and list helpers of the shared utilities:
// numeric text fields typed into (negatives refused, a lone "." with reals,
// 10-digit integers, changes by the program unchecked), a text widget's
// value set and read back, the first selected position of a selection
// box's list, and the selected positions of a list from the last to the
// first.
#include "../gui/wtest_xm.h"
#include "gutil.h"
#include "nlsconv.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

Widget shell, board;

void type(HWND hwnd, const char *text) {
  for (const char *c = text; *c; c++)
    SendMessageA(hwnd, WM_CHAR, static_cast<unsigned char>(*c), 1);
}

std::string value_of(Widget w) {
  char *t = XmTextGetString(w);
  std::string r = t ? t : "";
  XtFree(t);
  return r;
}

void check_numeric_fields() {
  const struct {
    XtCallbackProc verify;
    int flags;
    const char *typed;
    const char *kept;
  } cases[] = {
      {gu_number_verify, GU_NUMBER_NO_NEGATIVE, "-12", "12"},
      {gu_number_verify, 0, "-12", "-12"},
      {gu_number_verify, GU_NUMBER_REAL, ".5", ".5"},
      {gu_number_verify, 0, ".5", "5"},
      {gu_number_verify, GU_NUMBER_REAL | GU_NUMBER_NO_POSITIVE, "5-5", "-5"},
      {gu_numeric_verify, GU_NUMBER_INTEGER, "12345678901", "1234567890"},
      {gu_numeric_verify, GU_NUMBER_REAL, "123456789.01", "123456789.01"},
      {gu_numeric_verify, GU_NUMBER_INTEGER, "1a2", "12"},
  };
  for (const auto &c : cases) {
    Widget field = XtVaCreateManagedWidget("number", xmTextFieldWidgetClass, board, 0);
    XtAddCallback(field, XmNmodifyVerifyCallback, c.verify,
                  reinterpret_cast<XtPointer>(static_cast<intptr_t>(c.flags)));
    HWND hwnd = XtWidgetHwnd(field);
    CHECK(hwnd != nullptr);
    type(hwnd, c.typed);
    pump_idle(30);
    const std::string kept = value_of(field);
    CHECK(kept == c.kept);
    if (kept != c.kept)
      dprintf(report_fd, "flags %#x typed %s: kept %s, expected %s\n", c.flags, c.typed, kept.c_str(), c.kept);
    // The program's own changes are not checked.
    XmTextSetString(field, "abc");
    CHECK(value_of(field) == "abc");
    XtDestroyWidget(field);
  }
}

void check_text_set_get() {
  Widget text = XtVaCreateManagedWidget("text", xmTextWidgetClass, board, 0);
  gu_text_set(text, "shown text");
  char *copy = nullptr;
  char *got = gu_text_get(text, &copy);
  CHECK(got && copy == got && std::strcmp(got, "shown text") == 0);
  XtFree(got);
  got = gu_text_get(text, nullptr);
  CHECK(got && std::strcmp(got, "shown text") == 0);
  XtFree(got);
  gu_text_set(text, nullptr);
  got = gu_text_get(text, nullptr);
  CHECK(got && got[0] == '\0');
  XtFree(got);
  // Japanese texts on an EUC display go in as EUC and come back as
  // Shift-JIS.
  struct japanese {
    static int language() { return 2; }
    static int encoding() { return 6; }
  };
  nls_set_sources(japanese::language, japanese::encoding);
  gu_text_set(text, "\x82\xa0x");
  got = XmTextGetString(text);
  CHECK(got && std::strcmp(got, "\xa4\xa2x") == 0);
  XtFree(got);
  got = gu_text_get(text, nullptr);
  CHECK(got && std::strcmp(got, "\x82\xa0x") == 0);
  XtFree(got);
  nls_set_sources(nullptr, nullptr);
  XtDestroyWidget(text);
}

XmString items[6];

void check_lists() {
  const char *names[6] = {"one", "two", "three", "four", "five", "six"};
  for (int i = 0; i < 6; i++)
    items[i] = XmStringCreateSimple(names[i]);
  Arg args[] = {{XmNlistItems, reinterpret_cast<XtArgVal>(items)}, {XmNlistItemCount, 6}};
  Widget box = XmCreateSelectionDialog(board, "choose", args, XtNumber(args));
  Widget list = XmSelectionBoxGetChild(box, XmDIALOG_LIST);
  errno = 0;
  CHECK(gu_list_selected(box, nullptr, nullptr) == -1 && errno == 2);
  XmListSelectPos(list, 3, 0);
  char *text = nullptr;
  CHECK(gu_list_selected(box, items[2], &text) == 2);
  CHECK(text && std::strcmp(text, "three") == 0);
  std::free(text);
  CHECK(gu_list_selected(box, nullptr, nullptr) == 2);
  errno = 0;
  CHECK(gu_list_selected(box, nullptr, &text) == -1 && errno == 12);
  errno = 0;
  CHECK(gu_list_selected(board, nullptr, nullptr) == -1 && errno == 22);
  XtDestroyWidget(XtParent(box));

  Widget multi = XtVaCreateManagedWidget("multi", xmListWidgetClass, board, XmNselectionPolicy,
                                         (XtArgVal)XmMULTIPLE_SELECT, 0);
  XmListAddItems(multi, items, 6, 0);
  XmListSelectPos(multi, 2, 0);
  XmListSelectPos(multi, 5, 0);
  CHECK(gu_list_next_selected(multi) == 4);
  CHECK(gu_list_next_selected(multi) == 1);
  errno = 5;
  CHECK(gu_list_next_selected(multi) == -1 && errno == 0);
  // Counted off: the next round starts again from the selection.
  CHECK(gu_list_next_selected(multi) == 4);
  // Another list starts its own round; none selected gives -1 at once.
  Widget empty = XtVaCreateManagedWidget("empty", xmListWidgetClass, board, 0);
  XmListAddItems(empty, items, 3, 0);
  CHECK(gu_list_next_selected(empty) == -1);
  CHECK(gu_list_next_selected(multi) == 4);
  CHECK(gu_list_next_selected(multi) == 1);
  CHECK(gu_list_next_selected(nullptr) == -1);
  XtDestroyWidget(multi);
  XtDestroyWidget(empty);
  for (XmString &s : items)
    XmStringFree(s);
}

} // namespace

int main() {
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)40, XtNy,
                            (XtArgVal)40, XtNwidth, (XtArgVal)320, XtNheight, (XtArgVal)200, XtNtitle,
                            (XtArgVal) "Text and list helpers", 0);
  board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, shell, 0);
  XtRealizeWidget(shell);
  pump_idle(150);
  check_numeric_fields();
  check_text_set_get();
  check_lists();
  pump_idle(50);
  if (failures)
    dprintf(report_fd, "text and list helper checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
