// The toolkit's dialog boxes: the selection box (also the prompt and
// multi-selection dialogs), the message box in seven dialog types, the file
// selection box (the Win32 open or save dialog, run when its dialog shell
// pops up) and the font selection box (the Win32 font dialog, answering an
// X-style font name); their creation functions, children and callback data;
// and the hook through which the common dialogs run. Included by Xt.h.
#ifndef GUI_XMDIALOGS_H
#define GUI_XMDIALOGS_H

#include <commdlg.h>

#include <string>

extern WidgetClass xmSelectionBoxWidgetClass;
extern WidgetClass xmMultiSelectionBoxWidgetClass;
extern WidgetClass xmMessageBoxWidgetClass;
extern WidgetClass xmFileSelectionBoxWidgetClass;
extern WidgetClass xqmFontSelectionWidgetClass;

// Dialog types (resource dialogType).
enum {
  XmDIALOG_ERROR = 9,
  XmDIALOG_INFORMATION = 10,
  XmDIALOG_MESSAGE = 11,
  XmDIALOG_QUESTION = 12,
  XmDIALOG_TEMPLATE = 13,
  XmDIALOG_WARNING = 14,
  XmDIALOG_WORKING = 15,
  XmDIALOG_SELECTION = 17,
  XmDIALOG_FILE_SELECTION = 19
};

// Child codes of the ...GetChild functions.
enum {
  XmDIALOG_NONE = 0,
  XmDIALOG_CANCEL_BUTTON = 6,
  XmDIALOG_OK_BUTTON = 7,
  XmDIALOG_HELP_BUTTON = 8,
  XmDIALOG_LIST = 20,
  XmDIALOG_LIST_LABEL = 21,
  XmDIALOG_SELECTION_LABEL = 22,
  XmDIALOG_SEPARATOR = 23,
  XmDIALOG_TEXT = 24,
  XmDIALOG_APPLY_BUTTON = 25,
  XmDIALOG_DEFAULT_BUTTON = 26,
  XmDIALOG_MESSAGE_LABEL = 27,
  XmDIALOG_SYMBOL_LABEL = 28,
  XmDIALOG_DIR_LIST = 29,
  XmDIALOG_DIR_LIST_LABEL = 30,
  XmDIALOG_FILTER_LABEL = 31,
  XmDIALOG_FILTER_TEXT = 32
};

enum { XmDIALOG_MODELESS = 1, XmDIALOG_FULL_APPLICATION_MODAL = 2 };

struct XmSelectionBoxPart {
  Widget ok_button, apply_button, cancel_button, help_button, separator, text, selection_label, list,
      list_label;
  unsigned char child_placement;
  unsigned char dialog_type;
  int minimize_buttons;
  int must_match;
  XtCallbackList apply_callbacks, cancel_callbacks, no_match_callbacks, ok_callbacks;
  unsigned char popdown_on_answer; // a dialog's: OK and Cancel pop it down (autoUnmanage)
  unsigned char list_changed;      // list resources set, applied when the box recomputes
};

struct XmSelectionBoxCallbackStruct {
  int reason;
  XEvent *event;
  XmString value;
  int length;
};

struct XmMessageBoxPart {
  Widget ok_button, cancel_button, help_button, separator, symbol_label, message_label;
  unsigned char default_button_type;
  unsigned char dialog_type;
  int minimize_buttons;
  Pixmap symbol_pixmap;
  XtCallbackList cancel_callbacks, ok_callbacks;
};

struct XmFileSelectionBoxPart {
  XmString directory;
  XtArgVal directory_valid;
  XmString dir_mask;
  XtArgVal dir_search_proc;
  XmString dir_spec;
  XtArgVal file_search_proc;
  unsigned char file_type_mask;
  XtArgVal list_updated;
  XmString no_match_string;
  XmString pattern;
  XmString *filters; // own: 2 x filter_count (description, pattern)
  XmString *pending_filters; // the caller's array, not owned
  int filter_count;
  int pending_filter_count;
  int filter_default; // 1-based
  XtArgVal qualify_search_data_proc;
  unsigned char dialog_type; // nonzero: save
  Widget dir_list, dir_list_label, filter_label, filter_text; // never made
  unsigned pending; // which of filterItems and filterItemCount were set
};

