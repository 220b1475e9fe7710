// The tree-window benchmarks' program set-up: the process record with its
// display, catalogues, fonts and renderer drivers, and one realized tree
// window with its graphics contexts and renderer (no tree yet).
#pragma once

#include "mswqz.h"

#include "dir.h"
#include "internat.h"
#include "qz_inst.h"
#include "trend.h"
#include "uilogic.h"

inline wad *bench_window(toplevel_data *top, const char *home)
{
    XtRegisterWindowClass(GetModuleHandleA(nullptr));
    qz_top = top;
    top->shell = XtVaAppInitialize(&top->app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNwidth,
                                   (XtArgVal)800, XtNheight, (XtArgVal)600, 0);
    top->display = top->app->display;
    top->name = "MswQZ";
    top->show_toolbar = top->show_statusbar = 1;
    top->node_parent_distance = 20;
    top->toolbar_spec_colour = ui_toolbar_spec_colour;
    top->toolbar_spec_mono = ui_toolbar_spec_mono;
    top->colour_pixmaps = 1;
    top->depth = 24;
    home_dir_set(home);
    internat_set_language("en", nullptr);
    internat_open("qz");
    internat_open("qze");
    internat_open("grx");
    qz_engine_locks(0, 0, nullptr);
    top->font = XLoadQueryFont(top->display, nullptr);
    XmFontListEntry e = XmFontListEntryCreate(XmFONTLIST_DEFAULT_TAG, XmFONT_IS_FONT, top->font);
    top->tree_font_list = top->font_list = XmFontListAppendEntry(nullptr, e);
    XmFontListEntryFree(&e);
    top->tree_font = top->font;
    tr_x_register();
    trend_init();
    wad *w = wad_create(top, top->shell);
    w->may_load = 1;
    XtRealizeWidget(top->shell);
    wad_create_gcs(w, nullptr);
    wad_create_renderer(w);
    return w;
}
