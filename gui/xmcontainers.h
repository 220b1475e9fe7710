// The toolkit's container classes: the row column (work area, radio box,
// menu bar, pop-up, pull-down and option menus), the bulletin board, the
// form, the frame and the drawing area, with their creation functions.
// Included by Xt.h.
#ifndef GUI_XMCONTAINERS_H
#define GUI_XMCONTAINERS_H

#include "xmformsolve.h"
#include "xmrclayout.h"

#include <string>

// --- Row column and menus ---------------------------------------------------

extern WidgetClass xmRowColumnWidgetClass;

enum { XmWORK_AREA = 0, XmMENU_BAR = 1, XmMENU_POPUP = 2, XmMENU_PULLDOWN = 3, XmMENU_OPTION = 4 };

struct XmRowColumnPart {
  int adjust_last;
  int adjust_margin;
  unsigned char entry_alignment;
  int entry_border;
  WidgetClass entry_class;
  unsigned char entry_vertical_alignment;
  int is_aligned;
  int is_homogeneous;
  XmString label_string;
  int margin_height;
  int margin_width;
  char *menu_accelerator;
  Widget menu_help_widget;
  Widget menu_history;
  char *menu_post;
  int mnemonic;
  char *mnemonic_char_set;
  int16_t num_columns;
  unsigned char orientation;
  unsigned char packing;
  int popup_enabled;
  int radio_always_one;
  int radio_behavior;
  int resize_height;
  int resize_width;
  unsigned char row_column_type;
  int spacing;
  Widget sub_menu_id;
  unsigned char tear_off_model;
  int which_button;
  XtIntervalId bar_redraw_timer; // pending menu-bar redraw
  int popup_x, popup_y;          // screen position of a pop-up menu
  Widget posting_cascade;        // the cascade button whose sub-menu this is
  Widget option_owner;           // a pull-down listed by an option menu: that option menu
  Widget option_label;           // an option menu's "optionLabel"
  XtCallbackList entry_callbacks, map_callbacks, tear_off_menu_activate_callbacks,
      tear_off_menu_deactivate_callbacks, unmap_callbacks;
};
// The menu handle of a menu row column is the widget's own menu field.

struct XmRowColumnConstraintPart {
  int16_t position_index;
};

XmRowColumnPart *XmRowColumnPartOf(Widget w);
// 1 for a menu bar, pop-up or pull-down that has its menu handle.
int XmIsMenuRowColumn(Widget w);
// The cascade button whose sub-menu the row column is (set by the cascade
// button when its subMenuId names the row column).
void XmRowColumnSetPostingCascade(Widget menu, Widget cascade);
// The cascade button goes: a row column it posts forgets it.
void XmRowColumnForgetCascade(Widget menu, Widget cascade);

Widget XmCreateRowColumn(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateMenuBar(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreatePopupMenu(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreatePulldownMenu(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateOptionMenu(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateRadioBox(Widget parent, const char *name, ArgList args, Cardinal n);
// Where the next pop-up of the menu shows: the event's root position.
void XmMenuPosition(Widget menu, XButtonEvent *event);

// --- Bulletin board, form, frame and drawing area ----------------------------

extern WidgetClass xmBulletinBoardWidgetClass;
extern WidgetClass xmFormWidgetClass;
extern WidgetClass xmFrameWidgetClass;
extern WidgetClass xmDrawingAreaWidgetClass;
extern WidgetClass xmClipWindowWidgetClass;

struct XmBulletinBoardPart {
  int allow_overlap;
  int auto_unmanage;
  XmFontListRec *button_font_list;
  Widget cancel_button;
  Widget default_button;
  int default_position;
  unsigned char dialog_style;
  XmFontListRec *label_font_list;
  int margin_height;
  int margin_width;
  int no_resize;
  unsigned char resize_policy;
  unsigned char shadow_type;
  XmFontListRec *text_font_list;
  XtArgVal text_translations;
  XtCallbackList focus_callbacks, map_callbacks, unmap_callbacks;
  Widget disabled_owner; // set by the dialog shell while the dialog is up
};

struct XmFormPart {
  int fraction_base;
  int horizontal_base, vertical_base;
  int horizontal_spacing;
  int rubber_positioning;
  int vertical_spacing;
  XmFormReference reference; // the form itself while solving
};

// A child of a form: the solver's record and the attached widgets.
struct XmFormConstraintPart {
  XmFormChild solve;
  Widget widget[4];
};

enum { XmFRAME_TITLE_CHILD = 0, XmFRAME_WORKAREA_CHILD = 1, XmFRAME_GENERIC_CHILD = 2 };
enum { XmSHADOW_ETCHED_IN = 2 };

struct XmFramePart {
  int margin_width;
  int margin_height;
  unsigned char shadow_type; // 0 sunken, 1 raised, 2 etched, 3 bump
  Widget title_child;
  Widget work_area_child;
};

struct XmFrameConstraintPart {
  unsigned char child_type;
  unsigned char child_horizontal_alignment;
  int child_horizontal_spacing;
  unsigned char child_vertical_alignment;
};

struct XmDrawingAreaPart {
  int margin_width;
  int margin_height;
  unsigned char resize_policy;
  XtCallbackList expose_callbacks, input_callbacks, resize_callbacks;
};

struct XmDrawingAreaCallbackStruct {
  int reason;
  XEvent *event;
  Window window;
};

XmBulletinBoardPart *XmBulletinBoardPartOf(Widget w);
XmFormPart *XmFormPartOf(Widget w);
XmFormConstraintPart *XmFormConstraintPartOf(Widget w);
XmFramePart *XmFramePartOf(Widget w);
XmFrameConstraintPart *XmFrameConstraintPartOf(Widget w);
XmDrawingAreaPart *XmDrawingAreaPartOf(Widget w);

Widget XmCreateForm(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateFormDialog(Widget parent, const char *name, ArgList args, Cardinal n);
Widget XmCreateFrame(Widget parent, const char *name, ArgList args, Cardinal n);

// The name of a pop-up shell made for a widget: name + "_popup".
std::string XmPopupShellName(const char *name);

#endif
