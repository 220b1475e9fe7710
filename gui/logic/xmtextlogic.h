// Plain logic of the text classes, free of Win32: the modify-verify
// protocol the text field emulates over the native control (which change a
// notification stands for, and what the field holds after the program's
// callback answered), and the line-end conversion between the program's
// "\n" and the control's CR LF pairs. Positions count bytes of the texts.
#ifndef GUI_XMTEXTLOGIC_H
#define GUI_XMTEXTLOGIC_H

#include <string>

// Kinds of change found between the previous and the current text.
// XM_TEXT_SPAN: the range startPos..endPos replaced by a block of another
// length (a selection replaced by a shorter or longer text).
enum { XM_TEXT_INSERT = 1, XM_TEXT_DELETE = 2, XM_TEXT_REPLACE = 3, XM_TEXT_SPAN = 4 };

// One change as the modify-verify callback sees it: startPos, endPos,
// currInsert (= newInsert) and the text block.
struct XmTextChange {
  int kind = 0;
  long start = 0, end = 0;
  long curr_insert = 0;
  std::string block;
};

// The change that turned previous into current, with the caret (the end of
// the control's selection) after it. 1 for every change: one insertion,
// one deletion, a same-length replacement of the rest or a range replaced
// by a text of another length; 0 only when the texts are equal. Texts may
// be null (empty).
int XmTextFindChange(const char *previous, const char *current, long caret, XmTextChange *change);

// What the field does after the callback answered: when set is 1, text
// goes into the control with the caret at caret; when 0 the change stands.
struct XmTextOutcome {
  int set = 0;
  std::string text;
  long caret = 0;
};

// The outcome of a verified change: found is the change as offered, answer
// the record as the callback left it (doit, positions, block).
//  - refused: the previous text back, caret at currInsert;
//  - block untouched: the change stands, except a deletion or a range
//    replacement whose range the callback moved: the previous text with the
//    new range replaced by the block;
//  - block changed: the previous text with the range startPos..endPos (for
//    a same-length change, the replaced rest) replaced by the block, caret
//    behind the block.
XmTextOutcome XmTextVerifyOutcome(const char *previous, const XmTextChange &found, int doit,
                                  const XmTextChange &answer);

// Towards the control: every "\n", "\r", "\n\r" and "\r\n" becomes "\r\n".
std::string XmTextToControl(const char *text);
// From the control, in place: every "\r\n", "\n\r", "\r" and "\n" becomes
// "\n". Returns the new length.
long XmTextFromControl(char *text);

#endif
