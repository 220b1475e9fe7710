/* hcguiobj.h - the icons of the data-flow diagram: a table icon for a
 * logical data source, a model icon for a model, and a task icon drawn as
 * the links between the icons of a job's tables and models.
 *
 * Owns: the icon classes, their archive payloads, the module counter, the
 * anchors of the links, the links of each job kind, drawing through a
 * painter and the links' hit test. Does not own: the lists of icons, the
 * grid and the placement (hcdiagram.h), device contexts (the windowed
 * build hands a painter over a device context).
 *
 * Archive payloads (after the class record the archive writes):
 *   CLASS       PAYLOAD
 *   CGUIObject  nothing
 *   CGUIModule  m_rect (left, top, right, bottom), m_nModule: 5 x 32-bit
 *   CGUIModel   the CGUIModule payload, m_lModelId (32-bit)
 *   CGUITable   the CGUIModule payload, m_lTableId (32-bit)
 *   CGUITask    m_lJobId (32-bit)
 * Every class is stored with schema 0.
 *
 * An icon keeps the id of its study object and looks the object up on
 * first use: tables and models in the active study, tasks in their own
 * document's study. A failed look-up shows its message (hcdiagram.h's
 * services) and leaves the cache empty; the icon then draws without its
 * text, triangles or links.
 */
#ifndef HCGUIOBJ_H
#define HCGUIOBJ_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "afarchive.h"

// In windowed code the printing headers define GetJob as GetJobA; the task
// icon's GetJob is its own.
#ifdef GetJob
#undef GetJob
#endif

class HcDiagram;
class HCModel;
class HCLogicalDataSource;
class HCJob;

struct HcPoint {
  long x = 0;
  long y = 0;
  bool operator==(const HcPoint &o) const { return x == o.x && y == o.y; }
};

struct HcIconRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const HcIconRect &o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

/* A colour as 0x00BBGGRR. */
using HcColor = uint32_t;
constexpr HcColor hc_Rgb(unsigned r, unsigned g, unsigned b) { return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16; }

/* The drawing an icon does. The windowed build draws on a device context
 * (solid black inside-frame pens, text lines on the brush); tests record
 * the calls. */
class HcIconPainter {
public:
  virtual ~HcIconPainter() = default;
  /* Selects a black pen of the width and a brush of the colour (solid, or
   * diagonal-cross hatched); 0 when either cannot be made, and then
   * nothing is selected. Each successful Begin is ended by End, which
   * brings back the pen and brush selected before. */
  virtual int Begin(int pen_width, HcColor brush, int hatched) = 0;
  virtual void End() = 0;
  virtual void Rectangle(const HcIconRect &r) = 0;
  virtual void RoundRect(const HcIconRect &r, int corner_w, int corner_h) = 0;
  virtual void Polygon(const HcPoint *points, int count) = 0;
  /* Centred text inside the rectangle, in the lines hc_IconTextLines
   * gives, each line on the brush of the last Begin: what was drawn
   * before does not show between its letters. */
  virtual void Text(const std::string &text, const HcIconRect &r) = 0;
};

/* An icon's name in lines for a width: as many pieces on each line as fit,
 * a line broken only after a blank or a separator ('_', '.', '-', '/',
 * '\\', ',', ';', ':'), never inside a word; blanks at a break go. A piece
 * wider than the width has its own line, whole (it is drawn wider than
 * the icon rather than cut). width_of measures a text. */
std::vector<std::string> hc_IconTextLines(const std::string &text, int width,
                                          const std::function<int(const std::string &)> &width_of);

/* One link of a task: from start to end, with or without an arrow head. */
struct HcTaskLink {
  HcPoint start;
  HcPoint end;
  int head = 1;
};

class CGUIObject : public CObject {
  DECLARE_SERIAL(CGUIObject)
public:
  CGUIObject();
  void Serialize(CArchive &ar) override;
  /* Never meant to be reached: says so in a message box. */
  virtual void Draw(HcIconPainter &painter, int selected);

  /* The active document when the icon was made; not stored. */
  HcDiagram *m_pDoc = nullptr;
};

