// Global-memory blocks, cells, column types and column names of the import
// module: what travels to the host, made from what the automation server
// returned. Values from the server are checked before use: a wrong element
// type or a number outside the columns fails the operation, never more.
#include "dssglbl.h"

#include "appframe.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// ---- cells' values ----------------------------------------------------------------------------

LONG DssFieldLong(const DSSFIELD *field) {
  // The value bytes carry no type of their own, so the number is copied out rather than read
  // through a cast pointer. A null field reads as 0.
  LONG v = 0;
  if (field)
    std::memcpy(&v, field->value, sizeof v);
  return v;
}

double DssFieldDouble(const DSSFIELD *field) {
  double v = 0;
  if (field)
    std::memcpy(&v, field->value, sizeof v);
  return v;
}

// Hands back the address that CellToString stored in the value bytes. It points into the cell's
// own block and is good only while that block is held and locked.
const char *DssFieldText(const DSSFIELD *field) {
  const char *v = nullptr;
  if (field)
    std::memcpy(&v, field->value, sizeof v);
  return v;
}

// ---- block operations -------------------------------------------------------------------------

int GlblFree(GLBLMEM *record) {
  // A record without a handle counts as released, so a second call after a successful one does no
  // harm.
  if (!record || !record->handle)
    return 0;
  // A shared record borrows its handle from another record; it skips the system calls and is only
  // zeroed below.
  if (record->address && !(record->flags & GLBL_SHARED)) {
    ::SetLastError(NO_ERROR);
    // GlobalUnlock returns 0 both when the last lock is gone and when it fails. Only the last
    // error tells the two apart, which is why it is reset just before the call.
    BOOL still_locked = ::GlobalUnlock(record->handle);
    if (!still_locked) {
      DWORD err = ::GetLastError();
      if (err != NO_ERROR) {
        record->error = err;
        return 1;
      }
      // GlobalFree returns null on success and the handle on failure. After a failure the record
      // keeps its handle and gets a nonzero error, so the caller can tell what happened.
      if (::GlobalFree(record->handle)) {
        record->error = ::GetLastError();
        if (!record->error)
          record->error = ERROR_INVALID_HANDLE;
        return 1;
      }
    }
  }
  std::memset(record, 0, sizeof *record);
  return 0;
}

// The caller sets size first and gets back a zeroed block that stays locked. The flags must be
// initialised too, because a stray GLBL_ALLOCATED bit would make this release a handle that does
// not exist.
int GlblAlloc(GLBLMEM *record) {
  if (!record)
    return 1;
  // Releasing the held block zeroes the record: the size asked for stays.
  DWORD size = record->size;
  if ((record->flags & GLBL_ALLOCATED) && GlblFree(record))
    return 1;
  record->size = size;
  HGLOBAL handle = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  void *address = handle ? ::GlobalLock(handle) : nullptr;
  if (!handle || !address) {
    // The error is read before GlobalFree below, which could overwrite it.
    record->error = ::GetLastError();
    if (!record->error)
      record->error = ERROR_NOT_ENOUGH_MEMORY;
    if (handle)
      ::GlobalFree(handle);
    return 1;
  }
  record->handle = handle;
  record->address = address;
  // Plain assignment drops the shared and filled marks of whatever the record held before.
  record->flags = GLBL_ALLOCATED;
  record->error = 0;
  return 0;
}

// Forgets the block without releasing it. Use it for a record that holds nothing or whose block
// now belongs to someone else; otherwise the handle is lost.
int GlblClear(GLBLMEM *record) {
  if (!record)
    return 1;
  std::memset(record, 0, sizeof *record);
  return 0;
}

// Lends the block: both records name the same handle, and the shared mark keeps GlblFree on target
// from releasing it. The source has to outlive the target's use, and a block that target held
// before is not released here.
int GlblShare(const GLBLMEM *source, GLBLMEM *target) {
  if (!source || !target)
    return 1;
  target->size = source->size;
  target->address = source->address;
  target->flags = source->flags | GLBL_SHARED;
  target->error = source->error;
  target->handle = source->handle;
  return 0;
}

