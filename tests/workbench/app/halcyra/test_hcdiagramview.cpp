// The diagram view's rules without a window: the printed page's fit and
// caption (hand-worked extents), which icon a press picks and which popup
// follows, the tracker's repaint margin, drag steps, the result-window
// commands, the fields definition names and the once-only reports of
// objects that could not be looked up while drawing.
#include "hcdiagramview.h"

#include <gtest/gtest.h>

namespace {

TEST(HcDiagramView, PrintedDiagramKeepsItsProportionsOnThePage)
{
    const struct {
        int width, height, H, V;
        int ww, wh, vw, vh;
    } cases[] = {
        // 600 x 400 with a quarter more for the caption: 600 x 500, r = 1.2;
        // the page 4800 x 6000 is narrower (0.8): full width, 4800 / 1.2.
        {600, 400, 4800, 6000, 600, 500, 4800, 4000},
        // The page turned (6000 x 4800, 1.25 > 1.2): full height, 1.2 * 4800.
        {600, 400, 6000, 4800, 600, 500, 5760, 4800},
        // Same proportion as the page: full width.
        {400, 320, 5000, 5000, 400, 400, 5000, 5000},
        // 3 units high: the quarter is 0; 1000 / (100 / 3) is 30 exactly.
        {100, 3, 1000, 1000, 100, 3, 1000, 30},
    };
    for (const auto &c : cases) {
        HcDiagramPrintFit fit;
        ASSERT_TRUE(hc_DiagramPrintFit(c.width, c.height, c.H, c.V, fit)) << c.width << "x" << c.height;
        EXPECT_EQ(fit.window_w, c.ww);
        EXPECT_EQ(fit.window_h, c.wh);
        EXPECT_EQ(fit.viewport_w, c.vw) << c.width << "x" << c.height << " on " << c.H << "x" << c.V;
        EXPECT_EQ(fit.viewport_h, c.vh) << c.width << "x" << c.height << " on " << c.H << "x" << c.V;
    }
    // An empty diagram (no module icons: size 0 x 0) or a page without size.
    HcDiagramPrintFit fit;
    EXPECT_FALSE(hc_DiagramPrintFit(0, 0, 4800, 6000, fit));
    EXPECT_FALSE(hc_DiagramPrintFit(600, 400, 0, 6000, fit));
    EXPECT_EQ(fit.viewport_w, 0);
}

TEST(HcDiagramView, CaptionSitsInTheBottomFifth)
{
    HcCaptionRect r = hc_DiagramCaptionRect(600, 500);
    EXPECT_EQ(r.left, 75);
    EXPECT_EQ(r.top, 400);
    EXPECT_EQ(r.right, 525);
    EXPECT_EQ(r.bottom, 500);
    EXPECT_EQ(hc_DiagramCaption("C:\\Studies\\Stdy_1\\"), "Study: C:\\Studies\\Stdy_1\\\nHalcyra Data Flow Diagram");
}

TEST(HcDiagramView, LeftPrefersModulesRightPrefersTasks)
{
    const struct {
        bool module, task;
        HcPick left, right;
    } cases[] = {
        {false, false, HC_PICK_NONE, HC_PICK_NONE},
        {true, false, HC_PICK_MODULE, HC_PICK_MODULE},
        {false, true, HC_PICK_TASK, HC_PICK_TASK},
        // A link crossing a model icon.
        {true, true, HC_PICK_MODULE, HC_PICK_TASK},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hc_PickLeft(c.module, c.task), c.left) << c.module << c.task;
        EXPECT_EQ(hc_PickRight(c.module, c.task), c.right) << c.module << c.task;
    }
}

TEST(HcDiagramView, PopupOfEachKind)
{
    EXPECT_EQ(hc_PopupFor(HC_ICON_NONE), HC_POPUP_ROOT);
    EXPECT_EQ(hc_PopupFor(HC_ICON_MODEL), HC_POPUP_MODEL);
    EXPECT_EQ(hc_PopupFor(HC_ICON_TABLE), HC_POPUP_TABLE);
    EXPECT_EQ(hc_PopupFor(HC_ICON_OTHER_MODULE), HC_POPUP_MODULE);
    EXPECT_EQ(hc_PopupFor(HC_ICON_TASK), HC_POPUP_TASK);
    EXPECT_EQ(HC_POPUP_PRINTING, 6);
}

