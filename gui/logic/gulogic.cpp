// Number check, code-set conversion and character search of the shared
// dialog utilities.
#include "gulogic.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "nlsconv.h"
#include "qz_number.h"

// Decides whether typed text may enter a numeric field, converts texts between Shift-JIS and
// EUC-JP, searches them by whole character and moves a box off other windows' heads. The field
// check builds the text the change would leave and hands it to the value check. One pair test sets
// the step of both the Shift-JIS conversion and the search, so they agree on where characters
// begin. The display functions pick a conversion from the current language and encoding, and the
// caller frees the copies they return.
int gu_number_value_ok(const char *value, int flags)
{
  if (!value)
    return 0;
  const bool reals = (flags & GU_NUMBER_REAL) != 0;
  const bool no_negative = (flags & GU_NUMBER_NO_NEGATIVE) != 0;
  const bool no_positive = (flags & GU_NUMBER_NO_POSITIVE) != 0;
  // A lone sign or point is a number only just begun, so it is settled before the number test.
  if (std::strcmp(value, "-") == 0)
    return !no_negative;
  if (std::strcmp(value, ".") == 0)
    return reals && !no_positive;
  const int kind = qz_number_kind(value);
  if (kind == 0 || (kind == 2 && !reals))
    return 0;
  // The length counts every character, a sign included, and the limit holds even when reals are
  // allowed.
  if (kind == 1 && std::strlen(value) > GU_NUMBER_MAX_INTEGER)
    return 0;
  const double v = std::strtod(value, nullptr);
  // Zero passes both sign flags, since both comparisons are strict.
  if (no_negative && v < 0)
    return 0;
  if (no_positive && v > 0)
    return 0;
  return 1;
}

int gu_number_check(const char *value, const char *block, long start, long end, long curr_insert,
                    int has_event, int flags)
{
  if (!block || start < curr_insert || !has_event)
    return 1;
  const std::string old = value ? value : "";
  const long size = static_cast<long>(old.size());
  // Clamping in this order leaves 0 <= start <= end <= size. Without it substr would throw for a
  // position past the end.
  if (start < 0)
    start = 0;
  if (start > size)
    start = size;
  if (end < start)
    end = start;
  if (end > size)
    end = size;
  // With "125", start 1, end 2 and block "7", the text tested is "175".
  const std::string next = old.substr(0, static_cast<size_t>(start)) + block + old.substr(static_cast<size_t>(end));
  if (next.size() > GU_NUMBER_MAX_LENGTH)
    return 0;
  return gu_number_value_ok(next.c_str(), flags);
}

// The second byte is read only after a lead byte. A terminator there is below 0x40, so a lead byte
// ending the text counts as a single byte.
int gu_sjis_pair(const unsigned char *p)
{
  const int lead = p[0];
  if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF)))
    return 0;
  const int trail = p[1]; // readable: the lead byte is not the terminator
  return trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
}

char *gu_sjis_to_euc(const char *text)
{
  if (!text)
    return nullptr;
  const size_t n = std::strlen(text);
  // At most two bytes for each byte (a katakana byte gains 0x8E).
  char *out = static_cast<char *>(std::malloc(2 * n + 1));
  if (!out)
    return nullptr;
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  size_t w = 0;
  while (*p) {
    // Taking both bytes at once keeps a trail byte in 0xA1-0xDF from being taken for katakana.
    if (gu_sjis_pair(p)) {
      const int euc = nls_sjis_pair_to_euc(p[0], p[1]);
      out[w++] = static_cast<char>(euc >> 8);
      out[w++] = static_cast<char>(euc & 0xFF);
      p += 2;
    } else {
      if (*p >= 0xA1 && *p <= 0xDF)
        out[w++] = static_cast<char>(0x8E);
      out[w++] = static_cast<char>(*p++);
    }
  }
  out[w] = '\0';
  return out;
}

