// grxtext: the nine text objects of a chart: setting their lines, their
// fonts (own or the default), copying them between controls, and drawing
// them after the replay of the display list: titles, vertical axis titles,
// the legend and the axis labels placed from the located label slots,
// with thinning of the value labels and skipping of overlapping labels.
#include "grxctl.h"
#include "textenc.h"

#include "massert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Replaces the object's lines with count new ones. A null entry becomes an empty line, so line i
// still belongs to entry i, and a count of 0 just empties the object.
void grxTextObjCopy(grx_textobj *obj, const char *const *texts, int count)
{
    obj->lines.clear();
    for (int i = 0; i < count; ++i)
        obj->lines.push_back(texts[i] ? texts[i] : "");
}

// Splits the text at newlines into one line each. Trailing newlines are dropped first but blank
// lines inside are kept, so "A\n\nB\n" gives "A", "" and "B". Null or empty text leaves the object
// without lines, which grxTextDraw takes as nothing to draw.
void grxTextXmTitleSet(grxctl *ctl, int index, const char *text)
{
    if (index < 0 || index >= GRX_NTEXT)
        return;
    grx_textobj &t = ctl->text[index];
    t.lines.clear();
    std::string s = text ? text : "";
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    if (s.empty())
        return;
    size_t start = 0;
    for (;;) {
        size_t nl = s.find('\n', start);
        t.lines.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
}

// Makes the object current and returns the font it is drawn with. Without a font of its own that
// is the control's default descriptor, so a change through the pointer then reaches the other
// objects that share the default. The control keeps ownership.
grx_font_desc *grxTextSelect(grxctl *ctl, int index)
{
    if (index < 0 || index >= GRX_NTEXT) {
        MASSERT(false);
        return nullptr;
    }
    ctl->cur_text = index;
    grx_textobj &t = ctl->text[index];
    return t.font.font ? &t.font : &ctl->default_font;
}

// A negative index means the default font; any other must be below GRX_NTEXT, as it is not checked
// here. The new font is loaded before the old one is released, so a failed load returns 0 and
// leaves the previous font in use.
int grxFontLoad(grxctl *ctl, int index, const char *name)
{
    grx_font_desc &fd = index < 0 ? ctl->default_font : ctl->text[index].font;
    void *font = name && *name && ctl->fonts.load ? ctl->fonts.load(ctl->fonts.ctx, name) : nullptr;
    if (!font)
        return 0;
    if (fd.font && ctl->fonts.release)
        ctl->fonts.release(ctl->fonts.ctx, fd.font);
    fd.font = font;
    fd.name = name;
    return 1;
}

// Fonts are loaded again by name through the target's own loader instead of sharing the handle,
// because each control releases the handles it holds. An object without a font name leaves the
// target's font as it is.
void grxTextCopyAll(grxctl *to, const grxctl *from)
{
    for (int i = 0; i < GRX_NTEXT; ++i) {
        grx_textobj &d = to->text[i];
        const grx_textobj &s = from->text[i];
        d.lines = s.lines;
        d.flags = s.flags;
        d.m = s.m;
        std::memcpy(d.box, s.box, sizeof d.box);
        if (!s.font.name.empty())
            grxFontLoad(to, i, s.font.name.c_str());
    }
    if (!from->default_font.name.empty())
        grxFontLoad(to, -1, from->default_font.name.c_str());
    to->geom.ps = from->geom.ps;
    if (!to->geom.ps.empty())
        to->geom.flags |= 0x2;
}

namespace {

// Maps normalised coordinates from -1 to 1 to pixels, with rows counted down from the top: Row(1)
// is 0 and Row(-1) is h. X and Row convert positions, px and py lengths: with w = 400, X(0.5) is
// 300 but px(0.5) is 100.
struct pen {
    grxctl *ctl;
    double w, h; // drawing area in pixels
    int X(double nx) const { return (int)std::lround((nx + 1) / 2 * w); }
    int Row(double ny) const { return (int)std::lround((1 - ny) / 2 * h); }
    double px(double n) const { return n / 2 * w; } // normalised width to pixels
    double py(double n) const { return n / 2 * h; }
};

// Selects the font for drawing and returns its handle, so that width_of measures with the same
// font the text is drawn in.
void *use_font(grxctl *ctl, const grx_textobj &t)
{
    void *font = t.font.font ? t.font.font : ctl->default_font.font;
    if (ctl->fonts.use)
        ctl->fonts.use(ctl->fonts.ctx, font);
    return font;
}

int width_of(grxctl *ctl, void *font, const std::string &s)
{
    int w = 0, a = 0, d = 0;
    if (ctl->fonts.extent)
        ctl->fonts.extent(ctl->fonts.ctx, font, s.c_str(), &w, &a, &d);
    return w;
}

void horizontal(const pen &p, grx_textobj &t)
{
    void *font = use_font(p.ctl, t);
    double lh = p.py(t.m.line_h), desc = p.py(t.m.descent) + 1;
    // Each line is centred by itself on the middle of the box. Baselines sit one descent above the
    // bottom of their line: with top 10, line height 12 and desc 3 they fall on rows 19 and 31.
    double cx = (p.X(t.box[0]) + p.X(t.box[2])) / 2.0;
    double top = p.Row(t.box[1]);
    for (size_t i = 0; i < t.lines.size(); ++i) {
        int w = width_of(p.ctl, font, t.lines[i]);
        vstringat(t.lines[i].c_str(), (int)std::lround(cx - w / 2.0), (int)std::lround(top + (i + 1) * lh - desc));
    }
}

void vertical(const pen &p, grx_textobj &t)
{
    void *font = use_font(p.ctl, t);
    double lh = p.py(t.m.line_h), cw = p.px(t.m.char_w), desc = p.py(t.m.descent) + 1;
    double top = p.Row(t.box[1]), bottom = p.Row(t.box[3]);
    double left = p.X(t.box[0]);
    for (size_t col = 0; col < t.lines.size(); ++col) {
        // One character under the other (a UTF-8 character is one).
        const std::vector<std::string> chars = textenc_split_chars(t.lines[col]);
        // Characters are spread at one and a half line heights if the column fits the box, else at
        // one. Ten characters of height 12 need 180 pixels; in a box 150 high they close up to
        // 120.
        double gap = 1.5 * lh;
        if (chars.size() * gap > bottom - top)
            gap = lh;
        double used = chars.size() * gap;
        // A column shorter than the box is centred in it; one that is too long starts at the top,
        // and the check on base below cuts it off past the bottom.
        double y = top + std::max(0.0, (bottom - top - used) / 2);
        double x = left + col * 1.2 * cw;
        for (size_t k = 0; k < chars.size(); ++k) {
            double base = y + (k + 1) * gap - desc;
            if (base > bottom + lh)
                break;
            int w = width_of(p.ctl, font, chars[k]);
            vstringat(chars[k].c_str(), (int)std::lround(x + (cw - w) / 2), (int)std::lround(base));
        }
    }
}

// Filled box in device pixels (x, row).
void pixel_box(int x1, int r1, int x2, int r2)
{
    vgl_device *d = vgl_current();
    pushmatrix();
    // With the viewport's own bounds as the world window, rect takes device pixels. Rows count
    // downwards and device y upwards, hence the subtraction from sizeSy; the matrix push and pop
    // keep the caller's transformation.
    ortho(d->minVx, d->maxVx, d->minVy, d->maxVy, -1, 1);
    fillpoly(1);
    rect(x1, d->sizeSy - r1, x2, d->sizeSy - r2);
    fillpoly(0);
    popmatrix();
}

void legend(const pen &p, grx_textobj &t)
{
    void *font = use_font(p.ctl, t);
    double lh = p.py(t.m.line_h), cw = p.px(t.m.char_w), asc = p.py(t.m.ascent), desc = p.py(t.m.descent) + 1;
    int per = std::max(1, t.columns);
    // An entry is a box one character wide, a gap of the same width and the text; two more
    // character widths separate the columns. Entries fill row by row: with three columns entry 4
    // lands in row 1, column 1.
    double widest = p.px(t.m.max_w) + 2 * cw;
    double top = p.Row(t.box[1]);
    double left = p.X(t.box[0]);
    for (size_t i = 0; i < t.lines.size(); ++i) {
        int row = (int)(i / per), colx = (int)(i % per);
        double x = left + colx * (widest + 2 * cw);
        double base = top + (row + 1) * lh - desc;
        color(10 + (int)i);
        pixel_box((int)std::lround(x), (int)std::lround(base - asc), (int)std::lround(x + cw),
                  (int)std::lround(base));
        color(0);
        (void)font;
        vstringat(t.lines[i].c_str(), (int)std::lround(x + 2 * cw), (int)std::lround(base));
    }
}

// An x of -999 marks a slot that was not located; labels that depend on it are left out.
bool slot_ok(const grx_slot &s) { return s.x1 != -999 && s.x2 != -999; }

// Labels along an axis from slot point 2 towards point 1, label i at the
// fraction pos(i); overlapping labels are skipped.
template <class Pos>
void axis_labels(const pen &p, grx_textobj &t, const grx_slot &s, int n, Pos pos, int first, int last, int dir,
                 bool centred)
{
    void *font = use_font(p.ctl, t);
    double lh = p.py(t.m.line_h);
    // The widest label sets a common offset for centred labels, so they all start the same
    // distance left of their points.
    int widest = 0;
    for (const std::string &l : t.lines)
        widest = std::max(widest, width_of(p.ctl, font, l));
    bool have = false;
    double lx = 0, ly = 0, lw = 0;
    // The end test is last + dir so that last itself is drawn; dir must lead from first to last or
    // the loop would not stop.
    for (int i = first; i != last + dir; i += dir) {
        if (i < 0 || i >= (int)t.lines.size() || i >= n)
            continue;
        double u = pos(i);
        double cx = s.x2 + u * (s.x1 - s.x2), cy = s.y2 + u * (s.y1 - s.y2) + lh;
        int w = width_of(p.ctl, font, t.lines[i]);
        double x = centred ? cx - widest / 2.0 : cx + 4;
        // Only the last label drawn is compared, and a skipped one does not replace it. With line
        // height 12 and overlapping labels 8 pixels apart, the second is skipped and the third, 16
        // away, is drawn.
        if (have && std::fabs(cy - ly) < lh && x < lx + lw && lx < x + w)
            continue;
        vstringat(t.lines[i].c_str(), (int)std::lround(x), (int)std::lround(cy));
        have = true;
        lx = x, ly = cy, lw = w;
    }
}

// Each pie's row label, centred under the pie, 2 pixels below its rim.
void pie_labels(const pen &p, grx_textobj &t, const grx_geom &g)
{
    void *font = use_font(p.ctl, t);
    double below = p.py(t.m.ascent) + 2;
    int n = (int)g.pie_slots.size();
    for (int row = 0; row < n; ++row) {
        const grx_slot &s = g.pie_slots[(size_t)row];
        // In a reversed chart the first pie takes the last label: with four pies, row 0 shows
        // label 3.
        int label = g.reversed ? n - 1 - row : row;
        if (!slot_ok(s) || label < 0 || label >= (int)t.lines.size())
            continue;
        int w = width_of(p.ctl, font, t.lines[(size_t)label]);
        vstringat(t.lines[(size_t)label].c_str(), (int)std::lround(s.x1 - w / 2.0), (int)std::lround(s.y2 + below));
    }
}

} // namespace

// Must run after the replay has located the slots, since spacing, slopes and label positions come
// from them. Spacing and slope are stored in the text objects before anything is drawn, and the
// value labels read theirs back below.
void grxTextDraw(grxctl *ctl)
{
    pen p{ctl, (double)ctl->draw_w, (double)ctl->draw_h};
    grx_geom &g = ctl->geom;
    int kind = g.kind;
    color(0);
    // Spacing and slope from the located slots.
    grx_textobj &v = ctl->text[GRX_TXT_VALUE], &c = ctl->text[GRX_TXT_CATEGORY], &sr = ctl->text[GRX_TXT_SERIES];
    const grx_slot &s0 = g.slots[0], &s1 = g.slots[1], &s2 = g.slots[2];
    if (slot_ok(s1))
        v.spacing = v.lines.size() > 1 ? (s1.y2 - s1.y1) / (double)(v.lines.size() - 1) : 0;
    if (slot_ok(s0) && g.rows > 0) {
        c.spacing = (s0.x2 - s0.x1) / g.rows;
        c.slope = s0.x2 != s0.x1 ? (s0.y1 - s0.y2) / (s0.x2 - s0.x1) : 0;
    }
    if (slot_ok(s2) && g.columns > 0) {
        sr.spacing = (s2.x1 - s2.x2) / g.columns;
        sr.slope = s2.x2 != s2.x1 ? (s2.y1 - s2.y2) / (s2.x2 - s2.x1) : 0;
    }
    // The category and value titles are in both lists; bit 1 of their flags decides which loop
    // draws them, so they never appear twice.
    static const int flat[] = {GRX_TXT_TITLE, GRX_TXT_FOOTNOTE, GRX_TXT_CATTITLE, GRX_TXT_VALTITLE};
    for (int i : flat) {
        grx_textobj &t = ctl->text[i];
        if (!t.lines.empty() && (t.flags & 1))
            horizontal(p, t);
    }
    static const int upright[] = {GRX_TXT_CATTITLE, GRX_TXT_VALTITLE, GRX_TXT_SERTITLE};
    for (int i : upright) {
        grx_textobj &t = ctl->text[i];
        if (t.lines.empty() || (t.flags & 1) || (i == GRX_TXT_SERTITLE && !gaIs3D(kind)))
            continue;
        vertical(p, t);
    }
    if ((ctl->flags & GRX_LEGEND) && !ctl->text[GRX_TXT_LEGEND].lines.empty())
        legend(p, ctl->text[GRX_TXT_LEGEND]);
    if (kind == GA_2DPIE)
        pie_labels(p, c, g);
    if (kind == GA_2DPIE || kind == GA_3DPIE)
        return;
    // Value labels from the top down, every c-th one.
    if (slot_ok(s1) && !v.lines.empty()) {
        void *font = use_font(ctl, v);
        int n = (int)v.lines.size();
        int topw = width_of(ctl, font, v.lines[0]);
        double cw = p.px(v.m.char_w), lh = p.py(v.m.line_h);
        double x0 = s1.x1 - topw - 4;
        // Enough labels are left out to keep them more than a line height apart: height 12 at
        // spacing 5 gives every third, 15 pixels apart. Without a positive spacing only the first
        // is drawn.
        int every = v.spacing > 0 ? (int)(lh / v.spacing) + 1 : n;
        if (every >= n)
            every = n;
        for (int i = 0; i < n; i += every) {
            // A minus sign is moved out one character to the left so that the digits stay aligned
            // with those of positive labels.
            double x = x0 - (v.lines[i][0] == '-' ? cw : 0);
            vstringat(v.lines[i].c_str(), (int)std::lround(x), (int)std::lround(s1.y1 + i * v.spacing + lh / 3));
        }
    }
    // Category labels: the last category first; lines and layers put their
    // categories on the division lines, the others in the middle of a slot.
    bool points = (kind == GA_2DLINE || kind == GA_2DLAYER || kind == GA_3DLINE || kind == GA_3DLAYER) && g.rows > 1;
    int rows = g.rows;
    // Going from the last category to the first gives the last one precedence when labels overlap.
    // With four rows, category 3 sits at fraction 0 on division lines or 0.125 in mid-slot, and
    // category 0 at 1 or 0.875.
    if (slot_ok(s0) && rows > 0)
        axis_labels(p, c, s0, rows,
                    [&](int i) { return points ? (double)(rows - 1 - i) / (rows - 1) : (rows - i - 0.5) / rows; },
                    rows - 1, 0, -1, !gaIs3D(kind) && (c.flags & 0x8));
    if (gaIs3D(kind) && slot_ok(s2) && g.columns > 0) {
        int cols = g.columns;
        axis_labels(p, sr, s2, cols, [&](int j) { return (j + 0.5) / cols; }, cols - 1, 0, -1, false);
    }
}
