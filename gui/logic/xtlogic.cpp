// Pure logic of the widget toolkit (see xtlogic.h): command-line splitting,
// accelerator texts and lists, argument lists, widget path patterns,
// geometry comparison and the event-type mask table.
#include "xtlogic.h"

#include <cstdlib>
#include <cstring>

// --- Command line -----------------------------------------------------

int XtWantSplash(const char *cmdline) {
  // A null command line counts as wanting the splash. The line must still be unsplit: the NULs
  // written by XtSplitCommandLine would end the search early.
  return !(cmdline && std::strstr(cmdline, "-nosplash"));
}

static bool xt_is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Cuts the line apart in place: argv points into cmdline, which must stay alive and writable.
// argv[0] is left to the caller, and the array needs max_args + 2 slots for it, the arguments and
// the closing null. The text a "b c" d gives a, b c and d and returns 4; a null or empty line
// returns 1.
int XtSplitCommandLine(char *cmdline, char **argv, int max_args) {
  int n = 0; // arguments after argv[0]
  bool in_word = false, in_quote = false;
  for (char *p = cmdline; p && *p; p++) {
    // Blanks inside quotes are passed over and stay part of the argument; without a closing quote
    // it runs to the end of the line.
    if (in_quote) {
      if (*p == '"') {
        *p = '\0';
        in_quote = false;
        in_word = false;
      }
      continue;
    }
    if (xt_is_blank(*p)) {
      *p = '\0';
      in_word = false;
    } else if (*p == '"') {
      // Opens a new argument behind the quote; an open word is not ended.
      if (n < max_args)
        argv[1 + n] = p + 1;
      n++;
      in_quote = true;
      in_word = true;
    } else if (!in_word) {
      if (n < max_args)
        argv[1 + n] = p;
      // Words past max_args are counted but not stored; scanning on still ends the last stored one
      // at its own blank.
      n++;
      in_word = true;
    }
  }
  // Back to the number stored, so the null below stays within the array.
  if (n > max_args)
    n = max_args;
  argv[1 + n] = nullptr;
  return n + 1;
}

// --- Accelerators -----------------------------------------------------

int XtParseAcceleratorText(XtAccelEntry *entry, const char *text, unsigned cmd) {
  static const struct {
    const char *prefix;
    uint8_t flag;
  } prefixes[] = {{"Alt<Key>", XT_FALT}, {"Ctrl<Key>", XT_FCONTROL}, {"Shift<Key>", XT_FSHIFT}, {"<Key>", 0}};
  if (!entry || !text)
    return 0;
  uint8_t flags = XT_FNOINVERT;
  const char *key = nullptr;
  // The prefix must stand at the very start and only one is taken. The four begin with different
  // characters, so their order does not matter.
  for (const auto &p : prefixes) {
    size_t len = std::strlen(p.prefix);
    if (std::strncmp(text, p.prefix, len) == 0) {
      flags |= p.flag;
      key = text + len;
      break;
    }
  }
  // entry has not been written yet, so a text without a known prefix leaves it as it was.
  if (!key)
    return 0;
  unsigned char c = static_cast<unsigned char>(*key);
  if (c >= '0' && c <= '9') {
    entry->key = c;
    flags |= XT_FVIRTKEY;
  } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    // Virtual-key codes of letters are their upper-case ASCII codes: Ctrl<Key>s stores 0x53 with
    // XT_FCONTROL, XT_FVIRTKEY and XT_FNOINVERT.
    entry->key = static_cast<uint16_t>(c >= 'a' ? c - 'a' + 'A' : c);
    flags |= XT_FVIRTKEY;
  } else if (c == '@') {
    entry->key = XT_VK_ESCAPE;
    flags |= XT_FVIRTKEY;
  } else {
    // Without XT_FVIRTKEY the value is a character code, not a virtual key.
    entry->key = c;
  }
  entry->fVirt = flags;
  entry->cmd = static_cast<uint16_t>(cmd);
  return 1;
}

// Grows by a fixed step when full; a zeroed list works, since realloc of null allocates. entry
// must not point into the same list, because it is read after realloc may have moved the array.
int XtAccelListAppend(XtAccelList *list, const XtAccelEntry *entry) {
  if (list->count == list->capacity) {
    Cardinal cap = list->capacity + XT_ACCEL_GROWTH;
    void *grown = std::realloc(list->entries, cap * sizeof(XtAccelEntry));
    // The old array is still valid after a failed realloc, so the list stays as it was.
    if (!grown)
      return 0;
    list->entries = static_cast<XtAccelEntry *>(grown);
    list->capacity = cap;
  }
  list->entries[list->count++] = *entry;
  return 1;
}

