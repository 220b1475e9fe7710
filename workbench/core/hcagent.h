/* hcagent.h - read and parameter accessors of agent records (PxRecord,
 * hcmodel.h) and the lookups of agents by name.
 *
 * Two families: hc_io / hc_hm (32-bit outputs, every failure recorded) and
 * io_ / hm_ (16-bit counts, partly different numbering). Every accessor
 * fetches the record from the agent store without write-back and hands it
 * back before returning; a setter hands it back for writing. Results are
 * 0, -1 with the error record set (hcerror.h), or the soft values given.
 * Common checks: null model or output pointer: code 16; agent id outside 1
 * to maxPxId: code 67; a free id: code 20.
 */
#ifndef HCAGENT_H
#define HCAGENT_H

#include <stdint.h>

#include <vector>

#include "hcmodel.h"

/* Call ids (module 0x21 accessors, 0x27 by-name lookups). */
#define HC_ID_GET_PX_SYNONYM 0x2101
#define HC_ID_GET_PX_NAME 0x2102
#define HC_ID_GET_ID_PYX 0x2103
#define HC_ID_GET_PX_CHILD_NB 0x2104
#define HC_ID_GET_PX_CHILD 0x2105
#define HC_ID_GET_PX_EZ_NB 0x2106
#define HC_ID_GET_PX_CEZ 0x2108
#define HC_ID_GET_PX_EZ_LGTH 0x210A
#define HC_ID_GET_PX_NEZ 0x210B
#define HC_ID_GET_PX_NEZ_STATE 0x210C
#define HC_ID_GET_PX_STATE 0x210D
#define HC_ID_GET_PX_EX_LEVEL 0x210E
#define HC_ID_GET_PX_GC 0x2115
#define HC_ID_GET_PX_CEZ_RELIA 0x2116
#define HC_ID_GET_PX_EX_THRESH 0x2117
#define HC_ID_IO_GET_PX_PARAM 0x2118
#define HC_ID_IO_SET_PX_PARAM 0x2119
#define HC_ID_GET_PX_IP_ID 0x211E
#define HC_ID_CHECK_NO_SIZE 0x2126
#define HC_ID_GET_PX_OCCUR 0x212A
#define HC_ID_GET_PX_EZ_CX 0x212E
#define HC_ID_GET_PX_EZ 0x212F
#define HC_ID_GET_PX_PARAM 0x2130
#define HC_ID_SET_PX_PARAM 0x2131
#define HC_ID_GET_IN_NB 0x2712
#define HC_ID_GET_OUT_NB 0x2713
#define HC_ID_GET_EL 0x2714

/* Result of io_get_value for an agent that cannot be fetched, and of the
 * category bounds for an empty or malformed text: -3.4e38 in single
 * precision, widened. */
#define HC_NO_VALUE (-3.3999999521443642e38)
/* io_get_el when the name is unknown or the agent cannot be fetched. */
#define HC_NO_LEVEL ((int32_t)0x80000001u)
/* io_GetPxParam's output for a number it does not know. */
#define HC_PARAM_UNKNOWN 54425

/* Caller's copy of an agent's parameters. gc reads gcNumber; written with
 * mask 0x400 it names the generic-concept agent. */
struct PxParam {
    uint8_t type;
    uint8_t flag1, flag2, flag3;
    uint8_t flag4, flag5, flag6, flag7;
    double d1; /* exThreshold */
    double d2; /* value */
    int32_t gc;
    uint8_t spare[2]; /* cleared on reading */
};

/* hc_ioSetPxParam masks. */
#define HC_PXP_TYPE 0x1
#define HC_PXP_FLAG1 0x2
#define HC_PXP_FLAG2 0x4
#define HC_PXP_FLAG3 0x8
#define HC_PXP_FLAG4 0x10
#define HC_PXP_FLAG5 0x20
#define HC_PXP_FLAG6 0x40
#define HC_PXP_FLAG7 0x80
#define HC_PXP_EX_THRESHOLD 0x100
#define HC_PXP_VALUE 0x200
#define HC_PXP_GC 0x400
#define HC_PXP_CLEAR_GC_NUMBER 0x800

/* One counted entry of a list, as hc_ioGetPxEzCx gives it. */
struct PxEzCx {
    double weight;
    double largeWeight;   /* 0 in the normal layout */
    uint8_t listKind;
    uint8_t entryKind;
    uint8_t largeFlag;    /* 0 in the normal layout */
    uint8_t entryState;
    uint8_t firstItemKind; /* 6 negated, else 22 Nez / 23 Cez */
    int32_t itemCount;
    int32_t coCount;
    int32_t firstAgentId;
};

/* One item as hc_ioGetTotPxEz and hc_ioGetPxEz give it: the agent id and,
 * in byte 7, 6 when negated, else 22 (Nez) or 23 (Cez). */
