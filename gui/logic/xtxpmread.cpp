// XPM reading over libXpm's display-free calls. This is the one source that
// includes <X11/xpm.h> (with real Xlib types); it never sees the toolkit's
// headers.
#include "xtxpmread.h"

#include <X11/xpm.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

static_assert(XtXpmSuccess == XpmSuccess && XtXpmOpenFailed == XpmOpenFailed &&
                  XtXpmFileInvalid == XpmFileInvalid && XtXpmNoMemory == XpmNoMemory,
              "status values follow libXpm's");

namespace {

// Reads "width height ncolors cpp" from the values line and checks them
// against the limits before libXpm allocates on their say-so; v gets them.
int xt_check_values(const char *line, size_t length, unsigned long v[4]) {
  size_t i = 0;
  for (int k = 0; k < 4; k++) {
    while (i < length && (line[i] == ' ' || line[i] == '\t'))
      i++;
    if (i >= length || !std::isdigit(static_cast<unsigned char>(line[i])))
      return XtXpmFileInvalid;
    unsigned long value = 0;
    while (i < length && std::isdigit(static_cast<unsigned char>(line[i]))) {
      value = value * 10 + static_cast<unsigned long>(line[i] - '0');
      if (value > 0xFFFFFFFFul)
        return XtXpmFileInvalid;
      i++;
    }
    v[k] = value;
  }
  if (v[0] == 0 || v[1] == 0 || v[2] == 0 || v[3] == 0 || v[3] > 8)
    return XtXpmFileInvalid;
  if (v[0] > XT_XPM_MAX_PIXELS || v[1] > XT_XPM_MAX_PIXELS || v[0] * v[1] > XT_XPM_MAX_PIXELS ||
      v[2] > XT_XPM_MAX_COLORS)
    return XtXpmNoMemory;
  return XtXpmSuccess;
}

// Where the comment starting at b[i] ("/*") ends, past its "*/"; 0 when
// it is never closed.
size_t xt_comment_end(const char *b, size_t n, size_t i) {
  for (size_t k = i + 2; k + 1 < n; k++)
    if (b[k] == '*' && b[k + 1] == '/')
      return k + 2;
  return 0;
}

// The strings of an XPM 3 buffer after the one opening at b[at]: each ends
// at the next double quote, and the next begins at the next double quote
// outside comments.
unsigned long xt_strings_after(const char *b, size_t n, size_t at) {
  unsigned long count = 0;
  size_t i = at + 1;
  for (;;) {
    while (i < n && b[i] != '"') // the end of this string
      i++;
    if (i++ >= n)
      return count;
    while (i < n && b[i] != '"') { // the start of the next
      if (b[i] == '/' && i + 1 < n && b[i + 1] == '*') {
        i = xt_comment_end(b, n, i);
        if (i == 0)
          return count;
      } else {
        i++;
      }
    }
    if (i++ >= n)
      return count;
    count++;
  }
}

// The lines of an XPM 2 buffer from b[from] on, comment lines ("!") left
// out; a last line without a line end counts when it holds anything.
unsigned long xt_lines_from(const char *b, size_t n, size_t from) {
  unsigned long count = 0;
  for (size_t i = from; i < n;) {
    size_t end = i;
    while (end < n && b[end] != '\n')
      end++;
    if (b[i] != '!' && (end < n || end > i))
      count++;
    i = end + 1;
  }
  return count;
}

// The values line of a buffer: the first string outside comments (XPM 3),
// or the line after "! XPM2". The colour lines and pixel rows it announces
// must follow: libXpm itself loses memory on a buffer that ends in its
// pixel rows.
int xt_check_buffer(const char *b, size_t n) {
  unsigned long v[4];
  size_t i = 0;
  if (n >= 6 && std::strncmp(b, "! XPM2", 6) == 0) {
    while (i < n && b[i] != '\n')
      i++;
    i++;
    if (i >= n)
      return XtXpmFileInvalid;
    size_t end = i;
    while (end < n && b[end] != '\n')
      end++;
    int status = xt_check_values(b + i, end - i, v);
    if (status == XtXpmSuccess && xt_lines_from(b, n, end + 1) < v[2] + v[1])
      status = XtXpmFileInvalid;
    return status;
  }
  while (i < n) {
    if (b[i] == '/' && i + 1 < n && b[i + 1] == '*') {
      i = xt_comment_end(b, n, i);
      if (i == 0)
        return XtXpmFileInvalid;
      continue;
    }
    if (b[i] == '"') {
      size_t end = i + 1;
      while (end < n && b[end] != '"')
        end++;
      int status = xt_check_values(b + i + 1, end - i - 1, v);
      if (status == XtXpmSuccess && xt_strings_after(b, n, i) < v[2] + v[1])
        status = XtXpmFileInvalid;
      return status;
    }
    i++;
  }
  return XtXpmFileInvalid;
}

char *xt_copy(const char *text) {
  if (!text)
    return nullptr;
  size_t n = std::strlen(text);
  char *c = static_cast<char *>(std::malloc(n + 1));
  if (c)
    std::memcpy(c, text, n + 1);
  return c;
}

// Moves a libXpm image into our record (copies; the image is freed by the
// caller).
int xt_take_image(const XpmImage &image, XtXpmData *out) {
  size_t pixels = static_cast<size_t>(image.width) * image.height;
  if (image.width == 0 || image.height == 0 || pixels > XT_XPM_MAX_PIXELS || image.ncolors == 0 ||
      image.ncolors > XT_XPM_MAX_COLORS || !image.data || !image.colorTable)
    return XtXpmFileInvalid;
  out->colors = static_cast<XtXpmColor *>(std::calloc(image.ncolors, sizeof(XtXpmColor)));
  out->pixels = static_cast<unsigned *>(std::malloc(pixels * sizeof(unsigned)));
  if (!out->colors || !out->pixels) {
    std::free(out->colors);
    std::free(out->pixels);
    out->colors = nullptr;
    out->pixels = nullptr;
    return XtXpmNoMemory;
  }
  out->ncolors = image.ncolors;
  out->width = image.width;
  out->height = image.height;
  for (unsigned i = 0; i < image.ncolors; i++) {
    const XpmColor &c = image.colorTable[i];
    const char *value = c.c_color ? c.c_color : c.g_color ? c.g_color : c.g4_color ? c.g4_color : c.m_color;
    out->colors[i].value = xt_copy(value);
    out->colors[i].symbol = xt_copy(c.symbolic);
    out->colors[i].transparent = value && strcasecmp(value, "None") == 0;
  }
  for (size_t p = 0; p < pixels; p++) {
    unsigned index = image.data[p];
    out->pixels[p] = index < image.ncolors ? index : 0;
  }
  return XtXpmSuccess;
}

int xt_finish(int status, XpmImage *image, XtXpmData *out) {
  if (status < 0) {
    XpmFreeXpmImage(image);
    return status;
  }
  int taken = xt_take_image(*image, out);
  XpmFreeXpmImage(image);
  if (taken != XtXpmSuccess) {
    XtXpmFreeData(out);
    return taken;
  }
  return status;
}

} // namespace

