/* hcresultres.h - resource ids of the model result windows (evaluation
 * results, fields ranking, data distribution summary): their templates,
 * controls and texts. Plain #defines, shared by hcresultviews.rc and the
 * sources. */
#ifndef HCRESULTRES_H
#define HCRESULTRES_H

#define IDD_HC_EVALUATION 2006
#define IDD_HC_RANKING 2008
#define IDD_HC_DATA_SUMMARY 197

#define IDC_HC_RESULTS_GRID 1039
#define IDC_HC_CHART_AREA 1029
#define IDC_HC_VIEW_CLOSE 1075
#define IDC_HC_VIEW_HELP 1074
#define IDC_HC_VIEW_PRINT 1060
#define IDC_HC_VIEW_REPORT 1061
#define IDC_HC_VIEW_NEXT 152
#define IDC_HC_CHART_BAR 1082
#define IDC_HC_CHART_PIE 1083
#define IDC_HC_CHART_PLOT 1090
#define IDC_HC_CHART_TRANSPOSE 1085
#define IDC_HC_CHART_INVERSE 1089
#define IDC_HC_CHART_GROUP 1084
#define IDC_HC_SUMMARY_GRID 1240
#define IDC_HC_SUMMARY_PRINT 1232

#define ID_HC_CHART_COPY 57634
#define ID_HC_CHART_WINDOW 32821

/* Texts of the result windows. */
#define IDS_HC_RV_DISCOVERY_MODEL 130
#define IDS_HC_RV_FIELD_ID 132
#define IDS_HC_RV_LABEL_FONT 139
#define IDS_HC_RV_RANKING_INFO 166
#define IDS_HC_RV_TOPIC_FIELDS 167
#define IDS_HC_RV_RANKING_SLOW 188
#define IDS_HC_RV_NO_CLIPBOARD 204
#define IDS_HC_RV_PRINT_BOTH 205
#define IDS_HC_RV_FIELD 211
#define IDS_HC_RV_EVAL_HEADER 227
#define IDS_HC_RV_RANKING 240
#define IDS_HC_RV_RANKING_TITLE 305
#define IDS_HC_RV_EVAL_TITLE 307
#define IDS_HC_RV_SUMMARY_TITLE 310
#define IDS_HC_RV_NO_EVAL_MODEL 333
#define IDS_HC_RV_NO_SUMMARY 335
#define IDS_HC_RV_NO_CHART_PRINT 340
#define IDS_HC_RV_NO_GRID_PRINT 341
#define IDS_HC_RV_SUMMARY_NO_MODEL 349
#define IDS_HC_RV_RUN_EVALUATION 359
#define IDS_HC_RV_NO_RESULTS 360
#define IDS_HC_RV_NO_EVAL_TASK 185
#define IDS_HC_RV_RANKING_NO_MODEL 348
#define IDS_HC_RV_EVAL_NO_MODEL 350
#define IDS_HC_RV_EVAL_PAGE 264
#define IDS_HC_RV_EVAL_PAGE_OF 265
#define IDS_HC_RV_SUMMARY_PAGE 313
#define IDS_HC_RV_SUMMARY_PAGE_OF 314

/* The report sections the windows' pages go into. */
#define HC_REPORT_SECTION_EVALUATION 3
#define HC_REPORT_SECTION_DATA_SUMMARY 4

#endif
