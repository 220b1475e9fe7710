// The framework's archive, the object array and the replacing save.
#include "afarchive.h"

#include "bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Every object starts with a 16-bit tag: 0 for null, 1 to 0x7FFE for an object stored before,
// 0x8001 to 0xFFFE for a new object of a class already named, 0xFFFF for a new object whose class
// name follows. 0x7FFF means the number follows in 32 bits. Objects and classes are numbered
// separately, each from 1.
constexpr uint16_t afa_tag_null = 0x0000;
constexpr uint16_t afa_tag_big = 0x7FFF;
constexpr uint16_t afa_tag_class_base = 0x8000;
constexpr uint16_t afa_tag_new_class = 0xFFFF;
constexpr uint32_t afa_big_class_bit = 0x80000000u;
// Largest number that fits in the tag itself: 0x7FFF would read as the big tag, and 0x8000 +
// 0x7FFF would read as the new-class tag.
constexpr uint32_t afa_max_short_number = 0x7FFE;
constexpr size_t afa_max_class_name = 64;

const struct {
  unsigned id;
  const char *text;
} afa_prompts[] = {
    {AF_IDP_FAILED_TO_OPEN_DOC, "Failed to open the document %1: %2."},
    {AF_IDP_FAILED_TO_SAVE_DOC, "Failed to save the document."},
    {AF_IDP_ARCH_END_OF_FILE, "The file %1 ends unexpectedly."},
    {AF_IDP_ARCH_BAD_CLASS, "The file %1 is not of the expected kind."},
    {AF_IDP_ARCH_BAD_SCHEMA, "The file %1 was written by another version."},
    {AF_IDP_ARCH_GENERIC, "The file %1 is damaged."},
    {AF_IDP_ARCH_WRITE, "The file %1 could not be written."},
};
} // namespace

// While storing, any failure gives the one write prompt. While loading, codes without a case of
// their own, such as AFA_BAD_COUNT and AFA_BAD_INDEX, fall to the generic "damaged" prompt.
unsigned afa_error_prompt(int code, int storing) {
  if (storing)
    return code == AFA_OK ? 0u : static_cast<unsigned>(AF_IDP_ARCH_WRITE);
  switch (code) {
  case AFA_OK:
    return 0;
  case AFA_END_OF_FILE:
    return AF_IDP_ARCH_END_OF_FILE;
  case AFA_BAD_CLASS:
    return AF_IDP_ARCH_BAD_CLASS;
  case AFA_BAD_SCHEMA:
    return AF_IDP_ARCH_BAD_SCHEMA;
  default:
    return AF_IDP_ARCH_GENERIC;
  }
}

// Returns the text with its %1 and %2 still in place; the caller fills them. Null for an id
// outside the table.
const char *afa_prompt_text(unsigned id) {
  for (const auto &p : afa_prompts)
    if (p.id == id)
      return p.text;
  return nullptr;
}

// ---- archive ----------------------------------------------------------------------------------

CArchive::CArchive() : m_mode(store) {}

// The bytes are not copied, so the buffer must outlive the archive. Null data counts as an empty
// input whatever size says.
CArchive::CArchive(const void *data, size_t size)
    : m_mode(load), m_in(static_cast<const unsigned char *>(data)), m_size(data ? size : 0) {}

// Only the first error is kept, with the position where it arose; later ones are mostly its
// consequences. Since reads and writes do nothing once an error is set, callers may run a whole
// sequence and check once at the end.
void CArchive::SetError(int code) {
  if (m_error == AFA_OK && code != AFA_OK) {
    m_error = code;
    m_error_pos = GetPosition();
  }
}

int CArchive::need(size_t n) {
  if (m_error != AFA_OK)
    return 0;
  if (m_mode != load) {
    SetError(AFA_WRONG_MODE);
    return 0;
  }
  // Compared as a difference because m_pos + n could wrap around for a huge n; m_pos never passes
  // m_size.
  if (m_size - m_pos < n) {
    SetError(AFA_END_OF_FILE);
    return 0;
  }
  return 1;
}

void CArchive::put(const void *p, size_t n) {
  if (m_error != AFA_OK)
    return;
  if (m_mode != store) {
    SetError(AFA_WRONG_MODE);
    return;
  }
  m_out.append(static_cast<const char *>(p), n);
}

