/* afarchive.h - the framework's archive: values, strings and object graphs
 * written to bytes and read back, the object array, and saving a file so
 * that a failed write never costs the old one.
 *
 * Owns: CArchive (little-endian values, strings, counts, WriteObject and
 * ReadObject with class records and back-references), CObArray, reading a
 * whole file and the replacing save. Does not own: documents and their
 * prompts (the windowed part shows the prompt of GetError's code), files of
 * the windowed build (its file operations come in through AfFileOps).
 *
 * All values are little-endian. A stored archive is nothing but the values
 * in the order the program writes them; there is no header.
 *
 * Values
 *   SIZE  MEANING
 *   1     8-bit value (unsigned char, signed char, bool as 0/1)
 *   2     16-bit value
 *   4     32-bit value; float as its IEEE bits
 *   8     64-bit value; double as its IEEE bits
 *
 * Strings: the length, then that many bytes (no terminator)
 *   OFFSET SIZE MEANING
 *   0      1    length when below 0xFF
 *   0      1    0xFF: 16-bit length follows
 *   1      2    length when below 0xFFFF
 *   1      2    0xFFFF: 32-bit length follows
 *   3      4    length
 *
 * Counts (object arrays): the count as 16 bits when below 0xFFFF, else
 * 0xFFFF and the count as 32 bits.
 *
 * Object references (WriteObject / ReadObject): a 16-bit tag
 *   TAG            MEANING
 *   0x0000         null object; nothing follows
 *   0x0001-0x7FFE  the object of that number, stored before (back-reference)
 *   0x7FFF         a 32-bit tag follows: bit 31 set, the object of a stored
 *                  class whose number is bits 0-30 follows; clear, a
 *                  back-reference to the object of that number
 *   0x8000-0xFFFE  an object of the class numbered (tag - 0x8000) follows,
 *                  its class recorded before
 *   0xFFFF         an object of a new class follows, class record first:
 *     OFFSET SIZE MEANING
 *     2      2    schema of the class
 *     4      2    length n of the class name, 1..64
 *     6      n    class name (the run-time class name)
 *     6+n    ...  the object's own fields (its Serialize)
 * Objects and classes are numbered from 1 in the order they are first
 * stored; numbers run separately for objects and classes. An object's
 * number is given before its fields are read, so an object may refer to
 * itself or to objects that refer back to it.
 *
 * Errors: the first failure is kept with its byte position (GetError,
 * GetErrorPosition); after it every read gives zero, empty or null and
 * every write is dropped. Counts and lengths read are checked against the
 * bytes left before anything is allocated for them.
 */
#ifndef AFARCHIVE_H
#define AFARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "afcmd.h"

/* Error codes of an archive (GetError). */
enum : int {
  AFA_OK = 0,
  AFA_END_OF_FILE = 1,   /* the bytes end inside a value: truncated */
  AFA_BAD_CLASS = 2,     /* unknown class name, a class that cannot be created,
                            or an object of the wrong kind: a foreign archive */
  AFA_BAD_SCHEMA = 3,    /* a known class stored with another schema */
  AFA_BAD_INDEX = 4,     /* a reference or class number never stored */
  AFA_BAD_COUNT = 5,     /* a count or length larger than the bytes left */
  AFA_NOT_SERIAL = 6,    /* storing an object whose class has no schema */
  AFA_WRONG_MODE = 7,    /* reading a storing archive or writing a loading one */
  AFA_GENERIC = 8        /* set by a Serialize that found its own fields wrong */
};

/* The framework's prompt for an archive error code (ids 61704-61710). */
enum : unsigned {
  AF_IDP_FAILED_TO_OPEN_DOC = 61704,   /* "Failed to open the document %1: %2." */
  AF_IDP_FAILED_TO_SAVE_DOC = 61705,   /* "Failed to save the document." */
  AF_IDP_ARCH_END_OF_FILE = 61706,     /* "The file %1 ends unexpectedly." */
  AF_IDP_ARCH_BAD_CLASS = 61707,       /* "The file %1 is not of the expected kind." */
  AF_IDP_ARCH_BAD_SCHEMA = 61708,      /* "The file %1 was written by another version." */
  AF_IDP_ARCH_GENERIC = 61709,         /* "The file %1 is damaged." */
  AF_IDP_ARCH_WRITE = 61710            /* "The file %1 could not be written." */
};
unsigned afa_error_prompt(int code, int storing);
/* Our texts of the prompts above, or null. */
const char *afa_prompt_text(unsigned id);

class CArchive {
public:
  enum Mode { store = 0, load = 1 };

  /* A storing archive collecting its bytes (GetBytes). */
  CArchive();
  /* A loading archive over bytes the caller keeps alive. */
  CArchive(const void *data, size_t size);
  CArchive(const CArchive &) = delete;
  CArchive &operator=(const CArchive &) = delete;

  int IsStoring() const { return m_mode == store; }
  int IsLoading() const { return m_mode == load; }

  /* Storing: the bytes written so far. */
  const std::string &GetBytes() const { return m_out; }
  /* Loading: bytes not read yet. */
  size_t BytesLeft() const { return m_size - m_pos; }
  size_t GetPosition() const { return m_mode == load ? m_pos : m_out.size(); }

  int GetError() const { return m_error; }
  size_t GetErrorPosition() const { return m_error_pos; }
  /* Keeps code as the error when none is set yet. */
  void SetError(int code);

