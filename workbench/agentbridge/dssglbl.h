/* dssglbl.h - global-memory blocks and cells of the import module.
 *
 * Owns: the block record GLBLMEM and its operations (Glbl*), the imported
 * cell DSSFIELD, the column type table, the conversion of an automation
 * value into a cell, the preview text of a value, and the column-name list
 * built from a report's column descriptors.
 * Does not own: the blocks once handed to the host (the host releases
 * them), the automation objects the values come from.
 *
 * Every operation returns 0 for success and 1 for failure.
 */
#ifndef DSSGLBL_H
#define DSSGLBL_H

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <string>

/* ---- GLBLMEM ------------------------------------------------------------------------------
 * One global-memory block as the module and its host see it. Handle and
 * address are pointer-wide; the order and meaning of the fields are the
 * host's:
 *
 *   OFFSET  SIZE  FIELD    MEANING
 *        0     4  flags    GLBL_ALLOCATED, GLBL_FILLED, GLBL_SHARED
 *        4     4  size     block size in bytes, set by the caller before allocating
 *        8     8  handle   global-memory handle of the block, null when none
 *       16     8  address  locked address; a block stays locked while the record holds it
 *       24     4  error    Win32 error code of the last failed operation, 0 when none
 *       28     4  (padding, zero)
 *   32 bytes.
 *
 * States: empty (all zero); holding (flag 0x1, handle and address set;
 * 0x2 once filled); sharing (0x8: refers to another record's block and
 * never releases it). */
enum : DWORD {
  GLBL_ALLOCATED = 0x1, /* holds a block that the module allocated */
  GLBL_FILLED = 0x2,    /* the block has been filled with data */
  GLBL_SHARED = 0x8     /* shares another record's block: never released here */
};

struct GLBLMEM {
  DWORD flags;
  DWORD size;
  HGLOBAL handle;
  void *address;
  DWORD error;
  DWORD reserved;
};
static_assert(offsetof(GLBLMEM, flags) == 0, "GLBLMEM layout");
static_assert(offsetof(GLBLMEM, size) == 4, "GLBLMEM layout");
static_assert(offsetof(GLBLMEM, handle) == 8, "GLBLMEM layout");
static_assert(offsetof(GLBLMEM, address) == 16, "GLBLMEM layout");
static_assert(offsetof(GLBLMEM, error) == 24, "GLBLMEM layout");
static_assert(sizeof(GLBLMEM) == 32, "GLBLMEM layout");

/* ---- DSSFIELD -----------------------------------------------------------------------------
 * One imported cell:
 *
 *   OFFSET  SIZE  FIELD        MEANING
 *        0     8  text handle  for a text cell the block holding its text, else null
 *        8     8  (reserved)   never written by the module
 *       16     8  value        types 2, 3, 11: signed 32-bit integer in the first 4
 *                              bytes; 4 to 7: IEEE double; 8: the text's locked
 *                              address (all 8 bytes); any other type: 8 zero bytes
 *   24 bytes. */
struct DSSFIELD {
  HGLOBAL text;
  BYTE reserved[8];
  BYTE value[8];
};
static_assert(offsetof(DSSFIELD, text) == 0, "DSSFIELD layout");
static_assert(offsetof(DSSFIELD, reserved) == 8, "DSSFIELD layout");
static_assert(offsetof(DSSFIELD, value) == 16, "DSSFIELD layout");
static_assert(sizeof(DSSFIELD) == 24, "DSSFIELD layout");

/* Readers of a cell's value. */
LONG DssFieldLong(const DSSFIELD *field);
double DssFieldDouble(const DSSFIELD *field);
const char *DssFieldText(const DSSFIELD *field);

/* ---- block operations ---------------------------------------------------------------------- */
/* Allocates record->size bytes, moveable, zero-filled and locked; a held
 * block (flag 0x1) is released first. Flags become exactly 0x1. */
int GlblAlloc(GLBLMEM *record);
/* Releases the record's block (unless it shares it) and zeroes the record;
 * a failed release keeps the record with the error stored. */
int GlblFree(GLBLMEM *record);
/* Zeroes the record. */
int GlblClear(GLBLMEM *record);
/* Target refers to source's block and gains GLBL_SHARED. */
int GlblShare(const GLBLMEM *source, GLBLMEM *target);
/* A new block holding text and its NUL; *address receives it; flags gain
 * GLBL_FILLED. */
int GlblStoreString(GLBLMEM *record, const char *text, char **address);

/* ---- column types ----------------------------------------------------------------------------- */
struct DssTypeEntry {
  long code;
  const char *name;
};
/* The table in order; the last entry is the terminator "Unsupported". */
const DssTypeEntry *DssTypeTable(size_t *count);
/* The column type code of a reported type (a VARIANT holding an automation
 * type number); 0 when the number is not in the table or the VARIANT holds
 * no number. */
long LookupTypeCode(const VARIANT *type);
/* The code's name into name (emptied first); 1 for a code not in the table. */
int LookupTypeName(long code, std::string &name);

/* ---- cells -------------------------------------------------------------------------------------
 * value is the 8 bytes of a DSSFIELD's value. */
int CellToShort(const VARIANT *cell, BYTE *value);
int CellToLong(const VARIANT *cell, BYTE *value);
int CellToDouble(const VARIANT *cell, BYTE *value);
int CellToString(const VARIANT *cell, BYTE *value, DSSFIELD *field);
/* Converts cell into field by the column's type code (the field's text
 * handle set to null first). */
int CellToField(const VARIANT *cell, long type_code, DSSFIELD *field);
/* The preview text of a value (emptied first); 1 without a value. */
int CellToText(const VARIANT *cell, std::string &text);

/* ---- column names ------------------------------------------------------------------------------
 * descriptors: the two-dimensional (attribute, descriptor) array of texts
 * of the SQL generation. names receives one pointer per result column to a
 * NUL-terminated name; *count the number of columns. More names than
 * columns, numbers that are not numbers or lie outside the columns, or
 * elements that are not texts fail the build and leave names empty. */
enum { DSS_MAX_COLUMNS = 65536 };
int BuildColumnNames(SAFEARRAY *descriptors, GLBLMEM *names, long *count);
int FreeColumnNames(GLBLMEM *names);
/* Name i of a names record built above (null outside it). */
const char *DssColumnName(const GLBLMEM *names, long i);

/* ---- automation arrays --------------------------------------------------------------------------
 * Element (i, j) of a two-dimensional array of VARIANTs, or of texts, as a
 * VARIANT copied into *out (cleared first); 1 when the array is missing,
 * not two-dimensional, of another element type, or the place is outside
 * it. */
int DssArrayElement(SAFEARRAY *array, long i, long j, VARIANT *out);
/* Element (i, j) of a two-dimensional array of VARIANTs, borrowed (valid
 * while the array lives and is not changed); 1 as above. */
int DssArrayPeek(SAFEARRAY *array, long i, long j, const VARIANT **out);
/* Element (i, j) as a text; 1 when it is no text. */
int DssArrayText(SAFEARRAY *array, long i, long j, std::string &text);

#endif