// Takes out the first equal entry only and closes the gap, keeping the order of the rest and the
// capacity for later appends.
int XtAccelListRemove(XtAccelList *list, const XtAccelEntry *entry) {
  for (Cardinal i = 0; i < list->count; i++) {
    const XtAccelEntry &e = list->entries[i];
    if (e.fVirt == entry->fVirt && e.key == entry->key && e.cmd == entry->cmd) {
      std::memmove(list->entries + i, list->entries + i + 1, (list->count - i - 1) * sizeof(XtAccelEntry));
      list->count--;
      return 1;
    }
  }
  return 0;
}

void XtAccelListDropLast(XtAccelList *list) {
  if (list->count > 0)
    list->count--;
}

// Resetting the fields leaves an empty list that can be appended to again.
void XtAccelListFree(XtAccelList *list) {
  std::free(list->entries);
  list->entries = nullptr;
  list->count = list->capacity = 0;
}

// --- Argument lists ---------------------------------------------------

Cardinal XtVaCountArgs(va_list ap) {
  va_list cp;
  // Walking a copy leaves ap at its start, which lets XtVaCollectArgs read the same arguments
  // again. The list must end with an id of 0, as nothing else stops the loop.
  va_copy(cp, ap);
  Cardinal n = 0;
  for (;;) {
    XtResourceId id = va_arg(cp, XtResourceId);
    if (id == 0)
      break;
    (void)va_arg(cp, XtArgVal);
    n++;
  }
  va_end(cp);
  return n;
}

// Walks the arguments twice, first to size the array and then to fill it. Null with a count of 0
// means either no arguments or no memory. The caller frees the array with std::free.
ArgList XtVaCollectArgs(va_list ap, Cardinal *count) {
  Cardinal n = XtVaCountArgs(ap);
  *count = 0;
  if (n == 0)
    return nullptr;
  ArgList args = static_cast<ArgList>(std::calloc(n, sizeof(Arg)));
  if (!args)
    return nullptr;
  va_list cp;
  va_copy(cp, ap);
  for (Cardinal i = 0; i < n; i++) {
    args[i].name = va_arg(cp, XtResourceId);
    args[i].value = va_arg(cp, XtArgVal);
  }
  va_end(cp);
  *count = n;
  return args;
}

// Returns a new array for the caller to free, args1 in front; a name present in both lists appears
// twice.
ArgList XtMergeArgLists(const Arg *args1, Cardinal n1, const Arg *args2, Cardinal n2) {
  Cardinal n = n1 + n2;
  // At least one element is requested because calloc of 0 may return null, which would read as out
  // of memory.
  ArgList merged = static_cast<ArgList>(std::calloc(n ? n : 1, sizeof(Arg)));
  if (!merged)
    return nullptr;
  for (Cardinal i = 0; i < n1; i++)
    merged[i] = args1[i];
  for (Cardinal i = 0; i < n2; i++)
    merged[n1 + i] = args2[i];
  return merged;
}

// --- Widget paths -----------------------------------------------------

static int xt_match_from(const char *path, const char *pat) {
  while (*pat) {
    // A run of separators counts as one, and a single '*' in it makes the whole run a wildcard, so
    // ".*" acts like "*".
    if (*pat == '.' || *pat == '*') {
      bool star = false;
      while (*pat == '.' || *pat == '*') {
        if (*pat == '*')
          star = true;
        pat++;
      }
      if (star) {
        if (!*pat)
          return 0; // a wildcard at the end matches nothing
        // Tries the rest where the path stands, so '*' can stand for no component at all. *quit on
        // app.menu.quit fails here at app, then below at menu, and succeeds at quit.
        if (xt_match_from(path, pat))
          return 1;
        // Then at the start of each later component.
        for (const char *p = path; *p; p++) {
          if (*p == '.') {
            while (*p == '.')
              p++;
            if (xt_match_from(p, pat))
              return 1;
            // A path ending in dots leaves p on the terminator, and the loop's p++ would step past
            // it.
            if (!*p)
              break;
          }
        }
        return 0;
      }
      if (*path != '.')
        return 0;
      while (*path == '.')
        path++;
      continue;
    }
    if (!*path)
      return 0;
    if (*pat != '?' && *pat != *path)
      return 0;
    pat++;
    path++;
  }
  // The pattern is used up, so the path must be too: app does not match app.menu.
  return *path == '\0';
}

