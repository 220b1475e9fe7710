// The file selection box and the font selection box: no children and no
// window; popping up their dialog shell runs the Win32 open or save dialog
// (filters, initial directory; dirSpec, directory, dirMask and the chosen
// filter afterwards) or the font dialog (answering an X-style font name),
// then one callback.
#include "xmdlgcommon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// --- File selection box ---------------------------------------------------------------

enum : unsigned { FilterItemsSet = 1, FilterCountSet = 2 };

// The part is looked up by class name, so the string must stay equal to the name in file_class.
// The class of the widget is not checked here; outside callers go through
// XmFileSelectionBoxPartOf, which does.
XmFileSelectionBoxPart *file_part(Widget w) {
  return static_cast<XmFileSelectionBoxPart *>(XtFindClassPart(w, "XmFileSelectionBox"));
}

// Maps a string resource to its field so that setting and getting share one path; null means the
// resource is not one of the strings. A string added here must also join the list in file_destroy,
// or it is not freed.
XmString *string_slot(XmFileSelectionBoxPart *p, XtResourceId id) {
  return id == XmNdirectory       ? &p->directory
         : id == XmNdirMask       ? &p->dir_mask
         : id == XmNdirSpec       ? &p->dir_spec
         : id == XmNnoMatchString ? &p->no_match_string
         : id == XmNpattern       ? &p->pattern
                                  : nullptr;
}

// Plain values stored as given; the box owns nothing through them, so file_destroy passes them
// over.
const XtPlainField file_fields[] = {
    XT_FIELD(XmFileSelectionBoxPart, XmNdirectoryValid, directory_valid),
    XT_FIELD(XmFileSelectionBoxPart, XmNdirSearchProc, dir_search_proc),
    XT_FIELD(XmFileSelectionBoxPart, XmNfileSearchProc, file_search_proc),
    XT_FIELD(XmFileSelectionBoxPart, XmNfileTypeMask, file_type_mask),
    XT_FIELD(XmFileSelectionBoxPart, XmNlistUpdated, list_updated),
    XT_FIELD(XmFileSelectionBoxPart, XmNqualifySearchDataProc, qualify_search_data_proc),
    XT_FIELD(XmFileSelectionBoxPart, XmNfilterDefault, filter_default),
    XT_FIELD(XmFileSelectionBoxPart, XmNdialogType, dialog_type),
};

// Resources of lists this box never has: accepted without effect.
bool is_absent_list_resource(XtResourceId id) {
  return id == XmNfileListItems || id == XmNfileListItemCount || id == XmNfileListLabelString ||
         id == XmNdirListItems || id == XmNdirListItemCount || id == XmNdirListLabelString ||
         id == XmNfilterLabelString;
}

void replace_string(XmString *slot, XtArgVal v) {
  // The copy is made before the old string is freed, so the new value may be the very string the
  // slot holds. A value of 0 just empties the slot.
  XmString copy = v ? XmStringCopy(reinterpret_cast<const unsigned char *>(v)) : nullptr;
  XmStringFree(*slot);
  *slot = copy;
}

void free_filters(XmFileSelectionBoxPart *p) {
  // Each filter takes two entries, so the table holds twice filter_count strings. Table and count
  // are cleared together, which makes a second call harmless.
  for (int i = 0; p->filters && i < 2 * p->filter_count; i++)
    XmStringFree(p->filters[i]);
  std::free(p->filters);
  p->filters = nullptr;
  p->filter_count = 0;
}

unsigned file_set_values(Widget, void *part, XtResourceId id, XtArgVal v) {
  XmFileSelectionBoxPart *p = static_cast<XmFileSelectionBoxPart *>(part);
  if (XmString *slot = string_slot(p, id)) {
    replace_string(slot, v);
    return 1;
  }
  if (id == XmNfilterItems) {
    // Only the pointer is kept for now, because the count may come before or after the items in
    // the argument list. The caller's array must therefore last until apply_pending_filters copies
    // it, normally in the recompute that ends the set-values call.
    p->pending_filters = reinterpret_cast<XmString *>(v);
    p->pending |= FilterItemsSet;
    return 1;
  }
  if (id == XmNfilterItemCount) {
    p->pending_filter_count = static_cast<int>(v);
    p->pending |= FilterCountSet;
    return 1;
  }
  if (is_absent_list_resource(id))
    return 1;
  return XtPlainSetValue(file_fields, XtNumber(file_fields), part, id, v);
}

