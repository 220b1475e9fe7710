// The text classes. The text field is a one-line entry over a native
// "EDIT" control; on the control's own notifications it emulates the
// modify-verify protocol (the program sees each typed change and may
// refuse it, which undoes it with a bell). The text is a single- or
// multi-line entry over the RichEdit control chosen once per process (else
// "EDIT"), converting line ends between the program's "\n" and the
// control's CR LF pairs; a change of editMode makes the control again in
// place; a text asked to (XmTextUseViewControl) is on the toolkit's own
// view control instead, which keeps "\n" line ends. The text functions at
// the end work on both classes. The plain
// change finding and line-end conversion live in logic/xmtextlogic.
#include "xmlists.h"
#include "xmtextlines.h"
#include "xmtextlogic.h"

#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Process-wide: set while the toolkit itself replaces a text field's text.
int setting_text;
// The text control class: 0 not chosen, 1 RichEdit, 2 "EDIT".
int control_class;
const char *control_class_name = "EDIT";

const char alphabet[] = "abcdefghijklmnopqrstuvwxyz";

// Frees a text field's copy of its text, overwritten first: a field may
// hold a secret for a moment (a password field puts a star in place of
// each typed character from its modify-verify callback).
void free_text(char *text) {
  if (text) {
    volatile char *p = text;
    while (*p)
      *p++ = '\0';
  }
  std::free(text);
}

void wipe(std::string &text) {
  volatile char *p = text.data();
  for (size_t i = 0; i < text.size(); i++)
    p[i] = '\0';
}

// Sets a control's text with the setting-text flag on.
void set_control_text(HWND hwnd, const char *text) {
  const int saved = setting_text;
  setting_text = 1;
  XtSetControlText(hwnd, text ? text : "");
  setting_text = saved;
}

// Whether what the user typed comes back as UTF-8: always when the widget
// says so, else when the text it had (was) is UTF-8.
int typed_utf8(int utf8_input, const char *was) {
  return utf8_input || (was && XtTextIsUtf8(was, static_cast<int>(std::strlen(was))));
}

// The control's text as a new string (never none unless out of memory), in
// UTF-8 (utf8) or in the ANSI code page.
char *control_text(HWND hwnd, int utf8) {
  std::string shown = XtControlText(hwnd, utf8);
  char *text = static_cast<char *>(std::malloc(shown.size() + 1));
  if (text)
    std::memcpy(text, shown.c_str(), shown.size() + 1);
  wipe(shown);
  return text;
}

int caret_of(HWND hwnd) {
  DWORD start = 0, end = 0;
  SendMessageA(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end);
}

// A position of the system's control (UTF-16 units) as a byte offset into
// text, the control's text in the program's bytes, and back.
size_t units_to_bytes(HWND hwnd, const char *text, int units, int utf8) {
  const std::u16string shown = XtControlWideText(hwnd);
  if (shown.empty() || units <= 0)
    return units > 0 && text ? std::min(std::strlen(text), static_cast<size_t>(units)) : 0;
  const size_t n = std::min(shown.size(), static_cast<size_t>(units));
  std::string prefix = XtBytesOfWide(reinterpret_cast<const WCHAR *>(shown.data()), n, utf8);
  const size_t bytes = prefix.size();
  wipe(prefix);
  return bytes;
}
int bytes_to_units(const std::string &text, size_t bytes) {
  const std::u16string w = XtWideText(text.data(), static_cast<int>(std::min(bytes, text.size())), 0);
  return static_cast<int>(w.size());
}

int new_shell() { return XtGetPlatform() && XtGetPlatform()->new_shell ? 1 : 0; }
int vertical_allowance() { return new_shell() ? 2 : 8; }
DWORD control_ex_style() { return new_shell() ? WS_EX_CLIENTEDGE : 0; }

XFontStruct *font_of(XmFontListRec *list) { return list ? XmFontListGetDefaultFont(list) : nullptr; }
int line_height(XFontStruct *f) { return f ? f->ascent + f->descent : 0; }
int average_width(XFontStruct *f) { return f ? f->avg_bounds.width : 0; }

void call(Widget w, XtCallbackList list, int reason, XEvent *event) {
  XmAnyCallbackStruct cbs = {reason, event};
  XtCallCallbackList(w, list, &cbs);
}

// What both classes do first with a message: Enter (CR or LF) with an
// activate callback calls it and is consumed (1), another character is left
// to the control (0); a notification from the control gives its code (-1);
// anything else is not consumed (0).
int text_message(Widget w, XtCallbackList activate, XEvent *event, HWND hwnd, int *code) {
  const XtWin32Message &m = event->xany.msg;
  if (m.message == WM_CHAR) {
    if ((m.wParam == 13 || m.wParam == 10) && activate) {
      call(w, activate, XmCR_ACTIVATE, event);
      return 1;
    }
    return 0;
  }
  if (m.message != WM_COMMAND || reinterpret_cast<HWND>(m.lParam) != hwnd)
    return 0;
  *code = HIWORD(m.wParam);
  return -1;
}

void warn_unsupported(Widget w, XtResourceId id) { XtFormatWarning(w, "%s: unsupported", XtResourceNameText(id)); }

