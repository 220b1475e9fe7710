// Windowed checks of the shared dialogs: the modal message box (catalogue
// text and its arguments, "Unknown message", modality, buttons pressed from
// a timer while the nested loop runs), the per-owner message dialogs (ten
// kept, the least recently used evicted), the non-modal question and
// warning dialogs, gu_ask's buttons, mask and close; titles and shells;
// the colour chooser through the common-dialog hook and the clipboard
// inquiry; a screenshot of a message dialog and of gu_ask.
#include "../gui/wtest_xm.h"
#include "gutil.h"

#include "dir.h"
#include "msgcat.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Both are set by main before a check runs. The timer callbacks find the dialogs through board,
// because the modal calls under test hand back no widget while they wait.
Widget shell, board;
msgfile *catalogue;
std::string home;

// A catalogue "gutest" with the common set's labels and two formats.
msgfile *make_catalogue() {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char dir[] = "/tmp/gutestXXXXXX";
  if (!mkdtemp(dir))
    return nullptr;
  home = dir;
  mkdir((home + "/lib").c_str(), 0700);
  mkdir((home + "/lib/en").c_str(), 0700);
  // Message numbers start at 1, so number n sits in slot n - 1 and the highest, 0xCE, fills the
  // last slot. Slots left null are messages the catalogue lacks; the checks use 0x31 as one of
  // these.
  std::vector<const char *> texts(0xCE, nullptr);
  texts[0x06 - 1] = "Cancel";
  texts[0x0A - 1] = "question";
  texts[0x1F - 1] = "Message";
  texts[0x2F - 1] = "Help";
  texts[0x30 - 1] = "Value %d of %s";
  texts[0x51 - 1] = "No";
  texts[0x55 - 1] = "OK";
  texts[0xAB - 1] = "Warning";
  texts[0xCE - 1] = "Yes";
  std::vector<msgcat_text_set> sets(0x29);
  // Sets are numbered from 1 as well: index 0x28 is set 0x29, the top byte of the ids used below.
  // Id 0x29000030 is therefore set 0x29, message 0x30, "Value %d of %s".
  sets[0x28] = {static_cast<uint32_t>(texts.size()), texts.data()};
  if (msgcat_write((home + "/lib/en/gutest_en.cat").c_str(), 0x29, sets.data()) != 0)
    return nullptr;
  // The home directory and the language are set before the open, as the name "gutest" alone does
  // not say where the file just written lies.
  home_dir_set(home.c_str());
  internat_set_language("en", nullptr);
  return internat_open("gutest");
}

// Goes from the file outwards, since rmdir only takes an empty directory.
void remove_catalogue() {
  std::remove((home + "/lib/en/gutest_en.cat").c_str());
  rmdir((home + "/lib/en").c_str());
  rmdir((home + "/lib").c_str());
  rmdir(home.c_str());
}

// Reads a compound string resource as plain text. The string and the text taken from it are both
// released here, so the caller gets a copy of its own; a missing value reads as empty.
std::string text_of(Widget w, XtResourceId id) {
  XmString s = nullptr;
  XtVaGetValues(w, id, &s, 0);
  char *t = s ? XmStringGetText(s) : nullptr;
  std::string r = t ? t : "";
  std::free(t);
  XmStringFree(s);
  return r;
}

std::string title_of(Widget shell_widget) {
  char text[256] = "";
  GetWindowTextA(XtWidgetHwnd(shell_widget), text, sizeof text);
  return text;
}

// SendMessageA returns only once the button has handled the click, so a caller can check what the
// button's callbacks did on the very next line.
void click(Widget button) { SendMessageA(XtWidgetHwnd(button), BM_CLICK, 0, 0); }

// --- The modal message box --------------------------------------------------------

struct message_seen {
  // Filled in by press_message_ok while gu_message or gu_printf is still waiting. It can live on
  // the check's stack because the call does not return before the timer has pressed OK.
  std::string text, title;
  bool owner_disabled = false;
  bool shown = false;
  Widget dialog = nullptr;
};

