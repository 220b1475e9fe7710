// vglmatrix: the matrix stack with its free list, translations and
// rotations, the orthographic projection and the viewing transformation
// of the charts, the viewport, and the mapping between transformed points
// and device pixels. Points are row vectors multiplied on the left
// (p' = p x M); row 3 of a matrix holds the translation.
#include "vgl_int.h"

#include <cmath>
#include <cstring>

namespace {

const double kDegToRad = 0.017453292519943278;

// m := p x m.
void mult_into(Matrix m, const Matrix p)
{
    // The product is built in r because each row of the result reads all rows of m; writing
    // straight into m would feed new values into later sums. It also lets p and m be the same
    // matrix.
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += p[i][k] * m[k][j];
            r[i][j] = s;
        }
    std::memcpy(m, r, sizeof r);
}

void compute_coefficients(vgl_device *d)
{
    // Centre and half extent of the pixel bounds, so that -1..1 maps onto them: bounds 0 and 800
    // give Vcx = 400 and Vsx = 400, which takes -1 to 0 and 1 to 800.
    d->Vcx = (d->minVx + d->maxVx) / 2.0;
    d->Vcy = (d->minVy + d->maxVy) / 2.0;
    d->Vsx = (d->maxVx - d->minVx) / 2.0;
    d->Vsy = (d->maxVy - d->minVy) / 2.0;
}

} // namespace

void vgl_multvector(Vector p, const Vector v, const Matrix m)
{
    // Collected in r so that p and v may be the same array.
    Vector r;
    for (int j = 0; j < 4; ++j)
        r[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j] + v[3] * m[3][j];
    std::memcpy(p, r, sizeof r);
}

void unitmatrix(Matrix m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = i == j ? 1.0 : 0.0;
}

// Duplicates the top entry, so that changes made after the push are undone by popmatrix. The value
// of the top matrix stays the same, hence cpVvalid is left alone. If no entry can be allocated the
// stack is unchanged.
void pushmatrix(void)
{
    vgl_device *d = vgl_current();
    if (!d || !d->transmat)
        return;
    vgl_mstack *e = d->msfree;
    if (e) {
        d->msfree = e->next;
    } else {
        e = static_cast<vgl_mstack *>(vgl_allocate(sizeof(vgl_mstack)));
        if (!e)
            return;
    }
    std::memcpy(e->m, d->transmat->m, sizeof(Matrix));
    e->next = d->transmat;
    d->transmat = e;
}

void popmatrix(void)
{
    vgl_device *d = vgl_current();
    if (!d || !d->transmat)
        return;
    // The last entry is not popped, so transmat stays non-null once vopen has made it. The error
    // also closes an initialised device.
    if (!d->transmat->next) {
        vgl_error("popmatrix: matrix stack empty");
        return;
    }
    vgl_mstack *e = d->transmat;
    d->transmat = e->next;
    // The entry is kept for the next pushmatrix instead of being freed; vglFree releases both
    // chains.
    e->next = d->msfree;
    d->msfree = e;
    d->cpVvalid = 0;
}

void loadmatrix(const Matrix m)
{
    vgl_device *d = vgl_check("loadmatrix");
    if (!d)
        return;
    std::memcpy(d->transmat->m, m, sizeof(Matrix));
    d->cpVvalid = 0;
}

// The new matrix goes on the left, so it acts on points before the transformations already in the
// top entry.
void multmatrix(const Matrix m)
{
    vgl_device *d = vgl_current();
    if (d && d->transmat)
        mult_into(d->transmat->m, m);
}

void translate(double x, double y, double z)
{
    vgl_device *d = vgl_check("translate");
    if (!d)
        return;
    // Same result as multiplying by a translation matrix, whose first three rows are those of the
    // unit matrix, so just row 3 changes. On a unit matrix translate(2, 3, 0) makes row 3 (2, 3,
    // 0, 1).
    Matrix &m = d->transmat->m;
    for (int j = 0; j < 4; ++j)
        m[3][j] += x * m[0][j] + y * m[1][j] + z * m[2][j];
}

void rotate(double angle, char axis)
{
    vgl_device *d = vgl_check("rotate");
    if (!d)
        return;
    double a = angle * kDegToRad, c = std::cos(a), s = std::sin(a);
    // Multiplying by a rotation about one axis mixes two rows and leaves the others as they are.
    // On a unit matrix, 90 degrees about z makes row 0 (0, 1, 0, 0) and row 1 (-1, 0, 0, 0), so
    // the point (1, 0) goes to (0, 1).
    int u, v; // the two rows that change
    double su, sv; // sign of s in the new row u and in the new row v
    switch (axis) {
    case 'x':
    case 'X':
        u = 1, v = 2, su = 1, sv = -1;
        break;
    case 'y':
    case 'Y':
        u = 0, v = 2, su = -1, sv = 1;
        break;
    case 'z':
    case 'Z':
        u = 0, v = 1, su = 1, sv = -1;
        break;
    default:
        vgl_error("rotate: illegal axis of rotation");
        return;
    }
    Matrix &m = d->transmat->m;
    for (int j = 0; j < 4; ++j) {
        // Both old values are saved first, as each new row needs both of them.
        double ru = m[u][j], rv = m[v][j];
        m[u][j] = c * ru + su * s * rv;
        m[v][j] = sv == -1 ? c * rv - s * ru : s * ru + c * rv;
    }
}

