// Fonts over Win32 logical fonts: X font names into logical fonts, the
// reference-counted cache of font handles, font structures with their
// metrics, text measuring, widget fonts, font lists with their contexts,
// and the measuring and drawing of compound strings. The name syntax and
// the compound-string bytes are plain code (logic/).
#include "xtintern.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// --- Font-handle cache -------------------------------------------------------

namespace {

// One cached handle, found by display and name when loading and by display and handle when
// querying or releasing. The entry owns its copy of the name. It also owns the font, which is
// deleted with it unless it is the stock system font.
struct XtFontEntry {
  HFONT font;
  Display *display;
  // Also serves as the lookup key: a request without a name matches the entry of the same display
  // whose name is null.
  char *name; // none for a display's default font
  // Counts the loads and font structures that still need the handle. The entry is dropped when a
  // release brings this to zero.
  int references;
  XtFontEntry *next;
};
XtFontEntry *xt_fonts; // newest first

XtFontEntry *xt_find_handle(Display *display, HFONT font) {
  for (XtFontEntry *e = xt_fonts; e; e = e->next)
    if (e->display == display && e->font == font)
      return e;
  return nullptr;
}

// Puts a new entry at the head of the list with one reference, which belongs to the caller.
// Ownership of the font passes to the entry only on success. On a null return nothing was linked
// and the caller still has to dispose of the font.
XtFontEntry *xt_add_entry(Display *display, HFONT font, const char *name) {
  XtFontEntry *e = static_cast<XtFontEntry *>(std::calloc(1, sizeof(XtFontEntry)));
  if (!e)
    return nullptr;
  if (name) {
    e->name = static_cast<char *>(std::malloc(std::strlen(name) + 1));
    if (!e->name) {
      std::free(e);
      return nullptr;
    }
    std::strcpy(e->name, name);
  }
  e->font = font;
  e->display = display;
  e->references = 1;
  e->next = xt_fonts;
  xt_fonts = e;
  return e;
}

// Unlinks the entry, then frees what it owns. Walking the addresses of the links lets the head be
// removed like any other entry. A null font is skipped, which lets XtEnterDefaultFont drop an
// entry without deleting the caller's font.
void xt_drop_entry(XtFontEntry *entry) {
  for (XtFontEntry **p = &xt_fonts; *p; p = &(*p)->next)
    if (*p == entry) {
      *p = entry->next;
      break;
    }
  // Stock objects belong to the system, so the fallback font used for nameless loads is left
  // alone.
  if (entry->font && entry->font != GetStockObject(SYSTEM_FONT))
    DeleteObject(entry->font);
  std::free(entry->name);
  std::free(entry);
}

// The font structure of a cached handle (takes no reference).
XFontStruct *xt_make_font_struct(Display *display, XtFontEntry *entry) {
  HDC dc = display->dc;
  // The display's DC is shared, so the previous font is selected back on each way out.
  HGDIOBJ old = SelectObject(dc, entry->font);
  TEXTMETRICA tm;
  if (!GetTextMetricsA(dc, &tm)) {
    SelectObject(dc, old);
    return nullptr;
  }
  // Taking the larger value keeps the range from being empty. A font covering 32 to 255 gives n =
  // 224 entries, and index 0 stands for character 32.
  unsigned first = tm.tmFirstChar, last = std::max<unsigned>(tm.tmLastChar, tm.tmFirstChar);
  if (last > 0xFF)
    last = 0xFF;
  size_t n = last - first + 1;
  size_t bytes = sizeof(XFontStruct) + n * sizeof(XCharStruct) + n * sizeof(int) + sizeof(XFontProp);
  unsigned char *block = static_cast<unsigned char *>(std::calloc(1, bytes));
  if (!block) {
    SelectObject(dc, old);
    return nullptr;
  }
  XFontStruct *fs = reinterpret_cast<XFontStruct *>(block);
  // The arrays follow the structure in the order per_char, widths, properties. These offsets must
  // agree with the sum in bytes above.
  fs->per_char = reinterpret_cast<XCharStruct *>(block + sizeof(XFontStruct));
  fs->widths = reinterpret_cast<int *>(block + sizeof(XFontStruct) + n * sizeof(XCharStruct));
  fs->properties = reinterpret_cast<XFontProp *>(block + sizeof(XFontStruct) + n * sizeof(XCharStruct) +
                                                 n * sizeof(int));
  // If the width table can't be read, each character gets the average width, so measuring still
  // gives a usable figure.
  if (!GetCharWidth32A(dc, first, last, fs->widths))
    for (size_t i = 0; i < n; i++)
      fs->widths[i] = tm.tmAveCharWidth;
  SelectObject(dc, old);
  fs->fid = entry->font;
  fs->direction = 0;
  fs->min_char_or_byte2 = first;
  fs->max_char_or_byte2 = last;
  fs->all_chars_exist = 1;
  fs->default_char = tm.tmDefaultChar;
  fs->n_properties = 1;
  fs->properties[0].name = XA_FONT_NAME;
  // Points at the entry's own string instead of a copy, so it is valid only while the entry lives.
  // It is zero for a font entered without a name.
  fs->properties[0].card32 = reinterpret_cast<uintptr_t>(entry->name);
  fs->ascent = tm.tmAscent;
  fs->descent = tm.tmDescent;
  fs->display = display;
  // Only the widths are gathered in the loop, so lo starts high and hi at zero. The bearings,
  // ascents and descents are set afterwards, since they are the same for all characters or follow
  // from the width.
  XCharStruct lo = {10000, 10000, 10000, 10000, 10000, 0}, hi = {0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < n; i++) {
    XCharStruct &c = fs->per_char[i];
    c.width = static_cast<int16_t>(fs->widths[i]);
    c.rbearing = c.width;
    c.ascent = static_cast<int16_t>(tm.tmAscent);
    c.descent = static_cast<int16_t>(tm.tmDescent);
    lo.width = std::min(lo.width, c.width);
    hi.width = std::max(hi.width, c.width);
  }
  lo.ascent = hi.ascent = static_cast<int16_t>(tm.tmAscent);
  lo.descent = hi.descent = static_cast<int16_t>(tm.tmDescent);
  lo.lbearing = hi.lbearing = 0;
  lo.rbearing = lo.width;
  hi.rbearing = hi.width;
  fs->min_bounds = lo;
  fs->max_bounds = hi;
  fs->avg_bounds.width = static_cast<int16_t>(tm.tmAveCharWidth);
  fs->avg_bounds.rbearing = fs->avg_bounds.width;
  fs->avg_bounds.ascent = static_cast<int16_t>(tm.tmAscent);
  fs->avg_bounds.descent = static_cast<int16_t>(tm.tmDescent);
  return fs;
}

} // namespace

