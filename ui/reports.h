// reports: File/Rules, File/Crosstab, File/Leverage and the test reports
// (reports.cpp). Windowed code.
#pragma once

#include "mswqz.h"

struct qzd;
struct import_ops;
struct sample_spec;

void file_rules_cb(Widget, XtPointer closure, XtPointer);
void file_crosstab_cb(Widget, XtPointer closure, XtPointer);
void file_leverage_cb(Widget, XtPointer closure, XtPointer);
void test_test_partition_cb(Widget, XtPointer closure, XtPointer);
void test_learn_partition_cb(Widget, XtPointer closure, XtPointer);
void compare_test_partition_cb(Widget, XtPointer closure, XtPointer);
void compare_learn_partition_cb(Widget, XtPointer closure, XtPointer);

// Runs a test of the window's tree (type 1 test sample, 2 learning sample,
// 4 imported data with ops and driver) and writes its report into a new
// text window, by node or as a summary.
void test_report(wad *w, int type, qzd *data, const import_ops *ops, void *driver, sample_spec *sample, int by_node);

// For checks: the open dialog "rules" or "crossTab" (NULL when none) and the
// newest report window.
Widget reports_dialog(const char *name);
Widget reports_last_window(void);

// The Test menu's dialogs (testcmds.cpp): the score box, the learning
// sample and the reports on an imported data set.
void test_resubstitution_cb(Widget, XtPointer closure, XtPointer);
void test_partition_cb(Widget, XtPointer closure, XtPointer);
void test_file_cb(Widget, XtPointer closure, XtPointer);
void compare_file_cb(Widget, XtPointer closure, XtPointer);
