// The data-flow diagram's icons and the document's diagram part: grid
// arithmetic worked out by hand, placement at the ends of a column and a
// band, anchors, link hit tests, module hit tests, the archive payloads
// against hand-written bytes, and the links of real jobs of a study.
#include "hcdiagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "afarchive.h"
#include "hcdiscovery.h"
#include "hcevaluate.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcpredict.h"
#include "hcstatiter.h"
#include "hcstudy.h"

namespace {

struct DgMessages {
  std::vector<std::string> texts;
};

void dg_message(const std::string &text, void *context) { static_cast<DgMessages *>(context)->texts.push_back(text); }
void dg_error(const std::string &text, HCStudyManager *, void *context) {
  static_cast<DgMessages *>(context)->texts.push_back("error: " + text);
}

// Records what the icons draw, one line a call.
class DgPainter : public HcIconPainter {
public:
  std::vector<std::string> calls;
  int fail = 0;
  int Begin(int pen, HcColor brush, int hatched) override {
    if (fail)
      return 0;
    calls.push_back("begin " + std::to_string(pen) + " " + std::to_string(brush) + (hatched ? " hatched" : ""));
    return 1;
  }
  void End() override { calls.push_back("end"); }
  void Rectangle(const HcIconRect &r) override { calls.push_back("rect " + dg_rect(r)); }
  void RoundRect(const HcIconRect &r, int w, int h) override {
    calls.push_back("round " + dg_rect(r) + " " + std::to_string(w) + "x" + std::to_string(h));
  }
  void Polygon(const HcPoint *p, int n) override {
    std::string s = "poly";
    for (int i = 0; i < n; ++i)
      s += " " + std::to_string(p[i].x) + "," + std::to_string(p[i].y);
    calls.push_back(s);
  }
  void Text(const std::string &t, const HcIconRect &r) override { calls.push_back("text " + t + " " + dg_rect(r)); }
  static std::string dg_rect(const HcIconRect &r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }
};

class HcDiagramTest : public ::testing::Test {
protected:
  DgMessages messages;
  HcDiagramServices services{dg_message, dg_error, &messages};
  void SetUp() override { hc_SetDiagramServices(&services); }
  void TearDown() override { hc_SetDiagramServices(nullptr); }
};

HcIconRect dg_r(int l, int t, int r, int b) { return HcIconRect{l, t, r, b}; }


// Icon names break after blanks and separators, never inside a word; a
// word wider than the icon keeps a line of its own, whole. Every letter is
// 10 wide here.
TEST(HcIconText, LinesBreakAtSeparatorsOnly) {
  struct Case {
    const char *text;
    int width;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"synth5000_train.csv", 110, {"synth5000_", "train.csv"}},
      {"synth5000_train.csv", 200, {"synth5000_train.csv"}},
      {"synth5000_train.csv", 60, {"synth5000_", "train.", "csv"}},
      {"averyveryverylongname", 60, {"averyveryverylongname"}},
      {"New Model", 60, {"New", "Model"}},
      {"Churn model 2", 80, {"Churn", "model 2"}},
      {"a-b/c\\d", 40, {"a-b/", "c\\d"}},
      {"", 60, {}},
      {"   ", 60, {}},
  };
  auto width_of = [](const std::string &s) { return static_cast<int>(s.size()) * 10; };
  for (const Case &c : cases)
    EXPECT_EQ(hc_IconTextLines(c.text, c.width, width_of), c.want) << c.text << " in " << c.width;
}

TEST_F(HcDiagramTest, GridCellsAndInverseMapping) {
  HcDiagram doc;
  // Cells with the default grid: tables in x 45..145 of column 0, models in
  // 195..295 of column 1; row r in y 100r+45..100r+95, band b in
  // 200b+60..200b+180; the next column pair 300 further.
  const struct {
    int model, a, column;
    HcIconRect want;
  } cells[] = {
      {0, 0, 0, dg_r(45, 45, 145, 95)},     {0, 3, 0, dg_r(45, 345, 145, 395)},
      {0, 0, 2, dg_r(345, 45, 445, 95)},    {0, 2, 4, dg_r(645, 245, 745, 295)},
      {1, 0, 1, dg_r(195, 60, 295, 180)},   {1, 1, 1, dg_r(195, 260, 295, 380)},
      {1, 0, 3, dg_r(495, 60, 595, 180)},   {1, 2, 5, dg_r(795, 460, 895, 580)},
  };
  for (const auto &c : cells) {
    HcIconRect got = c.model ? doc.ModelCell(c.a, c.column) : doc.TableCell(c.a, c.column);
    EXPECT_EQ(got, c.want) << c.model << " " << c.a << " " << c.column;
  }
  // Coordinates back to rows, bands and columns: e = v - 20; the column
  // pair is 300 wide, its table part 150.
  const struct {
    long v;
    int row, band, column;
  } inverse[] = {
      {45, 0, 0, 0},   {119, 0, 0, 0},  {120, 1, 0, 0},  {169, 1, 0, 0},  {170, 1, 0, 1},
      {219, 1, 0, 1},  {220, 2, 1, 1},  {319, 2, 1, 1},  {320, 3, 1, 2},  {620, 6, 3, 4},
      {20, 0, 0, 0},   {0, 0, 0, 0},
  };
  for (const auto &c : inverse) {
    EXPECT_EQ(doc.RowOf(c.v), c.row) << c.v;
    EXPECT_EQ(doc.BandOf(c.v), c.band) << c.v;
    EXPECT_EQ(doc.ColumnOf(c.v), c.column) << c.v;
  }
  // Zoomed: coordinates scale by (4/3)^z, truncated, and map back.
  doc.m_nZoom = 1;
  EXPECT_EQ(doc.Scaled(doc.TableCell(0, 0)), dg_r(60, 60, 193, 126));
  EXPECT_EQ(doc.RowOf(126), 0);
  EXPECT_EQ(doc.ColumnOf(193), 0);
  doc.m_nZoom = -2;
  // 45 * 0.5625 = 25.3, 145 * 0.5625 = 81.56
  EXPECT_EQ(doc.Scaled(doc.TableCell(0, 0)), dg_r(25, 25, 81, 53));
  EXPECT_EQ(doc.ToBase(81), 144);
  EXPECT_EQ(doc.FromBase(144), 81);
}

