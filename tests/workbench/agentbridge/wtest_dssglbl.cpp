// Blocks, cells, column types and column names of the import module:
// records after each block operation, each cell conversion against the
// bytes worked out by hand, preview texts, and the names of descriptor
// arrays, including arrays that would write past their columns or hold
// something else than texts.
#include "appframe.h"
#include "dssglbl.h"

#include "../../gui/wtest_util.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

// Compares raw bytes, so a record passes only if every member, and any padding between members, is
// zero.
bool gl_record_is_zero(const GLBLMEM &r) {
  GLBLMEM zero = {};
  return std::memcmp(&r, &zero, sizeof r) == 0;
}

// GlobalFlags returns the lock count in its low byte; the mask drops the other state bits, so the
// result compares directly with a number of locks.
UINT gl_lock_count(HGLOBAL h) { return ::GlobalFlags(h) & GMEM_LOCKCOUNT; }

// The steps run on one record and build on each other: r is allocated, allocated again, shared and
// at last freed, so a step moved or removed changes what the later checks find.
void gl_block_checks() {
  // A fresh block: exactly flag 0x1, zero-filled, locked once.
  GLBLMEM r = {};
  r.size = 16;
  // Stale flags go in on purpose. Line by line the record must come back with exactly
  // GLBL_ALLOCATED, which fails if GlblAlloc adds its flag to the old ones instead of replacing
  // them.
  r.flags = GLBL_FILLED | GLBL_SHARED;
  CHECK(GlblAlloc(&r) == 0);
  CHECK(r.flags == GLBL_ALLOCATED && r.handle && r.address && r.error == 0 && r.size == 16);
  const BYTE *bytes = static_cast<const BYTE *>(r.address);
  bool zeroed = true;
  for (int i = 0; i < 16; i++)
    zeroed = zeroed && bytes[i] == 0;
  CHECK(zeroed);
  CHECK(gl_lock_count(r.handle) == 1);

  // Allocating again releases the held block first; flags exactly 0x1.
  r.flags |= GLBL_FILLED;
  // The size is the request and is set while the 16-byte block is still held. GlblFree zeroes a
  // whole record, so GlblAlloc must not lose the 32 when it lets go of the old block.
  r.size = 32;
  CHECK(GlblAlloc(&r) == 0);
  CHECK(r.flags == GLBL_ALLOCATED && r.size == 32 && gl_lock_count(r.handle) == 1);

  // A record sharing the block: its release only zeroes it.
  GLBLMEM shared = {};
  CHECK(GlblShare(&r, &shared) == 0);
  CHECK(shared.handle == r.handle && shared.address == r.address && shared.size == 32 &&
        shared.flags == (GLBL_ALLOCATED | GLBL_SHARED) && shared.error == 0);
  CHECK(GlblFree(&shared) == 0);
  CHECK(gl_record_is_zero(shared));
  // Still one lock: releasing the sharing record may neither unlock nor free the block, because r
  // goes on using its address.
  CHECK(gl_lock_count(r.handle) == 1);
  // Index 31 is the last byte of the 32-byte block, so the write also covers the far end of the
  // new size.
  static_cast<BYTE *>(r.address)[31] = 7; // still the owner's, still writable

  // A second lock taken by someone else: one unlock, the block stays.
  HGLOBAL kept = r.handle;
  // This raises the lock count from 1 to 2. GlblFree takes one off, so 1 must be left and the
  // memory must survive. The handle was copied to kept beforehand because GlblFree zeroes r; the
  // test then has to unlock and free the block itself.
  CHECK(::GlobalLock(kept) != nullptr);
  CHECK(GlblFree(&r) == 0);
  CHECK(gl_record_is_zero(r));
  CHECK(gl_lock_count(kept) == 1);
  ::GlobalUnlock(kept);
  ::GlobalFree(kept);

  // Missing records and empty records.
  GLBLMEM empty = {};
  empty.size = 5;
  // Filled but without GLBL_ALLOCATED, so the record owns nothing. GlblFree reports success and
  // leaves size and flags as they are, while GlblClear zeroes the record even though there is no
  // block to release.
  empty.flags = GLBL_FILLED;
  CHECK(GlblFree(nullptr) == 0);
  CHECK(GlblFree(&empty) == 0 && empty.size == 5 && empty.flags == GLBL_FILLED);
  CHECK(GlblAlloc(nullptr) == 1);
  CHECK(GlblClear(nullptr) == 1);
  CHECK(GlblClear(&empty) == 0 && gl_record_is_zero(empty));
  CHECK(GlblShare(nullptr, &empty) == 1);
  CHECK(GlblShare(&empty, nullptr) == 1);

  // Texts: their own block of length + 1, flag 0x2 added.
  GLBLMEM text = {};
  char *address = nullptr;
  CHECK(GlblStoreString(&text, "Region", &address) == 0);
  // Six characters and the terminator make 7 bytes.
  CHECK(text.size == 7 && address == text.address && std::strcmp(address, "Region") == 0);
  CHECK(text.flags == (GLBL_ALLOCATED | GLBL_FILLED) && text.error == 0);
  // The record still holds "Region" here, so storing again replaces the held text. An empty text
  // still gets a block, of 1 byte for the terminator.
  CHECK(GlblStoreString(&text, "", &address) == 0);
  CHECK(text.size == 1 && address[0] == '\0');
  CHECK(GlblStoreString(&text, nullptr, &address) == 1);
  CHECK(GlblStoreString(&text, "x", nullptr) == 1);
  CHECK(GlblStoreString(nullptr, "x", &address) == 1);
  CHECK(GlblFree(&text) == 0 && gl_record_is_zero(text));
}

