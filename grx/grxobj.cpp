// grxobj: the display list of a chart (the recorded drawing): appending
// entries by keys, changing the view entries in place, and the replay of
// the list through the vector graphics library, which also fills the label
// slots from the locate entries.
#include "grxctl.h"

#include <climits>
#include <cmath>
#include <cstdarg>

void grxObjAdd(grx_dlist *list, int op, int arg, double x1, double y1, double z1, double x2, double y2, double z2,
               double w)
{
    grx_dl_entry e;
    e.op = op;
    e.arg = arg;
    e.p1[0] = x1, e.p1[1] = y1, e.p1[2] = z1;
    e.p2[0] = x2, e.p2[1] = y2, e.p2[2] = z2;
    e.w = w;
    list->entries.push_back(e);
    list->bytes += sizeof e;
}

// Keys: 1 opcode; 4, 5, 6 first x, y, z; 7-9, 11-13, 15-17 second x, y, z;
// 10, 14 the whole second point; 3 the whole first point; 2 both points;
// 23 an ortho call's six values; 24 a lookat call's seven; 18-22, 25, 26,
// 28 the integer; 27 ignored; keys outside 1..28 skipped.
int grxObjAppend(grx_dlist *list, ...)
{
    grx_dl_entry e;
    va_list ap;
    va_start(ap, list);
    for (int key = va_arg(ap, int); key != 0; key = va_arg(ap, int)) {
        switch (key) {
        case 1: e.op = va_arg(ap, int); break;
        case 2:
            for (double &v : e.p1)
                v = va_arg(ap, double);
            for (double &v : e.p2)
                v = va_arg(ap, double);
            break;
        case 3:
            for (double &v : e.p1)
                v = va_arg(ap, double);
            break;
        case 4: case 5: case 6: e.p1[key - 4] = va_arg(ap, double); break;
        case 7: case 8: case 9: e.p2[key - 7] = va_arg(ap, double); break;
        case 11: case 12: case 13: e.p2[key - 11] = va_arg(ap, double); break;
        case 15: case 16: case 17: e.p2[key - 15] = va_arg(ap, double); break;
        case 10:
        case 14:
            for (double &v : e.p2)
                v = va_arg(ap, double);
            break;
        case 23:
            for (int i = 0; i < 3; ++i) {
                e.p1[i] = va_arg(ap, double);
                e.p2[i] = va_arg(ap, double);
            }
            break;
        case 24:
            for (double &v : e.p1)
                v = va_arg(ap, double);
            for (double &v : e.p2)
                v = va_arg(ap, double);
            e.w = va_arg(ap, double);
            break;
        case 18: case 19: case 20: case 21: case 22: case 25: case 26: case 28: e.arg = va_arg(ap, int); break;
        case 27: (void)va_arg(ap, int); break;
        default: break;
        }
    }
    va_end(ap);
    list->entries.push_back(e);
    list->bytes += sizeof e;
    return 1;
}

int grxObjUpdate(grx_dlist *list, int op, const double *v, char axis)
{
    for (grx_dl_entry &e : list->entries) {
        if (e.op != op)
            continue;
        if (op == DL_ROTATE) {
            int i = axis == 'x' ? 0 : axis == 'y' ? 1 : 2;
            // Only the entry that turns about this axis.
            bool others_zero = true;
            for (int k = 0; k < 3; ++k)
                if (k != i && e.p2[k] != 0)
                    others_zero = false;
            if (!others_zero)
                continue;
            e.p2[i] = v[0];
        } else if (op == DL_TRANSLATE || op == DL_LOOKAT) {
            for (int k = 0; k < 3; ++k)
                e.p1[k] = v[k];
            if (op == DL_TRANSLATE)
                for (int k = 0; k < 3; ++k)
                    e.p2[k] = v[k];
        } else if (op == DL_ORTHO) {
            for (int k = 0; k < 3; ++k) {
                e.p1[k] = v[2 * k];
                e.p2[k] = v[2 * k + 1];
            }
        } else {
            return 0;
        }
        return 1;
    }
    return 0;
}

void grxObjClear(grx_dlist *list)
{
    list->entries.clear();
    list->bytes = 0;
}

namespace {

// Side of a 3D pie wedge: one quadrilateral per step of at most 1/64 turn.
void pie_side(const grx_dl_entry &e)
{
    const double two_pi = 2 * M_PI;
    double a0 = e.p2[0] * M_PI / 180, a1 = e.p2[1] * M_PI / 180;
    double span = std::fmod(a1 - a0, two_pi);
    if (span < 0)
        span += two_pi;
    int steps = (int)std::ceil(span / (two_pi / 64));
    if (steps < 1)
        steps = 1;
    double cx = e.p1[0], cy = e.p1[1], r = e.p1[2], h = e.p2[2];
    fillpoly(1);
    cullback(1);
    for (int i = 0; i < steps; ++i) {
        double t0 = a0 + span * i / steps, t1 = a0 + span * (i + 1) / steps;
        double x0 = cx + r * std::cos(t0), y0 = cy + r * std::sin(t0);
        double x1 = cx + r * std::cos(t1), y1 = cy + r * std::sin(t1);
        const double pts[4][3] = {{x0, y0, 0}, {x1, y1, 0}, {x1, y1, h}, {x0, y0, h}};
        poly(4, pts);
    }
    cullback(0);
    fillpoly(0);
}

void locate(grxctl *ctl, const grx_dl_entry &e)
{
    grx_slot *slot = nullptr;
    if (e.arg >= 0 && e.arg < GRX_NSLOTS)
        slot = &ctl->geom.slots[e.arg];
    else if (e.arg >= GRX_NSLOTS && (size_t)(e.arg - GRX_NSLOTS) < ctl->geom.pie_slots.size())
        slot = &ctl->geom.pie_slots[(size_t)(e.arg - GRX_NSLOTS)];
    if (!slot)
        return;
    vglLocate(1);
    vgl_locate_record(INT_MIN, INT_MIN);
    point2(e.p1[0], e.p1[1]);
    int x = 0, row = 0;
    vglLocated(&x, &row);
    vglLocate(0);
    if (x == INT_MIN)
        return; // outside the view: the slot keeps what it had
    grx_slot &s = *slot;
    if (s.x1 == -999 && s.y1 == -999) {
        s.x1 = x;
        s.y1 = row;
    } else {
        s.x2 = x;
        s.y2 = row;
    }
}

} // namespace