  /* ---- values -------------------------------------------------------------- */
  CArchive &operator<<(uint8_t v);
  CArchive &operator<<(int8_t v) { return *this << static_cast<uint8_t>(v); }
  CArchive &operator<<(char v) { return *this << static_cast<uint8_t>(v); }
  CArchive &operator<<(bool v) { return *this << static_cast<uint8_t>(v ? 1 : 0); }
  CArchive &operator<<(uint16_t v);
  CArchive &operator<<(int16_t v) { return *this << static_cast<uint16_t>(v); }
  CArchive &operator<<(uint32_t v);
  CArchive &operator<<(int32_t v) { return *this << static_cast<uint32_t>(v); }
  CArchive &operator<<(uint64_t v);
  CArchive &operator<<(int64_t v) { return *this << static_cast<uint64_t>(v); }
  CArchive &operator<<(float v);
  CArchive &operator<<(double v);
  CArchive &operator<<(const std::string &v);
  /* A C string is stored as a string (never as the bool it would convert
   * to); null stores the empty string. */
  CArchive &operator<<(const char *v) { return *this << std::string(v ? v : ""); }

  CArchive &operator>>(uint8_t &v);
  CArchive &operator>>(int8_t &v);
  CArchive &operator>>(char &v);
  CArchive &operator>>(bool &v);
  CArchive &operator>>(uint16_t &v);
  CArchive &operator>>(int16_t &v);
  CArchive &operator>>(uint32_t &v);
  CArchive &operator>>(int32_t &v);
  CArchive &operator>>(uint64_t &v);
  CArchive &operator>>(int64_t &v);
  CArchive &operator>>(float &v);
  CArchive &operator>>(double &v);
  CArchive &operator>>(std::string &v);

  /* Raw bytes. Read returns the number of bytes read (fewer at the end,
   * with no error: the caller decides). */
  void Write(const void *data, size_t size);
  size_t Read(void *data, size_t size);

  /* ---- counts ---------------------------------------------------------------
   * ReadCount checks the count against the bytes left, taking at least
   * min_bytes_each bytes per element; a larger count is AFA_BAD_COUNT and
   * gives 0. */
  void WriteCount(uint32_t n);
  uint32_t ReadCount(size_t min_bytes_each);

  /* ---- objects -------------------------------------------------------------
   * WriteObject stores null, a back-reference, or the object with its class
   * record the first time the class is stored. ReadObject gives null for a
   * stored null and on any error; an object read here for the first time
   * belongs to the caller. When expected is given, an object of another
   * kind is AFA_BAD_CLASS (a new such object is deleted). */
  void WriteObject(const CObject *obj);
  CObject *ReadObject(const CRuntimeClass *expected);

  /* The schema stored with the class of the object being read (for a
   * Serialize that reads several versions); 0xFFFF outside ReadObject. */
  unsigned GetObjectSchema() const { return m_cur_schema; }

  /* Loading: every object ReadObject has created so far, in the order of
   * their numbers, each once (back-references are not repeated). A reader
   * that refuses what it read frees these, and only these, once each. */
  const std::vector<CObject *> &GetLoadedObjects() const { return m_load_objects; }

private:
  int need(size_t n);
  void put(const void *p, size_t n);
  void get(void *p, size_t n);
  uint32_t read_tag();

  Mode m_mode;
  std::string m_out;
  const unsigned char *m_in = nullptr;
  size_t m_size = 0, m_pos = 0;
  int m_error = AFA_OK;
  size_t m_error_pos = 0;
  unsigned m_cur_schema = 0xFFFF;
  /* storing: numbers given out */
  std::unordered_map<const CObject *, uint32_t> m_store_objects;
  std::unordered_map<const CRuntimeClass *, uint32_t> m_store_classes;
  /* loading: by number - 1 */
  std::vector<CObject *> m_load_objects;
  std::vector<std::pair<const CRuntimeClass *, unsigned>> m_load_classes;
};

template <class T>
inline CArchive &operator<<(CArchive &ar, const T *obj) requires std::is_base_of_v<CObject, T> {
  ar.WriteObject(obj);
  return ar;
}

/* An array of object pointers; it does not own the objects. */
class CObArray : public CObject {
  DECLARE_SERIAL(CObArray)
public:
  CObArray() = default;
  int GetSize() const { return static_cast<int>(m_items.size()); }
  int GetUpperBound() const { return GetSize() - 1; }
  /* New elements are null. A negative size is taken as 0. */
  void SetSize(int n);
  int Add(CObject *obj);
  /* Null when index is outside the array. */
  CObject *GetAt(int index) const;
  void SetAt(int index, CObject *obj);
  CObject *operator[](int index) const { return GetAt(index); }
  /* Removes count elements from index (clipped to the array). */
  void RemoveAt(int index, int count = 1);
  void InsertAt(int index, CObject *obj);
  void RemoveAll() { m_items.clear(); }
  /* The count (WriteCount), then each element with WriteObject. Loading
   * replaces the contents; it stops at the first error, keeping what was
   * read. */
  void Serialize(CArchive &ar) override;

private:
  std::vector<CObject *> m_items;
};

/* ---- files ---------------------------------------------------------------------
 * File operations of the replacing save; the windowed build passes Win32
 * ones, tests pass failing ones. Each returns 0 or -1. */
struct AfFileOps {
  int (*write_new)(const char *path, const void *data, size_t size); /* create or truncate */
  int (*replace)(const char *from, const char *to);                  /* rename over */
  int (*remove)(const char *path);
};
/* The operations of the native system (POSIX). */
const AfFileOps *afa_posix_file_ops();

/* Writes the bytes to a new file beside path ("<path>.~sav") and renames it
 * over path only when the whole write succeeded. On failure the temporary
 * file is removed, path is untouched and -1 is returned. */
int afa_save_replacing(const AfFileOps *ops, const char *path, const void *data, size_t size);

/* Reads a whole file (POSIX) into out; -1 when it cannot be read or is
 * larger than max_size. */
int afa_read_file(const char *path, size_t max_size, std::string *out);

#endif
