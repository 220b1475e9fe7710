/* hctaskedit.h - the plain logic of the Edit Task and Tasks dialogs,
 * without their windows: which rows a task kind shows, the Input entries
 * "<table>:<sample>", how a box finds the entry for a text, the name of a
 * new model, the duplicate-table check, and the texts of the task grid.
 */
#ifndef HCTASKEDIT_H
#define HCTASKEDIT_H

#include <string>
#include <vector>

/* Task kinds of the Edit Task dialog's radio group. */
enum HcTaskKind { HC_TASK_DISCOVERY = 0, HC_TASK_UNDERSTANDING = 1, HC_TASK_EVALUATION = 2, HC_TASK_PREDICTION = 3 };

/* Rows of the Edit Task dialog. */
enum : unsigned {
  HC_ROW_INPUT = 1u,
  HC_ROW_MODEL = 2u,
  HC_ROW_OUTPUT = 4u,
  HC_ROW_SUMMARY = 8u,
  HC_ROW_ERROR_PROFILE = 16u,
  HC_ROW_THRESHOLD = 32u
};
/* The rows a kind shows; 0 for an unknown kind. */
unsigned hc_TaskRows(int kind);

/* "<name>:<sample>", the sample counted from 1. */
std::string hc_InputEntry(const std::string &table, int sample);

/* The entry of a box (in its list order) that a text selects: the entry
 * equal to it (letter case ignored) first; for the Input box then the
 * table's first sample ("<text>:" prefix); then the first entry that
 * begins with it. An empty text selects the first entry when
 * empty_selects_first, else none. -1 for none. */
int hc_SelectEntry(const std::vector<std::string> &entries, const std::string &text, bool input_box,
                   bool empty_selects_first);

/* The first free name of base, "base 1", "base 2", ... (taken says whether
 * a name is in use). */
std::string hc_NextFreeName(const std::string &base, bool (*taken)(const std::string &name, void *context),
                            void *context);

/* An evaluation or prediction whose tables repeat: the input table equal
 * to the output or summary table, or the output equal to the summary.
 * Ids of -1 are no table. */
bool hc_DuplicateTables(long input, long output, long summary);

/* The lowest sample (0..15) whose bit is in mask; -1 for none. */
int hc_LowestSample(unsigned mask);

/* The task grid's Input text: the table's name and ":k" for every sample
 * k (from 1) in mask. */
std::string hc_TaskInputText(const std::string &table, unsigned mask);
/* "Predict", "Evaluate", "Understand", "Discover" by object type; "" for
 * kinds the grid does not list. */
const char *hc_TaskTypeText(long object_type);
/* "To Do", "Done", "In Progress", "Aborted", "Error"; null for others. */
const char *hc_TaskStatusText(int status);

#endif