// ---- column types ---------------------------------------------------------------------------------

void gl_type_checks() {
  // One lookup: the VARIANT type that carries the number, the number itself, and the code that
  // LookupTypeCode must return, with 0 for numbers it does not accept.
  struct Row {
    VARTYPE vt;
    LONG number;
    long code;
  };
  // 65541 is 65536 + 5: cut down to 16 bits it would pass as the valid code 5, so 0 shows that the
  // full long is examined. The VT_BSTR row carries the text "8", which must not be parsed into
  // code 8.
  const Row rows[] = {
      {VT_I2, 8, 8},   {VT_I2, 0, 0},   {VT_I2, 11, 11}, {VT_I2, 12, 12}, {VT_I2, 13, 13},
      {VT_I2, 14, 0},  {VT_I2, 16, 0},  {VT_I2, 17, 17}, {VT_UI1, 17, 17}, {VT_I2, 18, 0},
      {VT_I4, 3, 3},   {VT_I4, 65541, 0}, {VT_UI1, 6, 6}, {VT_I2, -1, 0},  {VT_BSTR, 0, 0},
  };
  for (const Row &row : rows) {
    VARIANT v;
    ::VariantInit(&v);
    V_VT(&v) = row.vt;
    // The VARIANT's value is a union, so the member written has to match the type tag. The BSTR of
    // the last branch belongs to the VARIANT and is released by VariantClear at the end of the
    // round.
    if (row.vt == VT_I2)
      V_I2(&v) = static_cast<SHORT>(row.number);
    else if (row.vt == VT_I4)
      V_I4(&v) = row.number;
    else if (row.vt == VT_UI1)
      V_UI1(&v) = static_cast<BYTE>(row.number);
    else
      V_BSTR(&v) = AfAnsiToBstr("8");
    long code = LookupTypeCode(&v);
    CHECK(code == row.code);
    if (code != row.code)
      dprintf(report_fd, "type %d number %ld: code %ld, want %ld\n", row.vt, static_cast<long>(row.number), code,
              row.code);
    ::VariantClear(&v);
  }
  // A missing VARIANT gives 0, the same result as an unaccepted number, so callers cannot tell the
  // two apart by the code.
  CHECK(LookupTypeCode(nullptr) == 0);

  // The whole table in its order, then codes outside it.
  struct Named {
    long code;
    const char *name;
  };
  // The order counts as well as the content: the loop at the end compares this list with
  // DssTypeTable index by index. A new type has to go to the same position in both.
  const Named named[] = {{0, "Empty - Missing Value"},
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
                         {17, "Signed Character"}};
  const size_t named_count = sizeof named / sizeof named[0];
  // Starts with a leftover text so that a lookup which reports success without writing the name is
  // noticed.
  std::string name = "old";
  for (const Named &n : named) {
    CHECK(LookupTypeName(n.code, name) == 0);
    CHECK(name == n.name);
    if (name != n.name)
      dprintf(report_fd, "type %ld: name \"%s\", want \"%s\"\n", n.code, name.c_str(), n.name);
  }
  // Both edges of the gap between 13 and 17, the first code after the end, and a negative one.
  // Failure must also empty the name, hence the reset to "old" in each round.
  for (long code : {14L, 15L, 16L, 18L, -1L}) {
    name = "old";
    CHECK(LookupTypeName(code, name) == 1 && name.empty());
  }
  size_t count = 0;
  const DssTypeEntry *table = DssTypeTable(&count);
  // The table has one closing entry beyond the named ones. The count is compared first, so the
  // entry at named_count is read only if it exists.
  CHECK(count == named_count + 1 && std::strcmp(table[named_count].name, "Unsupported") == 0);
  for (size_t i = 0; i < named_count && i < count; i++)
    CHECK(table[i].code == named[i].code && std::strcmp(table[i].name, named[i].name) == 0);
}