int XtMatchWidgetPath(const char *path, const char *pattern) {
  if (!path || !pattern)
    return 0;
  // Leading dots are dropped on both sides, so .app.menu equals app.menu; a leading '*' stays for
  // the matcher.
  while (*path == '.')
    path++;
  while (*pattern == '.')
    pattern++;
  return xt_match_from(path, pattern);
}

// --- Geometry ---------------------------------------------------------

XtGeometryResult XtCompareGeometry(const XtWidgetGeometry *request, const XtWidgetGeometry *reply) {
  if (!request)
    return XtGeometryYes;
  if (!reply)
    return XtGeometryNo;
  // Only fields set in both masks are compared: when the request has x and width and the reply
  // width alone, equal widths give XtGeometryYes and different ones XtGeometryAlmost.
  unsigned both = request->request_mode & reply->request_mode;
  if (((both & CWX) && request->x != reply->x) || ((both & CWY) && request->y != reply->y) ||
      ((both & CWWidth) && request->width != reply->width) ||
      ((both & CWHeight) && request->height != reply->height) ||
      ((both & CWBorderWidth) && request->border_width != reply->border_width) ||
      ((both & CWSibling) && request->sibling != reply->sibling) ||
      ((both & CWStackMode) && request->stack_mode != reply->stack_mode))
    return XtGeometryAlmost;
  return XtGeometryYes;
}

// --- Events -----------------------------------------------------------

#define XT_BIT(n) (1u << (n))

// Indexed by event type, so rows must keep their places. The 0 for type 6 is not read, since
// XtEventMaskOf handles that type first.
static const unsigned xt_event_masks[XT_EVENT_TYPE_COUNT] = {
    0, 0,                                  // 0, 1
    XT_BIT(0), XT_BIT(1),                  // KeyPress, KeyRelease
    XT_BIT(2), XT_BIT(3),                  // ButtonPress, ButtonRelease
    0,                                     // MotionNotify: computed
    XT_BIT(4), XT_BIT(5),                  // EnterNotify, LeaveNotify
    XT_BIT(21), XT_BIT(21),                // FocusIn, FocusOut
    XT_BIT(14),                            // KeymapNotify
    XT_BIT(15),                            // Expose
    0, 0,                                  // 13, 14
    XT_BIT(16),                            // VisibilityNotify
    XT_BIT(19),                            // CreateNotify
    XT_BIT(17) | XT_BIT(19),               // 17 DestroyNotify
    XT_BIT(17) | XT_BIT(19),               // 18 UnmapNotify
    XT_BIT(17) | XT_BIT(19),               // 19 MapNotify
    XT_BIT(20),                            // 20 MapRequest
    XT_BIT(17) | XT_BIT(19),               // 21 ReparentNotify
    XT_BIT(17) | XT_BIT(19),               // 22 ConfigureNotify
    XT_BIT(20),                            // 23 ConfigureRequest
    XT_BIT(17) | XT_BIT(19),               // 24 GravityNotify
    XT_BIT(18),                            // 25 ResizeRequest
    XT_BIT(17) | XT_BIT(19),               // 26 CirculateNotify
    XT_BIT(20),                            // 27 CirculateRequest
    XT_BIT(22),                            // 28 PropertyNotify
    XT_NONMASKABLE, XT_NONMASKABLE,        // 29, 30
    XT_NONMASKABLE,                        // 31
    XT_BIT(23),                            // 32 ColormapNotify
    XT_NONMASKABLE, XT_NONMASKABLE,        // 33, 34
    XT_BIT(26),                            // 35 other Win32 message
    XT_BIT(25),                            // 36 button double click
};

unsigned XtEventMaskOf(int type, unsigned state) {
  if (type < 0 || type >= XT_EVENT_TYPE_COUNT)
    return 0;
  if (type == 6) {
    unsigned mask = 0x40; // PointerMotionMask
    // Bits 8 to 10 are buttons 1 to 3. With button 1 down, state 0x100 gives 0x40 | 0x100 | 0x2000
    // = 0x2140; with none held the mask is 0x40.
    unsigned held = state & 0x700;
    mask |= held; // Button1/2/3MotionMask share the state's bit values
    if (held)
      mask |= 0x2000; // ButtonMotionMask
    return mask;
  }
  return xt_event_masks[type];
}

// --- Keys -------------------------------------------------------------

