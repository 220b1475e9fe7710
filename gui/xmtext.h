// The text classes: the one-line text field over a native "EDIT" control
// with the toolkit's modify-verify protocol emulated on the control's
// notifications, and the single- or multi-line text over RichEdit (else
// "EDIT") with line ends converted between "\n" and CR LF, or, for a long
// multi-line text, over the toolkit's own text view control
// (xmtextview.cpp); and the text functions both classes share. Included by
// Xt.h.
#ifndef GUI_XMTEXT_H
#define GUI_XMTEXT_H

typedef int XmTextPosition; // a character position (32-bit)

extern WidgetClass xmTextFieldWidgetClass;
extern WidgetClass xmTextWidgetClass;

enum { XmSINGLE_LINE_EDIT = 0, XmMULTI_LINE_EDIT = 1 };
enum { XmFMT_8_BIT = 0 };

struct XmTextBlockRec {
  char *ptr;
  int length;
  int format; // always 0
};
typedef XmTextBlockRec *XmTextBlock;

// Call data of modifyVerifyCallback and losingFocusCallback of the text
// field; the callback sets doit to 0 to refuse a change.
struct XmTextVerifyCallbackStruct {
  int reason;
  XEvent *event;
  int doit;
  XmTextPosition currInsert, newInsert;
  XmTextPosition startPos, endPos;
  XmTextBlock text;
};

struct XmTextFieldPart {
  int blink_rate;
  int16_t columns;
  int cursor_position;
  int cursor_position_visible;
  int editable;
  XmFontListRec *font_list;
  int margin_height, margin_width;
  int max_length;
  int pending_delete;
  int resize_width;
  XtArgVal selection_array;
  int selection_array_count;
  int select_threshold;
  char *value;
  int verify_bell;
  XtCallbackList activate_callbacks, focus_callbacks, gain_primary_callbacks, lose_primary_callbacks,
      losing_focus_callbacks, modify_verify_callbacks, motion_verify_callbacks, value_changed_callbacks;
  char *previous; // the modify-verify copies
  char *current;
  int utf8_input; // typed text comes back as UTF-8 (XmTextSetUtf8Input)
};

struct XmTextPart {
  int auto_show_cursor_position;
  int blink_rate;
  int16_t columns;
  int cursor_position;
  int cursor_position_visible;
  int editable;
  int edit_mode;
  XmFontListRec *font_list;
  int margin_height, margin_width;
  int max_length;
  int pending_delete;
  int resize_height, resize_width;
  int16_t rows;
  int scroll_horizontal;
  int scroll_left_side;
  int scroll_top_side;
  int scroll_vertical;
  XtArgVal selection_array;
  int selection_array_count;
  int select_threshold;
  XtArgVal source;
  int top_character;
  char *value;
  int verify_bell;
  int word_wrap;
  int plain_control; // the plain "EDIT" control whatever the process's class (XmTextUsePlainControl)
  int view_control;  // the toolkit's own text view control (XmTextUseViewControl)
  int utf8_input;    // typed text comes back as UTF-8 (XmTextSetUtf8Input)
  XtCallbackList activate_callbacks, focus_callbacks, gain_primary_callbacks, lose_primary_callbacks,
      losing_focus_callbacks, modify_verify_callbacks, motion_verify_callbacks, value_changed_callbacks;
};

XmTextFieldPart *XmTextFieldPartOf(Widget w);
XmTextPart *XmTextPartOf(Widget w);

Widget XmCreateTextField(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateText(Widget parent, const char *name, ArgList args, Cardinal n);

// Functions of both text classes (no widget: nothing happens).
XmTextPosition XmTextGetLastPosition(Widget w);
char *XmTextGetString(Widget w); // a new copy; free with XtFree
void XmTextSetString(Widget w, const char *text);
void XmTextInsert(Widget w, XmTextPosition position, const char *text);
void XmTextSetInsertionPosition(Widget w, XmTextPosition position);
void XmTextSetCursorPosition(Widget w, XmTextPosition position);
void XmTextShowPosition(Widget w, XmTextPosition position);
int XmTextCopy(Widget w, Time time);
int XmTextCut(Widget w, Time time);
int XmTextPaste(Widget w);
int XmTextGetSelectionPosition(Widget w, XmTextPosition *first, XmTextPosition *last);
void XmTextSetSelection(Widget w, XmTextPosition first, XmTextPosition last, Time time);

// The control class texts use in this process: 0 not chosen yet, 1
// RichEdit, 2 plain "EDIT"; name, when given, gets the class name.
int XmTextControlClass(const char **name);
// A text of many lines (a long report) on the plain "EDIT" control, with no
// limit on what the user may type into it: the plain control takes a text
// in time growing with its length, the rich one (its paragraphs made one
// by one) in time growing faster than the square of its lines. A text
// that has its control already gets the plain one in its place. 0 for a
// widget that is no XmText.
int XmTextUsePlainControl(Widget w);
// What the user types into a text or text field comes back as UTF-8 (on
// 1), as the program's UTF-8 data wants, or, when off (the default), in the
// encoding of the text it was given: UTF-8 for a UTF-8 value, else the ANSI
// code page (UTF-8 all the same when the typed text holds a character that
// code page lacks).
void XmTextSetUtf8Input(Widget w, int on);
// 1 while the toolkit itself replaces a text field's text.
int XmTextSettingText(void);

// The toolkit's own text view control for a multi-line text of many lines
// (a long report): the text kept as lines, only the lines in sight laid
// out and drawn, so that a text is shown in time growing with its length.
// It scrolls, selects, copies, finds (Ctrl+F, F3) and takes what the user
// types unless the text is not editable. A text that has its control
// already gets this one in its place. 0 for a widget that is no XmText or
// a single-line one.
int XmTextUseViewControl(Widget w);
// The view control's window class (registered at the first call); none
// when it cannot be registered.
const char *XmTextViewClassName(void);

// Messages of the view control besides the edit control's: show a
// position (wParam) scrolling as little as needed; find a text from the
// selection on (lParam: an XmTextViewFind), select it and scroll it into
// sight, returning its position or -1.
// XM_TEXTVIEW_BARS shows (lParam 1) or removes (0) the bar wParam names
// (WS_VSCROLL or WS_HSCROLL): the control's bars are its own children.
enum { XM_TEXTVIEW_SHOW = WM_USER + 0x7e0, XM_TEXTVIEW_FIND = WM_USER + 0x7e1, XM_TEXTVIEW_BARS = WM_USER + 0x7e2 };
struct XmTextViewFind {
  const char *what;
  int forward;    // 1 after the selection, 0 before it
  int match_case; // 0: ASCII letters of either case match
};

enum { XmTEXT_FORWARD = 0, XmTEXT_BACKWARD = 1 };
// Finds string in the text from start on (backward: before start); 1 with
// its position in *position, 0 when it is not there.
int XmTextFindString(Widget w, XmTextPosition start, const char *string, int direction, XmTextPosition *position);

#endif
