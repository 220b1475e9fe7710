// The shared dialogs: the message dialog kept per owner (at most ten, the
// least recently used evicted), the modal message box, the non-modal
// question and warning dialogs and the modal question of gu_ask.
#include "gutil.h"

#include "gulogic.h"
#include "llist.h"
#include "massert.h"
#include "nlsconv.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The catalogue of the labels, remembered from the first call that gives
// one; until then the common catalogue when it is open.
msgfile *gu_catalogue;

void remember_catalogue(msgfile *catalogue) {
  if (catalogue && !gu_catalogue)
    gu_catalogue = catalogue;
}
// Answer flags of the modal message box and of gu_ask.
int gu_message_answer;
const int gu_no_answer = INT_MAX;
int gu_ask_answer = gu_no_answer;

struct msgd_pair {
  Widget owner;
  Widget dialog;
};

llist *gu_msgd;

int pair_compare(const void *a, const void *b) {
  return static_cast<const msgd_pair *>(a)->owner == static_cast<const msgd_pair *>(b)->owner ? 0 : 1;
}

void msgd_destroyed(Widget w, XtPointer closure, XtPointer call_data);

// An evicted or removed pair takes its dialog along.
void pair_release(void *element) {
  msgd_pair *pair = static_cast<msgd_pair *>(element);
  if (pair->dialog) {
    XtRemoveCallback(pair->dialog, XtNdestroyCallback, msgd_destroyed, nullptr);
    XtDestroyWidget(XtParent(pair->dialog) ? XtParent(pair->dialog) : pair->dialog);
  }
  std::free(pair);
}

// A dialog that goes by other means (its owner destroyed) leaves the list,
// and a message box waiting for it ends.
void msgd_destroyed(Widget w, XtPointer, XtPointer) {
  XtPointer flag = nullptr;
  XtVaGetValues(w, XmNuserData, &flag, 0);
  if (flag)
    *static_cast<int *>(flag) = 1;
  for (llist_node *n = gu_msgd ? gu_msgd->head : nullptr; n; n = n->next) {
    msgd_pair *pair = static_cast<msgd_pair *>(n->element);
    if (pair->dialog == w) {
      msgd_pair key = {pair->owner, nullptr};
      std::free(llist_remove(&key, gu_msgd));
      break;
    }
  }
}