// The text must not lie in the record's own block, because GlblAlloc releases that block before
// the copy is made.
int GlblStoreString(GLBLMEM *record, const char *text, char **address) {
  if (!record || !text || !address)
    return 1;
  size_t len = std::strlen(text);
  // Leaves room for the terminator in the 32-bit size: the longest length let through, 0xFFFFFFFE,
  // gives a size of 0xFFFFFFFF.
  if (len >= 0xFFFFFFFFu)
    return 1;
  record->size = static_cast<DWORD>(len + 1);
  if (GlblAlloc(record))
    return 1;
  std::memcpy(record->address, text, len + 1);
  *address = static_cast<char *>(record->address);
  record->error = 0;
  record->flags |= GLBL_FILLED;
  return 0;
}

// ---- column types -----------------------------------------------------------------------------

namespace {
// The codes are tested against the type numbers the server reports. The last entry is an end mark
// with code -1, and both searches stop before it, so a reported -1 does not match.
const DssTypeEntry dss_types[] = {
    {0, "Empty - Missing Value"},
    {1, "Null"},
    {2, "2 Byte Signed Integer"},
    {3, "4 Byte Signed Integer"},
    {4, "4 Byte Real"},
    {5, "8 Byte Real"},
    {6, "Currency"},
    {7, "Date"},
    {8, "Text String"},
    {9, "IDispatch FAR Pointer"},
    {10, "SCODE"},
    {11, "Boolean (T=-1, F=0)"},
    {12, "VARIANT FAR Pointer"},
    {13, "IUnknown FAR Pointer"},
    {17, "Signed Character"},
    {-1, "Unsupported"},
};
const size_t dss_type_count = sizeof dss_types / sizeof dss_types[0];

// The whole number a VARIANT holds, for the integer kinds only.
bool dss_variant_number(const VARIANT *v, long *out) {
  switch (V_VT(v)) {
  case VT_I2:
    *out = V_I2(v);
    return true;
  // Not range-checked here: 65535 passes, LookupTypeCode turns it into -1, and the search then
  // finds no entry and gives 0.
  case VT_UI2:
    *out = V_UI2(v);
    return true;
  case VT_BOOL:
    *out = V_BOOL(v);
    return true;
  case VT_I4:
  case VT_INT:
    // Only numbers that fit 16 bits are accepted. Without this test 65544 would be cut to 8 and
    // pass for a text column.
    if (V_I4(v) < -32768 || V_I4(v) > 32767)
      return false;
    *out = V_I4(v);
    return true;
  case VT_UI1:
    *out = V_UI1(v);
    return true;
  case VT_I1:
    *out = V_I1(v);
    return true;
  default:
    return false;
  }
}
} // namespace

const DssTypeEntry *DssTypeTable(size_t *count) {
  if (count)
    *count = dss_type_count;
  return dss_types;
}

// 0 is also the code for an empty value, so a caller cannot tell an unusable type from a genuine
// 0.
long LookupTypeCode(const VARIANT *type) {
  long number = 0;
  if (!type || !dss_variant_number(type, &number))
    return 0;
  // The 16-bit number of the value.
  number = static_cast<SHORT>(number & 0xFFFF);
  for (size_t i = 0; i + 1 < dss_type_count; i++)
    if (dss_types[i].code == number)
      return dss_types[i].code;
  return 0;
}

int LookupTypeName(long code, std::string &name) {
  name.clear();
  for (size_t i = 0; i + 1 < dss_type_count; i++)
    if (dss_types[i].code == code) {
      name = dss_types[i].name;
      return 0;
    }
  return 1;
}

// ---- cells ----------------------------------------------------------------------------------------

