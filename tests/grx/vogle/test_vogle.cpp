// The vector graphics library through the raster test device: opening and
// usage errors, colours, buffers, the matrix operations against
// hand-computed matrices, the viewport and the mappings between world and
// device, line and polygon clipping, arcs, sectors and circles, culling,
// the vertex limit, hatching and text, and the locate mode.
#include "massert.h"
#include "vgl_test_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test starts on a fresh 400 by 300 context and reads results two ways: straight from the
// fields of d, and from the text log the raster device keeps of its calls. The drawing square is
// 300 pixels, so with the unit matrix a world value v lands on pixel 150 + 150 * v. The device
// numbers expected below rest on that; 0.5 gives 225. The pointer d stays usable after vexit or a
// usage error, since tests go on reading its fields and reopen with vopen.
struct Vogle : ::testing::Test {
    vgl_device *d = nullptr;
    void SetUp() override
    {
        // The last error message outlives a context, so it is emptied here to keep one test's
        // message out of the next.
        vgl_clear_error();
        d = vgl_raster::open(400, 300);
        ASSERT_TRUE(d->initialised);
    }
    void TearDown() override { vgl_raster::close(d); }

    // Compares with the top of the matrix stack. The tolerance is needed because terms such as the
    // cosine of 90 degrees do not come out as exactly 0.
    void expect_matrix(const Matrix want)
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(d->transmat->m[i][j], want[i][j], 1e-12) << "m" << i << j;
    }
    // Counts whole-line matches, so "fill 4" does not count a "fill 40". The count runs over the
    // log since it was last cleared, which is why an unchanged count means the last call drew
    // nothing.
    static int count(const std::string &line)
    {
        int n = 0;
        for (const std::string &l : vgl_raster::the().log)
            n += l == line;
        return n;
    }
    static int count_prefix(const std::string &prefix)
    {
        int n = 0;
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a starts-with test.
        for (const std::string &l : vgl_raster::the().log)
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
};

// After a usage error the context is closed and later calls draw nothing.
void expect_closed(vgl_device *d, const char *text)
{
    // The message must be read first: the calls further down fail on the closed context and put
    // their own text in its place.
    EXPECT_STREQ(vgl_last_error(), text);
    EXPECT_FALSE(d->initialised);
    EXPECT_EQ(vgl_raster::the().log.back(), "exit");
    // Emptied so that the final check sees only what the calls after the error did.
    vgl_raster::the().log.clear();
    color(3);
    move2(0, 0);
    draw2(0.5, 0.5);
    clear();
    EXPECT_TRUE(vgl_raster::the().log.empty()) << vgl_raster::log_text();
}

TEST_F(Vogle, OpeningSetsTheDefaults)
{
    EXPECT_EQ(d->nsegs, 32);
    EXPECT_EQ(d->clockwise, 1);
    EXPECT_EQ(d->attr->justify, 36);
    EXPECT_EQ(d->attr->hatchcos, 1.0);
    EXPECT_EQ(d->attr->hatchpitch, 0.1);
    EXPECT_EQ(d->cpW[3], 1.0);
    EXPECT_EQ(d->sync, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d->bplanes[i], 1 << i);
    // Opening again closes first and keeps the stacks.
    vgl_mstack *m = d->transmat;
    // The expected log holds only the exit and init of this call, so it relies on the log being
    // empty when SetUp is done.
    vopen("raster");
    EXPECT_TRUE(d->initialised);
    EXPECT_EQ(d->transmat, m);
    EXPECT_EQ(vgl_raster::the().log, (std::vector<std::string>{"exit", "init"}));
}

TEST_F(Vogle, UnknownAndPostScriptDevicesLeaveTheContextClosed)
{
    // Static, because a lambda without captures can still reach it, and only such a lambda
    // converts to the plain function pointer the hook takes. It is cleared since it keeps its
    // contents when the test is repeated in one process.
    static std::vector<std::string> fired;
    fired.clear();
    massert_hook_fn old = massert_set_hook([](const char *c, const char *f, int) { fired.push_back(std::string(c) + " " + f); });
    vopen("PostScript");
    EXPECT_FALSE(d->initialised);
    EXPECT_EQ(fired, (std::vector<std::string>{"FALSE grx/vogle/vglps"}));
    vopen("plotter");
    EXPECT_FALSE(d->initialised);
    // The hook is global to the process, so the previous one is put back before other tests run.
    massert_set_hook(old);
    move2(0, 0);
    EXPECT_STREQ(vgl_last_error(), "move2: vogle not initialised");
    drawstr("x");
    EXPECT_STREQ(vgl_last_error(), "drawstr: vogle not initialized");
}