TEST_F(HcDiagramTest, TablesFillAColumnThenMoveRight) {
  HcDiagram doc;
  std::vector<CGUITable *> tables;
  for (int i = 0; i < 101; ++i)
    tables.push_back(new CGUITable(0, 0, nullptr));
  EXPECT_EQ(tables[0]->m_rect, dg_r(45, 45, 145, 95));
  EXPECT_EQ(tables[100]->m_rect, dg_r(45, 10045, 145, 10095));
  // Rows 0..100 are taken: the 102nd goes to row 0 of column 2.
  auto *next = new CGUITable(0, 0, nullptr);
  EXPECT_EQ(next->m_rect, dg_r(345, 45, 445, 95));
  // A model in band 0 of column 1 does not take a table cell.
  auto *model = new CGUIModel(0, 1, nullptr);
  EXPECT_EQ(model->m_rect, dg_r(195, 60, 295, 180));
  auto *again = new CGUITable(0, 2, nullptr);
  EXPECT_EQ(again->m_rect, dg_r(345, 145, 445, 195));
  EXPECT_EQ(doc.ModuleCount(), 104);
  EXPECT_EQ(doc.m_bDiagramModified, 1);
}

TEST_F(HcDiagramTest, ModelsFillABandThenMoveDown) {
  HcDiagram doc;
  std::vector<CGUIModel *> models;
  for (int i = 0; i < 50; ++i)
    models.push_back(new CGUIModel(0, 1, nullptr));
  EXPECT_EQ(models[1]->m_rect, dg_r(495, 60, 595, 180));
  EXPECT_EQ(models[49]->m_rect, dg_r(195 + 49 * 300, 60, 295 + 49 * 300, 180));
  // Columns 1..99 of band 0 are taken: the 51st goes to band 1, column 1.
  auto *next = new CGUIModel(0, 1, nullptr);
  EXPECT_EQ(next->m_rect, dg_r(195, 260, 295, 380));
  // Placed at zoom 1: the cell scaled by 4/3.
  doc.m_nZoom = 1;
  auto *zoomed = new CGUIModel(2, 1, nullptr);
  EXPECT_EQ(zoomed->m_rect, dg_r(260, 613, 393, 773));
}

TEST_F(HcDiagramTest, ModuleNumbersCountAcrossDocuments) {
  int32_t first = hc_ModuleCounter();
  EXPECT_GE(first, 100);
  {
    HcDiagram doc;
    auto *a = new CGUITable(0, 0, nullptr);
    auto *b = new CGUIModel(0, 1, nullptr);
    EXPECT_EQ(a->m_nModule, first);
    EXPECT_EQ(b->m_nModule, first + 1);
  }
  HcDiagram doc;
  auto *c = new CGUITable(0, 0, nullptr);
  EXPECT_EQ(c->m_nModule, first + 2);
  EXPECT_EQ(hc_ModuleCounter(), first + 3);
}