// Returns a static structure that the next call overwrites, so use or copy it at once and don't
// free it. A null display is accepted, but the height then stays 0, which leaves the size to GDI.
LOGFONTA *XParseFontName(Display *display, const char *name) {
  static LOGFONTA lf;
  std::memset(&lf, 0, sizeof lf);
  XtFontNameSpec spec;
  XtParseFontNameSpec(name, &spec);
  std::memcpy(lf.lfFaceName, spec.face, sizeof spec.face);
  lf.lfWeight = spec.weight;
  lf.lfItalic = static_cast<BYTE>(spec.italic);
  lf.lfCharSet = static_cast<BYTE>(spec.charset);
  lf.lfPitchAndFamily = static_cast<BYTE>(spec.pitch == XtPitchFixed      ? FIXED_PITCH
                                          : spec.pitch == XtPitchVariable ? VARIABLE_PITCH
                                                                          : DEFAULT_PITCH);
  HDC dc = display ? display->dc : nullptr;
  // Points become device pixels at 72 points to the inch: 12 points at 96 pixels per inch give 16,
  // stored as -16. A negative logical height asks GDI for character height, not cell height.
  int height = spec.points && dc ? -MulDiv(spec.points, GetDeviceCaps(dc, LOGPIXELSY), 72) : 0;
  // Width and height pass through the DC as the distance between two points, so a shifted origin
  // cancels out. In a one-to-one mapping, the -16 above becomes y = 16 here and returns to -16 in
  // lfHeight.
  POINT p[2] = {{0, 0}, {spec.width, -height}};
  if (dc)
    DPtoLP(dc, p, 2);
  lf.lfWidth = p[1].x - p[0].x;
  lf.lfHeight = -(p[1].y - p[0].y);
  return &lf;
}