void ortho(double left, double right, double bottom, double top, double near_, double far_)
{
    vgl_device *d = vgl_check("ortho");
    if (!d)
        return;
    // The three checks keep the divisions below from dividing by zero; the matrix is untouched
    // when one fails.
    if (right == left) {
        vgl_error("ortho: left clipping plane same as right one.");
        return;
    }
    if (top == bottom) {
        vgl_error("ortho: bottom clipping plane same as top one.");
        return;
    }
    if (far_ == near_) {
        vgl_error("ortho: near clipping plane same as far one.");
        return;
    }
    Matrix &m = d->transmat->m;
    // Replaces the top matrix rather than multiplying into it. With left 0 and right 10, m[0][0]
    // is 0.2 and m[3][0] is -1, so x = 0 goes to -1 and x = 10 to 1.
    unitmatrix(m);
    m[0][0] = 2.0 / (right - left);
    m[1][1] = 2.0 / (top - bottom);
    // The minus sign makes z = -near_ go to -1 and z = -far_ to 1.
    m[2][2] = -2.0 / (far_ - near_);
    m[3][0] = -(right + left) / (right - left);
    m[3][1] = -(top + bottom) / (top - bottom);
    m[3][2] = -(far_ + near_) / (far_ - near_);
    d->cpVvalid = 0;
}

void lookat(double vx, double vy, double vz, double px, double py, double pz, double twist)
{
    vgl_device *d = vgl_check("lookat");
    if (!d)
        return;
    // Each step is multiplied on the left, so points meet the steps in reverse order: the
    // translation of the viewpoint to the origin, the turn about y, the tilt about x, then the
    // twist. Reordering the calls changes the view.
    rotate(-twist, 'z');
    if (!d->initialised)
        return;
    double dx = px - vx, dy = py - vy, dz = pz - vz;
    double l = std::sqrt(dx * dx + dz * dz), r = std::sqrt(dx * dx + dy * dy + dz * dz);
    Matrix t;
    // Zero when viewpoint and target coincide; there is no direction then, and the tilt is left
    // out.
    if (r != 0) {
        unitmatrix(t);
        t[1][1] = l / r;
        t[1][2] = (vy - py) / r;
        t[2][1] = -(vy - py) / r;
        t[2][2] = l / r;
        multmatrix(t);
    }
    // Zero when looking straight up or down: the tilt above is then a full 90 degrees, and no
    // heading can be derived.
    if (l != 0) {
        unitmatrix(t);
        t[0][0] = (vz - pz) / l;
        t[0][2] = -dx / l;
        t[2][0] = dx / l;
        t[2][2] = (vz - pz) / l;
        multmatrix(t);
    }
    translate(-vx, -vy, -vz);
}

void viewport(double xl, double xr, double yb, double yt)
{
    vgl_device *d = vgl_check("viewport");
    if (!d)
        return;
    if (xl >= xr) {
        vgl_error("viewport: xleft(%5.2f) >= xright(%5.2f)", xl, xr);
        return;
    }
    if (yb >= yt) {
        vgl_error("viewport: ybottom(%5.2f) >= ytop(%5.2f)", yb, yt);
        return;
    }
    vgl_vstack *v = d->viewport;
    // Turns -1..1 into fractions 0..1 of the device size. With sizeX 500, xr = 0.5 gives 0.75 and
    // maxVx 375. The top entry of the viewport stack is changed in place.
    v->left = xl * 0.5 + 0.5;
    v->right = xr * 0.5 + 0.5;
    v->bottom = yb * 0.5 + 0.5;
    v->top = yt * 0.5 + 0.5;
    d->maxVx = (int)(v->right * d->sizeX);
    d->maxVy = (int)(v->top * d->sizeY);
    d->minVx = (int)(v->left * d->sizeX);
    d->minVy = (int)(v->bottom * d->sizeY);
    compute_coefficients(d);
    d->cpVvalid = 0;
}

int vgl_wtovx(const Vector p)
{
    const vgl_device *d = vgl_current();
    // Expects a point already multiplied by the matrix, with p[3] not zero, and a current context.
    // Adding 0.5 before floor rounds to the nearest pixel, also below zero, where a plain cast
    // would round towards zero.
    return (int)std::floor(d->Vsx * p[0] / p[3] + d->Vcx + 0.5);
}

int vgl_wtovy(const Vector p)
{
    const vgl_device *d = vgl_current();
    return (int)std::floor(d->Vsy * p[1] / p[3] + d->Vcy + 0.5);
}

void vgl_vtow(double a, double b, double *wx, double *wy)
{
    const vgl_device *d = vgl_current();
    // Undoes the viewport mapping first, giving X and Y in the -1..1 range.
    double X = (a - d->Vcx) / d->Vsx, Y = (b - d->Vcy) / d->Vsy;
    const Matrix &m = d->transmat->m;
    // With z taken as 0, the transformed x/w = X and y/w = Y become two linear equations in x and
    // y; they are solved by determinants. Under ortho with left 0 and right 10, X = 0 gives x = 5.
    double f = m[1][0] - X * m[1][3], g = m[0][0] - X * m[0][3];
    double e = m[1][1] - Y * m[1][3], mm = m[0][1] - Y * m[0][3];
    double det = f * mm - e * g;
    double x = X, y = Y;
    // A matrix that cannot be inverted for the plane z = 0 leaves X and Y as the answer.
    if (det != 0) {
        x = (f * (Y * m[3][3] - m[3][1]) - e * (X * m[3][3] - m[3][0])) / det;
        y = (mm * (X * m[3][3] - m[3][0]) - g * (Y * m[3][3] - m[3][1])) / det;
    }
    *wx = x == 0 ? X : x;
    *wy = y == 0 ? Y : y;
}
