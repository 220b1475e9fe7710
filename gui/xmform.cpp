// The bulletin board (the base of dialogs: font lists, margins, default
// and cancel buttons, dialog style; children stay where they are put) and
// the form, which places its children by attachments through the solver
// of gui/logic/xmformsolve.cpp, with the form's creation functions.
#include "xmlists.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// --- Bulletin board ----------------------------------------------------------

const XmListField board_lists[] = {
    {XmNfocusCallback, offsetof(XmBulletinBoardPart, focus_callbacks)},
    {XmNmapCallback, offsetof(XmBulletinBoardPart, map_callbacks)},
    {XmNunmapCallback, offsetof(XmBulletinBoardPart, unmap_callbacks)},
};

const XtPlainField board_fields[] = {
    XT_FIELD(XmBulletinBoardPart, XmNallowOverlap, allow_overlap),
    XT_FIELD(XmBulletinBoardPart, XmNautoUnmanage, auto_unmanage),
    XT_FIELD(XmBulletinBoardPart, XmNcancelButton, cancel_button),
    XT_FIELD(XmBulletinBoardPart, XmNdefaultButton, default_button),
    XT_FIELD(XmBulletinBoardPart, XmNdefaultPosition, default_position),
    XT_FIELD(XmBulletinBoardPart, XmNdialogStyle, dialog_style),
    XT_FIELD(XmBulletinBoardPart, XmNmarginHeight, margin_height),
    XT_FIELD(XmBulletinBoardPart, XmNmarginWidth, margin_width),
    XT_FIELD(XmBulletinBoardPart, XmNnoResize, no_resize),
    XT_FIELD(XmBulletinBoardPart, XmNresizePolicy, resize_policy),
    XT_FIELD(XmBulletinBoardPart, XmNshadowType, shadow_type),
    XT_FIELD(XmBulletinBoardPart, XmNtextTranslations, text_translations),
};

// Returns the address of the slot for a font list id, so setting, getting and destroying share one
// mapping. Null means the id is not a font list, and the set and get code then goes on to its next
// case.
XmFontListRec **board_font_list(XmBulletinBoardPart *p, XtResourceId id) {
  return id == XmNbuttonFontList  ? &p->button_font_list
         : id == XmNlabelFontList ? &p->label_font_list
         : id == XmNtextFontList  ? &p->text_font_list
                                  : nullptr;
}

int board_initialize(Widget w) {
  XmBulletinBoardPart *p = XmBulletinBoardPartOf(w);
  p->allow_overlap = 1;
  p->auto_unmanage = 1;
  p->default_position = 1;
  p->dialog_style = w->parent && XtIsSubclass(w->parent, xmDialogShellWidgetClass) ? 1 : 0;
  p->margin_height = p->margin_width = 10;
  p->resize_policy = 2;
  p->shadow_type = 1;
  XtInheritFontLists(w, &p->button_font_list, &p->label_font_list, &p->text_font_list);
  return 1;
}

unsigned board_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XmBulletinBoardPart *p = static_cast<XmBulletinBoardPart *>(part);
  if (XmSetList(w, board_lists, p, id))
    return 1;
  if (XmFontListRec **list = board_font_list(p, id)) {
    XtReplaceFontList(list, v);
    return 1;
  }
  // The title is not kept in the board. It goes to the parent shell's XtNtitle as plain text, a
  // null title as an empty one; under a parent that is no window manager shell it is dropped, yet
  // counts as handled.
  if (id == XmNdialogTitle) {
    const unsigned char *title = reinterpret_cast<const unsigned char *>(v);
    char *text = title ? XmStringGetText(title) : nullptr;
    if (w->parent && XtWMShellPartOf(w->parent))
      XtVaSetValues(w->parent, XtNtitle, text ? text : "", 0);
    std::free(text);
    return 1;
  }
  return XtPlainSetValue(board_fields, XtNumber(board_fields), part, id, v);
}

int board_get_values(Widget w, void *part, XtResourceId id, XtArgVal a) {
  XmBulletinBoardPart *p = static_cast<XmBulletinBoardPart *>(part);
  if (XmGetList(board_lists, p, id, a))
    return 1;
  if (XmFontListRec **list = board_font_list(p, id)) {
    XtStorePointer(a, *list);
    return 1;
  }
  if (id == XmNdialogTitle) {
    if (w->parent && XtWMShellPartOf(w->parent))
      XtVaGetValues(w->parent, XtNtitle, a, 0);
    else
      XtStorePointer(a, nullptr);
    return 1;
  }
  return XtPlainGetValue(board_fields, XtNumber(board_fields), part, id, a);
}