int CellToShort(const VARIANT *cell, BYTE *value) {
  if (!value)
    return 1;
  // No conversion between kinds: a 4-byte integer in a 2-byte column fails. The value is zeroed
  // first, so a failed cell still reads as 0.
  if (!cell || (V_VT(cell) != VT_I2 && V_VT(cell) != VT_BOOL)) {
    std::memset(value, 0, 4);
    return 1;
  }
  // Widened with its sign to the 4 bytes DssFieldLong reads, so a true Boolean arrives as -1.
  LONG v = V_VT(cell) == VT_BOOL ? static_cast<LONG>(V_BOOL(cell)) : static_cast<LONG>(V_I2(cell));
  std::memcpy(value, &v, sizeof v);
  return 0;
}

int CellToLong(const VARIANT *cell, BYTE *value) {
  if (!value)
    return 1;
  if (!cell || V_VT(cell) != VT_I4) {
    std::memset(value, 0, 4);
    return 1;
  }
  LONG v = V_I4(cell);
  std::memcpy(value, &v, sizeof v);
  return 0;
}

// Differs from the integer conversions: a missing cell or one of another kind reports success and
// leaves the value bytes as they were.
int CellToDouble(const VARIANT *cell, BYTE *value) {
  if (!value)
    return 1;
  if (!cell)
    return 0;
  double v;
  switch (V_VT(cell)) {
  case VT_R4:
    v = V_R4(cell);
    break;
  case VT_R8:
    v = V_R8(cell);
    break;
  case VT_DATE:
    v = V_DATE(cell);
    break;
  case VT_CY:
    // Currency is a whole number of ten-thousandths: 123456 becomes 12.3456.
    v = static_cast<double>(V_CY(cell).int64) / 10000.0;
    break;
  default:
    return 0;
  }
  std::memcpy(value, &v, sizeof v);
  return 0;
}

int CellToString(const VARIANT *cell, BYTE *value, DSSFIELD *field) {
  if (!value || !field || !cell || V_VT(cell) != VT_BSTR)
    return 1;
  // Short texts are converted once, on the stack, then copied into their
  // block; longer ones are measured first and converted into the block.
  BSTR wide = V_BSTR(cell);
  // A null BSTR is a valid empty string. It ends up as a block of one byte holding only the
  // terminator.
  int wide_len = wide ? static_cast<int>(::SysStringLen(wide)) : 0;
  char local[512];
  int len = 0;
  // At most 256 wide characters take the stack path, which leaves two of the 512 bytes for each.
  bool in_local = wide_len > 0 && wide_len <= static_cast<int>(sizeof local) / 2;
  if (in_local)
    len = ::WideCharToMultiByte(CP_ACP, 0, wide, wide_len, local, sizeof local, nullptr, nullptr);
  else if (wide_len > 0)
    len = ::WideCharToMultiByte(CP_ACP, 0, wide, wide_len, nullptr, 0, nullptr, nullptr);
  // A conversion result of 0 means failure unless the text was empty to begin with.
  if (len < 0 || (wide_len > 0 && len == 0))
    return 1;
  GLBLMEM record = {};
  record.size = static_cast<DWORD>(len) + 1;
  if (GlblAlloc(&record))
    return 1;
  char *address = static_cast<char *>(record.address);
  if (in_local)
    std::memcpy(address, local, static_cast<size_t>(len));
  else if (len > 0)
    ::WideCharToMultiByte(CP_ACP, 0, wide, wide_len, address, len, nullptr, nullptr);
  // The conversion was given an explicit length, so it writes no terminator itself.
  address[len] = '\0';
  // Ownership passes to the field here: text keeps the handle for the later release, value keeps
  // the address for reading. The local record is dropped without a release and the block stays
  // locked, so the address remains valid.
  field->text = record.handle;
  std::memset(value, 0, 8);
  std::memcpy(value, &address, sizeof address);
  return 0;
}