namespace {

// The light picture of a drag (see grxReplay): what an entry becomes.
// Returns true when the entry is done (left out or drawn here).
struct draft_replay {
    bool fill = false;       // the list asks for filled figures
    int color = -1;          // colour to take effect at the next drawing
    const grx_dl_entry *outlined = nullptr; // filled rectangle just drawn as outline

    bool take(const grx_dl_entry &e)
    {
        switch (e.op) {
        case DL_COLOR: color = e.arg; return true;
        case DL_FILL:
        case DL_HATCH:
            fill = e.op == DL_HATCH || e.arg != 0;
            fillpoly(0);
            return true;
        case DL_RECT: {
            const grx_dl_entry *edge_of = outlined;
            outlined = nullptr;
            if (!fill && edge_of && same_rect(*edge_of, e))
                return true; // the edge of the outline just drawn
            show_color();
            rect(e.p1[0], e.p1[1], e.p2[0], e.p2[1]);
            if (fill)
                outlined = &e;
            return true;
        }
        case DL_MOVE2:
        case DL_MOVE:
        case DL_ROTATE:
        case DL_TRANSLATE:
        case DL_MATRIX:
        case DL_CIRCLESEGS:
        case DL_ORTHO:
        case DL_LOOKAT:
        case DL_CULL:
            outlined = nullptr; // draws nothing: the colour can wait
            return false;
        default:
            outlined = nullptr;
            show_color();
            return false;
        }
    }
    void show_color()
    {
        if (color >= 0)
            ::color(color);
        color = -1;
    }
    static bool same_rect(const grx_dl_entry &a, const grx_dl_entry &b)
    {
        return a.p1[0] == b.p1[0] && a.p1[1] == b.p1[1] && a.p2[0] == b.p2[0] && a.p2[1] == b.p2[1];
    }
};

} // namespace

void grxReplay(grxctl *ctl)
{
    for (int i = 0; i < 3; ++i)
        ctl->geom.slots[i] = grx_slot{-999, -999, -999, -999};
    for (grx_slot &s : ctl->geom.pie_slots)
        s = grx_slot{-999, -999, -999, -999};
    vglUse(ctl->device);
    draft_replay draft;
    if (ctl->draft)
        vglSkipRepeats(1); // the faces of a bar share edges
    for (const grx_dl_entry &e : ctl->dl.entries) {
        if (ctl->draft && draft.take(e))
            continue;
        switch (e.op) {
        case DL_MOVE2: move2(e.p1[0], e.p1[1]); break;
        case DL_MOVE: move(e.p1[0], e.p1[1], e.p1[2]); break;
        case DL_DRAW2: draw2(e.p1[0], e.p1[1]); break;
        case DL_DRAW: draw(e.p1[0], e.p1[1], e.p1[2]); break;
        case DL_SEGMENT: segment(e.p1[0], e.p1[1], e.p1[2], e.p2[0], e.p2[1]); break;
        case DL_ARC: arc(e.p1[0], e.p1[1], e.p1[2], e.p2[0], e.p2[1]); break;
        case DL_PIESIDE: pie_side(e); break;
        case DL_RECT: rect(e.p1[0], e.p1[1], e.p2[0], e.p2[1]); break;
        case DL_CIRCLE: circle(e.p1[0], e.p1[1], e.p1[2]); break;
        case DL_FILL: fillpoly(e.arg); break;
        case DL_POLY:
            if (e.arg)
                openpoly();
            else
                closepoly();
            break;
        case DL_COLOR: color(e.arg); break;
        case DL_ROTATE:
            if (e.p2[0] != 0)
                rotate(e.p2[0], 'x');
            if (e.p2[1] != 0)
                rotate(e.p2[1], 'y');
            if (e.p2[2] != 0)
                rotate(e.p2[2], 'z');
            break;
        case DL_TRANSLATE: translate(e.p2[0], e.p2[1], e.p2[2]); break;
        case DL_MATRIX:
            if (e.arg == 0)
                pushmatrix();
            else
                popmatrix();
            break;
        case DL_CIRCLESEGS: circlesegs(e.arg); break;
        case DL_ORTHO: ortho(e.p1[0], e.p2[0], e.p1[1], e.p2[1], e.p1[2], e.p2[2]); break;
        case DL_LOOKAT: lookat(e.p1[0], e.p1[1], e.p1[2], e.p2[0], e.p2[1], e.p2[2], e.w); break;
        case DL_CLEAR: clear(); break;
        case DL_SWAP: swapbuf(); break;
        case DL_HATCH:
            hatchang(45);
            hatchpitch(0.05);
            hatchpoly(e.arg);
            break;
        case DL_LOCATE: locate(ctl, e); break;
        case DL_CULL: cullback(e.arg); break;
        default: break;
        }
    }
    if (ctl->draft)
        vglSkipRepeats(0);
}