int file_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XmFileSelectionBoxPart *p = static_cast<XmFileSelectionBoxPart *>(part);
  if (XmString *slot = string_slot(p, id)) {
    // The caller receives a copy of its own to free.
    XtStorePointer(a, *slot ? XmStringCopy(*slot) : nullptr);
    return 1;
  }
  if (id == XmNfilterItems) {
    // Unlike the strings above, this is the box's own table: the caller must not free it, and it
    // goes when the filters are replaced or the box is destroyed.
    XtStorePointer(a, p->filters);
    return 1;
  }
  if (id == XmNfilterItemCount) {
    XtStoreInt(a, p->filter_count);
    return 1;
  }
  if (is_absent_list_resource(id)) {
    XtStorePointer(a, nullptr);
    return 1;
  }
  return XtPlainGetValue(file_fields, XtNumber(file_fields), part, id, a);
}

// filterItems and filterItemCount set in the same call replace the filter
// table with copies; one of them alone changes nothing.
void apply_pending_filters(XmFileSelectionBoxPart *p) {
  const unsigned pending = p->pending;
  // Cleared before the test, so items set in one call cannot pair up with a count set in a later
  // one.
  p->pending = 0;
  if (pending != (FilterItemsSet | FilterCountSet))
    return;
  const int n = p->pending_filter_count;
  XmString *table = nullptr;
  if (n > 0 && p->pending_filters) {
    // Three filters need six entries. When the allocation fails, the old table stays in use.
    table = static_cast<XmString *>(std::calloc(2 * static_cast<size_t>(n), sizeof(XmString)));
    if (!table)
      return;
    for (int i = 0; i < 2 * n; i++)
      table[i] = p->pending_filters[i] ? XmStringCopy(p->pending_filters[i]) : nullptr;
  }
  // The old table goes only after the new one is complete, so a caller may hand back the table it
  // got from filterItems.
  free_filters(p);
  p->filters = table;
  // A count of 0 or less, or a null array, leaves no filters, and filter_string then falls back to
  // its "Default" entry.
  p->filter_count = table ? n : 0;
  p->pending_filters = nullptr;
}

void file_recompute(Widget, void *part, unsigned) { apply_pending_filters(static_cast<XmFileSelectionBoxPart *>(part)); }

void file_destroy(Widget w) {
  XmFileSelectionBoxPart *p = file_part(w);
  // Setting a slot to 0 frees its string and leaves the field null.
  for (XtResourceId id : {XmNdirectory, XmNdirMask, XmNdirSpec, XmNnoMatchString, XmNpattern})
    replace_string(string_slot(p, id), 0);
  free_filters(p);
}

// No window: the box lives in its dialog shell and shows a common dialog.
// Its set-values calls still end in a recompute.
int windowless_realize(Widget w) {
  w->window_made = 1;
  return 1;
}

// There is nothing to show or lay out, so any proposed size is accepted.
XtGeometryResult windowless_query_geometry(Widget, XtWidgetGeometry *, XtWidgetGeometry *) { return XtGeometryYes; }

// The window that owns a common dialog: the nearest ancestor's that is
// shown (the box's own dialog shell never is), so that the dialog holds
// the window the user works in; else the nearest ancestor's.
HWND owner_window(Widget w) {
  HWND any = nullptr;
  for (Widget p = w ? w->parent : nullptr; p; p = p->parent)
    if (HWND hwnd = XtWidgetHwnd(p)) {
      if (IsWindowVisible(hwnd))
        return hwnd;
      if (!any)
        any = hwnd;
    }
  return any;
}

// The text comes in an allocated buffer, which is copied and freed here; a null string gives an
// empty text.
std::string text_of(const unsigned char *string) {
  char *t = string ? XmStringGetText(string) : nullptr;
  std::string r = t ? t : "";
  std::free(t);
  return r;
}

// The shell's title if it has one, else the name of the box.
std::string dialog_title(Widget w) {
  char *title = nullptr;
  if (w->parent && XtWMShellPartOf(w->parent))
    title = XtWMShellPartOf(w->parent)->title;
  return title ? title : w->name;
}

