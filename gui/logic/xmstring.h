// Compound strings as bytes, without a window:
//
// OFFSET  SIZE    MEANING
// 0       1       0xDF
// 1       1       0x80
// 2       1       0x06
// 3       1       length of the segment area (0..255)
// 4       length  segments: type (1 tag, 2 text), length (0..255), bytes
//
// A tag segment selects the font-list entry for the text segments after it;
// text before any tag uses the default tag. Texts and tags that would not
// fit the one-byte lengths are cut at a whole character (a Shift-JIS lead
// byte keeps its trail byte). Measuring and drawing need fonts and live in
// the windowed toolkit (xtfont.cpp).
#ifndef GUI_XMSTRING_H
#define GUI_XMSTRING_H

#include <cstddef>
#include <cstdint>

typedef unsigned char *XmString;
typedef char *XmStringCharSet;

// The distinguished default tag and the text an entry stores for it.
extern const char XmFontListDefaultTagText[];
#define XmFONTLIST_DEFAULT_TAG (const_cast<char *>(XmFontListDefaultTagText))
#define XmSTRING_DEFAULT_CHARSET XmFONTLIST_DEFAULT_TAG
// 1 when tag is the default tag (the distinguished value or its text).
int XmIsDefaultTag(const char *tag);

enum { XmSTRING_HEADER_SIZE = 4, XmSEGMENT_TAG = 1, XmSEGMENT_TEXT = 2 };
#define XmSTRING_TEXT_STATIC_SIZE 1024

XmString XmStringCreateInternal(const char *text, const char *tag);
XmString XmStringCreate(const char *text, const char *tag);
XmString XmStringCreateLocalized(const char *text);
XmString XmStringCreateSimple(const char *text);
void XmStringFree(XmString string);
int XmStringValid(const unsigned char *string);
XmString XmStringCopy(const unsigned char *string);
XmString XmStringConcat(const unsigned char *a, const unsigned char *b);
int XmStringLength(const unsigned char *string);
int XmStringByteCompare(const unsigned char *a, const unsigned char *b);
char *XmStringGetText(const unsigned char *string); // free with std::free
const char *XmStringGetTextStatic(const unsigned char *string);
int XmStringGetLtoR(const unsigned char *string, const char *tag, char **text);
int XmStringEmpty(const unsigned char *string);

// Segment walk: position starts at 0; 1 with the next segment's type,
// bytes and length, 0 at the end (or on a segment running past the area).
struct XmStringSegment {
  int type;
  const unsigned char *bytes;
  int length;
};
int XmStringNextSegment(const unsigned char *string, int *position, XmStringSegment *segment);

// Bytes of text that fit max bytes, cut before a split Shift-JIS pair.
size_t XmStringFitLength(const char *text, size_t length, size_t max);

#endif