// Runs from a timer inside the message box's nested loop. Everything is read before the click at
// the end, as pressing OK hides the dialog and enables the owner again.
void press_message_ok(XtPointer closure, XtIntervalId *) {
  message_seen *seen = static_cast<message_seen *>(closure);
  // For an owner that already has a dialog this returns the same one, which is how the callback
  // gets at the box being shown.
  Widget dialog = gu_msgd_create(board, nullptr);
  seen->dialog = dialog;
  seen->text = text_of(dialog, XmNmessageString);
  seen->title = title_of(XtParent(dialog));
  seen->owner_disabled = !IsWindowEnabled(XtWidgetHwnd(shell));
  seen->shown = IsWindowVisible(XtWidgetHwnd(XtParent(dialog))) != 0;
  Widget ok = XmMessageBoxGetChild(dialog, XmDIALOG_OK_BUTTON);
  CHECK(XtIsManaged(ok));
  CHECK(!XtIsManaged(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON)));
  CHECK(!XtIsManaged(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON)));
  // Only the first message of check_message begins with "Value", so the later ones do not
  // overwrite the picture.
  if (seen->text.rfind("Value", 0) == 0)
    save_screenshot(XtWidgetHwnd(XtParent(dialog)), "gutil_message.bmp");
  click(ok);
}

void check_message() {
  message_seen seen;
  // The timer has to be set before the call: gu_message returns only after the dialog is
  // dismissed, and nothing else here would press its button.
  XtAppAddTimeOut(app, 150, press_message_ok, &seen);
  gu_message(board, catalogue, 0x29000030, 7, "seven");
  CHECK(seen.text == "Value 7 of seven");
  CHECK(seen.title == "Message");
  CHECK(seen.owner_disabled);
  CHECK(seen.shown);
  // Back: the dialog hidden, the owner's shell enabled again.
  CHECK(!IsWindowVisible(XtWidgetHwnd(XtParent(seen.dialog))));
  CHECK(IsWindowEnabled(XtWidgetHwnd(shell)));

  // The same dialog again, with an id the catalogue lacks.
  message_seen again;
  XtAppAddTimeOut(app, 100, press_message_ok, &again);
  gu_message(board, catalogue, 0x29000031);
  CHECK(again.text == "Unknown message");
  CHECK(again.dialog == seen.dialog);

  // A text far longer than the old fixed buffers: shown from its start.
  const std::string long_arg(2000, 'x');
  message_seen long_seen;
  XtAppAddTimeOut(app, 100, press_message_ok, &long_seen);
  gu_printf(board, "long %s end", long_arg.c_str());
  CHECK(long_seen.text.rfind("long xxx", 0) == 0);

  // Closing the window ends the wait too.
  struct closer {
    static void run(XtPointer, XtIntervalId *) {
      // Posted, not sent, so that the nested loop takes the close up after this callback has
      // returned.
      PostMessageA(XtWidgetHwnd(XtParent(gu_msgd_create(board, nullptr))), WM_CLOSE, 0, 0);
    }
  };
  XtAppAddTimeOut(app, 100, closer::run, nullptr);
  gu_printf(board, "closed by the window");
  CHECK(!XtIsManaged(seen.dialog));
}

// --- Message dialogs per owner ----------------------------------------------------------

void count_destroy(Widget, XtPointer closure, XtPointer) { *static_cast<int *>(closure) += 1; }

