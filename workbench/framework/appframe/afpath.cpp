// Names of files and folders through the system's wide calls. The
// program keeps a name as bytes: UTF-8 (as the file system names it), or
// code page 1252 where a 1252 call gave it. The system's ANSI calls would
// read UTF-8 bytes in 1252 and turn a letter outside 1252 into '?'; these
// read the bytes by their own encoding and give UTF-8 back.
#include "afintern.h"

#include "textenc.h"

namespace {

const WCHAR *af_wide(const std::u16string &w) { return reinterpret_cast<const WCHAR *>(w.c_str()); }

std::string af_utf8(const WCHAR *w, size_t n) {
  return textenc_from_utf16(reinterpret_cast<const uint16_t *>(w), n, 1);
}

} // namespace

std::string AfFullPathName(const char *path) {
  if (!path)
    return std::string();
  const std::u16string name = AfUtf16(path);
  WCHAR full[MAX_PATH * 4];
  const DWORD n = ::GetFullPathNameW(af_wide(name), MAX_PATH * 4, full, nullptr);
  return n > 0 && n < MAX_PATH * 4 ? af_utf8(full, n) : std::string(path);
}

DWORD AfFileAttributes(const char *path) {
  return path ? ::GetFileAttributesW(af_wide(AfUtf16(path))) : INVALID_FILE_ATTRIBUTES;
}

BOOL AfSetCurrentDirectory(const char *dir) { return dir && ::SetCurrentDirectoryW(af_wide(AfUtf16(dir))); }

std::string AfCurrentDirectory() {
  WCHAR buffer[MAX_PATH * 4];
  const DWORD n = ::GetCurrentDirectoryW(MAX_PATH * 4, buffer);
  return n > 0 && n < MAX_PATH * 4 ? af_utf8(buffer, n) : std::string();
}

std::string AfCommandLineArguments() {
  // What follows the program's own name, as WinMain's command line has it.
  const WCHAR *p = ::GetCommandLineW();
  if (!p)
    return std::string();
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"')
      ++p;
    if (*p)
      ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t')
      ++p;
  }
  while (*p == L' ' || *p == L'\t')
    ++p;
  size_t n = 0;
  while (p[n])
    ++n;
  return af_utf8(p, n);
}
