/* hctaskservices.h - what the task dialogs (running task, table
 * specification, edit task, tasks) need of the application and of the
 * study's diagram, as a table of functions the program sets at start. A
 * test sets its own. Every entry may be null:
 *   settings      the application settings (null: no "BrevanHost", no
 *                 "FrequencyThreshold")
 *   study         the active study (null: message 169 where one is needed)
 *   update_views  after a task changed the study (null: the active
 *                 document's views are updated without a hint)
 *   define_table  the Table Definition dialog: its modal result, and the
 *                 table it created (null: IDCANCEL, no table)
 *   table_icon    a table icon for a new table at a diagram position
 *   task_icon     a task icon for a new task
 *   model_icon    a model icon for a new model at a diagram position
 *   task_deleted  a task left the study (its icon goes); the job is
 *                 destroyed after the call
 *   place_beside  moves a dialog beside the Assistant window
 */
#ifndef HCTASKSERVICES_H
#define HCTASKSERVICES_H

class CWnd;
class HCAppSettings;
class HCJob;
class HCLogicalDataSource;
class HCModel;
class HCStudyManager;

struct HcTaskServices {
  HCAppSettings *(*settings)() = nullptr;
  HCStudyManager *(*study)() = nullptr;
  void (*update_views)(HCJob *job) = nullptr;
  int (*define_table)(CWnd *parent, HCLogicalDataSource **created) = nullptr;
  void (*table_icon)(HCLogicalDataSource *table, int x, int y) = nullptr;
  void (*task_icon)(HCJob *job) = nullptr;
  void (*model_icon)(HCModel *model, int band, int column) = nullptr;
  void (*task_deleted)(HCJob *job) = nullptr;
  void (*place_beside)(CWnd *dialog) = nullptr;
};

void HcSetTaskServices(const HcTaskServices &services);
const HcTaskServices &HcGetTaskServices();
/* The services' view update (see above). */
void HcUpdateTaskViews(HCJob *job);

#endif