// The column's type code picks the conversion, not the cell's own type. An empty cell therefore
// fails in a column of type 3 but succeeds in one of type 5.
int CellToField(const VARIANT *cell, long type_code, DSSFIELD *field) {
  if (!field)
    return 1;
  // Overwrites the handle without releasing it, so a text block from an earlier fill must be
  // released before the field is used again.
  field->text = nullptr;
  switch (type_code) {
  case 2:
  case 11:
    return CellToShort(cell, field->value);
  case 3:
    return CellToLong(cell, field->value);
  case 4:
  case 5:
  case 6:
  case 7:
    return CellToDouble(cell, field->value);
  case 8:
    return CellToString(cell, field->value, field);
  default:
    std::memset(field->value, 0, sizeof field->value);
    return 0;
  }
}

int CellToText(const VARIANT *cell, std::string &text) {
  text.clear();
  if (!cell)
    return 1;
  char buf[128] = "";
  // Tested first because the array and reference bits are combined with the base type, and such a
  // value would match no case below and come back as empty text.
  if (V_VT(cell) & (VT_ARRAY | VT_BYREF)) {
    text = "Unsupported";
    return 0;
  }
  switch (V_VT(cell)) {
  case VT_EMPTY:
    text = "Empty - Missing Value";
    return 0;
  case VT_NULL:
    text = "NULL (0)";
    return 0;
  case VT_I2:
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(V_I2(cell)));
    break;
  case VT_BOOL:
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(V_BOOL(cell)));
    break;
  case VT_I4:
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(V_I4(cell)));
    break;
  case VT_R4:
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(V_R4(cell)));
    break;
  case VT_R8:
    // 1.5 becomes 1.50000000, which already fills the width of ten.
    std::snprintf(buf, sizeof buf, "%010.8f", V_R8(cell));
    break;
  case VT_DATE:
    std::snprintf(buf, sizeof buf, "%f", V_DATE(cell));
    break;
  case VT_BSTR:
    try {
      text = AfBstrToAnsi(V_BSTR(cell));
    } catch (const std::bad_alloc &) {
      return 1;
    }
    return 0;
  case VT_DISPATCH:
    std::snprintf(buf, sizeof buf, "%p", static_cast<void *>(V_DISPATCH(cell)));
    break;
  case VT_UNKNOWN:
    std::snprintf(buf, sizeof buf, "%p", static_cast<void *>(V_UNKNOWN(cell)));
    break;
  case VT_UI1:
    std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(V_UI1(cell)));
    break;
  case VT_CY:
  case VT_ERROR:
  case VT_VARIANT:
    text = "Unsupported";
    return 0;
  // Kinds not listed succeed with an empty text.
  default:
    return 0;
  }
  text = buf;
  return 0;
}

// ---- automation arrays ------------------------------------------------------------------------------

int DssArrayElement(SAFEARRAY *array, long i, long j, VARIANT *out) {
  // The VARIANT must be initialised by the caller, since its old content is cleared before the
  // array is looked at. After success the caller owns the result and has to clear it.
  if (!out)
    return 1;
  ::VariantClear(out);
  if (!array || ::SafeArrayGetDim(array) != 2)
    return 1;
  VARTYPE vt = VT_EMPTY;
  if (FAILED(::SafeArrayGetVartype(array, &vt)))
    return 1;
  LONG index[2] = {static_cast<LONG>(i), static_cast<LONG>(j)};
  if (vt == VT_VARIANT)
    return FAILED(::SafeArrayGetElement(array, index, out)) ? 1 : 0;
  if (vt == VT_BSTR) {
    // The array hands out its own copy of the string; placing it in the VARIANT lets VariantClear
    // release it.
    BSTR s = nullptr;
    if (FAILED(::SafeArrayGetElement(array, index, &s)))
      return 1;
    V_VT(out) = VT_BSTR;
    V_BSTR(out) = s;
    return 0;
  }
  return 1;
}

