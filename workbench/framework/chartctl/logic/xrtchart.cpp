/* xrtchart.cpp - chart handles, their properties and lists, 2D and 3D data,
 * data styles, value labels, distribution tables, actions and text areas.
 * Laying out and drawing are in xrtdraw.cpp. */
#include "xrtintern.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>

namespace {

/* Live text areas: a handle destroyed with its chart and destroyed again
 * by its caller is found missing here and left alone. */
std::set<XrtTextArea *> &xrt_live_areas() {
  // Being local to the function, the set is built on first use, so an area can be created during
  // start-up whatever the order in which other statics are initialised.
  static std::set<XrtTextArea *> live;
  return live;
}

// The set entry goes before the memory, so a pointer found in the set still refers to an allocated
// area. The chart's own list of areas is not touched here; a caller that keeps the chart alive
// must take the area out of it first.
void xrt_area_forget(XrtTextArea *a) {
  xrt_live_areas().erase(a);
  delete a;
}

// The kind decides which argument types a property accepts, which store of the chart holds it and
// what type the caller's out pointer must have. xrt_set_one, xrt_get_one and XrtSetPropString all
// switch on it, so a new kind needs a case in each of them.
enum PropKind { P_INT, P_REAL, P_TEXT, P_LIST, P_FONT, P_DATA, P_STYLES, P_DATA2, P_VLABELS, P_DISTN, P_UNKNOWN };

// Ids common to both dimensions are settled first, then those of the chart's own dimension. An id
// of the other dimension is not refused but becomes P_UNKNOWN: XRT3DN_XROTATION on a 2D chart is
// kept as given and never read as a rotation.
PropKind xrt_kind(int dim, int id) {
  switch (id) {
  case XRTN_WIDTH:
  case XRTN_HEIGHT:
  case XRTN_BACKGROUND_COLOR:
  case XRTN_FOREGROUND_COLOR:
  case XRTN_GRAPH_BACKGROUND_COLOR:
  case XRTN_LEGEND_BACKGROUND_COLOR:
  case XRTN_LEGEND_SHOW:
    return P_INT;
  case XRTN_HEADER_STRINGS:
  case XRTN_FOOTER_STRINGS:
    return P_LIST;
  case XRTN_AXIS_FONT:
  case XRTN_HEADER_FONT:
  case XRTN_FOOTER_FONT:
    return P_FONT;
  case XRTN_DATA:
    return P_DATA;
  default:
    break;
  }
  if (dim == 2) {
    switch (id) {
    case XRTN_INVERT:
    case XRTN_TYPE:
      return P_INT;
    case XRTN_LEGEND_FONT:
      return P_FONT;
    case XRTN_XAXIS_TITLE:
    case XRTN_YAXIS_TITLE:
      return P_TEXT;
    case XRTN_POINT_LABELS:
    case XRTN_SET_LABELS:
      return P_LIST;
    case XRTN_DATA_STYLES:
      return P_STYLES;
    default:
      return P_UNKNOWN;
    }
  }
  switch (id) {
  case XRT3DN_TYPE:
    return P_INT;
  case XRT3DN_PERSPECTIVE:
  case XRT3DN_XROTATION:
  case XRT3DN_YROTATION:
  case XRT3DN_ZROTATION:
  case XRT3DN_XSCALE:
  case XRT3DN_YSCALE:
  case XRT3DN_ZSCALE:
    return P_REAL;
  case XRT3DN_XAXIS_TITLE:
  case XRT3DN_YAXIS_TITLE:
  case XRT3DN_ZAXIS_TITLE:
    return P_TEXT;
  case XRT3DN_DATA2:
    return P_DATA2;
  case XRT3DN_XVALUE_LABELS:
  case XRT3DN_YVALUE_LABELS:
    return P_VLABELS;
  case XRT3DN_DISTN_TABLE:
    return P_DISTN;
  default:
    return P_UNKNOWN;
  }
}

// Gives the value reported for a P_INT property that was never set. Ids without a case here, such
// as the foreground colour and the invert flag, start at 0.
int xrt_default_int(int dim, int id) {
  switch (id) {
  case XRTN_WIDTH:
    return 400;
  case XRTN_HEIGHT:
    return 300;
  case XRTN_BACKGROUND_COLOR:
  case XRTN_GRAPH_BACKGROUND_COLOR:
  case XRTN_LEGEND_BACKGROUND_COLOR:
    return 0xFFFFFF;
  case XRTN_LEGEND_SHOW:
    return 1;
  case XRTN_TYPE:
    return dim == 2 ? XRT_TYPE_PLOT : 0;
  case XRT3DN_TYPE:
    return XRT3D_TYPE_SURFACE;
  default:
    return 0;
  }
}

// The counterpart for P_REAL properties. Scales start at 1.0, while the perspective and the Y
// rotation fall through to 0.0.
double xrt_default_real(int id) {
  switch (id) {
  case XRT3DN_XROTATION:
    return 45.0;
  case XRT3DN_ZROTATION:
    return -25.0;
  case XRT3DN_XSCALE:
  case XRT3DN_YSCALE:
  case XRT3DN_ZSCALE:
    return 1.0;
  default:
    return 0.0;
  }
}

XrtFont xrt_font(const char *face, int size, int bold) {
  XrtFont f{};
  std::snprintf(f.face, sizeof f.face, "%s", face);
  f.size = size;
  f.bold = bold;
  return f;
}

// The copy comes from malloc because the free functions of the duplicated lists release each
// string with free. A null return means out of memory; s itself must not be null.
char *xrt_strdup(const char *s) {
  size_t n = std::strlen(s);
  char *d = static_cast<char *>(std::malloc(n + 1));
  if (d)
    std::memcpy(d, s, n + 1);
  return d;
}

/* Lists are held as strings with a null-terminated view kept next to them. */
void xrt_store_list(XrtChart *c, int id, char *const *list) {
  // The new list is built completely before it replaces the old one, so a caller may pass back the
  // very view it got from the chart. A null list is stored as an empty one, which still counts as
  // set.
  std::vector<std::string> v;
  for (size_t i = 0; list && list[i]; ++i)
    v.emplace_back(list[i]);
  c->lists[id] = std::move(v);
}

// The strings are copied into list_store and the view points at those copies, not at the property
// itself. A caller therefore keeps valid pointers when the property is set again; they last until
// the same id is next read or the chart is destroyed.
std::vector<char *> &xrt_list_view(XrtChart *c, int id) {
  auto &store = c->list_store[id];
  store = c->lists[id];
  auto &view = c->list_views[id];
  view.clear();
  // Pointers are taken only once the copy is complete, since short strings can live inside their
  // string objects and would move if the vector grew.
  for (auto &s : store)
    view.push_back(s.data());
  view.push_back(nullptr);
  return view;
}

// Only the outer array is checked; the nx row pointers in it must be valid by themselves.
bool xrt_valid_grid(const Xrt3dData *g) { return g && g->nx > 0 && g->ny > 0 && g->values; }

} // namespace