TEST_F(Vogle, ColoursWrapAndRefuseIndex64)
{
    // The index wraps only when the colour is looked up: 70 - 64 = 6 picks the entry, while the
    // attribute keeps the 70. Setting an entry does not wrap, so 64 is refused below and 63 is the
    // last index accepted.
    color(70);
    EXPECT_EQ(vgl_raster::the().fg, 0x00FFFFu); // entry 6, cyan
    EXPECT_EQ(d->attr->color, 70);
    vgl_color c = {1, 2, 3, 4};
    EXPECT_EQ(setcolor(64, &c), -1);
    EXPECT_EQ(mapcolor(64, 1, 2, 3), -1);
    EXPECT_EQ(setcolor(63, &c), 0);
    EXPECT_EQ(d->colors[63].blue, 4);
    EXPECT_EQ(getdepth(), 24);
}

TEST_F(Vogle, BackBufferShowsOnlyAfterSwap)
{
    // Without a preceding backbuf there is nothing to swap, which is reported as -1 and leaves the
    // context open.
    EXPECT_EQ(swapbuf(), -1);
    EXPECT_EQ(backbuf(), 1);
    EXPECT_EQ(d->sync, 0);
    color(1);
    // Paints the back buffer in colour 1. The front picture stays black until the swap, then shows
    // red.
    clear();
    EXPECT_EQ(vgl_raster::front().px[0], 0u);
    EXPECT_EQ(swapbuf(), 1);
    EXPECT_EQ(vgl_raster::front().px[0], 0xFF0000u);
    frontbuf();
    EXPECT_EQ(d->inbackbuffer, 0);
    EXPECT_EQ(d->sync, 1);
}

TEST_F(Vogle, RotateAxesInEitherCase)
{
    // The factor turns degrees into radians. Points are row vectors multiplied from the left, so
    // the sine stands at +s in row 0 for a turn about z: (1, 0) goes to (c, s).
    const double c = std::cos(30 * 0.017453292519943278), s = std::sin(30 * 0.017453292519943278);
    struct row {
        char lower, upper;
        Matrix want;
    } rows[] = {
        {'x', 'X', {{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}},
        {'y', 'Y', {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}},
        {'z', 'Z', {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.lower);
        unitmatrix(d->transmat->m);
        rotate(30, r.lower);
        expect_matrix(r.want);
        unitmatrix(d->transmat->m);
        rotate(30, r.upper);
        expect_matrix(r.want);
    }
    Matrix before;
    // Applied on top of the last turn, so the matrix that a zero angle must leave alone is not a
    // trivial one.
    translate(1, 2, 3);
    std::memcpy(before, d->transmat->m, sizeof before);
    rotate(0, 'y');
    expect_matrix(before);
    rotate(90, 'w');
    expect_closed(d, "rotate: illegal axis of rotation");
    vopen("raster");
    EXPECT_TRUE(d->initialised);
}

TEST_F(Vogle, TranslateAndMultmatrixPremultiply)
{
    rotate(90, 'z'); // rows: (0,1,0,0), (-1,0,0,0)
    // The new translation row is 2 * row 0 + 3 * row 1 + 4 * row 2 = (-3, 2, 4). Multiplying on
    // the other side would leave (2, 3, 4) there.
    translate(2, 3, 4);
    const Matrix want = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {-3, 2, 4, 1}};
    expect_matrix(want);
    const Matrix scale = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Premultiplying scales the rows: row 0 by 2, row 1 by 3. The translation row keeps its
    // values.
    multmatrix(scale);
    const Matrix want2 = {{0, 2, 0, 0}, {-3, 0, 0, 0}, {0, 0, 1, 0}, {-3, 2, 4, 1}};
    expect_matrix(want2);
}

TEST_F(Vogle, OrthoEntriesAndErrors)
{
    // The scales are 2/8, 2/4 and -2/4, the offsets -(6 - 2)/8, -(3 - 1)/4 and -(5 + 1)/4.
    ortho(-2, 6, -1, 3, 1, 5);
    const Matrix want = {{0.25, 0, 0, 0}, {0, 0.5, 0, 0}, {0, 0, -0.5, 0}, {-0.5, -0.5, -1.5, 1}};
    expect_matrix(want);
    struct bad {
        double l, r, b, t, n, f;
        const char *text;
    } rows[] = {
        {1, 1, 0, 1, 0, 1, "ortho: left clipping plane same as right one."},
        {0, 1, 2, 2, 0, 1, "ortho: bottom clipping plane same as top one."},
        {0, 1, 0, 1, 3, 3, "ortho: near clipping plane same as far one."},
    };
    for (const bad &r : rows) {
        // Each bad call closes the context, so it is opened again for the next row.
        vopen("raster");
        ortho(r.l, r.r, r.b, r.t, r.n, r.f);
        expect_closed(d, r.text);
    }
}

TEST_F(Vogle, LookatFromStraightAboveHasNoTurnAboutY)
{
    // The eye (1, 5, 2) is straight above the reference point (1, 0, 2), so their horizontal
    // distance is 0 and gives no angle about y. The expected matrix sends the eye to the origin
    // and the reference point to (0, 0, -5).
    lookat(1, 5, 2, 1, 0, 2, 0);
    const Matrix want = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {-1, 2, -5, 1}};
    expect_matrix(want);
    // The twist turns about z first.
    unitmatrix(d->transmat->m);
    lookat(1, 5, 2, 1, 0, 2, 90);
    Matrix got;
    std::memcpy(got, d->transmat->m, sizeof got);
    unitmatrix(d->transmat->m);
    // Because calls premultiply, the first call here acts on a point last: the point is moved by
    // minus the eye, turned about x, then twisted.
    rotate(-90, 'z');
    Matrix step = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}};
    multmatrix(step);
    translate(-1, -5, -2);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(got[i][j], d->transmat->m[i][j], 1e-12);
    // A general eye: the reference point lands on the -z axis at distance R.
    unitmatrix(d->transmat->m);
    lookat(3, 4, 5, 0, 0, 0, 0);
    Vector ref = {0, 0, 0, 1}, p;
    vgl_multvector(p, ref, d->transmat->m);
    EXPECT_NEAR(p[0], 0, 1e-12);
    EXPECT_NEAR(p[1], 0, 1e-12);
    EXPECT_NEAR(p[2], -std::sqrt(50.0), 1e-12);
}