// Returns the handle with one reference added, to be given back through XReleaseFontHandle. Names
// are compared exactly, so two spellings of the same font get separate entries.
Font XLoadFontHandle(Display *display, const char *name) {
  for (XtFontEntry *e = xt_fonts; e; e = e->next) {
    if (e->display != display)
      continue;
    if ((!name && !e->name) || (name && e->name && std::strcmp(name, e->name) == 0)) {
      e->references++;
      return e->font;
    }
  }
  HFONT font;
  // A named font is created here. A nameless one borrows the display's default handle or the stock
  // system font.
  if (name)
    font = CreateFontIndirectA(XParseFontName(display, name));
  else
    font = display && display->default_font ? display->default_font->fid
                                            : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  if (!font)
    return nullptr;
  if (!xt_add_entry(display, font, name)) {
    // Only a font created above may be deleted here, since the nameless one is borrowed.
    if (name)
      DeleteObject(font);
    return nullptr;
  }
  return font;
}

// Gives back one reference and deletes the font with the last one. A handle that isn't cached for
// this display is ignored.
void XReleaseFontHandle(Display *display, Font font) {
  XtFontEntry *e = xt_find_handle(display, font);
  if (e && --e->references <= 0)
    xt_drop_entry(e);
}

int XtFontHandleReferences(Display *display, Font font) {
  XtFontEntry *e = xt_find_handle(display, font);
  return e ? e->references : 0;
}

// Caches a font under no name, so that later nameless loads on this display find it. On success
// the entry owns the font and its single reference stands for the returned structure. On failure
// the font remains the caller's.
XFontStruct *XtEnterDefaultFont(Display *display, HFONT font) {
  XtFontEntry *e = xt_add_entry(display, font, nullptr);
  if (!e)
    return nullptr;
  XFontStruct *fs = xt_make_font_struct(display, e);
  if (!fs) {
    // The font goes with the caller's clean-up: drop the entry only.
    e->font = nullptr;
    xt_drop_entry(e);
  }
  return fs;
}

// Releases before freeing, because the handle is read from the structure. Clearing the pointer
// makes a second call harmless. Other holders of the handle keep its entry alive.
void XtCloseDisplayFont(Display *display) {
  if (!display->default_font)
    return;
  XReleaseFontHandle(display, display->default_font->fid);
  std::free(display->default_font);
  display->default_font = nullptr;
}

// Works only for handles already in the cache. The reference is taken once the structure exists,
// so a failure leaves the count unchanged. The result goes back through XFreeFont.
XFontStruct *XQueryFont(Display *display, Font font) {
  XtFontEntry *e = display ? xt_find_handle(display, font) : nullptr;
  if (!e)
    return nullptr;
  XFontStruct *fs = xt_make_font_struct(display, e);
  if (fs)
    e->references++;
  return fs;
}

XFontStruct *XLoadQueryFont(Display *display, const char *name) {
  Font font = XLoadFontHandle(display, name);
  if (!font)
    return nullptr;
  XtFontEntry *e = xt_find_handle(display, font);
  // For a newly loaded font the count goes from 1 to 0 here and back to 1 in XQueryFont. Nothing
  // is dropped at 0, because only XReleaseFontHandle tests for it.
  e->references--; // the structure holds the one reference
  XFontStruct *fs = XQueryFont(display, font);
  if (!fs) {
    // Restores the load's reference so that the release can take it away in the normal manner and
    // drop a font nobody else uses.
    e->references++;
    XReleaseFontHandle(display, font);
  }
  return fs;
}

// Prefers the display recorded in the structure, since the cache lookup needs the display under
// which the font was entered. The handle is released before the block that holds it is freed.
void XFreeFont(Display *display, XFontStruct *font) {
  if (!font)
    return;
  XReleaseFontHandle(font->display ? font->display : display, font->fid);
  std::free(font);
}

// Frees the structure's block alone. Unlike XFreeFont, it gives back no reference to the handle.
void XFreeFontInfo(char **, XFontStruct *info, int) { std::free(info); }

