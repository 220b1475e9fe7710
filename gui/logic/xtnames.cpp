// The resource name pool of the widget toolkit and its two lookups (id to
// name, name to id). The names and their order come from xtnames.def.
#include "xtnames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

const char xt_name_pool[] = ""
    "\0"
#define XT_MCLASS(n) #n "\0"
#define XT_MNAME(n) #n "\0"
#define XT_MREP(n) #n "\0"
#define XT_TEXT(i, t) t "\0"
#define XT_XCLASS(n) #n "\0"
#define XT_XNAME(n) #n "\0"
#define XT_XREP(n) #n "\0"
#define XT_ALIAS(a, b)
#include "xtnames.def"
#undef XT_MCLASS
#undef XT_MNAME
#undef XT_MREP
#undef XT_TEXT
#undef XT_XCLASS
#undef XT_XNAME
#undef XT_XREP
#undef XT_ALIAS
    ;

static_assert(sizeof(xt_name_pool) == static_cast<size_t>(XT_POOL_SIZE) + 1,
              "pool text and offsets disagree");

const char *XtResourceName(XtResourceId id) {
  using namespace xt_pool;
  if (id >= XT_XT_ID_BASE) {
    int ix = first_xt_name + (id - XT_XT_ID_BASE);
    if (ix > last_xt_name)
      return nullptr;
    return xt_name_pool + offsets[ix];
  }
  if (id <= 0 || id >= XT_POOL_SIZE)
    return nullptr;
  // Only an offset where a name starts is an id.
  const int *end = offsets.data() + ix_count;
  const int *at = std::lower_bound(offsets.data() + 1, end, static_cast<int>(id));
  if (at == end || *at != id)
    return nullptr;
  return xt_name_pool + id;
}

const char *XtResourceNameText(XtResourceId id) {
  static char buf[24];
  const char *name = XtResourceName(id);
  if (name)
    return name;
  std::snprintf(buf, sizeof buf, "#%d", id);
  return buf;
}

XtResourceId XtResourceIdOfName(const char *name) {
  using namespace xt_pool;
  if (!name || !*name)
    return 0;
  for (int ix = 1; ix < ix_count; ix++) {
    if (std::strcmp(texts[ix], name) == 0) {
      if (ix >= first_xt_name && ix <= last_xt_name)
        return XT_XT_ID_BASE + (ix - first_xt_name);
      return offsets[ix];
    }
  }
  return 0;
}
