// The tree window as the printing, preview and clipboard drivers see it,
// for the windowed tests and benchmarks: a shell with the tree's drawing
// area, the window's font list and four pen GCs, its print job on the
// default printer (the test set-up's PostScript printer on "FILE:") and its
// screen renderer (type 0, a recording driver); the drivers of types 2 to 7
// registered with the renderer. Include native_png.h first.
#pragma once

#include "Xt.h"
#include "prt_msw.h"
#include "tr_msw.h"
#include "../trend/trend_test_trees.h"
#include "../support/files.h"

#include <cstdio>
#include <string>

namespace prt_fix {

struct tree_window {
  Display *dpy = nullptr;
  Widget shell = nullptr, area = nullptr;
  Widget preview_area = nullptr;
  XmFontList fonts = nullptr;
  GC pens[4] = {};
  prt_job *job = nullptr;
  trendi *screen = nullptr;
  const char *file_name = nullptr;
  bool give_job = true;
  trt::recorder rec;
};
inline tree_window *current;

inline int access(wad *, tr_msw_window *out) {
  tree_window &w = *current;
  out->display = w.dpy;
  out->fonts = w.fonts;
  for (int i = 0; i < 4; i++)
    out->pens[i] = w.pens[i];
  out->file_name = w.file_name;
  out->area = XtWindow(w.area);
  out->renderer = w.screen;
  out->job = w.give_job ? w.job : nullptr;
  out->preview_area = w.preview_area;
  return 1;
}

// Shell, area, fonts (one, by name), pens, drivers and the job; false when
// one of them cannot be had.
inline bool open(tree_window &w, XtAppContext *app, const char *font) {
  current = &w;
  trt::open_catalogue();
  w.shell = XtVaAppInitialize(app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)10, XtNy,
                              (XtArgVal)10, XtNwidth, (XtArgVal)300, XtNheight, (XtArgVal)200, XtNtitle,
                              (XtArgVal) "tree", 0);
  if (!w.shell)
    return false;
  w.area = XtVaCreateManagedWidget("work", xmDrawingAreaWidgetClass, w.shell, XtNwidth, (XtArgVal)300, XtNheight,
                                   (XtArgVal)200, 0);
  XtRealizeWidget(w.shell);
  if (!w.area || !XtWindow(w.area))
    return false;
  w.dpy = XtWindow(w.area)->display;
  XmFontListEntry e = XmFontListEntryLoad(w.dpy, font, XmFONT_IS_FONT, nullptr);
  if (!e)
    return false;
  w.fonts = XmFontListAppendEntry(nullptr, e);
  XmFontListEntryFree(&e);
  const COLORREF fg[4] = {RGB(0, 0, 0), RGB(255, 255, 200), RGB(255, 255, 255), RGB(96, 96, 96)};
  for (int i = 0; i < 4; i++) {
    XGCValues v{};
    v.foreground = fg[i];
    v.background = RGB(255, 255, 255);
    w.pens[i] = XCreateGC(w.dpy, XtWindow(w.area), GCForeground | GCBackground, &v);
  }
  // The window's own renderer records what it draws.
  trend_shutdown();
  trt::test_drivers[0] = trt::recording_driver(0, 1 | 2 | 16 | 64);
  trend_register_driver(0, [](trn_drv **s) { *s = &trt::test_drivers[0]; return 1; }, nullptr);
  if (!tr_msw_register() || !trend_init())
    return false;
  trend_set_window_ops(&trt::window_ops);
  trend_set_node_distance(20);
  tr_msw_set_window(access);
  if (prt_startup(nullptr) != 0)
    return false;
  w.job = prt_create();
  if (!w.job)
    return false;
  prt_device_changed(w.job, 1, 2);
  return w.fonts != nullptr;
}

// The window's renderer over a tree, drawn once (its extent sizes the
// clipboard picture).
inline bool show(tree_window &w, wad *tree) {
  w.rec.record = false;
  trt::recorder::next = &w.rec;
  w.screen = trend_create(nullptr, tree, 0);
  return w.screen && trend_draw(w.screen, nullptr, nullptr) == 1;
}

inline void close(tree_window &w) {
  trend_destroy(w.screen);
  w.screen = nullptr;
  prt_destroy(w.job);
  w.job = nullptr;
  prt_shutdown();
  trend_shutdown();
  XmFontListFree(w.fonts);
  for (GC &gc : w.pens) {
    XFreeGC(w.dpy, gc);
    gc = nullptr;
  }
}

} // namespace prt_fix
