/* hchandle.h - the model handle: making and freeing it, creating, opening
 * and closing a model's file set (".pyx" agents, ".ind" name index, ".lab"
 * labels, ".ip" internal-process source, ".es" scratch), sessions, the
 * model parameters, thresholds and memory budgets kept in the summary, the
 * host's values, and the walk of the index over the agents' main names.
 *
 * File set by operation:
 *   create:  ".pyx", ".ind", ".lab", ".ip" created; ".es" name set only
 *   open:    ".pyx", ".ind", ".lab", ".ip" opened (nothing is created when one
 *            is missing); ".es" created for the large layout
 *   close:   store tables and descriptor, index header and dirty pages, and
 *            (created model, or opened for update) the summary and labels
 *            written; ".es" deleted
 * A model opened read only writes none of its files.
 *
 * Results are 16-bit: 0, -1 with the error record set, or the soft values
 * given.
 */
#ifndef HCHANDLE_H
#define HCHANDLE_H

#include <stdint.h>

#include "hcmodel.h"

/* Flags of hc_hmModelOpen. */
#define HM_OPEN_UPDATE 0x2 /* files opened for update, else read only */
#define HM_OPEN_LARGE 0x4  /* large record layout */

/* Kinds of GetInitIdModel. */
#define HM_KIND_ANY 9

/* Sessions. */
#define HM_SESSION_SLOTS 1500
#define HM_SESSION_RESIDENT 61
#define HM_CREATE_SLOTS 80

/* Model parameters. */
#define HM_PARAM_SYNONYM_AS_NAME 14
#define HM_PARAM_STATUS 48

/* Call ids (module 0x22, and the ones of 0x21 that live here). */
#define HM_ID_READ_SUMMARY 0x2201
#define HM_ID_CREATE 0x2202
#define HM_ID_INIT 0x2203
#define HM_ID_OPEN 0x2206
#define HM_ID_CLOSE 0x2207
#define HM_ID_CREATE_FILES 0x2108
#define HM_ID_SET_PARAM 0x2113
#define HM_ID_GET_PARAM 0x2114
#define HM_ID_REINIT 0x2127

short GetInitIdModel(int kind, ModelHandle **out);
short is_FreeInitIdModel(ModelHandle *model);

short hc_hmModelCreate(ModelHandle **out, const char *basePath, const char *scratchBase);
short hc_hmModelOpen(ModelHandle **out, const char *basePath, const char *scratchBase, int flags,
                     int cacheSlots, int residentCount);
short hc_hmModelClose(ModelHandle *model);

short hm_OpenSession(const char *basePath, ModelHandle **out);
short hm_OpenSelSession(const char *basePath, ModelHandle **out, int type);
short hm_CloseSession(ModelHandle *model);

/* Copies the model's counters and thresholds into its summary (label 0 in
 * the label table). */
void hm_SummaryFromHandle(ModelHandle *model);

short create_files(ModelHandle *model, const char *basePath);
short close_compilation_files(ModelHandle *model);

short hc_hmSetModelParam(ModelHandle *model, int number, short value);
short hc_hmGetModelParam(ModelHandle *model, int number, short *value);
short hm_SetModelParam(ModelHandle *model, int number, short value);
short hm_GetModelParam(ModelHandle *model, int number, short *value);

short hc_hmGetPxNb(ModelHandle *model, int32_t *out);
short hc_hmGetMemoryNeed(ModelHandle *model, int32_t *budget1, int32_t *budget2);
short hc_hmSetMemoryNeed(ModelHandle *model, int32_t budget1, int32_t budget2);
short hc_hmInitMemoryNeed(ModelHandle *model);
short hc_hmGetDscThr(ModelHandle *model, double *out);
short hc_hmSetDscThr(ModelHandle *model, double value);

short hc_hmSetHMainWnd(ModelHandle *model, void *window);
short hm_SetHMainWnd(ModelHandle *model, void *window);
short hc_hmSetHFuncArray(ModelHandle *model, void *array, int32_t count);
short hc_hmGetHFuncArray(ModelHandle *model, void **array, int32_t *count);
short hm_GetHFuncArray(ModelHandle *model, void **array, int32_t *count);

short hc_hmReinitAllPx(ModelHandle *model);

/* pxCount + 1: the length of the array that hm_DoSearch fills. */
short hm_GetSearchLgth(ModelHandle *model, void *unused1, void *unused2, int32_t *length);
/* {45, model, pxId} for every main name in key order, then {1, null, 0};
 * at most pxCount entries before the end mark. */
short hm_DoSearch(ModelHandle *model, void *unused1, void *unused2, ValueTriple *out);

#endif
