// Modify-verify emulation and line-end conversion of the text classes.
#include "xmtextlogic.h"

#include <cstring>

// Deduces from two texts which edit a control has made, turns the program's answer to that edit
// into the text to put back, and converts line ends in both directions. The record filled by
// XmTextFindChange, and a copy the callback may alter, go to XmTextVerifyOutcome together with the
// same previous text, because start and end are positions in that text. No state is kept between
// calls.
int XmTextFindChange(const char *previous, const char *current, long caret, XmTextChange *change)
{
  const char *a = previous ? previous : "";
  const char *b = current ? current : "";
  long p = 0;
  while (a[p] != '\0' && a[p] == b[p])
    ++p;
  const long lo = static_cast<long>(std::strlen(a + p));
  const long ln = static_cast<long>(std::strlen(b + p));
  *change = XmTextChange();
  change->start = change->end = p;
  change->curr_insert = caret;
  if (lo == 0 && ln == 0)
    return 0;
  // An insertion if the old rest is the end of the new rest. "abc" to "abXc" with caret 3 has p =
  // 2 and k = 1, giving block "X" and curr_insert 2.
  if (ln > lo && std::strcmp(b + p + (ln - lo), a + p) == 0) {
    const long k = ln - lo;
    change->kind = XM_TEXT_INSERT;
    change->block.assign(b + p, static_cast<size_t>(k));
    change->curr_insert -= k;
  } else if (lo > ln && std::strcmp(a + p + (lo - ln), b + p) == 0) {
    const long k = lo - ln;
    change->kind = XM_TEXT_DELETE;
    change->end = p + k;
    // Moves the caret back behind the removed bytes: "abc" to "ab" with caret 2 gives 3.
    change->curr_insert += k;
  } else if (lo != ln) {
    // A range replaced by a text of another length (a selection typed or
    // pasted over): the common tail stays, the rest is the change.
    long tail = 0;
    // Bounding the tail by both rests keeps it from overlapping the common start. "abcdef" to
    // "abXef" has p = 2 and tail = 2, so the range 2 to 4 is replaced by "X".
    while (tail < lo && tail < ln && a[p + lo - 1 - tail] == b[p + ln - 1 - tail])
      ++tail;
    const long inserted = ln - tail;
    change->kind = XM_TEXT_SPAN;
    change->end = p + lo - tail;
    change->block.assign(b + p, static_cast<size_t>(inserted));
    change->curr_insert -= inserted;
  } else {
    // Here end stays equal to start although the block covers the whole rest; XmTextVerifyOutcome
    // widens the range by the block's size when it needs to.
    change->kind = XM_TEXT_REPLACE;
    change->block.assign(b + p, static_cast<size_t>(ln));
    change->curr_insert -= ln;
  }
  return 1;
}

XmTextOutcome XmTextVerifyOutcome(const char *previous, const XmTextChange &found, int doit,
                                  const XmTextChange &answer)
{
  const std::string prev = previous ? previous : "";
  const long size = static_cast<long>(prev.size());
  auto clamp = [size](long v) { return v < 0 ? 0 : v > size ? size : v; };
  XmTextOutcome out;
  out.caret = answer.curr_insert;
  if (!doit) {
    out.set = 1;
    out.text = prev;
    return out;
  }
  long start = clamp(answer.start);
  long end = clamp(answer.end);
  if (end < start)
    end = start;
  // With the block unchanged, moved positions matter only for a deletion or a span; for the other
  // kinds set stays 0.
  if (answer.block == found.block) {
    if ((found.kind == XM_TEXT_DELETE || found.kind == XM_TEXT_SPAN) &&
        (answer.start != found.start || answer.end != found.end)) {
      out.set = 1;
      out.text = prev.substr(0, static_cast<size_t>(start)) + answer.block + prev.substr(static_cast<size_t>(end));
    }
    return out;
  }
  // A same-length change replaced the rest from startPos: the block takes
  // its place instead of going in front of it.
  if (found.kind == XM_TEXT_REPLACE && answer.start == found.start && answer.end == found.end)
    end = clamp(start + static_cast<long>(found.block.size()));
  out.set = 1;
  out.text = prev.substr(0, static_cast<size_t>(start)) + answer.block + prev.substr(static_cast<size_t>(end));
  // Replaces the caret taken from the answer, counting from the clamped start.
  out.caret = start + static_cast<long>(answer.block.size());
  return out;
}

std::string XmTextToControl(const char *text)
{
  std::string out;
  if (!text)
    return out;
  for (const char *p = text; *p; ++p) {
    // "\n\n" stays two line ends because its bytes are equal. Reading p[1] is valid, since *p is
    // not the terminator.
    if (*p == '\n' || *p == '\r') {
      // A pair of different line-end bytes is one line end.
      if ((p[1] == '\n' || p[1] == '\r') && p[1] != *p)
        ++p;
      out += "\r\n";
    } else {
      out += *p;
    }
  }
  return out;
}

long XmTextFromControl(char *text)
{
  if (!text)
    return 0;
  char *w = text;
  // Each step writes one byte and reads one or two, so w never overtakes p and the buffer needs no
  // extra room.
  for (const char *p = text; *p; ++p) {
    if (*p == '\n' || *p == '\r') {
      if ((p[1] == '\n' || p[1] == '\r') && p[1] != *p)
        ++p;
      *w++ = '\n';
    } else {
      *w++ = *p;
    }
  }
  *w = '\0';
  return static_cast<long>(w - text);
}
