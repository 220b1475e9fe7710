// Windowed checks of the scroll bar and the scale: ranges wider than the
// control's in scaled units, default slider sizes, the notification table
// with its valueChanged fallback, scale inversion, value and title labels,
// ignored steps past the range, re-orientation, and screenshots.
#include "wtest_xm.h"

#include <cstring>
#include <string>

namespace {

// Both are set once in main before the first check runs. The form is the parent of every bar and
// scale here, and the window that scroll() sends its notifications to.
Widget shell, form;

// Turns one callback into a line "name:tag:reason:value", such as "wide:changed:22:150000", for
// CHECK_EVENTS to compare. The closure must be a C string naming the list it was added to. It only
// notes the value and never sets it on the widget.
void record(Widget w, XtPointer closure, XtPointer data) {
  const XmScrollBarCallbackStruct *cbs = static_cast<XmScrollBarCallbackStruct *>(data);
  note(std::string(w->name) + ":" + static_cast<const char *>(closure) + ":" + std::to_string(cbs->reason) + ":" +
       std::to_string(cbs->value));
}

// Sends the form the message a scroll control sends its parent, so the toolkit's notification
// handling is tested without the control's mouse code. A scale has no scroll bar part, so its
// orientation comes from the scale part. The position travels in 16 bits of the WPARAM and must be
// given in the control's units, not the widget's.
void scroll(Widget w, int code, int position = 0) {
  XmScrollBarPart *sp = static_cast<XmScrollBarPart *>(XtFindClassPart(w, "XmScrollBar"));
  XmScalePart *cp = static_cast<XmScalePart *>(XtFindClassPart(w, "XmScale"));
  const bool horizontal = sp ? sp->orientation == XmHORIZONTAL : cp->orientation == XmHORIZONTAL;
  SendMessageA(XtWidgetHwnd(form), horizontal ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, position),
               reinterpret_cast<LPARAM>(XtWidgetHwnd(w)));
}

// The text is copied into the std::string before the XmString is freed. A missing label string or
// one without text gives "".
std::string label_text(Widget w) {
  XmString s = nullptr;
  XtVaGetValues(w, XmNlabelString, &s, 0);
  const char *t = s ? XmStringGetTextStatic(s) : nullptr;
  std::string text = t ? t : "";
  XmStringFree(s);
  return text;
}