TEST_F(Vogle, MatrixStackReusesPoppedEntries)
{
    translate(1, 0, 0);
    pushmatrix();
    vgl_mstack *top = d->transmat;
    translate(5, 0, 0);
    // Brings back the translation of 1 and parks the popped entry on the free list, from which the
    // next push takes it instead of a new one.
    popmatrix();
    EXPECT_EQ(d->transmat->m[3][0], 1.0);
    EXPECT_EQ(d->msfree, top);
    pushmatrix();
    EXPECT_EQ(d->transmat, top);
    EXPECT_EQ(d->msfree, nullptr);
    popmatrix();
    // Only the bottom entry is left by now, and popping it is a usage error.
    popmatrix();
    expect_closed(d, "popmatrix: matrix stack empty");
}

TEST_F(Vogle, ViewportOnTheSquareAndAfterAResize)
{
    EXPECT_EQ(d->sizeX, 300);
    viewport(-1, 1, -1, 1);
    EXPECT_EQ(d->minVx, 0);
    EXPECT_EQ(d->maxVx, 300);
    EXPECT_EQ(d->minVy, 0);
    EXPECT_EQ(d->maxVy, 300);
    d->sizeX = d->sizeSx = 400; // what a resize does to the sizes
    viewport(-1, 1, -1, 1);
    EXPECT_EQ(d->maxVx, 400);
    EXPECT_EQ(d->maxVy, 300);
    EXPECT_EQ(d->Vcx, 200);
    EXPECT_EQ(d->Vsy, 150);
    viewport(-0.5, 0.25, -1, 0); // fractions dropped: 0.25*400, 0.625*400
    EXPECT_EQ(d->minVx, 100);
    EXPECT_EQ(d->maxVx, 250);
    EXPECT_EQ(d->maxVy, 150);
    viewport(0.5, 0.5, -1, 1);
    // The texts print the numbers at least five characters wide, hence the blank before 0.50 and
    // none before -1.00. Equal edges are refused just like swapped ones.
    expect_closed(d, "viewport: xleft( 0.50) >= xright( 0.50)");
    vopen("raster");
    viewport(-1, 1, 1, -1);
    expect_closed(d, "viewport: ybottom( 1.00) >= ytop(-1.00)");
}