// Initialization both classes share (their parts name these fields alike):
// tab group, Tab and Shift+Tab only, the initial values, an empty value and
// the text font list of the nearest shell or board.
template <class Part> int init_common(Widget w, Part *p, int selection_array_count) {
  w->tab_group = 1;
  w->traversal_keys = XM_TRAVERSE_KEY_TAB | XM_TRAVERSE_KEY_SHIFT_TAB;
  p->blink_rate = 500;
  p->columns = 20;
  p->cursor_position_visible = 1;
  p->editable = 1;
  p->margin_height = p->margin_width = 5;
  p->max_length = 32767;
  p->pending_delete = 1;
  p->selection_array_count = selection_array_count;
  p->select_threshold = 5;
  p->value = XtNewString("");
  if (!XtInheritFontLists(w, nullptr, nullptr, &p->font_list)) {
    XtReplaceFontList(&p->font_list, 0);
    std::free(p->value);
    p->value = nullptr;
    return 0;
  }
  return p->value != nullptr;
}

// --- Text field ------------------------------------------------------------------------

XmTextFieldPart *tf_part(Widget w) { return static_cast<XmTextFieldPart *>(XtFindClassPart(w, "XmTextField")); }

const XtPlainField tf_fields[] = {
    XT_FIELD(XmTextFieldPart, XmNblinkRate, blink_rate),
    XT_FIELD(XmTextFieldPart, XmNcolumns, columns),
    XT_FIELD(XmTextFieldPart, XmNcursorPositionVisible, cursor_position_visible),
    XT_FIELD(XmTextFieldPart, XmNmarginHeight, margin_height),
    XT_FIELD(XmTextFieldPart, XmNmarginWidth, margin_width),
    XT_FIELD(XmTextFieldPart, XmNmaxLength, max_length),
    XT_FIELD(XmTextFieldPart, XmNpendingDelete, pending_delete),
    XT_FIELD(XmTextFieldPart, XmNresizeWidth, resize_width),
    XT_FIELD(XmTextFieldPart, XmNselectionArray, selection_array),
    XT_FIELD(XmTextFieldPart, XmNselectionArrayCount, selection_array_count),
    XT_FIELD(XmTextFieldPart, XmNselectThreshold, select_threshold),
    XT_FIELD(XmTextFieldPart, XmNverifyBell, verify_bell),
    XT_FIELD(XmTextFieldPart, XmNcursorPosition, cursor_position),
    XT_FIELD(XmTextFieldPart, XmNeditable, editable),
};

#define TEXT_LISTS(Part)                                                                                    \
  {XmNactivateCallback, offsetof(Part, activate_callbacks)},                                                \
      {XmNfocusCallback, offsetof(Part, focus_callbacks)},                                                  \
      {XmNgainPrimaryCallback, offsetof(Part, gain_primary_callbacks)},                                     \
      {XmNlosePrimaryCallback, offsetof(Part, lose_primary_callbacks)},                                     \
      {XmNlosingFocusCallback, offsetof(Part, losing_focus_callbacks)},                                     \
      {XmNmodifyVerifyCallback, offsetof(Part, modify_verify_callbacks)},                                   \
      {XmNmotionVerifyCallback, offsetof(Part, motion_verify_callbacks)},                                   \
  {                                                                                                         \
    XmNvalueChangedCallback, offsetof(Part, value_changed_callbacks)                                        \
  }

const XmListField tf_lists[] = {TEXT_LISTS(XmTextFieldPart)};

int tf_initialize(Widget w) {
  XmTextFieldPart *p = tf_part(w);
  if (!init_common(w, p, 3))
    return 0;
  if (XmPrimitivePart *pp = XmPrimitivePartOf(w))
    pp->foreground = XtSystemPixel(w, COLOR_WINDOWTEXT);
  w->background = XtSystemPixel(w, COLOR_WINDOW);
  return 1;
}

DWORD tf_style(XmTextFieldPart *p) {
  return WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | (p->editable ? 0 : ES_READONLY);
}

// One line of the field's font with the vertical allowance, adjusted for
// the control's borders.
int tf_line_height(XmTextFieldPart *p) {
  RECT r = {0, 0, 0, line_height(font_of(p->font_list)) + vertical_allowance()};
  AdjustWindowRectEx(&r, tf_style(p), FALSE, control_ex_style());
  return r.bottom - r.top;
}

