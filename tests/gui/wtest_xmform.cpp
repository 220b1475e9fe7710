// Windowed checks of the plain containers: form children placed by
// attachments (preferred size at the origin, positions, offsets read back,
// a loop and a self attachment warned about), the fraction base, form
// dialogs and their titles, the bulletin board's font lists and size, the
// frame's title and work area with its border drawn through the title's
// middle, a work area's size request, a form inside a frame inside a form
// dialog (the dialog opening at its form's size), and the drawing area's
// callbacks with the focus taken on a button press; screenshots of a form,
// a frame and the framed form's dialog.
#include "wtest_xm.h"

#include <cstring>
#include <string>

namespace {

Widget shell, board;

bool last_message_has(const char *text) { return std::strstr(XtLastMessage(), text) != nullptr; }

Widget button(const char *name, Widget parent, ArgList args = nullptr, Cardinal n = 0) {
  Widget w = XtCreateWidget(name, xmPushButtonWidgetClass, parent, args, n);
  XtManageChild(w);
  return w;
}

XtWidgetGeometry preferred_of(Widget w) {
  XtWidgetGeometry g = {};
  XtQueryGeometry(w, nullptr, &g);
  return g;
}

Widget form;

void check_form() {
  form = XtVaCreateWidget("form", xmFormWidgetClass, board, XtNx, (XtArgVal)0, XtNy, (XtArgVal)0, XtNwidth,
                          (XtArgVal)400, XtNheight, (XtArgVal)200, 0);
  CHECK(form && XmFormPartOf(form)->fraction_base == 100);
  XtManageChild(form);
  CHECK(form->width >= 400);
  XtResizeWidget(form, 400, 200, form->border_width);

  Widget plain = button("plain", form);
  XtWidgetGeometry pg = preferred_of(plain);
  CHECK(plain->x == 0 && plain->y == 0 && plain->width == pg.width && plain->height == pg.height);

  Arg pos[] = {{XmNleftAttachment, XmATTACH_POSITION}, {XmNleftPosition, 25},
               {XmNrightAttachment, XmATTACH_POSITION}, {XmNrightPosition, 75},
               {XmNtopAttachment, XmATTACH_FORM},       {XmNtopOffset, 40}};
  Widget middle = button("middle", form, pos, XtNumber(pos));
  CHECK(middle->x == 100 && middle->width == 200 && middle->y == 40);

  Arg right[] = {{XmNrightAttachment, XmATTACH_FORM}, {XmNrightOffset, 10},
                 {XmNbottomAttachment, XmATTACH_FORM}};
  Widget corner = button("corner", form, right, XtNumber(right));
  CHECK(corner->x + corner->width == 390 && corner->y + corner->height == 200);
  XtArgVal offset = 0;
  XtVaGetValues(corner, XmNrightOffset, &offset, 0);
  CHECK(static_cast<int>(offset) == 10);

  // A changed constraint lays the form out again.
  XtVaSetValues(middle, XmNleftPosition, (XtArgVal)50, 0);
  CHECK(middle->x == 200 && middle->width == 100);

  // A widget attachment under another: below the plain button.
  Arg below[] = {{XmNtopAttachment, XmATTACH_WIDGET}, {XmNtopWidget, reinterpret_cast<XtArgVal>(plain)},
                 {XmNtopOffset, 5}, {XmNleftAttachment, XmATTACH_OPPOSITE_WIDGET},
                 {XmNleftWidget, reinterpret_cast<XtArgVal>(middle)}};
  Widget under = button("under", form, below, XtNumber(below));
  CHECK(under->y == plain->y + plain->height + 5 && under->x == middle->x);

  // The form decides on its children's size requests: none for a child
  // that is not resizable, else the child's solved cell (here the size
  // asked for).
  XtRealizeWidget(form);
  Arg fixed[] = {{XmNresizable, 0}, {XmNtopAttachment, XmATTACH_FORM}, {XmNtopOffset, 150}};
  Widget still = button("still", form, fixed, XtNumber(fixed));
  const int still_width = still->width;
  Dimension rw = 0, rh = 0;
  CHECK(XtMakeResizeRequest(still, still_width + 50, still->height, &rw, &rh) == XtGeometryNo);
  CHECK(still->width == still_width);
  XtVaSetValues(still, XmNresizable, (XtArgVal)1, 0);
  XtWidgetGeometry request = {}, reply = {};
  request.request_mode = CWWidth;
  request.width = still_width + 50;
  CHECK(XtMakeGeometryRequest(still, &request, &reply) == XtGeometryYes);
  CHECK(reply.width == still_width + 50 && reply.x == 0 && reply.y == 150 && still->width == still_width + 50);
  XtDestroyWidget(still);

  // Resizing the form moves what is tied to its right edge.
  XtResizeWidget(form, 300, 200, form->border_width);
  CHECK(corner->x + corner->width == 290 && middle->x == 150);
  XtResizeWidget(form, 400, 200, form->border_width);

  // The fraction base: below 1 refused with a warning.
  XtVaSetValues(form, XmNfractionBase, (XtArgVal)0, 0);
  CHECK(last_message_has("fractionBase") && XmFormPartOf(form)->horizontal_base == 100);
  XtVaSetValues(form, XmNfractionBase, (XtArgVal)200, 0);
  XtArgVal base = 0;
  XtVaGetValues(form, XmNfractionBase, &base, 0);
  CHECK(static_cast<int>(base) == 200 && XmFormPartOf(form)->vertical_base == 200);
  XtUnmanageChild(middle);
  XtManageChild(middle); // 50/75 of 200 now
  CHECK(middle->x == 100 && middle->width == 50);
  pump_idle(100);
  save_screenshot(XtWidgetHwnd(form), "gui_xmform.bmp");
  XtVaSetValues(form, XmNfractionBase, (XtArgVal)100, 0);

  // A loop: warned about, the looping side at its preferred size.
  Widget a = XtVaCreateWidget("loopA", xmPushButtonWidgetClass, form, 0);
  Widget b = XtVaCreateWidget("loopB", xmPushButtonWidgetClass, form, 0);
  XtVaSetValues(a, XmNleftAttachment, (XtArgVal)XmATTACH_WIDGET, XmNleftWidget, b, 0);
  XtVaSetValues(b, XmNrightAttachment, (XtArgVal)XmATTACH_WIDGET, XmNrightWidget, a, 0);
  XtManageChild(a);
  XtManageChild(b);
  CHECK(last_message_has("attachment cycle"));
  CHECK(a->width == preferred_of(a).width);
  XtDestroyWidget(a);
  XtDestroyWidget(b);

  // A side attached to itself never solves.
  Widget self = XtVaCreateWidget("self", xmPushButtonWidgetClass, form, XmNtopAttachment,
                                 (XtArgVal)XmATTACH_SELF, 0);
  XtManageChild(self);
  CHECK(last_message_has("gave up after 10,000 iterations"));
  XtDestroyWidget(self);

  // A free form asks for room: a 25..75 child of width 100 wants 200.
  Widget free_form = XtVaCreateWidget("free", xmFormWidgetClass, board, 0);
  Widget inner = XtVaCreateWidget("inner", xmDrawingAreaWidgetClass, free_form, XtNwidth, (XtArgVal)100, XtNheight,
                                  (XtArgVal)30, XmNleftAttachment, (XtArgVal)XmATTACH_POSITION, XmNleftPosition,
                                  (XtArgVal)25, XmNrightAttachment, (XtArgVal)XmATTACH_POSITION, XmNrightPosition,
                                  (XtArgVal)75, 0);
  XtManageChild(inner);
  XtManageChild(free_form);
  CHECK(free_form->width >= 200 && free_form->height >= 30);
  XtDestroyWidget(free_form);
}

void check_bulletin_board_and_dialog() {
  XmBulletinBoardPart *p = XmBulletinBoardPartOf(board);
  CHECK(p && p->margin_width == 10 && p->dialog_style == 0 && p->button_font_list && p->label_font_list &&
        p->text_font_list);
  Widget dialog = XmCreateFormDialog(shell, "settings", nullptr, 0);
  CHECK(dialog && std::strcmp(dialog->parent->name, "settings_popup") == 0);
  CHECK(XtIsSubclass(dialog->parent, xmDialogShellWidgetClass) && XmBulletinBoardPartOf(dialog)->dialog_style == 1);
  CHECK(!dialog->managed);
  Widget ok = button("ok", dialog);
  XmString title = XmStringCreateLocalized("Settings");
  XtVaSetValues(dialog, XmNdialogTitle, title, XmNdefaultButton, ok, 0);
  XmStringFree(title);
  char *got = nullptr;
  XtVaGetValues(dialog, XmNdialogTitle, &got, 0);
  CHECK(got && std::string(got) == "Settings");
  std::free(got);
  char text[64] = "";
  GetWindowTextA(XtWidgetHwnd(dialog->parent), text, sizeof text);
  CHECK(std::string(text) == "Settings");
  XtVaSetValues(dialog, XmNmapCallback, (XtArgVal)0, 0);
  CHECK(last_message_has("mapCallback: read-only"));
  // The board asks for its largest child and its margins.
  Widget bb = XtVaCreateWidget("bb", xmBulletinBoardWidgetClass, board, 0);
  Widget big = XtVaCreateManagedWidget("big", xmDrawingAreaWidgetClass, bb, XtNx, (XtArgVal)30, XtNy, (XtArgVal)5,
                                       XtNwidth, (XtArgVal)80, XtNheight, (XtArgVal)40, 0);
  XtWidgetGeometry g = preferred_of(bb);
  CHECK(g.width == 80 + 20 && g.height == 40 + 20 && big->x == 30);
  XtDestroyWidget(bb);
  XtDestroyWidget(dialog->parent);
}

// --- Frame ------------------------------------------------------------------------------

void check_frame() {
  Widget frame = XtVaCreateWidget("frame", xmFrameWidgetClass, board, XtNx, (XtArgVal)10, XtNy, (XtArgVal)215,
                                  XtNwidth, (XtArgVal)220, XtNheight, (XtArgVal)90, 0);
  CHECK(frame && !frame->tab_group && !frame->traversal_on && XmFramePartOf(frame)->margin_width == 2);
  Widget title = XtVaCreateManagedWidget("Frame title", xmLabelWidgetClass, frame, XmNchildType,
                                         (XtArgVal)XmFRAME_TITLE_CHILD, 0);
  Widget work = XtVaCreateManagedWidget("work", xmDrawingAreaWidgetClass, frame, 0);
  CHECK(XmFramePartOf(frame)->title_child == title && XmFramePartOf(frame)->work_area_child == work);
  // A second work area or title, or an unknown type, is refused.
  CHECK(XtVaCreateWidget("second", xmDrawingAreaWidgetClass, frame, 0) == nullptr);
  CHECK(XtVaCreateWidget("title2", xmLabelWidgetClass, frame, XmNchildType, (XtArgVal)0, 0) == nullptr);
  CHECK(XtVaCreateWidget("odd", xmLabelWidgetClass, frame, XmNchildType, (XtArgVal)7, 0) == nullptr);
  Widget generic = XtVaCreateWidget("generic", xmSeparatorWidgetClass, frame, XmNchildType, (XtArgVal)2, 0);
  CHECK(generic != nullptr);
  // The frame's own warnings (the creation's refusal notice follows them).
  const struct {
    int type;
    const char *warning;
  } refusals[] = {{XmFRAME_WORKAREA_CHILD, "already have XmFRAME_WORKAREA_CHILD"},
                  {XmFRAME_TITLE_CHILD, "already have XmFRAME_TITLE_CHILD"},
                  {7, "generic: unknown childType for XmFrame"}};
  for (const auto &r : refusals) {
    XtVaSetValues(generic, XmNchildType, (XtArgVal)r.type, 0);
    CHECK(XtCallClassUpdate(frame, XtUpdateInsertChild, generic) == 0 && last_message_has(r.warning));
  }
  XtVaSetValues(generic, XmNchildType, (XtArgVal)XmFRAME_GENERIC_CHILD, 0);
  XtManageChild(frame);
  XtResizeWidget(frame, 220, 90, frame->border_width);
  InvalidateRect(XtWidgetHwnd(frame), nullptr, TRUE);
  UpdateWindow(XtWidgetHwnd(frame));
  pump_idle(100);

  const int th = preferred_of(title).height;
  const int border_y = th / 2 - 1;
  CHECK(title->y == 0 && title->x > 2);
  CHECK(work->y == 2 + th && work->x == 4 && work->width == 220 - 8 && work->height == 90 - (2 + th) - 4);
  // The sunken border's top line runs through the middle of the title.
  HDC dc = GetDC(XtWidgetHwnd(frame));
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), face = GetPixel(dc, 1, border_y - 3);
  CHECK(GetPixel(dc, 1, border_y) == shadow && face != shadow);
  CHECK(GetPixel(dc, 0, 60) == shadow);
  ReleaseDC(XtWidgetHwnd(frame), dc);
  CHECK(title->y < border_y && title->y + title->height > border_y);
  save_screenshot(XtWidgetHwnd(frame), "gui_xmframe.bmp");

