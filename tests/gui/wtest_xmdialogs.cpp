// Windowed checks of the dialog boxes: message dialogs of the seven types
// (symbols, children, default button, the button rows with buttons
// unmanaged, pop-down on OK but not on Help), selection, multi-selection
// and prompt dialogs (children, layout, OK with and without autoUnmanage,
// a double click answering OK with the item), the file selection box and
// the font selection box through the common-dialog hook (what the dialog
// was asked, each answer), and one run of the real open dialog closed from
// a timer and one left by Esc; Esc in message, selection and form dialogs
// (their Cancel pressed, or nothing without one); screenshots of a message
// and a selection dialog.
#include "wtest_xm.h"

#include <cstring>
#include <string>

namespace {

Widget shell, board;

bool last_message_has(const char *text) { return std::strstr(XtLastMessage(), text) != nullptr; }

std::string xm_text(const unsigned char *s) {
  char *t = s ? XmStringGetText(s) : nullptr;
  std::string r = t ? t : "";
  std::free(t);
  return r;
}

std::string resource_text(Widget w, XtResourceId id) {
  XmString s = nullptr;
  XtVaGetValues(w, id, &s, 0);
  std::string r = xm_text(s);
  XmStringFree(s);
  return r;
}

void click(Widget button) { SendMessageA(XtWidgetHwnd(button), BM_CLICK, 0, 0); }

bool shown(Widget dialog) { return IsWindowVisible(XtWidgetHwnd(XtParent(dialog))) != 0; }

void record_reason(Widget w, XtPointer closure, XtPointer call_data) {
  const XmAnyCallbackStruct *cbs = static_cast<const XmAnyCallbackStruct *>(call_data);
  note(std::string(static_cast<const char *>(closure)) + ":" + std::to_string(cbs->reason) + ":" +
       (shown(w) ? "up" : "down"));
}

int centre(Widget w) { return w->x + w->width / 2; }

// --- Message boxes ---------------------------------------------------------------

void check_message_types() {
  const struct {
    Widget (*create)(Widget, const char *, ArgList, Cardinal);
    int type;
    bool symbol;
  } kinds[] = {{XmCreateErrorDialog, XmDIALOG_ERROR, true},       {XmCreateInformationDialog, XmDIALOG_INFORMATION, true},
               {XmCreateMessageDialog, XmDIALOG_MESSAGE, true},   {XmCreateQuestionDialog, XmDIALOG_QUESTION, true},
               {XmCreateTemplateDialog, XmDIALOG_TEMPLATE, false}, {XmCreateWarningDialog, XmDIALOG_WARNING, true},
               {XmCreateWorkingDialog, XmDIALOG_WORKING, true}};
  for (const auto &k : kinds) {
    Widget d = k.create(board, "kind", nullptr, 0);
    CHECK(d && std::strcmp(XtParent(d)->name, "kind_popup") == 0);
    XtArgVal type = 0, symbol = 0;
    XtVaGetValues(d, XmNdialogType, &type, XmNsymbolPixmap, &symbol, 0);
    CHECK(static_cast<int>(type & 0xFF) == k.type);
    CHECK((symbol != 0) == k.symbol);
    XtDestroyWidget(XtParent(d));
  }
  // A type outside 9 to 15: the box without a symbol.
  Widget odd = XmCreateMessageDialogOfType(board, "odd", nullptr, 0, 3);
  XtArgVal symbol = 1;
  XtVaGetValues(odd, XmNsymbolPixmap, &symbol, 0);
  CHECK(symbol == 0);
  XtDestroyWidget(XtParent(odd));
  // A long name: the shell is named after it whole.
  const std::string long_name(300, 'n');
  Widget named = XmCreateWarningDialog(board, long_name.c_str(), nullptr, 0);
  CHECK(named && std::string(XtParent(named)->name) == long_name + "_popup");
  XtDestroyWidget(XtParent(named));
  // A plain message box has no shell and no symbol.
  Widget plain = XmCreateMessageBox(board, "plain", nullptr, 0);
  CHECK(plain && XtParent(plain) == board);
  XtDestroyWidget(plain);
}

void check_message_children_and_resources() {
  XmString ok_label = XmStringCreateSimple("Accept");
  Arg args[] = {{XmNokLabelString, reinterpret_cast<XtArgVal>(ok_label)}};
  Widget d = XmCreateInformationDialog(board, "info", args, 1);
  XmStringFree(ok_label);
  const struct {
    int code;
    const char *name;
  } children[] = {{XmDIALOG_OK_BUTTON, "Ok"},        {XmDIALOG_CANCEL_BUTTON, "Cancel"},
                  {XmDIALOG_HELP_BUTTON, "Help"},    {XmDIALOG_SEPARATOR, "Separator"},
                  {XmDIALOG_MESSAGE_LABEL, "message"}, {XmDIALOG_SYMBOL_LABEL, "Symbol"},
                  {XmDIALOG_DEFAULT_BUTTON, "Ok"}};
  for (const auto &c : children) {
    Widget w = XmMessageBoxGetChild(d, c.code);
    CHECK(w && std::strcmp(w->name, c.name) == 0 && XtIsManaged(w));
  }
  CHECK(XmMessageBoxGetChild(d, XmDIALOG_LIST) == nullptr);
  CHECK(XmMessageBoxGetChild(board, XmDIALOG_OK_BUTTON) == nullptr);
  CHECK(resource_text(d, XmNokLabelString) == "Accept");
  // The default button moves with defaultButtonType.
  CHECK(XmPushButtonPartOf(XmMessageBoxGetChild(d, XmDIALOG_OK_BUTTON))->show_as_default == 1);
  XtVaSetValues(d, XmNdefaultButtonType, (XtArgVal)XmDIALOG_CANCEL_BUTTON, 0);
  CHECK(XmMessageBoxGetChild(d, XmDIALOG_DEFAULT_BUTTON) == XmMessageBoxGetChild(d, XmDIALOG_CANCEL_BUTTON));
  CHECK(XmPushButtonPartOf(XmMessageBoxGetChild(d, XmDIALOG_OK_BUTTON))->show_as_default == 0);
  CHECK(XmPushButtonPartOf(XmMessageBoxGetChild(d, XmDIALOG_CANCEL_BUTTON))->show_as_default == 1);
  XtVaSetValues(d, XmNdefaultButtonType, (XtArgVal)XmDIALOG_OK_BUTTON, 0);
  // Callback lists cannot be set.
  XtVaSetValues(d, XmNokCallback, (XtArgVal)0, 0);
  CHECK(last_message_has("okCallback: read-only"));
  XmString message = XmStringCreateSimple("Everything went well.");
  XtVaSetValues(d, XmNmessageString, message, 0);
  XmStringFree(message);
  CHECK(resource_text(d, XmNmessageString) == "Everything went well.");

  XtAddCallback(d, XmNokCallback, record_reason, const_cast<char *>("ok"));
  XtAddCallback(d, XmNhelpCallback, record_reason, const_cast<char *>("help"));
  XtAddCallback(d, XmNcancelCallback, record_reason, const_cast<char *>("cancel"));
  XtManageChild(d);
  pump_idle(150);
  CHECK(shown(d));
  Widget ok = XmMessageBoxGetChild(d, XmDIALOG_OK_BUTTON), cancel = XmMessageBoxGetChild(d, XmDIALOG_CANCEL_BUTTON),
         help = XmMessageBoxGetChild(d, XmDIALOG_HELP_BUTTON), sep = XmMessageBoxGetChild(d, XmDIALOG_SEPARATOR),
         msg = XmMessageBoxGetChild(d, XmDIALOG_MESSAGE_LABEL), sym = XmMessageBoxGetChild(d, XmDIALOG_SYMBOL_LABEL);
  // Symbol left of the message, separator below both, buttons below it in
  // the order OK, Cancel, Help, all of one size.
  CHECK(sym->x + sym->width <= msg->x);
  CHECK(sep->y >= msg->y + msg->height && sep->y >= sym->y + sym->height);
  CHECK(ok->y > sep->y && ok->y == cancel->y && cancel->y == help->y);
  CHECK(ok->x < cancel->x && cancel->x < help->x);
  CHECK(ok->width == help->width && ok->height == cancel->height);
  CHECK(help->x + help->width <= d->width);
  save_screenshot(XtWidgetHwnd(XtParent(d)), "gui_xmmessagebox.bmp");

  // Help answers and leaves the dialog up; OK pops it down (the creation
  // function's callback comes first).
  click(help);
  click(ok);
  CHECK_EVENTS("help:36:up", "ok:14:down");
  pump_idle(50);
  CHECK(!shown(d));
  CHECK(!XtIsManaged(d));

  // Only Cancel: one button, centred.
  XtUnmanageChild(ok);
  XtUnmanageChild(help);
  XtManageChild(d);
  pump_idle(100);
  CHECK(std::abs(centre(cancel) - d->width / 2) <= 1);
  // Cancel unmanaged: OK, then Help, spread.
  XtManageChild(ok);
  XtManageChild(help);
  XtUnmanageChild(cancel);
  CHECK(ok->x < help->x && ok->y == help->y);
  CHECK(ok->x > 0 && help->x + help->width < d->width);
  CHECK(std::abs((ok->x - 0) - (d->width - help->x - help->width)) <= 2);
  // autoUnmanage other than 1: Cancel answers but the dialog stays.
  XtManageChild(cancel);
  XtVaSetValues(d, XmNautoUnmanage, (XtArgVal)0, 0);
  click(cancel);
  CHECK_EVENTS("cancel:13:up");
  pump_idle(50);
  CHECK(shown(d));
  XtDestroyWidget(XtParent(d));
  pump_idle(50);
}

// --- Selection boxes -------------------------------------------------------------

XmString items[5];

void record_selection(Widget w, XtPointer closure, XtPointer call_data) {
  const XmSelectionBoxCallbackStruct *cbs = static_cast<const XmSelectionBoxCallbackStruct *>(call_data);
  // The length is the compound string's (header and segment included).
  XmString same = XmStringCreateSimple(xm_text(cbs->value).c_str());
  const bool length_ok = cbs->length == XmStringLength(same);
  XmStringFree(same);
  note(std::string(static_cast<const char *>(closure)) + ":" + std::to_string(cbs->reason) + ":" + xm_text(cbs->value) +
       (length_ok ? "" : ":bad length") + ":" + (shown(w) ? "up" : "down"));
}

void check_selection_dialog() {
  const char *names[5] = {"alpha", "beta", "gamma", "delta", "epsilon"};
  for (int i = 0; i < 5; i++)
    items[i] = XmStringCreateSimple(names[i]);
  Arg args[] = {{XmNlistItems, reinterpret_cast<XtArgVal>(items)}, {XmNlistItemCount, 5}};
  Widget d = XmCreateSelectionDialog(board, "pick", args, XtNumber(args));
  CHECK(d && std::strcmp(XtParent(d)->name, "pick_popup") == 0);
  const struct {
    int code;
    const char *name;
  } children[] = {{XmDIALOG_OK_BUTTON, "Ok"},         {XmDIALOG_APPLY_BUTTON, "Apply"},
                  {XmDIALOG_CANCEL_BUTTON, "Cancel"}, {XmDIALOG_HELP_BUTTON, "Help"},
                  {XmDIALOG_SEPARATOR, "Separator"},  {XmDIALOG_TEXT, "Items"},
                  {XmDIALOG_SELECTION_LABEL, "Selection"}, {XmDIALOG_LIST, "ItemsList"},
                  {XmDIALOG_LIST_LABEL, "Text"}};
  for (const auto &c : children) {
    Widget w = XmSelectionBoxGetChild(d, c.code);
    CHECK(w && std::strcmp(w->name, c.name) == 0);
  }
  CHECK(XmSelectionBoxGetChild(d, XmDIALOG_MESSAGE_LABEL) == nullptr);
  Widget list = XmSelectionBoxGetChild(d, XmDIALOG_LIST);
  Widget text = XmSelectionBoxGetChild(d, XmDIALOG_TEXT);
  XtArgVal count = 0, visible = 0, type = 0;
  XtVaGetValues(d, XmNlistItemCount, &count, XmNlistVisibleItemCount, &visible, XmNdialogType, &type, 0);
  CHECK(count == 5 && visible == 8 && (type & 0xFF) == XmDIALOG_SELECTION);
  CHECK(XmListPartOf(list)->item_count == 5);
  XmString typed = XmStringCreateSimple("typed");
  XtVaSetValues(d, XmNtextString, typed, 0);
  XmStringFree(typed);
  CHECK(resource_text(d, XmNtextString) == "typed");
  char *value = XmTextGetString(text);
  CHECK(value && std::strcmp(value, "typed") == 0);
  XtFree(value);

  XtAddCallback(d, XmNokCallback, record_selection, const_cast<char *>("ok"));
  XtAddCallback(d, XmNapplyCallback, record_selection, const_cast<char *>("apply"));
  XtAddCallback(d, XmNcancelCallback, record_selection, const_cast<char *>("cancel"));
  XtManageChild(d);
  pump_idle(150);
  CHECK(shown(d));
  Widget ok = XmSelectionBoxGetChild(d, XmDIALOG_OK_BUTTON), apply = XmSelectionBoxGetChild(d, XmDIALOG_APPLY_BUTTON),
         cancel = XmSelectionBoxGetChild(d, XmDIALOG_CANCEL_BUTTON), help = XmSelectionBoxGetChild(d, XmDIALOG_HELP_BUTTON),
         sep = XmSelectionBoxGetChild(d, XmDIALOG_SEPARATOR), label = XmSelectionBoxGetChild(d, XmDIALOG_LIST_LABEL);
  // List label, list, selection label, text, separator, then the buttons.
  CHECK(label->y < list->y && list->y + list->height <= XmSelectionBoxGetChild(d, XmDIALOG_SELECTION_LABEL)->y);
  CHECK(text->y > list->y && sep->y > text->y && ok->y > sep->y);
  CHECK(ok->x < apply->x && apply->x < cancel->x && cancel->x < help->x && ok->y == help->y);
  save_screenshot(XtWidgetHwnd(XtParent(d)), "gui_xmselectionbox.bmp");

  // Apply answers with the text; OK with autoUnmanage 0 leaves the dialog
  // up.
  XtVaSetValues(d, XmNautoUnmanage, (XtArgVal)0, 0);
  click(apply);
  click(ok);
  CHECK_EVENTS("apply:23:typed:up", "ok:14:typed:up");
  CHECK(shown(d));
  // Picking an item puts it into the text; a double click answers OK with
  // the item (and leaves the text as it was).
  HWND lh = XtWidgetHwnd(list);
  SendMessageA(lh, LB_SETCURSEL, 2, 0);
  SendMessageA(XtWidgetHwnd(d), WM_COMMAND, MAKEWPARAM(list->command_id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(lh));
  CHECK(resource_text(d, XmNtextString) == "gamma");
  SendMessageA(lh, LB_SETCURSEL, 3, 0);
  SendMessageA(XtWidgetHwnd(d), WM_COMMAND, MAKEWPARAM(list->command_id, LBN_DBLCLK), reinterpret_cast<LPARAM>(lh));
  bool answered = false;
  for (const std::string &e : events)
    answered = answered || e == "ok:14:delta:up";
  CHECK(answered);
  events.clear();
  // With autoUnmanage 1, OK pops the dialog down after the callbacks.
  XtVaSetValues(d, XmNautoUnmanage, (XtArgVal)1, 0);
  click(ok);
  CHECK_EVENTS("ok:14:gamma:up");
  pump_idle(50);
  CHECK(!shown(d));
  XtManageChild(d);
  pump_idle(50);
  CHECK(shown(d));
  click(cancel);
  CHECK_EVENTS("cancel:13:gamma:up");
  pump_idle(50);
  CHECK(!shown(d));
  XtDestroyWidget(XtParent(d));

  // The second record's list takes several items.
  Widget multi = XmCreateMultiSelectionDialog(board, "several", args, XtNumber(args));
  CHECK(XmListPartOf(XmSelectionBoxGetChild(multi, XmDIALOG_LIST))->selection_policy == XmMULTIPLE_SELECT);
  XtDestroyWidget(XtParent(multi));

  // A prompt has no list and does not pop down by itself.
  Widget prompt = XmCreatePromptDialog(board, "ask", nullptr, 0);
  CHECK(!XtIsManaged(XmSelectionBoxGetChild(prompt, XmDIALOG_LIST)));
  XtAddCallback(prompt, XmNokCallback, record_selection, const_cast<char *>("prompt"));
  XtManageChild(prompt);
  pump_idle(100);
  Widget pok = XmSelectionBoxGetChild(prompt, XmDIALOG_OK_BUTTON);
  CHECK(XmSelectionBoxGetChild(prompt, XmDIALOG_TEXT)->y < pok->y);
  click(pok);
  CHECK_EVENTS("prompt:14::up");
  pump_idle(50);
  CHECK(shown(prompt));
  XtDestroyWidget(XtParent(prompt));
  // A plain selection box lives in its parent.
  Widget plain = XmCreateSelectionBox(board, "plainbox", nullptr, 0);
  CHECK(plain && XtParent(plain) == board);
  XtDestroyWidget(plain);
  pump_idle(50);
}

// --- File selection box through the hook -------------------------------------------

struct file_answer {
  int kind = 0;
  std::string filter, title, initial_dir;
  DWORD size = 0, flags = 0, index = 0, max_file = 0;
  HWND owner = nullptr;
  int calls = 0;
  // What the hook answers.
  BOOL chosen = TRUE;
  DWORD error = 0;
  std::string path;
  WORD offset = 0;
  DWORD chosen_index = 1;
  size_t too_small_once = 0; // first answer FNERR_BUFFERTOOSMALL needing this many bytes
};

BOOL file_hook(int kind, void *record, DWORD *error, void *closure) {
  file_answer *a = static_cast<file_answer *>(closure);
  OPENFILENAMEA *ofn = static_cast<OPENFILENAMEA *>(record);
  a->calls++;
  a->kind = kind;
  a->size = ofn->lStructSize;
  a->flags = ofn->Flags;
  a->index = ofn->nFilterIndex;
  a->max_file = ofn->nMaxFile;
  a->owner = ofn->hwndOwner;
  a->title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
  a->initial_dir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
  a->filter.clear();
  for (const char *p = ofn->lpstrFilter; p && (p[0] || p[1]); p++)
    a->filter += *p ? *p : '|';
  if (a->too_small_once && a->calls == 1) {
    ofn->lpstrFile[0] = static_cast<char>(a->too_small_once & 0xFF);
    ofn->lpstrFile[1] = static_cast<char>(a->too_small_once >> 8);
    *error = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  *error = a->error;
  if (!a->chosen)
    return FALSE;
  if (a->path.size() + 1 > ofn->nMaxFile) {
    *error = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::memcpy(ofn->lpstrFile, a->path.c_str(), a->path.size() + 1);
  ofn->nFileOffset = a->offset;
  ofn->nFilterIndex = a->chosen_index;
  return TRUE;
}

struct file_seen {
  int reason = -1;
  std::string value, mask, dir, pattern;
  int length = -1;
};

void record_file(Widget, XtPointer closure, XtPointer call_data) {
  const XmFileSelectionBoxCallbackStruct *cbs = static_cast<const XmFileSelectionBoxCallbackStruct *>(call_data);
  file_seen *seen = static_cast<file_seen *>(closure);
  seen->reason = cbs->reason;
  seen->value = xm_text(cbs->value);
  seen->mask = xm_text(cbs->mask);
  seen->dir = xm_text(cbs->dir);
  seen->pattern = xm_text(cbs->pattern);
  seen->length = cbs->length;
}

void check_file_selection() {
  XmString pattern = XmStringCreateSimple("*.qzd");
  XmString directory = XmStringCreateSimple("C:\\data\\");
  Arg args[] = {{XmNpattern, reinterpret_cast<XtArgVal>(pattern)}, {XmNdirectory, reinterpret_cast<XtArgVal>(directory)}};
  Widget fsb = XmCreateFileSelectionDialog(board, "openTree", args, XtNumber(args));
  XmStringFree(pattern);
  XmStringFree(directory);
  CHECK(fsb && fsb->first_child == nullptr && XtWidgetHwnd(fsb) == nullptr);
  CHECK(XmFileSelectionBoxGetChild(fsb, XmDIALOG_LIST) == nullptr);
  CHECK(XmFileSelectionBoxGetChild(fsb, XmDIALOG_OK_BUTTON) == nullptr);
  CHECK(XmFileSelectionBoxGetChild(fsb, XmDIALOG_DIR_LIST) == nullptr);
  XtArgVal type = 1;
  XtVaGetValues(fsb, XmNdialogType, &type, 0);
  CHECK((type & 0xFF) == XmDIALOG_FILE_SELECTION);
  file_seen ok_seen, cancel_seen;
  XtAddCallback(fsb, XmNokCallback, record_file, &ok_seen);
  XtAddCallback(fsb, XmNcancelCallback, record_file, &cancel_seen);
  Widget dshell = XtParent(fsb);

  // No filters: "Default" with the pattern; an open dialog (any nonzero
  // type means save, so the type is set to 0 here).
  XtVaSetValues(fsb, XmNdialogType, (XtArgVal)0, 0);
  file_answer a;
  a.path = "C:\\data\\trees\\a.qzd";
  a.offset = 14;
  XtSetCommonDialogHook(file_hook, &a);
  XtPopup(dshell, 0);
  CHECK(a.kind == XtOpenFileDialog);
  CHECK(a.size == OPENFILENAME_SIZE_VERSION_400A);
  CHECK(a.filter == "Default|*.qzd");
  CHECK(a.index == 1);
  CHECK(a.title == "openTree");
  CHECK(a.initial_dir == "C:\\data\\");
  CHECK((a.flags & (OFN_HIDEREADONLY | OFN_FILEMUSTEXIST)) == (OFN_HIDEREADONLY | OFN_FILEMUSTEXIST));
  CHECK(a.owner == XtWidgetHwnd(board));
  CHECK(ok_seen.reason == XmCR_OK);
  CHECK(ok_seen.value == "C:\\data\\trees\\a.qzd");
  XmString expected = XmStringCreateSimple("C:\\data\\trees\\a.qzd");
  CHECK(ok_seen.length == XmStringLength(expected));
  XmStringFree(expected);
  CHECK(ok_seen.dir == "C:\\data\\trees\\");
  CHECK(ok_seen.mask == "C:\\data\\trees\\*.qzd");
  CHECK(ok_seen.pattern == "*.qzd");
  CHECK(resource_text(fsb, XmNdirSpec) == "C:\\data\\trees\\a.qzd");
  CHECK(resource_text(fsb, XmNdirectory) == "C:\\data\\trees\\");
  CHECK(resource_text(fsb, XmNdirMask) == "C:\\data\\trees\\*.qzd");
  CHECK(!XtIsManaged(fsb));
  XtPopdown(dshell);

  // Without a pattern: "*.*"; a title from the shell; a save dialog.
  XtVaSetValues(fsb, XmNpattern, (XtArgVal)0, XmNdialogType, (XtArgVal)1, 0);
  XtVaSetValues(dshell, XtNtitle, "Save the tree", 0);
  a.path = "D:\\out\\b.qzt";
  a.offset = 7;
  XtPopup(dshell, 0);
  CHECK(a.kind == XtSaveFileDialog);
  CHECK(a.filter == "Default|*.*");
  CHECK(a.title == "Save the tree");
  CHECK(a.initial_dir == "C:\\data\\trees\\");
  CHECK((a.flags & OFN_FILEMUSTEXIST) == 0 && (a.flags & OFN_HIDEREADONLY));
  CHECK(ok_seen.mask == "D:\\out\\*.*");
  CHECK(ok_seen.pattern.empty());
  XtPopdown(dshell);

  // Two filters set together; the default filter is asked for, the one
  // the user ended with is kept.
  XmString filters[4] = {XmStringCreateSimple("Text files"), XmStringCreateSimple("*.txt"),
                         XmStringCreateSimple("Data sets"), XmStringCreateSimple("*.qzd")};
  XtVaSetValues(fsb, XmNfilterItems, filters, XmNfilterItemCount, (XtArgVal)2, XmNfilterDefault, (XtArgVal)2, 0);
  for (XmString &f : filters)
    XmStringFree(f);
  XtArgVal n = 0;
  XtVaGetValues(fsb, XmNfilterItemCount, &n, 0);
  CHECK(n == 2);
  a.chosen_index = 1;
  XtPopup(dshell, 0);
  CHECK(a.filter == "Text files|*.txt|Data sets|*.qzd");
  CHECK(a.index == 2);
  XtArgVal chosen_filter = 0;
  XtVaGetValues(fsb, XmNfilterDefault, &chosen_filter, 0);
  CHECK(chosen_filter == 1);
  XtPopdown(dshell);
  // filterItems alone leaves the table as it was.
  XmString other[2] = {XmStringCreateSimple("Other"), XmStringCreateSimple("*.x")};
  XtVaSetValues(fsb, XmNfilterItems, other, 0);
  XtVaSetValues(fsb, XmNfilterItemCount, (XtArgVal)1, 0);
  XmStringFree(other[0]);
  XmStringFree(other[1]);
  XmString *table = nullptr;
  XtVaGetValues(fsb, XmNfilterItems, &table, XmNfilterItemCount, &n, 0);
  CHECK(n == 2 && table && xm_text(table[0]) == "Text files");

  // Cancelled, and failed: reason 13 through the cancel callbacks.
  a.chosen = FALSE;
  XtPopup(dshell, 0);
  CHECK(cancel_seen.reason == XmCR_CANCEL);
  XtPopdown(dshell);
  cancel_seen = file_seen();
  a.error = CDERR_INITIALIZATION;
  XtPopup(dshell, 0);
  CHECK(cancel_seen.reason == XmCR_CANCEL);
  XtPopdown(dshell);

  // A path longer than the first buffer: the dialog asks for more room,
  // the buffer grows and the dialog runs again.
  a = file_answer();
  a.path = "C:\\" + std::string(1500, 'd') + "\\long.qzd";
  a.offset = static_cast<WORD>(a.path.size() - 8);
  a.too_small_once = a.path.size() + 1;
  ok_seen = file_seen();
  XtPopup(dshell, 0);
  CHECK(a.calls == 2);
  CHECK(a.max_file > a.path.size());
  CHECK(ok_seen.reason == XmCR_OK);
  // (A compound string keeps what fits of the path.)
  CHECK(!ok_seen.value.empty() && a.path.compare(0, ok_seen.value.size(), ok_seen.value) == 0);
  XtPopdown(dshell);
  XtSetCommonDialogHook(nullptr, nullptr);
  XtDestroyWidget(dshell);
}

// --- The common-dialog runner ------------------------------------------------------

int hooked_kind;
BOOL print_hook(int kind, void *record, DWORD *error, void *) {
  hooked_kind = kind;
  PRINTDLGA *pd = static_cast<PRINTDLGA *>(record);
  CHECK(pd->lStructSize == sizeof(PRINTDLGA));
  pd->nCopies = 3;
  *error = 0;
  return TRUE;
}

void check_dialog_runner() {
  // Printing goes through the same hook.
  PRINTDLGA pd = {};
  pd.lStructSize = sizeof pd;
  XtSetCommonDialogHook(print_hook, nullptr);
  DWORD error = 99;
  CHECK(XtRunCommonDialog(XtPrintDialog, &pd, &error) == TRUE);
  CHECK(hooked_kind == XtPrintDialog && pd.nCopies == 3 && error == 0);
  // The previous hook comes back from the next installation.
  CHECK(XtSetCommonDialogHook(nullptr, nullptr) == print_hook);
  // No record: a failure, without running anything.
  CHECK(XtRunCommonDialog(XtOpenFileDialog, nullptr, &error) == FALSE);
  CHECK(error == CDERR_INITIALIZATION);
}

// --- The real open dialog, closed from a timer -------------------------------------

int smoke_ticks;
bool smoke_found;
void CALLBACK close_open_dialog(HWND, UINT, UINT_PTR id, DWORD) {
  if (++smoke_ticks > 200) { // about 40 seconds: give up, the check fails
    KillTimer(nullptr, id);
    return;
  }
  HWND dialog = FindWindowA("#32770", "Open a tree");
  if (!dialog)
    return;
  KillTimer(nullptr, id);
  smoke_found = true;
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

void check_real_open_dialog() {
  Widget fsb = XmCreateFileSelectionDialog(board, "smoke", nullptr, 0);
  XtVaSetValues(fsb, XmNdialogType, (XtArgVal)0, 0);
  XtVaSetValues(XtParent(fsb), XtNtitle, "Open a tree", 0);
  file_seen seen;
  XtAddCallback(fsb, XmNcancelCallback, record_file, &seen);
  SetTimer(nullptr, 0, 200, close_open_dialog);
  XtPopup(XtParent(fsb), 0);
  CHECK(smoke_found);
  CHECK(seen.reason == XmCR_CANCEL);
  XtDestroyWidget(XtParent(fsb));
}

// --- Esc in a dialog ------------------------------------------------------------------

void esc_record(Widget, XtPointer closure, XtPointer call_data) {
  const XmAnyCallbackStruct *cbs = static_cast<const XmAnyCallbackStruct *>(call_data);
  note(std::string(static_cast<const char *>(closure)) + ":" + std::to_string(cbs ? cbs->reason : -1));
}

// Esc, posted as a key press to a child of a dialog, presses the dialog's
// Cancel button, whichever child has the key: a message box's and a
// selection box's own Cancel (the box's cancel callback runs, the box pops
// down), a form's cancelButton from a text field in an inner form. Without
// a managed and sensitive Cancel, and outside dialogs, Esc does nothing.
void check_escape() {
  Widget msg = XmCreateQuestionDialog(board, "escMsg", nullptr, 0);
  XtAddCallback(msg, XmNcancelCallback, esc_record, const_cast<char *>("msg-cancel"));
  XtAddCallback(msg, XmNokCallback, esc_record, const_cast<char *>("msg-ok"));
  XtManageChild(msg);
  pump_idle(100);
  post_key(XtWidgetHwnd(XmMessageBoxGetChild(msg, XmDIALOG_OK_BUTTON)), VK_ESCAPE);
  CHECK_EVENTS("msg-cancel:" + std::to_string(XmCR_CANCEL));
  CHECK(!shown(msg));
  // Its Cancel unmanaged, then insensitive: Esc leaves the box up.
  XtManageChild(msg);
  pump_idle(100);
  Widget msg_cancel = XmMessageBoxGetChild(msg, XmDIALOG_CANCEL_BUTTON);
  XtUnmanageChild(msg_cancel);
  post_key(XtWidgetHwnd(XmMessageBoxGetChild(msg, XmDIALOG_OK_BUTTON)), VK_ESCAPE);
  CHECK(XmDialogCancelButton(msg) == nullptr);
  XtManageChild(msg_cancel);
  XtSetSensitive(msg_cancel, 0);
  CHECK(XmDialogCancelButton(msg) == nullptr);
  post_key(XtWidgetHwnd(XmMessageBoxGetChild(msg, XmDIALOG_OK_BUTTON)), VK_ESCAPE);
  CHECK_EVENTS();
  CHECK(shown(msg));
  XtDestroyWidget(XtParent(msg));

  Widget sel = XmCreateSelectionDialog(board, "escSel", nullptr, 0);
  XtAddCallback(sel, XmNcancelCallback, esc_record, const_cast<char *>("sel-cancel"));
  XtManageChild(sel);
  pump_idle(100);
  post_key(XtWidgetHwnd(XmSelectionBoxGetChild(sel, XmDIALOG_LIST)), VK_ESCAPE);
  CHECK_EVENTS("sel-cancel:" + std::to_string(XmCR_CANCEL));
  CHECK(!shown(sel));
  XtDestroyWidget(XtParent(sel));

  // A form dialog: its cancelButton, pressed from a field of an inner form.
  Widget form = XmCreateFormDialog(board, "escForm", nullptr, 0);
  Widget inner = XtVaCreateManagedWidget("inner", xmFormWidgetClass, form, 0);
  Widget field = XtVaCreateManagedWidget("field", xmTextFieldWidgetClass, inner, 0);
  Widget cancel = XtVaCreateManagedWidget("cancel", xmPushButtonWidgetClass, form, XmNtopAttachment,
                                          XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)inner, 0);
  XtAddCallback(cancel, XmNactivateCallback, esc_record, const_cast<char *>("form-cancel"));
  XtManageChild(form);
  pump_idle(100);
  post_key(XtWidgetHwnd(field), VK_ESCAPE);
  CHECK_EVENTS(); // no cancelButton yet
  XtVaSetValues(form, XmNcancelButton, (XtArgVal)cancel, 0);
  CHECK(XmDialogCancelButton(field) == cancel);
  post_key(XtWidgetHwnd(field), VK_ESCAPE);
  CHECK_EVENTS("form-cancel:" + std::to_string(XmCR_ACTIVATE));
  // Another key, and Esc outside the dialog, press nothing.
  post_key(XtWidgetHwnd(field), VK_RETURN);
  CHECK(XmDialogCancelButton(board) == nullptr);
  XtDestroyWidget(XtParent(form));
  CHECK_EVENTS();
}

// The real open dialog left by Esc posted to the control that has the focus.
bool esc_dialog_found;
void CALLBACK escape_open_dialog(HWND, UINT, UINT_PTR id, DWORD) {
  if (++smoke_ticks > 200) {
    KillTimer(nullptr, id);
    return;
  }
  HWND dialog = FindWindowA("#32770", "Open with Esc");
  HWND focus = dialog ? GetFocus() : nullptr;
  if (!focus)
    return;
  KillTimer(nullptr, id);
  esc_dialog_found = true;
  PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 1);
  PostMessageA(focus, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0000001u));
}

void check_real_open_dialog_escape() {
  Widget fsb = XmCreateFileSelectionDialog(board, "escOpen", nullptr, 0);
  XtVaSetValues(fsb, XmNdialogType, (XtArgVal)0, 0);
  XtVaSetValues(XtParent(fsb), XtNtitle, "Open with Esc", 0);
  file_seen seen;
  XtAddCallback(fsb, XmNcancelCallback, record_file, &seen);
  smoke_ticks = 0;
  SetTimer(nullptr, 0, 200, escape_open_dialog);
  XtPopup(XtParent(fsb), 0);
  CHECK(esc_dialog_found);
  CHECK(seen.reason == XmCR_CANCEL);
  XtDestroyWidget(XtParent(fsb));
}

// --- Font selection box through the hook -----------------------------------------------

struct font_answer {
  DWORD size = 0, flags = 0;
  std::string initial_face;
  LONG initial_height = 0;
  BOOL chosen = TRUE;
  LOGFONTA result = {};
};

BOOL font_hook(int kind, void *record, DWORD *error, void *closure) {
  font_answer *a = static_cast<font_answer *>(closure);
  CHOOSEFONTA *cf = static_cast<CHOOSEFONTA *>(record);
  CHECK(kind == XtFontDialog);
  a->size = cf->lStructSize;
  a->flags = cf->Flags;
  a->initial_face = cf->lpLogFont ? cf->lpLogFont->lfFaceName : "";
  a->initial_height = cf->lpLogFont ? cf->lpLogFont->lfHeight : 0;
  *error = 0;
  if (a->chosen && cf->lpLogFont)
    *cf->lpLogFont = a->result;
  return a->chosen;
}

void record_font(Widget, XtPointer closure, XtPointer call_data) {
  const XqmFontSelectionCallbackStruct *cbs = static_cast<const XqmFontSelectionCallbackStruct *>(call_data);
  note(std::string(static_cast<const char *>(closure)) + ":" + std::to_string(cbs->reason) + ":" +
       (cbs->value ? cbs->value : "none"));
}

LOGFONTA logfont(const char *face, LONG height, LONG weight, BYTE italic, BYTE pitch, LONG width, BYTE charset) {
  LOGFONTA f = {};
  std::strncpy(f.lfFaceName, face, sizeof f.lfFaceName - 1);
  f.lfHeight = height;
  f.lfWeight = weight;
  f.lfItalic = italic;
  f.lfPitchAndFamily = pitch;
  f.lfWidth = width;
  f.lfCharSet = charset;
  return f;
}

void check_font_selection() {
  // The name of a chosen font.
  const struct {
    LOGFONTA font;
    int ppi;
    const char *name;
  } names[] = {
      {logfont("Arial", -16, FW_BOLD, 1, VARIABLE_PITCH | FF_SWISS, 0, ANSI_CHARSET), 96, "Arial-bold-i-12-p-:-ansi"},
      {logfont("Courier New", -20, FW_NORMAL, 0, FIXED_PITCH, 8, SHIFTJIS_CHARSET), 120, "Courier New-normal-r-12-m-8-shiftjis"},
      {logfont("", -13, 500, 0, DEFAULT_PITCH, 0, 77), 96, ":-:-r-9-:-:-:"},
      {logfont("Symbol", -24, FW_BOLD, 0, VARIABLE_PITCH, 0, SYMBOL_CHARSET), 96, "Symbol-bold-r-18-p-:-symbol"},
      {logfont("Terminal", -12, FW_NORMAL, 0, FIXED_PITCH, 0, OEM_CHARSET), 96, "Terminal-normal-r-9-m-:-oem"},
  };
  for (const auto &n : names) {
    const std::string got = XqmFontNameOfLogFont(n.font, n.ppi);
    CHECK(got == n.name);
    if (got != n.name)
      dprintf(report_fd, "font name %s, expected %s\n", got.c_str(), n.name);
  }

  Widget fs = XqmCreateFontSelectionDialog(board, "fonts", nullptr, 0);
  CHECK(fs && XtWidgetHwnd(fs) == nullptr && std::strcmp(XtParent(fs)->name, "fonts_popup") == 0);
  XtAddCallback(fs, XmNokCallback, record_font, const_cast<char *>("ok"));
  XtAddCallback(fs, XmNcancelCallback, record_font, const_cast<char *>("cancel"));
  font_answer a;
  HDC screen = GetDC(nullptr);
  const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  a.result = logfont("Arial", -12 * ppi / 72, FW_BOLD, 1, VARIABLE_PITCH | FF_SWISS, 0, ANSI_CHARSET);
  XtSetCommonDialogHook(font_hook, &a);
  XtPopup(XtParent(fs), 0);
  CHECK(a.size == sizeof(CHOOSEFONTA));
  CHECK(a.flags == (CF_SCREENFONTS | CF_FORCEFONTEXIST));
  CHECK_EVENTS("ok:14:Arial-bold-i-12-p-:-ansi");
  XtPopdown(XtParent(fs));
  // A default font name starts the dialog on that font.
  XtVaSetValues(fs, XmNdefaultFontName, "Arial-normal-r-10-p-:-ansi", 0);
  char *stored = nullptr;
  XtVaGetValues(fs, XmNdefaultFontName, &stored, 0);
  CHECK(stored && std::strcmp(stored, "Arial-normal-r-10-p-:-ansi") == 0);
  std::free(stored);
  a.chosen = FALSE;
  XtPopup(XtParent(fs), 0);
  CHECK(a.flags == (CF_SCREENFONTS | CF_FORCEFONTEXIST | CF_INITTOLOGFONTSTRUCT));
  CHECK(a.initial_face == "Arial");
  CHECK(a.initial_height != 0);
  CHECK_EVENTS("cancel:13:none");
  XtSetCommonDialogHook(nullptr, nullptr);
  XtDestroyWidget(XtParent(fs));
}

} // namespace

int main() {
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)40, XtNy,
                            (XtArgVal)40, XtNwidth, (XtArgVal)420, XtNheight, (XtArgVal)300, XtNtitle,
                            (XtArgVal) "Dialog boxes", 0);
  board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, shell, 0);
  XtRealizeWidget(shell);
  pump_idle(200);
  check_message_types();
  check_message_children_and_resources();
  check_selection_dialog();
  check_file_selection();
  check_font_selection();
  check_dialog_runner();
  check_real_open_dialog();
  check_escape();
  check_real_open_dialog_escape();
  for (XmString &s : items)
    XmStringFree(s);
  if (failures)
    dprintf(report_fd, "dialog box checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
