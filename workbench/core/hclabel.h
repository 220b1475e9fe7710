/* hclabel.h - the label file of a model (".lab": one 280-byte LabelRecord per
 * name, record 0 the model summary) with the handle's label table and its
 * one-record cache, and the internal-process source file (".ip": one
 * 2,500-byte text record per agent that has an internal-process definition).
 *
 * Internal-process source file:
 *   OFFSET       SIZE MEANING
 *   0            2500 not used
 *   n x 2500     2500 record n (n from 1): NUL-terminated text, zeros after it
 */
#ifndef HCLABEL_H
#define HCLABEL_H

#include <stdint.h>

#include "hcmodel.h"

#define HC_IP_RECORD_SIZE 2500

/* Call ids of the label file (module 0x23). */
#define HC_ID_LIRE_LABEL 0x2301
#define HC_ID_ECRIRE_LABEL 0x2302
#define HC_ID_ECRIRE_DK_LABEL 0x2303
#define HC_ID_LIRE_DK_LABEL 0x2304
#define HC_ID_NEW_LABEL 0x2305
#define HC_ID_AJOUT_IP 0x2306
#define HC_ID_ECRIRE_IP 0x2308

/* Label records <-> their 280 file bytes (little-endian). A name without its
 * NUL within 256 bytes is cut at 255 characters. */
void hc_LabelToBytes(const LabelRecord *record, uint8_t *bytes);
void hc_LabelFromBytes(const uint8_t *bytes, LabelRecord *record);

/* Label n: 1 to 141 from the table, above from the file through slot 142.
 * Labels 1 on are kept and written with zeros after the name's NUL and in
 * the unused bytes, so that the same labels always give the same file
 * bytes; record 0 (the summary) is written as it is. */
short lire_label(ModelHandle *model, LabelRecord *out, int32_t n);
short ecrire_label(ModelHandle *model, const LabelRecord *in, int32_t n);
/* count records from memory to the file from record a on. */
short ecrire_dk_label(ModelHandle *model, const LabelRecord *first, int32_t a, int32_t count);
/* count records of the file from record a on into memory. */
short lire_dk_label(ModelHandle *model, LabelRecord *first, int32_t a, int32_t count);
/* Empties the name and clears pxId, mainLabel, nextLabel and labelKind (the
 * whole record is zeroed). */
void init_label(LabelRecord *record);
/* A new label number: the head of the free-label chain (summary nextLabel)
 * when there is one, else maxLabel + 1 (maxLabel raised). */
short hc_NewLabel(ModelHandle *model, int32_t *labelNo);

/* Internal-process source: appends a record (ipCount + 1) or rewrites record
 * n. The text is read up to its NUL (at most 2,500 bytes) and written
 * followed by zeros to 2,500 bytes. */
short ajout_ip_source(ModelHandle *model, const char *text2500);
short ecrire_ip_source(ModelHandle *model, int32_t n, const char *text2500);
/* Reads record n (from 1) into text2500 (2,500 bytes, NUL-terminated at
 * byte 2,499 at the latest); -1 with code 9 and callId when it cannot be
 * read. */
short lire_ip_source(ModelHandle *model, int32_t n, char *text2500, long callId);

#endif
