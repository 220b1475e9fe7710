/* hckb.h - the definition compiler: reads the definition text of one part
 * of an agent (the forms that hcpxtext.h writes) back into the model. It has
 * no entry of its own: the part update (hc_ioUpdatePx, hclearn.h) and the
 * save run its steps on one open model and one agent record at a time.
 *
 * Lexical rules shared by every step. Text is 8-bit characters without
 * escapes. A name is the run of characters between a double quote and the
 * next one (or the end of the text), cut to 255 characters; white space
 * right after the opening quote is skipped by every step but the names
 * step; an empty name is passed over. Outside quotes every character that a
 * step does not name is ignored (line breaks, blanks, " ET ", " AND ", any
 * other word). Numbers are read with the standard decimal conversions.
 *
 * Steps and the part kind each reads:
 *   kb_ParseHeader / kb_ParseNames  19  option characters and names (0x3003 / 0x3002)
 *   kb_CheckNames                   19  names of a definition about to be saved (0x300A)
 *   kb_AddSynonyms                  19  further names of an existing agent (0x3402)
 *   kb_ParsePresentation            21  presentation text (0x3001)
 *   kb_ParseEzList                  22, 23  Nez or Cez list (0x3007)
 *   kb_ParseChildren                24  child list (0x3008)
 *   kb_ParseIpSource                25  internal-process source (0x3009)
 *
 * Every failure records its code with the step's call id; a failure that the
 * core module reported with -1 is passed on with a call line. A fault found
 * in the text also leaves "Error <code> line <n> near \"<text>\"" in the
 * model's msgText: the line of the fault (from 1) and up to 40 characters
 * of the text from the fault to the end of that line.
 */
#ifndef HCKB_H
#define HCKB_H

#include <stdint.h>

#include "hcmodel.h"

#define KB_ID_PRESENTATION 0x3001
#define KB_ID_NAMES 0x3002
#define KB_ID_HEADER 0x3003
#define KB_ID_EZ_LIST 0x3007
#define KB_ID_CHILDREN 0x3008
#define KB_ID_IP_SOURCE 0x3009
#define KB_ID_CHECK_NAMES 0x300A
#define KB_ID_ADD_SYNONYMS 0x3402

/* State of kb_CheckNames: the definition replaces agent pxId. */
#define KB_STATE_REPLACE 6

/* Longest presentation (its length rounded up to 4 must fit a byte) and
 * internal-process source. */
#define KB_PRES_MAX 252
#define KB_IP_MAX 2499

/* Names part: option characters before the first double quote, then the
 * main name and its synonyms, each quoted; a name may end in ":=" and a
 * value. Leaves the agent record fetched in model->curPx and its main label
 * in model->workLabel. */
short kb_ParseHeader(ModelHandle *model, const char *text);
/* Reads the name at text (just after its opening quote) and every quoted
 * name after it; mainLabel 0 on the first call (it receives the first
 * name's label), *label this name's label, *rec the agent record. */
short kb_ParseNames(ModelHandle *model, PxRecord **rec, const char *text, int32_t *mainLabel, int32_t *label);
/* Checks the names of a definition against the index without changing
 * anything; *state 6 on return means it replaces agent *pxId. */
short kb_CheckNames(ModelHandle *model, const char *text, int *state, int32_t *pxId);
/* Adds every new quoted name of text as a synonym of the agent whose main
 * label is mainLabel (right after the main name). */
short kb_AddSynonyms(ModelHandle *model, int32_t mainLabel, const char *text);

short kb_ParsePresentation(ModelHandle *model, PxRecord **rec, const char *text);
/* kind 22 Nez or 23 Cez; agents created on the fly get px_SetDefaults with
 * defaultsKind. */
short kb_ParseEzList(ModelHandle *model, PxRecord **rec, const char *text, char kind, char defaultsKind);
/* Gives every Cez entry of kind 9 its share of the counts in percent. */
short kb_NormalizeCez(ModelHandle *model, PxRecord *rec);
short kb_ParseChildren(ModelHandle *model, PxRecord **rec, const char *text);
short kb_ParseIpSource(ModelHandle *model, PxRecord *rec, const char *text);

/* Text routines. */
/* Index of the first occurrence of pattern in s; -1 when absent. */
long txt_Find(const char *s, const char *pattern);
long txt_CountChar(const char *s, char c);
/* Copies characters 0 to n of src (n + 1 characters) into dst and ends it;
 * n; 0 and nothing copied when n is 0; -1 when n is negative. */
long txt_CopyN(const char *src, long n, char *dst);
/* out (as large as s) receives the part of s before delim when delim occurs
 * at an index above 0 (result that index), else the whole of s (0); -1 and
 * out empty when s or delim is empty. */
long txt_Before(const char *s, const char *delim, char *out);
/* The integer part of d as "%lf" writes it (toward zero); saturates. */
int32_t dbl_ToInt(double d);

#endif
