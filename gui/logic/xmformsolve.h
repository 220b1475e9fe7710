// The form's attachment solver, free of Win32: every side of a child is
// tied to the form, to another child or to a fraction of the form, and the
// sides are resolved by repeated sweeps (with a visit stamp against
// attachment loops) until nothing is left unresolved, the form's free
// width or height having grown to what the children demand. Bounded by
// 10,000 sweeps and passes. The windowed form (xmform.cpp) fills the
// children's preferred sizes and attached-child indices, runs the solve,
// and moves the children to the solved sides.
#ifndef GUI_XMFORMSOLVE_H
#define GUI_XMFORMSOLVE_H

#include <cstdint>

// Sides, in the order of every side array below.
enum { XM_FORM_LEFT = 0, XM_FORM_TOP = 1, XM_FORM_RIGHT = 2, XM_FORM_BOTTOM = 3 };

// Attachments of a side.
enum {
  XmATTACH_NONE = 0,
  XmATTACH_FORM = 1,
  XmATTACH_OPPOSITE_FORM = 2,
  XmATTACH_WIDGET = 3,
  XmATTACH_OPPOSITE_WIDGET = 4,
  XmATTACH_POSITION = 5,
  XmATTACH_SELF = 6
};

// Mask bits: one per side, and the border bit every pass starts with.
enum { XM_FORM_BORDER_BIT = 0x10, XM_FORM_EXTRA_BIT = 0x20 };
// Preferred-geometry mode bits (the same values as CWWidth, CWHeight,
// CWBorderWidth).
enum { XM_FORM_PREF_WIDTH = 4, XM_FORM_PREF_HEIGHT = 8, XM_FORM_PREF_BORDER = 0x10 };

// An attached widget that is no child of the form.
#define XM_FORM_NOT_A_CHILD (-1)
// The sweep and pass limit.
#define XM_FORM_ITERATION_LIMIT 10000

// One child of the form: its constraint resources, what the caller fills
// before each solve, and the solved sides.
struct XmFormChild {
  // Constraint resources.
  unsigned char attachment[4];
  unsigned offsets_given; // bit per side
  int offset[4];          // right and bottom stored negated
  int position[4];        // in units of the fraction base
  int resizable;
  // Filled by the caller before a solve.
  int managed;
  unsigned pref_mode; // XM_FORM_PREF_... bits
  int pref_width, pref_height, pref_border;
  int target[4]; // the attached child's index in the solve's array, or XM_FORM_NOT_A_CHILD
  const char *name;
  const char *target_name[4]; // the attached widget's name (for warnings)
  // Solver state.
  unsigned solved; // bit per side, plus XM_FORM_BORDER_BIT
  int side[4];
  int border;
  uint32_t stamp;
};

// The form itself while solving: left and top are 0, right and bottom its
// width and height; a side in the fixed mask is not changed by the solve.
struct XmFormReference {
  unsigned fixed; // bit per side, plus the two extra bits
  int side[4];
  int border;
};

struct XmFormSpacing {
  int horizontal_base, vertical_base; // fraction bases, at least 1
  int horizontal_spacing, vertical_spacing;
};

// Warnings of the solve, formatted ("%s: not a child", "%s: attachment
// cycle", "gave up after 10,000 iterations").
typedef void (*XmFormWarning)(void *context, const char *text);

// A reference of the given size; each of width and height fixed or free.
XmFormReference XmFormMakeReference(int width, int fixed_width, int height, int fixed_height, int border);

// The offset in force on a side: the given offset; else 0 for a position
// attachment; else +spacing for left and top, -spacing for right and
// bottom.
int XmFormOffsetInForce(const XmFormChild &c, int side, const XmFormSpacing &spacing);

// Solves the n children (managed or not) in place and grows the form's
// free width and height. Returns 1 when every side of every managed child
// was solved, 0 when the solve gave up at the limit (the sides solved in
// the last pass stay). warn may be none.
int XmFormSolve(XmFormReference *form, const XmFormSpacing &spacing, XmFormChild *const *children, int n,
                XmFormWarning warn, void *context);

// The current value of the process-wide visit stamp.
uint32_t XmFormVisitStamp(void);

#endif
