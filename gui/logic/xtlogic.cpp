// Pure logic of the widget toolkit (see xtlogic.h): command-line splitting,
// accelerator texts and lists, argument lists, widget path patterns,
// geometry comparison and the event-type mask table.
#include "xtlogic.h"

#include <cstdlib>
#include <cstring>

// --- Command line -----------------------------------------------------

int XtWantSplash(const char *cmdline) {
  return !(cmdline && std::strstr(cmdline, "-nosplash"));
}

static bool xt_is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int XtSplitCommandLine(char *cmdline, char **argv, int max_args) {
  int n = 0; // arguments after argv[0]
  bool in_word = false, in_quote = false;
  for (char *p = cmdline; p && *p; p++) {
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
      n++;
      in_word = true;
    }
  }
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
  for (const auto &p : prefixes) {
    size_t len = std::strlen(p.prefix);
    if (std::strncmp(text, p.prefix, len) == 0) {
      flags |= p.flag;
      key = text + len;
      break;
    }
  }
  if (!key)
    return 0;
  unsigned char c = static_cast<unsigned char>(*key);
  if (c >= '0' && c <= '9') {
    entry->key = c;
    flags |= XT_FVIRTKEY;
  } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    entry->key = static_cast<uint16_t>(c >= 'a' ? c - 'a' + 'A' : c);
    flags |= XT_FVIRTKEY;
  } else if (c == '@') {
    entry->key = XT_VK_ESCAPE;
    flags |= XT_FVIRTKEY;
  } else {
    entry->key = c;
  }
  entry->fVirt = flags;
  entry->cmd = static_cast<uint16_t>(cmd);
  return 1;
}

int XtAccelListAppend(XtAccelList *list, const XtAccelEntry *entry) {
  if (list->count == list->capacity) {
    Cardinal cap = list->capacity + XT_ACCEL_GROWTH;
    void *grown = std::realloc(list->entries, cap * sizeof(XtAccelEntry));
    if (!grown)
      return 0;
    list->entries = static_cast<XtAccelEntry *>(grown);
    list->capacity = cap;
  }
  list->entries[list->count++] = *entry;
  return 1;
}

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

void XtAccelListFree(XtAccelList *list) {
  std::free(list->entries);
  list->entries = nullptr;
  list->count = list->capacity = 0;
}

// --- Argument lists ---------------------------------------------------

Cardinal XtVaCountArgs(va_list ap) {
  va_list cp;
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

ArgList XtMergeArgLists(const Arg *args1, Cardinal n1, const Arg *args2, Cardinal n2) {
  Cardinal n = n1 + n2;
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
        if (xt_match_from(path, pat))
          return 1;
        // Then at the start of each later component.
        for (const char *p = path; *p; p++) {
          if (*p == '.') {
            while (*p == '.')
              p++;
            if (xt_match_from(p, pat))
              return 1;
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
  return *path == '\0';
}

int XtMatchWidgetPath(const char *path, const char *pattern) {
  if (!path || !pattern)
    return 0;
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
    unsigned held = state & 0x700;
    mask |= held; // Button1/2/3MotionMask share the state's bit values
    if (held)
      mask |= 0x2000; // ButtonMotionMask
    return mask;
  }
  return xt_event_masks[type];
}