// The filter string: description, NUL, pattern, NUL for each filter, and
// a second NUL at the end; without filters "Default" and the pattern (or
// "*.*").
std::string filter_string(XmFileSelectionBoxPart *p) {
  std::string s;
  if (p->filter_count > 0) {
    for (int i = 0; i < 2 * p->filter_count; i++) {
      // One filter "Text" with "*.txt" gives Text, NUL, *.txt, NUL, NUL; the double NUL is where
      // Win32 stops reading.
      s += text_of(p->filters[i]);
      // This has to be a character: appending the literal "\0" would add nothing, since a C string
      // ends at its first NUL.
      s += '\0';
    }
  } else {
    s += "Default";
    s += '\0';
    s += p->pattern ? text_of(p->pattern) : "*.*";
    s += '\0';
  }
  s += '\0';
  return s;
}

// The first size of the file-name buffer; it grows when the dialog says
// it is too small.
const size_t file_buffer_start = 1024;
// With doubling alone the attempts use 1024, 2048, 4096 and 8192 bytes. If the last is still too
// small, the result is reported as Cancel.
const int file_dialog_attempts = 4;

// Runs the dialog and does not return until it has been answered and the callbacks have run. The
// title, filter and directory are held in locals because the record keeps only pointers to their
// characters, which must stay valid while the dialog is up.
void file_popup(Widget w) {
  XmFileSelectionBoxPart *p = file_part(w);
  XmSelectionBoxPart *sp = XmSelectionBoxPartOf(w);
  // Picks up filters that were set but not yet taken over by a recompute.
  apply_pending_filters(p);
  const std::string title = dialog_title(w);
  const std::string filter = filter_string(p);
  const std::string initial_dir = text_of(p->directory);
  const XtPlatform *platform = XtGetPlatform();

  std::string file(file_buffer_start, '\0');
  OPENFILENAMEA ofn;
  BOOL chosen = FALSE;
  DWORD error = 0;
  HWND active = GetActiveWindow();
  // The box is marked as down before the dialog runs, so the callbacks at the end already find it
  // unmanaged.
  w->managed = 0;
  w->mapped = 0;
  for (int attempt = 0; attempt < file_dialog_attempts; attempt++) {
    // The record is filled again for each attempt: growing the buffer can move it, and the last
    // run may have changed other fields.
    std::memset(&ofn, 0, sizeof ofn);
    // The shorter record size from before Windows 2000, which older systems accept as well.
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = owner_window(w);
    ofn.lpstrFilter = filter.data();
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrInitialDir = initial_dir.empty() ? nullptr : initial_dir.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    // Win32 counts filters from 1 and takes 0 to mean a custom filter, so an unset default becomes
    // 1. Without a filter table the index is also 1, the single "Default" entry.
    ofn.nFilterIndex = p->filter_count > 0 && p->filter_default != 0 ? static_cast<DWORD>(p->filter_default) : 1;
    // Opening demands a file that exists, while saving must also accept a new name.
    ofn.Flags = OFN_HIDEREADONLY | (p->dialog_type ? 0 : OFN_FILEMUSTEXIST);
    // Explorer-style dialogs show long names by themselves; the long-name flag matters only to the
    // old style.
    if (platform && platform->new_shell)
      ofn.Flags |= OFN_EXPLORER;
    else if (platform && platform->platform == 2)
      ofn.Flags |= OFN_LONGNAMES;
    chosen = XtRunCommonDialog(p->dialog_type ? XtSaveFileDialog : XtOpenFileDialog, &ofn, &error);
    // Only a buffer that is too small is worth another try; a choice, a Cancel or any other
    // failure ends the loop.
    if (chosen || error != FNERR_BUFFERTOOSMALL)
      break;
    // The first two bytes hold the size the name needs.
    const size_t needed = static_cast<unsigned char>(file[0]) | static_cast<unsigned char>(file[1]) << 8;
    // Bytes 0x10 and 0x0C give 0x0C10, or 3088, so a 1024-byte buffer grows to 3089, which is more
    // than its double. Doubling at the least ensures progress when the reported size is small. The
    // casts to unsigned char keep a byte above 127 from turning negative.
    file.assign(std::max(needed + 1, 2 * file.size()), '\0');
  }
  // Gives activation back to the window that had it, unless that window was destroyed while the
  // dialog was up.
  if (active && IsWindow(active))
    SetActiveWindow(active);

  XmFileSelectionBoxCallbackStruct cbs = {};
  cbs.event = nullptr;
  if (chosen) {
    const std::string path(file.c_str());
    const size_t offset = std::min<size_t>(ofn.nFileOffset, path.size());
    const std::string directory = path.substr(0, offset);
    const std::string mask = directory + (p->pattern ? text_of(p->pattern) : std::string("*.*"));
    replace_string(&p->dir_spec, reinterpret_cast<XtArgVal>(XmStringCreate(path.c_str(), XmFONTLIST_DEFAULT_TAG)));
    XmString made[2] = {XmStringCreate(directory.c_str(), XmFONTLIST_DEFAULT_TAG),
                        XmStringCreate(mask.c_str(), XmFONTLIST_DEFAULT_TAG)};
    replace_string(&p->directory, reinterpret_cast<XtArgVal>(made[0]));
    replace_string(&p->dir_mask, reinterpret_cast<XtArgVal>(made[1]));
    XmStringFree(made[0]);
    XmStringFree(made[1]);
    // The filter the user picked becomes the default, so the next pop-up starts with it.
    p->filter_default = static_cast<int>(ofn.nFilterIndex);
    cbs.reason = XmCR_OK;
  } else {
    cbs.reason = XmCR_CANCEL;
  }
  // The strings of the call; an empty one stands in for a missing one.
  XmString value = p->dir_spec ? XmStringCopy(p->dir_spec) : XmStringCreate("", XmFONTLIST_DEFAULT_TAG);
  // Copies, so a callback that sets directory or pattern on this box does not free the strings it
  // is reading. After Cancel they hold the values from before the dialog, not what the user had
  // typed.
  XmString mask = p->dir_mask ? XmStringCopy(p->dir_mask) : XmStringCreate("", XmFONTLIST_DEFAULT_TAG);
  XmString dir = p->directory ? XmStringCopy(p->directory) : XmStringCreate("", XmFONTLIST_DEFAULT_TAG);
  XmString pattern = p->pattern ? XmStringCopy(p->pattern) : XmStringCreate("", XmFONTLIST_DEFAULT_TAG);
  cbs.value = value;
  cbs.length = XmStringLength(value);
  cbs.mask = mask;
  cbs.mask_length = XmStringLength(mask);
  cbs.dir = dir;
  cbs.dir_length = XmStringLength(dir);
  cbs.pattern = pattern;
  cbs.pattern_length = XmStringLength(pattern);
  // The callback lists belong to the selection box this class derives from. Once they have run,
  // only local copies are used, not the box's own fields.
  if (sp)
    XtCallCallbackList(w, chosen ? sp->ok_callbacks : sp->cancel_callbacks, &cbs);
  XmStringFree(value);
  XmStringFree(mask);
  XmStringFree(dir);
  XmStringFree(pattern);
}