// Returns 1 when the property exists, even if no place for its value is given. On a return of 0
// the value is left untouched.
int XGetFontProperty(XFontStruct *font, Atom atom, uintptr_t *value) {
  if (!font)
    return 0;
  for (int i = 0; i < font->n_properties; i++)
    if (font->properties[i].name == atom) {
      if (value)
        *value = font->properties[i].card32;
      return 1;
    }
  return 0;
}

int XTextWidth(XFontStruct *font, const char *text, int length) {
  if (!font || !text || length <= 0)
    return 0;
  // UTF-8 is measured as it is drawn; the table holds one width a byte.
  if (XtTextIsUtf8(text, length))
    if (HDC dc = font->display ? font->display->dc : nullptr) {
      // The font is selected only for the measurement and the old one put back, as other code uses
      // the same DC. If measuring fails, the width table below is used instead.
      HGDIOBJ old = SelectObject(dc, font->fid);
      SIZE size = {0, 0};
      const BOOL measured = XtTextExtent(dc, text, length, &size);
      SelectObject(dc, old);
      if (measured)
        return size.cx;
    }
  int width = 0;
  for (int i = 0; i < length; i++) {
    unsigned c = static_cast<unsigned char>(text[i]);
    // A byte outside the font's range counts as the default character. If that lies outside too,
    // it adds nothing, which keeps the index within the table.
    if (c < font->min_char_or_byte2 || c > font->max_char_or_byte2)
      c = font->default_char;
    if (c >= font->min_char_or_byte2 && c <= font->max_char_or_byte2)
      width += font->widths[c - font->min_char_or_byte2];
  }
  return width;
}

// Ascent and descent are those of the font, not of the characters in the text. Each output may be
// null, and a null font gives zeros.
void XTextExtents(XFontStruct *font, const char *text, int length, int *direction, int *ascent, int *descent,
                  XCharStruct *overall) {
  if (direction)
    *direction = 0;
  if (ascent)
    *ascent = font ? font->ascent : 0;
  if (descent)
    *descent = font ? font->descent : 0;
  if (overall) {
    std::memset(overall, 0, sizeof *overall);
    overall->width = static_cast<int16_t>(XTextWidth(font, text, length));
    overall->rbearing = overall->width;
    overall->ascent = static_cast<int16_t>(font ? font->ascent : 0);
    overall->descent = static_cast<int16_t>(font ? font->descent : 0);
  }
}

int XmbTextExtents(XFontSet, const char *, int, XRectangle *, XRectangle *) { return 0; }
XFontSetExtents *XExtentsOfFontSet(XFontSet) { return nullptr; }
int XFontsOfFontSet(XFontSet, XFontStruct ***, char ***) { return 0; }

// The widget goes on using the handle after the call, as WM_SETFONT makes no copy. The font
// structure must therefore stay alive until the widget has another font or is gone.
void XmSetWidgetFont(Widget w, XFontStruct *font) {
  if (!w || !w->window || !font)
    return;
  Window d = w->window;
  if (d->is_x_class) {
    HDC dc = XGetDrawableDC(d);
    if (dc) {
      SelectObject(dc, font->fid);
      XReleaseDrawableDC(d, dc);
    }
  } else if (d->hwnd) {
    SendMessageA(d->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font->fid), TRUE);
  }
  XtWidgetGeometry request;
  // A zeroed request carries no particular size or position.
  std::memset(&request, 0, sizeof request);
  XtMakeGeometryRequest(w, &request, nullptr);
}

// --- Font lists ------------------------------------------------------------------

static XmFontListEntry xt_new_entry(const char *tag, XmFontType type, XFontStruct *font) {
  if (!tag || XmIsDefaultTag(tag))
    tag = XmFontListDefaultTagText;
  size_t n = std::strlen(tag);
  // The tag is stored in the tail of the record, and tag points into that same block. An entry
  // must therefore be duplicated through this function, not by copying its bytes.
  XmFontListEntry e = static_cast<XmFontListEntry>(std::calloc(1, sizeof(XmFontListEntryRec) + n));
  if (!e)
    return nullptr;
  std::memcpy(e->tag_text, tag, n + 1);
  e->tag = e->tag_text;
  e->type = type;
  e->font = font;
  return e;
}

