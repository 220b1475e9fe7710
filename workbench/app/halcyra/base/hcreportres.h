/* hcreportres.h - resource ids of the report dialogs and the report
 * settings sheet (hcreportdlg.rc); plain #defines for the resource
 * compiler. */
#ifndef HCREPORTRES_H
#define HCREPORTRES_H

#define IDD_HC_REPORT_INFO 164
#define IDC_HC_RI_SECTION 1130
#define IDC_HC_RI_NAME 1131
#define IDD_HC_ADD_SECTION 172
#define IDC_HC_AS_NAME 1173

#define IDS_HC_REPORT_SETTINGS 171
#define IDD_HC_RPG_GENERATE 2010
#define IDD_HC_RPG_SECTIONS 2011
#define IDD_HC_RPG_PAGES 2012
#define IDD_HC_RPG_SETTINGS 2013
#define IDC_HC_RPG_GENERATE 1148
#define IDC_HC_RPG_VIEW_REPORT 1164
#define IDC_HC_RPG_SECTION_LIST 1157
#define IDC_HC_RPG_UP 1162
#define IDC_HC_RPG_DOWN 1163
#define IDC_HC_RPG_DELETE_SECTION 1158
#define IDC_HC_RPG_ADD_SECTION 1155
#define IDC_HC_RPG_SECTION_COMBO 1151
#define IDC_HC_RPG_PAGE_LIST 1150
#define IDC_HC_RPG_VIEW_PAGE 1165
#define IDC_HC_RPG_DELETE_PAGE 1154
#define IDC_HC_RPG_USE_TEMPLATE 1156
#define IDC_HC_RPG_TEMPLATE 1168
#define IDC_HC_RPG_BROWSE 1097

#endif
