/* hcres.h - resource ids of the workbench program (menus, toolbar,
 * dialogs, controls, pictures, strings). Shared by halcyra.rc and the
 * sources; plain #defines only, for the resource compiler. */
#ifndef HCRES_H
#define HCRES_H

/* Menus, accelerators, toolbar, pictures. */
#define IDR_HC_MAINFRAME 128 /* menu, accelerators, toolbar, icon, title */
#define IDR_HC_STUDYTYPE 129 /* study window menu, template string, study icon */
#define IDR_HC_POPUPS 130    /* the diagram's popups by position */
#define IDB_HC_BACKGROUND 145
#define IDB_HC_SPLASH 181
#define IDC_HC_APPCURSOR 3002

/* Dialogs and their controls. */
#define IDD_HC_ABOUT 100
#define IDC_HC_VERSION 1197
#define IDD_HC_WELCOME 173
#define IDC_HC_NEW_STUDY 1176
#define IDC_HC_OPEN_STUDY 1177
#define IDC_HC_TUTORIAL 1178
#define IDC_HC_SHOW_AT_STARTUP 1225
#define IDD_HC_ERROR 196
#define IDC_HC_ERR_DETAILS_BUTTON 1236
#define IDC_HC_ERR_MESSAGE 1237
#define IDC_HC_ERR_DETAILS 1238
#define IDC_HC_HELP_BUTTON 1074
#define IDD_HC_STUDY_PROPERTIES 148
#define IDC_HC_STUDY_NAME 1051
#define IDC_HC_STUDY_DESCRIPTION 1056
#define IDC_HC_NEXT 152
#define IDS_HC_NO_ACTIVE_STUDY 169
#define IDD_HC_NEW_STUDY 162
#define IDD_HC_CONFIRM 171
#define IDC_HC_DONT_ASK 1147
#define IDC_HC_ASSISTANT_LIST 1120
#define IDC_HC_STUDY_DIR 1055
#define IDC_HC_BROWSE 1127
#define IDD_HC_CHOOSE_DIR 187
#define IDC_HC_DIR_NAME 186
#define IDC_HC_DIR_LIST 1121
#define IDS_HC_SAVE_AS 186

/* Commands of the program. */
#define ID_HC_DATA_FLOW 32771
#define ID_HC_ASSISTANT 32772
#define ID_HC_TABLES 32774
#define ID_HC_MODELS 32775
#define ID_HC_ADD_TABLE 32778
#define ID_HC_SHRINK_ALL 32779
#define ID_HC_ENLARGE_ALL 32780
#define ID_HC_ADD_MODEL 32781
#define ID_HC_MODULE_MOVE 32782
#define ID_HC_ICON_RESIZE 32783
#define ID_HC_MODULE_PROPERTIES 32784
#define ID_HC_OBJECT_DELETE 32786
#define ID_HC_UNDERSTANDING 32787
#define ID_HC_TASK_DELETE 32788
#define ID_HC_TASK_PROPERTIES 32789
#define ID_HC_MODEL_PROPERTIES 32790
#define ID_HC_TABLE_PROPERTIES 32791
#define ID_HC_TASKS 32792
#define ID_HC_FIELDS 32793
#define ID_HC_CASE_PREDICTION 32797
#define ID_HC_ADD_TASK 32799
#define ID_HC_TABLE_VIEW 32800
#define ID_HC_STUDY_DELETE 32801
#define ID_HC_STUDY_PROPERTIES 32802
#define ID_HC_FIELDS_RANKING 32803
#define ID_HC_STUDY_MERGE 32804
#define ID_HC_TABLE_MAPPING 32805
#define ID_HC_SPECIFY_GOAL 32806
#define ID_HC_SETTINGS 32807
#define ID_HC_REPORTS 32808
#define ID_HC_SAVE_FIELDS_DEF 32813
#define ID_HC_TABLE_SAVE_FIELDS 32814
#define ID_HC_LOAD_FIELDS_DEF 32817
#define ID_HC_EVALUATION_VIEW 32819
#define ID_HC_ACTION_NOTHING 32820
#define ID_HC_CHART_NEW_WINDOW 32821
#define ID_HC_PRINTING_UNAVAILABLE 32823
#define ID_HC_DATA_SUMMARY 32824

/* Strings. */
#define IDS_HC_ARCHIVE_NAME 303
#define IDS_HC_SPLASH_NO_BITMAP 383
#define IDS_HC_SPLASH_NO_WINDOW 384
#define IDS_HC_NO_TOOLBAR 410
#define IDS_HC_NO_APPLICATION 411
#define IDS_HC_NO_STATUS_BAR 412
#define IDS_HC_NO_ASSISTANT 413
#define IDS_HC_APP_NAME 57344

#endif