// Leaves a window disabled when its widget is insensitive, so undoing a dialog's disabling does
// not switch on what the program had switched off.
void enable_if_sensitive(Widget w) {
  HWND hwnd = XtWidgetHwnd(w);
  if (hwnd && w->sensitive)
    EnableWindow(hwnd, TRUE);
}

void board_destroy(Widget w) {
  XmBulletinBoardPart *p = XmBulletinBoardPartOf(w);
  // A dialog destroyed while its owner is still disabled would leave that window dead to input, so
  // the owner is enabled again before the board goes.
  if (Widget owner = p->disabled_owner) {
    enable_if_sensitive(owner);
    // Style 2 reaches further: from the owner up to the root of the tree, the root itself if it is
    // a shell, and the shells on the popup list of the root's first child.
    if (p->dialog_style == 2) {
      Widget root = owner;
      while (root->parent)
        root = root->parent;
      if (XtShellPartOf(root))
        enable_if_sensitive(root);
      for (Widget s = root->first_child ? root->first_child->popup_list : nullptr; s; s = s->next_popup)
        if (XtShellPartOf(s))
          enable_if_sensitive(s);
    }
    p->disabled_owner = nullptr;
  }
  for (XtResourceId id : {XmNbuttonFontList, XmNlabelFontList, XmNtextFontList})
    XtReplaceFontList(board_font_list(p, id), 0);
  XmFreeLists(board_lists, p);
}

// Children keep their places: the board asks for room around the largest.
XtGeometryResult board_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  // Width and height are maximised separately, and the children's positions play no part: children
  // of 80x20 and 60x40 with margins of 10 give 100x60.
  XmBulletinBoardPart *p = XmBulletinBoardPartOf(w);
  int width = 0, height = 0;
  for (Widget c = w->first_child; c; c = c->next_sibling) {
    if (!c->managed)
      continue;
    XtWidgetGeometry g = {};
    if (XtQueryGeometry(c, nullptr, &g) == XtGeometryNo)
      continue;
    width = std::max(width, g.width);
    height = std::max(height, g.height);
  }
  width += 2 * p->margin_width;
  height += 2 * p->margin_height;
  return XmAnswerGeometry(width, height, proposed, preferred);
}

int board_update(Widget, int, Widget) { return 1; }

// --- Form ----------------------------------------------------------------------------

void form_warning(void *context, const char *text) { XtFormatWarning(static_cast<Widget>(context), "%s", text); }

// The direct child of the form that w is or lies in, or none.
Widget child_of_form(Widget form, Widget w) {
  // Climbs from w, so a widget nested deeper is replaced by the branch of the form that holds it;
  // the form itself or a widget outside it gives null.
  for (Widget c = w; c; c = c->parent)
    if (c->parent == form)
      return c;
  return nullptr;
}

// Runs the solver over the form's children; their preferred sizes are
// asked first. Answers whether everything was solved.
int form_solve(Widget form, XmFormPart *fp) {
  // The two vectors run in parallel: index i names the same child in both, and the solver's
  // targets are such indexes. They are filled in a first pass because a child may be attached to a
  // later sibling.
  std::vector<Widget> kids;
  std::vector<XmFormChild *> records;
  for (Widget c = form->first_child; c; c = c->next_sibling)
    if (XmFormConstraintPart *cp = XmFormConstraintPartOf(c)) {
      kids.push_back(c);
      records.push_back(&cp->solve);
    }
  for (size_t i = 0; i < kids.size(); i++) {
    Widget c = kids[i];
    XmFormConstraintPart *cp = XmFormConstraintPartOf(c);
    XmFormChild &r = cp->solve;
    // Unmanaged children stay in the records with managed unset, so the indexes still fit; they
    // are not asked for a size.
    r.managed = c->managed;
    r.name = c->name;
    if (c->managed) {
      XtWidgetGeometry g = {};
      XtQueryGeometry(c, nullptr, &g);
      r.pref_mode = XM_FORM_PREF_WIDTH | XM_FORM_PREF_HEIGHT | XM_FORM_PREF_BORDER;
      r.pref_width = g.width;
      r.pref_height = g.height;
      r.pref_border = g.border_width;
    }
    for (int s = 0; s < 4; s++) {
      Widget attached = cp->widget[s];
      Widget direct = attached ? child_of_form(form, attached) : nullptr;
      auto at = std::find(kids.begin(), kids.end(), direct);
      // With children a, b and c, an attachment to a label inside b gives target 1. No widget, or
      // one outside the form, gives XM_FORM_NOT_A_CHILD.
      r.target[s] = direct && at != kids.end() ? static_cast<int>(at - kids.begin()) : XM_FORM_NOT_A_CHILD;
      r.target_name[s] = attached ? attached->name : "";
    }
  }
  // The solver leaves its results in place: sides and border in the children's records, and the
  // form's extent in fp->reference, which form_query_geometry reads afterwards.
  XmFormSpacing spacing = {fp->horizontal_base, fp->vertical_base, fp->horizontal_spacing, fp->vertical_spacing};
  return XmFormSolve(&fp->reference, spacing, records.data(), static_cast<int>(records.size()), form_warning, form);
}