int XtXpmReadBuffer(const char *buffer, size_t length, XtXpmData *out) {
  std::memset(out, 0, sizeof *out);
  if (!buffer)
    return XtXpmFileInvalid;
  // libXpm reads up to a terminating zero: give it its own terminated copy.
  size_t n = strnlen(buffer, length);
  int checked = xt_check_buffer(buffer, n);
  if (checked != XtXpmSuccess)
    return checked;
  char *copy = static_cast<char *>(std::malloc(n + 1));
  if (!copy)
    return XtXpmNoMemory;
  std::memcpy(copy, buffer, n);
  copy[n] = '\0';
  XpmImage image;
  std::memset(&image, 0, sizeof image);
  int status = XpmCreateXpmImageFromBuffer(copy, &image, nullptr);
  std::free(copy);
  return xt_finish(status, &image, out);
}

int XtXpmReadFile(const char *path, XtXpmData *out) {
  std::memset(out, 0, sizeof *out);
  // The file is read here and parsed from memory: its size is capped and no
  // decompressor is ever started because of its name.
  FILE *f = path ? std::fopen(path, "rb") : nullptr;
  if (!f)
    return XtXpmOpenFailed;
  char *buffer = nullptr;
  size_t used = 0, capacity = 0;
  int status = XtXpmSuccess;
  for (;;) {
    if (used == capacity) {
      if (capacity >= XT_XPM_MAX_FILE) {
        status = XtXpmNoMemory;
        break;
      }
      size_t grown = capacity ? capacity * 2 : 65536;
      char *b = static_cast<char *>(std::realloc(buffer, grown + 1));
      if (!b) {
        status = XtXpmNoMemory;
        break;
      }
      buffer = b;
      capacity = grown;
    }
    size_t got = std::fread(buffer + used, 1, capacity - used, f);
    used += got;
    if (got == 0) {
      if (std::ferror(f))
        status = XtXpmOpenFailed;
      break;
    }
  }
  std::fclose(f);
  if (status == XtXpmSuccess)
    status = XtXpmReadBuffer(buffer, used, out);
  std::free(buffer);
  return status;
}

int XtXpmReadData(char **data, XtXpmData *out) {
  std::memset(out, 0, sizeof *out);
  if (!data || !data[0])
    return XtXpmFileInvalid;
  unsigned long values[4];
  int checked = xt_check_values(data[0], std::strlen(data[0]), values);
  if (checked != XtXpmSuccess)
    return checked;
  XpmImage image;
  std::memset(&image, 0, sizeof image);
  int status = XpmCreateXpmImageFromData(data, &image, nullptr);
  return xt_finish(status, &image, out);
}

void XtXpmFreeData(XtXpmData *data) {
  if (!data)
    return;
  for (unsigned i = 0; data->colors && i < data->ncolors; i++) {
    std::free(data->colors[i].symbol);
    std::free(data->colors[i].value);
  }
  std::free(data->colors);
  std::free(data->pixels);
  std::memset(data, 0, sizeof *data);
}