  // The oldest platform draws the same frame with its own pens: the outer
  // top line in the foreground colour.
  const int saved = xt_platform.platform;
  xt_platform.platform = 0;
  InvalidateRect(XtWidgetHwnd(frame), nullptr, TRUE);
  UpdateWindow(XtWidgetHwnd(frame));
  dc = GetDC(XtWidgetHwnd(frame));
  const COLORREF fg = XtPixelRGB(nullptr, XmManagerPartOf(frame)->foreground);
  CHECK(GetPixel(dc, 1, border_y) == fg && GetPixel(dc, 0, 60) == fg);
  CHECK(GetPixel(dc, 219, 60) == XtPixelRGB(nullptr, XmManagerPartOf(frame)->top_shadow_color));
  ReleaseDC(XtWidgetHwnd(frame), dc);
  xt_platform.platform = saved;

  // The frame asks for its work area, title and margins.
  XtWidgetGeometry g = preferred_of(frame);
  CHECK(g.width >= preferred_of(title).width + 4);
  // Forgetting its children lets new ones in.
  XtDestroyWidget(work);
  Widget work2 = XtVaCreateManagedWidget("work2", xmDrawingAreaWidgetClass, frame, 0);
  CHECK(work2 && XmFramePartOf(frame)->work_area_child == work2);
}

