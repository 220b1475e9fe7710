// Repainting a diagram of 500 icons (250 tables of two samples, 150 models,
// 100 discovery tasks, each on a table and a model) into a memory bitmap:
// the icons drawn by the study document's painter, as the diagram view does,
// against the same shapes and texts drawn with plain GDI calls from
// geometry and names worked out before the timing. Both make a pen and a
// brush for every shape, as the icons do. The study, icons and bitmap are
// made once; the sum of the bitmap's bytes after a repaint is reported as
// a checksum of each variant.
#include <benchmark/benchmark.h>

#include "appframe.h"
#include "hcdiagram.h"
#include "hcdiscovery.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcpainter.h"
#include "hcsettings.h"
#include "hcstudy.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One shape of the plain variant.
struct BdShape {
  // TABLE and MODEL are drawn from rect; TRIANGLE and LINK are drawn as polygons from points and
  // leave rect unset.
  enum Kind { TABLE, MODEL, TRIANGLE, LINK } kind;
  HcIconRect rect;
  std::vector<POINT> points;
  COLORREF brush;
  // Empty for shapes without a caption; DrawPlain then skips the text call.
  std::string text;
};

class BdDiagram {
public:
  BdDiagram() {
    m_study.setDefaultSettings(&m_settings);
    m_diagram.m_pStudyManager = &m_study;
    // Set before any icon is made: the icons are created below without naming a diagram, and
    // MakeShapes later finds them in m_diagram.
    hc_SetActiveDiagram(&m_diagram);
    std::vector<HCLogicalDataSource *> tables;
    std::vector<HCModel *> models;
    for (int i = 0; i < 250; ++i) {
      HCLogicalDataSource *lds = m_study.getLDS(("Table " + std::to_string(i)).c_str(), 1);
      // Two samples of 0.5 for each table, matched by the two output triangles that MakeShapes
      // adds per table.
      HCSampleArray samples;
      samples.setAt(0, 0.5);
      samples.add(0.5);
      lds->setOutputs(samples);
      tables.push_back(lds);
      new CGUITable(0, 0, lds);
    }
    for (int i = 0; i < 150; ++i) {
      HCModel *model = m_study.getModel(("Model " + std::to_string(i)).c_str(), 1);
      models.push_back(model);
      new CGUIModel(0, 1, model);
    }
    // Task i joins table i and model i, so tables 100 to 249 and models 100 to 149 have no link.
    for (int i = 0; i < 100; ++i) {
      HCDiscoveryJob *job = HCDiscoveryJob::create();
      long id = -1;
      m_study.addJob(job, id);
      job->setModel(models[static_cast<size_t>(i)]);
      HCOutputMask mask;
      mask.mask = 1;
      job->setInputLDS(tables[static_cast<size_t>(i)], mask);
      new CGUITask(job);
    }
    // Asked for only once all icons exist, because the bitmap takes its size from it.
    HcSize extent = m_diagram.GetDiagramExtent();
    m_w = static_cast<int>(extent.cx);
    m_h = static_cast<int>(extent.cy);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = m_w;
    // A negative height makes the bitmap top-down, with the top row first in memory. At 32 bits a
    // pixel the rows have no padding, so Checksum can walk the pixels as one array.
    bi.bmiHeader.biHeight = -m_h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC screen = ::GetDC(nullptr);
    m_bitmap = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &m_bits, nullptr, 0);
    m_dc.Attach(::CreateCompatibleDC(screen));
    ::ReleaseDC(nullptr, screen);
    // The DC's first bitmap is kept because a bitmap cannot be deleted properly while it is
    // selected; the destructor puts the old one back first.
    m_old = ::SelectObject(m_dc.GetSafeHdc(), m_bitmap);
    ::SetBkMode(m_dc.GetSafeHdc(), TRANSPARENT);
    ::SelectObject(m_dc.GetSafeHdc(), ::GetStockObject(ANSI_VAR_FONT));
    MakeShapes();
  }
  ~BdDiagram() {
    ::SelectObject(m_dc.GetSafeHdc(), m_old);
    ::DeleteDC(m_dc.Detach());
    ::DeleteObject(m_bitmap);
    // The icons go before the study objects they stand for. The diagram's study pointer is then
    // cleared, as m_study is a member here and is not the diagram's to keep.
    m_diagram.DeleteIcons();
    hc_SetActiveDiagram(nullptr);
    m_diagram.m_pStudyManager = nullptr;
    m_study.deleteObjects();
  }

  // Both variants clear inside the timed loop, so the cost of the white fill is the same in each.
  void Clear() {
    RECT all = {0, 0, m_w, m_h};
    ::FillRect(m_dc.GetSafeHdc(), &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  }

  // What the view's repaint does with the icons.
  void DrawIcons() {
    HcDcPainter painter(&m_dc);
    m_diagram.DrawIcons(painter, nullptr);
  }

  // The same shapes and texts with plain calls.
  void DrawPlain() {
    HDC dc = m_dc.GetSafeHdc();
    for (const BdShape &s : m_shapes) {
      HPEN pen = ::CreatePen(PS_INSIDEFRAME, 1, RGB(0, 0, 0));
      HBRUSH brush = ::CreateSolidBrush(s.brush);
      // The previous pen and brush are selected again before the new ones are deleted. Without
      // that, the new ones would still be in use by the DC when deleted, and handles could pile up
      // over the repaints.
      HGDIOBJ old_pen = ::SelectObject(dc, pen);
      HGDIOBJ old_brush = ::SelectObject(dc, brush);
      switch (s.kind) {
      case BdShape::TABLE:
        ::RoundRect(dc, s.rect.left, s.rect.top, s.rect.right, s.rect.bottom, 15, 15);
        break;
      case BdShape::MODEL:
        ::Rectangle(dc, s.rect.left, s.rect.top, s.rect.right, s.rect.bottom);
        break;
      // Polygon joins the last point to the first, so the lists do not repeat their starting
      // point.
      case BdShape::TRIANGLE:
      case BdShape::LINK:
        ::Polygon(dc, s.points.data(), static_cast<int>(s.points.size()));
        break;
      }
      if (!s.text.empty()) {
        // The caption is inset by 5 pixels on each side, so an icon 100 wide leaves 90 for the
        // text, which wraps at words.
        RECT r = {s.rect.left + 5, s.rect.top + 5, s.rect.right - 5, s.rect.bottom - 5};
        ::DrawTextA(dc, s.text.c_str(), static_cast<int>(s.text.size()), &r, DT_CENTER | DT_WORDBREAK);
      }
      ::SelectObject(dc, old_pen);
      ::SelectObject(dc, old_brush);
      ::DeleteObject(pen);
      ::DeleteObject(brush);
    }
  }

  // Adds each pixel as one 24-bit number, leaving out the unused high byte; a white pixel adds
  // 16,777,215. The sum does not depend on where pixels lie, so a shape moved over plain
  // background can leave it unchanged. Without bitmap memory it is 0.
  uint64_t Checksum() const {
    uint64_t sum = 0;
    const auto *p = static_cast<const uint32_t *>(m_bits);
    for (size_t i = 0, n = static_cast<size_t>(m_w) * static_cast<size_t>(m_h); p && i < n; ++i)
      sum += p[i] & 0xFFFFFF;
    return sum;
  }

private:
  // Copies geometry, names and colours out of the icons, so DrawPlain asks the diagram for
  // nothing. Shapes are painted in list order, so links, added last, cover tables and models.
  void MakeShapes() {
    for (int i = 0; i < m_diagram.ModuleCount(); ++i) {
      CGUIModule *m = m_diagram.ModuleAt(i);
      if (auto *t = dynamic_cast<CGUITable *>(m)) {
        const RWCString &name = t->GetTable()->getName();
        m_shapes.push_back(BdShape{BdShape::TABLE, t->m_rect, {}, RGB(0, 255, 255), std::string(name.data())});
        for (int o = 0; o < 2; ++o) {
          HcPoint a = t->OutputAnchor(o);
          LONG x = static_cast<LONG>(a.x), y = static_cast<LONG>(a.y);
          // The tip lies on the anchor and the base 8 pixels to its left: an anchor at (100, 50)
          // gives (100, 50), (92, 46) and (92, 54).
          m_shapes.push_back(BdShape{BdShape::TRIANGLE, HcIconRect{}, {{x, y}, {x - 8, y - 4}, {x - 8, y + 4}},
                                     RGB(0, 0, 0), std::string()});
        }
      } else if (auto *md = dynamic_cast<CGUIModel *>(m)) {
        const RWCString &name = md->GetModel()->getName();
        m_shapes.push_back(BdShape{BdShape::MODEL, md->m_rect, {}, RGB(255, 255, 0), std::string(name.data())});
      }
    }
    for (int i = 0; i < m_diagram.TaskCount(); ++i) {
      HcColor colour = 0;
      // Links is called once, before the first pass of the loop, so colour already has its value
      // when the shapes copy it.
      for (const HcTaskLink &link : m_diagram.TaskAt(i)->Links(&colour)) {
        HcPoint band[8], head[3];
        hc_LinkBand(link, band);
        BdShape s{BdShape::LINK, HcIconRect{}, {}, colour, std::string()};
        for (const HcPoint &p : band)
          s.points.push_back(POINT{static_cast<LONG>(p.x), static_cast<LONG>(p.y)});
        m_shapes.push_back(s);
        // The band is added for every link, the three-point head only where the link has one, as a
        // polygon of its own in the same colour.
        if (link.head) {
          hc_LinkHead(link, head);
          BdShape h{BdShape::LINK, HcIconRect{}, {}, colour, std::string()};
          for (const HcPoint &p : head)
            h.points.push_back(POINT{static_cast<LONG>(p.x), static_cast<LONG>(p.y)});
          m_shapes.push_back(h);
        }
      }
    }
  }

  // Members are destroyed in reverse order, so the settings outlive the study that was given their
  // address, and the study outlives the diagram.
  HCAppSettings m_settings;
  HCStudyManager m_study;
  HcDiagram m_diagram;
  CDC m_dc;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
  // The pixels of m_bitmap, owned by it and gone once it is deleted.
  void *m_bits = nullptr;
  int m_w = 0, m_h = 0;
  std::vector<BdShape> m_shapes;
};

BdDiagram &bd_diagram() {
  // Never deleted, so it lasts to the end of the process and its destructor does not run at exit.
  static BdDiagram *diagram = new BdDiagram;
  return *diagram;
}

void bd_icons(benchmark::State &state) {
  BdDiagram &d = bd_diagram();
  for (auto _ : state) {
    d.Clear();
    d.DrawIcons();
  }
  // Taken after the loop, so it is not timed and shows the last repaint. A double holds the sum
  // exactly up to 2^53, which is enough for 2^29 pixels.
  state.counters["checksum"] = static_cast<double>(d.Checksum());
  // 250 tables, 150 models and 100 tasks count as 500 items in both variants, though DrawPlain
  // draws more shapes than that.
  state.SetItemsProcessed(state.iterations() * 500);
}

void bd_plain(benchmark::State &state) {
  BdDiagram &d = bd_diagram();
  for (auto _ : state) {
    d.Clear();
    d.DrawPlain();
  }
  state.counters["checksum"] = static_cast<double>(d.Checksum());
  state.SetItemsProcessed(state.iterations() * 500);
}

// Wall-clock time is used, so drawing work done outside this thread counts too.
BENCHMARK(bd_plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bd_icons)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
