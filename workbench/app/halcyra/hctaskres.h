/* hctaskres.h - resource ids of the task dialogs: the running-task dialog,
 * the edit-task and tasks dialogs and the table specification dialog, with
 * their controls, pictures and strings. Plain #defines only, for the
 * resource compiler. */
#ifndef HCTASKRES_H
#define HCTASKRES_H

/* Running task. */
#define IDD_HC_RUNNING_TASK 167
#define IDB_HC_RUNNING_TASK 177
#define IDC_HC_RUN_ANIMATION 1009
#define IDC_HC_RUN_TITLE 1138
#define IDC_HC_RUN_STATUS 1139
#define IDC_HC_RUN_ROWS_LABEL 1140
#define IDC_HC_RUN_ROWS 1141
#define IDS_HC_TABLE_INFO_FAILED 147
#define IDS_HC_TASK_NOT_CANCELED 176
#define IDS_HC_TASK_NOT_RUN 177
#define IDS_HC_RUNNING_DISCOVERY 191
#define IDS_HC_RUNNING_EVALUATION 192
#define IDS_HC_RUNNING_UNDERSTANDING 193
#define IDS_HC_RUNNING_PREDICTION 194
#define IDS_HC_RUNNING_STATISTICS 195
#define IDS_HC_RUN_ON_TABLE 196
#define IDS_HC_RUN_ON_HOST 197
#define IDS_HC_RUN_LOCALLY 198
#define IDS_HC_RUN_RUNNING 199
#define IDS_HC_RUN_IMPOSSIBLE 200
#define IDS_HC_RUN_NO_BITMAP 382
/* A task asked to run while another one runs. */
#define IDS_HC_RUN_ANOTHER 27420

/* Table specification. */
#define IDD_HC_TABLE_SPEC 168
#define IDS_HC_SPEC_PREDICTION 175
#define IDS_HC_SPEC_SELECT 260
#define IDS_HC_SPEC_EVALRES_FILE 261
#define IDS_HC_SPEC_EVALSUM_FILE 262
#define IDS_HC_SPEC_PREDRES_FILE 263
#define IDS_HC_SPEC_NO_MODEL 333
#define IDS_HC_SPEC_PREDICTION_FAILED 339
#define IDS_HC_SPEC_DISCOVERY_INFO 357
#define IDS_HC_SPEC_EVALUATION_FAILED 358
#define IDS_HC_SPEC_UPDATE_WHICH 385
#define IDC_HC_SPEC_TABLES 1140
#define IDC_HC_SPEC_PERCENT 1146
#define IDC_HC_SPEC_PERCENT_SIGN 1188
#define IDC_HC_SPEC_ADD_TABLE 1082
/* OK without a table; a table with no room for another sample; replacing
 * samples that other tasks use. */
#define IDS_HC_SPEC_NO_TABLE 27421
#define IDS_HC_SPEC_NO_ROOM 27422
#define IDS_HC_SPEC_REPLACE_ASK 27423

#endif