// The entry borrows the font: loaded stays 0, so freeing the entry leaves the font to the caller.
XmFontListEntry XmFontListEntryCreate(const char *tag, XmFontType type, XtPointer font) {
  return xt_new_entry(tag, type, static_cast<XFontStruct *>(font));
}

// The entry owns the font it loads, and XmFontListEntryFree releases it. Types other than
// XmFONT_IS_FONT are refused.
XmFontListEntry XmFontListEntryLoad(Display *display, const char *name, XmFontType type, const char *tag) {
  if (type != XmFONT_IS_FONT)
    return nullptr;
  XFontStruct *font = XLoadQueryFont(display, name);
  if (!font)
    return nullptr;
  XmFontListEntry e = xt_new_entry(tag, type, font);
  if (!e) {
    XFreeFont(display, font);
    return nullptr;
  }
  e->loaded = 1;
  e->display = display;
  return e;
}

// A borrowed font is shared by pointer. A loaded one gets a structure and a cache reference of its
// own, so original and copy can be freed in either order.
XmFontListEntry XmFontListEntryCopy(XmFontListEntry entry) {
  if (!entry)
    return nullptr;
  if (!entry->loaded || entry->type != XmFONT_IS_FONT)
    return xt_new_entry(entry->tag, entry->type, entry->font);
  XFontStruct *font = entry->font ? XQueryFont(entry->display, entry->font->fid) : nullptr;
  if (!font)
    return nullptr;
  XmFontListEntry e = xt_new_entry(entry->tag, entry->type, font);
  if (!e) {
    XFreeFont(entry->display, font);
    return nullptr;
  }
  e->loaded = 1;
  e->display = entry->display;
  return e;
}

// Releases the font only if the entry loaded it, then clears the caller's pointer.
void XmFontListEntryFree(XmFontListEntry *entry) {
  if (!entry || !*entry)
    return;
  if ((*entry)->loaded && (*entry)->type == XmFONT_IS_FONT)
    XFreeFont((*entry)->display, (*entry)->font);
  std::free(*entry);
  *entry = nullptr;
}

XtPointer XmFontListEntryGetFont(XmFontListEntry entry, XmFontType *type) {
  if (!entry)
    return nullptr;
  if (type)
    *type = entry->type;
  return entry->font;
}

// The tag is returned as a new string for the caller to free.
char *XmFontListEntryGetTag(XmFontListEntry entry) { return entry ? XtNewString(entry->tag) : nullptr; }

// The record already has room for one entry, so a count of 3 adds space for two more. A count of 0
// still allocates the whole record.
static XmFontList xt_new_list(Cardinal count) {
  size_t bytes = sizeof(XmFontListRec) + (count ? count - 1 : 0) * sizeof(XmFontListEntry);
  return static_cast<XmFontList>(std::calloc(1, bytes));
}

// A list of copies of the given entries; none when memory runs out.
static XmFontList xt_list_of_copies(XmFontListEntry *entries, Cardinal count, XmFontListEntry extra) {
  XmFontList list = xt_new_list(count + (extra ? 1 : 0));
  if (!list)
    return nullptr;
  // The count rises only after a copy succeeds, so on failure XmFontListFree releases exactly the
  // entries made so far. The extra entry, if given, comes last.
  for (Cardinal i = 0; i < count + (extra ? 1 : 0); i++) {
    XmFontListEntry copy = XmFontListEntryCopy(i < count ? entries[i] : extra);
    if (!copy) {
      XmFontListFree(list);
      return nullptr;
    }
    list->entries[list->count++] = copy;
  }
  return list;
}

// Builds a new list of copies and leaves both arguments with the caller. A null list starts a
// fresh one.
XmFontList XmFontListAppendEntry(XmFontList list, XmFontListEntry entry) {
  return xt_list_of_copies(list ? list->entries : nullptr, list ? list->count : 0, entry);
}

XmFontList XmFontListCopy(XmFontList list) {
  return list ? xt_list_of_copies(list->entries, list->count, nullptr) : nullptr;
}

void XmFontListFree(XmFontList list) {
  if (!list)
    return;
  for (Cardinal i = 0; i < list->count; i++)
    XmFontListEntryFree(&list->entries[i]);
  std::free(list);
}

