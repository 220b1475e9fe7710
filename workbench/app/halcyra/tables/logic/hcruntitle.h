/* hcruntitle.h - the title line of the running-task dialog, without its
 * window: the text of the task's kind, " on " and its table, then where it
 * runs (" on " and a host, else " locally"). The texts come from the
 * program's strings through a loader.
 */
#ifndef HCRUNTITLE_H
#define HCRUNTITLE_H

#include <string>

struct HcRunTitleFacts {
  long object_type = 0;
  std::string table;        /* empty: no table, or its name is empty */
  int auto_detect = 0;      /* the job decides by itself where it runs */
  std::string host_setting; /* "BrevanHost" (asked only with auto_detect) */
  int remote_mode = 0;
  std::string host; /* the job's own host (asked only in remote mode) */
};

/* The string of an id; false when the program has none. */
typedef bool (*HcStringLoader)(unsigned id, std::string &out, void *context);

/* String ids of the title (the kinds' texts and the joining words). */
#define HC_IDS_RUN_DISCOVERY 191
#define HC_IDS_RUN_EVALUATION 192
#define HC_IDS_RUN_UNDERSTANDING 193
#define HC_IDS_RUN_PREDICTION 194
#define HC_IDS_RUN_STATISTICS 195
#define HC_IDS_RUN_ON_TABLE 196
#define HC_IDS_RUN_ON_HOST 197
#define HC_IDS_RUN_LOCALLY 198

std::string hc_RunningTaskTitle(const HcRunTitleFacts &facts, HcStringLoader load, void *context);

#endif