// Popping up is the one update that matters; managing or unmanaging needs no layout here.
int file_update(Widget w, int code, Widget) {
  if (code == XtUpdatePopup)
    file_popup(w);
  return 1;
}

int file_initialize(Widget) { return 1; }

// Deriving from the selection box supplies the OK and Cancel callback lists that file_popup calls.
_WidgetClassRec file_class = {"XmFileSelectionBox", xmSelectionBoxWidgetClass, nullptr,
                              sizeof(XmFileSelectionBoxPart), file_initialize, file_destroy, file_set_values,
                              file_get_values, file_recompute, windowless_realize, nullptr, nullptr,
                              windowless_query_geometry, nullptr, file_update};

// --- Font selection box -------------------------------------------------------------------

const XmListField font_lists[] = {
    {XmNokCallback, offsetof(XqmFontSelectionPart, ok_callbacks)},
    {XmNcancelCallback, offsetof(XqmFontSelectionPart, cancel_callbacks)},
};
const XtPlainField font_fields[] = {
    XT_FIELD(XqmFontSelectionPart, XmNdrawable, drawable),
    XT_FIELD(XqmFontSelectionPart, XmNprinterOnly, printer_only),
};

// As with file_part, the string must match the name in font_class.
XqmFontSelectionPart *font_part(Widget w) {
  return static_cast<XqmFontSelectionPart *>(XtFindClassPart(w, "XqmFontSelection"));
}