// A frame's work area asks for a size: it gets it, and the frame grows by
// its border, margins and title.
void check_frame_request() {
  Widget frame = XtVaCreateManagedWidget("asking", xmFrameWidgetClass, board, XtNx, (XtArgVal)300, XtNy, (XtArgVal)10,
                                         0);
  XtVaCreateManagedWidget("Asked", xmLabelWidgetClass, frame, XmNchildType, (XtArgVal)XmFRAME_TITLE_CHILD, 0);
  Widget work = XtVaCreateManagedWidget("work", xmDrawingAreaWidgetClass, frame, XtNwidth, (XtArgVal)40, XtNheight,
                                        (XtArgVal)30, 0);
  XtWidgetGeometry g = preferred_of(frame);
  XtResizeWidget(frame, g.width, g.height, frame->border_width);
  XtRealizeWidget(frame);
  const int top = work->y, extra_w = frame->width - work->width, extra_h = frame->height - work->height;
  CHECK(work->x == 4 && top > 4 && extra_w == 8);
  Dimension rw = 0, rh = 0;
  CHECK(XtMakeResizeRequest(work, 150, 60, &rw, &rh) == XtGeometryYes);
  CHECK(work->width == 150 && work->height == 60 && work->x == 4 && work->y == top);
  CHECK(frame->width == 150 + extra_w && frame->height == 60 + extra_h);
  XtDestroyWidget(frame);
}