// All or nothing: if fewer than n bytes are left, none is consumed and the target is zeroed, so
// the typed readers below yield 0 after a failure rather than leftover memory.
void CArchive::get(void *p, size_t n) {
  if (!need(n)) {
    std::memset(p, 0, n);
    return;
  }
  std::memcpy(p, m_in + m_pos, n);
  m_pos += n;
}

void CArchive::Write(const void *data, size_t size) { put(data, size); }

// Unlike get, running short is no error here: it hands over what is left and returns that count,
// so the caller must compare it with what it asked for.
size_t CArchive::Read(void *data, size_t size) {
  if (m_error != AFA_OK)
    return 0;
  if (m_mode != load) {
    SetError(AFA_WRONG_MODE);
    return 0;
  }
  size_t n = std::min(size, m_size - m_pos);
  std::memcpy(data, m_in + m_pos, n);
  m_pos += n;
  return n;
}

CArchive &CArchive::operator<<(uint8_t v) {
  put(&v, 1);
  return *this;
}

CArchive &CArchive::operator<<(uint16_t v) {
  unsigned char b[2];
  put_le16(b, v);
  put(b, 2);
  return *this;
}

CArchive &CArchive::operator<<(uint32_t v) {
  unsigned char b[4];
  put_le32(b, v);
  put(b, 4);
  return *this;
}

CArchive &CArchive::operator<<(uint64_t v) {
  unsigned char b[8];
  put_le64(b, v);
  put(b, 8);
  return *this;
}

// The bit pattern travels as an integer, so floats get the same little-endian byte order as the
// other numbers.
CArchive &CArchive::operator<<(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return *this << bits;
}

CArchive &CArchive::operator<<(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return *this << bits;
}

CArchive &CArchive::operator<<(const std::string &v) {
  size_t n = v.size();
  if (n > 0xFFFFFFFFu) {
    SetError(AFA_BAD_COUNT);
    return *this;
  }
  // The length takes 1, 3 or 7 bytes, 0xFF and 0xFFFF being escapes to the next wider form. A
  // length of 300 is stored as FF 2C 01; 255 cannot use the single byte and becomes FF FF 00.
  if (n < 0xFF) {
    *this << static_cast<uint8_t>(n);
  } else {
    *this << static_cast<uint8_t>(0xFF);
    if (n < 0xFFFF) {
      *this << static_cast<uint16_t>(n);
    } else {
      *this << static_cast<uint16_t>(0xFFFF) << static_cast<uint32_t>(n);
    }
  }
  put(v.data(), n);
  return *this;
}

CArchive &CArchive::operator>>(uint8_t &v) {
  get(&v, 1);
  return *this;
}

CArchive &CArchive::operator>>(int8_t &v) {
  uint8_t u;
  *this >> u;
  v = static_cast<int8_t>(u);
  return *this;
}

CArchive &CArchive::operator>>(char &v) {
  uint8_t u;
  *this >> u;
  v = static_cast<char>(u);
  return *this;
}

CArchive &CArchive::operator>>(bool &v) {
  uint8_t u;
  *this >> u;
  v = u != 0;
  return *this;
}

CArchive &CArchive::operator>>(uint16_t &v) {
  unsigned char b[2] = {};
  get(b, 2);
  v = le16(b);
  return *this;
}

CArchive &CArchive::operator>>(int16_t &v) {
  uint16_t u;
  *this >> u;
  v = static_cast<int16_t>(u);
  return *this;
}

CArchive &CArchive::operator>>(uint32_t &v) {
  unsigned char b[4] = {};
  get(b, 4);
  v = le32(b);
  return *this;
}

CArchive &CArchive::operator>>(int32_t &v) {
  uint32_t u;
  *this >> u;
  v = static_cast<int32_t>(u);
  return *this;
}

CArchive &CArchive::operator>>(uint64_t &v) {
  unsigned char b[8] = {};
  get(b, 8);
  v = le64(b);
  return *this;
}

CArchive &CArchive::operator>>(int64_t &v) {
  uint64_t u;
  *this >> u;
  v = static_cast<int64_t>(u);
  return *this;
}

CArchive &CArchive::operator>>(float &v) {
  uint32_t bits;
  *this >> bits;
  std::memcpy(&v, &bits, 4);
  return *this;
}

CArchive &CArchive::operator>>(double &v) {
  uint64_t bits;
  *this >> bits;
  std::memcpy(&v, &bits, 8);
  return *this;
}

