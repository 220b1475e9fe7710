// X font names into logical-font values.
#include "xtfontname.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Splits a "-"-separated font name into fixed positions and turns each piece into a number or flag
// of the spec. XtParseFontNameSpec zeroes the result, cuts a bounded local copy apart, hands
// numeric pieces to xt_decimal and the last one to XtCharsetOfWord, which searches a table of
// these words. Nothing is kept between calls.
struct XtCharsetWord {
  const char *word;
  int charset;
};
constexpr XtCharsetWord xt_charsets[] = {{"ansi", 0},      {"symbol", 2},      {"shiftjis", 128},
                                         {"gb2312", 134},  {"hangeul", 129},   {"chinesebig5", 136},
                                         {"oem", 255}};

int xt_decimal(const char *text) {
  long v = std::strtol(text, nullptr, 10);
  if (v < 0)
    v = 0;
  if (v > 32767)
    v = 32767;
  return static_cast<int>(v);
}

} // namespace

int XtCharsetOfWord(const char *word) {
  for (const XtCharsetWord &c : xt_charsets)
    if (word && std::strcmp(word, c.word) == 0)
      return c.charset;
  return 1;
}

void XtParseFontNameSpec(const char *name, XtFontNameSpec *spec) {
  std::memset(spec, 0, sizeof *spec);
  if (!name)
    return;
  char copy[XT_FONT_NAME_MAX + 1];
  size_t n = strnlen(name, XT_FONT_NAME_MAX);
  std::memcpy(copy, name, n);
  copy[n] = '\0';
  int field = 0;
  char *save = nullptr;
  // strtok_r merges adjacent separators, so a field is held open by ":" and not by leaving it
  // empty: "arial-:-i-12" keeps weight 0, sets italic and gives 12 points.
  for (char *f = strtok_r(copy, "-", &save); f && field < 7; f = strtok_r(nullptr, "-", &save)) {
    int index = field++;
    if (std::strcmp(f, ":") == 0)
      continue;
    switch (index) {
    case 0: {
      size_t k = strnlen(f, XT_FONT_FACE_MAX);
      std::memcpy(spec->face, f, k);
      spec->face[k] = '\0';
      break;
    }
    case 1:
      spec->weight = strcasecmp(f, "bold") == 0 ? 700 : 400;
      break;
    case 2:
      spec->italic = f[0] == 'o' || f[0] == 'i' || f[0] == 'O' || f[0] == 'I';
      break;
    case 3:
      spec->points = xt_decimal(f);
      break;
    case 4:
      spec->pitch = f[0] == 'm' || f[0] == 'M' ? XtPitchFixed : f[0] == 'p' || f[0] == 'P' ? XtPitchVariable
                                                                                          : XtPitchDefault;
      break;
    case 5:
      spec->width = xt_decimal(f);
      break;
    case 6:
      spec->charset = XtCharsetOfWord(f);
      break;
    }
  }
}
