// grxgeom: the data ranges and boxes of a chart, the value axis, the
// layout of the nine text objects around the plot and the projection fit
// that leaves room for them.
#include "grxctl.h"
#include "textenc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Derives the value axis from the data and fits texts and plot into the drawing area. grxGeomData
// finds the data ranges, lets grxAxisScale choose an axis and writes the value labels. grxGeomCalc
// measures the texts, cuts a strip for each from a shrinking free frame and widens the projection
// by the room taken, so it needs those labels to be in place. Axis ranges climb a fixed ladder up
// to 2000 and double from there.
long next_range(long R)
{
    static const long table[] = {5, 10, 25, 50, 100, 250, 500, 1000};
    for (long t : table)
        if (t > R)
            return t;
    return R < 2000 ? 2000 : R * 2;
}

// Gives the first ladder range not below d: 30 gives 50, and so does 50 itself. The limit of 2^60
// keeps the doubling from overflowing.
long first_range(double d)
{
    long R = 5;
    while ((double)R < d && R < (1L << 60))
        R = next_range(R);
    return R;
}

} // namespace

// The axis runs over five steps and holds both the lowest and the highest
// value (with 0): the first range that is not below the data's span, and
// the next one for as long as the lowest value falls below the axis.
void grxAxisScale(grx_geom *g)
{
    // Stacked kinds pile up the values of a row, so their axis must hold the row sums, not single
    // values.
    bool stacked = g->kind == GA_2DLAYER || g->kind == GA_2DSTEP;
    double lo = std::min(0.0, stacked ? g->smin : g->vmin), hi = std::max(0.0, stacked ? g->smax : g->vmax);
    // An infinite or NaN range falls back to the axis 0 to 5.
    if (!std::isfinite(lo) || !std::isfinite(hi))
        lo = hi = 0;
    long R = first_range(hi - lo);
    for (;;) {
        long step = std::max(1L, R / 5);
        long first = 0;
        if (lo < 0) {
            // b is the number of steps above 0 that hold the highest value; the axis starts five
            // steps below that. For -3 to 12 the range is 25 and the step 5, so b is 3 and the
            // axis runs from -10 to 15.
            long b = hi > 0 ? (long)std::ceil(hi / (double)step) : 0;
            first = (b - 5) * step;
        }
        // For -9 to 1 the range 10 gives step 2 and a start of -8, which misses -9. The next
        // range, 25, gives step 5 and a start of -20.
        if ((double)first <= lo || R >= (1L << 60)) {
            g->step = step;
            g->axis_lo = first;
            g->divisions = GRX_NLABELS;
            // Exact, as the start is a multiple of the step: -10 with step 5 puts the 0 at index 2
            // from the bottom.
            g->zero_div = (int)(-first / step);
            return;
        }
        R = next_range(R);
    }
}

void grxGeomData(grxctl *ctl)
{
    grx_geom *g = &ctl->geom;
    const double *p = ctl->view->projection;
    bool three_d = gaIs3D(g->kind);
    // 3D kinds take the right and top limits as they are, 2D kinds the full width and height:
    // limits of -1 and 1 give 1 and 2.
    g->A = grx_box{{three_d ? p[1] : p[1] - p[0], three_d ? p[3] : p[3] - p[2], 0}, {0, 0, 0}};
    g->B = grx_box{{p[1], p[3], 0}, {0, 0, 0}};
    g->S = g->B;
    g->band = 0.08;
    // Starting from 0 keeps 0 inside the ranges, even when all values have the same sign.
    g->vmax = g->vmin = g->smax = g->smin = 0;
    for (int r = 0; r < g->rows; ++r) {
        // Positive and negative values are summed apart: 3, -2 and 4 give 7 and -2, not 5.
        double pos = 0, neg = 0;
        for (int c = 0; c < g->columns; ++c) {
            double v = g->values[(size_t)r * g->columns + c];
            g->vmax = std::max(g->vmax, v);
            g->vmin = std::min(g->vmin, v);
            (v > 0 ? pos : neg) += v;
        }
        g->smax = std::max(g->smax, pos);
        g->smin = std::min(g->smin, neg);
    }
    grxAxisScale(g);
    grx_textobj &t = ctl->text[GRX_TXT_VALUE];
    t.lines.clear();
    // Runs downwards because the first line is the top label; the last line is axis_lo.
    for (int i = g->divisions - 1; i >= 0; --i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%ld", g->axis_lo + i * g->step);
        t.lines.push_back(buf);
    }
    t.special = g->zero_div;
}