// Lays the children out for the form's present size. An unmanaged form is skipped; form_update
// does the layout when it becomes managed.
void form_resize(Widget w) {
  XmFormPart *fp = XmFormPartOf(w);
  if (!fp || !w->managed)
    return;
  // Both dimensions are marked as given, where form_query_geometry passes the request bits. This
  // also replaces the reference that a size query left behind.
  fp->reference = XmFormMakeReference(w->width, 1, w->height, 1, w->border_width);
  form_solve(w, fp);
  for (Widget c = w->first_child; c; c = c->next_sibling) {
    XmFormConstraintPart *cp = XmFormConstraintPartOf(c);
    if (!cp || !c->managed)
      continue;
    const int *s = cp->solve.side;
    // A child with a negative left or top, or with sides that cross, keeps its old place; a width
    // or height of 0 still passes. Left 10 and right 110 make a width of 100.
    if (s[XM_FORM_LEFT] < 0 || s[XM_FORM_TOP] < 0 || s[XM_FORM_RIGHT] - s[XM_FORM_LEFT] < 0 ||
        s[XM_FORM_BOTTOM] - s[XM_FORM_TOP] < 0)
      continue;
    XtConfigureWidget(c, s[XM_FORM_LEFT], s[XM_FORM_TOP], s[XM_FORM_RIGHT] - s[XM_FORM_LEFT],
                      s[XM_FORM_BOTTOM] - s[XM_FORM_TOP], cp->solve.border);
  }
}

int form_initialize(Widget w) {
  XmFormPart *p = XmFormPartOf(w);
  // The solver reads the two axis bases while form_get_values reads fraction_base, so the three
  // change together here and in form_set_values. At 100 a position counts in percent.
  p->fraction_base = p->horizontal_base = p->vertical_base = 100;
  p->horizontal_spacing = p->vertical_spacing = 0;
  return 1;
}

const XtPlainField form_fields[] = {
    XT_FIELD(XmFormPart, XmNhorizontalSpacing, horizontal_spacing),
    XT_FIELD(XmFormPart, XmNrubberPositioning, rubber_positioning),
    XT_FIELD(XmFormPart, XmNverticalSpacing, vertical_spacing),
};

unsigned form_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XmFormPart *p = static_cast<XmFormPart *>(part);
  if (id == XmNfractionBase) {
    // Positions are fractions of the base: a base below 1 would divide by
    // zero or flip the form.
    if (v < 1) {
      XtFormatWarning(w, "fractionBase %d: below 1, refused", static_cast<int>(v));
      return 1;
    }
    p->fraction_base = p->horizontal_base = p->vertical_base = static_cast<int>(v);
    return 1;
  }
  return XtPlainSetValue(form_fields, XtNumber(form_fields), part, id, v);
}

int form_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  if (id == XmNfractionBase) {
    XtStoreInt(a, static_cast<XmFormPart *>(part)->fraction_base);
    return 1;
  }
  return XtPlainGetValue(form_fields, XtNumber(form_fields), part, id, a);
}

// Solves a trial layout without moving children. The dimensions in request_mode are held, the
// others left to the solver, and the right and bottom sides are the answer. It overwrites the
// sides in the children's records, so form_resize has to solve again before placing. An unmanaged
// form answers with its present size.
XtGeometryResult form_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  XmFormPart *fp = XmFormPartOf(w);
  int width = w->width, height = w->height;
  if (w->managed) {
    fp->reference = XmFormMakeReference(proposed->width, (proposed->request_mode & CWWidth) != 0, proposed->height,
                                        (proposed->request_mode & CWHeight) != 0, w->border_width);
    form_solve(w, fp);
    width = fp->reference.side[XM_FORM_RIGHT];
    height = fp->reference.side[XM_FORM_BOTTOM];
  }
  return XmAnswerGeometry(width, height, proposed, preferred);
}