// Follows the least-recently-used order through a series of calls. It first drops the dialog that
// check_message left on board, so that the counts start from zero.
void check_eviction() {
  gu_msgd_destroy(board);
  pump_idle(50);
  CHECK(gu_msgd_count() == 0);
  std::vector<Widget> owners;
  // One counter for each owner. The callbacks keep the addresses of the elements, so the vector
  // gets its full size here and must not grow afterwards.
  std::vector<int> gone(11, 0);
  std::vector<Widget> dialogs;
  for (int i = 0; i < 11; i++) {
    std::string name = "owner" + std::to_string(i);
    // The owners are never managed; they serve only as the keys that dialogs are kept under.
    owners.push_back(XtVaCreateWidget(name.c_str(), xmBulletinBoardWidgetClass, board, 0));
  }
  for (int i = 0; i < 10; i++) {
    Widget d = gu_msgd_create(owners[i], catalogue);
    CHECK(d != nullptr);
    XtAddCallback(d, XtNdestroyCallback, count_destroy, &gone[i]);
    dialogs.push_back(d);
  }
  CHECK(gu_msgd_count() == 10);
  // Owner 0 used again: owner 1 is now the least recently used.
  CHECK(gu_msgd_create(owners[0], nullptr) == dialogs[0]);
  // With owner 0 just used, the order from oldest is 1, 2, ... 9, 0. An eleventh dialog pushes out
  // owner 1's, which leaves 2 to 9, 0 and 10.
  Widget eleventh = gu_msgd_create(owners[10], nullptr);
  CHECK(eleventh != nullptr);
  // Running the loop lets pending destruction finish before the counters are read.
  pump_idle(50);
  CHECK(gu_msgd_count() == 10);
  CHECK(gone[1] == 1);
  CHECK(gone[0] == 0);
  CHECK(gu_msgd_create(owners[0], nullptr) == dialogs[0]);
  // Owner 1 gets a new dialog, evicting owner 2's.
  CHECK(gu_msgd_create(owners[1], nullptr) != nullptr);
  pump_idle(50);
  CHECK(gone[2] == 1);
  // Destroying a pair destroys its dialog; an owner that goes takes its
  // dialog out of the list.
  gu_msgd_destroy(owners[5]);
  pump_idle(50);
  CHECK(gone[5] == 1);
  CHECK(gu_msgd_count() == 9);
  XtDestroyWidget(owners[6]);
  pump_idle(50);
  CHECK(gone[6] == 1);
  CHECK(gu_msgd_count() == 8);
  // No owner: none (and an assertion report).
  CHECK(gu_msgd_create(nullptr, catalogue) == nullptr);
  // Owner 6 was destroyed above, so its pointer must not be passed on. Owners 2 and 5 have no
  // dialog left, and the call is made for them all the same.
  for (Widget o : owners)
    if (o != owners[6])
      gu_msgd_destroy(o);
  CHECK(gu_msgd_count() == 0);
}

// --- Question and warning ----------------------------------------------------------------

int answers;
// Shared by the question and the warning, so answers runs on from one to the other: 1 after the
// first, 2 after the second. The dialogs' second button is the Help button, hence the reason
// expected.
void count_answer(Widget, XtPointer closure, XtPointer call_data) {
  answers++;
  CHECK(closure == &answers);
  CHECK(static_cast<XmAnyCallbackStruct *>(call_data)->reason == XmCR_HELP);
}

// Finds a popup shell of parent by name. One whose destruction has begun is passed over, so a null
// result means the dialog is gone or going.
Widget popup_named(Widget parent, const char *name) {
  for (Widget p = parent->popup_list; p; p = p->next_popup)
    if (std::strcmp(p->name, name) == 0 && !p->being_destroyed)
      return p;
  return nullptr;
}