// Straight from the array's record: the bounds are kept last dimension
// first, and the first index varies fastest in the data.
int DssArrayPeek(SAFEARRAY *array, long i, long j, const VARIANT **out) {
  if (!out)
    return 1;
  *out = nullptr;
  // The feature flag and element size must both confirm VARIANT elements before the data is
  // treated as such. The pointer returned is into the array itself: do not clear it, and do not
  // use it once the array is changed or destroyed.
  if (!array || array->cDims != 2 || !(array->fFeatures & FADF_VARIANT) || array->cbElements != sizeof(VARIANT) ||
      !array->pvData)
    return 1;
  const SAFEARRAYBOUND &first = array->rgsabound[1];
  const SAFEARRAYBOUND &second = array->rgsabound[0];
  // Offsets are taken in 64 bits so that extreme lower bounds cannot overflow. With 4 elements in
  // the first dimension and lower bounds 0 and 1, i = 2 and j = 3 give offsets 2 and 2, hence
  // element 2 * 4 + 2 = 10.
  long long di = static_cast<long long>(i) - first.lLbound;
  long long dj = static_cast<long long>(j) - second.lLbound;
  if (di < 0 || di >= static_cast<long long>(first.cElements) || dj < 0 ||
      dj >= static_cast<long long>(second.cElements))
    return 1;
  *out = static_cast<const VARIANT *>(array->pvData) + (dj * first.cElements + di);
  return 0;
}

int DssArrayText(SAFEARRAY *array, long i, long j, std::string &text) {
  text.clear();
  VARIANT v;
  ::VariantInit(&v);
  int rc = DssArrayElement(array, i, j, &v);
  // Numbers are not turned into text: an element that is not a string fails. Each path from here
  // on reaches the VariantClear at the end.
  if (!rc && V_VT(&v) != VT_BSTR)
    rc = 1;
  if (!rc) {
    try {
      text = AfBstrToAnsi(V_BSTR(&v));
    } catch (const std::bad_alloc &) {
      rc = 1;
    }
  }
  ::VariantClear(&v);
  return rc;
}

// ---- column names ---------------------------------------------------------------------------------

namespace {
// Positions along the first dimension of the descriptor array; the second dimension counts the
// descriptors. The first and last column numbers arrive as decimal texts.
enum { DSS_ATTR_NAME = 2, DSS_ATTR_FIRST = 4, DSS_ATTR_LAST = 5, DSS_ATTR_PARTS = 6 };

// A decimal text as a number within [0, DSS_MAX_COLUMNS).
bool dss_column_number(const std::string &text, long *out) {
  if (text.empty())
    return false;
  // strtol sets errno on overflow but does not reset it, so an old error would reject a good
  // number.
  errno = 0;
  char *end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The whole text has to be used up: "12" passes, "12x" fails. The upper bound also keeps the
  // size of the name table small.
  if (errno || !end || *end || v < 0 || v >= DSS_MAX_COLUMNS)
    return false;
  *out = v;
  return true;
}

char **dss_names_slots(const GLBLMEM *names) { return static_cast<char **>(names->address); }

// Puts a copy of text at slot *next (replacing the empty string there);
// false when all n slots are taken or memory runs out.
bool dss_put_name(GLBLMEM *names, long n, long *next, const std::string &text) {
  if (*next >= n)
    return false;
  char *copy = new (std::nothrow) char[text.size() + 1];
  if (!copy)
    return false;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  char **slots = dss_names_slots(names);
  // Each slot already owns a string from new[], set by BuildColumnNames. The copy is made first,
  // so running out of memory leaves the old string in place.
  delete[] slots[*next];
  slots[*next] = copy;
  (*next)++;
  return true;
}

// The id column comes first: Region fills two slots, Region_Id and then Region. If only the first
// fits, the failure makes BuildColumnNames drop the whole table.
bool dss_put_pair(GLBLMEM *names, long n, long *next, const std::string &name) {
  return dss_put_name(names, n, next, name + "_Id") && dss_put_name(names, n, next, name);
}

// The names of one descriptor d at the free slots.
bool dss_descriptor_names(SAFEARRAY *descriptors, long d, GLBLMEM *names, long n, long *next) {
  std::string first, last, name;
  long first_no = 0, last_no = 0;
  if (DssArrayText(descriptors, DSS_ATTR_FIRST, d, first) || DssArrayText(descriptors, DSS_ATTR_LAST, d, last) ||
      DssArrayText(descriptors, DSS_ATTR_NAME, d, name))
    return false;
  // The column numbers choose the case below and are checked against the table, but they do not
  // choose the slot. Names go to the next free slot, so they follow the order of the descriptors.
  if (!dss_column_number(first, &first_no) || !dss_column_number(last, &last_no) || first_no > last_no ||
      last_no >= n)
    return false;
  if (first == last)
    return dss_put_name(names, n, next, name);
  if (last_no - first_no == 1)
    return dss_put_pair(names, n, next, name);
  // A span of more than two columns lists its parts separated by colons, and each part takes a
  // pair: "Year:Month" gives Year_Id, Year, Month_Id, Month.
  std::string parts;
  if (DssArrayText(descriptors, DSS_ATTR_PARTS, d, parts))
    return false;
  size_t start = 0;
  for (;;) {
    size_t colon = parts.find(':', start);
    if (!dss_put_pair(names, n, next, parts.substr(start, colon == std::string::npos ? colon : colon - start)))
      return false;
    if (colon == std::string::npos)
      return true;
    start = colon + 1;
  }
}
} // namespace

