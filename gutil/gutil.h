// The shared dialog utilities of the user interface, over the widget
// toolkit: the modal message box kept per owner, the non-modal question
// and warning dialogs, the modal question with up to four buttons; texts
// for display (compound strings, the display code set), text and list
// widget helpers, a dialog's shell and title; the numeric-field check, the
// colour chooser and the clipboard inquiry. Labels and messages come from
// the common message catalogue (set 0x29). Windowed code only.
#ifndef GUTIL_GUTIL_H
#define GUTIL_GUTIL_H

#include "Xt.h"
#include "gulogic.h"
#include "internat.h"

#include <cstdarg>
#include <cstdint>

// Message ids of the common catalogue the utilities use.
enum : uint32_t {
  GU_MSG_MESSAGE = 0x2900001F,     // name, title and first text of the message dialog
  GU_MSG_OK = 0x29000055,          // OK of the message dialog and of gu_question
  GU_MSG_HELP = 0x2900002F,        // Help (the answer button of gu_question, gu_warning)
  GU_MSG_WARNING = 0x290000AB,     // title of the warning dialog
  GU_MSG_ASK_CANCEL = 0x29000006,  // Cancel of gu_ask
  GU_MSG_ASK_OK = 0x290000CE,      // OK (Yes) of gu_ask
  GU_MSG_ASK_NAME = 0x2900000A,    // name of the gu_ask dialog
  GU_MSG_ASK_FOURTH = 0x29000051   // name and label of gu_ask's fourth button (No)
};

// Answers of gu_ask and the bits of its button mask.
enum {
  GU_ASK_OK = 1,
  GU_ASK_FOURTH = 2,
  GU_ASK_CANCEL = 4,
  GU_ASK_HELP = 8,
  GU_ASK_FAILED = -1
};

// The text of an id shown when the catalogue has none.
#define GU_UNKNOWN_MESSAGE "Unknown message"
// Owners whose message dialogs are kept at once.
#define GU_MSGD_MAX 10

// --- Dialogs -------------------------------------------------------------------

// The owner's message dialog, made when it has none (an eleventh owner's
// evicts the least recently used one); none on failure. A catalogue given
// is remembered for the labels of every utility.
Widget gu_msgd_create(Widget owner, msgfile *catalogue);
// Destroys the owner's message dialog.
void gu_msgd_destroy(Widget owner);
// Owners that have a message dialog now.
int gu_msgd_count(void);

// Shows the catalogue text of id (a format; "Unknown message" when there
// is none) with the arguments in the owner's message dialog and waits until
// it is dismissed.
void gu_message(Widget owner, msgfile *catalogue, uint32_t id, ...);
// The same with the format given.
void gu_printf(Widget owner, const char *format, ...);
void gu_vmessage(Widget owner, const char *format, va_list args);

// A non-modal information dialog named name with OK (closes it) and a
// second button (Help relabelled) that calls the answer callback.
void gu_question(XtCallbackProc answer, XtPointer closure, Widget owner, const char *name, const char *title,
                 const char *format, ...);
// A non-modal warning dialog "warn" with the catalogue text of id; its
// second button calls the callback.
void gu_warning(XtCallbackProc answer, XtPointer closure, Widget owner, msgfile *catalogue, uint32_t id, ...);
// A modal question with OK, the fourth button, Cancel and Help, the mask
// making them sensitive (bits 1, 2, 4, 8): 1 OK, 2 the fourth button, 4
// Cancel or closed, -1 when the dialog could not be made.
int gu_ask(Widget owner, int mask, const char *title, const char *format, ...);

void gu_noop_text(Widget w, const char *text);
// Repaints the widget's window at once.
void gu_flush_widget(Widget w);
// 1 when w or one of its ancestors is on its way out (destroyed, or marked
// for a destroy that waits for the event loop): a window closed while one of
// its boxes waits.
int gu_widget_going(Widget w);

// --- Texts -----------------------------------------------------------------------

// A compound string of the text with the default tag; none for none.
XmString gu_xmstring(const char *text);
// Frees the string and clears the pointer.
void gu_xmstring_free(XmString *string);
// The length in bytes (0 for none).
inline size_t gu_strlen(const char *text) {
  size_t n = 0;
  while (text && text[n])
    n++;
  return n;
}
// Sets a text widget's value (converted for display).
void gu_text_set(Widget w, const char *text);
// The widget's value converted from the display code set: a new copy
// (XtFree), also stored through text when given.
char *gu_text_get(Widget w, char **text);

// --- Lists and shells ---------------------------------------------------------------

// The first selected position (from 0) of a selection box's list, or -1
// (run-time error number: 22 not a selection box, 2 none selected, 12 the
// item's text could not be read). With text given, *text gets a new copy
// of item's text.
int gu_list_selected(Widget box, XmString item, char **text);
// The selected positions of a list one by one, from the last to the first
// (from 0); -1 when none is left.
int gu_list_next_selected(Widget list);
// The widget or its nearest dialog-shell ancestor.
Widget gu_shell_of(Widget w);
// The ancestor-or-self whose parent is a dialog shell.
Widget gu_shell_child_of(Widget w);
// Sets the title of the dialog's shell; 0 for no dialog.
int gu_set_title(Widget dialog, const char *title);

// --- Others --------------------------------------------------------------------------

// Modify-verify callbacks of numeric text fields; the closure holds the
// flags (GU_NUMBER_...).
void gu_number_verify(Widget w, XtPointer flags, XtPointer call_data);
void gu_numeric_verify(Widget w, XtPointer flags, XtPointer call_data);

// The colour dialog, owned by pair[0]'s window, pair[1] insensitive while
// it runs: 0 with the chosen colour's components, 1 cancelled, 2 the
// dialog could not run. Sixteen custom colours are kept from call to call.
int gu_choose_color(Widget *pair, int *red, int *green, int *blue);

// The clipboard: 0 with the byte length of the data of the format
// ("STRING" only), 1 the clipboard could not be opened, 2 no such data, 4
// another failure.
int XmClipboardInquireLength(Display *display, Window window, const char *format, unsigned long *length);
int XmClipboardOpen(Display *display, Window window);
int XmClipboardClose(Display *display, Window window);
// The Win32 text format for "STRING", else 0.
UINT XmClipboardFormatOf(const char *format);

#endif
