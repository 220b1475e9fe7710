// report_tables: the fixed-width text reports of a tree: the
// cross-tabulation report of a node and the nodes below it, the test
// reports (summary and node by node) and the leverage (gains) table of a
// target category.
#pragma once

#include "report_sink.h"

#include <string>

struct qzt;
struct qz_test;

// Options of the cross-tabulation report (kept by the program between uses).
enum {
    XTAB_COUNTS = 1,
    XTAB_ROW_PCT = 2,
    XTAB_COL_PCT = 4,
    XTAB_TESTS = 8,
    XTAB_ATTRIBUTES = 0x10,
    XTAB_GROUPS = 0x20,
    XTAB_TOTALS = 0x40
};
struct xtab_options {
    unsigned bits = XTAB_COUNTS;
    int levels = 100; // 1..100, the starting node being level 1
    int width = 8;    // column width 4..32; the label column is 3 times as wide
};
void xtab_report(qzt *node, const xtab_options &options, report_msg_fn msg, text_sink &out);
// Checks a levels (1..100) or width (4..32) text of the dialog: an integer
// in range gives 1 and *value, else 0.
int xtab_parse_levels(const char *text, int *value);
int xtab_parse_width(const char *text, int *value);

// Test report of a test result of root: type 1 test sample, 2 learning
// sample, 3 all data, 4 imported data; by_node lists every node.
void test_report_write(qzt *root, const qz_test *result, int type, bool by_node, report_msg_fn msg,
                       text_sink &out);

// Text of the score box of Test/Resubstitution for score s of a tree
// whose target is of type (T_CONT, T_DISC); "" for a tree without one.
std::string test_score_text(int type, double s, report_msg_fn msg);

// Leverage table of target group c over the leaves below root.
void leverage_report(qzt *root, int c, report_msg_fn msg, text_sink &out);
