// help: the context help and the About box of the tree-analysis program.
// Every widget with a help callback leads here (ui_help_cb, mswqz.h): the
// key made of the widget names on the way to the window is looked up in
// the topic table (helpkeys) and its topic, an HTML file of the catalogue
// folders ("lib/<language>/help/<id>.html"), goes to the desktop's browser
// or, when none runs, into one read-only text window per process, bound
// to the first window that asked. Windowed code.
#pragma once

#include "mswqz.h"

// Shows the topic of a key; a key without a topic shows nothing.
void help_open(wad *w, const char *key);
// Help/About: the window's About box (made once, managed again later).
void help_about_cb(Widget, XtPointer closure, XtPointer);
Widget about_box(wad *w, Widget parent);

// For checks: the last key asked for and its topic id (0 none), the topics'
// viewer (NULL when none is open) and the form that help is bound to.
const char *help_last_key(void);
int help_last_topic(void);
Widget help_viewer(void);
Widget help_bound_form(void);