// Matches by pointer, so the entry must come from this list, for example through
// XmFontListNextEntry. Entries passed to XmFontListAppendEntry were copied and won't match. The
// removed entry isn't freed and passes to the caller.
XmFontList XmFontListRemoveEntry(XmFontList list, XmFontListEntry entry) {
  if (!list || !entry)
    return list;
  for (Cardinal i = 0; i < list->count; i++)
    if (list->entries[i] == entry) {
      // Closes the gap to keep the order: removing index 1 of 4 moves two pointers down.
      std::memmove(&list->entries[i], &list->entries[i + 1], (list->count - i - 1) * sizeof(XmFontListEntry));
      list->count--;
      break;
    }
  return list;
}

// The context is a zeroed cursor that borrows the list, so the list must outlive it. Free the
// context with XmFontListFreeFontContext.
int XmFontListInitFontContext(XmFontContext *context, XmFontList list) {
  if (!context || !list)
    return 0;
  *context = static_cast<XmFontContext>(std::calloc(1, sizeof(XmFontListContextRec)));
  if (!*context)
    return 0;
  (*context)->list = list;
  return 1;
}

// Returns the list's own entry, not a copy, and moves the cursor on. At the end it keeps returning
// null.
XmFontListEntry XmFontListNextEntry(XmFontContext context) {
  if (!context || !context->list || context->next >= context->list->count)
    return nullptr;
  return context->list->entries[context->next++];
}

// The tag is a new string that the caller frees, while the font still belongs to the list's entry.
int XmFontListGetNextFont(XmFontContext context, char **tag, XFontStruct **font) {
  XmFontListEntry e = XmFontListNextEntry(context);
  if (!e)
    return 0;
  if (tag)
    *tag = XtNewString(e->tag);
  if (font)
    *font = e->font;
  return 1;
}

void XmFontListFreeFontContext(XmFontContext context) { std::free(context); }

// The first font entry with the default tag wins. Without one, the first entry of type
// XmFONT_IS_FONT is used.
XFontStruct *XmFontListGetDefaultFont(XmFontList list) {
  if (!list)
    return nullptr;
  XFontStruct *fallback = nullptr;
  for (Cardinal i = 0; i < list->count; i++) {
    XmFontListEntry e = list->entries[i];
    if (e->type != XmFONT_IS_FONT)
      continue;
    if (std::strcmp(e->tag, XmFontListDefaultTagText) == 0)
      return e->font;
    if (!fallback)
      fallback = e->font;
  }
  return fallback;
}

// A null or default tag gives the font of the first entry, whatever that entry's tag is. Null
// means that no entry matched or the list is empty.
XFontStruct *XmFontListFontOfTag(XmFontList list, const char *tag, int tag_length) {
  if (!list || !list->count)
    return nullptr;
  if (!tag || XmIsDefaultTag(tag))
    return list->entries[0]->font;
  // A negative length marks a terminated tag. Tags inside compound strings come with their byte
  // count instead.
  size_t n = tag_length < 0 ? std::strlen(tag) : static_cast<size_t>(tag_length);
  for (Cardinal i = 0; i < list->count; i++)
    if (std::strncmp(list->entries[i]->tag, tag, n) == 0)
      return list->entries[i]->font;
  return nullptr;
}

// --- Compound strings: measuring and drawing ----------------------------------------

// Calls line(font, text, length, index) for every line of every text
// segment, with the font of the segment's tag (the default-tag font first;
// a tag naming no entry keeps the font in force). Returns 0 for an invalid
// string.
template <typename F> static int xt_walk_lines(XmFontList list, const unsigned char *string, F line) {
  if (!XmStringValid(string))
    return 0;
  XFontStruct *font = XmFontListGetDefaultFont(list);
  int position = 0, segment_index = 0;
  XmStringSegment seg;
  while (XmStringNextSegment(string, &position, &seg)) {
    if (seg.type == XmSEGMENT_TAG) {
      XFontStruct *tagged = XmFontListFontOfTag(list, reinterpret_cast<const char *>(seg.bytes), seg.length);
      if (tagged)
        font = tagged;
      continue;
    }
    if (seg.type != XmSEGMENT_TEXT)
      continue;
    const char *text = reinterpret_cast<const char *>(seg.bytes);
    int start = 0, line_index = 0;
    // Running up to and including the length closes the last line, which has no newline. "ab\ncd"
    // gives two bytes from 0 and two from 3. An empty segment gives one empty line, and the end
    // test comes first so that no byte past the segment is read.
    for (int i = 0; i <= seg.length; i++)
      if (i == seg.length || text[i] == '\n') {
        line(font, text + start, i - start, segment_index, line_index++);
        start = i + 1;
      }
    segment_index++;
  }
  return 1;
}

