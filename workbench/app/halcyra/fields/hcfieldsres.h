/* hcfieldsres.h - resource ids of the field editor (Fields Properties) and
 * of the Percentage Split Parameters dialog: templates, controls and texts.
 * Plain #defines, shared by hcfields.rc and the sources. */
#ifndef HCFIELDSRES_H
#define HCFIELDSRES_H

#define IDD_HC_FIELDS 135
#define IDD_HC_PERCENT_SPLIT 190

/* Fields Properties */
#define IDC_HC_FD_FIELDS_GRID 1040
#define IDC_HC_FD_BINS_GRID 1045
#define IDC_HC_FD_SOURCE 1146
#define IDC_HC_FD_TYPE_LABEL 1157
#define IDC_HC_FD_TYPE 1119
#define IDC_HC_FD_USE_LABEL 1158
#define IDC_HC_FD_USE 1120
#define IDC_HC_FD_MAPPING_LABEL 1159
#define IDC_HC_FD_MAPPING 1027
#define IDC_HC_FD_MISSING_LABEL 1156
#define IDC_HC_FD_MISSING 1026
#define IDC_HC_FD_BINNING_GROUP 1123
#define IDC_HC_FD_BINS 1024
#define IDC_HC_FD_BINS_NUMBER 1025
#define IDC_HC_FD_BINS_SPIN 1166
#define IDC_HC_FD_STRATEGY 1143
#define IDC_HC_FD_ZERO_BIN 1163
#define IDC_HC_FD_CHART_GROUP 1162
#define IDC_HC_FD_GRID 1142
#define IDC_HC_FD_BARS 1161
#define IDC_HC_FD_PLOT 1160
#define IDC_HC_FD_FOR_VALUE_LABEL 1155
#define IDC_HC_FD_FOR_VALUE 1117
#define IDC_HC_FD_AFTER_BINNING 1023
#define IDC_HC_FD_STATISTICS 1141
#define IDC_HC_FD_HELP 1074
#define IDC_HC_FD_PRINT 1232
#define IDC_HC_FD_REPORT 1061
#define IDC_HC_FD_NEXT 152

/* Percentage Split Parameters */
#define IDC_HC_PS_SLIDER 1039
#define IDC_HC_PS_MODE 1231
#define IDC_HC_PS_HELP 57670

/* The chart's popup commands and the message the chart sends its parent. */
#define ID_HC_FD_CHART_COPY 57634
#define ID_HC_FD_CHART_WINDOW 32821
#define HC_FD_CHART_POINTER_MSG 4031

/* Texts. The shared ones are defined with the windows that first used
 * them: 132 and 167 (result views, diagram view), 169 (the small dialogs),
 * 341 (table windows). */
#define IDS_HC_FD_FIELD_ID 132
#define IDS_HC_FD_NO_TOPIC 167
#define IDS_HC_FD_NO_STUDY 169
#define IDS_HC_FD_NO_GRID_PRINT 341
#define IDS_HC_FD_DIST_TITLE 311
#define IDS_HC_FD_LIST_TITLE 312
#define IDS_HC_FD_TOO_MANY_BINS 317
#define IDS_HC_FD_NO_CHART_PRINT 340
#define IDS_HC_FD_SPLIT_MAX 406
#define IDS_HC_FD_SPLIT_TOTAL 407
#define IDS_HC_FD_PRINT_TWO 414
#define IDS_HC_FD_NO_STATISTICS 415
#define IDS_HC_FD_BAD_BINS 416
#define IDS_HC_FD_NO_CLIPBOARD 417
#define IDS_HC_FD_BINS_RANGE 418

#endif