namespace {
struct XtKeyRow {
  uint8_t vk;
  uint32_t keysym;
  int ch;
};
// Win32 virtual key -> X keysym (and character) for keys without a character.
const XtKeyRow xt_key_rows[] = {
    {0x03, 0xFF69, 0},  // Cancel
    {0x08, 0xFF08, 8},  // Back -> BackSpace
    {0x09, 0xFF09, 9},  // Tab
    {0x0C, 0xFF0B, 0},  // Clear
    {0x0D, 0xFF0D, 13}, // Return
    {0xA0, 0xFFE1, 0},  // left Shift
    {0xA1, 0xFFE2, 0},  // right Shift
    {0xA2, 0xFFE3, 0},  // left Control
    {0xA3, 0xFFE4, 0},  // right Control
    {0xA4, 0xFFE9, 0},  // left Alt
    {0xA5, 0xFFEA, 0},  // right Alt
    {0x13, 0xFF13, 0},  // Pause
    {0x14, 0xFFE5, 0},  // Capital -> Caps_Lock
    {0x1B, 0xFF1B, 0},  // Escape
    {0x21, 0xFF55, 0},  // Prior
    {0x22, 0xFF56, 0},  // Next
    {0x23, 0xFF57, 0},  // End
    {0x24, 0xFF50, 0},  // Home
    {0x25, 0xFF51, 0},  // Left
    {0x26, 0xFF52, 0},  // Up
    {0x27, 0xFF53, 0},  // Right
    {0x28, 0xFF54, 0},  // Down
    {0x29, 0xFF60, 0},  // Select
    {0x2B, 0xFF62, 0},  // Execute
    {0x2C, 0xFF61, 0},  // Snapshot -> Print
    {0x2D, 0xFF63, 0},  // Insert
    {0x2E, 0xFFFF, 0},  // Delete
    {0x2F, 0xFF6A, 0},  // Help
    {0x60, 0xFFB0, 0},  {0x61, 0xFFB1, 0}, {0x62, 0xFFB2, 0}, {0x63, 0xFFB3, 0}, {0x64, 0xFFB4, 0},
    {0x65, 0xFFB5, 0},  {0x66, 0xFFB6, 0}, {0x67, 0xFFB7, 0}, {0x68, 0xFFB8, 0}, {0x69, 0xFFB9, 0},
    {0x6A, 0xFFAA, 0},  // Multiply
    {0x6B, 0xFFAB, 0},  // Add
    {0x6C, 0xFFAC, 0},  // Separator
    {0x6D, 0xFFAD, 0},  // Subtract
    {0x6E, 0xFFAE, 0},  // Decimal
    {0x6F, 0xFFAF, 0},  // Divide
    {0x70, 0xFFBE, 0},  {0x71, 0xFFBF, 0}, {0x72, 0xFFC0, 0}, {0x73, 0xFFC1, 0}, {0x74, 0xFFC2, 0},
    {0x75, 0xFFC3, 0},  {0x76, 0xFFC4, 0}, {0x77, 0xFFC5, 0}, {0x78, 0xFFC6, 0}, {0x79, 0xFFC7, 0},
    {0x7A, 0xFFC8, 0},  {0x7B, 0xFFC9, 0}, {0x7C, 0xFFCA, 0}, {0x7D, 0xFFCB, 0}, {0x7E, 0xFFCC, 0},
    {0x7F, 0xFFCD, 0},  {0x80, 0xFFCE, 0}, {0x81, 0xFFCF, 0}, {0x82, 0xFFD0, 0}, {0x83, 0xFFD1, 0},
    {0x84, 0xFFD2, 0},  {0x85, 0xFFD3, 0}, {0x86, 0xFFD4, 0}, {0x87, 0xFFD5, 0}, // F1..F24
    {0x90, 0xFF7F, 0},  // NumLock
    {0x91, 0xFF14, 0},  // Scroll -> Scroll_Lock
};
// Adding or removing a row needs this number changed with it.
static_assert(sizeof(xt_key_rows) / sizeof(xt_key_rows[0]) == 70, "70 rows");
} // namespace

// Returns the first matching row: 0x0D gives 0xFF0D and character 13. A key without a row, such as
// a letter, gives 0 and also sets ch to 0, so the caller need not preset it; ch may be null.
uint32_t XtKeysymOfVirtualKey(unsigned vk, int *ch) {
  for (const auto &row : xt_key_rows) {
    if (row.vk == vk) {
      if (ch)
        *ch = row.ch;
      return row.keysym;
    }
  }
  if (ch)
    *ch = 0;
  return 0;
}

uint32_t XtKeysymOfChar(unsigned char c) {
  // Control characters move into the 0xFF00 range: 13 becomes 0xFF0D, the same keysym the table
  // gives for Return. From 32 up the code is its own keysym, so 65 stays 65.
  return c < 32 ? 0xFF00u + c : c;
}
