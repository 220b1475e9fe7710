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
 *
 * How errors travel in the learning module: through the core module's one
 * error record and nowhere else. The function where a failure starts
 * records it (hc_SetErrorCode with its call id and the failing step) and
 * returns -1; each caller that passes the -1 on adds its call id
 * (hc_SetErrorCall), and the record keeps the first failure until it is
 * reset. Nothing is shown, printed or thrown here.
 */
#ifndef HCLEARN_H
#define HCLEARN_H

#include <stdint.h>

#include "hcmodel.h"

/* Call ids. */
#define HC_ID_ADD_CHILD_ITEM 0x3100
#define HC_ID_CREATE_PX 0x3400
#define HC_ID_UPDATE_PX 0x3403
#define HC_ID_ADD_CHILD 0x311a
#define HC_ID_MATCH_OBSERVED 0x3103
#define HC_ID_REFINE_LISTS 0x3104
#define HC_ID_COMPUTE_WEIGHTS 0x3109
#define HC_ID_UPDATE_PX_WEIGHT 0x310a
#define HC_ID_UPDATE_WEIGHT 0x310b
#define HC_ID_OUTPUT 0x3404
#define HC_ID_ADD_EX 0x3406
#define HC_ID_OUTPUT_LIST 0x3409
#define HC_ID_IDS 0x3200
#define HC_ID_REMOVE_NAME_KEYS 0x3201
#define HC_ID_GC_MATCH_ENTRY 0x3202
#define HC_ID_GC_CHECK_LIST 0x3203
#define HC_ID_GC_LIST_TEXT 0x3204
#define HC_ID_NAMES_TEXT 0x3205
#define HC_ID_SAVE_PX 0x3207
#define HC_ID_DETACH_CHILD 0x3209
#define HC_ID_PURGE_ENTRIES 0x320A
#define HC_ID_PURGE_REFS 0x320B
#define HC_ID_DETACH_DROPPED 0x320C
#define HC_ID_DESTROY_PX 0x320D

/* Error codes of the learning module (besides the core module's). */
#define HC_ERR_QUOTE 70          /* a double quote is missing, or they are unpaired */
#define HC_ERR_TOO_LONG 71       /* a name, presentation, source or list too long */
#define HC_ERR_STORE_REFUSED 73  /* the agent store refused a fetch, creation or hand-back */
#define HC_ERR_LOOKUP 76         /* name lookup failed */
#define HC_ERR_INDEX_INSERT 77   /* inserting a name into the index failed */
#define HC_ERR_GC 12             /* generic concept missing, not the expected one, or incoherent */
#define HC_ERR_LEARN_DEFINED 84  /* learning into an agent whose lists came from a definition */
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

/* Name of the system output agent, whose children are the output agents. */
#define HC_SYS_OUT_NAME "_hc_sysOut_:"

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

/* ---- learning from examples ---- */

/* Learns one example for every target: targets and observed are agent ids,
 * each array ended by 0. Every target's Nez and Cez lists are refined by
 * co-occurrence and its counters grow. 0, -1. */
short hc_hmAddEx(ModelHandle *model, const int32_t *targets, const int32_t *observed);
/* Whether learning keeps a target's lists in memory between examples and
 * writes them into the record only when the store needs it (the default),
 * or rewrites the record at each example (the same bytes, the rows squared
 * in time). For comparisons of the two. */
void hm_SetListsHeld(bool on);
/* Recomputes the weight of every entry of every output agent: 0, the first
 * failure, or the output list's own status (12 when there is none). */
short hc_hmUpdateWeight(ModelHandle *model);
/* The output agents' ids ended by 0, from hcMemAlloc (free it with
 * hcMemFree), and their count. 0; 12 when no output agent is found; -1. */
short hc_hmGetOutputIdList(ModelHandle *model, int32_t **ids, int32_t *count);

/* Appends childId to the child list of agent id (fetched and stored back):
 * 0, 67 for a zero argument, -1. */
short io_AddChild(ModelHandle *model, int32_t id, int32_t childId);
/* Makes agent id a child of the system output agent (made when missing);
 * outputCount counts the links this adds. */
short hm_AttachOutput(ModelHandle *model, int32_t id);
/* Takes agent id out of the system output agent's children; outputCount
 * drops when it was there. 0, 12 when it was not, -1. */
short hm_DetachOutput(ModelHandle *model, int32_t id);
short hm_UpdatePxWeight(ModelHandle *model, int32_t id);
short hm_ComputeWeights(ModelHandle *model, PxRecord *rec);
/* Weight of one entry of a target with examples examples: m is the lowest
 * occurrence count of the entry's agents. */
float hm_EntryWeight(ModelHandle *model, int32_t examples, int32_t lowest, int32_t coCount, int32_t itemCount);
/* kind 22 the Nez list, 23 the Cez list, 45 both as one run: count and
 * offset of the entries; found kind (the result) 22, 23, 45 or 0. */