// The size realize gives a field without one: the value when it has at
// least columns characters, else columns letters of the alphabet (repeated
// past z).
void tf_measure(XmTextFieldPart *p, int *width, int *height) {
  XFontStruct *f = font_of(p->font_list);
  const int columns = std::max<int>(p->columns, 0);
  std::string text = p->value ? p->value : "";
  if (static_cast<int>(text.size()) < columns) {
    text.clear();
    while (static_cast<int>(text.size()) < columns)
      text += alphabet;
    text.resize(static_cast<size_t>(columns));
  }
  int direction = 0, ascent = 0, descent = 0;
  XCharStruct overall = {};
  if (f)
    XTextExtents(f, text.c_str(), static_cast<int>(text.size()), &direction, &ascent, &descent, &overall);
  RECT r = {0, 0, overall.width, line_height(f) + vertical_allowance()};
  AdjustWindowRectEx(&r, tf_style(p), FALSE, control_ex_style());
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

int tf_realize(Widget w) {
  XmTextFieldPart *p = tf_part(w);
  if (w->width <= 0 || w->height <= 0) {
    int width = 0, height = 0;
    tf_measure(p, &width, &height);
    if (w->width <= 0)
      w->width = width;
    if (w->height <= 0)
      w->height = height;
  }
  XFontStruct *f = font_of(p->font_list);
  if (!XtCreateMSWindowEx(w, "EDIT", tf_style(p), control_ex_style(), p->value ? p->value : "",
                          f ? f->fid : nullptr))
    return 0;
  if (p->cursor_position > 0) // set before the control was made
    SendMessageA(XtWidgetHwnd(w), EM_SETSEL, static_cast<WPARAM>(p->cursor_position), p->cursor_position);
  return 1;
}

void tf_resize(Widget w) {
  HWND hwnd = XtWidgetHwnd(w);
  if (!hwnd)
    return;
  const int height = std::min(w->height, tf_line_height(tf_part(w)));
  const int x = w->x == XT_POSITION_UNSET ? 0 : w->x, y = w->y == XT_POSITION_UNSET ? 0 : w->y;
  SetWindowPos(hwnd, nullptr, x, y + (w->height - height) / 2, w->width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

XtGeometryResult tf_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  int width = 0, height = 0;
  tf_measure(tf_part(w), &width, &height);
  return XmAnswerGeometry(width, height, proposed, preferred);
}

unsigned tf_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XmTextFieldPart *p = static_cast<XmTextFieldPart *>(part);
  if (XmSetList(w, tf_lists, part, id))
    return 1;
  HWND hwnd = XtWidgetHwnd(w);
  switch (id) {
  case XmNvalue: {
    const char *text = reinterpret_cast<const char *>(v);
    char *old = p->value;
    p->value = nullptr;
    XtReplaceString(&p->value, reinterpret_cast<XtArgVal>(text ? text : ""));
    free_text(old);
    free_text(p->previous);
    p->previous = nullptr;
    free_text(p->current);
    p->current = XtNewString(p->value);
    if (hwnd)
      set_control_text(hwnd, p->value);
    return 1;
  }
  case XmNcursorPosition:
    p->cursor_position = static_cast<int>(v);
    if (hwnd)
      SendMessageA(hwnd, EM_SETSEL, static_cast<WPARAM>(p->cursor_position), p->cursor_position);
    return 1;
  case XmNeditable:
    p->editable = static_cast<int>(v);
    w->sensitive = p->editable ? 1 : 0;
    if (hwnd)
      SendMessageA(hwnd, EM_SETREADONLY, p->editable ? FALSE : TRUE, 0);
    return 1;
  case XmNfontList:
    XtReplaceFontList(&p->font_list, v);
    XmSetWidgetFont(w, font_of(p->font_list));
    return 1;
  case XmNvalueWcs:
    return 1;
  default:
    return XtPlainSetValue(tf_fields, XtNumber(tf_fields), part, id, v);
  }
}

int tf_get_values(Widget w, void *part, XtResourceId id, XtArgVal a) {
  XmTextFieldPart *p = static_cast<XmTextFieldPart *>(part);
  if (XmGetList(tf_lists, part, id, a))
    return 1;
  switch (id) {
  case XmNvalue:
    XtStorePointer(a, XtNewString(p->value ? p->value : ""));
    return 1;
  case XmNcursorPosition:
    if (HWND hwnd = XtWidgetHwnd(w))
      p->cursor_position = caret_of(hwnd);
    XtStoreInt(a, p->cursor_position);
    return 1;
  case XmNfontList:
    XtStorePointer(a, p->font_list);
    return 1;
  case XmNvalueWcs:
    warn_unsupported(w, id);
    return 1;
  default:
    return XtPlainGetValue(tf_fields, XtNumber(tf_fields), part, id, a);
  }
}

// Modify verify of one EN_UPDATE: the change the control just took is found
// against the last text seen, offered to the callbacks and then kept,
// undone or replaced by their answer. 1 when the callbacks were called.
int tf_modify_verify(Widget w, XmTextFieldPart *p, HWND hwnd, XEvent *event) {
  const int utf8 = typed_utf8(p->utf8_input, p->current ? p->current : p->value);
  char *now = control_text(hwnd, utf8);
  if (!now)
    return 0;
  const int caret = static_cast<int>(units_to_bytes(hwnd, now, caret_of(hwnd), utf8));
  free_text(p->previous);
  p->previous = p->current ? p->current : XtNewString("");
  p->current = now;
  XmTextChange found;
  if (!XmTextFindChange(p->previous, p->current, caret, &found))
    return 0;
  char *copy = static_cast<char *>(std::malloc(found.block.size() + 1));
  if (!copy)
    return 0;
  std::memcpy(copy, found.block.data(), found.block.size());
  copy[found.block.size()] = '\0';
  XmTextBlockRec block = {copy, static_cast<int>(found.block.size()), XmFMT_8_BIT};
  const XmTextPosition insert = static_cast<XmTextPosition>(found.curr_insert);
  XmTextVerifyCallbackStruct cbs = {XmCR_MODIFYING_TEXT_VALUE,
                                    event,
                                    1,
                                    insert,
                                    insert,
                                    static_cast<XmTextPosition>(found.start),
                                    static_cast<XmTextPosition>(found.end),
                                    &block};
  XtCallCallbackList(w, p->modify_verify_callbacks, &cbs);
  XmTextChange answer;
  answer.kind = found.kind;
  answer.start = cbs.startPos;
  answer.end = cbs.endPos;
  answer.curr_insert = cbs.currInsert;
  XmTextBlock given = cbs.text;
  if (given && given->ptr && given->length > 0)
    answer.block.assign(given->ptr, static_cast<size_t>(given->length));
  free_text(copy);
  if (w->being_destroyed || !XtWidgetHwnd(w)) {
    wipe(found.block);
    wipe(answer.block);
    return 1;
  }
  XmTextOutcome outcome = XmTextVerifyOutcome(p->previous, found, cbs.doit, answer);
  wipe(found.block);
  if (!cbs.doit)
    XBell(w->app ? w->app->display : nullptr, 100);
  if (outcome.set) {
    char *text = XtNewString(outcome.text.c_str());
    if (text) {
      free_text(p->current);
      p->current = text;
      set_control_text(hwnd, text);
      const int at = bytes_to_units(outcome.text, static_cast<size_t>(outcome.caret));
      SendMessageA(hwnd, EM_SETSEL, static_cast<WPARAM>(at), at);
    }
  }
  wipe(outcome.text);
  wipe(answer.block);
  return 1;
}

int tf_event(Widget w, XEvent *event) {
  if (event->type == ConfigureNotify) {
    event->type = XtConfigureHandled;
    return 0;
  }
  HWND hwnd = XtWidgetHwnd(w);
  if (event->type != XtOtherMessage || !hwnd)
    return 0;
  XmTextFieldPart *p = tf_part(w);
  int code = 0;
  if (const int done = text_message(w, p->activate_callbacks, event, hwnd, &code); done >= 0)
    return done;
  switch (code) {
  case EN_SETFOCUS:
    if (!p->focus_callbacks)
      return 0;
    call(w, p->focus_callbacks, XmCR_FOCUS, event);
    return 1;
  case EN_KILLFOCUS: {
    if (!p->losing_focus_callbacks)
      return 0;
    char empty[1] = "";
    XmTextBlockRec block = {empty, 0, XmFMT_8_BIT};
    const int caret = caret_of(hwnd);
    XmTextVerifyCallbackStruct cbs = {XmCR_LOSING_FOCUS, event, 1, caret, caret, 0, 0, &block};
    XtCallCallbackList(w, p->losing_focus_callbacks, &cbs);
    return 1;
  }
  case EN_CHANGE: {
    if (char *text = control_text(hwnd, typed_utf8(p->utf8_input, p->value))) {
      free_text(p->value);
      p->value = text;
      // Without a verifier the last text seen follows the control, so a
      // verifier added later compares with what the field really held.
      if (!p->modify_verify_callbacks && !setting_text) {
        free_text(p->current);
        p->current = XtNewString(text);
      }
    }
    if (!p->value_changed_callbacks)
      return 0;
    call(w, p->value_changed_callbacks, XmCR_VALUE_CHANGED, event);
    return 1;
  }
  case EN_UPDATE:
    if (!p->modify_verify_callbacks || setting_text)
      return 0;
    return tf_modify_verify(w, p, hwnd, event);
  default:
    return 0;
  }
}

int text_update(Widget, int, Widget child) { return child ? 0 : 1; }

void tf_destroy(Widget w) {
  XmTextFieldPart *p = tf_part(w);
  free_text(p->value);
  free_text(p->previous);
  free_text(p->current);
  p->value = p->previous = p->current = nullptr;
  XtReplaceFontList(&p->font_list, 0);
  XmFreeLists(tf_lists, p);
}

// --- Text -----------------------------------------------------------------------------

XmTextPart *text_part(Widget w) { return static_cast<XmTextPart *>(XtFindClassPart(w, "XmText")); }

const XtPlainField text_fields[] = {
    XT_FIELD(XmTextPart, XmNautoShowCursorPosition, auto_show_cursor_position),
    XT_FIELD(XmTextPart, XmNblinkRate, blink_rate),
    XT_FIELD(XmTextPart, XmNcursorPosition, cursor_position),
    XT_FIELD(XmTextPart, XmNcursorPositionVisible, cursor_position_visible),
    XT_FIELD(XmTextPart, XmNmarginHeight, margin_height),
    XT_FIELD(XmTextPart, XmNmarginWidth, margin_width),
    XT_FIELD(XmTextPart, XmNmaxLength, max_length),
    XT_FIELD(XmTextPart, XmNpendingDelete, pending_delete),
    XT_FIELD(XmTextPart, XmNresizeHeight, resize_height),
    XT_FIELD(XmTextPart, XmNresizeWidth, resize_width),
    XT_FIELD(XmTextPart, XmNscrollLeftSide, scroll_left_side),
    XT_FIELD(XmTextPart, XmNscrollTopSide, scroll_top_side),
    XT_FIELD(XmTextPart, XmNselectionArray, selection_array),
    XT_FIELD(XmTextPart, XmNselectionArrayCount, selection_array_count),
    XT_FIELD(XmTextPart, XmNselectThreshold, select_threshold),
    XT_FIELD(XmTextPart, XmNsource, source),
    XT_FIELD(XmTextPart, XmNtopCharacter, top_character),
    XT_FIELD(XmTextPart, XmNverifyBell, verify_bell),
    XT_FIELD(XmTextPart, XmNwordWrap, word_wrap),
    XT_FIELD(XmTextPart, XmNcolumns, columns),
    XT_FIELD(XmTextPart, XmNrows, rows),
    XT_FIELD(XmTextPart, XmNeditable, editable),
    XT_FIELD(XmTextPart, XmNeditMode, edit_mode),
    XT_FIELD(XmTextPart, XmNscrollHorizontal, scroll_horizontal),
    XT_FIELD(XmTextPart, XmNscrollVertical, scroll_vertical),
};

const XmListField text_lists[] = {TEXT_LISTS(XmTextPart)};

int text_initialize(Widget w) {
  XmTextPart *p = text_part(w);
  p->scroll_horizontal = 1;
  p->scroll_vertical = 1;
  return init_common(w, p, 4);
}

// Chooses the control class at the first realize of any text; the
// libraries stay loaded.
void choose_control_class() {
  if (control_class)
    return;
  const XtPlatform *platform = XtGetPlatform();
  if (platform && platform->platform == 2 && LoadLibraryA("riched20.dll")) {
    control_class = 1;
    control_class_name = "RichEdit20A";
  } else if (LoadLibraryA("riched32.dll")) {
    control_class = 1;
    control_class_name = "RICHEDIT";
  } else {
    control_class = 2;
    control_class_name = "EDIT";
  }
}

// Whether the text is on the toolkit's view control (multi-line only).
bool view_control(XmTextPart *p) { return p->view_control && p->edit_mode == XmMULTI_LINE_EDIT; }

// Whether the text's control is a RichEdit one.
bool rich_control(XmTextPart *p) { return control_class == 1 && !p->plain_control && !view_control(p); }

// The window class of the text's control.
const char *text_class_name(XmTextPart *p) {
  if (view_control(p))
    if (const char *name = XmTextViewClassName())
      return name;
  return rich_control(p) ? control_class_name : "EDIT";
}

// Shows the text's value in its control. A multi-line plain control does
// not report a text set so as changed (RichEdit does): its value-changed
// callbacks are called here instead, as the rich control's would be.
void show_value(Widget w, XmTextPart *p, HWND hwnd) {
  if (view_control(p)) // takes "\n" line ends as they are
    XtSetControlText(hwnd, p->value ? p->value : "");
  else
    XtSetControlText(hwnd, XmTextToControl(p->value).c_str());
  if (!rich_control(p) && p->edit_mode == XmMULTI_LINE_EDIT && p->value_changed_callbacks)
    call(w, p->value_changed_callbacks, XmCR_VALUE_CHANGED, nullptr);
}

// RichEdit reports changes and updates only when asked to; the plain
// control of a long text takes as much as the user types.
void text_control_ready(Widget w) {
  HWND hwnd = XtWidgetHwnd(w);
  if (hwnd && rich_control(text_part(w)))
    SendMessageA(hwnd, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_UPDATE);
  else if (hwnd && text_part(w)->plain_control)
    SendMessageA(hwnd, EM_SETLIMITTEXT, 0, 0);
}

const DWORD multi_line_bits = ES_MULTILINE | ES_WANTRETURN | WS_HSCROLL | WS_VSCROLL;

DWORD multi_line_style(XmTextPart *p) {
  if (p->edit_mode != XmMULTI_LINE_EDIT)
    return 0;
  return ES_MULTILINE | ES_WANTRETURN | (p->scroll_horizontal == 1 ? WS_HSCROLL : 0) |
         (p->scroll_vertical == 1 ? WS_VSCROLL : 0);
}

DWORD text_style(XmTextPart *p) {
  return WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | (p->editable ? 0 : ES_READONLY) | multi_line_style(p);
}

// A size adjusted for the control's borders and scroll bars.
void text_adjust(DWORD style, int *width, int *height) {
  RECT r = {0, 0, *width, *height};
  AdjustWindowRectEx(&r, style & ~static_cast<DWORD>(WS_HSCROLL | WS_VSCROLL), FALSE, control_ex_style());
  *width = r.right - r.left + (style & WS_VSCROLL ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  *height = r.bottom - r.top + (style & WS_HSCROLL ? GetSystemMetrics(SM_CYHSCROLL) : 0);
}

int text_realize(Widget w) {
  XmTextPart *p = text_part(w);
  choose_control_class();
  const DWORD style = text_style(p);
  XFontStruct *f = font_of(p->font_list);
  if (w->width <= 0 || w->height <= 0) {
    const int average = average_width(f);
    int width = 20 * average + average / 2, height = line_height(f) + 2;
    text_adjust(style, &width, &height);
    if (w->width <= 0)
      w->width = width;
    if (w->height <= 0)
      w->height = height;
  }
  // The control shows line ends as CR LF pairs, also for a value given
  // before the control was made.
  const std::string shown = view_control(p) ? std::string(p->value ? p->value : "") : XmTextToControl(p->value);
  if (!XtCreateMSWindowEx(w, text_class_name(p), style, control_ex_style(), shown.c_str(), f ? f->fid : nullptr))
    return 0;
  text_control_ready(w);
  return 1;
}

// Makes the control again after an editMode change, at the old one's place,
// bound to the widget like every control (so its messages still reach the
// widget); the old control is destroyed afterwards.
void text_remake(Widget w, XmTextPart *p) {
  Window old = w->window;
  if (!old || !old->hwnd)
    return;
  HWND old_hwnd = old->hwnd;
  DWORD style = static_cast<DWORD>(GetWindowLongA(old_hwnd, GWL_STYLE)) & ~multi_line_bits;
  style |= multi_line_style(p);
  DWORD ex_style = static_cast<DWORD>(GetWindowLongA(old_hwnd, GWL_EXSTYLE));
  const XtPlatform *platform = XtGetPlatform();
  if (platform && platform->platform == 2)
    ex_style &= 0x777FD;
  HFONT font = nullptr;
  if (control_class == 1) {
    XFontStruct *f = font_of(p->font_list);
    font = f ? f->fid : nullptr;
  } else {
    font = reinterpret_cast<HFONT>(SendMessageA(old_hwnd, WM_GETFONT, 0, 0));
  }
  RECT r = {};
  GetWindowRect(old_hwnd, &r);
  MapWindowPoints(nullptr, GetParent(old_hwnd), reinterpret_cast<POINT *>(&r), 2);
  const bool visible = IsWindowVisible(old_hwnd) != 0;
  const std::string shown = view_control(p) ? std::string(p->value ? p->value : "") : XmTextToControl(p->value);
  old->widget = nullptr;
  w->window = nullptr;
  if (!XtCreateMSWindowEx(w, text_class_name(p), style & ~WS_VISIBLE, ex_style,
                          shown.c_str(), font)) {
    old->widget = w; // keep the old control
    w->window = old;
    return;
  }
  text_control_ready(w);
  HWND hwnd = XtWidgetHwnd(w);
  SetWindowPos(hwnd, old_hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
  if (font)
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  XDestroyWindow(w->app ? w->app->display : nullptr, old);
  if (visible)
    ShowWindow(hwnd, SW_SHOW);
}

void text_set_scroll_style(Widget w, XmTextPart *p, DWORD bit, int on) {
  HWND hwnd = XtWidgetHwnd(w);
  if (!hwnd || p->edit_mode != XmMULTI_LINE_EDIT)
    return;
  if (view_control(p)) {
    SendMessageA(hwnd, XM_TEXTVIEW_BARS, bit, on == 1);
    return;
  }
  LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  style = on == 1 ? (style | static_cast<LONG>(bit)) : (style & ~static_cast<LONG>(bit));
  SetWindowLongA(hwnd, GWL_STYLE, style);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

unsigned text_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XmTextPart *p = static_cast<XmTextPart *>(part);
  if (XmSetList(w, text_lists, part, id))
    return 1;
  HWND hwnd = XtWidgetHwnd(w);
  XFontStruct *f = font_of(p->font_list);
  switch (id) {
  case XmNvalue: {
    const char *text = reinterpret_cast<const char *>(v);
    XtReplaceString(&p->value, reinterpret_cast<XtArgVal>(text ? text : ""));
    if (hwnd)
      show_value(w, p, hwnd);
    return 1;
  }
  case XmNcolumns:
    p->columns = static_cast<int16_t>(v);
    XtRequestSize(w, p->columns * average_width(f), -1);
    return 1;
  case XmNrows:
    p->rows = static_cast<int16_t>(v);
    XtRequestSize(w, -1, p->rows * line_height(f));
    return 1;
  case XmNeditable:
    p->editable = static_cast<int>(v);
    if (hwnd)
      SendMessageA(hwnd, EM_SETREADONLY, p->editable ? FALSE : TRUE, 0);
    return 1;
  case XmNcursorPosition:
    // The view control's caret is the insertion point (its positions are
    // the value's).
    p->cursor_position = static_cast<int>(v);
    if (hwnd && view_control(p))
      SendMessageA(hwnd, EM_SETSEL, static_cast<WPARAM>(std::max(p->cursor_position, 0)),
                   std::max(p->cursor_position, 0));
    return 1;
  case XmNeditMode: {
    const int old = p->edit_mode;
    p->edit_mode = static_cast<int>(v);
    if (old != p->edit_mode && hwnd)
      text_remake(w, p);
    return 1;
  }
  case XmNscrollHorizontal:
    p->scroll_horizontal = static_cast<int>(v);
    text_set_scroll_style(w, p, WS_HSCROLL, p->scroll_horizontal);
    return 1;
  case XmNscrollVertical:
    p->scroll_vertical = static_cast<int>(v);
    text_set_scroll_style(w, p, WS_VSCROLL, p->scroll_vertical);
    return 1;
  case XmNfontList:
    XtReplaceFontList(&p->font_list, v);
    XmSetWidgetFont(w, font_of(p->font_list));
    return 1;
  case XmNvalueWcs:
    warn_unsupported(w, id);
    return 1;
  default:
    return XtPlainSetValue(text_fields, XtNumber(text_fields), part, id, v);
  }
}

int text_get_values(Widget w, void *part, XtResourceId id, XtArgVal a) {
  XmTextPart *p = static_cast<XmTextPart *>(part);
  if (XmGetList(text_lists, part, id, a))
    return 1;
  switch (id) {
  case XmNcursorPosition:
    if (HWND hwnd = XtWidgetHwnd(w); hwnd && view_control(p))
      p->cursor_position = caret_of(hwnd);
    XtStoreInt(a, p->cursor_position);
    return 1;
  case XmNvalue:
    if (HWND hwnd = XtWidgetHwnd(w)) {
      if (char *text = control_text(hwnd, typed_utf8(p->utf8_input, p->value))) {
        XmTextFromControl(text);
        std::free(p->value);
        p->value = text;
      }
    }
    XtStorePointer(a, XtNewString(p->value ? p->value : ""));
    return 1;
  case XmNfontList:
    XtStorePointer(a, p->font_list);
    return 1;
  case XmNvalueWcs:
    warn_unsupported(w, id);
    return 1;
  default:
    return XtPlainGetValue(text_fields, XtNumber(text_fields), part, id, a);
  }
}

XtGeometryResult text_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  XmTextPart *p = text_part(w);
  XFontStruct *f = font_of(p->font_list);
  const int lh = std::max(line_height(f), 1), average = std::max(average_width(f), 1);
  int rows = 1;
  if (p->edit_mode == XmMULTI_LINE_EDIT)
    rows = p->rows > 0 ? p->rows : w->height > 0 ? std::max(w->height / lh, 1) : 1;
  const int columns = p->columns > 0 ? p->columns : w->width > 0 ? w->width / average : 20;
  int width = columns * average + average / 2, height = rows * lh + 2;
  HWND hwnd = XtWidgetHwnd(w);
  // (The view control holds its bars inside: its window style has none.)
  text_adjust(hwnd && !view_control(p) ? static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) : text_style(p), &width,
              &height);
  return XmAnswerGeometry(width, height, proposed, preferred);
}

int text_event(Widget w, XEvent *event) {
  HWND hwnd = XtWidgetHwnd(w);
  if (event->type != XtOtherMessage || !hwnd)
    return 0;
  XmTextPart *p = text_part(w);
  int code = 0;
  if (const int done = text_message(w, p->activate_callbacks, event, hwnd, &code); done >= 0)
    return done;
  XtCallbackList list = nullptr;
  int reason = 0;
  switch (code) {
  case EN_CHANGE:
    list = p->value_changed_callbacks;
    reason = XmCR_VALUE_CHANGED;
    break;
  case EN_SETFOCUS:
    list = p->focus_callbacks;
    reason = XmCR_FOCUS;
    break;
  case EN_UPDATE:
    if (p->modify_verify_callbacks)
      XtCallCallbackList(w, p->modify_verify_callbacks, nullptr);
    return p->modify_verify_callbacks ? 1 : 0;
  case EN_KILLFOCUS:
    if (p->losing_focus_callbacks)
      XtCallCallbackList(w, p->losing_focus_callbacks, nullptr);
    return p->losing_focus_callbacks ? 1 : 0;
  default:
    return 0;
  }
  if (!list)
    return 0;
  call(w, list, reason, event);
  return 1;
}

void text_destroy(Widget w) {
  XmTextPart *p = text_part(w);
  std::free(p->value);
  p->value = nullptr;
  XtReplaceFontList(&p->font_list, 0);
  XmFreeLists(text_lists, p);
}

_WidgetClassRec text_field_class = {"XmTextField", xmPrimitiveWidgetClass, nullptr, sizeof(XmTextFieldPart),
                                    tf_initialize, tf_destroy, tf_set_values, tf_get_values, nullptr, tf_realize,
                                    tf_event, tf_resize, tf_query_geometry, nullptr, text_update};

_WidgetClassRec text_class = {"XmText", xmPrimitiveWidgetClass, nullptr, sizeof(XmTextPart), text_initialize,
                              text_destroy, text_set_values, text_get_values, nullptr, text_realize, text_event,
                              nullptr, text_query_geometry, nullptr, text_update};

} // namespace

