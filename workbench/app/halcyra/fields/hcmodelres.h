/* hcmodelres.h - resource ids of the model, goal, mapping and field-name
 * dialogs (hcmodeldlgs.h, hcmappingdlg.h, hcfielddlgs.h): templates,
 * controls and the strings they show. Plain #defines for the resource
 * compiler. */
#ifndef HCMODELRES_H
#define HCMODELRES_H

/* Models. */
#define IDD_HC_MODELS 142
#define IDC_HC_MD_ADD 1061
#define IDC_HC_MD_DELETE 1062
#define IDC_HC_MD_OUTPUT 1078
#define IDC_HC_MD_NAME 1184
#define IDC_HC_MD_MODELS 1077
#define IDC_HC_MD_FIELDS 1040
#define IDC_HC_MD_APPLY 1059
#define IDC_HC_MD_PRINT 1060

/* Model selection and goal selection. */
#define IDD_HC_MODEL_SELECTION 189
#define IDC_HC_MS_MODELS 1219
#define IDD_HC_GOAL_SELECTION 169
#define IDC_HC_GS_FIELDS 1143
#define IDC_HC_GS_NEXT 152

/* Column-to-field mapping. */
#define IDD_HC_MAPPING 2009
#define IDC_HC_MP_TABLE 1110
#define IDC_HC_MP_GRID 1039
#define IDC_HC_MP_CLOSE 1075
#define IDC_HC_MP_ADD_FIELD 1061
#define IDC_HC_MP_PRINT 1060

/* Add Field and Rename Field. */
#define IDD_HC_ADD_FIELD 165
#define IDC_HC_AF_NAME 1132
#define IDC_HC_AF_STRING 1133
#define IDC_HC_AF_NUMERIC 1134
#define IDD_HC_RENAME_FIELD 191
#define IDC_HC_RF_GROUP 1228
#define IDC_HC_RF_NAME 1229
#define IDC_HC_RF_HELP 57670

/* Strings (169, 167, 132, 211, 341, 366 and 367 are other windows' and
 * shared). */
#define IDS_HC_FIELD_NOT_ACCESSED 132 /* text in hcresultviews.rc */
#define IDS_HC_MD_NO_FIELDS 167 /* text in hcview.rc */
#define IDS_HC_FIELD_NOT_LOCATED 154
#define IDS_HC_FIELD_HEADER 211 /* text in hcresultviews.rc */
#define IDS_HC_ENTER_FIELD_NAME 168
#define IDS_HC_UNKNOWN_FIELD 213
#define IDS_HC_COLUMN 239
#define IDS_HC_MAPPING_PRINT_TITLE 304
#define IDS_HC_SELECT_GOAL_MODEL 361
#define IDS_HC_DEFINE_GOAL_FOR 362
#define IDS_HC_MODEL_NOT_ACCESSED 365
#define IDS_HC_UNMAPPED_COLUMNS 368
#define IDS_HC_MAPPING_FAILED 369
#define IDS_HC_MODEL_NOT_FOUND 378
#define IDS_HC_SELECT_MODEL 379
#define IDS_HC_MODEL_NOT_ADDED 380
#define IDS_HC_MODEL_NOT_DELETED 381

#endif
