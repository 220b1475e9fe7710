// Pictures of the ten chart kinds of one node (three children, two
// target categories, with titles and the legend) drawn through the raster
// test device and compared pixel for pixel with the PNG goldens in
// tests/data/grx. GRX_WRITE_GOLDENS=1 writes the goldens instead; a
// mismatch leaves the picture in the build tree.
#include "grx_test_chart.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char *const kNames[GA_NKINDS] = {"bar2d",  "line2d", "layer2d", "step2d", "pie2d",
                                       "bar3d",  "line3d", "layer3d", "step3d", "pie3d"};

class ChartPictures : public ::testing::TestWithParam<int> {};

TEST_P(ChartPictures, MatchesGolden)
{
    int kind = GetParam();
    grx_test::data d(kind, 3, 2, {5, 1, 2, 4, 3, 3}, "x");
    const char *rows[] = {"p", "q", "r"}, *cols[] = {"a", "b"};
    for (int i = 0; i < 3; ++i) {
        free(d.dta.mtrx.row_labels[i]);
        d.dta.mtrx.row_labels[i] = strdup(rows[i]);
    }
    for (int j = 0; j < 2; ++j) {
        free(d.dta.mtrx.col_labels[j]);
        d.dta.mtrx.col_labels[j] = strdup(cols[j]);
    }
    grx_test::chart c(d.dta, 320, 320);
    grxTextXmTitleSet(c.ctl, GRX_TXT_CATTITLE, "Kids");
    grxTextXmTitleSet(c.ctl, GRX_TXT_VALTITLE, "Count");
    grxTextXmTitleSet(c.ctl, GRX_TXT_SERTITLE, "Cat");
    grxTextXmTitleSet(c.ctl, GRX_TXT_FOOTNOTE, "node 1");
    ASSERT_TRUE(c.draw(1));
    ASSERT_TRUE(c.dev->initialised) << vgl_last_error();
    EXPECT_EQ(c.dev->transmat->next, nullptr) << "matrix stack left unbalanced";
    const vgl_raster::image &img = vgl_raster::front();
    std::string name = std::string("chart_") + kNames[kind];
    std::string diff = png_golden_check(std::string(TEST_DATA_DIR) + "/grx/" + name + ".png", "GRX_WRITE_GOLDENS",
                                        GRX_ARTEFACT_DIR, name, img.w, img.h, img.px);
    EXPECT_EQ(diff, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChartPictures, ::testing::Range(0, (int)GA_NKINDS),
                         [](const ::testing::TestParamInfo<int> &i) { return std::string(kNames[i.param]); });

} // namespace