void check_scroll_bar() {
  Widget wide = XtVaCreateManagedWidget("wide", xmScrollBarWidgetClass, form, XmNorientation, (XtArgVal)XmHORIZONTAL,
                                        XmNminimum, (XtArgVal)0, XmNmaximum, (XtArgVal)200000, XmNvalue,
                                        (XtArgVal)100000, XtNx, (XtArgVal)10, XtNy, (XtArgVal)10, XtNwidth,
                                        (XtArgVal)300, 0);
  HWND hwnd = XtWidgetHwnd(wide);
  char cls[32] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  CHECK(std::strcmp(cls, "XmScrollBarControl") == 0); // the toolkit's own control
  // No height was given, so a horizontal bar takes the system's bar height.
  CHECK(wide->height == GetSystemMetrics(SM_CYHSCROLL) && wide->tab_group);
  int lo = -1, hi = -1;
  GetScrollRange(hwnd, SB_CTL, &lo, &hi);
  CHECK(lo == 0 && hi == XM_SCALED_RANGE);
  // The middle of 0..200000 lands on 16384, so the whole range spans 32768 positions.
  CHECK(GetScrollPos(hwnd, SB_CTL) == 16384);
  int value = 0, slider = 0, inc = 0, page = 0;
  XmScrollBarGetValues(wide, &value, &slider, &inc, &page);
  // Only the value was set; the slider size defaults to a tenth of the range, 200000 / 10.
  CHECK(value == 100000 && slider == 20000 && inc == 1 && page == 10);
  // The control moved by the user: the value comes back in bar units.
  SetScrollPos(hwnd, SB_CTL, 8192, TRUE);
  XtVaGetValues(wide, XmNvalue, &value, 0);
  // 8192 is a quarter of 32768, hence a quarter of 200000.
  CHECK(value == 50000);
  XtAddCallback(wide, XmNvalueChangedCallback, record, const_cast<char *>("changed"));
  events.clear();
  // 24576 / 32768 is three quarters, which the callback must report as 150000.
  scroll(wide, SB_THUMBPOSITION, 24576);
  CHECK_EVENTS("wide:changed:22:150000");
  XmScrollBarSetValues(wide, 190000, 20000, 5, 1000);
  // The slider takes up the end of the range, so the highest value is 200000 - 20000 = 180000 and
  // the 190000 asked for is cut to that.
  CHECK(GetScrollPos(hwnd, SB_CTL) == XmScaledPosition(180000, 0, 200000)); // clamped to the highest value
  save_screenshot(hwnd, "gui_xmscrollbar.bmp");

  // Negative ranges keep their units.
  Widget centred = XtVaCreateManagedWidget("centred", xmScrollBarWidgetClass, form, XmNminimum, (XtArgVal)-100000,
                                           XmNmaximum, (XtArgVal)100000, XmNsliderSize, (XtArgVal)1, XmNvalue,
                                           (XtArgVal)50000, 0);
  // 50000 lies 150000 above the minimum in a range of 200000, so the position is three quarters of
  // 32768.
  CHECK(GetScrollPos(XtWidgetHwnd(centred), SB_CTL) == 24576);
  CHECK(centred->width == GetSystemMetrics(SM_CXVSCROLL));

  // maximum alone: the slider becomes a tenth of the range.
  Widget plain = XtVaCreateManagedWidget("plain", xmScrollBarWidgetClass, form, XmNmaximum, (XtArgVal)1000, XtNx,
                                         (XtArgVal)330, XtNy, (XtArgVal)10, XtNheight, (XtArgVal)120, 0);
  // Null pointers stand for the values the caller does not want.
  XmScrollBarGetValues(plain, nullptr, &slider, nullptr, nullptr);
  CHECK(slider == 100);
  GetScrollRange(XtWidgetHwnd(plain), SB_CTL, &lo, &hi);
  CHECK(lo == 0 && hi == 1000); // unscaled
  // The increment of 0 is not kept: it reads back as 1, so an arrow still moves the value.
  XtVaSetValues(plain, XmNincrement, (XtArgVal)0, XmNpageIncrement, (XtArgVal)50, XmNvalue, (XtArgVal)500, 0);
  XmScrollBarGetValues(plain, nullptr, nullptr, &inc, nullptr);
  CHECK(inc == 1);
  // Each notification calls its own list, else valueChanged.
  XtAddCallback(plain, XmNincrementCallback, record, const_cast<char *>("inc"));
  // Decrement, page, bottom and drag get no list of their own on this bar, so the steps below show
  // which of them fall back to valueChanged.
  XtAddCallback(plain, XmNvalueChangedCallback, record, const_cast<char *>("changed"));
  XtAddCallback(plain, XmNtoTopCallback, record, const_cast<char *>("top"));
  events.clear();
  // Every report starts from the value 500, because the bar leaves storing a new value to its
  // owner and record() stores none: 500 + 1, 500 - 1, 500 + 50. The bottom is 1000 - 100 = 900,
  // the maximum less the slider.
  scroll(plain, SB_LINEDOWN);
  scroll(plain, SB_LINEUP);
  scroll(plain, SB_PAGEDOWN);
  scroll(plain, SB_BOTTOM);
  scroll(plain, SB_TOP);
  scroll(plain, SB_THUMBTRACK, 300); // no drag list: nothing
  scroll(plain, SB_ENDSCROLL);
  CHECK_EVENTS("plain:inc:17:501", "plain:changed:22:499", "plain:changed:22:550", "plain:changed:22:900",
               "plain:top:21:0");
  // Callback lists grow through XtAddCallback; setting one as a resource is refused with a
  // message.
  XtVaSetValues(plain, XmNvalueChangedCallback, (XtArgVal)0, 0);
  CHECK(std::strstr(XtLastMessage(), "valueChangedCallback: read-only") != nullptr);
  XtWidgetGeometry in = {}, out = {};
  // The proposed width is 0, and the bar answers with the width it prefers.
  in.request_mode = CWWidth;
  XtQueryGeometry(plain, &in, &out);
  CHECK((out.request_mode & CWWidth) && out.width == GetSystemMetrics(SM_CXVSCROLL));
  XtDestroyWidget(centred);
}

// Packs a client point for a mouse message: along is in pixels from the bar's start, and the other
// coordinate is the bar's middle. The widget must be a scroll bar, since its part is used without
// a test.
LPARAM at(Widget bar, long along) {
  const bool h = static_cast<XmScrollBarPart *>(XtFindClassPart(bar, "XmScrollBar"))->orientation == XmHORIZONTAL;
  return h ? MAKELPARAM(along, bar->height / 2) : MAKELPARAM(bar->width / 2, along);
}