TEST_F(HcDiagramTest, AnchorsOfModelsAndTables) {
  HcDiagram doc;
  CGUIModel model;
  model.m_rect = dg_r(195, 60, 295, 180);
  const struct {
    int k;
    HcPoint left, right;
  } anchors[] = {{1, {195, 80}, {295, 80}}, {3, {195, 120}, {295, 120}}, {5, {195, 160}, {295, 160}}};
  for (const auto &a : anchors) {
    EXPECT_EQ(model.AnchorLeft(a.k), a.left) << a.k;
    EXPECT_EQ(model.AnchorRight(a.k), a.right) << a.k;
  }
  // Heights that do not divide by six truncate each way.
  model.m_rect = dg_r(0, 0, 10, 7);
  EXPECT_EQ(model.AnchorLeft(1), (HcPoint{0, 1}));
  EXPECT_EQ(model.AnchorLeft(5), (HcPoint{0, 5}));
  EXPECT_EQ(model.AnchorRight(1), (HcPoint{10, 2}));
  EXPECT_EQ(model.AnchorRight(5), (HcPoint{10, 6}));

  // A table whose source cannot be looked up (no study): every output at
  // the top-left corner, and the message says why.
  CGUITable table;
  table.m_rect = dg_r(45, 45, 145, 95);
  EXPECT_EQ(table.InputAnchor(), (HcPoint{45, 70}));
  EXPECT_EQ(table.OutputAnchor(0), (HcPoint{45, 45}));
  EXPECT_EQ(table.OutputAnchor(7), (HcPoint{45, 45}));
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_EQ(messages.texts[0], "The active study cannot be accessed.");
}