struct PxEzItem {
    int32_t agentId;
    uint8_t spare[3];
    uint8_t kind;
};
static_assert(sizeof(PxEzItem) == 8, "PxEzItem layout");

/* Integer from a real as the text with six decimals gives it (integer part
 * of that text): 74.9 -> 74, -2.5 -> -2, 74.9999999 -> 75. Saturates at the
 * 32-bit range; NaN gives 0. */
int32_t hc_IntFromReal6(double value);

/* ---- hc_io / hc_hm family ---- */
short hc_ioGetPxState(ModelHandle *model, long pxId, int16_t *state);
short hc_ioGetPxExLevel(ModelHandle *model, long pxId, double *level);
/* The shown name: the main name, or with optSynonymAsName n (n + 1 for a
 * type-1 agent) the n-th synonym (the last one when the chain is shorter).
 * An id out of range gives 2 with nothing recorded; code 103 when the name
 * and its NUL exceed length. */
short hc_ioGetPxName(ModelHandle *model, long pxId, char *buffer, long length);
/* Agent id of a name; 2 when the name is unknown. */
short hc_hmGetIdPyx(ModelHandle *model, const char *name, int32_t *pxId);
short hc_ioGetPxChildNb(ModelHandle *model, long pxId, int32_t *count);
/* {24, model, child} per child then {1, model, 0}; {1, null, 0} after a
 * failed fetch. out holds childCount + 1 triples. */
short hc_ioGetPxChild(ModelHandle *model, long pxId, ValueTriple *out);
short hc_ioGetPxNezNb(ModelHandle *model, long pxId, int32_t *count);
short hc_ioGetPxCezNb(ModelHandle *model, long pxId, int32_t *count);
/* Entries of the Nez (flag 1) or Cez list whose state is neither 2 nor 4. */
short hc_ioGetPxEzNb(ModelHandle *model, long pxId, long flag, int32_t *count);
/* itemCount + 2 of entry index; beyond the list: code 67, detail 1 Nez,
 * 2 Cez. */
short hc_ioGetPxNezLgth(ModelHandle *model, long pxId, long index, int32_t *length);
short hc_ioGetPxCezLgth(ModelHandle *model, long pxId, long index, int32_t *length);
/* Entry index as triples: one per item, one operator triple, {1, null, 0};
 * out holds itemCount + 2 triples (the ...Lgth accessors). */
short hc_ioGetPxNez(ModelHandle *model, long pxId, long index, ValueTriple *out);
short hc_ioGetPxCez(ModelHandle *model, long pxId, long index, ValueTriple *out);
short hc_ioGetPxOccur(ModelHandle *model, long pxId, int32_t *count);
/* k-th counted entry (from 0) of the Nez (flag 1) or Cez list; code 71 when
 * there is none. */
short hc_ioGetPxEzCx(ModelHandle *model, long pxId, long flag, long k, PxEzCx *out);
/* Every entry of the Nez (flag 1) or Cez list of agent pxId in one walk of
 * its record, for a reader of a whole list (the one-entry accessors walk
 * the list from its start at each call): entry j's triples, as
 * hc_ioGetPxNez/Cez give them (length = itemCount + 2 of them), start at
 * triples[entries[j].first]; entries[j].counts is what hc_ioGetPxEzCx gives
 * for k = j when the list has a j-th counted entry (counted true). 0; 1
 * when the record does not hold every entry whole (nothing given: the
 * one-entry accessors serve); -1 recorded. */
struct PxEzWhole {
    long first = 0;
    int32_t length = 0;
    bool counted = false;
    PxEzCx counts{};
};
short hc_ioReadPxEzList(ModelHandle *model, long pxId, long flag, std::vector<PxEzWhole> &entries,
                        std::vector<ValueTriple> &triples);
/* Items of entry index (states not counted); out holds itemCount records. */
short hc_ioGetTotPxEz(ModelHandle *model, long pxId, long flag, long index, PxEzItem *out);
/* Items of the k-th counted entry; code 71 when there is none. */
short hc_ioGetPxEz(ModelHandle *model, long pxId, long flag, long k, PxEzItem *out);
short hc_ioGetPxParam(ModelHandle *model, long pxId, PxParam *out);
short hc_ioSetPxParam(ModelHandle *model, long pxId, const PxParam *in, long mask);
/* Size a normal-layout record needs in the large layout. */
short hc_CheckNoSize(const PxRecord *record, int32_t *size);

/* ---- io_ / hm_ family ---- */
short io_GetPxChildsNb(ModelHandle *model, long pxId, int16_t *count);
short io_GetPxCezNb(ModelHandle *model, long pxId, int16_t *count);
short io_GetPxNezNb(ModelHandle *model, long pxId, int16_t *count);
short io_GetPxCezLgth(ModelHandle *model, long pxId, long index, int16_t *length);
short io_GetPxNezLgth(ModelHandle *model, long pxId, long index, int16_t *length);
short io_GetPxChilds(ModelHandle *model, long pxId, ValueTriple *out);
short io_GetPxCez(ModelHandle *model, long pxId, long index, ValueTriple *out);
short io_GetPxNez(ModelHandle *model, long pxId, long index, ValueTriple *out);
/* hc_ioGetPxName into a buffer of HC_NAME_LEN bytes (every name fits). */
short io_GetPxName(ModelHandle *model, long pxId, char *buffer);
/* k-th synonym (0 the main name, the last one when the chain is shorter)
 * into a buffer of HC_NAME_LEN bytes. */