class CGUIModule : public CGUIObject {
  DECLARE_SERIAL(CGUIModule)
public:
  /* Takes the next module number. */
  CGUIModule();
  void Serialize(CArchive &ar) override;
  /* The whole icon: its body, then its face. */
  void Draw(HcIconPainter &painter, int selected) override;
  /* The outline and fill; 0 when the pen or brush cannot be made (the
   * icon's message is shown and its face is not drawn). */
  virtual int DrawBody(HcIconPainter &painter, int selected);
  /* The name, on the icon's fill (so that a link under it does not run
   * through its letters), and a table's output triangles; nothing when
   * the study object cannot be looked up. */
  virtual void DrawFace(HcIconPainter &painter, int selected);

  HcIconRect m_rect;
  int32_t m_nModule = 0;
};

/* The process-wide module counter: the number the next module icon takes
 * (100 at the start of the process). */
int32_t hc_ModuleCounter();

class CGUIModel : public CGUIModule {
  DECLARE_SERIAL(CGUIModel)
public:
  CGUIModel();
  /* Places the icon in the first free model cell from (band, column) of
   * the active document and appends it there. */
  CGUIModel(int band, int column, HCModel *model);
  void Serialize(CArchive &ar) override;
  int DrawBody(HcIconPainter &painter, int selected) override;
  void DrawFace(HcIconPainter &painter, int selected) override;
  HCModel *GetModel();

  /* Link anchors on the left (k = 1, 3, 5: a sixth, half, five sixths
   * down) and on the right edge (k = 1: five sixths up from the bottom, 3:
   * half, 5: a sixth). */
  HcPoint AnchorLeft(int k) const;
  HcPoint AnchorRight(int k) const;

  HCModel *m_pModel = nullptr;
  int32_t m_lModelId = -1;
};

class CGUITable : public CGUIModule {
  DECLARE_SERIAL(CGUITable)
public:
  CGUITable();
  /* Places the icon in the first free table cell from (row, column) of
   * the active document and appends it there. */
  CGUITable(int row, int column, HCLogicalDataSource *table);
  void Serialize(CArchive &ar) override;
  int DrawBody(HcIconPainter &painter, int selected) override;
  void DrawFace(HcIconPainter &painter, int selected) override;
  HCLogicalDataSource *GetTable();

  HcPoint InputAnchor() const;
  /* Output i of the source's n outputs; (-1, -1) for i outside 0..n-1;
   * the top-left corner for every i when the source cannot be looked up. */
  HcPoint OutputAnchor(int i);

  HCLogicalDataSource *m_pTable = nullptr;
  int32_t m_lTableId = -1;
};

class CGUITask : public CGUIObject {
  DECLARE_SERIAL(CGUITask)
public:
  CGUITask();
  /* Appends the icon to the task list of the active document. */
  explicit CGUITask(HCJob *job);
  /* Leaves its document's task list. */
  ~CGUITask() override;
  void Serialize(CArchive &ar) override;
  void Draw(HcIconPainter &painter, int selected) override;
  /* 1 when the point lies on one of the links the task draws. */
  virtual int HitTest(HcPoint point);
  HCJob *GetJob();

  /* The links the job's kind draws, in drawing order; empty when the job,
   * its model or its tables have no icon or cannot be looked up. The
   * colour of the kind goes to *color. */
  std::vector<HcTaskLink> Links(HcColor *color);

  HCJob *m_pJob = nullptr;
  int32_t m_lJobId = -1;
};

/* The eight points of a link's band (4 units wide, S -> (m, S.y) -> (m,
 * E.y) -> E, with 12 units left for the head when it has one) and the
 * three of its head. */
void hc_LinkBand(const HcTaskLink &link, HcPoint out[8]);
void hc_LinkHead(const HcTaskLink &link, HcPoint out[3]);

/* 1 when the point lies on the link from s to e (the three 10-unit wide
 * rectangles around the path; left and top edges inside). */
int hc_LinkHit(HcPoint s, HcPoint e, HcPoint p);

#endif