WidgetClass xmTextFieldWidgetClass = &text_field_class;
WidgetClass xmTextWidgetClass = &text_class;

XmTextFieldPart *XmTextFieldPartOf(Widget w) { return w ? tf_part(w) : nullptr; }
XmTextPart *XmTextPartOf(Widget w) { return w ? text_part(w) : nullptr; }

Widget XmCreateTextField(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmTextFieldWidgetClass, parent, args, n);
}

Widget XmCreateText(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmTextWidgetClass, parent, args, n);
}

int XmTextControlClass(const char **name) {
  if (name)
    *name = control_class_name;
  return control_class;
}

int XmTextSettingText(void) { return setting_text; }

int XmTextUsePlainControl(Widget w) {
  XmTextPart *p = w ? XmTextPartOf(w) : nullptr;
  if (!p)
    return 0;
  HWND old = XtWidgetHwnd(w);
  const bool remake = !p->plain_control && old && control_class == 1;
  p->plain_control = 1;
  if (remake) {
    text_remake(w, p); // made already (its parent had a window): made again, plain
    if (XtWidgetHwnd(w) == old) {
      p->plain_control = 0; // the rich control stays
      return 0;
    }
  }
  return 1;
}

int XmTextUseViewControl(Widget w) {
  XmTextPart *p = w ? XmTextPartOf(w) : nullptr;
  if (!p || p->edit_mode != XmMULTI_LINE_EDIT || !XmTextViewClassName())
    return 0;
  if (p->view_control)
    return 1;
  p->view_control = 1;
  HWND old = XtWidgetHwnd(w);
  if (old) {
    text_remake(w, p); // made already (its parent had a window): made again
    if (XtWidgetHwnd(w) == old) {
      p->view_control = 0; // the old control stays
      return 0;
    }
  }
  return 1;
}

