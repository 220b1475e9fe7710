/* hcresultviewsint.h - what the three result windows share inside the
 * program: the application seam's calls, texts with their fallbacks,
 * activation of the window's own document. Private to the result windows. */
#ifndef HCRESULTVIEWSINT_H
#define HCRESULTVIEWSINT_H

#include "hcresultviews.h"

#include <string>

class HCObject;

HCStudyManager *hc_rv_study();
/* Where a window a view opens is kept: the view's own document, else the
 * active study's document (null: none). */
CResultWindowHost *hc_rv_window_host(CResultWindowHost *own);
void hc_rv_print_chart(CChart2D *chart, const RWCString &title);
void hc_rv_print_chart3d(CChart3D *chart, const RWCString &title);
/* A string of the program's table, else the fallback text. */
CString hc_rv_string(UINT id, const char *fallback);
/* A message box with that text; its result. */
int hc_rv_message(UINT id, const char *fallback, UINT type);
/* The string with %1 and %2 replaced (a null argument leaves its mark). */
CString hc_rv_format(UINT id, const char *fallback, const char *arg1, const char *arg2);
/* "Cl&ose" of a result window: a modal one ends with IDCANCEL; a
 * modeless one leaves its own document's list (which need not be the
 * active document) and is destroyed. */
void hc_rv_close(CDialog *window, BOOL modal, CResultWindowHost *doc);
/* Transposes a 2D chart's data (sets and points, and their labels swap
 * places); data then refers to the new data and the old are destroyed.
 * FALSE when there is nothing to transpose. */
BOOL hc_rv_transpose(XrtHandle chart, XrtData *&data);

/* A right-button press at point (the view's client coordinates) with no
 * other button or key held, strictly inside the view's chart area: the
 * chart popup ("&Copy", "New Window") opens there with the view as the
 * target of its commands. */
void hc_rv_chart_popup(CWnd *view, UINT flags, CPoint point);

/* The smallest tracking size. */
void hc_rv_min_size(MINMAXINFO *mmi, int width, int height);
/* On activation: the window's own document becomes the active one. */
void hc_rv_activate(UINT state, CResultWindowHost *doc);
std::string hc_rv_name(HCObject *object);

#endif