CArchive &CArchive::operator>>(std::string &v) {
  v.clear();
  uint8_t b = 0;
  *this >> b;
  uint32_t n = b;
  // Undoes the widening prefix of operator<<: each all-ones value says that the real length
  // follows in the next wider field.
  if (b == 0xFF) {
    uint16_t w = 0;
    *this >> w;
    n = w;
    if (w == 0xFFFF)
      *this >> n;
  }
  if (m_error != AFA_OK)
    return *this;
  // Checked before the string is allocated, so a damaged length of, say, 4 billion fails here
  // instead of asking for that much memory. The string stays empty on failure.
  if (n > BytesLeft()) {
    SetError(AFA_BAD_COUNT);
    return *this;
  }
  v.assign(reinterpret_cast<const char *>(m_in + m_pos), n);
  m_pos += n;
  return *this;
}

// ---- counts -----------------------------------------------------------------------------------

void CArchive::WriteCount(uint32_t n) {
  // 0xFFFF is the escape, so 65534 takes two bytes, while 65535 is written as FF FF and then four
  // bytes.
  if (n < 0xFFFF) {
    *this << static_cast<uint16_t>(n);
  } else {
    *this << static_cast<uint16_t>(0xFFFF) << n;
  }
}

uint32_t CArchive::ReadCount(size_t min_bytes_each) {
  uint16_t w = 0;
  *this >> w;
  uint32_t n = w;
  if (w == 0xFFFF)
    *this >> n;
  if (m_error != AFA_OK)
    return 0;
  // With 10 bytes left and at least 2 bytes per element, a count above 5 cannot be true. This lets
  // callers reserve memory for the result; passing 0 turns the check off.
  if (min_bytes_each > 0 && n > BytesLeft() / min_bytes_each) {
    SetError(AFA_BAD_COUNT);
    return 0;
  }
  return n;
}

// ---- objects ----------------------------------------------------------------------------------

void CArchive::WriteObject(const CObject *obj) {
  if (m_error != AFA_OK)
    return;
  if (m_mode != store) {
    SetError(AFA_WRONG_MODE);
    return;
  }
  if (!obj) {
    *this << afa_tag_null;
    return;
  }
  // Objects are recognised by address, so one reached twice is stored once and shared again after
  // loading. An object must therefore stay alive until the whole archive is written: another one
  // made at a freed address would be taken for it.
  auto seen = m_store_objects.find(obj);
  if (seen != m_store_objects.end()) {
    if (seen->second <= afa_max_short_number) {
      *this << static_cast<uint16_t>(seen->second);
    } else {
      *this << afa_tag_big << seen->second;
    }
    return;
  }
  const CRuntimeClass *cls = obj->GetRuntimeClass();
  if (cls->m_wSchema == 0xFFFF) {
    SetError(AFA_NOT_SERIAL);
    return;
  }
  auto known = m_store_classes.find(cls);
  if (known != m_store_classes.end()) {
    if (known->second <= afa_max_short_number) {
      *this << static_cast<uint16_t>(afa_tag_class_base + known->second);
    } else {
      *this << afa_tag_big << (afa_big_class_bit | known->second);
    }
  } else {
    // The limit matches the name buffer in ReadObject, and is checked before the tag goes out so
    // that nothing of the object has been written when it is refused.
    size_t len = std::strlen(cls->m_lpszClassName);
    if (len == 0 || len > afa_max_class_name) {
      SetError(AFA_NOT_SERIAL);
      return;
    }
    *this << afa_tag_new_class << static_cast<uint16_t>(cls->m_wSchema)
          << static_cast<uint16_t>(len);
    put(cls->m_lpszClassName, len);
    uint32_t number = static_cast<uint32_t>(m_store_classes.size()) + 1;
    m_store_classes.emplace(cls, number);
  }
  // The number is given before Serialize runs, so an object that refers back to itself, directly
  // or through others, is written as a back-reference instead of recursing without end. ReadObject
  // must number in this same order.
  uint32_t number = static_cast<uint32_t>(m_store_objects.size()) + 1;
  m_store_objects.emplace(obj, number);
  // Serialize is not const because the same method also loads.
  const_cast<CObject *>(obj)->Serialize(*this);
}