struct XmFileSelectionBoxCallbackStruct {
  int reason;
  XEvent *event;
  XmString value;
  int length;
  XmString mask;
  int mask_length;
  XmString dir;
  int dir_length;
  XmString pattern;
  int pattern_length;
};

struct XqmFontSelectionPart {
  XtArgVal drawable;
  XtArgVal printer_only;
  char *default_font_name;
  XtCallbackList ok_callbacks, cancel_callbacks;
};

struct XqmFontSelectionCallbackStruct {
  int reason;
  XEvent *event;
  char *value; // the font name (valid during the call), none after Cancel
};

XmSelectionBoxPart *XmSelectionBoxPartOf(Widget w);
XmMessageBoxPart *XmMessageBoxPartOf(Widget w);
XmFileSelectionBoxPart *XmFileSelectionBoxPartOf(Widget w);
XqmFontSelectionPart *XqmFontSelectionPartOf(Widget w);

Widget XmCreateSelectionBox(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateSelectionDialog(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateMultiSelectionDialog(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreatePromptDialog(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmSelectionBoxGetChild(Widget box, int code);

Widget XmCreateMessageBox(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateMessageDialogOfType(Widget parent, const char *name, ArgList args, Cardinal n, int type);
Widget XmCreateErrorDialog(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateInformationDialog(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateMessageDialog(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateQuestionDialog(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateTemplateDialog(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateWarningDialog(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateWorkingDialog(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmMessageBoxGetChild(Widget box, int code);

Widget XmCreateFileSelectionBox(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateFileSelectionDialog(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmFileSelectionBoxGetChild(Widget box, int code);

Widget XqmCreateFontSelection(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XqmCreateFontSelectionDialog(Widget parent, const char *name, ArgList args, Cardinal n);

// The X-style name of a logical font as the font dialog answers it:
// "face-weight-slant-points-pitch-width-charset" (see xmfilesel.cpp);
// pixels_per_inch is the display's vertical resolution.
std::string XqmFontNameOfLogFont(const LOGFONTA &font, int pixels_per_inch);

// --- Common dialogs ----------------------------------------------------------

// The Win32 common dialogs the toolkit runs, with the record each takes.
enum XtCommonDialogKind {
  XtOpenFileDialog = 1,  // OPENFILENAMEA, GetOpenFileNameA
  XtSaveFileDialog = 2,  // OPENFILENAMEA, GetSaveFileNameA
  XtFontDialog = 3,      // CHOOSEFONTA, ChooseFontA
  XtColorDialog = 4,     // CHOOSECOLORA, ChooseColorA
  XtPrintDialog = 5      // PRINTDLGA, PrintDlgA
};

// A hook that answers in place of the Win32 dialog: it gets the filled
// record, may change it as the dialog would (the chosen file, font,
// colour, printer), and answers nonzero for OK, or 0 for Cancel (error 0)
// or a failure (*extended_error set to the CommDlgExtendedError code).
typedef BOOL (*XtCommonDialogHook)(int kind, void *record, DWORD *extended_error, void *closure);

// Installs a hook (none restores the Win32 dialogs); answers the previous
// one. Only tests install one: the program never does.
XtCommonDialogHook XtSetCommonDialogHook(XtCommonDialogHook hook, void *closure);

// Runs one common dialog (the hook when one is installed): nonzero when the
// user chose; else *extended_error (when given) holds 0 for Cancel or the
// failure's code.
BOOL XtRunCommonDialog(int kind, void *record, DWORD *extended_error);

#endif