// ---- cells ----------------------------------------------------------------------------------------

enum GlWant { GL_LONG, GL_DOUBLE, GL_ZERO8, GL_UNCHANGED, GL_ZERO4 };

// One conversion. The VARIANT is built from vt and number, while type_code is the column's type
// and may disagree with vt. The want member selects which of the eight value bytes are compared
// and with what; value is used only for GL_LONG and GL_DOUBLE.
struct GlCell {
  const char *what;
  VARTYPE vt;
  double number; // of the VARIANT (currency: the scaled integer)
  long type_code;
  int result;
  GlWant want;
  double value;
};

// Carries every payload as a double and casts it to the member that fits vt. The caller owns the
// result and must pass it to VariantClear, since a VT_BSTR holds an allocated string.
VARIANT gl_make(VARTYPE vt, double number) {
  VARIANT v;
  ::VariantInit(&v);
  V_VT(&v) = vt;
  switch (vt) {
  case VT_I2:
    V_I2(&v) = static_cast<SHORT>(number);
    break;
  case VT_BOOL:
    // Any nonzero number becomes VARIANT_TRUE, which is -1, not 1. That is why the "true" cell
    // expects -1.
    V_BOOL(&v) = number ? VARIANT_TRUE : VARIANT_FALSE;
    break;
  case VT_UI1:
    V_UI1(&v) = static_cast<BYTE>(number);
    break;
  case VT_I4:
    V_I4(&v) = static_cast<LONG>(number);
    break;
  case VT_R4:
    V_R4(&v) = static_cast<float>(number);
    break;
  case VT_R8:
    V_R8(&v) = number;
    break;
  case VT_DATE:
    V_DATE(&v) = number;
    break;
  case VT_CY:
    // Currency is an integer scaled by 10000, so 125000 stands for 12.5.
    V_CY(&v).int64 = static_cast<LONGLONG>(number);
    break;
  case VT_BSTR:
    V_BSTR(&v) = AfAnsiToBstr("text");
    break;
  // Types without a case, such as VT_EMPTY, VT_ERROR or VT_I8, get only their tag; the number
  // passed in is dropped.
  default:
    break;
  }
  return v;
}