TEST(HcDiagramView, TrackedIconRepaintsWithTheTrackerFrame)
{
    HcViewRect r = hc_WidenTracked(HcViewRect{45, 45, 145, 95});
    EXPECT_EQ(r.left, 41);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right, 150);
    EXPECT_EQ(r.bottom, 99);
}

TEST(HcDiagramView, DragFirstRecordsThenMovesByTheTravel)
{
    HcViewPoint last;
    EXPECT_FALSE(hc_Dragging(last));
    const struct {
        int x, y, dx, dy;
    } steps[] = {
        {100, 100, 0, 0}, // records only
        {110, 95, 10, -5},
        {110, 95, 0, 0},
        {90, 120, -20, 25},
    };
    for (const auto &s : steps) {
        HcViewOffset off = hc_DragStep(last, HcViewPoint{s.x, s.y});
        EXPECT_EQ(off.dx, s.dx) << s.x << "," << s.y;
        EXPECT_EQ(off.dy, s.dy) << s.x << "," << s.y;
        EXPECT_TRUE(hc_Dragging(last));
        EXPECT_EQ(last.x, s.x);
        EXPECT_EQ(last.y, s.y);
    }
}

TEST(HcDiagramView, ResultCommandsNeedTheirObjectType)
{
    const struct {
        unsigned id;
        long type;
        unsigned message;
    } cases[] = {
        {32787, 3, 344}, {32800, 4, 345}, {32797, 3, 347}, {32803, 3, 348}, {32824, 3, 349}, {32819, 3, 350},
    };
    for (const auto &c : cases) {
        const HcResultCommand *cmd = hc_ResultCommand(c.id);
        ASSERT_NE(cmd, nullptr) << c.id;
        EXPECT_EQ(cmd->required_type, c.type) << c.id;
        EXPECT_EQ(cmd->message, c.message) << c.id;
    }
    EXPECT_EQ(hc_ResultCommand(32786), nullptr); // Delete is not one
    EXPECT_EQ(hc_ResultCommand(0), nullptr);
}

TEST(HcDiagramView, FieldsDefinitionNamesAndModuleText)
{
    EXPECT_EQ(hc_FieldsDefPath("C:\\S\\", false), "C:\\S\\Study.fld");
    EXPECT_EQ(hc_FieldsDefPath("C:\\S\\", true), "C:\\S\\StudyDoc.fld");
    EXPECT_STREQ(hc_FieldsDefFilter, "Fields Definition File (*.fld)|*.fld|All Files (*.*)|*.*||");
    EXPECT_EQ(hc_ModulePropertiesText(100), "Properties of Module 100");
    EXPECT_EQ(hc_ModulePropertiesText(-7), "Properties of Module -7");
}

TEST(HcDiagramView, MissingObjectIsReportedOnceUntilFound)
{
    const std::string model7 = "Model '7' cannot be accessed.";
    const std::string table9 = "Information about the data source (id:'9') cannot be accessed.";
    HcMissingReports reports;
    // Three repaints of a diagram whose model 7 and table 9 are missing.
    for (int paint = 0; paint < 3; ++paint) {
        bool news7 = reports.Missed(model7);
        bool news9 = reports.Missed(table9);
        EXPECT_EQ(news7, paint == 0);
        EXPECT_EQ(news9, paint == 0);
        auto pending = reports.TakePending();
        if (paint == 0) {
            ASSERT_EQ(pending.size(), 2u);
            EXPECT_EQ(pending[0], model7);
            EXPECT_EQ(pending[1], table9);
        } else {
            EXPECT_TRUE(pending.empty());
        }
    }
    // Another object's report is news.
    EXPECT_TRUE(reports.Missed("Information about the task (id:'7') cannot be accessed"));
    // Found again and then lost: reported again.
    reports.Found(model7);
    EXPECT_TRUE(reports.Missed(model7));
    EXPECT_TRUE(reports.HasPending());
    EXPECT_EQ(reports.TakePending().size(), 2u);
    EXPECT_FALSE(reports.HasPending());
}

} // namespace