TEST_F(HcDiagramTest, LinkHitRectangles) {
  // S (100, 50) to E (200, 150): mid 150; rectangles [100,45,150,55),
  // [145,50,155,150), [150,145,200,155).
  const struct {
    HcPoint s, e, p;
    int hit;
  } cases[] = {
      {{100, 50}, {200, 150}, {100, 45}, 1},  {{100, 50}, {200, 150}, {100, 55}, 0},
      {{100, 50}, {200, 150}, {99, 50}, 0},   {{100, 50}, {200, 150}, {149, 54}, 1},
      {{100, 50}, {200, 150}, {145, 100}, 1}, {{100, 50}, {200, 150}, {155, 100}, 0},
      {{100, 50}, {200, 150}, {154, 149}, 1}, {{100, 50}, {200, 150}, {199, 154}, 1},
      {{100, 50}, {200, 150}, {200, 150}, 0}, {{100, 50}, {200, 150}, {120, 100}, 0},
      // The same link given backwards hits the same points.
      {{200, 150}, {100, 50}, {100, 45}, 1},  {{200, 150}, {100, 50}, {199, 154}, 1},
      // Upwards: the vertical part from the smaller y.
      {{100, 150}, {200, 50}, {150, 60}, 1},  {{100, 150}, {200, 50}, {150, 150}, 0},
      // A straight link: no vertical part, both halves 10 high.
      {{0, 0}, {10, 0}, {0, -5}, 1},          {{0, 0}, {10, 0}, {9, 4}, 1},
      {{0, 0}, {10, 0}, {10, 0}, 0},
      // Same x: E is the left end; everything is one empty-width column.
      {{5, 0}, {5, 20}, {5, 10}, 1},          {{5, 0}, {5, 20}, {11, 10}, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(hc_LinkHit(c.s, c.e, c.p), c.hit)
        << c.s.x << "," << c.s.y << " " << c.e.x << "," << c.e.y << " @ " << c.p.x << "," << c.p.y;
}

TEST_F(HcDiagramTest, LinkBandsAndHeads) {
  HcPoint band[8], head[3];
  hc_LinkBand(HcTaskLink{{100, 50}, {200, 150}, 1}, band);
  const HcPoint down[8] = {{100, 52}, {148, 52}, {148, 152}, {188, 152},
                           {188, 148}, {152, 148}, {152, 48}, {100, 48}};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(band[i], down[i]) << i;
  hc_LinkHead(HcTaskLink{{100, 50}, {200, 150}, 1}, head);
  EXPECT_EQ(head[0], (HcPoint{200, 150}));
  EXPECT_EQ(head[1], (HcPoint{188, 145}));
  EXPECT_EQ(head[2], (HcPoint{188, 155}));
  // Upwards and headless: dx = +2, the band runs to the end point.
  hc_LinkBand(HcTaskLink{{100, 150}, {200, 50}, 0}, band);
  const HcPoint up[8] = {{100, 152}, {152, 152}, {152, 52}, {200, 52}, {200, 48}, {148, 48}, {148, 148}, {100, 148}};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(band[i], up[i]) << i;
}

TEST_F(HcDiagramTest, ModuleHitTestAndExtent) {
  HcDiagram doc;
  EXPECT_EQ(doc.GetDiagramExtent().cx, 0);
  EXPECT_EQ(doc.GetDiagramExtent().cy, 0);
  auto *a = new CGUITable(0, 0, nullptr);
  auto *b = new CGUITable(0, 0, nullptr);
  b->m_rect = dg_r(100, 60, 200, 110);  // overlaps a, drawn later
  const struct {
    HcPoint p;
    CGUIModule *want;
  } cases[] = {{{45, 45}, a},  {{144, 94}, b},  {{99, 94}, a},     {{145, 50}, nullptr}, {{50, 95}, nullptr},
               {{44, 50}, nullptr}, {{199, 109}, b}, {{200, 100}, nullptr}};
  for (const auto &c : cases)
    EXPECT_EQ(doc.HitTestModule(c.p), c.want) << c.p.x << "," << c.p.y;
  EXPECT_EQ(doc.GetDiagramExtent().cx, 220);
  EXPECT_EQ(doc.GetDiagramExtent().cy, 130);
  // Taken out of the list, an icon is no longer hit; the document keeps
  // no pointer to it.
  doc.RemoveObject(b);
  EXPECT_EQ(doc.HitTestModule({144, 94}), a);
  delete b;
}

TEST_F(HcDiagramTest, ZoomScalesEveryModule) {
  HcDiagram doc;
  auto *t = new CGUITable(0, 0, nullptr);
  t->m_rect = dg_r(10, 10, 100, 45);
  doc.m_bDiagramModified = 0;
  EXPECT_EQ(doc.ZoomAll(-1), 1);
  EXPECT_EQ(t->m_rect, dg_r(7, 7, 75, 33));
  EXPECT_EQ(doc.ZoomAll(+1), 1);
  EXPECT_EQ(t->m_rect, dg_r(9, 9, 100, 44));
  EXPECT_EQ(doc.m_nZoom, 0);
  EXPECT_EQ(doc.m_bDiagramModified, 1);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(doc.ZoomAll(+1), 1);
  EXPECT_EQ(doc.ZoomAll(+1), 0);
  EXPECT_EQ(doc.m_nZoom, 4);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(doc.ZoomAll(-1), 1);
  EXPECT_EQ(doc.ZoomAll(-1), 0);
  EXPECT_EQ(doc.m_nZoom, -5);
}

TEST_F(HcDiagramTest, FourShrinksLeaveShrinkAllEnabledTheFifthDisablesIt) {
  // Each Shrink All of a diagram at zoom 0, with the state its menu item
  // then takes (the document enables it by hc_CanShrink of its zoom).
  HcDiagram doc;
  auto *t = new CGUITable(0, 0, nullptr);
  t->m_rect = dg_r(100, 100, 200, 150);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(doc.ZoomAll(-1), 1) << i;
    EXPECT_EQ(doc.m_nZoom, -i);
    EXPECT_TRUE(hc_CanShrink(doc.m_nZoom)) << i;
  }
  // 100 * 0.75 four times, truncated each time: 75, 56, 42, 31.
  EXPECT_EQ(t->m_rect.left, 31);
  EXPECT_EQ(doc.ZoomAll(-1), 1);
  EXPECT_EQ(doc.m_nZoom, -5);
  EXPECT_FALSE(hc_CanShrink(doc.m_nZoom));
  // Disabled: a further Shrink All changes nothing.
  EXPECT_EQ(doc.ZoomAll(-1), 0);
  EXPECT_EQ(doc.m_nZoom, -5);
  EXPECT_EQ(t->m_rect.left, 23);
}

TEST_F(HcDiagramTest, ArchivePayloadsAgainstHandWrittenBytes) {
  HcDiagram doc;
  doc.m_pAssistant = hc_MakeAssistant(HC_ASSISTANT_CLASSIFICATION);
  auto *t = new CGUITable(0, 0, nullptr);
  t->m_lTableId = 0x0203;
  auto *t2 = new CGUITable(0, 0, nullptr);
  t2->m_lTableId = 7;
  auto *task = new CGUITask(nullptr);
  task->m_lJobId = 0x0105;
  CArchive out;
  doc.SerializeDiagram(out);
  ASSERT_EQ(out.GetError(), AFA_OK);
  auto le32 = [](int32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
      s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
  };
  std::string want;
  want += std::string("\x02\x00", 2);                     // two module icons
  want += std::string("\xff\xff\x00\x00\x09\x00", 6) + "CGUITable";  // new class, schema 0
  want += le32(45) + le32(45) + le32(145) + le32(95) + le32(t->m_nModule) + le32(0x0203);
  want += std::string("\x01\x80", 2);                     // class 1 again
  want += le32(45) + le32(145) + le32(145) + le32(195) + le32(t2->m_nModule) + le32(7);
  want += std::string("\x01\x00", 2);                     // one task icon
  want += std::string("\xff\xff\x00\x00\x08\x00", 6) + "CGUITask";
  want += le32(0x0105);
  want += le32(0) + le32(1);                              // zoom, kind
  ASSERT_GE(out.GetBytes().size(), want.size());
  EXPECT_EQ(out.GetBytes().substr(0, want.size()), want);

  // Read back into another document: the same icons, attached to it.
  int32_t counter = hc_ModuleCounter();
  HcDiagram back;
  CArchive in(out.GetBytes().data(), out.GetBytes().size());
  back.SerializeDiagram(in);
  ASSERT_EQ(in.GetError(), AFA_OK);
  ASSERT_EQ(back.ModuleCount(), 2);
  ASSERT_EQ(back.TaskCount(), 1);
  auto *bt = dynamic_cast<CGUITable *>(back.ModuleAt(1));
  ASSERT_NE(bt, nullptr);
  EXPECT_EQ(bt->m_rect, t2->m_rect);
  EXPECT_EQ(bt->m_lTableId, 7);
  EXPECT_EQ(bt->m_pDoc, &back);
  EXPECT_EQ(back.TaskAt(0)->m_lJobId, 0x0105);
  EXPECT_EQ(back.TaskAt(0)->m_pDoc, &back);
  EXPECT_EQ(back.m_nAssistantKind, 1);
  EXPECT_EQ(back.m_bDiagramModified, 0);
  // Two default constructions; stored numbers below the counter leave it.
  EXPECT_EQ(hc_ModuleCounter(), counter + 2);
  // Deleting a loaded task icon takes it out of its document's list.
  delete back.TaskAt(0);
  EXPECT_EQ(back.TaskCount(), 0);
}

TEST_F(HcDiagramTest, ALoadedNumberAboveTheCounterRaisesItByOne) {
  HcDiagram doc;
  doc.m_pAssistant = hc_MakeAssistant(HC_ASSISTANT_CLASSIFICATION);
  auto *m = new CGUIModel(0, 1, nullptr);
  m->m_nModule = hc_ModuleCounter() + 50;
  CArchive out;
  doc.SerializeDiagram(out);
  int32_t counter = hc_ModuleCounter();
  HcDiagram back;
  CArchive in(out.GetBytes().data(), out.GetBytes().size());
  back.SerializeDiagram(in);
  ASSERT_EQ(in.GetError(), AFA_OK);
  // One for the default construction, one for the number above it.
  EXPECT_EQ(hc_ModuleCounter(), counter + 2);
  EXPECT_EQ(back.ModuleAt(0)->m_nModule, m->m_nModule);
}

TEST_F(HcDiagramTest, ForeignObjectsInAListAreRefused) {
  // A task icon where a module icon belongs.
  HcDiagram doc;
  doc.m_pAssistant = hc_MakeAssistant(HC_ASSISTANT_CLASSIFICATION);
  CObArray modules;
  CGUITask stray;
  modules.Add(&stray);
  CArchive out;
  modules.Serialize(out);
  CObArray none;
  none.Serialize(out);
  out << int32_t(0) << int32_t(0);
  HcDiagram back;
  CArchive in(out.GetBytes().data(), out.GetBytes().size());
  back.SerializeDiagram(in);
  EXPECT_EQ(in.GetError(), AFA_GENERIC);
  EXPECT_EQ(back.ModuleCount(), 0);
  // Twelve zero bytes: an empty diagram, zoom 0, classification.
  const std::string zeros(12, '\0');
  CArchive empty(zeros.data(), zeros.size());
  back.SerializeDiagram(empty);
  EXPECT_EQ(empty.GetError(), AFA_OK);
  EXPECT_EQ(back.m_nAssistantKind, 1);
  ASSERT_NE(back.m_pAssistant, nullptr);
}

// Crafted archives whose lists would make the document free an icon twice
// or lose one: each is refused as damaged (the program's "is damaged"
// prompt), the document keeps no icon, its zoom stays, and closing it frees
// nothing twice and leaks nothing (the sanitizers watch both).
TEST_F(HcDiagramTest, ArchivesNamingAnObjectTwiceOrHidingOneAreDamaged) {
  auto le32 = [](int32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
      s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
  };
  auto new_class = [](const std::string &name) {
    return std::string("\xff\xff\x00\x00", 4) + static_cast<char>(name.size()) + '\0' + name;
  };
  const std::string rect = le32(10) + le32(10) + le32(110) + le32(60) + le32(100);
  const std::string table = new_class("CGUITable") + rect + le32(0x40000);
  const std::string model = new_class("CGUIModel") + rect + le32(0x30000);
  const std::string task = new_class("CGUITask") + le32(0x10000);
  const std::string back_ref_1("\x01\x00", 2), back_ref_2("\x02\x00", 2), null_ref("\x00\x00", 2);
  const std::string one("\x01\x00", 2), two("\x02\x00", 2), none("\x00\x00", 2);
  const std::string tail = le32(-2) + le32(0);
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"a table icon twice in the module list", two + table + back_ref_1 + none + tail},
      {"a model icon twice in the module list", two + model + back_ref_1 + none + tail},
      {"a task icon twice in the task list", none + two + task + back_ref_1 + tail},
      {"one table icon in both lists", one + table + one + back_ref_1 + tail},
      {"a second icon, then the first again", two + table + model + one + back_ref_1 + tail},
      {"an array nested in the module list", one + new_class("CObArray") + one + table + none + tail},
      {"an array nesting the list's own icon", two + table + new_class("CObArray") + one + back_ref_1 + none + tail},
      {"a bare module icon", one + new_class("CGUIModule") + rect + none + tail},
      {"a task icon among the modules", one + task + none + tail},
      {"a table icon among the tasks", none + one + table + tail},
      {"a null entry", one + null_ref + none + tail},
      {"a back-reference to a nested icon", one + new_class("CObArray") + one + table + one + back_ref_2 + tail},
  };
  for (const auto &c : cases) {
    auto doc = std::make_unique<HcDiagram>();
    doc->m_nZoom = 3;
    CArchive in(c.bytes.data(), c.bytes.size());
    doc->SerializeDiagram(in);
    EXPECT_EQ(in.GetError(), AFA_GENERIC) << c.what;
    EXPECT_EQ(afa_error_prompt(in.GetError(), 0), static_cast<unsigned>(AF_IDP_ARCH_GENERIC)) << c.what;
    EXPECT_EQ(doc->ModuleCount(), 0) << c.what;
    EXPECT_EQ(doc->TaskCount(), 0) << c.what;
    EXPECT_EQ(doc->m_nZoom, 3) << c.what;
    doc.reset(); // closing the study
  }
  // The same bytes without the second naming load whole.
  const std::string sound = two + table + model + one + task + tail;
  HcDiagram doc;
  CArchive in(sound.data(), sound.size());
  doc.SerializeDiagram(in);
  EXPECT_EQ(in.GetError(), AFA_OK);
  EXPECT_EQ(doc.ModuleCount(), 2);
  EXPECT_EQ(doc.TaskCount(), 1);
  EXPECT_EQ(doc.m_nZoom, -2);
}