std::string vformat(const char *format, va_list args) {
  if (!format)
    return std::string();
  va_list copy;
  va_copy(copy, args);
  char head_buffer[512];
  const int n = std::vsnprintf(head_buffer, sizeof head_buffer, format, copy);
  va_end(copy);
  if (n < 0)
    return std::string();
  if (static_cast<size_t>(n) < sizeof head_buffer)
    return std::string(head_buffer, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

msgfile *labels_catalogue() { return gu_catalogue ? gu_catalogue : internat_lookup("com"); }

// The catalogue text of id, or none.
const char *text_of(msgfile *catalogue, uint32_t id) { return catalogue ? internat_get(catalogue, id) : nullptr; }

// A compound string of a text converted for display; none for none.
XmString display_string(const char *text) {
  if (!text)
    return nullptr;
  char *shown = gu_to_display(text);
  XmString s = gu_xmstring(shown ? shown : text);
  std::free(shown);
  return s;
}

// Sets a compound-string resource from a catalogue text; nothing when the
// catalogue has no text.
void set_label(Widget w, XtResourceId id, uint32_t text_id) {
  if (XmString s = display_string(text_of(labels_catalogue(), text_id))) {
    XtVaSetValues(w, id, s, 0);
    XmStringFree(s);
  }
}

void set_shell_title(Widget dialog, const char *title) {
  if (title)
    gu_set_title(dialog, title);
}

// OK and unmap of the message dialog: the answer flag its user data points
// to is set and the dialog unmanaged.
void msgd_done(Widget w, XtPointer, XtPointer) {
  XtPointer flag = nullptr;
  XtVaGetValues(w, XmNuserData, &flag, 0);
  if (flag)
    *static_cast<int *>(flag) = 1;
  if (XtIsManaged(w))
    XtUnmanageChild(w);
}

void destroy_shell(Widget w, XtPointer, XtPointer) { XtDestroyWidget(XtParent(w) ? XtParent(w) : w); }

// gu_ask's buttons: the answer by the reason, then the dialog goes.
void ask_answer(Widget w, XtPointer closure, XtPointer call_data) {
  int *answer = static_cast<int *>(closure);
  const XmAnyCallbackStruct *cbs = static_cast<const XmAnyCallbackStruct *>(call_data);
  const int reason = cbs ? cbs->reason : XmCR_CANCEL;
  *answer = reason == XmCR_OK ? GU_ASK_OK : reason == XmCR_ACTIVATE ? GU_ASK_FOURTH : GU_ASK_CANCEL;
  XtPointer shell = nullptr;
  XtVaGetValues(w, XmNuserData, &shell, 0);
  if (shell)
    XtDestroyWidget(static_cast<Widget>(shell));
}

// The window closed: Cancel, and the dialog goes.
void ask_delete(Widget shell, XtPointer closure, XtPointer) {
  int *answer = static_cast<int *>(closure);
  if (*answer == gu_no_answer)
    *answer = GU_ASK_CANCEL;
  XtDestroyWidget(shell);
}

// Unmapped or destroyed without an answer: Cancel.
void ask_closed(Widget, XtPointer closure, XtPointer) {
  int *answer = static_cast<int *>(closure);
  if (*answer == gu_no_answer)
    *answer = GU_ASK_CANCEL;
}

// The heads (title and menu bar) of the program's shown top-level windows
// other than the box's own.
struct heads_walk {
  HWND box;
  std::vector<gu_box> heads;
};

BOOL CALLBACK collect_head(HWND hwnd, LPARAM closure) {
  heads_walk *walk = reinterpret_cast<heads_walk *>(closure);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  RECT outer;
  POINT client = {0, 0};
  if (hwnd == walk->box || process != GetCurrentProcessId() || !IsWindowVisible(hwnd) ||
      !GetWindowRect(hwnd, &outer) || !ClientToScreen(hwnd, &client) || client.y <= outer.top)
    return TRUE;
  try {
    walk->heads.push_back({static_cast<int>(outer.left), static_cast<int>(outer.top),
                           static_cast<int>(outer.right), static_cast<int>(client.y)});
  } catch (...) {
    return FALSE; // out of memory: the heads found so far
  }
  return TRUE;
}

// A box put up over its owner keeps the title and menu bars of the
// program's other windows in sight (a chart's File menu beside the tree
// window), moved the least way where it would cover one.
void keep_heads_clear(Widget dialog) {
  Widget shell = dialog ? XtParent(dialog) : nullptr;
  HWND box = shell ? XtWidgetHwnd(shell) : nullptr;
  RECT r;
  if (box == nullptr || !GetWindowRect(box, &r))
    return;
  heads_walk walk;
  walk.box = box;
  EnumWindows(collect_head, reinterpret_cast<LPARAM>(&walk));
  const gu_box at = {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                     static_cast<int>(r.bottom)};
  const gu_box screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const gu_box to = gu_clear_of_heads(at, walk.heads.data(), static_cast<int>(walk.heads.size()), screen);
  if (to.left != at.left || to.top != at.top)
    SetWindowPos(box, nullptr, to.left, to.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Waits until the box answers, or until its owner goes: a window closed
// while its box is up takes the box with it once the event loop is back at
// its top, and the call that shows the box must return for that (the box
// counts as unanswered).
void wait_for(Widget owner, const int *flag, int unset) {
  XtAppContext app = XtWidgetToApplicationContext(owner);
  while (*flag == unset && app && !gu_widget_going(owner))
    XtAppProcessEvent(app, 0);
}

} // namespace

Widget gu_msgd_create(Widget owner, msgfile *catalogue) {
  if (!owner) {
    massert_report("owner != NULL", __FILE__, __LINE__);
    return nullptr;
  }
  remember_catalogue(catalogue);
  if (!labels_catalogue())
    massert_report("gu_msgd != NULL", __FILE__, __LINE__);
  if (!gu_msgd && !(gu_msgd = llist_create(pair_compare, pair_release, GU_MSGD_MAX)))
    return nullptr;
  msgd_pair key = {owner, nullptr};
  if (msgd_pair *found = static_cast<msgd_pair *>(llist_find(&key, gu_msgd)))
    return found->dialog;

  msgfile *cat = labels_catalogue();
  const char *name = text_of(cat, GU_MSG_MESSAGE);
  std::string dialog_name = name ? name : "message";
  Widget dialog = XmCreateErrorDialog(owner, dialog_name.c_str(), nullptr, 0);
  if (!dialog)
    return nullptr;
  Widget shell = XtParent(dialog);
  XtVaSetValues(shell, XmNdeleteResponse, (XtArgVal)XmUNMAP, 0);
  XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
  XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
  set_label(dialog, XmNmessageString, GU_MSG_MESSAGE);
  set_label(dialog, XmNokLabelString, GU_MSG_OK);
  set_label(dialog, XmNhelpLabelString, GU_MSG_HELP);
  XtVaSetValues(dialog, XmNdialogStyle, (XtArgVal)XmDIALOG_FULL_APPLICATION_MODAL, 0);
  set_shell_title(dialog, name);
  XtAddCallback(dialog, XmNokCallback, msgd_done, nullptr);
  XtAddCallback(dialog, XmNunmapCallback, msgd_done, nullptr);
  XtAddCallback(dialog, XtNdestroyCallback, msgd_destroyed, nullptr);
  msgd_pair pair = {owner, dialog};
  if (!llist_insert(&pair, sizeof pair, gu_msgd)) {
    XtRemoveCallback(dialog, XtNdestroyCallback, msgd_destroyed, nullptr);
    XtDestroyWidget(shell);
    return nullptr;
  }
  return dialog;
}

void gu_msgd_destroy(Widget owner) {
  if (!owner || !gu_msgd)
    return;
  msgd_pair key = {owner, nullptr};
  if (void *pair = llist_remove(&key, gu_msgd))
    pair_release(pair);
}

int gu_msgd_count(void) { return gu_msgd ? static_cast<int>(llist_query(LLIST_QUERY_COUNT, gu_msgd)) : 0; }

void gu_vmessage(Widget owner, const char *format, va_list args) {
  const std::string text = vformat(format, args);
  Widget dialog = gu_msgd_create(owner, nullptr);
  if (!dialog)
    return;
  if (XtIsManaged(dialog))
    XtUnmanageChild(dialog);
  XmString s = display_string(text.c_str());
  gu_message_answer = 0;
  XtVaSetValues(dialog, XmNmessageString, s, XmNdefaultButtonType, (XtArgVal)XmDIALOG_OK_BUTTON, XmNuserData,
                &gu_message_answer, 0);
  XtManageChild(dialog);
  keep_heads_clear(dialog);
  XmStringFree(s);
  wait_for(owner, &gu_message_answer, 0);
  gu_flush_widget(owner);
  errno = 0;
}

void gu_message(Widget owner, msgfile *catalogue, uint32_t id, ...) {
  remember_catalogue(catalogue);
  const char *format = text_of(catalogue ? catalogue : labels_catalogue(), id);
  const std::string copy = format ? format : GU_UNKNOWN_MESSAGE;
  va_list args;
  va_start(args, id);
  gu_vmessage(owner, copy.c_str(), args);
  va_end(args);
}

void gu_printf(Widget owner, const char *format, ...) {
  va_list args;
  va_start(args, format);
  gu_vmessage(owner, format, args);
  va_end(args);
}

// The non-modal dialogs of gu_question and gu_warning: OK closes (and
// destroys) the dialog, the relabelled Help button answers.
static void gu_answer_dialog(Widget dialog, XtCallbackProc answer, XtPointer closure, const std::string &text,
                             const char *title) {
  XtVaSetValues(XtParent(dialog), XmNdeleteResponse, (XtArgVal)XmDESTROY, 0);
  if (answer)
    XtAddCallback(dialog, XmNhelpCallback, answer, closure);
  XtAddCallback(dialog, XmNokCallback, destroy_shell, nullptr);
  XmString s = display_string(text.c_str());
  XtVaSetValues(dialog, XmNdialogStyle, (XtArgVal)XmDIALOG_MODELESS, XmNmessageString, s, XmNdefaultButtonType,
                (XtArgVal)XmDIALOG_OK_BUTTON, 0);
  XmStringFree(s);
  set_shell_title(dialog, title);
  XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
  XtManageChild(dialog);
}

void gu_question(XtCallbackProc answer, XtPointer closure, Widget owner, const char *name, const char *title,
                 const char *format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = vformat(format, args);
  va_end(args);
  Widget dialog = XmCreateInformationDialog(owner, name, nullptr, 0);
  if (!dialog)
    return;
  set_label(dialog, XmNokLabelString, GU_MSG_OK);
  set_label(dialog, XmNhelpLabelString, GU_MSG_HELP);
  gu_answer_dialog(dialog, answer, closure, text, title);
}

void gu_warning(XtCallbackProc answer, XtPointer closure, Widget owner, msgfile *catalogue, uint32_t id, ...) {
  remember_catalogue(catalogue);
  const char *format = text_of(catalogue ? catalogue : labels_catalogue(), id);
  const std::string copy = format ? format : GU_UNKNOWN_MESSAGE;
  va_list args;
  va_start(args, id);
  const std::string text = vformat(copy.c_str(), args);
  va_end(args);
  Widget dialog = XmCreateWarningDialog(owner, "warn", nullptr, 0);
  if (!dialog)
    return;
  gu_answer_dialog(dialog, answer, closure, text, text_of(labels_catalogue(), GU_MSG_WARNING));
}

int gu_ask(Widget owner, int mask, const char *title, const char *format, ...) {
  gu_ask_answer = gu_no_answer;
  va_list args;
  va_start(args, format);
  const std::string text = vformat(format, args);
  va_end(args);
  msgfile *cat = labels_catalogue();
  const char *name = text_of(cat, GU_MSG_ASK_NAME);
  const std::string dialog_name = name ? name : "question";
  Widget dialog = XmCreateQuestionDialog(owner, dialog_name.c_str(), nullptr, 0);
  if (!dialog)
    return GU_ASK_FAILED;
  set_label(dialog, XmNcancelLabelString, GU_MSG_ASK_CANCEL);
  set_label(dialog, XmNhelpLabelString, GU_MSG_HELP);
  set_label(dialog, XmNokLabelString, GU_MSG_ASK_OK);
  XmString s = display_string(text.c_str());
  XtVaSetValues(dialog, XmNmessageString, s, XmNdialogStyle, (XtArgVal)XmDIALOG_FULL_APPLICATION_MODAL,
                XmNdefaultButtonType, (XtArgVal)XmDIALOG_OK_BUTTON, 0);
  XmStringFree(s);
  set_shell_title(dialog, title);

  Widget shell = XtParent(dialog);
  XtVaSetValues(shell, XmNdeleteResponse, (XtArgVal)XmDESTROY, 0);
  XtVaSetValues(dialog, XmNuserData, shell, 0);
  const char *fourth_text = text_of(cat, GU_MSG_ASK_FOURTH);
  const std::string fourth_name = fourth_text ? fourth_text : "no";
  Widget fourth = XtVaCreateWidget(fourth_name.c_str(), xmPushButtonWidgetClass, dialog, XmNuserData, shell, 0);
  if (!fourth) {
    XtDestroyWidget(shell);
    return GU_ASK_FAILED;
  }
  set_label(fourth, XmNlabelString, GU_MSG_ASK_FOURTH);
  XtManageChild(fourth);

  XtAddCallback(dialog, XmNokCallback, ask_answer, &gu_ask_answer);
  XtAddCallback(dialog, XmNcancelCallback, ask_answer, &gu_ask_answer);
  XtAddCallback(fourth, XmNactivateCallback, ask_answer, &gu_ask_answer);
  XtAddCallback(dialog, XmNunmapCallback, ask_closed, &gu_ask_answer);
  XtAddCallback(dialog, XtNdestroyCallback, ask_closed, &gu_ask_answer);
  XmAddWMProtocolCallback(shell, XmInternAtom(nullptr, "WM_DELETE_WINDOW", 0), ask_delete, &gu_ask_answer);

  XtSetSensitive(XmMessageBoxGetChild(dialog, XmDIALOG_OK_BUTTON), (mask & GU_ASK_OK) != 0);
  XtSetSensitive(fourth, (mask & GU_ASK_FOURTH) != 0);
  XtSetSensitive(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON), (mask & GU_ASK_CANCEL) != 0);
  XtSetSensitive(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON), (mask & GU_ASK_HELP) != 0);

  XtManageChild(dialog);
  keep_heads_clear(dialog);
  wait_for(owner, &gu_ask_answer, gu_no_answer);
  gu_flush_widget(owner);
  return gu_ask_answer;
}

void gu_noop_text(Widget, const char *) {}

int gu_widget_going(Widget w) {
  for (Widget p = w; p; p = p->parent)
    if (p->being_destroyed)
      return 1;
  return 0;
}

void gu_flush_widget(Widget w) {
  if (!w)
    return;
  XSync(w->app ? w->app->display : nullptr, 0);
  XmUpdateDisplay(w);
}

XmString gu_xmstring(const char *text) {
  if (!text)
    return nullptr;
  if (nls_current_language() == INTERNAT_JA)
    return XmStringCreate(text, XmFONTLIST_DEFAULT_TAG);
  // Outside Japanese at most 255 characters are taken; the compound string
  // keeps what fits of them.
  const std::string head(text, gu_strlen(text) < 255 ? gu_strlen(text) : 255);
  return XmStringCreate(head.c_str(), XmFONTLIST_DEFAULT_TAG);
}

void gu_xmstring_free(XmString *string) {
  if (!string)
    return;
  XmStringFree(*string);
  *string = nullptr;
}

Widget gu_shell_of(Widget w) {
  for (Widget p = w; p; p = p->parent)
    if (XtIsSubclass(p, xmDialogShellWidgetClass))
      return p;
  return nullptr;
}

Widget gu_shell_child_of(Widget w) {
  for (Widget p = w; p; p = p->parent)
    if (p->parent && XtIsSubclass(p->parent, xmDialogShellWidgetClass))
      return p;
  return nullptr;
}

int gu_set_title(Widget dialog, const char *title) {
  if (!dialog || !XtParent(dialog))
    return 0;
  char *shown = gu_to_display(title ? title : "");
  XtVaSetValues(XtParent(dialog), XtNtitle, shown ? shown : "", 0);
  std::free(shown);
  return 1;
}