/* ---- chart record ----------------------------------------------------------------------- */
XrtChart::~XrtChart() {
  // The hook runs first, while areas, labels and properties are all still there for it to read.
  if (destroy_hook)
    destroy_hook(this, destroy_ctx);
  // Uses xrt_area_forget rather than XrtTextAreaDestroy, because the latter erases from the list
  // being walked here and calls the change hook of a dying chart.
  for (auto *a : areas) /* text areas end with their chart */
    xrt_area_forget(a);
  // Only copies made by the chart are freed. The 2D data and both grids were stored as bare
  // pointers and stay with the caller.
  Xrt3dFreeValueLabels(vlabel_view[0]);
  Xrt3dFreeValueLabels(vlabel_view[1]);
  Xrt3dFreeDistnTable(distn);
}

int XrtChart::get_int(int id, int def) const {
  auto it = props.find(id);
  if (it == props.end())
    return def;
  // The stored kind selects the member that holds the number. A real is cut towards zero, so 2.9
  // reads as 2.
  if (it->second.kind == XrtArg::REAL)
    return static_cast<int>(it->second.r);
  return static_cast<int>(it->second.i);
}

double XrtChart::get_real(int id, double def) const {
  auto it = props.find(id);
  if (it == props.end())
    return def;
  if (it->second.kind == XrtArg::REAL)
    return it->second.r;
  return static_cast<double>(it->second.i);
}

// The defaults are built once and shared by every chart, hence the const reference. An id that is
// neither the header nor the footer, the legend font included, falls back to the axis font.
const XrtFont &XrtChart::font(int id) const {
  static const XrtFont axis = xrt_font("Arial", 8, 0), header = xrt_font("Arial", 10, 1),
                       footer = xrt_font("Arial", 10, 0);
  auto it = fonts.find(id);
  if (it != fonts.end())
    return it->second;
  if (id == XRTN_HEADER_FONT)
    return header;
  if (id == XRTN_FOOTER_FONT)
    return footer;
  return axis;
}

void XrtChart::changed() {
  if (hook)
    hook(this, hook_ctx);
}

// Returns a copy, so the result stays usable when the list is replaced later. A list never set and
// one set to nothing both come back empty here; xrt_get_one tells them apart.
std::vector<std::string> xrt_list(const XrtChart *c, int id) {
  auto it = c->lists.find(id);
  return it == c->lists.end() ? std::vector<std::string>() : it->second;
}

XrtDataStyle xrt_default_style(int set) {
  static const uint32_t palette[] = {0xEBCE87, 0xB9DAFF, 0x00FF00, 0xF020A0, 0x0000FF,
                                     0x00A5FF, 0x808000, 0x800080, 0x008080, 0x404040};
  XrtDataStyle s{};
  // The ten colours repeat: set 10 gives 10 % 10 = 0 and has the colour of set 0 again.
  s.color = palette[static_cast<size_t>(set) % (sizeof palette / sizeof palette[0])];
  s.line_width = 1;
  s.point_style = 1;
  s.point_size = 5;
  return s;
}

/* ---- life ---------------------------------------------------------------------------------- */
XrtHandle XrtCreate() {
  // A failed allocation comes back as a null handle instead of an exception. The dimension set
  // here steers every later property lookup and is not changed afterwards in this code.
  auto *c = new (std::nothrow) XrtChart;
  if (c)
    c->dim = 2;
  return c;
}

Xrt3dHandle Xrt3dCreate() {
  auto *c = new (std::nothrow) XrtChart;
  if (c)
    c->dim = 3;
  return c;
}

void XrtDestroy(XrtHandle chart) { delete chart; }
void Xrt3dDestroy(Xrt3dHandle chart) { delete chart; }
int XrtChartDimension(XrtHandle chart) { return chart ? chart->dim : 0; }

void XrtSetChangeHook(XrtHandle chart, XrtChangeHook hook, void *ctx) {
  if (chart) {
    chart->hook = hook;
    chart->hook_ctx = ctx;
  }
}