void XmStringExtent(XmFontList list, const unsigned char *string, Dimension *width, Dimension *height) {
  if (width)
    *width = 0;
  if (height)
    *height = 0;
  int total_width = 0, max_height = 0;
  int seg_width = 0, seg_height = 0, current = -1;
  // Adds the finished segment to the totals. It runs when the segment number changes and once more
  // after the walk, since nothing follows the last segment to trigger it.
  auto flush = [&] {
    total_width += seg_width;
    max_height = std::max(max_height, seg_height);
    seg_width = seg_height = 0;
  };
  int valid = xt_walk_lines(list, string, [&](XFontStruct *font, const char *text, int length, int segment, int) {
    if (segment != current) {
      if (current >= 0)
        flush();
      current = segment;
    }
    if (!font)
      return;
    int w = 0;
    HDC dc = font->display ? font->display->dc : nullptr;
    SIZE size;
    if (dc && length > 0) {
      HGDIOBJ old = SelectObject(dc, font->fid);
      if (XtTextExtent(dc, text, length, &size))
        w = size.cx;
      SelectObject(dc, old);
    }
    seg_width = std::max(seg_width, w);
    // Height is added even for an empty line, so blank lines keep their space.
    seg_height += font->ascent + font->descent;
  });
  if (!valid)
    return;
  if (current >= 0)
    flush();
  if (width)
    *width = total_width;
  if (height)
    *height = max_height;
}

// Needs no validity check, because XmStringExtent sets both outputs even for an invalid string.
Dimension XmStringWidth(XmFontList list, const unsigned char *string) {
  Dimension w, h;
  XmStringExtent(list, string, &w, &h);
  return w;
}

Dimension XmStringHeight(XmFontList list, const unsigned char *string) {
  Dimension w, h;
  XmStringExtent(list, string, &w, &h);
  return h;
}

// The distance from the top to the baseline is the largest ascent among the fonts used, or 0 when
// the string is invalid or has no font.
Dimension XmStringBaseline(XmFontList list, const unsigned char *string) {
  int ascent = 0;
  xt_walk_lines(list, string, [&](XFontStruct *font, const char *, int, int, int) {
    if (font)
      ascent = std::max(ascent, font->ascent);
  });
  return ascent;
}

static void xt_string_draw(Display *display, Window window, XmFontList list, const unsigned char *string, GC gc,
                           Position x, Position y, bool image) {
  if (!gc)
    return;
  xt_walk_lines(list, string, [&](XFontStruct *font, const char *text, int length, int, int line) {
    if (!font)
      return;
    // The font is set only when it differs from the GC's current one. The GC keeps the last font
    // used after the call.
    if (!gc->font || gc->font->fid != font->fid)
      XSetFont(display, gc, font->fid);
    int top = y + line * (font->ascent + font->descent);
    if (image)
      XDrawImageString(display, window, gc, x, top + font->ascent, text, length);
    else
      XDrawString(display, window, gc, x, top + font->ascent, text, length);
  });
}

void XmStringDraw(Display *display, Window window, XmFontList list, const unsigned char *string, GC gc,
                  Position x, Position y, Dimension, unsigned char, unsigned char, XRectangle *) {
  xt_string_draw(display, window, list, string, gc, x, y, false);
}

// Differs from XmStringDraw in using image drawing, which fills the background behind the
// characters as well.
void XmStringDrawImage(Display *display, Window window, XmFontList list, const unsigned char *string, GC gc,
                       Position x, Position y, Dimension, unsigned char, unsigned char, XRectangle *) {
  xt_string_draw(display, window, list, string, gc, x, y, true);
}