// Callback lists are tried first, then the font name, which the box keeps as its own string, and
// last the plain fields.
unsigned font_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XqmFontSelectionPart *p = static_cast<XqmFontSelectionPart *>(part);
  if (XmSetList(w, font_lists, p, id))
    return 1;
  if (id == XmNdefaultFontName) {
    XtReplaceString(&p->default_font_name, v);
    return 1;
  }
  return XtPlainSetValue(font_fields, XtNumber(font_fields), part, id, v);
}

int font_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XqmFontSelectionPart *p = static_cast<XqmFontSelectionPart *>(part);
  if (XmGetList(font_lists, p, id, a))
    return 1;
  if (id == XmNdefaultFontName) {
    // The caller gets its own copy, so freeing it does not disturb the box.
    XtStorePointer(a, XtNewString(p->default_font_name));
    return 1;
  }
  return XtPlainGetValue(font_fields, XtNumber(font_fields), part, id, a);
}

void font_destroy(Widget w) {
  XqmFontSelectionPart *p = font_part(w);
  std::free(p->default_font_name);
  p->default_font_name = nullptr;
  XmFreeLists(font_lists, p);
}

int pixels_per_inch(Widget w) {
  Display *display = w->app ? w->app->display : nullptr;
  HDC dc = display ? display->dc : nullptr;
  const int ppi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  // Without a display, a device context or a usable answer, 96 is assumed, the Windows resolution
  // at normal scaling.
  return ppi > 0 ? ppi : 96;
}

void font_popup(Widget w) {
  XqmFontSelectionPart *p = font_part(w);
  LOGFONTA font = {};
  // The parsed font is copied into the local record because the dialog writes its answer there;
  // the parser's own result stays untouched.
  if (p->default_font_name)
    if (const LOGFONTA *parsed = XParseFontName(w->app ? w->app->display : nullptr, p->default_font_name))
      font = *parsed;
  CHOOSEFONTA cf = {};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = owner_window(w);
  cf.lpLogFont = &font;
  // The dialog starts from the record only when a default font name is set; otherwise it makes its
  // own first selection. In both cases the choice comes back in font.
  cf.Flags = CF_SCREENFONTS | CF_FORCEFONTEXIST | (p->default_font_name ? CF_INITTOLOGFONTSTRUCT : 0);
  w->managed = 0;
  w->mapped = 0;
  HWND active = GetActiveWindow();
  DWORD error = 0;
  const BOOL chosen = XtRunCommonDialog(XtFontDialog, &cf, &error);
  if (active && IsWindow(active))
    SetActiveWindow(active);
  // Declared outside the branch because the callback data points into it, so it must live until
  // the callbacks have returned.
  std::string name;
  // Starts out as a Cancel with no name; only a choice changes it.
  XqmFontSelectionCallbackStruct cbs = {XmCR_CANCEL, nullptr, nullptr};
  if (chosen) {
    name = XqmFontNameOfLogFont(font, pixels_per_inch(w));
    cbs.reason = XmCR_OK;
    cbs.value = name.data();
  }
  XtCallCallbackList(w, chosen ? p->ok_callbacks : p->cancel_callbacks, &cbs);
}

int font_update(Widget w, int code, Widget) {
  if (code == XtUpdatePopup)
    font_popup(w);
  return 1;
}

_WidgetClassRec font_class = {"XqmFontSelection", xmBulletinBoardWidgetClass, nullptr, sizeof(XqmFontSelectionPart),
                              nullptr, font_destroy, font_set_values, font_get_values, nullptr, windowless_realize,
                              nullptr, nullptr, windowless_query_geometry, nullptr, font_update};