namespace {

// A study with a four-output table, a model, a result table and an
// evaluation job reading outputs 1 and 3.
struct DgStudy {
  HCStudyManager *study = new HCStudyManager();
  HCLogicalDataSource *input = nullptr;
  HCLogicalDataSource *result = nullptr;
  HCModel *model = nullptr;
  HCJobEvaluate *job = nullptr;
  explicit DgStudy(HcDiagram &doc) {
    doc.m_pStudyManager = study;
    input = study->getLDS("input", 1);
    HCSampleArray outputs;
    for (int i = 0; i < 3; ++i)
      outputs.add(0.0);
    input->setOutputs(outputs);
    result = study->getLDS("result", 1);
    model = study->getModel("model", 1);
    job = HCJobEvaluate::create();
    long id = -1;
    study->addJob(job, id);
    job->setModel(model);
    HCOutputMask mask;
    mask.mask = 0x0A;
    job->setInputLDS(input, mask);
    job->setResultLDS(result);
  }
};

}  // namespace

TEST_F(HcDiagramTest, EvaluationTaskLinksDrawingAndHits) {
  HcDiagram doc;
  DgStudy s(doc);
  auto *table = new CGUITable(0, 0, s.input);
  auto *model = new CGUIModel(0, 1, s.model);
  auto *result = new CGUITable(0, 2, s.result);
  auto *task = new CGUITask(s.job);
  ASSERT_EQ(s.input->getOutputs().entries(), 4u);
  // Table at (45,45)-(145,95), four outputs at y 55, 65, 75, 85; model L3
  // (195,120), R3 (295,120); result input anchor (345,70).
  EXPECT_EQ(table->OutputAnchor(1), (HcPoint{145, 65}));
  EXPECT_EQ(table->OutputAnchor(3), (HcPoint{145, 85}));
  EXPECT_EQ(table->OutputAnchor(4), (HcPoint{-1, -1}));
  HcColor color = 0;
  std::vector<HcTaskLink> links = task->Links(&color);
  EXPECT_EQ(color, hc_Rgb(0, 0, 255));
  ASSERT_EQ(links.size(), 4u);
  EXPECT_EQ(links[0].start, (HcPoint{145, 65}));
  EXPECT_EQ(links[0].end, (HcPoint{195, 120}));
  EXPECT_EQ(links[1].start, (HcPoint{145, 85}));
  EXPECT_EQ(links[2].start, (HcPoint{195, 120}));
  EXPECT_EQ(links[2].end, (HcPoint{295, 120}));
  EXPECT_EQ(links[2].head, 0);
  EXPECT_EQ(links[3].end, (HcPoint{345, 70}));
  // Hit on either input arrow, on the band and the result arrow; not far off.
  EXPECT_EQ(task->HitTest({150, 66}), 1);
  EXPECT_EQ(task->HitTest({150, 86}), 1);
  EXPECT_EQ(task->HitTest({250, 120}), 1);
  EXPECT_EQ(task->HitTest({320, 70}), 1);
  EXPECT_EQ(task->HitTest({250, 300}), 0);
  EXPECT_EQ(doc.HitTestTask({150, 66}), task);
  EXPECT_EQ(doc.HitTestTask({250, 300}), nullptr);
  // The finds.
  EXPECT_EQ(doc.FindTableIcon(s.result), result);
  EXPECT_EQ(doc.FindModelIcon(s.model), model);
  EXPECT_EQ(doc.FindTaskIcon(s.job), task);
  EXPECT_EQ(doc.FindTableIcon(nullptr), nullptr);

  // Drawing: the icons' bodies (the table, the model with the thick pen,
  // the result table), then the task's two arrows, the band and the result
  // arrow, then the names on the icons' fills, the table's with its four
  // triangles: no link is drawn over a name.
  DgPainter p;
  doc.DrawIcons(p, model);
  const std::string cyan = std::to_string(hc_Rgb(0, 255, 255));
  const std::string yellow = std::to_string(hc_Rgb(255, 255, 0));
  const std::vector<std::string> bodies = {
      "begin 1 " + cyan,   "round 45,45,145,95 15x15",    "end",
      "begin 2 " + yellow, "rect 195,60,295,180",         "end",
      "begin 1 " + cyan,   "round 345,45,445,95 15x15",   "end",
      "begin 1 " + std::to_string(hc_Rgb(0, 0, 255))};
  ASSERT_GE(p.calls.size(), bodies.size());
  EXPECT_EQ(std::vector<std::string>(p.calls.begin(), p.calls.begin() + static_cast<long>(bodies.size())), bodies);
  const auto first_text = std::find_if(p.calls.begin(), p.calls.end(),
                                       [](const std::string &c) { return c.rfind("text", 0) == 0; });
  ASSERT_NE(first_text, p.calls.end());
  const std::vector<std::string> faces = {"begin 1 " + cyan,
                                          "text input 50,50,140,90",
                                          "begin 1 0",
                                          "poly 145,55 137,51 137,59",
                                          "poly 145,65 137,61 137,69",
                                          "poly 145,75 137,71 137,79",
                                          "poly 145,85 137,81 137,89",
                                          "end",
                                          "end",
                                          "begin 2 " + yellow,
                                          "text model 200,65,290,175",
                                          "end",
                                          "begin 1 " + cyan,
                                          "text result 350,50,440,90"};
  ASSERT_GE(p.calls.end() - first_text, static_cast<long>(faces.size()) + 1);
  EXPECT_EQ(std::vector<std::string>(first_text - 1, first_text - 1 + static_cast<long>(faces.size())), faces);
  int heads = 0, shafts_after_names = 0;
  for (auto c = p.calls.begin(); c != p.calls.end(); ++c) {
    heads += c->rfind("poly", 0) == 0 && std::count(c->begin(), c->end(), ' ') == 3;
    shafts_after_names += c > first_text && c->rfind("poly", 0) == 0 && std::count(c->begin(), c->end(), ' ') == 8;
  }
  EXPECT_EQ(shafts_after_names, 0);
  // Four triangles on the input table, one on the result table (a source
  // has one output of its own), three arrow heads.
  EXPECT_EQ(heads, 4 + 1 + 3);
  EXPECT_TRUE(messages.texts.empty());

  // Deleting the task icon takes it out of the list.
  delete task;
  EXPECT_EQ(doc.TaskCount(), 0);
}

