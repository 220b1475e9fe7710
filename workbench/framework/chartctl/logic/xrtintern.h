/* xrtintern.h - the chart record of the chart component (private to the
 * folder: properties, copies of lists, the last layout for picking). */
#ifndef XRTINTERN_H
#define XRTINTERN_H

#include "xrtdevice.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct XrtData {
  int nsets = 1;
  std::vector<double> x;              /* one per point */
  std::vector<std::vector<double>> y; /* [set][point] */
};

/* A property as given: kind of value and the value. */
struct XrtValue {
  XrtArg::Kind kind = XrtArg::INT;
  intptr_t i = 0;
  double r = 0.0;
  const void *p = nullptr;
};

struct XrtTextArea {
  XrtChart *chart = nullptr;
  int x = 0, y = 0;
  std::string text;
  const void *font = nullptr;
  uint32_t fill = 0xFFFFFF;
  int shown = 0;
};

/* A drawn element that picking finds: a bar, a slice, a plotted point. */
struct XrtHit {
  int set, point;
  int l, t, r, b;   /* box of a bar; a plotted point's marker */
  int cx, cy;       /* reported position (bar top centre, marker centre, slice centre) */
  int pie_cx, pie_cy, pie_r; /* slices: the pie */
  double a0, a1;    /* slice angles (radians, clockwise from 12 o'clock) */
  int kind;         /* 0 box, 1 slice */
};

struct XrtCell3d {
  int ix, iy;
  int x, y;
  uint32_t color;
};

struct XrtChart {
  int dim = 2;
  std::map<int, XrtValue> props;            /* integers, reals and kept unknowns */
  std::map<int, std::string> texts;         /* single texts */
  std::map<int, std::vector<std::string>> lists; /* text lists */
  std::map<int, std::vector<char *>> list_views; /* null-terminated views for get calls */
  std::map<int, std::vector<std::string>> list_store;
  std::map<int, XrtFont> fonts;
  std::vector<XrtDataStyle> styles;         /* by set */
  std::vector<bool> style_set;
  std::vector<XrtDataStyle *> style_view;
  XrtData *data = nullptr;
  Xrt3dData *grid = nullptr;
  Xrt3dData *grid2 = nullptr;
  std::map<double, std::string> vlabels[2];
  Xrt3dValueLabel *vlabel_view[2] = {nullptr, nullptr};
  Xrt3dDistnTable *distn = nullptr;
  std::map<unsigned long, int> actions;     /* (event << 32 | modifiers) -> action */
  std::vector<XrtTextArea *> areas;
  XrtChangeHook hook = nullptr;
  void *hook_ctx = nullptr;
  XrtChangeHook destroy_hook = nullptr;
  void *destroy_ctx = nullptr;

  /* The last layout drawn (kept whole so that a drawing elsewhere can put
   * it back). */
  struct Layout {
  bool laid_out = false;
  int lw = 0, lh = 0;
  int graph_l = 0, graph_t = 0, graph_r = 0, graph_b = 0;
  int legend_l = 0, legend_t = 0, legend_r = 0, legend_b = 0;
  int header_b = 0, footer_t = 0;
  double axis_min = 0, axis_max = 0;
  int axis_pmin = 0, axis_pmax = 0;
  std::vector<XrtHit> hits;
  std::vector<XrtCell3d> cells;
  };
  Layout lay;

  ~XrtChart();
  int get_int(int id, int def) const;
  double get_real(int id, double def) const;
  uint32_t color(int id, uint32_t def) const { return static_cast<uint32_t>(get_int(id, static_cast<int>(def))) & 0xFFFFFF; }
  const XrtFont &font(int id) const;
  void changed();
};

/* Shared by the drawing code. */
XrtDataStyle xrt_default_style(int set);
std::vector<std::string> xrt_list(const XrtChart *c, int id);

#endif
