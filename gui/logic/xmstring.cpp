// Compound strings as bytes: creation, copying, joining, comparison and
// text extraction.
#include "xmstring.h"

#include <cstdlib>
#include <cstring>

const char XmFontListDefaultTagText[] = "FONTLIST_DEFAULT_TAG_STRING";

namespace {

// Every string starts with these three bytes, followed by one byte holding the length of the
// segment area. That single byte is the reason for the limit of 255.
const unsigned char xt_header[3] = {0xDF, 0x80, 0x06};
constexpr size_t xt_area_max = 255;

// In Shift-JIS such a byte opens a two-byte character, which must not be split.
bool xt_is_sjis_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

} // namespace

int XmIsDefaultTag(const char *tag) {
  return tag && (tag == XmFontListDefaultTagText || std::strcmp(tag, XmFontListDefaultTagText) == 0);
}

// Returns the longest prefix of at most max bytes that ends between characters. Two double-byte
// characters with max 3 give 2, because the second one would straddle the limit.
size_t XmStringFitLength(const char *text, size_t length, size_t max) {
  if (length <= max)
    return length;
  // Walk whole characters: a lead byte and its trail byte count as one.
  size_t i = 0;
  while (i < max) {
    size_t step = xt_is_sjis_lead(static_cast<unsigned char>(text[i])) && i + 1 < length ? 2 : 1;
    if (i + step > max)
      break;
    i += step;
  }
  return i;
}

// Builds the header, an optional tag segment and one text segment, each segment being a type byte,
// a length byte and its bytes without an ending zero. Tag "abc" with text "Hi" makes an area of 5
// + 4 = 9. Overlong input is cut, not refused; null comes back only when memory runs out.
XmString XmStringCreateInternal(const char *text, const char *tag) {
  if (!text)
    text = "";
  if (tag && XmIsDefaultTag(tag))
    tag = nullptr;
  // The segment area holds at most 255 bytes: a tag segment (2 + tag) and
  // the text segment (2 + text); the tag is cut first to leave room for
  // the text segment's own two bytes.
  size_t tag_length = tag ? XmStringFitLength(tag, std::strlen(tag), xt_area_max - 4) : 0;
  // Cannot go below zero: the longest tag, 251 bytes, takes 253 with its two leading bytes,
  // leaving exactly the 2 that an empty text segment needs.
  size_t room = xt_area_max - 2 - (tag ? 2 + tag_length : 0);
  size_t text_length = XmStringFitLength(text, std::strlen(text), room);
  size_t area = 2 + text_length + (tag ? 2 + tag_length : 0);
  unsigned char *s = static_cast<unsigned char *>(std::malloc(XmSTRING_HEADER_SIZE + area));
  if (!s)
    return nullptr;
  std::memcpy(s, xt_header, 3);
  s[3] = static_cast<unsigned char>(area);
  unsigned char *p = s + 4;
  if (tag) {
    *p++ = XmSEGMENT_TAG;
    *p++ = static_cast<unsigned char>(tag_length);
    std::memcpy(p, tag, tag_length);
    p += tag_length;
  }
  *p++ = XmSEGMENT_TEXT;
  *p++ = static_cast<unsigned char>(text_length);
  std::memcpy(p, text, text_length);
  return s;
}

XmString XmStringCreate(const char *text, const char *tag) { return XmStringCreateInternal(text, tag); }
XmString XmStringCreateLocalized(const char *text) { return XmStringCreateInternal(text, nullptr); }
XmString XmStringCreateSimple(const char *text) { return XmStringCreateInternal(text, nullptr); }

// Null and pointers to bytes that do not begin like a compound string are left alone.
void XmStringFree(XmString string) {
  if (string && string[0] == 0xDF && string[1] == 0x80)
    std::free(string);
}

// Checks the leading bytes only; the length byte is taken at its word by the functions that build
// on this test.
int XmStringValid(const unsigned char *string) { return string && std::memcmp(string, xt_header, 3) == 0; }

int XmStringLength(const unsigned char *string) { return XmStringValid(string) ? string[3] + 4 : 0; }

XmString XmStringCopy(const unsigned char *string) {
  if (!XmStringValid(string))
    return nullptr;
  size_t n = static_cast<size_t>(string[3]) + 4;
  unsigned char *s = static_cast<unsigned char *>(std::malloc(n));
  if (s)
    std::memcpy(s, string, n);
  return s;
}