// Returns null both for a stored null and for a failure; only GetError tells them apart. An object
// whose own Serialize failed is still returned, so the caller must check for an error even with a
// non-null result, and take care of the object.
CObject *CArchive::ReadObject(const CRuntimeClass *expected) {
  uint16_t tag = 0;
  *this >> tag;
  if (m_error != AFA_OK || tag == afa_tag_null)
    return nullptr;

  const CRuntimeClass *cls = nullptr;
  unsigned schema = 0xFFFF;
  uint32_t ref = 0;
  if (tag == afa_tag_new_class) {
    uint16_t stored_schema = 0, len = 0;
    *this >> stored_schema >> len;
    if (m_error != AFA_OK)
      return nullptr;
    if (len == 0 || len > afa_max_class_name) {
      SetError(AFA_BAD_CLASS);
      return nullptr;
    }
    char name[afa_max_class_name + 1];
    // Read does not report a short result itself, so the error is set here.
    if (Read(name, len) != len) {
      SetError(AFA_END_OF_FILE);
      return nullptr;
    }
    name[len] = '\0';
    cls = CRuntimeClass::FromName(name);
    if (!cls || !cls->m_pfnCreateObject || cls->m_wSchema == 0xFFFF) {
      SetError(AFA_BAD_CLASS);
      return nullptr;
    }
    // The stored schema must equal the program's exactly; neither older nor newer data is
    // accepted.
    if (cls->m_wSchema != stored_schema) {
      SetError(AFA_BAD_SCHEMA);
      return nullptr;
    }
    schema = stored_schema;
    m_load_classes.emplace_back(cls, schema);
  } else {
    // Tag 0x8003 means class 3 and tag 5 means object 5. After 0x7FFF, the 32-bit value 0x80007FFF
    // means class 0x7FFF, its top bit marking a class.
    uint32_t value = tag;
    bool is_class = tag >= afa_tag_class_base;
    if (tag == afa_tag_big) {
      *this >> value;
      if (m_error != AFA_OK)
        return nullptr;
      is_class = (value & afa_big_class_bit) != 0;
      value &= ~afa_big_class_bit;
    } else if (is_class) {
      value = tag - afa_tag_class_base;
    }
    if (is_class) {
      // Numbers start at 1, so 0 is invalid and entry n sits at index n - 1.
      if (value == 0 || value > m_load_classes.size()) {
        SetError(AFA_BAD_INDEX);
        return nullptr;
      }
      cls = m_load_classes[value - 1].first;
      schema = m_load_classes[value - 1].second;
    } else {
      ref = value;
    }
  }

  if (!cls) {
    // A back-reference: the object must have been read already.
    if (ref == 0 || ref > m_load_objects.size()) {
      SetError(AFA_BAD_INDEX);
      return nullptr;
    }
    CObject *obj = m_load_objects[ref - 1];
    if (!obj) {
      SetError(AFA_BAD_INDEX);
      return nullptr;
    }
    // A shared object may be referred to from places that expect different classes, so the check
    // is repeated for each reference.
    if (expected && !obj->IsKindOf(expected)) {
      SetError(AFA_BAD_CLASS);
      return nullptr;
    }
    return obj;
  }

  if (expected && !cls->IsDerivedFrom(expected)) {
    SetError(AFA_BAD_CLASS);
    return nullptr;
  }
  CObject *obj = cls->CreateObject();
  if (!obj) {
    SetError(AFA_BAD_CLASS);
    return nullptr;
  }
  // Listed before its fields are read, matching the numbering in WriteObject, so that nested
  // objects can refer back to it. The list holds plain pointers: deleting an object while loading
  // goes on would leave a dangling entry.
  m_load_objects.push_back(obj);
  // Nested objects are read inside Serialize and set their own schema; restoring it lets the outer
  // object see its own again for its remaining fields.
  unsigned outer_schema = m_cur_schema;
  m_cur_schema = schema;
  obj->Serialize(*this);
  m_cur_schema = outer_schema;
  return obj;
}

// ---- object array -----------------------------------------------------------------------------

IMPLEMENT_SERIAL(CObArray, CObject, 0)

void CObArray::SetSize(int n) { m_items.resize(n > 0 ? static_cast<size_t>(n) : 0, nullptr); }

int CObArray::Add(CObject *obj) {
  m_items.push_back(obj);
  return GetSize() - 1;
}

