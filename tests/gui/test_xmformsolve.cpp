// Unit tests of the form's attachment solver: children at their preferred
// size, form and opposite-form attachments with offsets, position
// attachments on a fixed and a free form, chains of widget attachments, an
// attachment loop, a side that never solves, unmanaged and foreign
// attached widgets, and equal positions.
#include "xmformsolve.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Test fixture that stands in for a form widget. Tests fill kids through add(), attach() and
// offset(), then solve() hands the solver pointers into kids, so the computed edges are read back
// from each child's side[] and any message from warnings. The spacing starts with both bases at
// 100, so positions read as percentages, and with no gap between widgets.
struct Form {
  std::vector<XmFormChild> kids;
  std::vector<std::string> warnings;
  XmFormSpacing spacing = {100, 100, 0, 0};

  // Sixteen is a hard limit for tests that keep references: a further add() could reallocate the
  // vector and leave the earlier ones dangling.
  Form() { kids.reserve(16); } // references from add() stay valid

  XmFormChild &add(const char *name, int width, int height) {
    XmFormChild c = {};
    c.managed = 1;
    c.resizable = 1;
    c.pref_mode = XM_FORM_PREF_WIDTH | XM_FORM_PREF_HEIGHT | XM_FORM_PREF_BORDER;
    c.pref_width = width;
    c.pref_height = height;
    c.name = name;
    // The zeroed struct would otherwise name child 0 as the target of every side.
    for (int s = 0; s < 4; s++) {
      c.target[s] = XM_FORM_NOT_A_CHILD;
      c.target_name[s] = "";
    }
    kids.push_back(c);
    return kids.back();
  }
  // The target is an index into kids, in the order of the add() calls. It is read only when
  // solving, so it may name a child that is added later.
  static void attach(XmFormChild &c, int side, int attachment, int target = XM_FORM_NOT_A_CHILD) {
    c.attachment[side] = static_cast<unsigned char>(attachment);
    c.target[side] = target;
  }
  // An offset as the resource sets it: right and bottom stored negated.
  static void offset(XmFormChild &c, int side, int value) {
    c.offset[side] = side >= XM_FORM_RIGHT ? -value : value;
    // Without this bit the solver ignores the stored offset and uses the form's spacing, so an
    // explicit offset of 0 differs from none given.
    c.offsets_given |= 1u << side;
  }
  // Solver callback; context is the Form that solve() passed as this. The text is copied into a
  // string, so it need not outlive the call.
  static void note(void *context, const char *text) { static_cast<Form *>(context)->warnings.push_back(text); }

  // Returns the solver's status: 1 when solved, 0 when it gave up. The pointer array is rebuilt on
  // each call and keeps the order of kids, which target indices rely on. The size found for a free
  // form is left in ref.
  int solve(XmFormReference *ref) {
    std::vector<XmFormChild *> ptrs;
    for (XmFormChild &c : kids)
      ptrs.push_back(&c);
    return XmFormSolve(ref, spacing, ptrs.data(), static_cast<int>(ptrs.size()), note, this);
  }
  // The 1 after each size marks that dimension as fixed; the tests of a free form pass 0 for both
  // sizes and both marks.
  int solve_fixed(int width, int height) {
    XmFormReference ref = XmFormMakeReference(width, 1, height, 1, 0);
    return solve(&ref);
  }
};

// Takes the four edges in form coordinates, not a position and a size.
void expect_sides(const XmFormChild &c, int left, int top, int right, int bottom) {
  EXPECT_EQ(c.side[XM_FORM_LEFT], left) << c.name;
  EXPECT_EQ(c.side[XM_FORM_TOP], top) << c.name;
  EXPECT_EQ(c.side[XM_FORM_RIGHT], right) << c.name;
  EXPECT_EQ(c.side[XM_FORM_BOTTOM], bottom) << c.name;
}

TEST(XmFormSolve, UnattachedChildSitsAtOriginWithItsPreferredSize) {
  Form f;
  f.add("a", 80, 30);
  ASSERT_EQ(f.solve_fixed(400, 300), 1);
  expect_sides(f.kids[0], 0, 0, 80, 30);
  EXPECT_TRUE(f.warnings.empty());
}