namespace {

struct measure_ctx {
    grxctl *ctl;
    double px, py; // one pixel in normalised units across and up
};

void *font_of(grxctl *ctl, const grx_textobj &t)
{
    return t.font.font ? t.font.font : ctl->default_font.font;
}

// The sizes are zeroed first, so a control without an extent function measures everything as 0.
void extent(grxctl *ctl, void *font, const char *s, int *w, int *a, int *d)
{
    *w = *a = *d = 0;
    if (ctl->fonts.extent)
        ctl->fonts.extent(ctl->fonts.ctx, font, s, w, a, d);
}

// Fills t.m from the lines in the object's font. Characters are counted and measured through
// textenc, so one of several bytes counts once.
void measure(const measure_ctx &mc, grx_textobj &t)
{
    grxctl *ctl = mc.ctl;
    void *font = font_of(ctl, t);
    int cw = 0, asc = 0, desc = 0, maxw = 0, maxc = 0;
    for (const std::string &line : t.lines) {
        int w, a, d;
        extent(ctl, font, line.c_str(), &w, &a, &d);
        asc = std::max(asc, a);
        desc = std::max(desc, d);
        maxw = std::max(maxw, w);
        maxc = std::max(maxc, (int)textenc_char_count(line.data(), line.size()));
        for (const std::string &one : textenc_split_chars(line)) {
            extent(ctl, font, one.c_str(), &w, &a, &d);
            cw = std::max(cw, w);
        }
    }
    // With no lines, or no width measured, the letter M stands in for the widest character.
    if (cw == 0) {
        int w, a, d;
        extent(ctl, font, "M", &w, &a, &d);
        cw = w;
    }
    t.m.char_w = cw * mc.px;
    t.m.line_h = (asc + desc + 2) * mc.py;
    t.m.ascent = asc * mc.py;
    t.m.descent = desc * mc.py;
    t.m.max_chars = maxc;
    // Vertical text keeps a count of characters here instead of a width.
    t.m.max_w = (t.flags & 1) ? maxw * mc.px : maxc;
}

bool shown(const grxctl *ctl, int i)
{
    int kind = ctl->geom.kind;
    bool pie = kind == GA_2DPIE || kind == GA_3DPIE, three_d = gaIs3D(kind);
    switch (i) {
    case GRX_TXT_CATEGORY:
    case GRX_TXT_VALUE: return !pie;
    case GRX_TXT_SERIES: return three_d && !pie;
    case GRX_TXT_SERTITLE: return three_d;
    case GRX_TXT_LEGEND: return (ctl->flags & GRX_LEGEND) != 0;
    default: return true;
    }
}

struct frame {
    double l, r, t, b;
};

// Takes a strip off the top of the free frame f, while the sides come from the whole frame pf.
// Each text placed later starts below it.
void horizontal_top(const frame &pf, frame &f, grx_textobj &t)
{
    double h = t.lines.size() * t.m.line_h;
    // Centres the text in the full width of 2: max_w 0.9 and char_w 0.05 leave 0.5 on each side.
    // Text too wide gets 0.
    double off = std::max(0.0, (2 - (2 * t.m.char_w + t.m.max_w)) / 2);
    t.box[0] = pf.l + off + 0.04;
    t.box[2] = pf.r - off - 0.04;
    t.box[1] = f.t;
    t.box[3] = f.t - h;
    f.t -= h + 0.04;
}

void horizontal_bottom(const frame &pf, frame &f, grx_textobj &t)
{
    double h = t.lines.size() * t.m.line_h;
    double off = std::max(0.0, (2 - (2 * t.m.char_w + t.m.max_w)) / 2);
    t.box[0] = pf.l + off + 0.04;
    t.box[2] = pf.r - off - 0.04;
    t.box[3] = f.b;
    t.box[1] = f.b + h;
    f.b += h + 0.04;
}

// Each line becomes a column of stacked characters 1.2 characters wide, centred in the height
// still free.
void vertical(frame &f, grx_textobj &t, bool right)
{
    double w = t.lines.size() * 1.2 * t.m.char_w, h = t.m.max_chars * t.m.line_h;
    double off = std::max(0.0, (f.t - f.b - h) / 2);
    t.box[1] = f.t - off;
    t.box[3] = t.box[1] - h;
    if (right) {
        t.box[2] = f.r;
        t.box[0] = f.r - w;
        f.r -= w + 0.04;
    } else {
        t.box[0] = f.l;
        t.box[2] = f.l + w;
        f.l += w + 0.04;
    }
}

} // namespace

