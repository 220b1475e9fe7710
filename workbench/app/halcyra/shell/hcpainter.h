/* hcpainter.h - the icons' painter over a device context: solid black
 * inside-frame pens, solid or diagonal-cross hatched brushes, the previous
 * pen and brush back at each End, centred text broken at separators, each
 * line on the current brush. The study document draws its diagram through
 * it. */
#ifndef HCPAINTER_H
#define HCPAINTER_H

#include <memory>
#include <vector>

#include "appframe.h"
#include "hcguiobj.h"

class HcDcPainter : public HcIconPainter {
public:
  explicit HcDcPainter(CDC *dc) : m_dc(dc) {}
  ~HcDcPainter() override {
    while (!m_saved.empty())
      End();
  }
  int Begin(int pen_width, HcColor brush, int hatched) override {
    Saved s;
    s.pen = std::make_unique<CPen>();
    s.brush = std::make_unique<CBrush>();
    if (!s.pen->CreatePen(PS_INSIDEFRAME, pen_width, RGB(0, 0, 0)))
      return 0;
    if (!(hatched ? s.brush->CreateHatchBrush(HS_DIAGCROSS, brush) : s.brush->CreateSolidBrush(brush)))
      return 0;
    s.old_pen = m_dc->SelectObject(s.pen.get());
    s.old_brush = m_dc->SelectObject(s.brush.get());
    m_saved.push_back(std::move(s));
    return 1;
  }
  void End() override {
    if (m_saved.empty())
      return;
    Saved &s = m_saved.back();
    if (s.old_pen)
      m_dc->SelectObject(s.old_pen);
    if (s.old_brush)
      m_dc->SelectObject(s.old_brush);
    m_saved.pop_back();
  }
  void Rectangle(const HcIconRect &r) override { m_dc->Rectangle(r.left, r.top, r.right, r.bottom); }
  void RoundRect(const HcIconRect &r, int w, int h) override { m_dc->RoundRect(r.left, r.top, r.right, r.bottom, w, h); }
  void Polygon(const HcPoint *points, int count) override {
    std::vector<POINT> pts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      pts[static_cast<size_t>(i)] = POINT{static_cast<LONG>(points[i].x), static_cast<LONG>(points[i].y)};
    m_dc->Polygon(pts.data(), count);
  }
  void Text(const std::string &text, const HcIconRect &r) override {
    // Broken at blanks and separators only; a word wider than the icon
    // stands whole on its line, centred over the icon.
    const int width = r.right - r.left;
    std::vector<std::string> lines = hc_IconTextLines(text, width, [this](const std::string &line) {
      return static_cast<int>(m_dc->GetTextExtent(line.c_str(), static_cast<int>(line.size())).cx);
    });
    int y = r.top;
    for (const std::string &line : lines) {
      if (y >= r.bottom)
        break; // no room for more lines inside the icon
      const CSize size = m_dc->GetTextExtent(line.c_str(), static_cast<int>(line.size()));
      RECT rc = {r.left + (width - size.cx) / 2, y, r.left + (width - size.cx) / 2 + size.cx, y + size.cy};
      // On the icon's own fill, a pixel wider on each side: a link drawn
      // before does not run through the letters.
      if (!m_saved.empty()) {
        RECT under = {rc.left - 1, rc.top, rc.right + 1, rc.bottom};
        m_dc->FillRect(&under, m_saved.back().brush.get());
      }
      m_dc->DrawText(line.c_str(), static_cast<int>(line.size()), &rc, DT_LEFT | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
      y += size.cy;
    }
  }

private:
  struct Saved {
    std::unique_ptr<CPen> pen;
    std::unique_ptr<CBrush> brush;
    CPen *old_pen = nullptr;
    CBrush *old_brush = nullptr;
  };
  CDC *m_dc;
  std::vector<Saved> m_saved;
};

#endif