// Releases the strings, then the block of pointers. Use this for name tables rather than GlblFree
// alone, which would leak the strings. A partly filled table is fine, since the block starts
// zeroed and deleting null does nothing.
int FreeColumnNames(GLBLMEM *names) {
  if (!names)
    return 1;
  if (names->address) {
    char **slots = dss_names_slots(names);
    size_t n = names->size / sizeof(char *);
    for (size_t i = 0; i < n; i++) {
      delete[] slots[i];
      // Cleared so that a second call after a failed GlblFree does not delete the string twice.
      slots[i] = nullptr;
    }
    return GlblFree(names);
  }
  return 0;
}

// The string still belongs to the table and is gone once the names are freed or rebuilt. An index
// outside the table gives null.
const char *DssColumnName(const GLBLMEM *names, long i) {
  if (!names || !names->address || i < 0 || static_cast<size_t>(i) >= names->size / sizeof(char *))
    return nullptr;
  return dss_names_slots(names)[i];
}

// On entry names must be zeroed or hold an earlier table, which is released. On failure after that
// no table is left, and count is not written.
int BuildColumnNames(SAFEARRAY *descriptors, GLBLMEM *names, long *count) {
  if (!descriptors || !names || !count || ::SafeArrayGetDim(descriptors) != 2)
    return 1;
  LONG lower = 0, upper = -1;
  if (FAILED(::SafeArrayGetLBound(descriptors, 2, &lower)) || FAILED(::SafeArrayGetUBound(descriptors, 2, &upper)) ||
      upper < lower)
    return 1;
  std::string last_text;
  long last = 0;
  // The last descriptor's last column number sets the table size: "11" gives 12 slots. It must
  // therefore be the highest, as a descriptor that reaches beyond it fails the build.
  if (DssArrayText(descriptors, DSS_ATTR_LAST, upper, last_text) || !dss_column_number(last_text, &last))
    return 1;
  long n = last + 1;
  // Has to come before the new size is set, because the number of old strings to delete is worked
  // out from the old size.
  if (FreeColumnNames(names))
    return 1;
  names->size = static_cast<DWORD>(sizeof(char *) * static_cast<size_t>(n));
  if (GlblAlloc(names))
    return 1;
  char **slots = dss_names_slots(names);
  // Fills each slot with an empty string, so a column that no descriptor names reads as "" and not
  // as null.
  for (long i = 0; i < n; i++) {
    slots[i] = new (std::nothrow) char[1];
    if (!slots[i]) {
      FreeColumnNames(names);
      return 1;
    }
    slots[i][0] = '\0';
  }
  long next = 0;
  // One bad descriptor discards the whole table, so the host does not get names that are out of
  // step with the columns.
  for (LONG d = lower; d <= upper; d++)
    if (!dss_descriptor_names(descriptors, d, names, n, &next)) {
      FreeColumnNames(names);
      return 1;
    }
  *count = n;
  return 0;
}