// An icon looks its object up in its own document's study, whichever
// document is active: a new study's document before its study is made, or
// another study whose objects have the same ids.
TEST_F(HcDiagramTest, IconsLookTheirObjectsUpInTheirOwnStudy) {
  HcDiagram first;
  DgStudy s(first);
  auto *table = new CGUITable(0, 0, s.input);
  auto *model = new CGUIModel(0, 1, s.model);
  auto *task = new CGUITask(s.job);
  HcDiagram other;
  DgStudy t(other);
  t.input->setName("other input");
  t.model->setName("other model");
  ASSERT_EQ(t.input->getId(), s.input->getId());
  ASSERT_EQ(t.model->getId(), s.model->getId());
  ASSERT_EQ(t.job->getId(), s.job->getId());
  HcDiagram made;
  for (HcDiagram *active : {&made, &other}) {
    hc_SetActiveDiagram(active);
    // Ids only, as the archive gives them back (a save empties a model
    // icon's cache too).
    table->m_pTable = nullptr;
    model->m_pModel = nullptr;
    task->m_pJob = nullptr;
    DgPainter p;
    first.DrawIcons(p, nullptr);
    EXPECT_NE(std::find(p.calls.begin(), p.calls.end(), "text input 50,50,140,90"), p.calls.end());
    EXPECT_NE(std::find(p.calls.begin(), p.calls.end(), "text model 200,65,290,175"), p.calls.end());
    EXPECT_EQ(model->GetModel(), s.model);
    EXPECT_EQ(table->GetTable(), s.input);
    EXPECT_EQ(task->GetJob(), s.job);
  }
  EXPECT_EQ(messages.texts, std::vector<std::string>{});
}

