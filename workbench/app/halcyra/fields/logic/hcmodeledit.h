/* hcmodeledit.h - the rules of the model, goal and mapping editors that
 * need no window: the texts of field usages, the rows of the models and
 * fields grids, the merge of one usage change into a model's requested
 * usages, the model selection list as a sorted drop-down shows it, the
 * goal dialog's field list with its preselection, and the mapping
 * dialog's drop-down lists and the mapping read back from them.
 *
 * Owns: these computations over the class library's study, topic, models
 * and tables. Does not own: the dialogs (hcmodeldlgs.h, hcmappingdlg.h),
 * which show what these return; the study objects.
 */
#ifndef HCMODELEDIT_H
#define HCMODELEDIT_H

#include <set>
#include <string>
#include <vector>

class HCModel;
class HCStudyManager;
class HCTopic;
class HCINT32Array;

/* The choices of a "Use" cell, each followed by a line feed. */
extern const char *const hc_UsageChoices;

/* "Input", "Output", "Ignored", "Identifier" for 0..3; "Uninitialized"
 * for 4 or more. */
const char *hc_UsageText(unsigned long usage);
/* The code of a usage text (exact comparison); -1 for any other text. */
int hc_UsageCode(const std::string &text);

/* A row of the models grid. */
struct HcModelRow {
  std::string name;
  long id = -1;
};
/* The study's models in table order. */
std::vector<HcModelRow> hc_ModelRows(HCStudyManager &study);

/* A row of the fields grid: name and id empty when the topic does not
 * hold the field; the usage text. */
struct HcFieldUsageRow {
  long field_id = -1; /* from the model's field map */
  unsigned long usage = 0;
  std::string name;
  std::string id_text;
  std::string usage_text;
};
struct HcFieldUsageRows {
  std::vector<HcFieldUsageRow> rows;
  std::string output_label; /* "Output Field: " and the output field's name */
  long output_id = -1;
};
/* The model's field map with the names the topic gives (topic may be
 * null: the rows stay unnamed and "Uninitialized"). */
HcFieldUsageRows hc_FieldUsageRows(HCModel &model, HCTopic *topic);

/* What a changed "Use" cell does to the model. */
enum HcUsageEdit {
  HC_USAGE_UNCHANGED,    /* same usage, unknown text or unknown field: nothing */
  HC_USAGE_SET_OUTPUT,   /* the field becomes the model's output field */
  HC_USAGE_OUTPUT_TAKEN, /* another field is the output field: nothing */
  HC_USAGE_SET,          /* another usage requested; clears the output when it was this field */
};
/* new_code: hc_UsageCode of the cell's text; output_id: the model's output
 * field in the dialog (-1 none); known: the topic holds the field. */
HcUsageEdit hc_ClassifyUsageEdit(int new_code, unsigned long old_usage, long field_id, long output_id, bool known);

/* Requests a usage of one field from the model, keeping the other fields'
 * requested usages (the field's own entry is replaced or appended). */
long hc_RequestFieldUsage(HCModel &model, long field_id, unsigned long usage);

/* The model selection list: the names as a sorted drop-down list shows
 * them (case-insensitive order; equal names keep the order they came in)
 * and the position of the entry added last (-1 when there is none). */
std::vector<std::string> hc_SortedModelNames(const std::vector<std::string> &table_order, int *selected);

/* The goal dialog's fields (view mask 7, slot order) and which of them is
 * preselected: the model's output field, or without one (output_id -1)
 * the last field whose own usage is output. */
struct HcGoalChoice {
  std::string name;
  long id = -1;
};
std::vector<HcGoalChoice> hc_GoalChoices(HCTopic &topic, long output_id, long *preselected,
                                         const std::set<long> &left_out = {});

/* The mapping grid's drop-down cells. */
struct HcMappingCell {
  std::string value;   /* the field's name, or "Unknown" */
  std::string choices; /* the choice list as it stood for this row */
};
struct HcMappingCells {
  std::string choices; /* the final choice list */
  std::vector<HcMappingCell> cells;
};
/* rows: the source's column count; unknown: the text of an unmapped row. */
HcMappingCells hc_MappingCells(HCTopic &topic, const HCINT32Array &mapping, size_t rows, const std::string &unknown);
/* The field ids of the chosen names (names and synonyms). Returns -1 when
 * all were found, else the index of the first value without a field. */
long hc_MappingFromValues(HCTopic &topic, const std::vector<std::string> &values, HCINT32Array &out);

#endif
