// The toolkit's resource name pool: every resource, class name and
// representation type has one id, the same for every class that uses the
// name. Motif-level names are identified by their byte offset in the pool;
// the Xt-level instance names have ids of their own above the pool. The
// pool itself and the lookups live in xtnames.cpp.
#ifndef GUI_XTNAMES_H
#define GUI_XTNAMES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

typedef int XtResourceId; // 0 = none; ends vararg lists

namespace xt_pool {

enum Index : int {
  ix_empty, // offset 0 stays empty so that no name has the id 0
#define XT_MCLASS(n) ix_XmC##n,
#define XT_MNAME(n) ix_XmN##n,
#define XT_MREP(n) ix_XmR##n,
#define XT_TEXT(i, t) ix_XtS_##i,
#define XT_XCLASS(n) ix_XtC##n,
#define XT_XNAME(n) ix_XtN##n,
#define XT_XREP(n) ix_XtR##n,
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
  ix_count
};

inline constexpr const char *texts[ix_count] = {
  "",
#define XT_MCLASS(n) #n,
#define XT_MNAME(n) #n,
#define XT_MREP(n) #n,
#define XT_TEXT(i, t) t,
#define XT_XCLASS(n) #n,
#define XT_XNAME(n) #n,
#define XT_XREP(n) #n,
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
};

consteval std::array<int, ix_count + 1> make_offsets() {
  std::array<int, ix_count + 1> o{};
  int at = 0;
  for (int i = 0; i < ix_count; i++) {
    o[i] = at;
    at += static_cast<int>(std::char_traits<char>::length(texts[i])) + 1;
  }
  o[ix_count] = at;
  return o;
}

inline constexpr std::array<int, ix_count + 1> offsets = make_offsets();
inline constexpr int first_xt_name = ix_XtNaccelerators;
inline constexpr int last_xt_name = ix_XtNy;

} // namespace xt_pool

// Size of the pool in bytes; Xt-level ids start here and above.
inline constexpr int XT_POOL_SIZE = xt_pool::offsets[xt_pool::ix_count];
inline constexpr int XT_XT_ID_BASE = 0x10000;
static_assert(XT_POOL_SIZE < XT_XT_ID_BASE, "name pool overlaps the Xt-level ids");

#define XT_MCLASS(n) inline constexpr XtResourceId XmC##n = xt_pool::offsets[xt_pool::ix_XmC##n];
#define XT_MNAME(n) inline constexpr XtResourceId XmN##n = xt_pool::offsets[xt_pool::ix_XmN##n];
#define XT_MREP(n) inline constexpr XtResourceId XmR##n = xt_pool::offsets[xt_pool::ix_XmR##n];
#define XT_TEXT(i, t) inline constexpr XtResourceId XtS_##i = xt_pool::offsets[xt_pool::ix_XtS_##i];
#define XT_XCLASS(n) inline constexpr XtResourceId XtC##n = xt_pool::offsets[xt_pool::ix_XtC##n];
#define XT_XNAME(n) \
  inline constexpr XtResourceId XtN##n = XT_XT_ID_BASE + (xt_pool::ix_XtN##n - xt_pool::first_xt_name);
#define XT_XREP(n) inline constexpr XtResourceId XtR##n = xt_pool::offsets[xt_pool::ix_XtR##n];
#define XT_ALIAS(a, b) inline constexpr XtResourceId a = b;
#include "xtnames.def"
#undef XT_MCLASS
#undef XT_MNAME
#undef XT_MREP
#undef XT_TEXT
#undef XT_XCLASS
#undef XT_XNAME
#undef XT_XREP
#undef XT_ALIAS

// The pool: every name once, each ended by a zero byte.
extern const char xt_name_pool[];

// Name of an id (a pool offset that starts a name, or an Xt-level id), or
// none for an id that names nothing.
const char *XtResourceName(XtResourceId id);
// Printable name for messages: the name, or "#<id>" for an unknown id.
// The result lives in a small static buffer per call site until the next
// call.
const char *XtResourceNameText(XtResourceId id);
// Id of a name, or 0 when the pool does not hold it. Xt-level instance names
// give their Xt-level id.
XtResourceId XtResourceIdOfName(const char *name);

#endif
