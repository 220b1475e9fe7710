/* hcpxtext.h - definition text of one part of an agent (the small language
 * in which a knowledge-base author defines agents and which the learning
 * module's definition compiler reads back) and the export of a model's whole
 * knowledge base as one text file.
 *
 * Text is 8-bit characters with CR LF line ends. Parts (kind):
 *   19 names      "<name>";CRLF for the main name, then every synonym
 *   21 presentation  presLength characters (up to the first NUL)
 *   22 Nez        one line group per entry (below)
 *   23 Cez        one line group per entry
 *   24 children   "<child main name>";CRLF per child
 *   25 internal-process source: record ipId of ".ip" (2,500 bytes)
 *   20 and any other kind: result 67, nothing recorded.
 * Nez/Cez entry: per item ["!" when negated] "<main name>" then CR LF and
 * " ET " (io_GetPxBuff: " AND ") between items, one blank after the last;
 * operator "->" (kind 7), ":>" (8), "=>" (9), none otherwise; the value
 * (kind 7: the weight as hc_IntFromReal6 gives it; else coCount) in a Cez
 * list when the agent's type is not 1, in a Nez list only for kind 8; then
 * ";" CR LF.
 *
 * Knowledge-base file: per agent id 1 to maxPxId, CR LF CR LF and, for an id
 * in use, its block:
 *   "@NZ: " flag characters ("#" flag2 1, "-" flag4 0, "=" flag5 1, "|"
 *   flag7 0, ">" flag6 '*' else "<" flag6 0, "/" flag1 0), "G"[gcNumber]
 *   for type 1 or "I" for type 2 with a generic concept; the name lines;
 *   "@PRES: \"<text>\";" CRLF when presLength is not 0; "@GC: "[gcNumber]
 *   "\"<concept's main name>\";" CRLF for "I"; then, when occurrences is 0,
 *   "@NEZ: " Nez text, "@CEZ: " Cez text, "@CHILD: " child text (more than
 *   one child), and "@IP:" CRLF (flag3 set or the text holds
 *   "iS_declaration") or "@IP:ignore;" CRLF before a non-empty source text.
 * The file ends with CR LF CR LF CR LF "@END:" CR LF.
 */
#ifndef HCPXTEXT_H
#define HCPXTEXT_H

#include <stdint.h>

#include "hcmodel.h"

#define HC_PART_NAMES 19
#define HC_PART_NONE 20
#define HC_PART_PRES 21
#define HC_PART_NEZ 22
#define HC_PART_CEZ 23
#define HC_PART_CHILDREN 24
#define HC_PART_IP 25

#define HC_ID_GET_PX_ITEM_NAME 0x211D
#define HC_ID_GET_PX_BUFF_LGTH 0x211C
#define HC_ID_GET_PX_BUFF 0x211E
#define HC_ID_EXPORT_BLOCK 0x2128
#define HC_ID_EXPORT_KB 0x2129

/* hm_ExportKb writes each agent's block as separate writes: the head (flags,
 * names, presentation and generic-concept line; no limit), then each of the
 * Nez, Cez and child sections with its tag, built in a buffer of this size
 * (a section that does not fit fails the export with code 103; a failed
 * write is code 10 with detail 1, 2 or 3), then the internal-process source
 * with its tag (detail 0, as the head's). */
#define HC_EXPORT_BLOCK_SIZE 60000

/* Buffer size a part needs: 19 (1 + synonyms) x 256, 21 presLength + 1,
 * 22 nezItemCount x 262, 23 cezItemCount x 265, 24 childCount x 256,
 * 25 2,500 (0 without a source); capped at 32,767. */
short hc_ioGetPxBuffLgth(ModelHandle *model, long pxId, short kind, short *length);
/* The text of a part into buffer; the text and its NUL never go past
 * length. Names and children: lines that do not fit are left out (result
 * 0). Presentation: left empty when length is below presLength + 1 (result
 * 0). Nez and Cez: -1 when an item and the entry's closing do not fit (the
 * text written so far stays). Source: -1 with code 103 when length is below
 * 2,500. */
short hc_ioGetPxBuff(ModelHandle *model, long pxId, short kind, char *buffer, short length);
/* The same text with " AND " between items, into a buffer of size bytes
 * that must hold the whole part: otherwise -1 with code 103 and an empty
 * buffer. Null buffer: code 16 detail 0; null model: code 16 detail 1; id
 * out of range: code 67 detail 2. */
short io_GetPxBuff(ModelHandle *model, long pxId, short kind, char *buffer, long size);
/* Writes the knowledge base of model to path (created or truncated). 0, or
 * -1 with the error record set (a partial file stays). */
short hm_ExportKb(ModelHandle *model, const char *path);

#endif