short io_SelectList(const PxRecord *rec, short kind, int32_t *count, int32_t *offset, short *foundKind);
/* Sets the mark of every item of the entry at entry. */
void io_SetItemMarks(char *entry, uint8_t value);

/* ---- destroy and reference purge ---- */

/* Deletes agent pxId with its names and every reference to it. */
short io_DestroyPx(ModelHandle *model, int32_t pxId);
/* Takes childId out of the child list of agent pxId: 0, 12 not a child, -1. */
short px_DetachChild(ModelHandle *model, int32_t pxId, int32_t childId);
/* Takes the first child item naming childId out of *rec: 0, 12 absent. */
short px_RemoveChildItem(ModelHandle *model, PxRecord *rec, int32_t childId);
/* Every agent named in rec's lists loses pxId from its children. */
short px_DetachFromItems(ModelHandle *model, PxRecord *rec, int32_t pxId);
/* Drops from agent pxId's lists every entry naming gone. */
short px_PurgeRefsOf(ModelHandle *model, int32_t pxId, int32_t gone);
/* Drops from rec's lists every entry naming gone; the agents named only by
 * dropped entries lose rec's agent from their children. */
short px_PurgeEntries(ModelHandle *model, PxRecord *rec, int32_t gone);
/* Removes from rec the references to learned agents (children, and every
 * entry naming one). 0. */
short px_PurgeLearned(ModelHandle *model, PxRecord *rec);
/* Number of items naming pxId in entryCount entries at listBase. */
int32_t ez_CountItem(ModelHandle *model, int32_t pxId, const char *listBase, int entryCount, int32_t *count);
/* 0 with *found 1 and the item's offset from entry when an item of the
 * entry names pxId; else 12 with *found 0. */
short ez_EntryHasItem(ModelHandle *model, const char *entry, int32_t pxId, char *found, int32_t *itemOffset,
                      int16_t *itemCount);
/* Takes every name of the label chain from label out of the name index. */
short px_RemoveNameKeys(ModelHandle *model, int32_t label);

/* ---- agent save ---- */

/* Stores one whole agent definition (each part as definition text): a new
 * agent, or with state 6 (or names that belong to an existing agent) a
 * replacement of agent pxId, which only the large layout makes. gcMode 1
 * generic concept, 2 instance of one. ipText null leaves the source alone.
 * 0, -1, or the agent store's status when the agent to replace cannot be
 * fetched. Questions and warnings are left in msgText. A failure leaves
 * the model as it was before the call. */
short io_SavePx(ModelHandle *model, const char *names, const char *presentation, const char *gcName,
                const char *nezText, const char *cezText, const char *childText, const char *ipText, short gcMode,
                short state, int32_t pxId);
/* Every name of the chain from mainLabel as "name"; into out (*size bytes). */
short px_NamesText(ModelHandle *model, int32_t mainLabel, char *out, int *size);
/* The names of the items of gc's Nez (22) or Cez (23) entries whose agent
 * has type typeFilter (19: every item), quoted, ";" after each entry. */
short gc_ListText(ModelHandle *model, PxRecord *gc, char typeFilter, short kind, char *out, int *size);
/* An instance's list text against its concept's list text: 0, or -1 with
 * code 12 and msgText naming the incoherent name or entry. */
short gc_CheckList(ModelHandle *model, const char *gcText, const char *listText);
/* 0 when gcEntry holds the pattern of every name of entry that contains
 * ".."; else 12. */
short gc_MatchEntry(ModelHandle *model, const char *gcEntry, const char *entry);
/* Agents that oldRec's lists named and newRec's do not lose oldRec's agent
 * from their children. */
short px_DetachDropped(ModelHandle *model, PxRecord *newRec, PxRecord *oldRec);
/* 1 (and *found 1) when an item of the entryCount entries at listBase names
 * pxId, else 0. */
short ez_HasItem(ModelHandle *model, int32_t pxId, const char *listBase, int entryCount, char *found);

/* ---- consultation engine ---- */

/* Agent states: 0 unknown, 4 validated, -1 inhibited. Evaluation modes:
 * 9 question mode, anything else normal. Model parameter 49 (optParam49)
 * chooses the full (not 0) or the incremental (0) evaluation. */
#define HC_STATE_UNKNOWN 0
#define HC_STATE_VALIDATED 4
#define HC_STATE_INHIBITED (-1)
#define HC_EVAL_QUESTION 9

