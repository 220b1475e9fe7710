// Layout of the selection box and the message box: children stacked from
// the top, buttons of equal size in centred or spread rows, spare height
// shared out.
#include "xmdlglayout.h"

#include <algorithm>

namespace {

// Works out where the children of two kinds of dialog box go and how large each box wants to be,
// using only the numbers in the child records. A layout clears the placed flags, stacks the
// children above the buttons with a running y, and hands that y to the shared button code. It then
// compares the returned bottom with the box height to share out spare height. The preferred-size
// functions change no child and repeat the same margin sums, so a change to the stacking must be
// matched there. Layout overwrites button sizes, so preferred sizes must be filled in again before
// another measurement.
bool is_row_button(const XmDialogChild &c) { return c.managed && c.button; }

// Moves the button of a role to the index `to` (the others between shift).
void move_role(const std::vector<XmDialogChild> &children, std::vector<int> &order, int role, int to) {
  auto at = std::find_if(order.begin(), order.end(), [&](int i) { return children[i].role == role; });
  if (at == order.end() || to < 0 || to >= static_cast<int>(order.size()))
    return;
  // The index is copied before the erase, which invalidates the iterator. `to` counts positions in
  // the shortened list, so size - 1 puts the button last.
  const int index = *at;
  order.erase(at);
  order.insert(order.begin() + to, index);
}

// The managed push buttons in the order they are shown.
std::vector<int> button_order(const std::vector<XmDialogChild> &children, bool message_rules) {
  std::vector<int> order;
  for (size_t i = 0; i < children.size(); i++)
    if (is_row_button(children[i]))
      order.push_back(static_cast<int>(i));
  const int n = static_cast<int>(order.size());
  if (message_rules) {
    if (n > 1) {
      move_role(children, order, XM_DLG_OK, 0);
      move_role(children, order, XM_DLG_HELP, n - 1);
      move_role(children, order, XM_DLG_CANCEL, n - 2);
    }
  } else {
    // Help goes last, then Cancel before it, then Apply before that, each only when enough buttons
    // exist to keep OK first. OK, Apply, Cancel, Help, X becomes OK, X, Apply, Cancel, Help. With
    // four buttons or fewer, Apply keeps the place the other moves leave it.
    move_role(children, order, XM_DLG_OK, 0);
    if (n > 2)
      move_role(children, order, XM_DLG_HELP, n - 1);
    if (n > 3)
      move_role(children, order, XM_DLG_CANCEL, n - 2);
    if (n > 4)
      move_role(children, order, XM_DLG_APPLY, n - 3);
  }
  return order;
}

// Puts the buttons in rows from y; answers the bottom (the last row's y +
// its height + the margin), or y when there are no buttons.
int place_buttons(const XmDialogBox &box, std::vector<XmDialogChild> &children, bool message_rules, int y) {
  const std::vector<int> order = button_order(children, message_rules);
  if (order.empty())
    return y;
  const int mw = box.margin_width, mh = box.margin_height, W = box.width;
  int max_w = 0, max_h = 0;
  for (int i : order) {
    max_w = std::max(max_w, children[i].width);
    max_h = std::max(max_h, children[i].height);
  }
  // Guards the division when both the widest button and the margin are zero.
  const int divisor = max_w + mw == 0 ? 1 : max_w + mw;
  // Each button takes its width plus one margin, with one more margin to close the row: W 300,
  // margin 10 and widest 60 give 290 / 70 = 4. At least one is forced, so the loop below advances
  // even in a box that is too narrow.
  const int per_row = std::max(1, (W - mw) / divisor);
  size_t next = 0;
  int row_y = y;
  bool first_row = true;
  while (next < order.size()) {
    if (!first_row)
      row_y += mh + max_h;
    first_row = false;
    // The last row may hold fewer buttons and is spaced by its own count, so a single leftover
    // button is centred.
    const int n = static_cast<int>(std::min<size_t>(per_row, order.size() - next));
    int x, gap = 0;
    if (n == 1) {
      x = mw + (W - 2 * mw - max_w) / 2;
    } else if (n == 2) {
      // Two buttons leave three equal gaps. With W 300, margin 10 and widest 60 the gap is 160 / 3
      // = 53, so the buttons start at 63 and 176.
      gap = (W - 2 * mw - 2 * max_w) / 3;
      x = mw + gap;
    } else {
      x = mw;
      // Three or more buttons spread from margin to margin. Four of width 60 in W 300 with margin
      // 10 get a gap of 40 / 3 = 13 and start at 10, 83, 156 and 229.
      gap = (W - n * max_w - 2 * mw) / (n - 1);
    }
    for (int k = 0; k < n; k++) {
      XmDialogChild &b = children[order[next++]];
      b.x = x;
      b.y = row_y;
      b.width = max_w;
      b.height = max_h;
      b.placed = true;
      x += gap + max_w;
    }
  }
  return row_y + max_h + mh;
}

XmDialogChild *find_role(std::vector<XmDialogChild> &children, int role) {
  for (XmDialogChild &c : children)
    if (c.role == role)
      return &c;
  return nullptr;
}

bool managed_role(const std::vector<XmDialogChild> &children, int role) {
  for (const XmDialogChild &c : children)
    if (c.role == role && c.managed)
      return true;
  return false;
}

} // namespace