TEST(XmFormSolve, FormAttachmentsWithOffsetsAndSpacing) {
  struct Case {
    int side, attachment, offset; // offset -1: none given
    int expected_left, expected_right;
  };
  // A 50-wide child on a 400-wide form, spacing 7.
  const Case cases[] = {
      {XM_FORM_RIGHT, XmATTACH_FORM, 10, 340, 390},          // 10 inside the right edge
      {XM_FORM_RIGHT, XmATTACH_FORM, -1, 343, 393},          // the spacing inside
      {XM_FORM_LEFT, XmATTACH_FORM, 12, 12, 62},             //
      {XM_FORM_LEFT, XmATTACH_FORM, -1, 7, 57},              //
      {XM_FORM_LEFT, XmATTACH_OPPOSITE_FORM, -60, 340, 390}, // from the right edge
      {XM_FORM_RIGHT, XmATTACH_OPPOSITE_FORM, 5, -55, -5},   // from the left edge
  };
  // Each case gets a new Form, so no attachment or offset carries over. Only one side is attached
  // and the other follows from the width of 50: a right edge at 400 - 10 = 390 puts the left one
  // at 340.
  for (const Case &c : cases) {
    Form f;
    f.spacing.horizontal_spacing = 7;
    XmFormChild &k = f.add("k", 50, 20);
    Form::attach(k, c.side, c.attachment);
    if (c.offset != -1)
      Form::offset(k, c.side, c.offset);
    ASSERT_EQ(f.solve_fixed(400, 100), 1);
    EXPECT_EQ(f.kids[0].side[XM_FORM_LEFT], c.expected_left) << c.side << "/" << c.attachment << "/" << c.offset;
    EXPECT_EQ(f.kids[0].side[XM_FORM_RIGHT], c.expected_right) << c.side << "/" << c.attachment << "/" << c.offset;
  }
}

TEST(XmFormSolve, BothSidesToTheFormStretchTheChild) {
  Form f;
  XmFormChild &k = f.add("k", 50, 20);
  for (int s = 0; s < 4; s++)
    Form::attach(k, s, XmATTACH_FORM);
  Form::offset(k, XM_FORM_LEFT, 5);
  Form::offset(k, XM_FORM_BOTTOM, 8);
  ASSERT_EQ(f.solve_fixed(300, 200), 1);
  // With both ends of an axis attached, the preferred 50 x 20 no longer counts: the right edge is
  // the form's 300 and the bottom is 200 - 8 = 192.
  expect_sides(f.kids[0], 5, 0, 300, 192);
}

TEST(XmFormSolve, PositionsOnAFixedForm) {
  Form f;
  XmFormChild &k = f.add("k", 100, 20);
  Form::attach(k, XM_FORM_LEFT, XmATTACH_POSITION);
  Form::attach(k, XM_FORM_RIGHT, XmATTACH_POSITION);
  k.position[XM_FORM_LEFT] = 25;
  k.position[XM_FORM_RIGHT] = 75;
  ASSERT_EQ(f.solve_fixed(400, 100), 1);
  // An edge lies at position * width / base: 25 * 400 / 100 = 100 and 75 * 400 / 100 = 300.
  EXPECT_EQ(f.kids[0].side[XM_FORM_LEFT], 100);
  EXPECT_EQ(f.kids[0].side[XM_FORM_RIGHT], 300);
  // Positions beyond the base are held to it; another base scales them.
  f.kids[0].position[XM_FORM_RIGHT] = 250;
  ASSERT_EQ(f.solve_fixed(400, 100), 1);
  EXPECT_EQ(f.kids[0].side[XM_FORM_RIGHT], 400);
  // With base 1000 the position 250 is within range again: 250 * 400 / 1000 = 100, and the left
  // edge is 25 * 400 / 1000 = 10.
  f.spacing.horizontal_base = 1000;
  ASSERT_EQ(f.solve_fixed(400, 100), 1);
  EXPECT_EQ(f.kids[0].side[XM_FORM_LEFT], 10);
  EXPECT_EQ(f.kids[0].side[XM_FORM_RIGHT], 100);
}