void XrtSetDestroyHook(XrtHandle chart, XrtChangeHook hook, void *ctx) {
  if (chart) {
    chart->destroy_hook = hook;
    chart->destroy_ctx = ctx;
  }
}

void XrtDataChanged(XrtHandle chart) {
  if (chart)
    chart->changed();
}

/* ---- properties ------------------------------------------------------------------------------ */
namespace {

int xrt_set_one(XrtChart *c, int id, const XrtArg &v) {
  switch (xrt_kind(c->dim, id)) {
  case P_INT:
    // Relies on the order of the argument kinds: numbers sort below PTR, pointers and strings from
    // PTR upwards. Reals are accepted and cut, so 2.7 is stored as 2.
    if (v.kind >= XrtArg::PTR)
      return -1;
    c->props[id] = XrtValue{XrtArg::INT, v.kind == XrtArg::REAL ? static_cast<intptr_t>(v.r) : v.i, 0.0, nullptr};
    return 0;
  case P_REAL:
    if (v.kind >= XrtArg::PTR)
      return -1;
    c->props[id] = XrtValue{XrtArg::REAL, 0, v.kind == XrtArg::REAL ? v.r : static_cast<double>(v.i), nullptr};
    return 0;
  case P_TEXT:
    // Takes a string or a plain pointer to one, and copies the characters. Null removes the entry,
    // after which a read gives null again.
    if (v.kind < XrtArg::PTR)
      return -1;
    if (v.p)
      c->texts[id] = static_cast<const char *>(v.p);
    else
      c->texts.erase(id);
    return 0;
  case P_LIST:
    if (v.kind != XrtArg::PTR)
      return -1;
    xrt_store_list(c, id, static_cast<char *const *>(v.p));
    return 0;
  case P_FONT: {
    // There is no way back to the default font through this path, as null is refused. A string is
    // parsed, while a plain pointer must point to an XrtFont, which is copied.
    if (v.kind < XrtArg::PTR || !v.p)
      return -1;
    XrtFont f;
    if (v.kind == XrtArg::STR) {
      if (XrtParseFont(static_cast<const char *>(v.p), &f) != 0)
        return -1;
    } else {
      f = *static_cast<const XrtFont *>(v.p);
    }
    c->fonts[id] = f;
    return 0;
  }
  case P_DATA:
    if (v.kind != XrtArg::PTR)
      return -1;
    // The pointer is kept, not the data. The caller must keep the object alive while the chart
    // uses it, and set the property to null before freeing it if the chart lives on.
    if (c->dim == 2)
      c->data = const_cast<XrtData *>(static_cast<const XrtData *>(v.p));
    else
      c->grid = const_cast<Xrt3dData *>(static_cast<const Xrt3dData *>(v.p));
    return 0;
  case P_DATA2:
    if (v.kind != XrtArg::PTR)
      return -1;
    c->grid2 = const_cast<Xrt3dData *>(static_cast<const Xrt3dData *>(v.p));
    return 0;
  case P_STYLES: {
    if (v.kind != XrtArg::PTR)
      return -1;
    auto *const *list = static_cast<XrtDataStyle *const *>(v.p);
    c->styles.clear();
    c->style_set.clear();
    // Styles given by the caller are marked as set, unlike those which XrtGetNthDataStyle fills in
    // by default. A null list leaves the chart with no styles at all.
    for (size_t i = 0; list && list[i]; ++i) {
      c->styles.push_back(*list[i]);
      c->style_set.push_back(true);
    }
    return 0;
  }
  case P_VLABELS: {
    if (v.kind != XrtArg::PTR)
      return -1;
    int axis = id == XRT3DN_XVALUE_LABELS ? 0 : 1;
    // The list replaces all labels of the axis instead of adding to them. It ends at the first
    // entry whose label is null, and when a position occurs twice the later text wins.
    c->vlabels[axis].clear();
    for (auto *l = static_cast<const Xrt3dValueLabel *>(v.p); l && l->label; ++l)
      c->vlabels[axis][l->value] = l->label;
    return 0;
  }
  case P_DISTN: {
    if (v.kind != XrtArg::PTR)
      return -1;
    // The copy is made before the old table is freed. A table that is refused leaves the present
    // one in force, and the chart's own table can be passed back in.
    Xrt3dDistnTable *copy = nullptr;
    if (v.p && !(copy = Xrt3dDupDistnTable(static_cast<const Xrt3dDistnTable *>(v.p))))
      return -1;
    Xrt3dFreeDistnTable(c->distn);
    c->distn = copy;
    return 0;
  }
  case P_UNKNOWN:
    // A string is copied into texts first, and the property then points at that copy, so the
    // caller's buffer may go. It is recorded as PTR, which makes a later read hand out a character
    // pointer. Any other pointer is kept as given and must stay valid.
    if (v.kind == XrtArg::STR && v.p) {
      c->texts[id] = static_cast<const char *>(v.p);
      c->props[id] = XrtValue{XrtArg::PTR, 0, 0.0, c->texts[id].c_str()};
    } else {
      c->props[id] = XrtValue{v.kind == XrtArg::STR ? XrtArg::PTR : v.kind, v.i, v.r, v.p};
    }
    return 0;
  }
  return -1;
}

// The type written through out follows from the property's kind and cannot be checked: int for
// P_INT, double for P_REAL, a pointer for the others. Pointers handed out belong to the chart and
// must not be freed by the caller.
int xrt_get_one(XrtChart *c, int id, void *out) {
  if (!out)
    return -1;
  PropKind k = xrt_kind(c->dim, id);
  switch (k) {
  case P_INT:
    *static_cast<int *>(out) = c->get_int(id, xrt_default_int(c->dim, id));
    return 0;
  case P_REAL:
    *static_cast<double *>(out) = c->get_real(id, xrt_default_real(id));
    return 0;
  case P_TEXT: {
    auto it = c->texts.find(id);
    *static_cast<const char **>(out) = it == c->texts.end() ? nullptr : it->second.c_str();
    return 0;
  }
  case P_LIST: {
    // Null means never set. A list set to nothing gives a view holding just its terminating null.
    if (!c->lists.count(id)) {
      *static_cast<char ***>(out) = nullptr;
      return 0;
    }
    *static_cast<char ***>(out) = xrt_list_view(c, id).data();
    return 0;
  }
  case P_FONT:
    *static_cast<const XrtFont **>(out) = &c->font(id);
    return 0;
  case P_DATA:
    if (c->dim == 2)
      *static_cast<XrtData **>(out) = c->data;
    else
      *static_cast<Xrt3dData **>(out) = c->grid;
    return 0;
  case P_DATA2:
    *static_cast<Xrt3dData **>(out) = c->grid2;
    return 0;
  case P_STYLES: {
    // The view points at the chart's own style records, so writing through it alters the chart
    // without calling the change hook.
    c->style_view.clear();
    for (auto &s : c->styles)
      c->style_view.push_back(&s);
    c->style_view.push_back(nullptr);
    *static_cast<XrtDataStyle ***>(out) = c->style_view.data();
    return 0;
  }
  case P_VLABELS: {
    int axis = id == XRT3DN_XVALUE_LABELS ? 0 : 1;
    // The previous view of this axis is freed here, so a label list obtained earlier ends with the
    // next read of the same property. The new one is a deep copy and survives later changes to the
    // labels.
    Xrt3dFreeValueLabels(c->vlabel_view[axis]);
    c->vlabel_view[axis] = nullptr;
    if (!c->vlabels[axis].empty()) {
      std::vector<Xrt3dValueLabel> tmp;
      for (auto &[pos, text] : c->vlabels[axis])
        tmp.push_back(Xrt3dValueLabel{pos, const_cast<char *>(text.c_str())});
      tmp.push_back(Xrt3dValueLabel{0, nullptr});
      c->vlabel_view[axis] = Xrt3dDupValueLabels(tmp.data());
    }
    *static_cast<Xrt3dValueLabel **>(out) = c->vlabel_view[axis];
    return 0;
  }
  case P_DISTN:
    *static_cast<Xrt3dDistnTable **>(out) = c->distn;
    return 0;
  case P_UNKNOWN: {
    auto it = c->props.find(id);
    if (it == c->props.end())
      return -1;
    // An id outside the table is written in the type it was stored with: one set as a real needs a
    // double behind out, one set as an integer an int. If it was never set there is no default to
    // give and the call fails.
    if (it->second.kind == XrtArg::REAL)
      *static_cast<double *>(out) = it->second.r;
    else if (it->second.kind == XrtArg::PTR)
      *static_cast<const void **>(out) = it->second.p;
    else
      *static_cast<int *>(out) = static_cast<int>(it->second.i);
    return 0;
  }
  }
  return -1;
}

} // namespace

