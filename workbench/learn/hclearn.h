/* hclearn.h - the learning module's agent creation and part update, and the
 * record routines that every operation of the module which makes or grows
 * an agent shares: initial parameters, flags and variable part, appending a
 * child link, finding an item in a list.
 *
 * Results are 16-bit: 0, -1 with the core module's error record set
 * (hcerror.h), or the small positive values given. Call ids are
 * (module << 8) | function; modules of this library: 0x30 definition
 * compiler, 0x31 learning, weights and thresholds, 0x32 agent save and
 * destroy, 0x33 inference and actions, 0x34 exported agent and model
 * operations.
 */
#ifndef HCLEARN_H
#define HCLEARN_H

#include <stdint.h>

#include "hcmodel.h"

/* Call ids. */
#define HC_ID_ADD_CHILD_ITEM 0x3100
#define HC_ID_CREATE_PX 0x3400
#define HC_ID_UPDATE_PX 0x3403

/* Error codes of the learning module (besides the core module's). */
#define HC_ERR_QUOTE 70          /* a double quote is missing, or they are unpaired */
#define HC_ERR_TOO_LONG 71       /* a name, presentation, source or list too long */
#define HC_ERR_STORE_REFUSED 73  /* the agent store refused a fetch, creation or hand-back */
#define HC_ERR_LOOKUP 76         /* name lookup failed */
#define HC_ERR_INDEX_INSERT 77   /* inserting a name into the index failed */
#define HC_ERR_IP_WRITE 80       /* writing the internal-process file failed */
#define HC_ERR_DEFINED 85        /* second definition of a defined name */
#define HC_ERR_SYNONYM 86        /* a known name used as a synonym */
#define HC_ERR_OTHER_AGENT 87    /* the main name belongs to another agent */
#define HC_ERR_NO_CHILDREN 88    /* child list update for an agent without children */

/* labelKind of a name: given in a names part, first met in a list, made by
 * hc_hmCreatePx. */
#define HC_LABEL_DEFINED 19
#define HC_LABEL_LISTED 28
#define HC_LABEL_CREATED 30

/* Defaults kinds of px_SetDefaults. */
#define HC_DEFAULTS_DEFINITION 19
#define HC_DEFAULTS_OTHER 8

/* namesDone and childrenDone once set. */
#define HC_NAMES_DONE 19
#define HC_CHILDREN_DONE 24

/* Limits of a record's stored size above which the summary's sizeWarning
 * becomes 'G'. */
#define HC_SIZE_WARNING_LIMIT 46000
#define HC_SIZE_WARNING_LIMIT_LARGE 65535
#define HC_SIZE_WARNING 'G'

/* Makes an agent named name (at most 255 characters): 0 with pxId the new
 * agent; 3 with pxId the agent that has this name already; -1 with pxId 0. */
short hc_hmCreatePx(ModelHandle *model, const char *name, int32_t *pxId);
/* Compiles text as part kind (hcpxtext.h's kinds) of agent pxId: 0; 3 when
 * the part may not be compiled now (nothing changed); -1. */
short hc_ioUpdatePx(ModelHandle *model, int32_t pxId, short kind, const char *text);

/* Initial parameters of a new record; kind 19 for agents made by a
 * definition, 8 for the others. */
void px_SetDefaults(ModelHandle *model, PxRecord *rec, short kind);
/* Initial flag bytes. */
void px_SetDefaultFlags(ModelHandle *model, PxRecord *rec);
/* Initial variable part in the large layout (nothing in the others). 0, or
 * -1 with code 43 when the record does not hold its variable part. */
short px_ResetVarPart(ModelHandle *model, PxRecord *rec);

/* Appends childId to the child list of *rec (nothing when it is there
 * already); *rec follows the record when it has to grow. 0, 67 for a zero
 * argument (nothing recorded), -1. */
short io_AddChildItem(ModelHandle *model, PxRecord **rec, int32_t childId);
/* First item naming pxId in entryCount consecutive entries at listBase
 * (listBytes bytes from there are readable): 0 with the offsets from
 * listBase of its entry and of the item, else 12. */
short io_FindEzItem(ModelHandle *model, const char *listBase, long listBytes, int entryCount, int32_t pxId,
                    int32_t *entryOffset, int32_t *itemOffset);

/* Sets the summary's sizeWarning byte to 'G'. */
void hc_SetSizeWarning(ModelHandle *model);

#endif
