// rules_export: the decision rules of a tree as text, in seven forms
// (plain, keyword, SQL, SPSS syntax, Prolog facts, a SAS data step and a
// Visual Basic procedure), written from a starting node into a text sink.
#pragma once

#include "report_sink.h"

struct qzt;

enum rules_form {
    RULES_PLAIN = 0,
    RULES_KEYWORD,
    RULES_SQL,
    RULES_SPSS,
    RULES_PROLOG,
    RULES_SAS,
    RULES_VB
};

// Node selections: bit 1 leaves, bit 2 inner nodes, bit 4 do not descend.
enum { RULES_TERMINAL = 1, RULES_ALL = 3, RULES_CURRENT = 7 };

struct rules_request {
    rules_form form = RULES_PLAIN;
    int selection = RULES_TERMINAL;
    report_msg_fn msg = nullptr;      // catalogue texts of the plain rules
    const char *rule_base = nullptr;  // text appended to the Prolog form
};

// Writes the rules of start (its conditions up to the root) into out: 0,
// or an error number (12 out of memory) with the text left incomplete.
int rules_export(qzt *start, const rules_request &request, text_sink &out);

// The condition that leads into a node as the plain rules word it
// ("sex = male", "class = 2nd, 3rd or crew"): its field's display name and
// the labels of its group; "" for the root (and when memory runs out).
std::string rules_node_condition(const qzt *node, report_msg_fn msg) noexcept;

// The SQL text of an identifier: bare when plain and not reserved, else in
// double quotes with each double quote doubled.
std::string sql_identifier(const char *name);