int XrtSetValuesV(XrtHandle chart, const XrtArg *args, int count) {
  if (!chart || !args)
    return -1;
  int rc = 0;
  int i = 0;
  // Arguments come in pairs of id and value, ended by an id of 0 or by the count. With {id, value,
  // 0} and a count of 3, the pair is applied at i = 0 and the loop ends at i = 2.
  for (; i < count; i += 2) {
    if (args[i].kind != XrtArg::INT)
      return -1;
    int id = static_cast<int>(args[i].i);
    if (id == 0)
      break;
    // An id without its value fails, but the pairs before it stay applied.
    if (i + 1 >= count) {
      rc = -1;
      break;
    }
    if (xrt_set_one(chart, id, args[i + 1]) != 0) {
      rc = -1;
      break;
    }
  }
  // One call of the hook covers the whole list. It is made after a failed pair too, because
  // earlier pairs have already altered the chart.
  chart->changed();
  return rc;
}

// Each id is followed by a pointer to the variable that receives the value. Reading stops at the
// first failure, with the variables before it already filled.
int XrtGetValuesV(XrtHandle chart, const XrtArg *args, int count) {
  if (!chart || !args)
    return -1;
  for (int i = 0; i < count; i += 2) {
    if (args[i].kind != XrtArg::INT)
      return -1;
    int id = static_cast<int>(args[i].i);
    if (id == 0)
      return 0;
    if (i + 1 >= count || args[i + 1].kind != XrtArg::PTR)
      return -1;
    if (xrt_get_one(chart, id, const_cast<void *>(args[i + 1].p)) != 0)
      return -1;
  }
  return 0;
}