TEST(XmFormSolve, PositionsMakeAFreeFormWideEnough) {
  Form f;
  XmFormChild &k = f.add("k", 100, 20);
  Form::attach(k, XM_FORM_LEFT, XmATTACH_POSITION);
  Form::attach(k, XM_FORM_RIGHT, XmATTACH_POSITION);
  k.position[XM_FORM_LEFT] = 25;
  k.position[XM_FORM_RIGHT] = 75;
  XmFormReference ref = XmFormMakeReference(0, 0, 0, 0, 0);
  ASSERT_EQ(f.solve(&ref), 1);
  // The child has the span from 25 to 75, half of the form, so its 100 pixels need a form at least
  // 200 wide.
  EXPECT_GE(ref.side[XM_FORM_RIGHT], 200);
  EXPECT_EQ(ref.side[XM_FORM_BOTTOM], 20);
  EXPECT_GE(f.kids[0].side[XM_FORM_RIGHT] - f.kids[0].side[XM_FORM_LEFT], 100);
  // Offsets between the positions ask for more room.
  Form::offset(f.kids[0], XM_FORM_LEFT, 10);
  Form::offset(f.kids[0], XM_FORM_RIGHT, 10);
  // The previous solve wrote its result into ref, so the free form has to start again from zero.
  ref = XmFormMakeReference(0, 0, 0, 0, 0);
  ASSERT_EQ(f.solve(&ref), 1);
  // The two offsets lie within the half span: (100 + 10 + 10) / 0.5 = 240.
  EXPECT_GE(ref.side[XM_FORM_RIGHT], 240);
}

TEST(XmFormSolve, FreeFormGrowsToFitAChildAttachedToItsRightEdge) {
  Form f;
  XmFormChild &k = f.add("k", 120, 40);
  Form::attach(k, XM_FORM_RIGHT, XmATTACH_FORM);
  Form::offset(k, XM_FORM_RIGHT, 10);
  Form::attach(k, XM_FORM_BOTTOM, XmATTACH_FORM);
  XmFormReference ref = XmFormMakeReference(0, 0, 0, 0, 0);
  ASSERT_EQ(f.solve(&ref), 1);
  // The offset is added outside the child: 120 + 10 = 130. The bottom has no offset and the
  // vertical spacing is 0, so the height stays 40.
  EXPECT_EQ(ref.side[XM_FORM_RIGHT], 130);
  EXPECT_EQ(ref.side[XM_FORM_BOTTOM], 40);
  expect_sides(f.kids[0], 0, 0, 120, 40);
}

TEST(XmFormSolve, ChainOfWidgetAttachments) {
  Form f;
  f.spacing.horizontal_spacing = 4;
  for (int i = 0; i < 5; i++) {
    XmFormChild &k = f.add("k", 30 + i, 10);
    if (i == 0)
      Form::attach(k, XM_FORM_LEFT, XmATTACH_FORM);
    else
      Form::attach(k, XM_FORM_LEFT, XmATTACH_WIDGET, i - 1);
  }
  // The last child's top lines up with the first's bottom, its bottom
  // with the first's (opposite widget).
  Form::attach(f.kids[4], XM_FORM_TOP, XmATTACH_WIDGET, 0);
  Form::attach(f.kids[3], XM_FORM_BOTTOM, XmATTACH_OPPOSITE_WIDGET, 0);
  ASSERT_EQ(f.solve_fixed(400, 100), 1);
  // The spacing of 4 comes before the first child and between neighbours, so the left edges are 4,
  // 38, 73, 109 and 146.
  int x = 4;
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(f.kids[i].side[XM_FORM_LEFT], x) << i;
    EXPECT_EQ(f.kids[i].side[XM_FORM_RIGHT], x + 30 + i) << i;
    x += 30 + i + 4;
  }
  EXPECT_EQ(f.kids[4].side[XM_FORM_TOP], 10);
  EXPECT_EQ(f.kids[3].side[XM_FORM_BOTTOM], 10);
  EXPECT_EQ(f.kids[3].side[XM_FORM_TOP], 0);
  EXPECT_TRUE(f.warnings.empty());
}

TEST(XmFormSolve, AttachmentLoopWarnsAndFallsBack) {
  Form f;
  XmFormChild &a = f.add("a", 40, 10);
  XmFormChild &b = f.add("b", 50, 10);
  // The left edge of a needs the right edge of b, which in turn needs the left edge of a, so
  // neither can be solved first.
  Form::attach(a, XM_FORM_LEFT, XmATTACH_WIDGET, 1);
  Form::attach(b, XM_FORM_RIGHT, XmATTACH_WIDGET, 0);
  (void)b;
  // A loop is reported but still counts as solved, unlike the self attachment in the next test.
  ASSERT_EQ(f.solve_fixed(400, 100), 1);
  ASSERT_FALSE(f.warnings.empty());
  EXPECT_EQ(f.warnings[0], "b: attachment cycle");
  // The looping side fell back to the preferred size.
  EXPECT_EQ(f.kids[0].side[XM_FORM_RIGHT] - f.kids[0].side[XM_FORM_LEFT], 40);
  EXPECT_EQ(f.kids[1].side[XM_FORM_RIGHT] - f.kids[1].side[XM_FORM_LEFT], 50);
}