void XtRequestSize(Widget w, int width, int height) {
  if (!(w->pending_geometry & (CWWidth | CWHeight | CWBorderWidth))) {
    w->previous_width = w->width;
    w->previous_height = w->height;
  }
  if (width >= 0) {
    w->width = width;
    w->pending_geometry |= CWWidth;
  }
  if (height >= 0) {
    w->height = height;
    w->pending_geometry |= CWHeight;
  }
  for (Cardinal i = 0; i < w->entry_count; i++)
    if (w->table[i].widget_class == coreWidgetClass)
      w->table[i].changed |= 1;
}

// --- Text functions --------------------------------------------------------------------

XmTextPosition XmTextGetLastPosition(Widget w) {
  if (!w)
    return 0;
  if (HWND hwnd = XtWidgetHwnd(w))
    return static_cast<XmTextPosition>(GetWindowTextLengthA(hwnd));
  const char *value = nullptr;
  if (XmTextPart *p = XmTextPartOf(w))
    value = p->value;
  else if (XmTextFieldPart *fp = XmTextFieldPartOf(w))
    value = fp->value;
  return value ? static_cast<XmTextPosition>(std::strlen(value)) : 0;
}

void XmTextSetUtf8Input(Widget w, int on) {
  if (XmTextPart *p = XmTextPartOf(w))
    p->utf8_input = on ? 1 : 0;
  else if (XmTextFieldPart *fp = XmTextFieldPartOf(w))
    fp->utf8_input = on ? 1 : 0;
}