char *gu_euc_to_sjis(const char *text)
{
  if (!text)
    return nullptr;
  // No branch writes more bytes than it reads, so the source length is enough.
  char *out = static_cast<char *>(std::malloc(std::strlen(text) + 1));
  if (!out)
    return nullptr;
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  size_t w = 0;
  while (*p) {
    // Neither two-byte branch accepts a terminator as its second byte, so p never steps past the
    // end. A last 0x8E is copied as it is.
    if (p[0] >= 0xA1 && p[0] != 0xFF && p[1] >= 0xA1 && p[1] != 0xFF) {
      const int sjis = nls_euc_pair_to_sjis(p[0], p[1]);
      out[w++] = static_cast<char>(sjis >> 8);
      out[w++] = static_cast<char>(sjis & 0xFF);
      p += 2;
    } else if (p[0] == 0x8E && p[1] != '\0') {
      out[w++] = static_cast<char>(p[1]);
      p += 2;
    } else {
      out[w++] = static_cast<char>(*p++);
    }
  }
  out[w] = '\0';
  return out;
}

int gu_display_is_euc(void)
{
  return nls_current_language() == NLS_LANGUAGE_JAPANESE && nls_current_encoding() == NLS_EUC;
}

char *gu_to_display(const char *text)
{
  if (!text)
    return nullptr;
  return gu_display_is_euc() ? gu_sjis_to_euc(text) : strdup(text);
}

char *gu_strdup_display(const char *text)
{
  if (!text)
    return nullptr;
  return gu_display_is_euc() ? gu_euc_to_sjis(text) : strdup(text);
}

char *gu_strchr_in(const char *text, int character, int japanese)
{
  if (!text)
    return nullptr;
  // The cast lets a negative char value match its byte of 0x80 or above.
  const unsigned char c = static_cast<unsigned char>(character);
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  for (;; ++p) {
    if (japanese && gu_sjis_pair(p)) {
      ++p; // the trail byte is never matched alone
      continue;
    }
    // Testing for a match before the end is what lets a zero character find the terminator.
    if (*p == c)
      return const_cast<char *>(reinterpret_cast<const char *>(p));
    if (*p == '\0')
      return nullptr;
  }
}

char *gu_strchr(const char *text, int character)
{
  return gu_strchr_in(text, character, nls_current_language() == NLS_LANGUAGE_JAPANESE);
}

namespace {

// Strict comparisons: boxes that only share an edge do not meet.
bool gu_boxes_meet(const gu_box &a, const gu_box &b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool gu_box_clear(const gu_box &box, const gu_box *heads, int count, const gu_box &screen) {
  if (box.left < screen.left || box.top < screen.top || box.right > screen.right || box.bottom > screen.bottom)
    return false;
  for (int i = 0; i < count; i++)
    if (gu_boxes_meet(box, heads[i]))
      return false;
  return true;
}

} // namespace

gu_box gu_clear_of_heads(gu_box box, const gu_box *heads, int count, gu_box screen) {
  bool covers = false;
  for (int i = 0; i < count && !covers; i++)
    covers = gu_boxes_meet(box, heads[i]);
  if (!covers)
    return box;
  const int gap = 4;
  gu_box best = box;
  long best_distance = -1;
  for (int i = 0; i < count; i++) {
    const gu_box &h = heads[i];
    // For a box top of 30 and a head bottom of 40, the move down is 40 + 4 - 30 = 14, which puts
    // the top at 44.
    const int moves[4][2] = {{0, h.bottom + gap - box.top},
                             {0, h.top - gap - box.bottom},
                             {h.left - gap - box.right, 0},
                             {h.right + gap - box.left, 0}};
    for (const auto &m : moves) {
      const gu_box t = {box.left + m[0], box.top + m[1], box.right + m[0], box.bottom + m[1]};
      const long distance = static_cast<long>(m[0] < 0 ? -m[0] : m[0]) + (m[1] < 0 ? -m[1] : m[1]);
      // A negative best distance means no place found yet. On a tie the earlier candidate stays,
      // in the order down, up, left, right. Each place is tested against all heads, as leaving one
      // may cover another.
      if ((best_distance < 0 || distance < best_distance) && gu_box_clear(t, heads, count, screen)) {
        best = t;
        best_distance = distance;
      }
    }
  }
  return best;
}