void XmSelectionBoxLayout(const XmDialogBox &box, std::vector<XmDialogChild> &children) {
  const int mw = box.margin_width, mh = box.margin_height, W = box.width, H = box.height;
  for (XmDialogChild &c : children)
    c.placed = false;
  // Children in the order they are placed (indices).
  std::vector<int> placed;
  int y = mh;
  // The table fixes the vertical order whatever the child order is. A label has no margin after
  // it, so it sits directly on its list or text.
  const struct {
    int role;
    bool margin_after;
  } stack[] = {{XM_DLG_LIST_LABEL, false}, {XM_DLG_LIST, true}, {XM_DLG_SELECTION_LABEL, false}, {XM_DLG_TEXT, true}};
  for (const auto &s : stack) {
    for (size_t i = 0; i < children.size(); i++) {
      XmDialogChild &c = children[i];
      if (c.role != s.role || !c.managed)
        continue;
      c.x = mw;
      c.y = y;
      c.width = W - 2 * mw;
      c.placed = true;
      placed.push_back(static_cast<int>(i));
      y += c.height + (s.margin_after ? mh : 0);
      // Only the first managed child of a role is stacked; a further one stays unplaced.
      break;
    }
  }
  for (size_t i = 0; i < children.size(); i++) {
    XmDialogChild &c = children[i];
    if (c.role != XM_DLG_SEPARATOR || !c.managed)
      continue;
    c.x = 0;
    c.y = y;
    c.width = W;
    c.placed = true;
    placed.push_back(static_cast<int>(i));
    y += c.height + mh;
    break;
  }
  const int bottom = place_buttons(box, children, false, y);
  // Gives the same order that place_buttons used, since placing changes none of the fields
  // button_order reads. The buttons must come last here so that the shifts below reach them.
  for (const int i : button_order(children, false))
    placed.push_back(i);

  const bool list_managed = managed_role(children, XM_DLG_LIST);
  const bool text_managed = managed_role(children, XM_DLG_TEXT);
  const bool list_grows = list_managed && box.list_size_policy == 0;
  auto shift_after_list = [&](int delta) {
    bool after = false;
    for (int i : placed) {
      // Tested before the flag is set, so the list itself stays where it is and only what follows
      // moves.
      if (after)
        children[i].y += delta;
      if (children[i].role == XM_DLG_LIST)
        after = true;
    }
  };
  if (bottom < H) {
    const int d = H - bottom;
    if (list_grows) {
      find_role(children, XM_DLG_LIST)->height += d;
      shift_after_list(d);
    } else {
      // With list and text both present, a separator makes five shares: spare 50 gives 10, so
      // list, text, separator and buttons move by 10, 20, 30 and 40, and 10 stays below.
      const int t = list_managed && text_managed ? d / 5 : list_managed || text_managed ? d / 16 : d / 3;
      int u = t;
      for (int i : placed) {
        XmDialogChild &c = children[i];
        c.y += u;
        // The step grows after the child has moved, so the extra space opens below it. Labels add
        // none and stay joined to their list or text.
        if (c.role == XM_DLG_LIST || c.role == XM_DLG_TEXT || c.role == XM_DLG_SEPARATOR)
          u += t;
      }
    }
  } else if (bottom > H && list_grows) {
    XmDialogChild *list = find_role(children, XM_DLG_LIST);
    // The list gives up at most its whole height: a list of 30 with an overflow of 50 shrinks to
    // 0, and the last 20 still run past the box.
    const int shrink = std::min(list->height, bottom - H);
    list->height -= shrink;
    shift_after_list(-shrink);
  }
}