TEST_F(HcDiagramTest, FailedLookUpsShowTheirMessages) {
  HcDiagram doc;
  DgStudy s(doc);
  CGUIModel model;
  model.m_lModelId = 0x7777;
  CGUITable table;
  table.m_lTableId = 0x6666;
  CGUITask task;
  task.m_lJobId = 0x5555;
  EXPECT_EQ(model.GetModel(), nullptr);
  EXPECT_EQ(table.GetTable(), nullptr);
  EXPECT_EQ(task.GetJob(), nullptr);
  EXPECT_EQ(task.HitTest({0, 0}), 0);
  ASSERT_GE(messages.texts.size(), 3u);
  EXPECT_EQ(messages.texts[0], "error: Model '30583' cannot be accessed.");
  EXPECT_EQ(messages.texts[1], "error: Information about the data source (id:'26214') cannot be accessed.");
  EXPECT_EQ(messages.texts[2], "error: Information about the task (id:'21845') cannot be accessed");
  // A pen that cannot be made: the icon's own message, nothing drawn.
  messages.texts.clear();
  DgPainter p;
  p.fail = 1;
  model.Draw(p, 0);
  EXPECT_TRUE(p.calls.empty());
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "An icon depicting a model cannot be added to the Control Center.");
  // The base icon says it should never be drawn.
  CGUIObject base;
  base.Draw(p, 0);
  EXPECT_EQ(messages.texts.back(), "CGUIObject::Draw should never get called");
}