TEST_F(Vogle, WorldToDeviceAndBack)
{
    Vector p = {0.5, -0.5, 0, 1}, q = {1, 1, 0, 2};
    EXPECT_EQ(vgl_wtovx(p), 225);
    EXPECT_EQ(vgl_wtovy(p), 75);
    // The mapping divides by w: 1 / 2 gives the same pixel as 0.5.
    EXPECT_EQ(vgl_wtovx(q), 225);
    double wx, wy;
    translate(0.5, 0.25, 0);
    vgl_vtow(300, 225, &wx, &wy); // X = 1, Y = 0.5
    EXPECT_DOUBLE_EQ(wx, 0.5);
    EXPECT_DOUBLE_EQ(wy, 0.25);
    // World x comes out exactly 0: the normalised device x instead.
    vgl_vtow(225, 187.5, &wx, &wy);
    EXPECT_DOUBLE_EQ(wx, 0.5);
    EXPECT_DOUBLE_EQ(wy, 0.25);
}

TEST_F(Vogle, LineClippingFullThenQuick)
{
    move2(2, 0.5);
    draw2(3, 0.5); // wholly beyond x = w
    EXPECT_EQ(count_prefix("draw"), 0);
    EXPECT_FALSE(d->cpVvalid);
    draw2(0, 0.5); // enters: starts at the crossing x = 1
    EXPECT_EQ(vgl_raster::the().log.back(), "draw 300,225 150,225");
    EXPECT_TRUE(d->cpVvalid);
    // The quick clip starts where the last line ended even though the
    // matrix moved meanwhile.
    translate(0.5, 0, 0);
    // The matrix now adds 0.5, so the end is at pixel 225. Recomputing the start from its world
    // position would give 225 too, instead of the stored 150.
    draw2(0, -0.5);
    EXPECT_EQ(vgl_raster::the().log.back(), "draw 150,225 225,75");
    draw2(2, -0.5); // leaves: ends at x = w, position invalid
    EXPECT_EQ(vgl_raster::the().log.back(), "draw 225,75 300,75");
    EXPECT_FALSE(d->cpVvalid);
    // Crossing a corner outside the volume: nothing, though no plane holds both ends.
    move2(0, 2.5);
    // With the translation the line runs from (0.5, 2.5) to (3, 0) and passes x = 1 at y = 2, so
    // it misses the volume.
    draw2(2.5, 0);
    EXPECT_EQ(count_prefix("draw"), 3);
    // Through near and far planes in 3D.
    unitmatrix(d->transmat->m);
    move(0, 0, -3);
    // The depth runs from -3 to 3, so the planes at -1 and 1 cut at one and two thirds of the
    // line: x = 0.5 / 3 gives 175, x = 1 / 3 gives 200.
    draw(0.5, 0.5, 3);
    EXPECT_EQ(vgl_raster::the().log.back(), "draw 175,175 200,200");
}

TEST_F(Vogle, ArcsSectorsAndCircles)
{
    arc(0, 0, 0.5, 90, 80); // end below start: the move alone
    EXPECT_EQ(count_prefix("draw"), 0);
    EXPECT_NEAR(d->cpW[0], 0, 1e-12);
    EXPECT_NEAR(d->cpW[1], 0.5, 1e-12);
    // At 32 chords a turn, 90 degrees span 8, and the expected count is one more. The sector of
    // zero angle below likewise still takes one step.
    arc(0, 0, 0.5, 0, 90); // 32 segments: 9 chords
    EXPECT_EQ(count_prefix("draw"), 9);
    EXPECT_NEAR(d->cpW[0], 0, 1e-12);
    vgl_raster::the().log.clear();
    fillpoly(1);
    segment(0, 0, 0.5, 40, 40); // one step: centre, start, start again
    EXPECT_EQ(vgl_raster::the().log, (std::vector<std::string>{"fill 3"}));
    vgl_raster::the().log.clear();
    circlesegs(64);
    circle(0, 0, 0.5);
    EXPECT_EQ(vgl_raster::the().log, (std::vector<std::string>{"fill 64"}));
    fillpoly(0);
    vgl_raster::the().log.clear();
    circlesegs(8);
    circle(0, 0, 0.5); // an outline of 8 chords
    EXPECT_EQ(count_prefix("draw"), 8);
    // A negative radius turns the figure by 180 degrees.
    circle(0, 0, -0.5);
    EXPECT_NEAR(d->cpW[0], -0.5, 1e-12);
}