// Unlike scroll(), this goes to the control's own window, so its hit testing decides what was
// clicked. SendMessage returns after handling, so the reports are already noted when it comes
// back.
void mouse(Widget bar, UINT message, long along) {
  SendMessageA(XtWidgetHwnd(bar), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, at(bar, along));
}

// The control by mouse and keyboard: arrows, page clicks, a thumb drag
// (drag reports, then the value where it was let go), keys; the owner
// sets the value it accepts; nothing while insensitive; the thumb drawn
// where the value puts it.
void check_bar_control() {
  Widget ctl = XtVaCreateManagedWidget("ctl", xmScrollBarWidgetClass, form, XmNorientation, (XtArgVal)XmHORIZONTAL,
                                       XmNminimum, (XtArgVal)0, XmNmaximum, (XtArgVal)1000, XmNsliderSize,
                                       (XtArgVal)100, XmNincrement, (XtArgVal)10, XmNpageIncrement, (XtArgVal)100,
                                       XtNx, (XtArgVal)10, XtNy, (XtArgVal)150, XtNwidth, (XtArgVal)300, 0);
  HWND hwnd = XtWidgetHwnd(ctl);
  // Each list has its own tag, so a report shows which list was called, with no fallback involved.
  const struct {
    XtResourceId list;
    const char *tag;
  } lists[] = {{XmNincrementCallback, "inc"},         {XmNdecrementCallback, "dec"},
               {XmNpageIncrementCallback, "pageinc"}, {XmNpageDecrementCallback, "pagedec"},
               {XmNdragCallback, "drag"},             {XmNvalueChangedCallback, "changed"}};
  for (const auto &l : lists)
    XtAddCallback(ctl, l.list, record, const_cast<char *>(l.tag));
  SCROLLINFO si = {sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  // For a control that is not the system's own class, GetScrollInfo asks the window by message, so
  // this also tests the control's answer.
  CHECK(GetScrollInfo(hwnd, SB_CTL, &si) && si.nMin == 0 && si.nMax == 1000 && si.nPage == 100 && si.nPos == 0);
  const long length = ctl->width, h = ctl->height;
  events.clear();
  // The arrows are squares as long as the bar is high, so their centres lie h / 2 from either end.
  mouse(ctl, WM_LBUTTONDOWN, length - h / 2); // right arrow
  mouse(ctl, WM_LBUTTONUP, length - h / 2);
  mouse(ctl, WM_LBUTTONDOWN, length / 2); // track right of the thumb
  mouse(ctl, WM_LBUTTONUP, length / 2);
  mouse(ctl, WM_LBUTTONDOWN, h / 2); // left arrow at the start: still reported
  mouse(ctl, WM_LBUTTONUP, h / 2);
  // The page click reports 100 and not 110, since the arrow's 10 was never stored. The left
  // arrow's 0 - 10 is held at the minimum.
  CHECK_EVENTS("ctl:inc:17:10", "ctl:pageinc:19:100", "ctl:dec:15:0");
  // A drag by half the room the thumb has.
  XmScrollTrack t = XmScrollTrackLayout(length, h, 0, 1000, 100, 0, 8);
  // The room is the track's length less the thumb's: the distance the thumb can travel.
  const long room = (t.track_end - t.track_start) - (t.thumb_end - t.thumb_start);
  // Two pixels inside the thumb, so that the press takes hold of it and does not page.
  const long grab = t.thumb_start + 2;
  // The expected value moves the thumb's start, not the pointer, by half the room; the control
  // must therefore keep the two-pixel offset of the grab.
  const long expect = XmScrollDragPosition(t, 0, 1000, 100, t.thumb_start + room / 2);
  mouse(ctl, WM_LBUTTONDOWN, grab);
  mouse(ctl, WM_MOUSEMOVE, grab + room / 2);
  mouse(ctl, WM_LBUTTONUP, grab + room / 2);
  CHECK_EVENTS("ctl:drag:16:" + std::to_string(expect), "ctl:changed:22:" + std::to_string(expect));
  // Values run from 0 to 900, so half the room is near 450. The span allows for whole pixels and
  // checks the layout functions against plain arithmetic.
  CHECK(expect > 400 && expect < 500);
  // The owner accepts a value: the thumb moves there, and is drawn there.
  XtVaSetValues(ctl, XmNvalue, (XtArgVal)450, 0);
  CHECK(GetScrollPos(hwnd, SB_CTL) == 450);
  // Paints at once, so the pixels read below show the thumb at 450.
  UpdateWindow(hwnd);
  t = XmScrollTrackLayout(length, h, 0, 1000, 100, 450, 8);
  HDC dc = GetDC(hwnd);
  const COLORREF thumb = GetPixel(dc, (t.thumb_start + t.thumb_end) / 2, h / 2);
  // With the value at 450 the thumb is well away from the track's start, so this pixel is bare
  // trough.
  const COLORREF trough = GetPixel(dc, t.track_start + 3, h / 2);
  const COLORREF arrow = GetPixel(dc, h / 2, h / 2);
  ReleaseDC(hwnd, dc);
  CHECK(thumb == GetSysColor(COLOR_BTNFACE) && trough != thumb && arrow != trough);
  save_screenshot(hwnd, "gui_xmscrollbar_control.bmp");
  // Keys the traversal leaves to the control: page down and up.
  SendMessageA(hwnd, WM_KEYDOWN, VK_NEXT, 1);
  // Both keys count from the stored 450, giving 550 and then 350: the first report did not move
  // the value.
  SendMessageA(hwnd, WM_KEYDOWN, VK_PRIOR, 1);
  CHECK_EVENTS("ctl:pageinc:19:550", "ctl:pagedec:18:350");
  CHECK(SendMessageA(hwnd, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS);
  // Insensitive: clicks report nothing, arrows and thumb are shown off.
  XtSetSensitive(ctl, 0);
  mouse(ctl, WM_LBUTTONDOWN, length - h / 2);
  mouse(ctl, WM_LBUTTONUP, length - h / 2);
  CHECK_EVENTS();
  SCROLLBARINFO info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  // Entry 1 of rgstate is the top or right arrow and entry 3 is the thumb.
  CHECK(GetScrollBarInfo(hwnd, OBJID_CLIENT, &info) && (info.rgstate[1] & STATE_SYSTEM_UNAVAILABLE) &&
        (info.rgstate[3] & STATE_SYSTEM_INVISIBLE));
  XtSetSensitive(ctl, 1);
  CHECK(GetScrollBarInfo(hwnd, OBJID_CLIENT, &info) && info.rgstate[1] == 0 && info.rgstate[3] == 0);
  XtDestroyWidget(ctl);
}

void check_scale() {
  Widget vs = XtVaCreateManagedWidget("vslide", xmScaleWidgetClass, form, XmNscaleWidth, (XtArgVal)20, XmNminimum,
                                      (XtArgVal)10, XmNmaximum, (XtArgVal)90, XmNvalue, (XtArgVal)10, XmNshowValue,
                                      (XtArgVal)1, 0);
  CHECK(vs != nullptr);
  if (!vs)
    return;
  XmScalePart *p = static_cast<XmScalePart *>(XtFindClassPart(vs, "XmScale"));
  XtConfigureWidget(vs, 20, 60, 60, 150, 0);
  pump_idle(50);
  HWND hwnd = XtWidgetHwnd(vs);
  CHECK(GetWindowLongA(hwnd, GWL_STYLE) & SBS_VERT);
  // Inverted: the minimum shows at the bottom.
  CHECK(GetScrollPos(hwnd, SB_CTL) == 90);
  // An inverted position is minimum + maximum - value, here 10 + 90 - 10 = 90. The multiple was
  // not set and becomes a tenth of the range, (90 - 10) / 10 = 8.
  CHECK(p->scale_multiple == 8 && p->value_label && label_text(p->value_label) == "10");
  // The scale's own window is the slider control, so the value label is its sibling on the form
  // and not its child.
  CHECK(GetParent(XtWidgetHwnd(p->value_label)) == XtWidgetHwnd(form));
  RECT slider;
  GetWindowRect(hwnd, &slider);
  // The widget is 60 wide, but the slider window keeps the scaleWidth of 20.
  CHECK(slider.right - slider.left == 20);
  XtAddCallback(vs, XmNvalueChangedCallback, record, const_cast<char *>("changed"));
  XtAddCallback(vs, XmNdragCallback, record, const_cast<char *>("drag"));
  events.clear();
  scroll(vs, SB_LINEUP); // up on an inverted scale raises the value
  // Unlike the scroll bar, the scale stores the new value itself: position 89 is 10 + 90 - 89 =
  // 11, and the label follows although the callback sets nothing.
  CHECK(GetScrollPos(hwnd, SB_CTL) == 89 && label_text(p->value_label) == "11");
  scroll(vs, SB_THUMBTRACK, 40); // position 40 is the value 60
  CHECK_EVENTS("vslide:changed:22:11", "vslide:drag:16:60");
  XmScaleSetValue(vs, 85);
  // The step to 93 is dropped whole rather than cut to 90. The empty event check below covers
  // XmScaleSetValue too, which must not call back.
  scroll(vs, SB_PAGEUP); // 85 + 8 is past the maximum: ignored
  int value = 0;
  XmScaleGetValue(vs, &value);
  CHECK(value == 85);
  CHECK_EVENTS();
  XmString title = XmStringCreateLocalized("Tilt");
  XtVaSetValues(vs, XmNtitleString, title, 0);
  // The title is read back after the caller's string is freed, so the scale must not depend on
  // that string.
  XmStringFree(title);
  CHECK(p->title_label && label_text(p->title_label) == "Tilt");
  XtConfigureWidget(vs, 20, 60, 100, 160, 0);
  pump_idle(50);
  save_screenshot(XtWidgetHwnd(shell), "gui_xmscale.bmp");

  Widget hs = XtVaCreateManagedWidget("hslide", xmScaleWidgetClass, form, XmNorientation, (XtArgVal)XmHORIZONTAL,
                                      XmNscaleHeight, (XtArgVal)20, XmNmaximum, (XtArgVal)90, XmNvalue, (XtArgVal)45,
                                      XmNdecimalPoints, (XtArgVal)1, XmNshowValue, (XtArgVal)1, 0);
  XmScalePart *hp = static_cast<XmScalePart *>(XtFindClassPart(hs, "XmScale"));
  XtConfigureWidget(hs, 150, 60, 200, 60, 0);
  pump_idle(50);
  CHECK(GetScrollPos(XtWidgetHwnd(hs), SB_CTL) == 45); // not inverted
  // One decimal point only changes what is shown; the value stays 45.
  CHECK(label_text(hp->value_label) == "4.5");
  RECT track;
  GetWindowRect(XtWidgetHwnd(hs), &track);
  RECT label;
  GetWindowRect(XtWidgetHwnd(hp->value_label), &label);
  CHECK(label.bottom <= track.top); // the value sits above the slider
  CHECK(track.bottom - track.top == 20);
  // The label is centred on the thumb.
  const int centre = (label.left + label.right) / 2 - track.left;
  const long offset = XmScaleThumbOffset(1, 0, 200, GetSystemMetrics(SM_CXHSCROLL), GetSystemMetrics(SM_CXHTHUMB), 45,
                                         0, 90);
  // One pixel either way allows for halving the label's width.
  CHECK(centre >= offset - 1 && centre <= offset + 1);
  XtWidgetGeometry in = {}, out = {};
  in.request_mode = CWWidth | CWHeight;
  XtQueryGeometry(hs, &in, &out);
  // The preferred size leaves at least ten thumb widths of length, and height for the slider and
  // the value label together.
  CHECK(out.width >= 10 * GetSystemMetrics(SM_CXHTHUMB) && out.height >= 20 + hp->value_label->height);
  // Turned vertical: a new control of the other style, direction reset.
  XtVaSetValues(hs, XmNprocessingDirection, (XtArgVal)1, 0);
  // The direction was set to 1 just before, so that its reset to 0 can be seen. The window handle
  // must be fetched again after this, as the control is replaced.
  XtVaSetValues(hs, XmNorientation, (XtArgVal)XmVERTICAL, 0);
  CHECK(hp->processing_direction == 0 && (GetWindowLongA(XtWidgetHwnd(hs), GWL_STYLE) & SBS_VERT));
  CHECK(XmLabelPartOf(hp->value_label)->alignment == XmALIGNMENT_END);
  CHECK(GetScrollPos(XtWidgetHwnd(hs), SB_CTL) == 45); // 0 + 90 - 45
  XtVaSetValues(hs, XmNshowValue, (XtArgVal)0, 0);
  // Hiding the value unmanages the label but keeps the widget, so the pointer can still be read.
  CHECK(!hp->value_label->managed);
  XtDestroyWidget(hs);
  XtDestroyWidget(vs);
}

} // namespace

// The shell must be realized before the checks, which use the window of each new child right after
// creating it. The exit status is 1 if any check failed, else 0.
int main() {
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)80, XtNy,
                            (XtArgVal)80, XtNwidth, (XtArgVal)380, XtNheight, (XtArgVal)260, XtNtitle,
                            (XtArgVal) "Scroll bars and scales", 0);
  form = XtVaCreateManagedWidget("form", xmManagerWidgetClass, shell, 0);
  XtRealizeWidget(shell);
  pump_idle(200);
  check_scroll_bar();
  check_bar_control();
  check_scale();
  if (failures)
    dprintf(report_fd, "scroll bar and scale checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