void check_question_and_warning() {
  const std::string long_arg(700, 'q');
  gu_question(count_answer, &answers, board, "printJobInfo", "Printing", "Job %s", long_arg.c_str());
  Widget qshell = popup_named(board, "printJobInfo_popup");
  CHECK(qshell != nullptr);
  if (!qshell)
    return;
  Widget q = qshell->first_child;
  pump_idle(100);
  CHECK(IsWindowVisible(XtWidgetHwnd(qshell)));
  CHECK(IsWindowEnabled(XtWidgetHwnd(shell))); // modeless
  CHECK(title_of(qshell) == "Printing");
  CHECK(text_of(q, XmNmessageString).rfind("Job qqq", 0) == 0);
  CHECK(text_of(q, XmNokLabelString) == "OK");
  CHECK(text_of(q, XmNhelpLabelString) == "Help");
  CHECK(!XtIsManaged(XmMessageBoxGetChild(q, XmDIALOG_CANCEL_BUTTON)));
  // The second button answers and leaves the dialog up; OK closes it.
  click(XmMessageBoxGetChild(q, XmDIALOG_HELP_BUTTON));
  CHECK(answers == 1);
  CHECK(IsWindowVisible(XtWidgetHwnd(qshell)));
  click(XmMessageBoxGetChild(q, XmDIALOG_OK_BUTTON));
  pump_idle(100);
  CHECK(popup_named(board, "printJobInfo_popup") == nullptr);
  // Still 1: OK closes the question without calling the answer callback.
  CHECK(answers == 1);

  gu_warning(count_answer, &answers, board, catalogue, 0x29000030, 3, "three");
  Widget wshell = popup_named(board, "warn_popup");
  CHECK(wshell != nullptr);
  if (!wshell)
    return;
  Widget w = wshell->first_child;
  CHECK(text_of(w, XmNmessageString) == "Value 3 of three");
  CHECK(title_of(wshell) == "Warning");
  XtArgVal type = 0;
  XtVaGetValues(w, XmNdialogType, &type, 0);
  // Only the low byte is compared, so the check does not depend on what the rest of the wider
  // variable holds.
  CHECK((type & 0xFF) == XmDIALOG_WARNING);
  XtArgVal symbol = 0;
  XtVaGetValues(w, XmNsymbolPixmap, &symbol, 0);
  CHECK(symbol != 0);
  click(XmMessageBoxGetChild(w, XmDIALOG_HELP_BUTTON));
  CHECK(answers == 2);
  // Closing the window destroys a warning.
  PostMessageA(XtWidgetHwnd(wshell), WM_CLOSE, 0, 0);
  pump_idle(150);
  CHECK(popup_named(board, "warn_popup") == nullptr);
  gu_warning(nullptr, nullptr, board, catalogue, 0x29000031);
  wshell = popup_named(board, "warn_popup");
  CHECK(wshell && text_of(wshell->first_child, XmNmessageString) == "Unknown message");
  if (wshell)
    XtDestroyWidget(wshell);
}

// --- gu_ask --------------------------------------------------------------------------------

struct ask_step {
  // The arrays share one order, OK, fourth, Cancel, Help, which is also the order of the bits in
  // gu_ask's mask.
  int press; // 1 OK, 2 fourth, 4 Cancel, 0 close the window
  bool enabled[4] = {};
  bool managed[4] = {};
  int x[4] = {};
  bool screenshot = false;
};

Widget ask_dialog() {
  Widget s = popup_named(board, "question_popup");
  return s ? s->first_child : nullptr;
}

// Runs while gu_ask waits. It records the state of the buttons first, then presses one or closes
// the window, which ends the wait and takes the dialog down.
void press_ask(XtPointer closure, XtIntervalId *) {
  ask_step *step = static_cast<ask_step *>(closure);
  Widget d = ask_dialog();
  CHECK(d != nullptr);
  if (!d)
    return;
  // The fourth button is looked up by its widget name, which is the catalogue's label "No"; the
  // other three have child constants.
  Widget fourth = XtNameToWidget(d, "No");
  Widget buttons[4] = {XmMessageBoxGetChild(d, XmDIALOG_OK_BUTTON), fourth,
                       XmMessageBoxGetChild(d, XmDIALOG_CANCEL_BUTTON), XmMessageBoxGetChild(d, XmDIALOG_HELP_BUTTON)};
  for (int i = 0; i < 4; i++) {
    step->enabled[i] = buttons[i] && IsWindowEnabled(XtWidgetHwnd(buttons[i]));
    step->managed[i] = buttons[i] && XtIsManaged(buttons[i]);
    step->x[i] = buttons[i] ? buttons[i]->x : -1;
  }
  if (step->screenshot)
    save_screenshot(XtWidgetHwnd(XtParent(d)), "gutil_ask.bmp");
  if (step->press == 1)
    click(buttons[0]);
  else if (step->press == 2)
    click(buttons[1]);
  else if (step->press == 4)
    click(buttons[2]);
  else
    PostMessageA(XtWidgetHwnd(XtParent(d)), WM_CLOSE, 0, 0);
}

