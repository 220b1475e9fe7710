// Unit tests of the dialog-box layout: button order and rows, the spare
// height shared out, and the preferred sizes (hand-computed values).
#include "xmdlglayout.h"

#include <gtest/gtest.h>

namespace {

XmDialogChild button(int role, int w = 60, int h = 20) {
  XmDialogChild c;
  c.role = role;
  c.button = true;
  c.width = w;
  c.height = h;
  return c;
}
XmDialogChild part(int role, int w, int h, bool managed = true) {
  XmDialogChild c;
  c.role = role;
  c.width = w;
  c.height = h;
  c.managed = managed;
  return c;
}

XmDialogBox box_of(int w, int h) {
  XmDialogBox b;
  b.width = w;
  b.height = h;
  b.margin_width = b.margin_height = 10;
  return b;
}

// Message box children as the box makes them: Ok, Cancel, Help,
// Separator, message, Symbol.
std::vector<XmDialogChild> message_children(bool ok, bool cancel, bool help) {
  std::vector<XmDialogChild> c = {button(XM_DLG_OK), button(XM_DLG_CANCEL), button(XM_DLG_HELP),
                                  part(XM_DLG_SEPARATOR, 10, 2), part(XM_DLG_MESSAGE, 100, 16),
                                  part(XM_DLG_SYMBOL, 32, 32)};
  c[0].managed = ok;
  c[1].managed = cancel;
  c[2].managed = help;
  return c;
}

TEST(XmDialogLayout, MessageBoxButtons) {
  // Only Cancel: one button, centred.
  auto c = message_children(false, true, false);
  XmMessageBoxLayout(box_of(300, 0), c);
  EXPECT_EQ(c[1].x, 10 + (300 - 20 - 60) / 2);
  EXPECT_FALSE(c[0].placed);
  EXPECT_FALSE(c[2].placed);
  // Cancel unmanaged: OK, then Help, spread with a third of the room
  // around them.
  c = message_children(true, false, true);
  XmMessageBoxLayout(box_of(300, 0), c);
  const int gap = (300 - 20 - 120) / 3;
  EXPECT_EQ(c[0].x, 10 + gap);
  EXPECT_EQ(c[2].x, 10 + gap + 60 + gap);
  EXPECT_EQ(c[0].y, c[2].y);
  // A fourth button goes between OK and Cancel; Help last.
  c = message_children(true, true, true);
  c.push_back(button(XM_DLG_OTHER, 80, 24));
  XmMessageBoxLayout(box_of(400, 0), c);
  EXPECT_LT(c[0].x, c[6].x);
  EXPECT_LT(c[6].x, c[1].x);
  EXPECT_LT(c[1].x, c[2].x);
  EXPECT_EQ(c[0].width, 80); // every button as wide and high as the largest
  EXPECT_EQ(c[2].height, 24);
  EXPECT_EQ(c[0].x, 10);
  EXPECT_EQ(c[2].x + c[2].width, 400 - 10 - (400 - 4 * 80 - 20) % 3);
}

TEST(XmDialogLayout, MessageBoxStackAndSpareHeight) {
  auto c = message_children(true, false, false);
  XmMessageBoxLayout(box_of(300, 0), c);
  // Symbol at the margins, message right of it, separator below the
  // symbol's height, button below the separator.
  EXPECT_EQ(c[5].x, 10);
  EXPECT_EQ(c[5].y, 10);
  EXPECT_EQ(c[4].x, 10 + 32 + 10);
  EXPECT_EQ(c[4].width, 300 - 20 - 42);
  EXPECT_EQ(c[3].y, 32 + 20);
  EXPECT_EQ(c[3].x, 0);
  EXPECT_EQ(c[3].width, 300);
  EXPECT_EQ(c[0].y, 52 + 2 + 10);
  const int bottom = c[0].y + 20 + 10;
  // Forty pixels more: a quarter goes above the message, two above the
  // separator, three above the buttons.
  auto d = message_children(true, false, false);
  XmMessageBoxLayout(box_of(300, bottom + 40), d);
  EXPECT_EQ(d[4].y, c[4].y + 10);
  EXPECT_EQ(d[3].y, c[3].y + 20);
  EXPECT_EQ(d[0].y, c[0].y + 30);
}

TEST(XmDialogLayout, MessageBoxPreferred) {
  auto c = message_children(true, true, true);
  int w = 0, h = 0;
  XmMessageBoxPreferred(box_of(0, 0), c, &w, &h);
  EXPECT_EQ(w, 3 * 60 + 4 * 10);
  // buttons 20 + 2 margins + separator 2, then max(message 16, symbol 32)
  // + 2 margins.
  EXPECT_EQ(h, 20 + 20 + 2 + 32 + 20);
  c[4].width = 400;
  XmMessageBoxPreferred(box_of(0, 0), c, &w, &h);
  EXPECT_EQ(w, 400 + 32 + 10 + 20);
}

// Selection box children as the box makes them: Ok, Apply, Cancel, Help,
// Separator, Items (text), Selection, ItemsList, Text (list label).
std::vector<XmDialogChild> selection_children() {
  return {button(XM_DLG_OK),          button(XM_DLG_APPLY),
          button(XM_DLG_CANCEL),      button(XM_DLG_HELP),
          part(XM_DLG_SEPARATOR, 10, 2), part(XM_DLG_TEXT, 150, 24),
          part(XM_DLG_SELECTION_LABEL, 50, 16), part(XM_DLG_LIST, 150, 100),
          part(XM_DLG_LIST_LABEL, 40, 16)};
}

TEST(XmDialogLayout, SelectionBoxStack) {
  auto c = selection_children();
  XmDialogBox b = box_of(400, 0);
  b.list_size_policy = 1;
  XmSelectionBoxLayout(b, c);
  EXPECT_EQ(c[8].y, 10);                 // list label
  EXPECT_EQ(c[7].y, 26);                 // list
  EXPECT_EQ(c[6].y, 26 + 100 + 10);      // selection label
  EXPECT_EQ(c[5].y, 136 + 16);           // text
  EXPECT_EQ(c[4].y, 152 + 24 + 10);      // separator
  EXPECT_EQ(c[7].x, 10);
  EXPECT_EQ(c[7].width, 380);
  EXPECT_EQ(c[0].y, 186 + 2 + 10);
  // OK, Apply, Cancel, Help from left to right.
  EXPECT_TRUE(c[0].x < c[1].x && c[1].x < c[2].x && c[2].x < c[3].x);

  // A list that may grow takes all the spare height.
  auto g = selection_children();
  b.height = c[0].y + 20 + 10 + 50;
  b.list_size_policy = 0;
  XmSelectionBoxLayout(b, g);
  EXPECT_EQ(g[7].height, 150);
  EXPECT_EQ(g[8].y, c[8].y);
  EXPECT_EQ(g[0].y, c[0].y + 50);
  // ... and gives it back when the box is too small.
  g = selection_children();
  b.height = c[0].y + 20 + 10 - 30;
  XmSelectionBoxLayout(b, g);
  EXPECT_EQ(g[7].height, 70);
  EXPECT_EQ(g[0].y, c[0].y - 30);

  // Otherwise a fifth of the spare height each, growing after the list, the
  // text and the separator.
  g = selection_children();
  b.height = c[0].y + 20 + 10 + 50;
  b.list_size_policy = 1;
  XmSelectionBoxLayout(b, g);
  EXPECT_EQ(g[8].y, c[8].y + 10);
  EXPECT_EQ(g[7].y, c[7].y + 10);
  EXPECT_EQ(g[6].y, c[6].y + 20);
  EXPECT_EQ(g[5].y, c[5].y + 20);
  EXPECT_EQ(g[4].y, c[4].y + 30);
  EXPECT_EQ(g[0].y, c[0].y + 40);
}

TEST(XmDialogLayout, SelectionBoxPromptAndRows) {
  // A prompt: the list unmanaged, one row of buttons; with only two
  // buttons Help is not moved.
  std::vector<XmDialogChild> c = {button(XM_DLG_HELP), button(XM_DLG_OK), part(XM_DLG_TEXT, 150, 24),
                                  part(XM_DLG_LIST, 150, 100, false)};
  XmSelectionBoxLayout(box_of(300, 0), c);
  EXPECT_LT(c[1].x, c[0].x); // OK first
  EXPECT_FALSE(c[3].placed);
  EXPECT_EQ(c[2].y, 10);
  // A narrow box: one button per row, each centred under the last.
  auto n = selection_children();
  XmSelectionBoxLayout(box_of(100, 0), n);
  EXPECT_EQ(n[0].x, n[1].x);
  EXPECT_EQ(n[1].y, n[0].y + 20 + 10);
  EXPECT_EQ(n[3].y, n[0].y + 3 * 30);
}

TEST(XmDialogLayout, SelectionBoxPreferred) {
  auto c = selection_children();
  int w = 0, h = 0;
  XmSelectionBoxPreferred(box_of(0, 0), c, &w, &h);
  EXPECT_EQ(w, 3 * 10 + 4 * 60 + 20);
  EXPECT_EQ(h, 20 + 20 + (2 + 10) + 24 + (16 + 10) + 100 + (16 + 10));
  XmDialogBox minimized = box_of(0, 0);
  minimized.minimize_buttons = 1;
  c[0].width = 100;
  XmSelectionBoxPreferred(minimized, c, &w, &h);
  EXPECT_EQ(w, 3 * 10 + 100 + 3 * 60 + 20);
}

} // namespace
