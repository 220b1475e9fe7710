// Files as the tests see them: a file's bytes, and a Unix path as the
// Wine prefix's drive Z: shows it. Plain C++ only, so windowed tests use it
// as well.
#ifndef TESTS_SUPPORT_FILES_H
#define TESTS_SUPPORT_FILES_H

#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

// The bytes of the file at path; empty when it cannot be read.
inline std::string file_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// path on drive Z: with backslashes ("/tmp/a" is "Z:\tmp\a").
inline std::string dos_path(const std::string &path) {
  std::string dos = "Z:" + path;
  for (char &c : dos)
    if (c == '/')
      c = '\\';
  return dos;
}

} // namespace test_support

#endif
