// X font names: "-"-separated fields family, weight, slant, size in points,
// spacing, average width and character set, parsed into the values of a
// Win32 logical font. Windowed code turns points into heights of a display.
#ifndef GUI_XTFONTNAME_H
#define GUI_XTFONTNAME_H

#include <cstdint>

#define XT_FONT_NAME_MAX 256 // characters of a name that are read
#define XT_FONT_FACE_MAX 31  // characters of a face name

enum { XtPitchDefault = 0, XtPitchFixed = 1, XtPitchVariable = 2 };

struct XtFontNameSpec {
  char face[XT_FONT_FACE_MAX + 1];
  int weight;  // 400, or 700 for "bold"; 0 when not given
  int italic;  // slant beginning with "o" or "i"
  int points;  // 0 when not given
  int pitch;   // XtPitch...
  int width;   // average character width, 0 default
  int charset; // Win32 character-set number; 0 ANSI when not given
};

// Parses a name; fields missing keep their defaults (all zero).
void XtParseFontNameSpec(const char *name, XtFontNameSpec *spec);
// Win32 character-set number of a character-set word (1 default for any
// unknown word).
int XtCharsetOfWord(const char *word);

#endif