TEST_F(Vogle, BackFacesAreCulledByDirection)
{
    const double ccw[3][3] = {{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}};
    const double cw[3][3] = {{0, 0, 0}, {0, 0.5, 0}, {0.5, 0, 0}};
    fillpoly(1);
    cullback(1);
    poly(3, ccw);
    EXPECT_EQ(count("fill 3"), 1);
    poly(3, cw);
    EXPECT_EQ(count("fill 3"), 1);
    d->clockwise = 0;
    poly(3, cw);
    EXPECT_EQ(count("fill 3"), 2);
    cullback(0);
    // With culling off the direction plays no part, although clockwise is still 0.
    poly(3, ccw);
    EXPECT_EQ(count("fill 3"), 3);
    // The current position is the first point.
    EXPECT_EQ(d->cpW[0], 0.0);
}

TEST_F(Vogle, PolygonsClippedAsPolygons)
{
    fillpoly(1);
    const double square[4][3] = {{0.5, -0.5, 0}, {1.5, -0.5, 0}, {1.5, 0.5, 0}, {0.5, 0.5, 0}};
    poly(4, square); // the right half is cut by x = w
    EXPECT_EQ(count("fill 4"), 1);
    const double corner[3][3] = {{0.5, 0.5, 0}, {1.5, 0.5, 0}, {0.5, 1.5, 0}};
    // The long edge meets x = 1 and y = 1 in the same point (1, 1). That leaves four distinct
    // corners, but the point is kept twice, so five vertices are filled.
    poly(3, corner); // a vertex cut off at the corner, where the crossing comes twice
    EXPECT_EQ(count_prefix("fill "), 2);
    EXPECT_EQ(vgl_raster::the().log.back(), "fill 5");
    const double outside[3][3] = {{2, 2, 0}, {3, 2, 0}, {2, 3, 0}};
    poly(3, outside);
    EXPECT_EQ(count_prefix("fill "), 2);
    // Outlines: n points, closed.
    fillpoly(0);
    vgl_raster::the().log.clear();
    const double tri[3][3] = {{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}};
    poly(3, tri);
    EXPECT_EQ(vgl_raster::the().log,
              (std::vector<std::string>{"draw 150,150 225,150", "draw 225,150 150,225", "draw 150,225 150,150"}));
}

TEST_F(Vogle, MoreThan128VerticesAreRefused)
{
    std::vector<double> pts(129 * 3, 0.0);
    // The points go about once round a circle of radius 0.5, inside the volume, so clipping does
    // not change the number of vertices.
    for (int i = 0; i < 129; ++i) {
        pts[3 * i] = 0.5 * std::cos(i * 0.0487);
        pts[3 * i + 1] = 0.5 * std::sin(i * 0.0487);
    }
    fillpoly(1);
    poly(129, reinterpret_cast<const double(*)[3]>(pts.data()));
    EXPECT_EQ(count_prefix("fill"), 0);
    expect_closed(d, "dopoly: can't hatch or fill a polygon with more than 128 vertices");
    vopen("raster");
    fillpoly(1);
    openpoly();
    move2(0, 0);
    // The move gives the first vertex and the 128 draws the rest, so the limit is passed only by
    // the last draw.
    for (int i = 1; i < 129; ++i)
        draw2(pts[3 * i], pts[3 * i + 1]);
    EXPECT_STREQ(vgl_last_error(), "pdraw: can't draw a polygon with more than 128 vertices");
    EXPECT_FALSE(d->initialised);
    closepoly();
    EXPECT_EQ(count_prefix("fill"), 0);
    // 128 are fine.
    vopen("raster");
    fillpoly(1);
    poly(128, reinterpret_cast<const double(*)[3]>(pts.data()));
    EXPECT_EQ(count("fill 128"), 1);
}

TEST_F(Vogle, RectanglesAsOutlinesOrPolygons)
{
    rect(-0.5, -0.5, 0.5, 0.5);
    EXPECT_EQ(count_prefix("draw"), 4);
    fillpoly(1);
    color(1);
    rect(-0.5, -0.5, 0.5, 0.5);
    EXPECT_EQ(count("fill 4"), 1);
    // The middle of the square, 150 pixels in on row 150 of a picture 400 wide.
    EXPECT_EQ(vgl_raster::front().px[(size_t)150 * 400 + 150], 0xFF0000u);
}