TEST(XmFormSolve, SelfAttachmentGivesUpAtTheLimit) {
  Form f;
  XmFormChild &k = f.add("k", 40, 10);
  Form::attach(k, XM_FORM_TOP, XmATTACH_SELF);
  f.add("other", 20, 20);
  // Status 0 comes with exactly one warning, and the sides solved so far are still usable.
  EXPECT_EQ(f.solve_fixed(200, 100), 0);
  ASSERT_EQ(f.warnings.size(), 1u);
  EXPECT_EQ(f.warnings[0], "gave up after 10,000 iterations");
  // What the last pass solved stays.
  expect_sides(f.kids[1], 0, 0, 20, 20);
  // A free form gives up the same way.
  f.warnings.clear();
  XmFormReference ref = XmFormMakeReference(0, 0, 0, 0, 0);
  EXPECT_EQ(f.solve(&ref), 0);
  EXPECT_EQ(f.warnings, std::vector<std::string>{"gave up after 10,000 iterations"});
}

TEST(XmFormSolve, ForeignAndUnmanagedAttachedWidgets) {
  Form f;
  XmFormChild &a = f.add("a", 40, 10);
  Form::attach(a, XM_FORM_LEFT, XmATTACH_WIDGET, XM_FORM_NOT_A_CHILD);
  // A widget outside the form has no entry in kids, so the warning takes its name from here.
  a.target_name[XM_FORM_LEFT] = "stranger";
  XmFormChild &b = f.add("b", 30, 10);
  // Index 2 is the child "hidden", added just below.
  Form::attach(b, XM_FORM_LEFT, XmATTACH_WIDGET, 2);
  XmFormChild &hidden = f.add("hidden", 10, 10);
  hidden.managed = 0;
  ASSERT_EQ(f.solve_fixed(200, 100), 1);
  EXPECT_EQ(f.warnings, std::vector<std::string>{"stranger: not a child"});
  expect_sides(f.kids[0], 0, 0, 40, 10);
  expect_sides(f.kids[1], 0, 0, 30, 10); // silently as if unattached
}

TEST(XmFormSolve, EqualPositionsAndZeroBasesDoNotDivide) {
  Form f;
  XmFormChild &k = f.add("k", 40, 10);
  Form::attach(k, XM_FORM_LEFT, XmATTACH_POSITION);
  Form::attach(k, XM_FORM_RIGHT, XmATTACH_POSITION);
  k.position[XM_FORM_LEFT] = k.position[XM_FORM_RIGHT] = 50;
  XmFormReference ref = XmFormMakeReference(0, 0, 0, 0, 0);
  // A span of zero width cannot hold 40 pixels at any form size, so the status is left open here.
  // On the fixed form below the position alone decides: 50 * 200 / 100 = 100.
  f.solve(&ref); // may give up or not; it must not divide by zero
  EXPECT_EQ(f.solve_fixed(200, 100), 1);
  EXPECT_EQ(f.kids[0].side[XM_FORM_LEFT], 100);
  // A base of 0 puts the position at the form's left edge.
  f.spacing.horizontal_base = 0;
  EXPECT_EQ(f.solve_fixed(200, 100), 1);
  EXPECT_EQ(f.kids[0].side[XM_FORM_LEFT], 0);
}

TEST(XmFormSolve, OffsetInForce) {
  XmFormChild c = {};
  const XmFormSpacing sp = {100, 100, 3, 5};
  // With no offset given, the spacing of the side's axis applies, negated for right and bottom
  // just as stored offsets are.
  EXPECT_EQ(XmFormOffsetInForce(c, XM_FORM_LEFT, sp), 3);
  EXPECT_EQ(XmFormOffsetInForce(c, XM_FORM_TOP, sp), 5);
  EXPECT_EQ(XmFormOffsetInForce(c, XM_FORM_RIGHT, sp), -3);
  EXPECT_EQ(XmFormOffsetInForce(c, XM_FORM_BOTTOM, sp), -5);
  c.attachment[XM_FORM_RIGHT] = XmATTACH_POSITION;
  // The spacing does not apply to a position attachment; only an offset given explicitly moves it,
  // and that is returned with its stored sign.
  EXPECT_EQ(XmFormOffsetInForce(c, XM_FORM_RIGHT, sp), 0);
  c.offsets_given = 1u << XM_FORM_RIGHT;
  c.offset[XM_FORM_RIGHT] = -10;
  EXPECT_EQ(XmFormOffsetInForce(c, XM_FORM_RIGHT, sp), -10);
}

} // namespace