TEST_F(HcDiagramTest, ResultWindowsByTheObjectsTheyShow) {
  HcResultWindows windows;
  int a = 0, b = 0, c = 0, d = 0;
  windows.Add(&a, {{7, 1}});
  windows.Add(&b, {{7, -1}});
  windows.Add(&c, {{7, 3}, {9, -1}});
  windows.Add(&d);
  const struct {
    long id, sample;
    std::vector<void *> want;
  } cases[] = {
      {7, 1, {&a, &b}}, {7, 3, {&b, &c}}, {7, -1, {&a, &b, &c}}, {9, 2, {&c}}, {8, -1, {}},
  };
  for (const auto &k : cases)
    EXPECT_EQ(windows.Using(k.id, k.sample), k.want) << k.id << " " << k.sample;
  EXPECT_EQ(windows.Remove(&b), 1);
  EXPECT_EQ(windows.Remove(&b), 0);
  EXPECT_EQ(windows.All(), (std::vector<void *>{&a, &c, &d}));
}

TEST_F(HcDiagramTest, DeletingASampleOrAnObjectTakesItsTasksAndWindows) {
  HcDiagram doc;
  DgStudy s(doc);  // evaluation job reading samples 1 and 3 of "input"
  HCJobPredict *predict = HCJobPredict::create();
  long id = -1;
  s.study->addJob(predict, id);
  predict->setModel(s.model);
  HCOutputMask mask;
  mask.mask = 0x04;  // sample 2
  predict->setInputLDS(s.input, mask);
  HCDiscoveryJob *teach = HCDiscoveryJob::create();
  s.study->addJob(teach, id);
  teach->setModel(s.model);
  teach->setInputLDS(s.result);
  new CGUITable(0, 0, s.input);
  new CGUIModel(0, 1, s.model);
  new CGUITask(s.job);
  new CGUITask(predict);
  new CGUITask(teach);
  int sample2 = 0, whole = 0, eval_view = 0, model_view = 0;
  doc.m_windows.Add(&sample2, {{s.input->getId(), 2}});
  doc.m_windows.Add(&whole, {{s.input->getId(), -1}});
  doc.m_windows.Add(&eval_view, {{s.job->getId(), -1}});
  doc.m_windows.Add(&model_view, {{s.model->getId(), -1}});
  long eval_id = s.job->getId(), predict_id = predict->getId(), teach_id = teach->getId();

  // Sample 0 is used by no job: only the whole-table window goes.
  EXPECT_EQ(doc.DeleteDependentTasks(s.input->getId(), 0), 0);
  EXPECT_EQ(doc.TaskCount(), 3);
  EXPECT_EQ(doc.m_windows.All(), (std::vector<void *>{&sample2, &eval_view, &model_view}));
  // Sample 2: the prediction job and its window of sample 2.
  EXPECT_EQ(doc.DeleteDependentTasks(s.input->getId(), 2), 0);
  EXPECT_EQ(doc.TaskCount(), 2);
  HCJob *found = nullptr;
  EXPECT_NE(s.study->getJob(found, predict_id), 0);
  EXPECT_EQ(s.study->getJob(found, eval_id), 0);
  EXPECT_EQ(doc.m_windows.All(), (std::vector<void *>{&eval_view, &model_view}));
  // The whole table: the evaluation job, its task icon and its window.
  EXPECT_EQ(doc.DeleteDependentTasks(s.input->getId(), -1), 0);
  EXPECT_EQ(doc.TaskCount(), 1);
  EXPECT_NE(s.study->getJob(found, eval_id), 0);
  EXPECT_EQ(doc.m_windows.All(), (std::vector<void *>{&model_view}));
  // The model: the discovery job and the model's window.
  EXPECT_EQ(doc.DeleteDependentTasks(s.model->getId(), -1), 0);
  EXPECT_EQ(doc.TaskCount(), 0);
  EXPECT_NE(s.study->getJob(found, teach_id), 0);
  EXPECT_EQ(doc.m_windows.Count(), 0);
  // Without a study nothing can be walked.
  HcDiagram bare;
  EXPECT_EQ(bare.DeleteDependentTasks(1, -1), -1);
}

}  // namespace
