/* hcdisctables.h - the rules of the discovery tables dialog that need no
 * window: the rows it lists (one per sample bucket of every table of the
 * study), the texts of its "% used" column, and what its OK does to the
 * study (bucket ratios, the model's discovery tasks, in clustering mode the
 * cluster-results prediction task).
 *
 * Owns: HcDiscoveryRow, the filling of the rows, the OK rules. Does not own:
 * the grid and the buttons (hcdisctables.cpp in the windowed build), the
 * icons and the message boxes, reached through HcDiscoveryServices.
 *
 * A discovery task's input mask is a 16-bit set of bucket numbers of its
 * table: bit b set means bucket b is used.
 *
 * OK, row by row in grid order:
 *   - a table none of whose rows is ticked loses the model's discovery
 *     tasks on it (with their icons);
 *   - a ticked row's percentage (whole number, 1 to 100) becomes its
 *     bucket's ratio, and its bucket joins the mask of its own table (each
 *     table starts from an empty mask);
 *   - the model's discovery task on the table takes the mask, or a new one
 *     is made (added, drawn, bound to the table and the model);
 *   - in clustering mode the model's prediction task into the table
 *     remembered as "Cluster Results" (made on "res_0.txt" when missing)
 *     reads the same table and mask; one such task is kept, never more.
 */
#ifndef HCDISCTABLES_H
#define HCDISCTABLES_H

#include <string>
#include <vector>

class HCAppSettings;
class HCAtom;
class HCJob;
class HCLogicalDataSource;
class HCModel;
class HCStudyManager;

/* Message ids of the dialog. */
#define HC_IDS_DT_TABLE_ACCESS 147
#define HC_IDS_DT_BAD_PERCENT 148
#define HC_IDS_DT_TASK_NOT_ADDED 149
#define HC_IDS_DT_NO_INPUT 161
#define HC_IDS_DT_NO_STUDY 169
#define HC_IDS_DT_SELECT_TABLE 203
#define HC_IDS_DT_TABLE_NOT_DELETED 323
#define HC_IDS_DT_NO_MODEL 331
#define HC_IDS_DT_PREDICTION_NOT_SET 339

/* One row of the grid. */
struct HcDiscoveryRow {
  long table_id = -1;
  long bucket = 0;
  int used = 0; /* the check box */
  std::string name;
  std::string percent; /* "% used" as shown */
};

/* What the OK rules need from the program. Every member may be null. */
struct HcDiscoveryServices {
  /* An OK-only message box with the text of id. */
  void (*message)(unsigned id, void *context) = nullptr;
  /* The error dialog with the text of id ("%1" filled with arg) and the
   * object whose error chain it lists. */
  void (*error)(unsigned id, const std::string &arg, HCAtom *object, void *context) = nullptr;
  /* A new task's icon. */
  void (*task_icon)(HCJob *job, void *context) = nullptr;
  /* The new cluster-results table's icon (diagram position (0, 2)). */
  void (*table_icon)(HCLogicalDataSource *table, void *context) = nullptr;
  /* A task left the study: its icon goes (the task is destroyed after). */
  void (*task_deleted)(HCJob *job, void *context) = nullptr;
  HCAppSettings *(*settings)(void *context) = nullptr;
  void *context = nullptr;
};

/* The model the dialog edits: the preset one, else the study's remembered
 * "Discovery Model"; null when neither. */
HCModel *hc_DiscoveryModel(HCStudyManager &study, HCModel *preset);

/* One row per bucket of every table, in table order; ticked where the
 * model's discovery task on the table uses the bucket (none without a
 * model). */
std::vector<HcDiscoveryRow> hc_DiscoveryRows(HCStudyManager &study, HCModel *model);

/* A ratio as "% used": ratio times 100 with "%g". */
std::string hc_DiscoveryPercent(double ratio);

/* The whole number a cell's text starts with (the digits before any
 * decimal point); 0 for text that starts with none. */
long hc_DiscoveryWhole(const std::string &text);

/* OK (see above): 1 when the dialog closes (at least one row used), 0 when
 * it stays open (the message is shown: 331 without a model, 148 for a
 * percentage outside 1..100, 161 with no row used). A table that cannot be
 * found ends the rows with message 147. */
int hc_ApplyDiscoveryRows(HCStudyManager &study, HCModel *model, const std::vector<HcDiscoveryRow> &rows,
                          int clustering, const HcDiscoveryServices &services);

#endif
