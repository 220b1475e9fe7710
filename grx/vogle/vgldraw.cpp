// vgldraw: what the library draws: moves and draws with clipping against
// the view volume in homogeneous coordinates (a full clip of both ends, or
// a quick clip of the end when the line starts where the last one ended
// visible), points, rectangles, arcs, sectors and circles, polygons
// collected through the move and draw hooks, clipped as polygons by a
// reentrant Sutherland-Hodgman clipper, culled, filled or outlined, and
// hatched; and text in the device font.
#include "vgl_int.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const double kDegToRad = 0.017453292519943278;

// Distance of a point from clip plane i (0..5: x = -w, x = w, y = -w,
// y = w, z = -w, z = w); inside when not negative.
double plane_distance(const Vector p, int i)
{
    switch (i) {
    case 0: return p[3] + p[0];
    case 1: return p[3] - p[0];
    case 2: return p[3] + p[1];
    case 3: return p[3] - p[1];
    case 4: return p[3] + p[2];
    case 5: return p[3] - p[2];
    }
    vgl_error("visible: ridiculous side value");
    return 0;
}

// All four homogeneous components are interpolated, before any division by w, so that a cut lies
// on the plane under perspective too.
void lerp(Vector out, const Vector p0, const Vector p1, double t)
{
    for (int k = 0; k < 4; ++k)
        out[k] = p0[k] + t * (p1[k] - p0[k]);
}

// Draws from the device position in cpVx and cpVy, which the caller must have set, and advances it
// to the end so that a following line joins on the same pixel.
void device_line(vgl_device *d, const Vector end)
{
    int x = vgl_wtovx(end), y = vgl_wtovy(end);
    d->dev.dev_draw(x, y);
    d->cpVx = x;
    d->cpVy = y;
}