void XmMessageBoxLayout(const XmDialogBox &box, std::vector<XmDialogChild> &children) {
  const int mw = box.margin_width, mh = box.margin_height, W = box.width, H = box.height;
  for (XmDialogChild &c : children)
    c.placed = false;
  int x = mw, y = mh, available = W - 2 * mw;
  XmDialogChild *symbol = nullptr;
  for (XmDialogChild &c : children)
    if (c.role == XM_DLG_SYMBOL && c.managed) {
      symbol = &c;
      c.x = mw;
      c.y = mh;
      c.placed = true;
      // The text column starts one margin right of the symbol. With W 300, margin 10 and a symbol
      // 32 wide, x is 52 and the width left is 238, ending at 290.
      x += mw + c.width;
      available -= mw + c.width;
      break;
    }
  auto stack = [&](XmDialogChild &c) {
    c.x = x;
    c.y = y;
    c.width = available;
    c.placed = true;
    y += mh + c.height;
  };
  // The message is stacked before the other children even if it comes later in child order.
  for (XmDialogChild &c : children)
    if (c.role == XM_DLG_MESSAGE && c.managed) {
      stack(c);
      break;
    }
  for (XmDialogChild &c : children)
    if (c.managed && !c.button && c.role != XM_DLG_MESSAGE && c.role != XM_DLG_SYMBOL &&
        c.role != XM_DLG_SEPARATOR)
      stack(c);
  // Keeps what follows clear of a symbol taller than the text column: a symbol of 40 with margins
  // of 10 raises y to at least 60.
  if (symbol)
    y = std::max(y, symbol->height + 2 * mh);
  XmDialogChild *separator = nullptr;
  for (XmDialogChild &c : children)
    if (c.role == XM_DLG_SEPARATOR && c.managed) {
      // Compared by address further down; the pointer stays valid because nothing here resizes the
      // vector.
      separator = &c;
      c.x = 0;
      c.y = y;
      c.width = W;
      c.placed = true;
      y += c.height + mh;
      break;
    }
  const int bottom = place_buttons(box, children, true, y);
  if (bottom < H) {
    // A separator makes four shares: spare 80 gives 20, so content moves 20, separator 40 and
    // buttons 60, with 20 left below. Without one, everything moves by half the spare height.
    const int t = (H - bottom) / (separator ? 4 : 2);
    for (XmDialogChild &c : children) {
      if (!c.placed)
        continue;
      if (&c == separator)
        c.y += 2 * t;
      else if (separator && is_row_button(c))
        c.y += 3 * t;
      else
        c.y += t;
    }
  }
}

void XmSelectionBoxPreferred(const XmDialogBox &box, const std::vector<XmDialogChild> &children, int *width,
                             int *height) {
  const int mw = box.margin_width, mh = box.margin_height;
  int n = 0, sum = 0, widest = 0, tallest = 0;
  for (const XmDialogChild &c : children)
    if (is_row_button(c)) {
      n++;
      sum += c.width;
      widest = std::max(widest, c.width);
      tallest = std::max(tallest, c.height);
    }
  // The max stops a box without buttons from counting a negative gap.
  int w = std::max(0, n - 1) * mw + (box.minimize_buttons ? sum : n * widest);
  int h = tallest + 2 * mh;
  auto managed = [&](int role) -> const XmDialogChild * {
    for (const XmDialogChild &c : children)
      if (c.role == role && c.managed)
        return &c;
    return nullptr;
  };
  if (const XmDialogChild *s = managed(XM_DLG_SEPARATOR))
    h += s->height + mh;
  if (const XmDialogChild *t = managed(XM_DLG_TEXT)) {
    // A label and its field share one margin, counted by the label when it is present. Text 25,
    // label 15 and margin 10 add 50; the text alone adds 35.
    h += t->height + (managed(XM_DLG_SELECTION_LABEL) ? 0 : mh);
    w = std::max(w, t->width);
  }
  if (const XmDialogChild *l = managed(XM_DLG_SELECTION_LABEL)) {
    h += l->height + mh;
    w = std::max(w, l->width);
  }
  if (const XmDialogChild *l = managed(XM_DLG_LIST)) {
    h += l->height + (managed(XM_DLG_LIST_LABEL) ? 0 : mh);
    w = std::max(w, l->width);
  }
  if (const XmDialogChild *l = managed(XM_DLG_LIST_LABEL)) {
    h += l->height + mh;
    w = std::max(w, l->width);
  }
  *width = w + 2 * mw;
  *height = h;
}

void XmMessageBoxPreferred(const XmDialogBox &box, const std::vector<XmDialogChild> &children, int *width,
                           int *height) {
  const int mw = box.margin_width, mh = box.margin_height;
  int n = 0, sum = 0, widest = 0, tallest = 0;
  int other_w = 0, other_h = 0, others = 0;
  const XmDialogChild *symbol = nullptr;
  int separator_h = 0;
  for (const XmDialogChild &c : children) {
    if (!c.managed)
      continue;
    if (c.button) {
      n++;
      sum += c.width;
      widest = std::max(widest, c.width);
      tallest = std::max(tallest, c.height);
    } else if (c.role == XM_DLG_SYMBOL) {
      symbol = &c;
    } else if (c.role == XM_DLG_SEPARATOR) {
      separator_h = c.height;
    } else {
      others++;
      other_w = std::max(other_w, c.width);
      other_h += c.height;
    }
  }
  // Buttons bring a margin on both sides of each: widths 40, 50 and 60 with margin 10 need 3 * 60
  // + 40 = 220, or 150 + 40 = 190 when minimized.
  int w = (box.minimize_buttons ? sum : n * widest) + (n ? (n + 1) * mw : 2 * mw);
  int h = tallest + 2 * mh + separator_h;
  int s = others ? other_h + (others - 1) * mh : 0;
  if (symbol) {
    // The symbol stands beside the column, so it adds to the width, while the height takes the
    // taller of the two.
    other_w += symbol->width + mw;
    s = std::max(s, symbol->height);
  }
  w = std::max(w, other_w + 2 * mw);
  h += s + 2 * mh;
  *width = w;
  *height = h;
}
