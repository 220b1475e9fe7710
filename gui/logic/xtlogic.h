// Pure logic of the widget toolkit, free of Win32: command-line splitting,
// accelerator texts and entry lists, argument lists, widget path patterns,
// geometry comparison and event masks. Built natively for the unit tests
// and into the Winelib toolkit alike.
#ifndef GUI_XTLOGIC_H
#define GUI_XTLOGIC_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "xtnames.h"

// Resource values are pointer-width: integers, Booleans, pixels, or
// pointers (texts, lists, widgets; for get requests the address to store
// into). In vararg lists pass every value as an XtArgVal (or a pointer):
// a plain int read back as a pointer-width value is not portable.
typedef intptr_t XtArgVal;
typedef unsigned int Cardinal;
typedef char Boolean;

struct Arg {
  XtResourceId name;
  XtArgVal value;
};
typedef Arg *ArgList;

#define XtSetArg(arg, n, d) ((void)((arg).name = (n), (arg).value = (XtArgVal)(d)))
#define XtNumber(arr) ((Cardinal)(sizeof(arr) / sizeof((arr)[0])))

// --- Command line -----------------------------------------------------

// Largest number of arguments that follow argv[0].
#define XT_MAX_ARGS 30

// 1 unless the raw command line holds "-nosplash" anywhere.
int XtWantSplash(const char *cmdline);

// Splits cmdline in place into argv[1..]: blanks (space, tab, CR, LF) end an
// argument outside double quotes, a double quote opens a quoted argument at
// the next character that the next double quote ends; a quote inside an
// unquoted word opens a new argument without ending the word. At most
// max_args arguments are kept, later ones dropped. argv must have room for
// max_args + 2 entries; argv[0] is left to the caller, the vector is ended
// by a null entry. Returns the argument count including argv[0].
int XtSplitCommandLine(char *cmdline, char **argv, int max_args);

// --- Accelerators -----------------------------------------------------

// Same layout and flag values as the Win32 ACCEL record.
struct XtAccelEntry {
  uint8_t fVirt;
  uint16_t key;
  uint16_t cmd;
};
enum {
  XT_FVIRTKEY = 0x01,
  XT_FNOINVERT = 0x02,
  XT_FSHIFT = 0x04,
  XT_FCONTROL = 0x08,
  XT_FALT = 0x10,
  XT_VK_ESCAPE = 0x1B
};

// Parses "Alt<Key>x", "Ctrl<Key>x", "Shift<Key>x" or "<Key>x" for the
// command cmd. Returns 1 parsed, 0 not.
int XtParseAcceleratorText(XtAccelEntry *entry, const char *text, unsigned cmd);

// A growable array of entries (the Shell part keeps one).
struct XtAccelList {
  Cardinal count;
  Cardinal capacity;
  XtAccelEntry *entries;
};
#define XT_ACCEL_GROWTH 32
// Appends; grows by XT_ACCEL_GROWTH entries when full. 0 when memory runs out.
int XtAccelListAppend(XtAccelList *list, const XtAccelEntry *entry);
// Removes the first entry equal in flags, key and command; the entries behind
// it move up. 0 when there is none.
int XtAccelListRemove(XtAccelList *list, const XtAccelEntry *entry);
// Drops the last entry (after a failed table build).
void XtAccelListDropLast(XtAccelList *list);
void XtAccelListFree(XtAccelList *list);

// --- Argument lists ---------------------------------------------------

// Number of (id, value) pairs of a vararg list, up to the ending id 0.
Cardinal XtVaCountArgs(va_list ap);
// The pairs of a vararg list as a new Arg array (free with std::free);
// *count receives their number. None with *count 0 for an empty list or
// when memory runs out.
ArgList XtVaCollectArgs(va_list ap, Cardinal *count);
// A new array holding args1 then args2 (free with std::free).
ArgList XtMergeArgLists(const Arg *args1, Cardinal n1, const Arg *args2, Cardinal n2);

// --- Widget paths -----------------------------------------------------

// 1 when the dotted path matches the pattern: letters match themselves, "?"
// any one character, a run of dots one or more dots, and a run of dots and
// stars holding a star any number of whole components.
int XtMatchWidgetPath(const char *path, const char *pattern);

// --- Geometry ---------------------------------------------------------

typedef int Position;
typedef int Dimension;
enum {
  CWX = 1,
  CWY = 2,
  CWWidth = 4,
  CWHeight = 8,
  CWBorderWidth = 0x10,
  CWSibling = 0x20,
  CWStackMode = 0x40
};
typedef enum {
  XtGeometryYes = 0,
  XtGeometryNo = 1,
  XtGeometryAlmost = 2,
  XtGeometryDone = 3
} XtGeometryResult;

struct XtWidgetGeometry {
  unsigned request_mode;
  Position x, y;
  Dimension width, height, border_width;
  void *sibling;
  int stack_mode;
};

// 0 when every field set in both agrees (or no request), 2 when one
// differs, 1 for a request without a reply.
XtGeometryResult XtCompareGeometry(const XtWidgetGeometry *request, const XtWidgetGeometry *reply);

// --- Events -----------------------------------------------------------

#define XT_NONMASKABLE 0xFFFFFFFFu
#define XT_EVENT_OTHER 35        // any other Win32 message
#define XT_EVENT_DOUBLE_CLICK 36 // button double click
#define XT_EVENT_TYPE_COUNT 37

// Event mask of an event type, or XT_NONMASKABLE; for MotionNotify the
// mask follows the buttons held in state.
unsigned XtEventMaskOf(int type, unsigned state);

// --- Keys -------------------------------------------------------------

// Keysym of a Win32 virtual key that gives no character (Return, arrows,
// function keys, ...), and in *ch the character it stands for (0 none).
// 0 when the key is not in the table.
uint32_t XtKeysymOfVirtualKey(unsigned vk, int *ch);
// Keysym of one translated character: its code, or 0xFF00 + code below 32.
uint32_t XtKeysymOfChar(unsigned char c);

#endif