// Takes "face, size" with an optional ", style". For "Arial, 10, Bold" the face is cut at the
// first comma, strtol skips the blank and reads 10, and the rest is trimmed and lowered to "bold".
// The result is built in a local font, so out is untouched on failure.
int XrtParseFont(const char *text, XrtFont *out) {
  if (!text || !out)
    return -1;
  const char *comma = std::strchr(text, ',');
  if (!comma)
    return -1;
  std::string face(text, comma);
  while (!face.empty() && std::isspace(static_cast<unsigned char>(face.back())))
    face.pop_back();
  size_t lead = face.find_first_not_of(" \t");
  // A face of blanks alone is refused, and so is one that would not fit with its terminator;
  // otherwise the copy below would shorten it silently to another name.
  if (lead == std::string::npos || face.size() - lead >= sizeof out->face)
    return -1;
  face = face.substr(lead);
  char *end = nullptr;
  long size = std::strtol(comma + 1, &end, 10);
  if (end == comma + 1 || size <= 0 || size > 400)
    return -1;
  while (*end == ' ' || *end == '\t')
    ++end;
  std::string style = "Regular";
  // After the size there may be a comma or the end of the text, nothing else: "Arial,10pt" fails.
  // Everything behind the second comma is the style, so a further comma in it matches no known
  // style.
  if (*end == ',') {
    style = end + 1;
    while (!style.empty() && std::isspace(static_cast<unsigned char>(style.front())))
      style.erase(style.begin());
    while (!style.empty() && std::isspace(static_cast<unsigned char>(style.back())))
      style.pop_back();
  } else if (*end) {
    return -1;
  }
  for (auto &ch : style)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  XrtFont f{};
  std::snprintf(f.face, sizeof f.face, "%s", face.c_str());
  f.size = static_cast<int>(size);
  if (style == "bold")
    f.bold = 1;
  else if (style == "italic")
    f.italic = 1;
  else if (style == "bolditalic" || style == "bold italic")
    f.bold = f.italic = 1;
  else if (style != "regular")
    return -1;
  *out = f;
  return 0;
}

// Converts the text to what the property's kind needs, then sets it. Data, style, value label and
// distribution properties have no text form and give -1.
int XrtSetPropString(XrtHandle chart, int id, const char *text) {
  if (!chart || !text)
    return -1;
  XrtArg v;
  XrtFont font;
  char *end = nullptr;
  switch (xrt_kind(chart->dim, id)) {
  case P_FONT:
    if (XrtParseFont(text, &font) != 0)
      return -1;
    // The argument points at the local font, which is enough because xrt_set_one copies it before
    // this function returns.
    v = xrt_arg(&font);
    break;
  case P_TEXT:
  case P_UNKNOWN:
    if (xrt_kind(chart->dim, id) == P_UNKNOWN) {
      // Stored here directly in the same form as xrt_set_one uses for an unknown string, so both
      // ways read back alike. The text must be stored before its pointer is taken.
      chart->texts[id] = text;
      chart->props[id] = XrtValue{XrtArg::PTR, 0, 0.0, chart->texts[id].c_str()};
      chart->changed();
      return 0;
    }
    v = xrt_arg(text);
    break;
  case P_LIST: {
    /* Lines separated by newlines. */
    std::vector<std::string> lines;
    std::string cur;
    for (const char *p = text; *p; ++p) {
      if (*p == '\n') {
        lines.push_back(cur);
        cur.clear();
      } else {
        cur += *p;
      }
    }
    // The last line is added whether or not a newline ends it: "a\nb" gives two lines, "a\n" gives
    // "a" and an empty one, and an empty text gives one empty line.
    lines.push_back(cur);
    chart->lists[id] = lines;
    chart->changed();
    return 0;
  }
  case P_INT: {
    // Base 0 accepts C notation, so "0x1F" is 31 and "010" is 8. The whole text must be a number;
    // "12px" fails because end stops at the p.
    long n = std::strtol(text, &end, 0);
    if (end == text || *end)
      return -1;
    v = xrt_arg(n);
    break;
  }
  case P_REAL: {
    double r = std::strtod(text, &end);
    if (end == text || *end)
      return -1;
    v = xrt_arg(r);
    break;
  }
  default:
    return -1;
  }
  const XrtArg list[] = {xrt_arg(id), v};
  return XrtSetValuesV(chart, list, 2);
}

int Xrt3dSetPropString(Xrt3dHandle chart, int id, const char *text) { return XrtSetPropString(chart, id, text); }

// The pointer leads into the chart's stored list and ends when the header strings are next set.
const char *XrtGetNthHeaderString(XrtHandle chart, int n) {
  if (!chart || n < 0)
    return nullptr;
  auto it = chart->lists.find(XRTN_HEADER_STRINGS);
  if (it == chart->lists.end() || static_cast<size_t>(n) >= it->second.size())
    return nullptr;
  return it->second[static_cast<size_t>(n)].c_str();
}

const char *Xrt3dGetNthHeaderString(Xrt3dHandle chart, int n) { return XrtGetNthHeaderString(chart, n); }

/* ---- text lists ------------------------------------------------------------------------------- */
char **XrtDupStrings(char *const *list) {
  if (!list)
    return nullptr;
  size_t n = 0;
  while (list[n])
    ++n;
  // The array is zeroed and has one extra entry. That gives the terminator, and it lets
  // XrtFreeStrings stop at the right place when a copy fails halfway.
  auto **out = static_cast<char **>(std::calloc(n + 1, sizeof(char *)));
  if (!out)
    return nullptr;
  for (size_t i = 0; i < n; ++i) {
    if (!(out[i] = xrt_strdup(list[i]))) {
      XrtFreeStrings(out);
      return nullptr;
    }
  }
  return out;
}

void XrtFreeStrings(char **list) {
  if (!list)
    return;
  for (size_t i = 0; list[i]; ++i)
    std::free(list[i]);
  std::free(list);
}