// The result is a new allocation, and neither argument is freed. If a's area has 200 bytes and b
// holds segments of 30 and 40, the first fits at 230 but the second would reach 270, so only the
// first is appended.
XmString XmStringConcat(const unsigned char *a, const unsigned char *b) {
  if (!XmStringValid(a) || !XmStringValid(b))
    return nullptr;
  // Whole segments of b that still fit the one-byte length are kept.
  size_t la = a[3], lb = 0;
  int position = 0;
  XmStringSegment seg;
  while (XmStringNextSegment(b, &position, &seg)) {
    if (la + static_cast<size_t>(position) > xt_area_max)
      break;
    // position now stands just behind a complete segment, so b is never cut inside one.
    lb = static_cast<size_t>(position);
  }
  unsigned char *s = static_cast<unsigned char *>(std::malloc(4 + la + lb));
  if (!s)
    return nullptr;
  std::memcpy(s, xt_header, 3);
  s[3] = static_cast<unsigned char>(la + lb);
  std::memcpy(s + 4, a + 4, la);
  std::memcpy(s + 4 + la, b + 4, lb);
  return s;
}

// Equality is by bytes, so the same text under different tags differs. Invalid strings equal
// nothing, not even each other.
int XmStringByteCompare(const unsigned char *a, const unsigned char *b) {
  if (!XmStringValid(a) || !XmStringValid(b))
    return 0;
  // Comparing the lengths first keeps memcmp within both strings.
  return a[3] == b[3] && std::memcmp(a, b, static_cast<size_t>(a[3]) + 4) == 0;
}

// Iterator over the segment area: start with *position at 0 and call until it returns 0. The
// position moves only on success, and a segment whose header or bytes would run past the area ends
// the walk.
int XmStringNextSegment(const unsigned char *string, int *position, XmStringSegment *segment) {
  if (!XmStringValid(string) || !position)
    return 0;
  int area = string[3];
  int p = *position;
  if (p + 2 > area)
    return 0;
  int length = string[4 + p + 1];
  if (p + 2 + length > area)
    return 0;
  segment->type = string[4 + p];
  segment->length = length;
  // Points into the string itself, so it has no ending zero and is valid only as long as the
  // string is.
  segment->bytes = string + 4 + p + 2;
  *position = p + 2 + length;
  return 1;
}

// Appends the text segments into out (capacity bytes, ending zero included).
static void xt_join_text(const unsigned char *string, char *out, size_t capacity) {
  size_t used = 0;
  int position = 0;
  XmStringSegment seg;
  while (XmStringNextSegment(string, &position, &seg)) {
    if (seg.type != XmSEGMENT_TEXT)
      continue;
    size_t n = static_cast<size_t>(seg.length);
    // One byte is always kept for the ending zero: with capacity 10 and 7 used, a segment of 5 is
    // cut to 2. Once the buffer is full, further segments add nothing.
    if (used + n + 1 > capacity)
      n = capacity - used - 1;
    std::memcpy(out + used, seg.bytes, n);
    used += n;
  }
  out[used] = '\0';
}

char *XmStringGetText(const unsigned char *string) {
  if (!XmStringValid(string))
    return nullptr;
  // The text is always shorter than the area, which also holds segment headers, so nothing is cut
  // here. The caller owns the result and releases it with free.
  size_t capacity = static_cast<size_t>(string[3]) + 1;
  char *text = static_cast<char *>(std::malloc(capacity));
  if (text)
    xt_join_text(string, text, capacity);
  return text;
}

const char *XmStringGetTextStatic(const unsigned char *string) {
  // Shared by all calls: the next one overwrites the text, so callers that keep it must copy it
  // first.
  static char buffer[XmSTRING_TEXT_STATIC_SIZE];
  if (!XmStringValid(string))
    return nullptr;
  xt_join_text(string, buffer, sizeof buffer);
  return buffer;
}

// The tag argument is ignored, and text segments under any tag are joined. With a null string
// *text is not written; with an invalid one it becomes null.
int XmStringGetLtoR(const unsigned char *string, const char *, char **text) {
  if (!string || !text)
    return 0;
  *text = XmStringGetText(string);
  return *text ? 1 : 0;
}

// Tags do not count as content. Null and invalid strings yield no segments and so are reported as
// empty.
int XmStringEmpty(const unsigned char *string) {
  int position = 0;
  XmStringSegment seg;
  while (XmStringNextSegment(string, &position, &seg))
    if (seg.type == XmSEGMENT_TEXT && seg.length > 0)
      return 0;
  return 1;
}