// A form inside a frame inside a form dialog: the inner form lays out its
// attached children, the frame sizes to the inner form (title, border and
// margins added), a wider outer form stretches frame and inner form with
// the children tied to its right side, and the dialog opens with a client
// area holding all of it.
void check_form_in_frame() {
  Widget dialog = XmCreateFormDialog(shell, "framed", nullptr, 0);
  Widget top = XtVaCreateManagedWidget("top", xmLabelWidgetClass, dialog, XmNleftAttachment, (XtArgVal)XmATTACH_FORM,
                                       XmNleftOffset, (XtArgVal)8, XmNtopAttachment, (XtArgVal)XmATTACH_FORM,
                                       XmNtopOffset, (XtArgVal)8, 0);
  Widget frame = XtVaCreateManagedWidget(
      "frame1", xmFrameWidgetClass, dialog, XmNleftAttachment, (XtArgVal)XmATTACH_FORM, XmNleftOffset, (XtArgVal)6,
      XmNrightAttachment, (XtArgVal)XmATTACH_FORM, XmNrightOffset, (XtArgVal)6, XmNtopAttachment,
      (XtArgVal)XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)top, XmNtopOffset, (XtArgVal)6, 0);
  Widget title = XtVaCreateManagedWidget("Group", xmLabelWidgetClass, frame, XmNchildType,
                                         (XtArgVal)XmFRAME_TITLE_CHILD, 0);
  Widget inner = XtVaCreateManagedWidget("inner", xmFormWidgetClass, frame, 0);
  Widget text = XtVaCreateManagedWidget("text", xmTextFieldWidgetClass, inner, XmNcolumns, (XtArgVal)20,
                                        XmNleftAttachment, (XtArgVal)XmATTACH_FORM, XmNleftOffset, (XtArgVal)8,
                                        XmNtopAttachment, (XtArgVal)XmATTACH_FORM, XmNtopOffset, (XtArgVal)8, 0);
  Widget pick = XtVaCreateManagedWidget(
      "pick", xmPushButtonWidgetClass, inner, XmNleftAttachment, (XtArgVal)XmATTACH_WIDGET, XmNleftWidget,
      (XtArgVal)text, XmNleftOffset, (XtArgVal)8, XmNrightAttachment, (XtArgVal)XmATTACH_FORM, XmNrightOffset,
      (XtArgVal)8, XmNtopAttachment, (XtArgVal)XmATTACH_FORM, XmNtopOffset, (XtArgVal)8, 0);
  Widget below = XtVaCreateManagedWidget("below", xmLabelWidgetClass, inner, XmNleftAttachment,
                                         (XtArgVal)XmATTACH_FORM, XmNleftOffset, (XtArgVal)8, XmNtopAttachment,
                                         (XtArgVal)XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)text, XmNtopOffset,
                                         (XtArgVal)6, XmNbottomAttachment, (XtArgVal)XmATTACH_FORM,
                                         XmNbottomOffset, (XtArgVal)8, 0);
  Widget ok = XtVaCreateManagedWidget("ok", xmPushButtonWidgetClass, dialog, XmNleftAttachment,
                                      (XtArgVal)XmATTACH_FORM, XmNleftOffset, (XtArgVal)8, XmNtopAttachment,
                                      (XtArgVal)XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)frame, XmNtopOffset,
                                      (XtArgVal)8, XmNbottomAttachment, (XtArgVal)XmATTACH_FORM, XmNbottomOffset,
                                      (XtArgVal)8, 0);
  XtManageChild(dialog);
  pump_idle(100);

  // The inner form: its children where their attachments put them, its
  // size their natural one.
  CHECK(text->x == 8 && text->y == 8 && text->width == preferred_of(text).width);
  CHECK(pick->x == text->x + text->width + 8 && pick->y == 8 && pick->x + pick->width == inner->width - 8);
  CHECK(below->x == 8 && below->y == text->y + text->height + 6 && below->y + below->height == inner->height - 8);
  XtWidgetGeometry natural = preferred_of(inner);
  CHECK(inner->width == natural.width && inner->height == natural.height);
  // The frame: the inner form below the title, inside the border; its
  // size the inner form's and no more.
  CHECK(inner->x == 4 && inner->y == title->height + 2 && inner->x + inner->width == frame->width - 4 &&
        inner->y + inner->height == frame->height - 4);
  XtWidgetGeometry fg = preferred_of(frame);
  CHECK(fg.width == frame->width && fg.height == frame->height);
  CHECK(frame->x == 6 && frame->y == top->y + top->height + 6 && frame->x + frame->width == dialog->width - 6);
  CHECK(ok->y == frame->y + frame->height + 8 && ok->y + ok->height == dialog->height - 8);
  // The dialog's window: its client area the form's size.
  RECT client = {};
  HWND hwnd = XtWidgetHwnd(dialog->parent);
  GetClientRect(hwnd, &client);
  CHECK(IsWindowVisible(hwnd) && client.right == dialog->width && client.bottom == dialog->height);
  CHECK(dialog->parent->width == dialog->width && dialog->parent->height == dialog->height);
  save_screenshot(hwnd, "gui_xmform_framed.bmp");

  // A wider outer form: frame and inner form stretch; the button tied to
  // the inner form's right side follows it, the text stays.
  const int text_width = text->width, narrow = inner->width;
  XtVaSetValues(top, XtNwidth, (XtArgVal)(dialog->width + 120), 0);
  pump_idle(50);
  CHECK(inner->width > narrow && inner->width == dialog->width - 2 * 6 - 8);
  CHECK(frame->x + frame->width == dialog->width - 6 && inner->x + inner->width == frame->width - 4);
  CHECK(text->width == text_width && pick->x + pick->width == inner->width - 8);
  GetClientRect(hwnd, &client);
  CHECK(client.right == dialog->width && client.bottom == dialog->height);
  XtDestroyWidget(dialog->parent);
}

