// Pictures of the vector graphics library drawn by the raster test device
// and compared pixel for pixel with the PNG goldens in tests/data/grx/vogle:
// clipped lines across the view volume, filled and outlined circles and
// sectors, culled and kept triangles, a hatched polygon, and a box under an
// orthographic projection, a view and a turn. VGL_WRITE_GOLDENS=1 writes
// the goldens instead; a mismatch leaves the picture in the build tree.
#include "vgl_test_raster.h"
#include "vgl_test_scenes.h"

#include <gtest/gtest.h>

namespace {

void check_scene(const char *name, void (*scene)())
{
    vgl_device *d = vgl_raster::open(240, 200);
    ASSERT_TRUE(d->initialised);
    backbuf();
    scene();
    EXPECT_EQ(d->transmat->next, nullptr) << "matrix stack left unbalanced";
    swapbuf();
    EXPECT_TRUE(d->initialised) << vgl_last_error();
    const vgl_raster::image &img = vgl_raster::front();
    std::string diff = png_golden_check(std::string(TEST_DATA_DIR) + "/grx/vogle/" + name + ".png",
                                        "VGL_WRITE_GOLDENS", VGL_ARTEFACT_DIR, name, img.w, img.h, img.px);
    EXPECT_EQ(diff, "");
    vgl_raster::close(d);
}

TEST(VoglePictures, ClippedLines) { check_scene("clipped_lines", vgl_scenes::clipped_lines); }
TEST(VoglePictures, CirclesAndSectors) { check_scene("circles_sectors", vgl_scenes::circles_and_sectors); }
TEST(VoglePictures, CulledTriangles) { check_scene("culled_triangles", vgl_scenes::culled_triangles); }
TEST(VoglePictures, HatchedPolygon) { check_scene("hatched_polygon", vgl_scenes::hatched_polygon); }
TEST(VoglePictures, Box3D) { check_scene("box_3d", vgl_scenes::box_3d); }

} // namespace