void grxGeomCalc(grxctl *ctl)
{
    int w = ctl->draw_w > 0 ? ctl->draw_w : 1, h = ctl->draw_h > 0 ? ctl->draw_h : 1;
    // Normalised units run from -1 to 1, so one pixel is 2 / w across and 2 / h up.
    measure_ctx mc{ctl, 2.0 / w, 2.0 / h};
    const double *fr = ctl->view->frame;
    frame pf{fr[0], fr[1], fr[2], fr[3]};
    frame f{pf.l + 0.04, pf.r - 0.04, pf.t - 0.04, pf.b + 0.01};
    // The order decides who sits outside: each text takes its room from what earlier ones left, so
    // the legend lies below the footnote and the value labels lie inside the titles.
    static const int order[] = {8, 3, 7, 5, 4, 6, 1, 0, 2};
    for (int i : order) {
        grx_textobj &t = ctl->text[i];
        // Boxes are cleared and metrics taken for hidden texts too, so neither keeps values from
        // an earlier layout.
        for (double &b : t.box)
            b = 0;
        measure(mc, t);
        if (!shown(ctl, i) || t.lines.empty())
            continue;
        switch (i) {
        case GRX_TXT_LEGEND: {
            int n = (int)t.lines.size();
            double entry = t.m.max_w + 4 * t.m.char_w; // normalised
            // An entry of width 0.6 fits three times; seven entries then need (7 + 2) / 3 = 3
            // rows, with 0.1 left at each side.
            int per = entry > 0 ? (int)(2.0 / entry) : n; // drawing width / entry, in pixels alike
            // Needs n of at least 1, which the test for empty lines above ensures.
            per = std::clamp(per, 1, n);
            t.columns = per;
            t.rows = (n + per - 1) / per;
            double lh = t.rows * t.m.line_h;
            double off = (2 - per * entry) / 2;
            t.box[0] = -1 + off;
            t.box[2] = t.box[0] + per * entry;
            t.box[3] = f.b;
            t.box[1] = f.b + lh;
            f.b += lh + 0.04;
            break;
        }
        case GRX_TXT_TITLE: horizontal_top(pf, f, t); break;
        case GRX_TXT_FOOTNOTE: horizontal_bottom(pf, f, t); break;
        case GRX_TXT_VALTITLE:
            if (t.flags & 1)
                horizontal_top(pf, f, t);
            else
                vertical(f, t, false);
            break;
        case GRX_TXT_CATTITLE:
            if (t.flags & 1)
                horizontal_bottom(pf, f, t);
            else
                vertical(f, t, false);
            break;
        case GRX_TXT_SERTITLE: vertical(f, t, true); break;
        case GRX_TXT_VALUE:
            t.box[0] = f.l;
            t.box[2] = f.l + t.m.max_w;
            t.box[1] = f.t;
            t.box[3] = f.b;
            f.l += t.m.max_w + 0.04;
            break;
        // Category and series labels take no room here; their boxes stay zero.
        default: break;
        }
    }
    // Projection fit: room at each side for what the texts took.
    double top_ = pf.t - f.t, bot = f.b - pf.b, lft = f.l - pf.l, rgt = pf.r - f.r;
    const double *p = ctl->view->projection;
    double L = p[0], R = p[1], B = p[2], T = p[3], N = p[4], F = p[5];
    if (gaIs3D(ctl->geom.kind)) {
        L += 0.5, R -= 0.5, B += 0.2, T -= 0.2, N += 0.5;
    }
    double c, d;
    // The shorter side gets the larger margin: 800 x 400 gives d = 0.4 and c = 0.2.
    if (w > h) {
        d = 0.2 * w / h;
        c = 0.2;
    } else {
        d = 0.2;
        c = 0.2 * h / w;
    }
    // The top must come before the bottom, and the right before the left, as the second of each
    // pair uses the first. With T = 1, top_ = 0.1 and d = 0.2 the top becomes about 1.456.
    double T2 = 2 * top_ + (5.0 / 9 * top_ + 1) * T + d;
    double B2 = B - 2 * bot - 5.0 / 9 * bot * T2 - d;
    double R2 = 2 * rgt + (5.0 / 9 * rgt + 1) * R + c;
    double L2 = L - 2 * lft - 5.0 / 9 * lft * R2;
    if (ctl->geom.kind == GA_2DPIE) {
        // Pies are round: one unit is as many pixels across as up in the
        // device's viewport. The longer side gets the wider range, about
        // its centre.
        double vw = w, vh = h;
        if (const vgl_device *d = ctl->device; d && d->maxVx > d->minVx && d->maxVy > d->minVy)
            vw = d->maxVx - d->minVx, vh = d->maxVy - d->minVy;
        // Plot units per pixel in each direction. With both ranges 3 on 800 x 400 pixels they are
        // 0.00375 and 0.0075, so the horizontal range grows to 0.0075 * 800 = 6.
        double kx = (R2 - L2) / vw, ky = (T2 - B2) / vh;
        ctl->geom.pie_unit = std::max(kx, ky);
        if (kx < ky) {
            double half = ky * vw / 2, mid = (L2 + R2) / 2;
            L2 = mid - half, R2 = mid + half;
        } else if (ky < kx) {
            double half = kx * vh / 2, mid = (B2 + T2) / 2;
            B2 = mid - half, T2 = mid + half;
        }
    }
    const double proj[6] = {L2, R2, B2, T2, N, F};
    // Changes the entry already recorded, so the list must hold a DL_ORTHO by now; the same goes
    // for DL_TRANSLATE below.
    grxObjUpdate(&ctl->dl, DL_ORTHO, proj);
    // Added only while the flag is clear, so a layout repeated with it set does not append the two
    // entries again.
    if (!(ctl->flags & GRX_CURRENT)) {
        grxObjAdd(&ctl->dl, DL_LOCATE, 3, lft, rgt);
        grxObjAdd(&ctl->dl, DL_LOCATE, 4, top_, bot);
    }
    const double *tr = ctl->view->translation;
    double trans[3] = {tr[0], tr[1], gaIs3D(ctl->geom.kind) ? tr[2] : 0};
    // 3D pies use a fixed translation in place of the view's own.
    if (ctl->geom.kind == GA_3DPIE)
        trans[0] = trans[1] = trans[2] = -1;
    grxObjUpdate(&ctl->dl, DL_TRANSLATE, trans);
}
