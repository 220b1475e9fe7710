// The data-flow diagram's icons (see hcguiobj.h).
#include "hcguiobj.h"

#include <algorithm>
#include <cstdio>

#include "hcdiagram.h"
#include "hcdiscovery.h"
#include "hcevaluate.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcpredict.h"
#include "hcstudy.h"
#include "hcunderstand.h"

// The serial macros let an archive create an icon from its stored class name through the default
// constructor, so renaming a class would cut off documents already stored.
IMPLEMENT_SERIAL(CGUIObject, CObject, 0)
IMPLEMENT_SERIAL(CGUIModule, CGUIObject, 0)
IMPLEMENT_SERIAL(CGUIModel, CGUIModule, 0)
IMPLEMENT_SERIAL(CGUITable, CGUIModule, 0)
IMPLEMENT_SERIAL(CGUITask, CGUIObject, 0)

namespace {

int32_t g_module_counter = 100;

const HcColor kBlack = hc_Rgb(0, 0, 0);

void go_message(unsigned id) {
  const HcDiagramServices &s = hc_DiagramServices();
  if (s.message)
    s.message(hc_DiagramText(id), s.context);
}

// The error dialog with the text of id, "%1" replaced by the object id.
void go_lookup_failed(unsigned id, long object_id, HCStudyManager *study) {
  std::string text = hc_DiagramText(id);
  size_t at = text.find("%1");
  if (at != std::string::npos)
    text.replace(at, 2, std::to_string(object_id));
  const HcDiagramServices &s = hc_DiagramServices();
  if (s.error)
    s.error(text, study, s.context);
}

// The study an icon looks its object up in: its own document's, whichever
// document is active (a study's diagram repaints while another study is
// being made, or is the active one).
HCStudyManager *go_study(const CGUIObject &icon) { return icon.m_pDoc ? icon.m_pDoc->m_pStudyManager : nullptr; }

std::string go_name(HCObject *object) {
  const RWCString &n = object->getName();
  return std::string(n.data(), n.length());
}

HcIconRect go_deflated(const HcIconRect &r, int by) { return HcIconRect{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// Rectangle test with the left and top edges inside.
bool go_in(long l, long t, long r, long b, HcPoint p) { return p.x >= l && p.x < r && p.y >= t && p.y < b; }

const HcPoint kNoAnchor{-1, -1};

// The icons' fills; a title is drawn on its icon's fill.
constexpr HcColor kModelFill = hc_Rgb(255, 255, 0);
constexpr HcColor kTableFill = hc_Rgb(0, 255, 255);

}  // namespace

int32_t hc_ModuleCounter() { return g_module_counter; }

/* ---- CGUIObject --------------------------------------------------------------- */

CGUIObject::CGUIObject() : m_pDoc(hc_ActiveDiagram()) {}

void CGUIObject::Serialize(CArchive &) {}

void CGUIObject::Draw(HcIconPainter &, int) {
  const HcDiagramServices &s = hc_DiagramServices();
  if (s.message)
    s.message("CGUIObject::Draw should never get called", s.context);
}

/* ---- CGUIModule --------------------------------------------------------------- */

CGUIModule::CGUIModule() : m_nModule(g_module_counter++) {}

void CGUIModule::Serialize(CArchive &ar) {
  CGUIObject::Serialize(ar);
  if (ar.IsStoring()) {
    // The edges and the number are read back in the order written, and the derived classes add
    // their id after them; changing the order breaks stored documents.
    ar << m_rect.left << m_rect.top << m_rect.right << m_rect.bottom << m_nModule;
    return;
  }
  ar >> m_rect.left >> m_rect.top >> m_rect.right >> m_rect.bottom >> m_nModule;
  if (m_nModule > g_module_counter)
    ++g_module_counter;
}

void CGUIModule::Draw(HcIconPainter &painter, int selected) {
  if (DrawBody(painter, selected))
    DrawFace(painter, selected);
}

int CGUIModule::DrawBody(HcIconPainter &, int) { return 1; }

void CGUIModule::DrawFace(HcIconPainter &, int) {}

/* ---- CGUIModel ---------------------------------------------------------------- */

CGUIModel::CGUIModel() = default;

CGUIModel::CGUIModel(int band, int column, HCModel *model) : m_pModel(model) {
  if (model)
    m_lModelId = static_cast<int32_t>(model->getId());
  if (m_pDoc) {
    // band and column come in as the wanted cell and are moved to the first free one. AddModule
    // comes last: the search walks the module list, and this icon's unset rectangle must not be in
    // it. Without a diagram the icon stays unplaced and unlisted.
    m_pDoc->FindFreeModelCell(band, column);
    m_rect = m_pDoc->Scaled(m_pDoc->ModelCell(band, column));
    m_pDoc->AddModule(this);
  }
}

void CGUIModel::Serialize(CArchive &ar) {
  CGUIModule::Serialize(ar);
  if (ar.IsStoring())
    ar << m_lModelId;
  else
    ar >> m_lModelId;
  // Only the id is archived. Clearing the pointer makes the next GetModel look the model up in the
  // study again.
  m_pModel = nullptr;
}

HCModel *CGUIModel::GetModel() {
  // A found model is kept for later calls. A failure is not, so the next call looks again and
  // reports again.
  if (m_pModel)
    return m_pModel;
  HCStudyManager *study = go_study(*this);
  if (!study) {
    go_message(HC_IDS_NO_ACTIVE_STUDY);
    return nullptr;
  }
  HCModel *found = nullptr;
  if (study->getModel(found, m_lModelId) == -1 || !found) {
    go_lookup_failed(HC_IDS_MODEL_ACCESS, m_lModelId, study);
    return nullptr;
  }
  m_pModel = found;
  return m_pModel;
}

HcPoint CGUIModel::AnchorLeft(int k) const {
  // Anchors lie at sixths of the height: for a model 120 high, k of 1, 3 and 5 gives 20, 60 and
  // 100 below the top.
  long h = m_rect.bottom - m_rect.top;
  return HcPoint{m_rect.left, m_rect.top + k * h / 6};
}

HcPoint CGUIModel::AnchorRight(int k) const {
  // Measured up from the bottom, so rounding can differ from AnchorLeft: at height 100 and k 1 the
  // left anchor is 100 / 6 = 16 below the top, the right one 100 - 500 / 6 = 17.
  long h = m_rect.bottom - m_rect.top;
  return HcPoint{m_rect.right, m_rect.bottom - (6 - k) * h / 6};
}

int CGUIModel::DrawBody(HcIconPainter &painter, int selected) {
  if (!painter.Begin(selected ? 2 : 1, kModelFill, 0)) {
    go_message(HC_IDS_MODEL_ICON);
    return 0;
  }
  painter.Rectangle(m_rect);
  painter.End();
  return 1;
}

void CGUIModel::DrawFace(HcIconPainter &painter, int selected) {
  HCModel *model = GetModel();
  if (!model || !painter.Begin(selected ? 2 : 1, kModelFill, 0))
    return;
  painter.Text(go_name(model), go_deflated(m_rect, 5));
  painter.End();
}

/* ---- CGUITable ---------------------------------------------------------------- */

CGUITable::CGUITable() = default;

CGUITable::CGUITable(int row, int column, HCLogicalDataSource *table) : m_pTable(table) {
  if (table)
    m_lTableId = static_cast<int32_t>(table->getId());
  if (m_pDoc) {
    m_pDoc->FindFreeTableCell(row, column);
    m_rect = m_pDoc->Scaled(m_pDoc->TableCell(row, column));
    m_pDoc->AddModule(this);
  }
}

void CGUITable::Serialize(CArchive &ar) {
  CGUIModule::Serialize(ar);
  if (ar.IsStoring())
    ar << m_lTableId;
  else
    ar >> m_lTableId;
}

HCLogicalDataSource *CGUITable::GetTable() {
  if (m_pTable)
    return m_pTable;
  HCStudyManager *study = go_study(*this);
  if (!study) {
    go_message(HC_IDS_NO_ACTIVE_STUDY);
    return nullptr;
  }
  HCLogicalDataSource *found = nullptr;
  if (study->getLDS(found, m_lTableId) != 0 || !found) {
    go_lookup_failed(HC_IDS_TABLE_ACCESS, m_lTableId, study);
    return nullptr;
  }
  m_pTable = found;
  return m_pTable;
}

HcPoint CGUITable::InputAnchor() const {
  return HcPoint{m_rect.left, m_rect.top + (m_rect.bottom - m_rect.top) / 2};
}

HcPoint CGUITable::OutputAnchor(int i) {
  HCLogicalDataSource *table = GetTable();
  if (!table)
    return HcPoint{m_rect.left, m_rect.top};
  long n = static_cast<long>(table->getOutputs().entries());
  if (i < 0 || i >= n)
    return kNoAnchor;
  // n anchors divide the edge into n + 1 parts. The division comes first and truncates: a table 50
  // high with two outputs has a step of 50 / 3 = 16 and anchors 16 and 32 below the top.
  return HcPoint{m_rect.right, m_rect.top + ((m_rect.bottom - m_rect.top) / (n + 1)) * (i + 1)};
}

int CGUITable::DrawBody(HcIconPainter &painter, int selected) {
  if (!painter.Begin(selected ? 2 : 1, kTableFill, 0)) {
    go_message(HC_IDS_TABLE_ICON);
    return 0;
  }
  painter.RoundRect(m_rect, 15, 15);
  painter.End();
  return 1;
}

void CGUITable::DrawFace(HcIconPainter &painter, int selected) {
  HCLogicalDataSource *table = GetTable();
  int pen = selected ? 2 : 1;
  if (!table || !painter.Begin(pen, kTableFill, 0))
    return;
  painter.Text(go_name(table), go_deflated(m_rect, 5));
  int n = static_cast<int>(table->getOutputs().entries());
  // A second Begin inside the first switches to a black fill for the triangles and has its own
  // End. When it fails only the triangles are missing; the outer End still runs.
  if (n > 0 && painter.Begin(pen, kBlack, 0)) {
    for (int i = 0; i < n; ++i) {
      HcPoint a = OutputAnchor(i);
      HcPoint tri[3] = {a, {a.x - 8, a.y - 4}, {a.x - 8, a.y + 4}};
      painter.Polygon(tri, 3);
    }
    painter.End();
  }
  painter.End();
}

/* ---- CGUITask ----------------------------------------------------------------- */

CGUITask::CGUITask() = default;

CGUITask::CGUITask(HCJob *job) : m_pJob(job) {
  if (job)
    m_lJobId = static_cast<int32_t>(job->getId());
  if (m_pDoc)
    m_pDoc->AddTask(this);
}

CGUITask::~CGUITask() {
  // The list must not keep a pointer to a dead icon. The diagram has to be alive here, which
  // ~HcDiagram ensures for the icons in its lists by deleting them itself.
  if (m_pDoc)
    m_pDoc->RemoveTask(this);
}

void CGUITask::Serialize(CArchive &ar) {
  CGUIObject::Serialize(ar);
  if (ar.IsStoring())
    ar << m_lJobId;
  else
    ar >> m_lJobId;
}

HCJob *CGUITask::GetJob() {
  if (m_pJob)
    return m_pJob;
  HCStudyManager *study = go_study(*this);
  if (!study) {
    go_message(HC_IDS_NO_ACTIVE_STUDY);
    return nullptr;
  }
  HCJob *found = nullptr;
  if (study->getJob(found, m_lJobId) != 0 || !found) {
    go_lookup_failed(HC_IDS_TASK_ACCESS, m_lJobId, study);
    return nullptr;
  }
  m_pJob = found;
  return m_pJob;
}

// The links are worked out anew from the icons' present rectangles, so moving or zooming a module
// needs no update here. A link appears only when the icons at its ends are found.
std::vector<HcTaskLink> CGUITask::Links(HcColor *color) {
  std::vector<HcTaskLink> links;
  HCJob *job = GetJob();
  if (!job || !m_pDoc)
    return links;
  long type = job->getObjectType();
  HcColor kind_color = 0;
  switch (type) {
  case HC_TYPE_JOB_DISCOVERY: kind_color = hc_Rgb(255, 0, 0); break;
  case HC_TYPE_JOB_UNDERSTAND: kind_color = hc_Rgb(0, 255, 0); break;
  case HC_TYPE_JOB_EVALUATE: kind_color = hc_Rgb(0, 0, 255); break;
  case HC_TYPE_JOB_PREDICT: kind_color = hc_Rgb(255, 0, 255); break;
  default: return links;
  }
  if (color)
    *color = kind_color;
  HcDiagram &doc = *m_pDoc;
  CGUIModel *model = doc.FindModelIcon(job->getModel());
  // This kind links only the model to its result table, so it must be handled before the input
  // table and mask are asked for, whose absence would drop the link.
  if (type == HC_TYPE_JOB_UNDERSTAND) {
    CGUITable *result = doc.FindTableIcon(static_cast<HCJobUnderstand *>(job)->getResultLDS());
    if (model && result)
      links.push_back({model->AnchorRight(1), result->InputAnchor(), 1});
    return links;
  }
  CGUITable *input = doc.FindTableIcon(job->getInputLDS());
  HCOutputMask mask;
  if (!model || !input || job->getInputMask(mask) != 0)
    return links;
  // Each kind meets the model at its own height, a sixth, a half or five sixths down, which keeps
  // their links apart.
  int k = type == HC_TYPE_JOB_DISCOVERY ? 1 : type == HC_TYPE_JOB_EVALUATE ? 3 : 5;
  HcPoint left = model->AnchorLeft(k);
  for (int i = 0; i < 16; ++i) {
    // Bit i stands for output i of the input table: a mask of 5 links outputs 0 and 2.
    if (!(mask.mask & (1u << i)))
      continue;
    HcPoint out = input->OutputAnchor(i);
    // A bit beyond the table's outputs has no anchor and draws nothing.
    if (out == kNoAnchor)
      continue;
    links.push_back({out, left, 1});
  }
  if (type == HC_TYPE_JOB_DISCOVERY)
    return links;
  HcPoint right = model->AnchorRight(k);
  // A band across the model without a head, joining the incoming links to the outgoing ones; it
  // shows because DrawIcons paints the bodies first.
  links.push_back({left, right, 0});
  if (type == HC_TYPE_JOB_PREDICT) {
    if (CGUITable *result = doc.FindTableIcon(static_cast<HCJobPredict *>(job)->getResultLDS()))
      links.push_back({right, result->InputAnchor(), 1});
    return links;
  }
  // Only the evaluate kind gets this far, as the other three have returned, so the cast fits the
  // type.
  auto *eval = static_cast<HCJobEvaluate *>(job);
  if (CGUITable *summary = doc.FindTableIcon(eval->getSummaryLDS()))
    links.push_back({right, summary->InputAnchor(), 1});
  if (CGUITable *result = doc.FindTableIcon(eval->getResultLDS())) {
    links.push_back({right, result->InputAnchor(), 1});
    // The error profile model is drawn as fed by output 0 of the result table, so this link needs
    // the result icon and ends where a discovery task's links would.
    if (CGUIModel *profile = doc.FindModelIcon(eval->getErrorProfileModel())) {
      HcPoint out = result->OutputAnchor(0);
      if (!(out == kNoAnchor))
        links.push_back({out, profile->AnchorLeft(1), 1});
    }
  }
  return links;
}

void CGUITask::Draw(HcIconPainter &painter, int selected) {
  HCJob *job = GetJob();
  if (!job)
    return;
  HcColor color = 0;
  std::vector<HcTaskLink> links = Links(&color);
  if (links.empty())
    return;
  if (!painter.Begin(selected ? 2 : 1, color, job->getStatus() == JobDone ? 1 : 0)) {
    go_message(HC_IDS_TASK_ICON);
    return;
  }
  for (const HcTaskLink &link : links) {
    HcPoint band[8];
    hc_LinkBand(link, band);
    if (link.head) {
      HcPoint head[3];
      hc_LinkHead(link, head);
      painter.Polygon(head, 3);
    }
    painter.Polygon(band, 8);
  }
  painter.End();
}

int CGUITask::HitTest(HcPoint point) {
  if (!GetJob())
    return 0;
  for (const HcTaskLink &link : Links(nullptr))
    if (hc_LinkHit(link.start, link.end, point))
      return 1;
  return 0;
}

/* ---- links -------------------------------------------------------------------- */

void hc_LinkBand(const HcTaskLink &link, HcPoint out[8]) {
  long a = link.start.x, b = link.start.y, c = link.end.x, d = link.end.y;
  long m = a + (c - a) / 2;
  // The sign keeps the outline from crossing itself at the bends. From (0, 100) down to (100,
  // 200), m is 50 and dx is -2: the lower edge turns at x 48 and the upper at 52, leaving the
  // upright part 4 wide.
  long dx = d < b ? 2 : -2;
  // Stops 12 short, where the base of the head drawn by hc_LinkHead lies.
  long ce = link.head ? c - 12 : c;
  out[0] = {a, b + 2};
  out[1] = {m + dx, b + 2};
  out[2] = {m + dx, d + 2};
  out[3] = {ce, d + 2};
  out[4] = {ce, d - 2};
  out[5] = {m - dx, d - 2};
  out[6] = {m - dx, b - 2};
  out[7] = {a, b - 2};
}

void hc_LinkHead(const HcTaskLink &link, HcPoint out[3]) {
  long c = link.end.x, d = link.end.y;
  out[0] = {c, d};
  out[1] = {c - 12, d - 5};
  out[2] = {c - 12, d + 5};
}

int hc_LinkHit(HcPoint s, HcPoint e, HcPoint p) {
  HcPoint l = s.x < e.x ? s : e;
  HcPoint r = s.x < e.x ? e : s;
  long mid = (l.x + r.x) / 2;
  // Three strips 10 wide follow the bends of the drawn band, which is 4 wide. From (0, 100) to
  // (100, 200) they are x 0 to 49 at y 95 to 104, x 45 to 54 at y 100 to 199, and x 50 to 99 at y
  // 195 to 204.
  if (go_in(l.x, l.y - 5, mid, l.y + 5, p))
    return 1;
  if (go_in(mid - 5, std::min(l.y, r.y), mid + 5, std::max(l.y, r.y), p))
    return 1;
  return go_in(mid, r.y - 5, r.x, r.y + 5, p) ? 1 : 0;
}

// ---- icon names -------------------------------------------------------------------------------

namespace {

bool go_breaks_after(char c) {
  switch (c) {
  case ' ':
  case '_':
  case '.':
  case '-':
  case '/':
  case '\\':
  case ',':
  case ';':
  case ':':
    return true;
  default:
    return false;
  }
}

std::string go_trimmed(const std::string &s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  // A string of blanks only has no first or last position to subtract, so it is answered with an
  // empty one.
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

} // namespace

std::vector<std::string> hc_IconTextLines(const std::string &text, int width,
                                          const std::function<int(const std::string &)> &width_of) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    piece += c;
    if (go_breaks_after(c)) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty())
    pieces.push_back(piece);
  std::vector<std::string> lines;
  std::string line;
  for (const std::string &p : pieces) {
    const std::string longer = line + p;
    // An empty line takes its piece whatever the width, so a piece that is too wide gets a line of
    // its own, uncut, and no empty line is made. With a width of 10 characters, "customer_data
    // set" gives "customer_" (adding "data " would make 13) and "data set".
    if (go_trimmed(line).empty() || width_of(go_trimmed(longer)) <= width) {
      line = longer;
      continue;
    }
    lines.push_back(go_trimmed(line));
    line = p;
  }
  // Text that is empty or all blanks yields no lines.
  if (!go_trimmed(line).empty())
    lines.push_back(go_trimmed(line));
  return lines;
}