void gl_cell_checks() {
  // A mismatch is not handled alike everywhere: a long in a short column fails and zeroes four
  // bytes, a long in a text column fails and writes no value, and a text in a double column
  // succeeds without writing one. A short in a boolean column is taken as it is, so 1 stays 1 and
  // does not become -1. Column types without a usable value succeed with eight zero bytes.
  const GlCell cells[] = {
      {"true", VT_BOOL, 1, 11, 0, GL_LONG, -1},
      {"false", VT_BOOL, 0, 11, 0, GL_LONG, 0},
      {"short", VT_I2, -5, 2, 0, GL_LONG, -5},
      {"short as boolean", VT_I2, 1, 11, 0, GL_LONG, 1},
      {"long into short", VT_I4, 70000, 2, 1, GL_ZERO4, 0},
      {"long", VT_I4, 123456, 3, 0, GL_LONG, 123456},
      {"short into long", VT_I2, 5, 3, 1, GL_ZERO4, 0},
      {"single", VT_R4, 1.5, 4, 0, GL_DOUBLE, 1.5},
      {"double", VT_R8, 2.25, 5, 0, GL_DOUBLE, 2.25},
      {"currency", VT_CY, 125000, 6, 0, GL_DOUBLE, 12.5},
      {"negative currency", VT_CY, -3, 6, 0, GL_DOUBLE, -0.0003},
      {"date", VT_DATE, 36526.5, 7, 0, GL_DOUBLE, 36526.5},
      {"text into double", VT_BSTR, 0, 5, 0, GL_UNCHANGED, 0},
      {"long into text", VT_I4, 7, 8, 1, GL_UNCHANGED, 0},
      {"empty", VT_EMPTY, 0, 0, 0, GL_ZERO8, 0},
      {"null", VT_NULL, 0, 1, 0, GL_ZERO8, 0},
      {"dispatch column", VT_I4, 9, 9, 0, GL_ZERO8, 0},
      {"scode column", VT_I4, 9, 10, 0, GL_ZERO8, 0},
      {"variant column", VT_R8, 1, 12, 0, GL_ZERO8, 0},
      {"iunknown column", VT_I4, 9, 13, 0, GL_ZERO8, 0},
      {"signed character column", VT_UI1, 65, 17, 0, GL_ZERO8, 0},
      {"unknown type 14", VT_R8, 1, 14, 0, GL_ZERO8, 0},
  };
  for (const GlCell &c : cells) {
    VARIANT v = gl_make(c.vt, c.number);
    DSSFIELD f;
    // The 0xAB pattern makes unwritten bytes recognisable. It also fills the text handle, so the
    // null check after the call proves that CellToField resets the handle in each of these cases,
    // including the failing ones.
    std::memset(&f, 0xAB, sizeof f);
    int rc = CellToField(&v, c.type_code, &f);
    bool ok = rc == c.result && f.text == nullptr;
    BYTE marker[8];
    std::memset(marker, 0xAB, sizeof marker);
    switch (c.want) {
    case GL_LONG:
      // Only the first four value bytes belong to a long; the upper four must still hold the
      // pattern, so readers may not take all eight.
      ok = ok && DssFieldLong(&f) == static_cast<LONG>(c.value) && std::memcmp(f.value + 4, marker, 4) == 0;
      break;
    case GL_DOUBLE:
      // Exact comparison is intended. For the currency -3, dividing by 10000 rounds to the same
      // double as the literal -0.0003; a result one bit off would fail.
      ok = ok && DssFieldDouble(&f) == c.value;
      break;
    case GL_ZERO8: {
      BYTE zero[8] = {};
      ok = ok && std::memcmp(f.value, zero, 8) == 0;
      break;
    }
    case GL_ZERO4:
      ok = ok && DssFieldLong(&f) == 0 && std::memcmp(f.value + 4, marker, 4) == 0;
      break;
    case GL_UNCHANGED:
      ok = ok && std::memcmp(f.value, marker, 8) == 0;
      break;
    }
    // The module never writes the reserved bytes.
    ok = ok && std::memcmp(f.reserved, marker, 8) == 0;
    CHECK(ok);
    if (!ok)
      dprintf(report_fd, "cell \"%s\": result %d\n", c.what, rc);
    ::VariantClear(&v);
  }

  // Texts: a block of their own, length + 1, its handle in the field.
  // Short texts go through the stack, long ones straight into the block.
  const std::string long_text(300, 'x'), edge_text(256, 'y');
  // The byte \xe9 lies outside ASCII and must survive the way into the BSTR's UTF-16 and back as
  // one byte, giving a block of 5. The 256-character text needs 257 bytes with its terminator,
  // which is where an off-by-one in the choice of path would show.
  const char *texts[] = {"Region", "", "Caf\xe9", long_text.c_str(), edge_text.c_str()};
  for (const char *t : texts) {
    VARIANT v;
    ::VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = AfAnsiToBstr(t);
    DSSFIELD f = {};
    CHECK(CellToField(&v, 8, &f) == 0);
    CHECK(f.text != nullptr && DssFieldText(&f) != nullptr);
    if (f.text) {
      CHECK(::GlobalSize(f.text) == std::strlen(t) + 1);
      CHECK(std::strcmp(DssFieldText(&f), t) == 0);
      // This takes a lock on top of the one the field's block already carries, and must yield the
      // address that DssFieldText reports. Hence two unlocks before GlobalFree: the caller owns
      // the block once the conversion has succeeded.
      CHECK(::GlobalLock(f.text) == DssFieldText(&f));
      ::GlobalUnlock(f.text);
      ::GlobalUnlock(f.text);
      ::GlobalFree(f.text);
    }
    ::VariantClear(&v);
  }
  DSSFIELD f = {};
  CHECK(CellToField(nullptr, 8, &f) == 1 && f.text == nullptr);
  CHECK(CellToField(nullptr, 3, nullptr) == 1);
}