// A child asks for a new place or size. The form tries the request out on the child's own fields,
// asks its parent for room, and replies with the cell the solver then gives. Unmanaged children
// are granted as asked, and a managed child with resizable 0 is refused.
XtGeometryResult form_geometry_manager(Widget child, XtWidgetGeometry *request, XtWidgetGeometry *reply) {
  if (!child->managed)
    return XtGeometryYes;
  Widget form = child->parent;
  XmFormPart *fp = XmFormPartOf(form);
  XmFormConstraintPart *cp = XmFormConstraintPartOf(child);
  if (!request || !fp || !cp || !cp->solve.resizable)
    return XtGeometryNo;
  // The fields must hold the request while sizes are asked, since a class such as the drawing area
  // answers with its present width and height.
  const int saved[4] = {child->x, child->y, child->width, child->height};
  auto put_back = [&] {
    child->x = saved[0];
    child->y = saved[1];
    child->width = saved[2];
    child->height = saved[3];
  };
  if (request->request_mode & CWX)
    child->x = request->x;
  if (request->request_mode & CWY)
    child->y = request->y;
  if (request->request_mode & CWWidth)
    child->width = request->width;
  if (request->request_mode & CWHeight)
    child->height = request->height;
  const XtGeometryResult r = XtMakePreferredResizeRequest(form);
  if (r == XtGeometryNo || r == XtGeometryAlmost) {
    put_back();
    return XtGeometryNo;
  }
  // The child's cell in the form as it is now.
  fp->reference = XmFormMakeReference(form->width, 1, form->height, 1, form->border_width);
  form_solve(form, fp);
  // Put back after the solve, not before: form_solve asks the children for their sizes again and
  // has to see the requested ones.
  put_back();
  const int *s = cp->solve.side;
  reply->request_mode = CWX | CWY | CWWidth | CWHeight | CWBorderWidth;
  reply->x = s[XM_FORM_LEFT];
  reply->y = s[XM_FORM_TOP];
  reply->width = s[XM_FORM_RIGHT] - s[XM_FORM_LEFT];
  reply->height = s[XM_FORM_BOTTOM] - s[XM_FORM_TOP];
  reply->border_width = cp->solve.border;
  return XtCompareGeometry(request, reply);
}

int form_update(Widget w, int code, Widget child) {
  const bool self = !child || child == w;
  // When the form itself becomes managed it takes its preferred size. The query leaves trial sides
  // in the records, so form_resize has to follow it.
  if (code == XtUpdateManage && self) {
    XtWidgetGeometry pref = {};
    XtQueryGeometry(w, nullptr, &pref);
    if (pref.width >= 0 && pref.height >= 0) {
      XtConfigureWidget(w, pref.x, pref.y, pref.width, pref.height, w->border_width);
      form_resize(w); // also when the size stayed
    }
    return 1;
  }
  // A child coming or going is laid out within the present size; the form does not ask for a new
  // one here.
  if ((code == XtUpdateManage || code == XtUpdateUnmanage) && !self)
    form_resize(w);
  return 1;
}

// --- Form constraints ----------------------------------------------------------------

int side_of(XtResourceId id, const XtResourceId (&ids)[4]) {
  for (int s = 0; s < 4; s++)
    if (ids[s] == id)
      return s;
  return -1;
}

// The order left, top, right, bottom in these four tables has to match the XM_FORM side numbers,
// because side_of's result indexes the solver's arrays directly.
const XtResourceId attachment_ids[4] = {XmNleftAttachment, XmNtopAttachment, XmNrightAttachment,
                                        XmNbottomAttachment};
const XtResourceId offset_ids[4] = {XmNleftOffset, XmNtopOffset, XmNrightOffset, XmNbottomOffset};
const XtResourceId position_ids[4] = {XmNleftPosition, XmNtopPosition, XmNrightPosition, XmNbottomPosition};
const XtResourceId widget_ids[4] = {XmNleftWidget, XmNtopWidget, XmNrightWidget, XmNbottomWidget};

int formc_initialize(Widget w) {
  XmFormConstraintPart *cp = XmFormConstraintPartOf(w);
  if (cp)
    cp->solve.resizable = 1;
  return 1;
}

