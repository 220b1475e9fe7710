// Plain logic of the dialog boxes, free of Win32: where the selection box
// and the message box put their children (the rows of buttons, and the
// spare height shared out), and the sizes they prefer.
#ifndef GUI_XMDLGLAYOUT_H
#define GUI_XMDLGLAYOUT_H

#include <vector>

// What a child is to its box.
enum XmDialogRole {
  XM_DLG_OTHER = 0,
  XM_DLG_OK,
  XM_DLG_APPLY,
  XM_DLG_CANCEL,
  XM_DLG_HELP,
  XM_DLG_SEPARATOR,
  XM_DLG_LIST_LABEL,
  XM_DLG_LIST,
  XM_DLG_SELECTION_LABEL,
  XM_DLG_TEXT,
  XM_DLG_SYMBOL,
  XM_DLG_MESSAGE
};

// One child in child order: role, whether it is managed, whether its class
// is exactly the push button (only those form the button rows), and its
// size (its preferred size for buttons). The layout fills x, y, width,
// height and placed.
struct XmDialogChild {
  int role = XM_DLG_OTHER;
  bool managed = true;
  bool button = false;
  int width = 0, height = 0;
  int x = 0, y = 0;
  bool placed = false;
};

struct XmDialogBox {
  int width = 0, height = 0;     // the box's size
  int margin_width = 0, margin_height = 0;
  int minimize_buttons = 0;
  int list_size_policy = 0;      // the list's (selection box)
};

// Places the children of a selection box (list label, list, selection
// label, text, separator, then the buttons in rows).
void XmSelectionBoxLayout(const XmDialogBox &box, std::vector<XmDialogChild> &children);
// Places the children of a message box (symbol, message and other
// children, separator, buttons).
void XmMessageBoxLayout(const XmDialogBox &box, std::vector<XmDialogChild> &children);

// The size each box prefers for its managed children.
void XmSelectionBoxPreferred(const XmDialogBox &box, const std::vector<XmDialogChild> &children, int *width,
                             int *height);
void XmMessageBoxPreferred(const XmDialogBox &box, const std::vector<XmDialogChild> &children, int *width,
                           int *height);

#endif