/* The agent's threshold: its own, else the model's, else the stored one. */
double io_ExcThreshold(ModelHandle *model, PxRecord *rec);
/* Decides, writes and returns pxState from excitation and nezState. */
short io_DecideState(ModelHandle *model, PxRecord *rec);
/* Sets state 4, -1 or (any other value) 0 with its excitation. */
short io_SetState(ModelHandle *model, PxRecord *rec, short state);
short io_RecordState(ModelHandle *model, PxRecord *rec, short state);
/* Brings the agents of rec's single Nez entry in line with its validation. */
short io_PushNezConsequences(ModelHandle *model, PxRecord *rec);
/* Adds a contribution: 9 when the threshold is reached, else 14. */
short io_AddExcitation(ModelHandle *model, PxRecord *rec, double v);
/* Evaluates rec (fetched by the caller) from source agent src: its state. */
short io_EvalPx(ModelHandle *model, PxRecord *rec, int32_t src, short mode);
/* Passes a change of agent from to its children, on an explicit stack. */
short io_Propagate(ModelHandle *model, int32_t from, short code);
short io_Notify(ModelHandle *model, int32_t id, short code);
short io_set_et(ModelHandle *model, const char *name, double value);
short io_set_modulation(ModelHandle *model, const char *name, double value);
short io_set_modulation_et(ModelHandle *model, const char *name, double value);
/* Validates (action 6) the agent "i:name" of value's category i between
 * MIN_name and MAX_name in CAT_name steps; 2 when it does not exist. */
short io_execute_category(ModelHandle *model, const char *name, double value);

/* Name of the most excited agent (level above 0, the first of equals) of
 * entry number entry (from 1; 0 or a number beyond the count: the last) of
 * the named agent's Nez or Cez list, cut to size - 2 characters: 0; 12
 * when no agent of the entry is excited; -1. */
short io_get_nez_winner(ModelHandle *model, const char *name, short entry, char *out, uint16_t size);
short io_get_cez_winner(ModelHandle *model, const char *name, short entry, char *out, uint16_t size);

/* Applies a user's action (-3..-1, 1..6) to agent pxId; confirmation texts
 * are left in msgText. 0, -1. Question mode nested deeper than 64 agents,
 * or more evaluations in one call than 200000 + 64 x (maxPxId +
 * childLinks), stop the call with code 67 (agents already changed stay
 * changed). */
short hc_ioSetPxAction(ModelHandle *model, int32_t pxId, short action);
short io_SetPxAction(ModelHandle *model, int32_t pxId, short action);

/* ---- thresholds and merge ---- */

/* Model-wide thresholds: occurrence (percent; marks the rarely seen entries
 * of every output with entryState 2), Nez (examples from which a learnt
 * Nez list is trusted) and excitation. The occurrence and Nez setters need
 * an output list (else -1, nothing stored). */
short hc_hmSetOccThr(ModelHandle *model, double threshold);
short hc_hmGetOccThr(ModelHandle *model, double *threshold);
short hc_hmSetNezThr(ModelHandle *model, int32_t threshold);
short hc_hmGetNezThr(ModelHandle *model, int32_t *threshold);
short hc_hmSetExcThr(ModelHandle *model, double threshold);
short hc_hmGetExcThr(ModelHandle *model, double *threshold);
/* The agent named name, made when create is not 0; *rec comes back
 * fetched for writing (hand it back with pb_StorePyxo). 0, -1 (code 12
 * "Get Only" when it is missing and create is 0). */
short hm_GetOrCreatePx(ModelHandle *model, const char *name, int32_t *pxId, PxRecord **rec, short create);
/* Folds model b into model a: agents matched by name (created when create
 * is not 0), counts added, the lists of every output merged entry by
 * entry, weights and the occurrence threshold applied again. b is only
 * read. An output whose merged lists need more than 45872 bytes of work
 * buffer (grown by 512 bytes at a time) sets a's size warning. 0, -1. */
short hc_hmModelMerge(ModelHandle *a, ModelHandle *b, short create);

/* ---- model passes ---- */

/* The load step reads a source into an open model; the learning step
 * learns what was loaded. A result other than 0 makes the pass undo its
 * work. */
struct PoSteps {
    short (*load)(ModelHandle *model, const char *source, short option);
    short (*learn)(ModelHandle *model);
};
/* Puts steps in place (null: the default steps, which do nothing). */
void po_SetSteps(const PoSteps *steps);
/* Builds a new model at basePath from source; a failure removes it. */
short po_OrgModel(const char *basePath, const char *source, uint8_t status, short kind, short option);
/* Learns source into the model at basePath under a backup of its four
 * files, put back when a step fails. 16 for an empty path or source, 2 when
 * no backup name can be made. */
short po_IncrLearning(const char *basePath, const char *source, uint8_t status, uint8_t kindByte, short option);
/* Writes label records 0 (the summary, with status) to min(maxLabel, 141). */
short hm_WriteSummary(ModelHandle *model, uint8_t status);
/* Mode 1 clears the learnt lists, counts and links; mode 2 destroys the
 * learnt agents. */
short hc_hmResetKnowledge(ModelHandle *model, short mode);

/* The module's version, 0x02010801. */
short hc_GetVerCGTH(uint32_t *version);

/* Sets the summary's sizeWarning byte to 'G'. */
void hc_SetSizeWarning(ModelHandle *model);

#endif