// Both ends clipped.
void clip_full(vgl_device *d, const Vector p0, const Vector p1)
{
    int c0 = 0, c1 = 0;
    for (int i = 0; i < 6; ++i) {
        d->clipdist[0][i] = plane_distance(p0, i);
        d->clipdist[1][i] = plane_distance(p1, i);
        if (d->clipdist[0][i] < 0)
            c0 |= d->bplanes[i];
        if (d->clipdist[1][i] < 0)
            c1 |= d->bplanes[i];
    }
    // A common bit means both ends lie outside the same plane, so no part of the line can be
    // visible.
    if (c0 & c1)
        return;
    double t0 = 0, t1 = 1;
    for (int i = 0; i < 6; ++i) {
        double a = d->clipdist[0][i], b = d->clipdist[1][i];
        if (a < 0 || b < 0) {
            // The fraction along the line where it meets the plane: distances -1 and 3 give 0.25.
            // If the start is outside the line enters there and t0 rises, else it leaves and t1
            // falls. The test above has removed lines with both ends outside, so a - b is not 0.
            double t = a / (a - b);
            if (a < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
    }
    // The line leaves one plane before it enters another, as when it passes a corner of the
    // volume: t0 = 0.6 with t1 = 0.4 leaves nothing to draw.
    if (t1 < t0)
        return;
    Vector s, e;
    std::memcpy(s, p0, sizeof s);
    std::memcpy(e, p1, sizeof e);
    // Valid means that the device position is the true end of the line, which lets the next draw
    // use clip_quick. A clipped end stops at the boundary instead, so the flag is cleared.
    d->cpVvalid = 1;
    if (t1 != 1) {
        lerp(e, p0, p1, t1);
        d->cpVvalid = 0;
    }
    if (t0 != 0)
        lerp(s, p0, p1, t0);
    d->cpVx = vgl_wtovx(s);
    d->cpVy = vgl_wtovy(s);
    device_line(d, e);
}

// The start is known visible: only the end is clipped.
void clip_quick(vgl_device *d, const Vector p0, const Vector p1)
{
    double t1 = 1;
    for (int i = 0; i < 6; ++i) {
        double a = plane_distance(p0, i), b = plane_distance(p1, i);
        d->clipdist[0][i] = a;
        d->clipdist[1][i] = b;
        // With the start inside, the line can only leave the volume, so the nearest exit decides.
        // The device position is already at the start from the previous line and is not set again.
        if (a >= 0 && b < 0)
            t1 = std::min(t1, a / (a - b));
    }
    Vector e;
    std::memcpy(e, p1, sizeof e);
    d->cpVvalid = 1;
    if (t1 != 1) {
        lerp(e, p0, p1, t1);
        d->cpVvalid = 0;
    }
    device_line(d, e);
}

// Composite figures switch the sync off while they draw and synchronise
// once at the end.
struct sync_off {
    vgl_device *d;
    char saved;
    // Nested figures work because each saves the state it found: when circle calls closepoly, the
    // inner object saves 0 and restores 0, and only the outermost one synchronises.
    explicit sync_off(vgl_device *dev) : d(dev), saved(dev->sync) { d->sync = 0; }
    ~sync_off()
    {
        d->sync = saved;
        if (saved && d->initialised && d->dev.dev_sync)
            d->dev.dev_sync();
    }
    // A copy would restore the flag and synchronise a second time from its own destructor.
    sync_off(const sync_off &) = delete;
    sync_off &operator=(const sync_off &) = delete;
};

// Polygon hooks.
void poly_move(double x, double y, double z)
{
    // Starts the polygon over at this vertex, dropping what was collected, so a polygon has a
    // single contour. Vertices are stored untransformed; closepoly applies the matrix.
    vgl_device *d = vgl_current();
    d->cpW[0] = x;
    d->cpW[1] = y;
    d->cpW[2] = z;
    d->nverts = 1;
    Vector &v = d->polyverts[0];
    v[0] = x, v[1] = y, v[2] = z, v[3] = 1;
}

void poly_draw(double x, double y, double z)
{
    vgl_device *d = vgl_current();
    // A vertex beyond the limit is reported and left out, and the current position stays at the
    // last one accepted.
    if (d->nverts >= VGL_MAXVERTS) {
        vgl_error("pdraw: can't draw a polygon with more than %d vertices", VGL_MAXVERTS);
        return;
    }
    d->cpW[0] = x;
    d->cpW[1] = y;
    d->cpW[2] = z;
    Vector &v = d->polyverts[d->nverts++];
    v[0] = x, v[1] = y, v[2] = z, v[3] = 1;
}

// One stage of the reentrant Sutherland-Hodgman clipper per plane: each
// remembers its first and previous vertex and passes the vertices it keeps
// (and the crossings) to the next stage; the last stage maps to pixels.
struct poly_clipper {
    vgl_device *d;
    Vector first[6], prev[6];
    bool seen[6] = {};
    int out = 0;

    explicit poly_clipper(vgl_device *dev) : d(dev) {}

    void emit(const Vector p)
    {
        if (out >= VGL_MAXVERTS)
            return; // more than the device arrays hold: the rest is dropped
        d->polyx[out] = vgl_wtovx(p);
        d->polyy[out] = vgl_wtovy(p);
        ++out;
    }
    // Takes one vertex into a stage; stage 6 is past the last plane. The first vertex is only
    // remembered, as it has no edge yet. For later ones the crossing is passed on before the
    // vertex itself, which keeps the outline in order.
    void put(int stage, const Vector p)
    {
        if (stage == 6) {
            emit(p);
            return;
        }
        if (!seen[stage]) {
            seen[stage] = true;
            std::memcpy(first[stage], p, sizeof(Vector));
        } else {
            cross(stage, prev[stage], p);
        }
        // Kept even when the vertex is outside, because the next edge starts from it.
        std::memcpy(prev[stage], p, sizeof(Vector));
        if (plane_distance(p, stage) >= 0)
            put(stage + 1, p);
    }
    void cross(int stage, const Vector a, const Vector b)
    {
        double da = plane_distance(a, stage), db = plane_distance(b, stage);
        // A distance of 0 counts as inside, as in put, so a vertex on the plane is treated alike
        // in both. Different signs also ensure that da - db is not 0.
        if ((da < 0) != (db < 0)) {
            Vector c;
            lerp(c, a, b, da / (da - db));
            put(stage + 1, c);
        }
    }
    // Adds the edge from the last vertex back to the first. Stages must close in ascending order,
    // because the crossing found here is one more vertex for the next stage, which has to arrive
    // before that stage closes.
    void close(int stage)
    {
        if (stage == 6)
            return;
        if (seen[stage])
            cross(stage, prev[stage], first[stage]);
        close(stage + 1);
    }
};

} // namespace

// Expects the vertices already transformed in polyverts. Returns 1 when the polygon is culled or
// too large; one clipped away entirely draws nothing but still returns 0.
int vgl_dopoly(vgl_device *d, int n)
{
    if (n > VGL_MAXVERTS) {
        vgl_error("dopoly: can't hatch or fill a polygon with more than %d vertices", VGL_MAXVERTS);
        return 1;
    }
    poly_clipper clip(d);
    for (int i = 0; i < n; ++i)
        clip.put(0, d->polyverts[i]);
    clip.close(0);
    int m = clip.out;
    const int *x = d->polyx, *y = d->polyy;
    // The sign of s gives the turning direction of the first three clipped vertices in pixels. For
    // (0,0), (10,0), (10,10) s is 100, which is culled when clockwise is 0 and kept when it is
    // set.
    if (d->attr->backface && m >= 3) {
        double s = (double)(x[1] - x[2]) * (y[1] - y[0]) + (double)(x[1] - x[0]) * (y[2] - y[1]);
        if (d->clockwise ? s <= 0 : s > 0)
            return 1;
    }
    if (d->attr->fill && m > 2) {
        d->dev.dev_fill(m, d->polyx, d->polyy);
    } else if (m > 0) {
        // The device draws from the current device position, so it is placed on the first vertex
        // and moved along with each edge. The closing edge is needed only from three vertices up.
        d->cpVx = x[0];
        d->cpVy = y[0];
        for (int i = 1; i < m; ++i) {
            d->dev.dev_draw(x[i], y[i]);
            d->cpVx = x[i];
            d->cpVy = y[i];
        }
        if (m >= 3) {
            d->dev.dev_draw(x[0], y[0]);
            d->cpVx = x[0];
            d->cpVy = y[0];
        }
    }
    // The device position now belongs to the polygon and not to the world position, so the next
    // draw has to transform and clip its start afresh.
    d->cpVvalid = 0;
    return 0;
}

namespace {

// Hatches the polygon of n untransformed vertices, then outlines it.
void hatch(vgl_device *d, const Vector *v, int n)
{
    const vgl_attr *a = d->attr;
    // Turns the vertices by the hatch angle so that the hatch lines become horizontal, cuts the
    // polygon with lines of constant y, and turns each piece back for drawing. The lines all take
    // the z of the first vertex.
    double c = a->hatchcos, s = a->hatchsin, pitch = a->hatchpitch;
    if (n < 2 || !(pitch > 0))
        return;
    double tx[VGL_MAXVERTS], ty[VGL_MAXVERTS];
    double ymin = 1e30, ymax = -1e30, z = v[0][2];
    for (int i = 0; i < n; ++i) {
        tx[i] = v[i][0] * c - v[i][1] * s;
        ty[i] = v[i][0] * s + v[i][1] * c;
        ymin = std::min(ymin, ty[i]);
        ymax = std::max(ymax, ty[i]);
    }
    double xs[VGL_MAXVERTS];
    // Starts one pitch below the top: from 10 down to 0 with pitch 3 the lines lie at 7, 4 and 1.
    for (double y = ymax - pitch; y >= ymin; y -= pitch) {
        int k = 0;
        for (int i = 0; i < n; ++i) {
            int j = (i + 1) % n;
            double y1 = ty[i], y2 = ty[j];
            // Nearly horizontal edges are skipped, as the division by y2 - y1 below would blow up;
            // their neighbours supply the crossings.
            if (std::fabs(y2 - y1) < 0.00001)
                continue;
            // The lower end of an edge counts and the upper does not. A line at y = 5 through the
            // vertex joining edges 0 to 5 and 5 to 9 thus meets only the second, and crossings
            // keep coming in pairs.
            if (y < std::min(y1, y2) || y >= std::max(y1, y2))
                continue;
            xs[k++] = tx[i] + (y - y1) * (tx[j] - tx[i]) / (y2 - y1);
        }
        std::sort(xs, xs + k);
        // Between sorted crossings the inside and outside alternate, so each pair bounds one piece
        // of hatching; a concave polygon may have several per line.
        for (int i = 0; i + 1 < k; i += 2) {
            move(xs[i] * c + y * s, -xs[i] * s + y * c, z);
            draw(xs[i + 1] * c + y * s, -xs[i + 1] * s + y * c, z);
        }
    }
    move(v[0][0], v[0][1], v[0][2]);
    for (int i = 1; i < n; ++i)
        draw(v[i][0], v[i][1], v[i][2]);
    draw(v[0][0], v[0][1], v[0][2]);
}

// n draws to points turned about the centre (x, y) by step radians each,
// starting from the offset (cx, cy).
void turned_draws(vgl_device *d, double x, double y, double cx, double cy, double step, int n)
{
    // One sine and cosine serve all points, as each offset is the previous one turned by the same
    // step. The first point drawn is already one step on from the starting offset.
    double c = std::cos(step), s = std::sin(step);
    for (int i = 0; i < n && d->initialised; ++i) {
        double nx = cx * c - cy * s;
        cy = cx * s + cy * c;
        cx = nx;
        draw2(x + cx, y + cy);
    }
}

} // namespace

void move(double x, double y, double z)
{
    vgl_device *d = vgl_check("move");
    if (!d)
        return;
    if (d->inpolygon) {
        d->pmove(x, y, z);
        return;
    }
    d->cpW[0] = x;
    d->cpW[1] = y;
    d->cpW[2] = z;
    // Makes the next draw transform this position as its start and clip both ends.
    d->cpVvalid = 0;
    // Without clipping draw goes straight to the device, so the device position has to be set here
    // already.
    if (d->clipoff) {
        vgl_multvector(d->cpWtrans, d->cpW, d->transmat->m);
        d->cpVx = vgl_wtovx(d->cpWtrans);
        d->cpVy = vgl_wtovy(d->cpWtrans);
    }
}

void move2(double x, double y)
{
    if (vgl_check("move2"))
        move(x, y, 0.0);
}

void draw(double x, double y, double z)
{
    vgl_device *d = vgl_check("draw");
    if (!d)
        return;
    if (d->inpolygon) {
        d->pdraw(x, y, z);
        return;
    }
    const Matrix &m = d->transmat->m;
    // After a fully visible draw cpWtrans already holds the transformed start. Otherwise it is
    // computed now, before cpW is overwritten with the new end.
    if (!d->cpVvalid)
        vgl_multvector(d->cpWtrans, d->cpW, m);
    d->cpW[0] = x;
    d->cpW[1] = y;
    d->cpW[2] = z;
    Vector p1, p0;
    vgl_multvector(p1, d->cpW, m);
    std::memcpy(p0, d->cpWtrans, sizeof p0);
    if (d->clipoff) {
        device_line(d, p1);
        // Nothing was tested for visibility, so the next draw must not rely on a visible start.
        d->cpVvalid = 0;
    } else if (d->cpVvalid) {
        clip_quick(d, p0, p1);
    } else {
        clip_full(d, p0, p1);
    }
    std::memcpy(d->cpWtrans, p1, sizeof p1);
}

void draw2(double x, double y)
{
    if (vgl_check("draw2"))
        draw(x, y, 0.0);
}

// A point is a line of no length, so it is clipped like any other line and is collected as
// vertices inside an open polygon.
void point2(double x, double y)
{
    if (!vgl_check("point2"))
        return;
    move2(x, y);
    draw2(x, y);
}

void rect(double x1, double y1, double x2, double y2)
{
    vgl_device *d = vgl_check("rect");
    if (!d)
        return;
    sync_off quiet(d);
    // Inside a polygon the caller has opened, the corners simply join it; opening another would
    // discard the vertices collected so far.
    bool as_poly = (d->attr->fill || d->attr->hatch) && !d->inpolygon;
    if (as_poly)
        openpoly();
    move2(x1, y1);
    draw2(x2, y1);
    draw2(x2, y2);
    draw2(x1, y2);
    if (as_poly)
        closepoly();
    else
        draw2(x1, y1);
}

void arc(double x, double y, double radius, double start, double end)
{
    vgl_device *d = vgl_check("arc");
    if (!d)
        return;
    sync_off quiet(d);
    // nsegs is the number of steps for a full turn. With 72, a quarter turn takes 19 steps of
    // about 4.7 degrees; an end far enough before the start gives 0 or fewer, and only the move is
    // done.
    int k = (int)((end - start) * d->nsegs / 360.0 + 1);
    double cx = radius * std::cos(start * kDegToRad), cy = radius * std::sin(start * kDegToRad);
    move2(x + cx, y + cy);
    if (k <= 0)
        return;
    turned_draws(d, x, y, cx, cy, (end - start) / k * kDegToRad, k);
}

void segment(double x, double y, double radius, double start, double end)
{
    vgl_device *d = vgl_check("segment");
    if (!d)
        return;
    sync_off quiet(d);
    // Rounded to the nearest step count and at least one, so even a narrow sector gets a rim edge:
    // 90 degrees with nsegs 72 gives 18 steps.
    int k = (int)(d->nsegs * (end - start) / 360.0 + 0.5);
    if (k < 1)
        k = 1;
    bool as_poly = (d->attr->fill || d->attr->hatch) && !d->inpolygon;
    if (as_poly)
        openpoly();
    double cx = radius * std::cos(start * kDegToRad), cy = radius * std::sin(start * kDegToRad);
    move2(x, y);
    draw2(x + cx, y + cy);
    turned_draws(d, x, y, cx, cy, (end - start) / k * kDegToRad, k);
    if (as_poly)
        closepoly();
    else
        draw2(x, y);
}

void circle(double x, double y, double radius)
{
    vgl_device *d = vgl_check("circle");
    if (!d)
        return;
    sync_off quiet(d);
    double step = 6.28318530717958 / d->nsegs;
    bool as_poly = (d->attr->fill || d->attr->hatch) && !d->inpolygon;
    if (as_poly)
        openpoly();
    move2(x + radius, y);
    // One step less than the full turn, because closing the figure supplies the last edge: with
    // nsegs 4 the points lie at 0, 90, 180 and 270 degrees.
    turned_draws(d, x, y, radius, 0, step, d->nsegs - 1);
    if (as_poly)
        closepoly();
    else
        draw2(x + radius, y);
}

void circlesegs(int n)
{
    if (vgl_device *d = vgl_current())
        d->nsegs = n;
}

void arcsegs(int n) { circlesegs(n); }

// The current position becomes the first vertex, so draws may follow at once. A move straight
// afterwards replaces it, which is how rect, segment and circle begin.
void openpoly(void)
{
    vgl_device *d = vgl_check("openpoly");
    if (!d)
        return;
    d->inpolygon = 1;
    d->pmove = poly_move;
    d->pdraw = poly_draw;
    Vector &v = d->polyverts[0];
    v[0] = d->cpW[0], v[1] = d->cpW[1], v[2] = d->cpW[2], v[3] = 1;
    d->nverts = 1;
}

void closepoly(void)
{
    vgl_device *d = vgl_check("closepoly");
    if (!d)
        return;
    // Cleared before anything is drawn, so that the moves and draws of hatch reach the device
    // instead of being collected again.
    d->inpolygon = 0;
    d->pmove = nullptr;
    d->pdraw = nullptr;
    int n = d->nverts;
    sync_off quiet(d);
    bool hatching = d->attr->hatch;
    // The transformation below works in place, while hatch needs the untransformed vertices, hence
    // the copy.
    if (hatching)
        std::memcpy(d->hatchverts, d->polyverts, sizeof(Vector) * n);
    for (int i = 0; i < n; ++i)
        vgl_multvector(d->polyverts[i], d->polyverts[i], d->transmat->m);
    int culled = vgl_dopoly(d, n);
    if (hatching && !culled && d->initialised)
        hatch(d, d->hatchverts, n);
    // The hooks kept the current world position at the last vertex; the
    // hatching moved it, so it is put back.
    if (hatching && n > 0)
        d->cpW[0] = d->hatchverts[n - 1][0], d->cpW[1] = d->hatchverts[n - 1][1],
        d->cpW[2] = d->hatchverts[n - 1][2];
    d->cpVvalid = 0;
}

void poly(int n, const double points[][3])
{
    vgl_device *d = vgl_check("poly");
    if (!d)
        return;
    if (n > VGL_MAXVERTS) {
        vgl_error("dopoly: can't hatch or fill a polygon with more than %d vertices", VGL_MAXVERTS);
        return;
    }
    sync_off quiet(d);
    for (int i = 0; i < n; ++i) {
        Vector v = {points[i][0], points[i][1], points[i][2], 1.0};
        std::memcpy(d->hatchverts[i], v, sizeof v);
        vgl_multvector(d->polyverts[i], v, d->transmat->m);
    }
    vgl_dopoly(d, n);
    if (d->attr->hatch && d->initialised)
        hatch(d, d->hatchverts, n);
    // The current position ends on the first point, where the outline closes, unlike closepoly,
    // which leaves it on the last vertex.
    if (n > 0) {
        d->cpW[0] = points[0][0];
        d->cpW[1] = points[0][1];
        d->cpW[2] = points[0][2];
    }
    d->cpVvalid = 0;
}

// Filling and hatching exclude each other: setting either flag clears the other, so fillpoly(0)
// also ends hatching.
void fillpoly(int flag)
{
    vgl_device *d = vgl_current();
    if (d && d->attr) {
        d->attr->fill = flag ? 1 : 0;
        d->attr->hatch = 0;
    }
}

void hatchpoly(int flag)
{
    vgl_device *d = vgl_current();
    if (d && d->attr) {
        d->attr->hatch = flag ? 1 : 0;
        d->attr->fill = 0;
    }
}

// Keeps the cosine and sine rather than the angle, since hatch needs only those for each polygon.
void hatchang(double degrees)
{
    vgl_device *d = vgl_check("hatchang");
    if (!d)
        return;
    d->attr->hatchcos = std::cos(degrees * kDegToRad);
    d->attr->hatchsin = std::sin(degrees * kDegToRad);
}

void hatchpitch(double pitch)
{
    vgl_device *d = vgl_check("hatchpitch");
    if (!d)
        return;
    // Written as a negation so that a value that is not a number is refused as well.
    if (!(pitch > 0)) {
        // Hatching steps down by the pitch: a pitch of 0 or below would
        // never end.
        vgl_error("hatchpitch: pitch %g is not above 0", pitch);
        return;
    }
    d->attr->hatchpitch = pitch;
}

void cullback(int flag)
{
    vgl_device *d = vgl_current();
    if (d && d->attr)
        d->attr->backface = flag ? 1 : 0;
}

// Draws the text at the current world position, shifted by its justification, and leaves that
// position at the right end of the text on the same base, so that left-justified strings can
// follow one another.
void drawstr(const char *text)
{
    vgl_device *d = vgl_current();
    if (!d || !d->initialised) {
        vgl_error("drawstr: vogle not initialized");
        return;
    }
    if (!text)
        text = "";
    sync_off quiet(d);
    int pw = 0, ph = 0;
    if (d->text_extent)
        d->text_extent(text, &pw, &ph);
    d->hwidth = pw;
    d->hheight = ph;
    double x0, y0, x1, y1;
    // The size is known in pixels only; converting two pixel points and taking the difference
    // gives it in world units without the window's offset.
    vgl_vtow(0, 0, &x0, &y0);
    vgl_vtow(pw, ph, &x1, &y1);
    double w = x1 - x0, h = y1 - y0;
    int j = d->attr->justify;
    // Bit 1 centres and bit 8 aligns right, bits 2 and 16 do the same vertically, and centring
    // wins if both are set. A text 4 units wide starts 2 units to the left with bit 1 and 4 with
    // bit 8.
    double xoff = (j & 1) ? w / 2 : (j & 8) ? w : 0;
    double yoff = (j & 2) ? h / 2 : (j & 16) ? h : 0;
    double sx = d->cpW[0] - xoff, sy = d->cpW[1] - yoff, z = d->cpW[2];
    move(sx, sy, z);
    Vector p;
    // With clipping on, move leaves the device position alone, so it is worked out here for the
    // device to place the string.
    vgl_multvector(p, d->cpW, d->transmat->m);
    d->cpVx = vgl_wtovx(p);
    d->cpVy = vgl_wtovy(p);
    d->dev.dev_string(text);
    move(sx + w, sy, z);
}

// Takes device pixels directly: neither the matrix nor the current position is used or changed.
// Null text is passed on as an empty string.
void vstringat(const char *text, int x, int row)
{
    vgl_device *d = vgl_check("vstringat");
    if (d)
        d->dev.dev_string_at(text ? text : "", x, row);
}