CObject *CObArray::GetAt(int index) const {
  return index >= 0 && index < GetSize() ? m_items[static_cast<size_t>(index)] : nullptr;
}

void CObArray::SetAt(int index, CObject *obj) {
  if (index >= 0 && index < GetSize())
    m_items[static_cast<size_t>(index)] = obj;
}

// Drops the pointers without deleting the objects. The count is cut to what remains before it is
// added: with 5 items, index 3 and count 10, end is 5, and a huge count cannot overflow.
void CObArray::RemoveAt(int index, int count) {
  if (index < 0 || index >= GetSize() || count <= 0)
    return;
  int end = index + std::min(count, GetSize() - index);
  m_items.erase(m_items.begin() + index, m_items.begin() + end);
}

void CObArray::InsertAt(int index, CObject *obj) {
  if (index < 0)
    index = 0;
  // Inserting past the end fills the gap with nulls: with 2 items and index 5, slots 2 to 4 become
  // null and the object lands at 5.
  if (index > GetSize())
    SetSize(index);
  m_items.insert(m_items.begin() + index, obj);
}

void CObArray::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<uint32_t>(m_items.size()));
    for (CObject *obj : m_items)
      ar.WriteObject(obj);
    return;
  }
  // The old pointers are forgotten, not deleted; whoever owns those objects must have dealt with
  // them before loading.
  m_items.clear();
  uint32_t n = ar.ReadCount(2); // every element takes at least its tag
  m_items.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    CObject *obj = ar.ReadObject(nullptr);
    // An element whose own fields failed was created and is kept (the
    // array's owner frees it); one that failed before creation is not.
    if (obj || ar.GetError() == AFA_OK)
      m_items.push_back(obj);
    if (ar.GetError() != AFA_OK)
      break;
  }
}

// ---- files ------------------------------------------------------------------------------------

namespace {
int afa_posix_write_new(const char *path, const void *data, size_t size) {
  // O_TRUNC lets a temporary file left by an interrupted save be reused.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return -1;
  const char *p = static_cast<const char *>(data);
  int rc = 0;
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    // A signal may interrupt a write before any byte is taken; that is retried. A partial write
    // just goes round the loop with the rest.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      rc = -1;
      break;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  // The data must have reached the disk before the caller renames the file over the old one;
  // otherwise a crash could leave the new name on incomplete contents. A failing close counts as a
  // failed write too.
  if (rc == 0 && ::fsync(fd) != 0)
    rc = -1;
  if (::close(fd) != 0)
    rc = -1;
  return rc;
}

int afa_posix_replace(const char *from, const char *to) { return ::rename(from, to) == 0 ? 0 : -1; }

int afa_posix_remove(const char *path) { return ::unlink(path) == 0 ? 0 : -1; }

const AfFileOps afa_posix_ops = {afa_posix_write_new, afa_posix_replace, afa_posix_remove};
} // namespace

const AfFileOps *afa_posix_file_ops() { return &afa_posix_ops; }

// The old file stays untouched until the new contents are completely written, and is then replaced
// in one step, so a failure leaves the previous version in place. Empty data is allowed and gives
// an empty file.
int afa_save_replacing(const AfFileOps *ops, const char *path, const void *data, size_t size) {
  if (!ops || !path || !*path || (!data && size > 0))
    return -1;
  // The temporary name sits beside the target, "a.dat" giving "a.dat.~sav", because rename cannot
  // move a file across file systems.
  std::string temp = std::string(path) + ".~sav";
  if (ops->write_new(temp.c_str(), data, size) != 0) {
    ops->remove(temp.c_str());
    return -1;
  }
  if (ops->replace(temp.c_str(), path) != 0) {
    ops->remove(temp.c_str());
    return -1;
  }
  return 0;
}

int afa_read_file(const char *path, size_t max_size, std::string *out) {
  if (!path || !out)
    return -1;
  out->clear();
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat st;
  int rc = 0;
  // Only regular files are accepted, since the size of a pipe or device says nothing about its
  // contents. The limit is checked before the buffer is allocated.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > max_size) {
    rc = -1;
  } else {
    out->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out->size()) {
      ssize_t n = ::read(fd, &(*out)[got], out->size() - got);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      got += static_cast<size_t>(n);
    }
    out->resize(got); // a file that shrank meanwhile gives what was there
  }
  ::close(fd);
  if (rc != 0)
    out->clear();
  return rc;
}