short io_GetPxSynonym(ModelHandle *model, long pxId, long k, char *buffer);
/* Checks only the id range. */
short io_GetPxOccur(ModelHandle *model, long pxId, int32_t *count);
short io_GetPxExLevel(ModelHandle *model, long pxId, int32_t *level);
/* nezState; refused in the normal layout (code 67, detail 1). */
short io_GetPxNezState(ModelHandle *model, long pxId, int16_t *state);
/* gcId of a type-1 or type-2 agent; other types code 67, detail 1. */
short io_GetPxGC(ModelHandle *model, long pxId, int32_t *gcId);
short io_GetPxCezRelia(ModelHandle *model, long pxId, int32_t *reliability);
short io_GetPxExThresh(ModelHandle *model, long pxId, int32_t *threshold);
/* ipId when flag3 is 1 and the variable part's byte 60 is 1, else 0. */
short io_GetPxIpId(ModelHandle *model, long pxId, int32_t *ipId);
/* Single fields by number (1, 22, 27, 28, 31, 32, 34, 35, 37, 38, 40, 41,
 * 42, 43, 45). Unknown numbers: get writes 54425 and both return 67 with
 * nothing recorded. */
short io_GetPxParam(ModelHandle *model, long pxId, long number, int16_t *value);
short io_SetPxParam(ModelHandle *model, long pxId, long number, long value);

/* ---- by name ---- */
double io_get_value(ModelHandle *model, const char *name);
int32_t io_get_in_nb(ModelHandle *model, const char *name);
int32_t io_get_out_nb(ModelHandle *model, const char *name);
int32_t io_get_el(ModelHandle *model, const char *name);
/* text is "k:variable"; the bounds of category k of the variable from the
 * agents "MIN_", "MAX_" and "CAT_" followed by its name. */
double io_min_category(ModelHandle *model, const char *text);
double io_max_category(ModelHandle *model, const char *text);

/* ---- shared with the definition text writer ---- */
/* Records code with callId and detail; -1. */
short hc_PxFail(ModelHandle *model, long code, long callId, long detail);
/* Adds callId's call line to a failure; -1. */
short hc_PxPassOn(ModelHandle *model, long callId);
/* Fetches agent pxId (range checked, code 67 with detail) without
 * write-back; -1 with the error record set, callId's call line added. */
short hc_PxFetch(ModelHandle *model, long pxId, PxRecord **record, long callId, long rangeDetail);
/* Fetches agent pxId when there is one: 0 fetched, 1 no agent there (id
 * out of range or free; nothing recorded), -1 the store failed. */
short hc_PxTryFetch(ModelHandle *model, long pxId, PxRecord **record);
/* Hands a fetched record back. */
void hc_PxRelease(ModelHandle *model, long pxId, PxRecord *record, long writeBack);
/* Entry index of list (22 Nez, 23 Cez) and its items, bounds checked
 * against the record; null when there is no such entry. */
const PxListEntry *hc_PxEntry(const PxRecord *record, int list, long index, const PxItem **items);
/* Offset from the start of the variable part of the slot of entry g (from
 * 0, Nez entries first) in the large layout's per-entry area: each entry
 * takes 8 bytes followed by 2 bytes per item of it, so entry g lies after
 * the slots of the entries and items before it. -1 when the record's lists
 * do not hold entry g whole. Item k's slot is HC_VAR_ENTRY_SIZE + 2 x k
 * further on, its state in byte HC_VAR_ITEM_STATE of it. */
long hc_PxVarEntryOffset(const PxRecord *record, long g);
/* Where entry g (from 0, Nez entries first) lies: what hc_PxEntry gives for
 * it (entry null when the record does not hold it whole), with its items,
 * and hc_PxVarEntryOffset(record, g). */
struct PxEntrySpot {
    const PxListEntry *entry;
    const PxItem *items;
    long varOffset;
};
/* Fills spots[0 .. nezCount + cezCount - 1] in one walk of the lists, for a
 * caller that visits many entries of one record (hc_PxEntry walks the list
 * from its start at every call). 0, or -1 with nothing written when a count
 * is below 0. */
short hc_PxEntrySpots(const PxRecord *record, PxEntrySpot *spots);
/* Main name of agent pxId into name (HC_NAME_LEN bytes); -1 recorded. */
short hc_PxMainName(ModelHandle *model, long pxId, char *name, long callId);

#endif