unsigned formc_set_values(Widget, void *part, XtResourceId id, XtArgVal v) {
  XmFormConstraintPart *cp = static_cast<XmFormConstraintPart *>(part);
  XmFormChild &r = cp->solve;
  int s;
  if ((s = side_of(id, attachment_ids)) >= 0) {
    r.attachment[s] = static_cast<unsigned char>(v);
  } else if ((s = side_of(id, offset_ids)) >= 0) {
    // Right and bottom offsets are stored negated, so a right offset of 5 is kept as -5;
    // formc_get_values turns the sign back.
    r.offset[s] = s >= XM_FORM_RIGHT ? -static_cast<int>(v) : static_cast<int>(v);
    // Marks the side as set, so an offset of 0 given by the program differs from none given;
    // bottom, side 3, sets bit value 8.
    r.offsets_given |= 1u << s;
  } else if ((s = side_of(id, position_ids)) >= 0) {
    r.position[s] = static_cast<int>(v);
  } else if ((s = side_of(id, widget_ids)) >= 0) {
    cp->widget[s] = reinterpret_cast<Widget>(v);
  } else if (id == XmNresizable) {
    r.resizable = static_cast<int>(v);
  } else {
    return 0;
  }
  return 1;
}

int formc_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XmFormConstraintPart *cp = static_cast<XmFormConstraintPart *>(part);
  const XmFormChild &r = cp->solve;
  int s;
  if ((s = side_of(id, attachment_ids)) >= 0) {
    // Written as one byte, so the caller's variable has to be an unsigned char.
    if (a)
      *reinterpret_cast<unsigned char *>(a) = r.attachment[s];
  } else if ((s = side_of(id, offset_ids)) >= 0) {
    XtStoreInt(a, s >= XM_FORM_RIGHT ? -r.offset[s] : r.offset[s]);
  } else if ((s = side_of(id, position_ids)) >= 0) {
    XtStoreInt(a, r.position[s]);
  } else if ((s = side_of(id, widget_ids)) >= 0) {
    XtStorePointer(a, cp->widget[s]);
  } else if (id == XmNresizable) {
    XtStoreInt(a, r.resizable);
  } else {
    return 0;
  }
  return 1;
}

// A changed constraint lays the form out again.
void formc_recompute(Widget w, void *, unsigned changed) {
  // While the form is unmanaged form_resize returns at once, so setting constraints before then
  // costs no layout.
  if (changed && w->parent)
    form_resize(w->parent);
}

// XtInheritFontLists and XmBulletinBoardPartOf find this class by its name string, so renaming it
// here alone breaks both.
_WidgetClassRec board_class = {"XmBulletinBoard", xmManagerWidgetClass, nullptr, sizeof(XmBulletinBoardPart),
                               board_initialize, board_destroy, board_set_values, board_get_values, nullptr,
                               nullptr, nullptr, nullptr, board_query_geometry, nullptr, board_update};

_WidgetClassRec form_constraint_class = {"XmFormConstraints", nullptr, nullptr, sizeof(XmFormConstraintPart),
                                         formc_initialize, nullptr, formc_set_values, formc_get_values,
                                         formc_recompute, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

_WidgetClassRec form_class = {"XmForm", &board_class, &form_constraint_class, sizeof(XmFormPart),
                              form_initialize, nullptr, form_set_values, form_get_values, nullptr, nullptr, nullptr,
                              form_resize, form_query_geometry, form_geometry_manager, form_update};

} // namespace

WidgetClass xmBulletinBoardWidgetClass = &board_class;
WidgetClass xmFormWidgetClass = &form_class;

XmBulletinBoardPart *XmBulletinBoardPartOf(Widget w) {
  return w && XtIsSubclass(w, xmBulletinBoardWidgetClass)
             ? static_cast<XmBulletinBoardPart *>(XtFindClassPart(w, "XmBulletinBoard"))
             : nullptr;
}
XmFormPart *XmFormPartOf(Widget w) {
  return w && XtIsSubclass(w, xmFormWidgetClass) ? static_cast<XmFormPart *>(XtFindClassPart(w, "XmForm")) : nullptr;
}
// The parent's class decides, not the widget's own: the record belongs to children of a form,
// whatever class they are.
XmFormConstraintPart *XmFormConstraintPartOf(Widget w) {
  return w && XtIsSubclass(w->parent, xmFormWidgetClass)
             ? static_cast<XmFormConstraintPart *>(XtFindClassPart(w, "XmFormConstraints"))
             : nullptr;
}

Widget XmCreateForm(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmFormWidgetClass, parent, args, n);
}

Widget XmCreateFormDialog(Widget parent, const char *name, ArgList args, Cardinal n) {
  if (!parent)
    return nullptr;
  // Shell and form get the same arguments. The form is returned, not the shell.
  Widget shell = XtCreatePopupShell(XmPopupShellName(name).c_str(), xmDialogShellWidgetClass, parent, args, n);
  if (!shell)
    return nullptr;
  Widget form = XtCreateWidget(name, xmFormWidgetClass, shell, args, n);
  if (!form)
    XtDestroyWidget(shell);
  return form;
}
