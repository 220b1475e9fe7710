/* hcassistops.h - what the assistants' study operations need from the
 * running program, and the pieces of them that the discovery tables
 * dialog shares.
 *
 * Owns: the table HcAssistantOpsHost (running a task in the running-task
 * dialog, the error dialog, the modal result views, the application
 * settings, the active document's redraw), the typed look-up of a
 * remembered object, the making of a delimited result table, the reading
 * of the occurrence threshold. Does not own: the operations' bodies'
 * callers (the assistants' step chains), the windows themselves.
 *
 * The operations are members of CAssistant (hcassist.h); their bodies are
 * in hcassistops.cpp. Messages by id go through HcAssistantHost; the rest
 * through the table below. Every member may be null:
 *   run_job       null: the task runs on the calling thread (HCJob::run)
 *   error         null: the failure is not shown
 *   show_view     null: the view cannot be shown (the operation gives 0)
 *   settings      null: no "FrequencyThreshold"
 *   update_views  null: nothing is redrawn
 *   message_text  null: the message is shown by its id without its %1
 *   ask_text      null: the answer is No
 */
#ifndef HCASSISTOPS_H
#define HCASSISTOPS_H

#include <string>

class HCAppSettings;
class HCAtom;
class HCJob;
class HCLogicalDataSource;
class HCObject;
class HCStudyManager;

/* Message ids of the study operations. */
#define HC_IDS_DISCOVERY_NOT_RUN 143
#define HC_IDS_EVALUATION_NOT_RUN 144
#define HC_IDS_DISCOVERY_NOT_ADDED 149
#define HC_IDS_STATISTICS_NOT_RUN 152
#define HC_IDS_FIELD_NOT_LOCATED 154
#define HC_IDS_PREDICTION_NOT_RUN 155
#define HC_IDS_NO_DISCOVERY_INPUT 161
#define HC_IDS_EVALUATION_NOT_SET_UP 170
#define HC_IDS_SELECT_UNDERSTANDING_MODEL 324
#define HC_IDS_BINNING_NOT_IDENTIFIED 326
#define HC_IDS_EVALUATION_NOT_DEFINED 328
#define HC_IDS_SELECT_PREDICTION_MODEL 329
#define HC_IDS_NO_DISCOVERY_MODEL 331
#define HC_IDS_NO_EVALUATION_INPUT 332
#define HC_IDS_NO_EVALUATION_MODEL 333
#define HC_IDS_NO_EVALUATION_RESULT 334
#define HC_IDS_NO_EVALUATION_SUMMARY 335
#define HC_IDS_EVALUATION_NOT_ADDED 336
#define HC_IDS_STATISTICS_NOT_DEFINED 337
/* Questions (ask_text): a binning that makes a learnt model forget, a goal
 * with one value. */
#define HC_IDS_BINNING_FORGETS_MODEL 431
#define HC_IDS_GOAL_OF_ONE_VALUE 432

/* The question asked before a model learns a goal of one value: the goal,
 * its value, the rows it was found in ("the rows the statistics counted")
 * and the model. */
std::string hc_OneValueGoalQuestion(const std::string &goal, const std::string &value, const std::string &rows,
                                    const std::string &model);

/* The modal result views an assistant shows. */
enum HcAssistantView { HcViewUnderstanding = 0, HcViewEvaluation = 1, HcViewCasePrediction = 2 };

struct HcAssistantOpsHost {
  /* The running-task dialog with the main window as parent: 0 success, 1
   * not run, -1 failure (shown by the caller), or the run's result. */
  long (*run_job)(HCJob *job, void *context) = nullptr;
  /* The error dialog with the text of id and the object's error chain. */
  void (*error)(unsigned id, HCAtom *object, void *context) = nullptr;
  /* The view in its modal form (object: the model, or the evaluation task
   * for HcViewEvaluation), no document, the main window as parent; *next
   * gets the view's Next flag. 1 shown, 0 not. */
  int (*show_view)(HcAssistantView view, HCObject *object, int *next, void *context) = nullptr;
  HCAppSettings *(*settings)(void *context) = nullptr;
  /* UpdateAllViews of the active document with hint 0. */
  void (*update_views)(void *context) = nullptr;
  /* An OK-only message box with a ready text. */
  void (*message_text)(const std::string &text, void *context) = nullptr;
  /* A Yes/No message box with a ready text, prompt id as its id (one of
   * the questions below, whose texts are made here); 1 for Yes. */
  int (*ask_text)(unsigned id, const std::string &text, void *context) = nullptr;
  void *context = nullptr;
};

/* The host of the study operations (null: none); the table is copied. */
void hc_SetAssistantOpsHost(const HcAssistantOpsHost *host);
const HcAssistantOpsHost &hc_AssistantOpsHost();

/* The text of a message id above that takes a "%1", "" for others. */
const char *hc_AssistantOpsText(unsigned id);

/* The object remembered under name, looked up in table (1 tasks, 3 models,
 * 4 tables, 5 accountants; a task type such as 0x201 for tasks of exactly
 * that type): the first pair of the name that names an object of that
 * table or type; null when there is none. */
HCObject *hc_Remembered(HCStudyManager &study, const std::string &name, long table);

/* A new table over the tab-separated file fileName whose first line holds
 * the column names, added to the study; null when it cannot be made or
 * added (nothing is left in the study then). Not remembered, no icon. */
HCLogicalDataSource *hc_NewResultTable(HCStudyManager &study, const std::string &fileName);

/* The application setting "FrequencyThreshold" (default "0.0") when it
 * reads as one number ("%lf"); false without settings or for other text. */
bool hc_OccurrenceThreshold(HCAppSettings *settings, double &out);

#endif