void gl_text_checks() {
  struct Row {
    VARTYPE vt;
    double number;
    const char *text;
  };
  // The preview format depends on the type: single and date show six decimals, double shows eight,
  // and a boolean shows its stored number, -1 for true. Currency has no preview, although
  // CellToField converts it. VT_I8 gives an empty text rather than "Unsupported", still with
  // result 0.
  const Row rows[] = {
      {VT_EMPTY, 0, "Empty - Missing Value"},
      {VT_NULL, 0, "NULL (0)"},
      {VT_I2, -12, "-12"},
      {VT_BOOL, 1, "-1"},
      {VT_I4, 123456, "123456"},
      {VT_R4, 1.5, "1.500000"},
      {VT_R8, 2.25, "2.25000000"},
      {VT_DATE, 36526.5, "36526.500000"},
      {VT_BSTR, 0, "text"},
      {VT_UI1, 200, "200"},
      {VT_CY, 125000, "Unsupported"},
      {VT_ERROR, 0, "Unsupported"},
      {VT_I8, 5, ""},
  };
  for (const Row &row : rows) {
    VARIANT v = gl_make(row.vt, row.number);
    if (row.vt == VT_UI1)
      V_UI1(&v) = static_cast<BYTE>(row.number);
    std::string text = "old";
    CHECK(CellToText(&v, text) == 0);
    CHECK(text == row.text);
    if (text != row.text)
      dprintf(report_fd, "text of type %d: \"%s\", want \"%s\"\n", row.vt, text.c_str(), row.text);
    ::VariantClear(&v);
  }
  std::string text = "old";
  // A missing cell fails and must also wipe the text left from before.
  CHECK(CellToText(nullptr, text) == 1 && text.empty());
  VARIANT arr;
  ::VariantInit(&arr);
  // The array flag is combined with VT_BSTR, so code that looked only at the base type would treat
  // the value as a string. The array pointer is null, which leaves nothing to release afterwards.
  V_VT(&arr) = VT_ARRAY | VT_BSTR;
  V_ARRAY(&arr) = nullptr;
  CHECK(CellToText(&arr, text) == 0 && text == "Unsupported");
}

// ---- column names -------------------------------------------------------------------------------------