/* ---- 2D data ---------------------------------------------------------------------------------- */
XrtData *XrtDataCreate(int type, int nsets, int npoints) {
  // The product is taken in long long since the two single limits still allow 100000 * 10000000,
  // far beyond an int. No points is allowed, as they can be appended later; no sets is not.
  if (type != XRT_DATA_ARRAY || nsets < 1 || npoints < 0 || nsets > 100000 || npoints > 10000000 ||
      static_cast<long long>(nsets) * npoints > 50000000)
    return nullptr;
  try {
    // The unique_ptr frees the half-built object if sizing one of the vectors throws; release
    // hands it to the caller, who ends it with XrtDataDestroy.
    auto d = std::make_unique<XrtData>();
    d->nsets = nsets;
    d->x.resize(static_cast<size_t>(npoints));
    // X values start as 1, 2, 3 and so on until points with their own x are appended.
    for (int p = 0; p < npoints; ++p)
      d->x[static_cast<size_t>(p)] = p + 1;
    d->y.assign(static_cast<size_t>(nsets), std::vector<double>(static_cast<size_t>(npoints), 0.0));
    return d.release();
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

// Adds one point to every set: y must hold nsets values, one for each set in order. The sets share
// the x vector, so all vectors have to grow together.
int XrtArrDataAppendPts(XrtData *data, double x, const double *y) {
  if (!data || !y)
    return -1;
  /* Room made first (growing geometrically), so that a failure leaves
   * the data as they were. */
  auto room = [](std::vector<double> &v) {
    if (v.size() == v.capacity())
      v.reserve(std::max<size_t>(16, v.size() * 2));
  };
  try {
    room(data->x);
    for (auto &set : data->y)
      room(set);
  } catch (const std::bad_alloc &) {
    return -1; /* nothing appended */
  }
  // With room reserved in every vector these calls no longer allocate, so x and the sets cannot
  // end up with different lengths.
  data->x.push_back(x);
  for (int s = 0; s < data->nsets; ++s)
    data->y[static_cast<size_t>(s)].push_back(y[s]);
  return 0;
}

int XrtArrDataRemovePts(XrtData *data, int first, int count) {
  // The sum is taken in size_t so that two large ints cannot overflow and slip past the check.
  // With 10 points, first 8 and count 2 pass, while first 8 and count 3 fail.
  if (!data || first < 0 || count < 0 || static_cast<size_t>(first) + static_cast<size_t>(count) > data->x.size())
    return -1;
  data->x.erase(data->x.begin() + first, data->x.begin() + first + count);
  for (auto &set : data->y)
    set.erase(set.begin() + first, set.begin() + first + count);
  return 0;
}

XrtData *XrtDataTranspose(const XrtData *data) {
  if (!data)
    return nullptr;
  int np = static_cast<int>(data->x.size());
  if (np < 1)
    return XrtDataCopy(data); /* no point: nothing becomes a set */
  // Points become sets, so the limit on sets now applies to the number of points. 2 sets of 5
  // points give 5 sets of 2 points, with x numbered 1 and 2; the old x values are not carried
  // over.
  XrtData *t = XrtDataCreate(XRT_DATA_ARRAY, np, data->nsets);
  if (!t)
    return nullptr;
  for (int s = 0; s < data->nsets; ++s)
    for (int p = 0; p < np; ++p)
      t->y[static_cast<size_t>(p)][static_cast<size_t>(s)] = data->y[static_cast<size_t>(s)][static_cast<size_t>(p)];
  return t;
}

XrtData *XrtDataCopy(const XrtData *data) {
  if (!data)
    return nullptr;
  try {
    return new XrtData(*data);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void XrtDataDestroy(XrtData *data) { delete data; }

int XrtDataGetNSets(const XrtData *data) { return data ? data->nsets : 0; }

int XrtDataGetNPoints(const XrtData *data, int set) {
  if (!data || set < 0 || set >= data->nsets)
    return 0;
  return static_cast<int>(data->x.size());
}

int XrtDataGetLastSet(const XrtData *data) { return data ? data->nsets - 1 : -1; }

// Gives -1 both for data without points and for a bad set, since the point count is 0 in either
// case. A loop up to and including it then does not run.
int XrtDataGetLastPoint(const XrtData *data, int set) { return XrtDataGetNPoints(data, set) - 1; }

int XrtDataGetYElementIndirect(const XrtData *data, int set, int point, double *out) {
  if (!data || !out || set < 0 || set >= data->nsets || point < 0 || static_cast<size_t>(point) >= data->x.size())
    return -1;
  *out = data->y[static_cast<size_t>(set)][static_cast<size_t>(point)];
  return 0;
}

int XrtDataGetXElementIndirect(const XrtData *data, int set, int point, double *out) {
  // The set is checked although all sets share one x vector, so that the X and Y readers accept
  // exactly the same indexes.
  if (!data || !out || set < 0 || set >= data->nsets || point < 0 || static_cast<size_t>(point) >= data->x.size())
    return -1;
  *out = data->x[static_cast<size_t>(point)];
  return 0;
}

int XrtDataSetYElement(XrtData *data, int set, int point, double y) {
  if (!data || set < 0 || set >= data->nsets || point < 0 || static_cast<size_t>(point) >= data->x.size())
    return -1;
  data->y[static_cast<size_t>(set)][static_cast<size_t>(point)] = y;
  return 0;
}

/* ---- data styles --------------------------------------------------------------------------------- */
const XrtDataStyle *XrtGetNthDataStyle(XrtHandle chart, int n) {
  if (!chart || n < 0 || n > 100000)
    return nullptr;
  // Reading a style creates it along with those before it: asking for style 3 of a chart with none
  // adds 0 to 3. They are marked as not set, and the change hook is not called.
  while (chart->styles.size() <= static_cast<size_t>(n)) {
    chart->styles.push_back(xrt_default_style(static_cast<int>(chart->styles.size())));
    chart->style_set.push_back(false);
  }
  return &chart->styles[static_cast<size_t>(n)];
}

int XrtSetNthDataStyle(XrtHandle chart, int n, const XrtDataStyle *style) {
  // The call is made for its effect as well as its check: afterwards entry n exists in both styles
  // and style_set and can be assigned.
  if (!style || !XrtGetNthDataStyle(chart, n))
    return -1;
  chart->styles[static_cast<size_t>(n)] = *style;
  chart->style_set[static_cast<size_t>(n)] = true;
  chart->changed();
  return 0;
}

XrtDataStyle **XrtDupDataStyles(XrtDataStyle *const *styles) {
  if (!styles)
    return nullptr;
  size_t n = 0;
  while (styles[n])
    ++n;
  auto **out = static_cast<XrtDataStyle **>(std::calloc(n + 1, sizeof(XrtDataStyle *)));
  if (!out)
    return nullptr;
  // Each style is a block of its own, so the result does not depend on the chart. On failure the
  // zeroed rest of the array ends the clean-up in XrtFreeDataStyles.
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<XrtDataStyle *>(std::malloc(sizeof(XrtDataStyle)));
    if (!out[i]) {
      XrtFreeDataStyles(out);
      return nullptr;
    }
    *out[i] = *styles[i];
  }
  return out;
}

void XrtFreeDataStyles(XrtDataStyle **styles) {
  if (!styles)
    return;
  for (size_t i = 0; styles[i]; ++i)
    std::free(styles[i]);
  std::free(styles);
}

/* ---- 3D data --------------------------------------------------------------------------------------- */
Xrt3dData *Xrt3dMakeGridData(int nx, int ny, double hole, double xstep, double ystep, double xorig,
                             double yorig, int fill_holes) {
  if (nx < 1 || ny < 1 || nx > 100000 || ny > 100000 || static_cast<long long>(nx) * ny > 10000000)
    return nullptr;
  auto *d = static_cast<Xrt3dData *>(std::calloc(1, sizeof(Xrt3dData)));
  if (!d)
    return nullptr;
  // The size is stored before any row is allocated, because Xrt3dDestroyData takes its row count
  // from nx when a row fails. Rows not reached are null from calloc, which free accepts.
  d->nx = nx;
  d->ny = ny;
  d->hole = hole;
  d->xstep = xstep;
  d->ystep = ystep;
  d->xorig = xorig;
  d->yorig = yorig;
  d->values = static_cast<double **>(std::calloc(static_cast<size_t>(nx), sizeof(double *)));
  if (!d->values) {
    std::free(d);
    return nullptr;
  }
  for (int i = 0; i < nx; ++i) {
    // One block for each x index, so a value is addressed as values[x][y].
    d->values[i] = static_cast<double *>(std::malloc(static_cast<size_t>(ny) * sizeof(double)));
    if (!d->values[i]) {
      Xrt3dDestroyData(d, 1);
      return nullptr;
    }
    for (int j = 0; j < ny; ++j)
      d->values[i][j] = fill_holes ? hole : 0.0;
  }
  return d;
}

Xrt3dData *Xrt3dDataCopy(const Xrt3dData *data) {
  if (!xrt_valid_grid(data))
    return nullptr;
  // Holes need no filling since every cell is overwritten by the rows copied below; the hole value
  // itself is carried over.
  Xrt3dData *d = Xrt3dMakeGridData(data->nx, data->ny, data->hole, data->xstep, data->ystep, data->xorig,
                                   data->yorig, 0);
  if (!d)
    return nullptr;
  for (int i = 0; i < data->nx; ++i)
    std::memcpy(d->values[i], data->values[i], static_cast<size_t>(data->ny) * sizeof(double));
  return d;
}

void Xrt3dFreeValues(double **values, int nx) {
  if (!values)
    return;
  for (int i = 0; i < nx; ++i)
    std::free(values[i]);
  std::free(values);
}

void Xrt3dDestroyData(Xrt3dData *data, int free_values) {
  if (!data)
    return;
  // With free_values 0 only the record goes and the values stay with the caller, who can release
  // them with Xrt3dFreeValues and the same nx.
  if (free_values)
    Xrt3dFreeValues(data->values, data->nx);
  std::free(data);
}

int Xrt3dSetValueLabel(Xrt3dHandle chart, int axis, double position, const char *text) {
  // Value labels exist for the X and Y axes of 3D charts alone. A null text removes the label, and
  // removing one that is not there still succeeds and calls the change hook.
  if (!chart || chart->dim != 3 || (axis != XRT3D_AXIS_X && axis != XRT3D_AXIS_Y))
    return -1;
  if (text)
    chart->vlabels[axis][position] = text;
  else
    chart->vlabels[axis].erase(position);
  chart->changed();
  return 0;
}

const char *Xrt3dGetValueLabel(Xrt3dHandle chart, int axis, double position) {
  if (!chart || chart->dim != 3 || (axis != XRT3D_AXIS_X && axis != XRT3D_AXIS_Y))
    return nullptr;
  // The position must equal the stored double exactly: a label set at 0.3 is not found with 0.1 +
  // 0.2.
  auto it = chart->vlabels[axis].find(position);
  return it == chart->vlabels[axis].end() ? nullptr : it->second.c_str();
}

Xrt3dValueLabel *Xrt3dDupValueLabels(const Xrt3dValueLabel *labels) {
  if (!labels)
    return nullptr;
  size_t n = 0;
  while (labels[n].label)
    ++n;
  auto *out = static_cast<Xrt3dValueLabel *>(std::calloc(n + 1, sizeof(Xrt3dValueLabel)));
  if (!out)
    return nullptr;
  for (size_t i = 0; i < n; ++i) {
    out[i].value = labels[i].value;
    if (!(out[i].label = xrt_strdup(labels[i].label))) {
      Xrt3dFreeValueLabels(out);
      return nullptr;
    }
  }
  return out;
}

void Xrt3dFreeValueLabels(Xrt3dValueLabel *labels) {
  if (!labels)
    return;
  for (size_t i = 0; labels[i].label; ++i)
    std::free(labels[i].label);
  std::free(labels);
}

Xrt3dDistnTable *Xrt3dMakeDistnTable(const double *levels, int n) {
  if (!levels || n < 1 || n > 1000)
    return nullptr;
  // Written as a negated comparison so that a NaN among several levels is refused along with equal
  // and falling ones. 1, 2, 2 fails at i = 2.
  for (int i = 1; i < n; ++i)
    if (!(levels[i] > levels[i - 1]))
      return nullptr; /* levels must ascend */
  auto *t = static_cast<Xrt3dDistnTable *>(std::calloc(1, sizeof(Xrt3dDistnTable)));
  if (!t)
    return nullptr;
  t->levels = static_cast<double *>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
  if (!t->levels) {
    std::free(t);
    return nullptr;
  }
  std::memcpy(t->levels, levels, static_cast<size_t>(n) * sizeof(double));
  t->nlevels = n;
  return t;
}

Xrt3dDistnTable *Xrt3dDupDistnTable(const Xrt3dDistnTable *table) {
  if (!table)
    return nullptr;
  // Goes through the maker, so a table built by hand is checked for its size and ascending levels
  // before it is accepted; null then means refused as well as out of memory.
  return Xrt3dMakeDistnTable(table->levels, table->nlevels);
}

void Xrt3dFreeDistnTable(Xrt3dDistnTable *table) {
  if (!table)
    return;
  std::free(table->levels);
  std::free(table);
}

/* ---- actions and text areas ------------------------------------------------------------------------- */
int XrtSetAction(XrtHandle chart, unsigned event, unsigned modifiers, unsigned, int action) {
  if (!chart || action < 0)
    return -1;
  unsigned long key = (static_cast<unsigned long>(event) << 32) | modifiers;
  // Action 0 stands for no action. It removes the binding, which matches the 0 that XrtGetAction
  // gives for an event and modifiers without one.
  if (action == 0)
    chart->actions.erase(key);
  else
    chart->actions[key] = action;
  return 0;
}

int XrtGetAction(XrtHandle chart, unsigned event, unsigned modifiers) {
  if (!chart)
    return 0;
  auto it = chart->actions.find((static_cast<unsigned long>(event) << 32) | modifiers);
  return it == chart->actions.end() ? 0 : it->second;
}

XrtTextHandle XrtTextAreaCreate(XrtHandle chart) {
  if (!chart)
    return nullptr;
  auto *a = new (std::nothrow) XrtTextArea;
  if (!a)
    return nullptr;
  // The area is entered in two places: the chart's list, so that it ends with the chart, and the
  // live set, which the calls taking a handle check before touching it. The change hook is not
  // called until the area gets values.
  a->chart = chart;
  chart->areas.push_back(a);
  xrt_live_areas().insert(a);
  return a;
}

int XrtTextAreaSetValuesV(XrtTextHandle area, const XrtArg *args, int count) {
  // The set is searched by address alone, so a handle whose chart is gone is recognised without
  // reading its freed memory.
  if (!area || !args || !xrt_live_areas().count(area))
    return -1;
  int rc = 0;
  for (int i = 0; i + 1 < count; i += 2) {
    int id = static_cast<int>(args[i].i);
    if (id == 0)
      break;
    const XrtArg &v = args[i + 1];
    switch (id) {
    case XRTN_TEXT_X:
      area->x = static_cast<int>(v.i);
      break;
    case XRTN_TEXT_Y:
      area->y = static_cast<int>(v.i);
      break;
    case XRTN_TEXT_STRING:
      area->text = v.p ? static_cast<const char *>(v.p) : "";
      break;
    case XRTN_TEXT_FONT:
      // Just the pointer is kept, for the device's text_box to use, so the font object must
      // outlive its use by the area.
      area->font = v.p;
      break;
    case XRTN_TEXT_FILL:
      area->fill = static_cast<uint32_t>(v.i) & 0xFFFFFF;
      break;
    case XRTN_TEXT_SHOW:
      area->shown = v.i != 0;
      break;
    default:
      // An unknown id makes the result -1, but the pairs after it are still applied, unlike in
      // XrtSetValuesV, which stops at the first failure.
      rc = -1;
    }
  }
  if (area->chart)
    area->chart->changed();
  return rc;
}

void XrtTextAreaDestroy(XrtTextHandle area) {
  if (!area || !xrt_live_areas().count(area))
    return; /* never made, or gone with its chart */
  if (XrtChart *c = area->chart) {
    // The area leaves the chart's list before the hook runs, so a repaint started by the hook no
    // longer meets it. Its memory is released last.
    c->areas.erase(std::remove(c->areas.begin(), c->areas.end(), area), c->areas.end());
    c->changed();
  }
  xrt_area_forget(area);
}