// --- Drawing area -----------------------------------------------------------------------

HWND focus_at_input;
void area_callback(Widget w, XtPointer closure, XtPointer data) {
  auto *cbs = static_cast<XmDrawingAreaCallbackStruct *>(data);
  if (cbs->reason == XmCR_INPUT && cbs->event->type == ButtonPress)
    focus_at_input = GetFocus();
  note(std::string(static_cast<const char *>(closure)) + ":" + std::to_string(cbs->reason) + ":" +
       std::to_string(cbs->event->type) + (cbs->window == w->window ? ":own" : ":other"));
}

void check_drawing_area() {
  Widget area = XtVaCreateManagedWidget("canvas", xmDrawingAreaWidgetClass, board, XtNx, (XtArgVal)250, XtNy,
                                        (XtArgVal)215, XtNwidth, (XtArgVal)120, XtNheight, (XtArgVal)80, 0);
  CHECK(area->traversal_keys == (XM_TRAVERSE_KEY_TAB | XM_TRAVERSE_KEY_SHIFT_TAB));
  CHECK(XmDrawingAreaPartOf(area)->margin_width == 10);
  XtAddCallback(area, XmNinputCallback, area_callback, const_cast<char *>("input"));
  XtAddCallback(area, XmNexposeCallback, area_callback, const_cast<char *>("expose"));
  XtAddCallback(area, XmNresizeCallback, area_callback, const_cast<char *>("resize"));
  Widget other = button("other", board);
  SetFocus(XtWidgetHwnd(other));
  pump_idle(50);
  events.clear();
  HWND hwnd = XtWidgetHwnd(area);
  SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  CHECK(focus_at_input == hwnd);
  CHECK_EVENTS("input:3:4:own", "input:3:5:own");
  SendMessageA(hwnd, WM_KEYDOWN, 'A', 1);
  CHECK(!events.empty() && events[0] == "input:3:2:own");
  events.clear();
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
  CHECK(!events.empty() && events[0] == "expose:2:12:own");
  events.clear();
  XtResizeWidget(area, 140, 80, area->border_width);
  pump_idle(50);
  bool resized = false;
  for (const std::string &e : events)
    resized = resized || e == "resize:4:22:own";
  CHECK(resized);
  events.clear();
  // It keeps its own size as the preferred one.
  XtWidgetGeometry g = preferred_of(area);
  CHECK(g.width == 140 && g.height == 80);
  // The clip window passes a child's managing to its parent.
  Widget clip = XtVaCreateWidget("clip", xmClipWindowWidgetClass, board, 0);
  Widget inside = XtVaCreateWidget("inside", xmDrawingAreaWidgetClass, clip, 0);
  XtManageChild(inside);
  CHECK(XtCallClassUpdate(clip, XtUpdateManage, inside) == 1);
  XtDestroyWidget(clip);
}

} // namespace

int main() {
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)40, XtNy,
                            (XtArgVal)40, XtNwidth, (XtArgVal)420, XtNheight, (XtArgVal)320, XtNtitle,
                            (XtArgVal) "Forms and frames", 0);
  board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, shell, 0);
  XtRealizeWidget(shell);
  pump_idle(200);
  check_form();
  check_bulletin_board_and_dialog();
  check_frame();
  check_frame_request();
  check_form_in_frame();
  check_drawing_area();
  pump_idle(100);
  save_screenshot(XtWidgetHwnd(shell), "gui_xmform_all.bmp");
  if (failures)
    dprintf(report_fd, "container checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