char *XmTextGetString(Widget w) {
  char *text = nullptr;
  if (w)
    XtVaGetValues(w, XmNvalue, &text, 0);
  return text;
}

void XmTextSetString(Widget w, const char *text) {
  if (w)
    XtVaSetValues(w, XmNvalue, reinterpret_cast<XtArgVal>(text), 0);
}

void XmTextInsert(Widget w, XmTextPosition position, const char *text) {
  XmTextPart *p = XmTextPartOf(w);
  if (!p || !text)
    return;
  std::string value = p->value ? p->value : "";
  // A position past the end appends; one below the front inserts there.
  const size_t at = position < 0 ? 0 : std::min(static_cast<size_t>(position), value.size());
  value.insert(at, text);
  char *copy = XtNewString(value.c_str());
  if (!copy)
    return;
  std::free(p->value);
  p->value = copy;
  if (HWND hwnd = XtWidgetHwnd(w))
    show_value(w, p, hwnd);
}

void XmTextSetInsertionPosition(Widget w, XmTextPosition position) {
  if (w)
    XtVaSetValues(w, XmNcursorPosition, static_cast<XtArgVal>(position), 0);
}

void XmTextSetCursorPosition(Widget w, XmTextPosition position) { XmTextSetInsertionPosition(w, position); }