void check_ask() {
  const struct {
    // The answer is the bit of the button pressed. With mask 15 the window is closed instead, and
    // that answers 4, the same as Cancel.
    int mask, press, answer;
  } cases[] = {{1, 1, 1}, {3, 2, 2}, {4, 4, 4}, {15, 0, 4}, {7, 1, 1}};
  for (const auto &c : cases) {
    ask_step step;
    step.press = c.press;
    step.screenshot = c.mask == 15;
    XtAppAddTimeOut(app, 150, press_ask, &step);
    const int answer = gu_ask(board, c.mask, "Question", "Save %s?", "tree");
    CHECK(answer == c.answer);
    if (answer != c.answer)
      dprintf(report_fd, "mask %d: answer %d\n", c.mask, answer);
    for (int i = 0; i < 4; i++) {
      CHECK(step.managed[i]);
      // A button left out of the mask is still shown but disabled. Mask 3, for example, gives 1,
      // 1, 0, 0: OK and the fourth enabled, Cancel and Help not.
      CHECK(step.enabled[i] == ((c.mask >> i) & 1));
    }
    // OK, the fourth button, Cancel, Help from left to right.
    CHECK(step.x[0] < step.x[1] && step.x[1] < step.x[2] && step.x[2] < step.x[3]);
    pump_idle(50);
    CHECK(ask_dialog() == nullptr);
  }
}

// --- Shells, titles, texts -----------------------------------------------------------------

void check_shells_and_texts() {
  // Never managed, as only the widget tree matters here: the dialog's parent is its shell. For
  // board the answer is null, although the application shell lies above it.
  Widget d = XmCreateInformationDialog(board, "info", nullptr, 0);
  Widget ok = XmMessageBoxGetChild(d, XmDIALOG_OK_BUTTON);
  CHECK(gu_shell_of(ok) == XtParent(d));
  CHECK(gu_shell_of(XtParent(d)) == XtParent(d));
  CHECK(gu_shell_child_of(ok) == d);
  CHECK(gu_shell_child_of(d) == d);
  CHECK(gu_shell_of(board) == nullptr);
  CHECK(gu_set_title(d, "A title") == 1);
  char *title = nullptr;
  XtVaGetValues(XtParent(d), XtNtitle, &title, 0);
  CHECK(title && std::strcmp(title, "A title") == 0);
  CHECK(gu_set_title(nullptr, "x") == 0);
  XtDestroyWidget(XtParent(d));

  XmString s = gu_xmstring("text");
  char *t = XmStringGetText(s);
  CHECK(t && std::strcmp(t, "text") == 0);
  std::free(t);
  // Takes the address of the string so that it can null the caller's pointer too.
  gu_xmstring_free(&s);
  CHECK(s == nullptr);
  CHECK(gu_xmstring(nullptr) == nullptr);
  gu_xmstring_free(nullptr);
  CHECK(gu_strlen(nullptr) == 0 && gu_strlen("") == 0 && gu_strlen("abc") == 3);
  gu_noop_text(board, "nothing");
}

// --- Colour chooser through the hook -------------------------------------------------------

struct color_call {
  // Works both ways: answer, error and result tell the hook what to reply, and the other fields
  // keep what it saw.
  int kind = 0;
  HWND owner = nullptr;
  bool busy_insensitive = false;
  COLORREF custom0 = 0;
  BOOL answer = TRUE;
  DWORD error = 0;
  COLORREF result = 0;
};
Widget busy;

// Called in place of the system's colour dialog. It changes the first custom colour so that a
// later call can show whether the array was kept.
BOOL color_hook(int kind, void *record, DWORD *error, void *closure) {
  color_call *call = static_cast<color_call *>(closure);
  CHOOSECOLORA *cc = static_cast<CHOOSECOLORA *>(record);
  call->kind = kind;
  call->owner = cc->hwndOwner;
  call->busy_insensitive = !XtIsSensitive(busy);
  call->custom0 = cc->lpCustColors ? cc->lpCustColors[0] : 0xFFFFFFFF;
  CHECK(cc->lStructSize == sizeof(CHOOSECOLORA));
  if (cc->lpCustColors)
    cc->lpCustColors[0] = RGB(1, 2, 3);
  cc->rgbResult = call->result;
  *error = call->error;
  return call->answer;
}

