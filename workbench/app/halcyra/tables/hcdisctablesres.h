/* hcdisctablesres.h - resource ids of the discovery tables dialog
 * (hcdisctablesdlg.h) and the strings of the assistants' study operations.
 * Plain #defines for the resource compiler. */
#ifndef HCDISCTABLESRES_H
#define HCDISCTABLESRES_H

#define IDD_HC_DISCOVERY_TABLES 157
#define IDC_HC_DT_GRID 1039
#define IDC_HC_DT_ADD 1061
#define IDC_HC_DT_DELETE 1062
#define IDC_HC_DT_NEXT 152
#define IDC_HC_DT_HELP 1074

/* The grid's headers. */
#define IDS_HC_DT_ID 210
#define IDS_HC_DT_ID_MASK 223
#define IDS_HC_DT_USE 224
#define IDS_HC_DT_TABLE 225
#define IDS_HC_DT_PERCENT 226

#endif