// The view control scrolls to the position; the system's controls show
// their caret themselves.
void XmTextShowPosition(Widget w, XmTextPosition position) {
  XmTextPart *p = XmTextPartOf(w);
  HWND hwnd = XtWidgetHwnd(w);
  if (p && hwnd && view_control(p))
    SendMessageA(hwnd, XM_TEXTVIEW_SHOW, static_cast<WPARAM>(std::max<XmTextPosition>(position, 0)), 0);
}

int XmTextFindString(Widget w, XmTextPosition start, const char *string, int direction, XmTextPosition *position) {
  char *value = XmTextGetString(w);
  if (!value)
    return 0;
  const long at = XmTextFind(value, std::strlen(value), string, static_cast<size_t>(std::max<XmTextPosition>(start, 0)),
                             direction != XmTEXT_BACKWARD, true);
  XtFree(value);
  if (at < 0)
    return 0;
  if (position)
    *position = static_cast<XmTextPosition>(at);
  return 1;
}

static int send_to_control(Widget w, UINT message) {
  if (HWND hwnd = XtWidgetHwnd(w))
    SendMessageA(hwnd, message, 0, 0);
  return 1;
}

int XmTextCopy(Widget w, Time) { return send_to_control(w, WM_COPY); }
int XmTextCut(Widget w, Time) { return send_to_control(w, WM_CUT); }
int XmTextPaste(Widget w) { return send_to_control(w, WM_PASTE); }

int XmTextGetSelectionPosition(Widget w, XmTextPosition *first, XmTextPosition *last) {
  DWORD start = 0, end = 0;
  HWND hwnd = XtWidgetHwnd(w);
  if (hwnd)
    SendMessageA(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (first)
    *first = static_cast<XmTextPosition>(start);
  if (last)
    *last = static_cast<XmTextPosition>(end);
  return hwnd ? 1 : 0;
}

void XmTextSetSelection(Widget w, XmTextPosition first, XmTextPosition last, Time) {
  if (HWND hwnd = XtWidgetHwnd(w))
    SendMessageA(hwnd, EM_SETSEL, static_cast<WPARAM>(first), last);
}
