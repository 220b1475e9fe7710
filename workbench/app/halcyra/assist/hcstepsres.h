/* hcstepsres.h - resource ids of the assistants' step chains: the
 * "Automatic Clustering Parameters" dialog and the chains' messages.
 * Plain #defines only, for the resource compiler. */
#ifndef HCSTEPSRES_H
#define HCSTEPSRES_H

#define IDD_HC_CLUSTERING_PARAMS 188
#define IDC_HC_CP_ITERATIONS 1217
#define IDC_HC_CP_KEEP_MODELS 1218
#define IDC_HC_CP_KEEP_FILES 1219
#define IDC_HC_CP_CLUSTERS 1220
#define IDC_HC_CP_KEEP_GROUP 1239

#define IDS_HC_GOAL_NEEDED 321
#define IDS_HC_ITERATION_FAILED 354
#define IDS_HC_NEW_ITERATION_FAILED 355
#define IDS_HC_OUTPUT_FIELD_SET 363

#endif