TEST_F(Vogle, HatchingAndItsPitch)
{
    hatchpoly(1);
    // Hatching and filling exclude each other: switching one on switches the other off, as the
    // fillpoly call further down shows in reverse.
    EXPECT_EQ(d->attr->fill, 0);
    hatchpitch(0.25);
    const double sq[4][3] = {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}};
    poly(4, sq);
    // Lines at y = 0.25, 0, -0.25, -0.5 (the last on the lower edge), then
    // the outline after the first outline of the polygon itself.
    EXPECT_EQ(count("draw 75,188 225,188"), 1);
    EXPECT_EQ(count("draw 75,150 225,150"), 1);
    EXPECT_EQ(count_prefix("draw"), 4 + 4 + 4);
    // The angle is given in degrees but kept only as its cosine and sine.
    hatchang(90);
    EXPECT_NEAR(d->attr->hatchcos, 0, 1e-12);
    EXPECT_NEAR(d->attr->hatchsin, 1, 1e-12);
    fillpoly(1);
    EXPECT_EQ(d->attr->hatch, 0);
    for (double bad : {0.0, -0.1}) {
        // Opening again also puts the pitch back to 0.1 from the 0.25 set above, so the check
        // shows that the refused value was not stored.
        vopen("raster");
        hatchpitch(bad);
        EXPECT_EQ(d->attr->hatchpitch, 0.1); // as opened
        expect_closed(d, bad == 0 ? "hatchpitch: pitch 0 is not above 0" : "hatchpitch: pitch -0.1 is not above 0");
    }
}

TEST_F(Vogle, TextInCellsFollowsThePosition)
{
    move2(0, 0);
    drawstr("");
    EXPECT_EQ(d->cpW[0], 0.0);
    // An empty string returns before the text cell size is fetched, which is why the width is
    // still 0.
    EXPECT_EQ(d->hwidth, 0);
    drawstr("abc"); // 24 pixels wide: 24 / 150 in world units
    EXPECT_EQ(vgl_raster::the().log.back(), "string 150 150 abc");
    EXPECT_NEAR(d->cpW[0], 24.0 / 150, 1e-12);
    EXPECT_EQ(d->hheight, 12);
    d->attr->justify = 1 | 2; // centred both ways
    move2(0, 0);
    drawstr("ab");
    // Two characters are 16 pixels wide and 12 high, so the start moves left by 8 to 142 and y by
    // 6 to 156.
    EXPECT_EQ(vgl_raster::the().log.back(), "string 142 156 ab");
    // Takes device pixels directly and ignores the centring still in force.
    vstringat("x", 5, 6);
    EXPECT_EQ(vgl_raster::the().log.back(), "string 5 6 x");
}

TEST_F(Vogle, LocateKeepsTheLastVisiblePoint)
{
    vglLocate(1);
    point2(0.5, 0.5);
    int x = 0, row = 0;
    vglLocated(&x, &row);
    EXPECT_EQ(x, 225);
    // Rows count down from the top of the window, while device y counts up.
    EXPECT_EQ(row, 300 - 225);
    point2(5, 5); // clipped away
    vglLocated(&x, &row);
    EXPECT_EQ(x, 225);
    EXPECT_EQ(row, 75);
    vglLocate(0);
    // With the mode off this point is not recorded, so the old position is still reported.
    point2(-0.5, -0.5);
    vglLocated(&x, &row);
    EXPECT_EQ(x, 225);
    EXPECT_EQ(count_prefix("draw"), 0); // zero-length lines draw nothing
}

TEST_F(Vogle, OperationsNeedAnOpenContext)
{
    vexit();
    const struct {
        void (*call)();
        const char *text;
    } rows[] = {
        {[] { move(0, 0, 0); }, "move: vogle not initialised"},
        {[] { draw2(0, 0); }, "draw2: vogle not initialised"},
        {[] { translate(0, 0, 0); }, "translate: vogle not initialised"},
        {[] { viewport(-1, 1, -1, 1); }, "viewport: vogle not initialised"},
        {[] { color(1); }, "color: vogle not initialised"},
        {[] { circle(0, 0, 1); }, "circle: vogle not initialised"},
        {[] { closepoly(); }, "closepoly: vogle not initialised"},
        {[] { hatchang(3); }, "hatchang: vogle not initialised"},
    };
    for (const auto &r : rows) {
        // Cleared before each call so that the text found afterwards must come from that call.
        vgl_clear_error();
        r.call();
        EXPECT_STREQ(vgl_last_error(), r.text);
    }
    // The attribute setters and the buffer switches do not check.
    vgl_clear_error();
    fillpoly(1);
    cullback(1);
    circlesegs(12);
    setsync(0);
    EXPECT_STREQ(vgl_last_error(), "");
    // The value is stored even though the context is closed.
    EXPECT_EQ(d->nsegs, 12);
}

} // namespace