struct GlDescriptor {
  // The column numbers are texts because the descriptor array holds only strings; that also lets a
  // case pass "x" or "-1". First and last are both inclusive, and parts lists names separated by
  // colons, or is empty when the name itself is used.
  const char *name, *first, *last, *parts;
};

// A (attribute 0..6, descriptor) array of texts.
SAFEARRAY *gl_descriptors(const std::vector<GlDescriptor> &ds) {
  SAFEARRAYBOUND b[2] = {{7, 0}, {static_cast<ULONG>(ds.size()), 0}};
  SAFEARRAY *a = ::SafeArrayCreate(VT_BSTR, 2, b);
  for (size_t d = 0; d < ds.size(); d++) {
    // Name, first, last and parts sit at attributes 2, 4, 5 and 6. The other positions are filled
    // with empty texts.
    const char *attrs[7] = {"", "", ds[d].name, "", ds[d].first, ds[d].last, ds[d].parts};
    for (LONG i = 0; i < 7; i++) {
      LONG index[2] = {i, static_cast<LONG>(d)};
      // SafeArrayPutElement stores its own copy of a BSTR, so the string made here must be freed
      // in each round.
      BSTR s = AfAnsiToBstr(attrs[i]);
      ::SafeArrayPutElement(a, index, s);
      ::SysFreeString(s);
    }
  }
  return a;
}

// Empty names still get their separating space, so "Units" followed by three spaces means four
// columns with the last three unnamed. A null name is spelled out to keep it distinct from an
// empty one.
std::string gl_joined(const GLBLMEM &names, long n) {
  std::string out;
  for (long i = 0; i < n; i++) {
    if (i)
      out += ' ';
    const char *s = DssColumnName(&names, i);
    out += s ? s : "(null)";
  }
  return out;
}