// A character set not listed gives ":", the mark XqmFontNameOfLogFont also uses for other parts it
// cannot name.
const char *charset_name(int charset) {
  switch (charset) {
  case ANSI_CHARSET:
    return "ansi";
  case SYMBOL_CHARSET:
    return "symbol";
  case SHIFTJIS_CHARSET:
    return "shiftjis";
  case HANGEUL_CHARSET:
    return "hangeul";
  case GB2312_CHARSET:
    return "gb2312";
  case CHINESEBIG5_CHARSET:
    return "chinesebig5";
  case OEM_CHARSET:
    return "oem";
  default:
    return ":";
  }
}

} // namespace

WidgetClass xmFileSelectionBoxWidgetClass = &file_class;
WidgetClass xqmFontSelectionWidgetClass = &font_class;

// The class is checked before the lookup, so null or a widget of another class answers null.
XmFileSelectionBoxPart *XmFileSelectionBoxPartOf(Widget w) {
  return w && XtIsSubclass(w, xmFileSelectionBoxWidgetClass) ? file_part(w) : nullptr;
}

XqmFontSelectionPart *XqmFontSelectionPartOf(Widget w) {
  return w && XtIsSubclass(w, xqmFontSelectionWidgetClass) ? font_part(w) : nullptr;
}

Widget XmCreateFileSelectionBox(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmFileSelectionBoxWidgetClass, parent, args, n);
}

Widget XmCreateFileSelectionDialog(Widget parent, const char *name, ArgList args, Cardinal n) {
  const Arg added[] = {{XmNdialogType, XmDIALOG_FILE_SELECTION}};
  return XmCreateBoxDialog(parent, name, xmFileSelectionBoxWidgetClass, added, 1, args, n);
}

Widget XmFileSelectionBoxGetChild(Widget box, int code) {
  XmFileSelectionBoxPart *p = XmFileSelectionBoxPartOf(box);
  if (!p)
    return nullptr;
  switch (code) {
  case XmDIALOG_DIR_LIST:
    return p->dir_list;
  case XmDIALOG_DIR_LIST_LABEL:
    return p->dir_list_label;
  case XmDIALOG_FILTER_LABEL:
    return p->filter_label;
  case XmDIALOG_FILTER_TEXT:
    return p->filter_text;
  default:
    // The selection box's codes: this box has none of those children.
    return nullptr;
  }
}

Widget XqmCreateFontSelection(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xqmFontSelectionWidgetClass, parent, args, n);
}

Widget XqmCreateFontSelectionDialog(Widget parent, const char *name, ArgList args, Cardinal n) {
  // No resources are added, so the box gets just the caller's arguments.
  return XmCreateBoxDialog(parent, name, xqmFontSelectionWidgetClass, nullptr, 0, args, n);
}

// A bold Arial of height -16 at 96 pixels per inch, with variable pitch, width 0 and the ANSI
// character set, gives "Arial-bold-r-12-p-:-ansi".
std::string XqmFontNameOfLogFont(const LOGFONTA &font, int pixels_per_inch) {
  const char *face = font.lfFaceName[0] ? font.lfFaceName : ":";
  // Only the exact weights 700 and 400 have names; a semi-bold 600 becomes ":".
  const char *weight = font.lfWeight == FW_BOLD ? "bold" : font.lfWeight == FW_NORMAL ? "normal" : ":";
  const char *slant = font.lfItalic ? "i" : "r";
  // A negative lfHeight is the character height in pixels, hence the factor -72: -16 gives 1152 /
  // 96 = 12 points. The division drops fractions, so -17 (12.75) also gives 12. A resolution of 0
  // or less gives 0 points instead of dividing by it.
  const int points = pixels_per_inch > 0 ? static_cast<int>(font.lfHeight) * -72 / pixels_per_inch : 0;
  // The low two bits hold the pitch; the higher ones hold the font family and would spoil the
  // comparison.
  const int pitch_bits = font.lfPitchAndFamily & 3;
  const char *pitch = pitch_bits == FIXED_PITCH ? "m" : pitch_bits == VARIABLE_PITCH ? "p" : ":";
  std::string name = std::string(face) + "-" + weight + "-" + slant + "-" + std::to_string(points) + "-" + pitch + "-";
  // Width 0 means that Windows picks the width to suit the height, so there is no number to put in
  // the name.
  name += font.lfWidth ? std::to_string(font.lfWidth) + "-" : std::string(":-");
  name += charset_name(font.lfCharSet);
  return name;
}
