/* hcunderres.h - resource ids of the Understanding View (template 2003 and
 * its controls); plain #defines for the resource compiler. */
#ifndef HCUNDERRES_H
#define HCUNDERRES_H

#define IDD_HC_UNDERSTANDING 2003
#define IDD_HC_UNDERSTANDING_STD 179 /* help id of the standard layout */
#define IDC_UV_CHART 1024
#define IDC_UV_DISPLAY_AREA 1029
#define IDC_UV_CRITERIA_GROUP 1033
#define IDC_UV_INPUTS 1034
#define IDC_UV_OUTPUTS 1035
#define IDC_UV_EXPLICIT 1036
#define IDC_UV_CRITERIA_GRID 1039
#define IDC_UV_MAX_RELATIONS 1045
#define IDC_UV_EXPLICIT_SEL 1050
#define IDC_UV_HELP 1057
#define IDC_UV_CONJUNCTIONS 1058
#define IDC_UV_APPLY 1059
#define IDC_UV_PRINT 1060
#define IDC_UV_REPORT 1061
#define IDC_UV_DELETE 1062
#define IDC_UV_CLOSE 1075
#define IDC_UV_BAR 1082
#define IDC_UV_PIE 1083
#define IDC_UV_CHART_OPTIONS 1084
#define IDC_UV_TRANSPOSE 1085
#define IDC_UV_INVERSE 1089
#define IDC_UV_PLOT 1090
#define IDC_UV_SURFACE 1091
#define IDC_UV_GRID 1099
#define IDC_UV_VIEW 1177
#define IDC_UV_SET 1178
#define IDC_UV_MAX_LABEL 1183
#define IDC_UV_STYLE_GROUP 7720
#define IDC_UV_VIEW_LABEL 7721
#define IDC_UV_INPUT_LABEL 7722
#define IDC_UV_OUTPUT_LABEL 7723
#define IDC_UV_NEXT 152
#define IDC_UV_STANDARD 153
#define ID_UV_COPY 57634
#define ID_UV_NEW_WINDOW 32821

#endif
