/* hcpainter.h - the icons' painter over a device context: solid black
 * inside-frame pens, solid or diagonal-cross hatched brushes, the previous
 * pen and brush back at each End, centred word-wrapped text. The study
 * document draws its diagram through it. */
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
    RECT rc = {r.left, r.top, r.right, r.bottom};
    // A name longer than the icon is wide (a file name has no blanks to
    // break at) goes on over the next lines, broken between characters.
    m_dc->DrawText(text.c_str(), static_cast<int>(text.size()), &rc,
                   DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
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