void gl_name_checks() {
  struct Case {
    const char *what;
    std::vector<GlDescriptor> ds;
    int result;
    const char *names;
  };
  // A single column takes the plain name, a pair takes Name_Id and Name, and each part takes such
  // a pair. Year:Month over 3 to 6 thus fills exactly four columns. Over 0 to 2 there is room for
  // three, so A:B, which needs four, must fail. Names are packed from the front: Units at 3 makes
  // four columns, yet its name comes first.
  const Case cases[] = {
      {"pair", {{"Region", "0", "1", ""}}, 0, "Region_Id Region"},
      {"parts", {{"Time", "0", "3", "Year:Month"}}, 0, "Year_Id Year Month_Id Month"},
      {"one of each",
       {{"Store", "0", "0", ""}, {"Region", "1", "2", ""}, {"Time", "3", "6", "Year:Month"}},
       0,
       "Store Region_Id Region Year_Id Year Month_Id Month"},
      {"no separator", {{"Time", "0", "4", "Quarter"}}, 0, "Quarter_Id Quarter   "},
      {"one name at 3", {{"Units", "3", "3", ""}}, 0, "Units   "},
      {"pair overflows", {{"A", "0", "0", ""}, {"B", "0", "1", ""}, {"C", "0", "1", ""}}, 1, ""},
      {"parts overflow", {{"T", "0", "2", "A:B"}}, 1, ""},
      {"not a number", {{"A", "0", "x", ""}}, 1, ""},
      {"negative", {{"A", "-1", "-1", ""}}, 1, ""},
      {"far too many columns", {{"A", "99999999", "99999999", ""}}, 1, ""},
      {"last before first", {{"A", "0", "3", "A:B"}, {"B", "2", "1", ""}}, 1, ""},
      {"past the last column", {{"A", "0", "5", "A:B:C"}, {"B", "0", "0", ""}}, 1, ""},
  };
  for (const Case &c : cases) {
    SAFEARRAY *a = gl_descriptors(c.ds);
    GLBLMEM names = {};
    // A marker no build can produce as a count; a failed build has to leave it alone.
    long n = -7;
    int rc = BuildColumnNames(a, &names, &n);
    // The names are read only after success, since a failed build leaves no block to read from.
    std::string got = rc ? "" : gl_joined(names, n);
    bool ok = rc == c.result && got == c.names && (rc == 0 || (gl_record_is_zero(names) && n == -7));
    CHECK(ok);
    if (!ok)
      dprintf(report_fd, "names \"%s\": result %d, \"%s\"\n", c.what, rc, got.c_str());
    // Runs after failures too, so releasing an all-zero record must count as success.
    CHECK(FreeColumnNames(&names) == 0 && gl_record_is_zero(names));
    ::SafeArrayDestroy(a);
  }

  // Arrays of another shape or element type fail.
  GLBLMEM names = {};
  long n = 0;
  // The shape is right here, seven attributes by one descriptor, so only the VT_I4 element type
  // can cause the failure.
  SAFEARRAYBOUND b2[2] = {{7, 0}, {1, 0}};
  SAFEARRAY *longs = ::SafeArrayCreate(VT_I4, 2, b2);
  CHECK(BuildColumnNames(longs, &names, &n) == 1 && gl_record_is_zero(names));
  ::SafeArrayDestroy(longs);
  SAFEARRAYBOUND b1 = {7, 0};
  SAFEARRAY *flat = ::SafeArrayCreate(VT_BSTR, 1, &b1);
  CHECK(BuildColumnNames(flat, &names, &n) == 1 && gl_record_is_zero(names));
  ::SafeArrayDestroy(flat);
  // Seven attributes but no descriptors: there is no column to name, and this counts as a failure,
  // not as an empty result.
  SAFEARRAYBOUND b0[2] = {{7, 0}, {0, 0}};
  SAFEARRAY *none = ::SafeArrayCreate(VT_BSTR, 2, b0);
  CHECK(BuildColumnNames(none, &names, &n) == 1 && gl_record_is_zero(names));
  ::SafeArrayDestroy(none);
  // Five attributes end at index 4, so the last column (5) and the parts (6) would be read out of
  // bounds.
  SAFEARRAYBOUND short_attrs[2] = {{5, 0}, {1, 0}};
  SAFEARRAY *few = ::SafeArrayCreate(VT_BSTR, 2, short_attrs);
  CHECK(BuildColumnNames(few, &names, &n) == 1 && gl_record_is_zero(names));
  ::SafeArrayDestroy(few);
  CHECK(BuildColumnNames(nullptr, &names, &n) == 1);
  CHECK(FreeColumnNames(nullptr) == 1);

  // Building again into a record that holds names replaces them.
  SAFEARRAY *a = gl_descriptors({{"Region", "0", "1", ""}});
  SAFEARRAY *b = gl_descriptors({{"Units", "0", "0", ""}});
  CHECK(BuildColumnNames(a, &names, &n) == 0 && n == 2);
  // The record still holds the two Region names. Only one FreeColumnNames follows the two builds,
  // so this call has to dispose of the first set itself.
  CHECK(BuildColumnNames(b, &names, &n) == 0 && n == 1 && gl_joined(names, n) == "Units");
  CHECK(FreeColumnNames(&names) == 0);
  ::SafeArrayDestroy(a);
  ::SafeArrayDestroy(b);
}

// Uses the application object as the test runner: the framework calls InitInstance, which runs the
// groups in turn, and then ExitInstance, whose return value becomes the exit code of the process.
class GlTestApp : public CWinApp {
public:
  GlTestApp() : CWinApp("Block checks") {}
  BOOL InitInstance() override {
    gl_block_checks();
    gl_type_checks();
    gl_cell_checks();
    gl_text_checks();
    gl_name_checks();
    // FALSE does not signal a failed test here; it keeps the framework from entering the message
    // loop, so the program ends once the checks are done.
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_agentbridge_dssglbl", wtest::failures);
    // The exit code is 1 however many checks failed; the number itself appears only in the report
    // line.
    return wtest::failures ? 1 : 0;
  }
};

// Constructing this global is what registers the application with the framework before startup, so
// it must stay even though nothing refers to it by name.
GlTestApp glbl_app;

} // namespace