void check_choose_color() {
  busy = XtVaCreateManagedWidget("busy", xmPushButtonWidgetClass, board, 0);
  // The first widget owns the dialog; the second is insensitive while it is up and sensitive again
  // afterwards.
  Widget pair[2] = {board, busy};
  color_call call;
  call.result = RGB(200, 100, 50);
  XtSetCommonDialogHook(color_hook, &call);
  int r = -1, g = -1, b = -1;
  CHECK(gu_choose_color(pair, &r, &g, &b) == 0);
  CHECK(r == 200 && g == 100 && b == 50);
  CHECK(call.kind == XtColorDialog);
  CHECK(call.owner == XtWidgetHwnd(board));
  CHECK(call.busy_insensitive);
  CHECK(XtIsSensitive(busy));
  // The custom colours are kept from one call to the next.
  call.answer = FALSE;
  // The hook now answers FALSE with no error, which counts as cancelled: the result is 1 and the
  // -1 put here must survive.
  r = -1;
  CHECK(gu_choose_color(pair, &r, &g, &b) == 1);
  CHECK(r == -1);
  CHECK(call.custom0 == RGB(1, 2, 3));
  // The answer is still FALSE; the error code alone turns the result from 1, cancelled, into 2,
  // failed.
  call.error = CDERR_INITIALIZATION;
  CHECK(gu_choose_color(pair, &r, &g, &b) == 2);
  // The hook holds the address of a local, so it is taken out before the function returns.
  XtSetCommonDialogHook(nullptr, nullptr);
  XtDestroyWidget(busy);
}

// --- Clipboard -------------------------------------------------------------------------------

void check_clipboard() {
  Window window = XtWindowOfWidget(shell);
  Display *display = shell->app->display;
  CHECK(XmClipboardFormatOf("STRING") == CF_TEXT);
  CHECK(XmClipboardFormatOf("PIXMAP") == 0);
  CHECK(OpenClipboard(XtWidgetHwnd(shell)));
  EmptyClipboard();
  CloseClipboard();
  unsigned long length = 99;
  // The results checked here are 0 for data found, 1 for a clipboard held by another window and 2
  // for no data in that format.
  CHECK(XmClipboardInquireLength(display, window, "STRING", &length) == 2);
  CHECK(OpenClipboard(XtWidgetHwnd(shell)));
  EmptyClipboard();
  // Six bytes: the five letters and the ending null that CF_TEXT needs. After SetClipboardData the
  // system owns the block, so it is not freed here.
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, 6);
  std::memcpy(GlobalLock(data), "hello", 6);
  GlobalUnlock(data);
  SetClipboardData(CF_TEXT, data);
  CloseClipboard();
  CHECK(XmClipboardInquireLength(display, window, "STRING", &length) == 0);
  // Not an exact match, because the size of a global block may be larger than was asked for.
  CHECK(length >= 6);
  CHECK(XmClipboardInquireLength(display, window, "OTHER", &length) == 2);
  // Held open elsewhere: the caller is told to try again.
  HWND other = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  CHECK(OpenClipboard(other));
  CHECK(XmClipboardInquireLength(display, window, "STRING", &length) == 1);
  CloseClipboard();
  DestroyWindow(other);
}

} // namespace

// The shell is realized before the checks, which need window handles, and the catalogue is opened
// before the first message. The exit status is 1 if a check failed.
int main() {
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)40, XtNy,
                            (XtArgVal)40, XtNwidth, (XtArgVal)420, XtNheight, (XtArgVal)300, XtNtitle,
                            (XtArgVal) "Shared dialogs", 0);
  board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, shell, 0);
  XtRealizeWidget(shell);
  pump_idle(200);
  catalogue = make_catalogue();
  CHECK(catalogue != nullptr);
  check_message();
  check_eviction();
  check_question_and_warning();
  check_ask();
  check_shells_and_texts();
  check_choose_color();
  check_clipboard();
  remove_catalogue();
  if (failures)
    dprintf(report_fd, "shared dialog checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
