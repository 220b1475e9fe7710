// The study document's diagram: lists, grid, placement, finds, hit tests,
// zoom and archive (see hcdiagram.h).
#include "hcdiagram.h"

#include <algorithm>

#include "hcassistant.h"
#include "hcjob.h"
#include "hcstudy.h"
#include "hcstudydoc.h"

namespace {

HcDiagram *g_active = nullptr;

const HcDiagramServices kNoServices = {nullptr, nullptr, nullptr};
const HcDiagramServices *g_services = &kNoServices;

template <class T>
T *dg_at(const CObArray &list, int i) {
  return dynamic_cast<T *>(list.GetAt(i));
}

// The first icon of the list whose looked-up object is obj; null for null.
template <class Icon, class Object>
Icon *dg_find(const CObArray &list, Object *obj, Object *(Icon::*look_up)()) {
  // Without this test a null obj would match the first icon whose own look-up fails, since that
  // returns null too.
  if (!obj)
    return nullptr;
  for (int i = 0; i < list.GetSize(); ++i)
    if (Icon *icon = dg_at<Icon>(list, i); icon && (icon->*look_up)() == obj)
      return icon;
  return nullptr;
}

// Removes the first entry equal to obj; 1 when there was one.
int dg_remove(CObArray &list, const CObject *obj) {
  // Compares pointers only and never touches the object, which DeleteIcons needs: it passes an
  // icon it has already deleted.
  for (int i = 0; i < list.GetSize(); ++i)
    if (list.GetAt(i) == obj) {
      list.RemoveAt(i);
      return 1;
    }
  return 0;
}

}  // namespace

const char *hc_DiagramText(unsigned id) {
  switch (id) {
  case HC_IDS_NO_ACTIVE_STUDY: return "The active study cannot be accessed.";
  case HC_IDS_MODEL_ACCESS: return "Model '%1' cannot be accessed.";
  case HC_IDS_TABLE_ACCESS: return "Information about the data source (id:'%1') cannot be accessed.";
  case HC_IDS_TASK_ACCESS: return "Information about the task (id:'%1') cannot be accessed";
  case HC_IDS_MODEL_ICON: return "An icon depicting a model cannot be added to the Control Center.";
  case HC_IDS_TABLE_ICON: return "An icon depicting a table cannot be added to the Control Center.";
  case HC_IDS_TASK_ICON: return "An icon depicting a task cannot be added to the Control Center.";
  default: return "";
  }
}

// Keeps the caller's pointer, not a copy, so the struct must stay alive until another call
// replaces it.
void hc_SetDiagramServices(const HcDiagramServices *services) { g_services = services ? services : &kNoServices; }

const HcDiagramServices &hc_DiagramServices() { return *g_services; }

HcDiagram *hc_ActiveDiagram() { return g_active; }

void hc_SetActiveDiagram(HcDiagram *diagram) { g_active = diagram; }

HCStudyManager *hc_ActiveStudy() { return g_active ? g_active->m_pStudyManager : nullptr; }

HcDiagram::HcDiagram() { g_active = this; }

HcDiagram::~HcDiagram() {
  // The icons go while the lists still exist, because each task icon calls RemoveTask on its
  // m_pDoc as it is destroyed. Virtual calls made from here reach HcDiagram's own versions, not a
  // derived document's.
  DeleteIcons();
  if (g_active == this)
    g_active = nullptr;
  delete m_pStudyManager;
}

/* ---- lists ---------------------------------------------------------------------- */

void HcDiagram::AddModule(CGUIModule *icon) {
  m_modules.Add(icon);
  SetDiagramModified();
}

void HcDiagram::RemoveObject(CGUIModule *icon) {
  dg_remove(m_modules, icon);
  SetDiagramModified();
  ForgetIcon(icon);
}

void HcDiagram::AddTask(CGUITask *icon) {
  m_tasks.Add(icon);
  SetDiagramModified();
}

void HcDiagram::RemoveTask(CGUITask *icon) {
  // An icon can be taken out twice, first by a caller and then by its own destructor; the second
  // call finds nothing and does not mark the diagram.
  if (dg_remove(m_tasks, icon))
    SetDiagramModified();
}

CGUIModule *HcDiagram::ModuleAt(int i) const { return dg_at<CGUIModule>(m_modules, i); }

CGUITask *HcDiagram::TaskAt(int i) const { return dg_at<CGUITask>(m_tasks, i); }

void HcDiagram::DeleteIcons() {
  for (int i = 0; i < m_modules.GetSize(); ++i)
    delete m_modules.GetAt(i);
  m_modules.RemoveAll();
  // A task icon leaves the list while it is deleted: always take the first.
  while (m_tasks.GetSize() > 0) {
    CObject *first = m_tasks.GetAt(0);
    delete first;
    // Needed for a task whose m_pDoc is null or another diagram: its destructor leaves this list
    // alone, and without this line the loop would take the same icon again.
    dg_remove(m_tasks, first);
  }
}

/* ---- finds and hit tests ---------------------------------------------------------- */

CGUITable *HcDiagram::FindTableIcon(HCLogicalDataSource *table) { return dg_find(m_modules, table, &CGUITable::GetTable); }

CGUIModel *HcDiagram::FindModelIcon(HCModel *model) { return dg_find(m_modules, model, &CGUIModel::GetModel); }

CGUITask *HcDiagram::FindTaskIcon(HCJob *job) { return dg_find(m_tasks, job, &CGUITask::GetJob); }

CGUIModule *HcDiagram::HitTestModule(HcPoint p) const {
  // Bodies are painted in list order, so the last icon of the list lies on top and is tried first.
  for (int i = m_modules.GetSize() - 1; i >= 0; --i) {
    CGUIModule *icon = dg_at<CGUIModule>(m_modules, i);
    if (!icon)
      continue;
    const HcIconRect &r = icon->m_rect;
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
      return icon;
  }
  return nullptr;
}

CGUITask *HcDiagram::HitTestTask(HcPoint p) {
  for (int i = 0; i < m_tasks.GetSize(); ++i)
    if (CGUITask *icon = dg_at<CGUITask>(m_tasks, i); icon && icon->HitTest(p))
      return icon;
  return nullptr;
}

void HcDiagram::DrawIcons(HcIconPainter &painter, const CGUIObject *selected) {
  // Links over the bodies, so that a band across a model shows; the names
  // over the links, so that a link passing another icon never runs
  // through its name.
  std::vector<CGUIModule *> faced;
  // A module whose DrawBody returns 0 stays out of faced, so no name is drawn without its body.
  for (int i = 0; i < m_modules.GetSize(); ++i)
    if (CGUIModule *icon = dg_at<CGUIModule>(m_modules, i))
      if (icon->DrawBody(painter, icon == selected ? 1 : 0))
        faced.push_back(icon);
  for (int i = 0; i < m_tasks.GetSize(); ++i)
    if (CGUITask *icon = dg_at<CGUITask>(m_tasks, i))
      icon->Draw(painter, icon == selected ? 1 : 0);
  for (CGUIModule *icon : faced)
    icon->DrawFace(painter, icon == selected ? 1 : 0);
}

HcSize HcDiagram::GetDiagramExtent() const {
  HcSize size;
  bool any = false;
  long right = 0, bottom = 0;
  for (int i = 0; i < m_modules.GetSize(); ++i) {
    CGUIModule *icon = dg_at<CGUIModule>(m_modules, i);
    if (!icon)
      continue;
    // The first icon sets the edges outright, so negative edges are not lost to a starting value
    // of 0. The rectangles are already zoomed, so the size is too, apart from the fixed 20.
    right = any ? std::max<long>(right, icon->m_rect.right) : icon->m_rect.right;
    bottom = any ? std::max<long>(bottom, icon->m_rect.bottom) : icon->m_rect.bottom;
    any = true;
  }
  if (any) {
    size.cx = right + 20;
    size.cy = bottom + 20;
  }
  return size;
}

/* ---- grid ------------------------------------------------------------------------- */

long HcDiagram::ToBase(long v) const { return hc_ToBase(v, m_nZoom); }

long HcDiagram::FromBase(long v) const { return hc_FromBase(v, m_nZoom); }

int HcDiagram::RowOf(long v) const {
  // With the default sizes the pitch is 2 * 25 + 50 = 100, so unzoomed 245 gives (245 - 20) / 100
  // = row 2. A pitch of 0 or less cannot be divided by and gives row 0.
  long pitch = 2L * m_nMarginY + m_nTableHeight;
  return pitch > 0 ? static_cast<int>((ToBase(v) - 20) / pitch) : 0;
}

int HcDiagram::BandOf(long v) const {
  long pitch = static_cast<long>(m_nTablesPerBand) * (2L * m_nMarginY + m_nTableHeight);
  return pitch > 0 ? static_cast<int>((ToBase(v) - 20) / pitch) : 0;
}

int HcDiagram::ColumnOf(long v) const {
  long q = 4L * m_nMarginX + m_nTableWidth + m_nModelWidth;
  if (q <= 0)
    return 0;
  long e = ToBase(v) - 20;
  // Even columns hold tables and odd ones models. With the default Q of 300 the table half is 150
  // wide: unzoomed 345 gives e 325, pair 2 and remainder 25, so column 2; 495 gives remainder 175,
  // so column 3.
  long pair = 2 * (e / q);
  return static_cast<int>(e % q < 2L * m_nMarginX + m_nTableWidth ? pair : pair + 1);
}

HcIconRect HcDiagram::TableCell(int row, int column) const {
  long q = 4L * m_nMarginX + m_nTableWidth + m_nModelWidth;
  long pitch = 2L * m_nMarginY + m_nTableHeight;
  HcIconRect r;
  // column / 2 is the number of the pair. Row 1, column 2 gives left 25 + 300 + 20 = 345 and top
  // 100 + 25 + 20 = 145, which ColumnOf and RowOf turn back into 2 and 1 at zoom 0.
  r.left = static_cast<int32_t>(m_nMarginX + (column / 2) * q + 20);
  r.right = r.left + m_nTableWidth;
  r.top = static_cast<int32_t>(row * pitch + m_nMarginY + 20);
  r.bottom = r.top + m_nTableHeight;
  return r;
}

HcIconRect HcDiagram::ModelCell(int band, int column) const {
  long q = 4L * m_nMarginX + m_nTableWidth + m_nModelWidth;
  long pitch = static_cast<long>(m_nTablesPerBand) * (2L * m_nMarginY + m_nTableHeight);
  HcIconRect r;
  r.left = static_cast<int32_t>(m_nMarginX + (column / 2) * q + 20 + 2L * m_nMarginX + m_nTableWidth);
  r.right = r.left + m_nModelWidth;
  // The model is centred in its band: for band 1, 200 + (200 - 120) / 2 + 20 = 260.
  r.top = static_cast<int32_t>(band * pitch + (pitch - m_nModelHeight) / 2 + 20);
  r.bottom = r.top + m_nModelHeight;
  return r;
}

HcIconRect HcDiagram::Scaled(const HcIconRect &r) const {
  return HcIconRect{static_cast<int32_t>(FromBase(r.left)), static_cast<int32_t>(FromBase(r.top)),
                static_cast<int32_t>(FromBase(r.right)), static_cast<int32_t>(FromBase(r.bottom))};
}

void HcDiagram::FindFreeTableCell(int &row, int &column) const { FindFreeCell(row, column, 0); }

void HcDiagram::FindFreeModelCell(int &band, int &column) const { FindFreeCell(band, column, 1); }

// Tables go down their column to row 100, then to row 0 of the next table
// column; models go right along their band to column 99, then to column 1
// of the next band. A cell is taken when an icon's top or bottom lies in
// its row (band) and its left or right edge in its column.
void HcDiagram::FindFreeCell(int &line, int &column, int model) const {
  for (;;) {
    // Checked at the top of each pass, so a start cell beyond the limit wraps as well. Row 101 of
    // column 0 becomes row 0 of column 2; a model column stepping from 99 to 101 becomes column 1
    // of the next band.
    if (model ? column > 100 : line > 100) {
      if (model) {
        ++line;
        column = 1;
      } else {
        column += 2;
        line = 0;
      }
    }
    bool occupied = false;
    for (int i = 0; i < m_modules.GetSize() && !occupied; ++i) {
      CGUIModule *icon = dg_at<CGUIModule>(m_modules, i);
      if (!icon)
        continue;
      const HcIconRect &r = icon->m_rect;
      int top = model ? BandOf(r.top) : RowOf(r.top);
      int bottom = model ? BandOf(r.bottom) : RowOf(r.bottom);
      // Testing both edges makes an icon lying across a grid line block both sides: a table with
      // unzoomed top 195 and bottom 245 takes rows 1 and 2.
      occupied = (top == line || bottom == line) && (ColumnOf(r.left) == column || ColumnOf(r.right) == column);
    }
    if (!occupied)
      return;
    if (model)
      column += 2;
    else
      ++line;
  }
}

/* ---- zoom ------------------------------------------------------------------------- */

int HcDiagram::ZoomAll(int step) {
  if (step < 0 ? !hc_CanShrink(m_nZoom) : !hc_CanEnlarge(m_nZoom))
    return 0;
  m_nZoom += step < 0 ? -1 : 1;
  for (int i = 0; i < m_modules.GetSize(); ++i) {
    CGUIModule *icon = dg_at<CGUIModule>(m_modules, i);
    if (!icon)
      continue;
    // Each edge is stepped from its stored value, as no unzoomed rectangle is kept. Task icons
    // need no change: their links are computed from these rectangles at each use.
    int32_t *v[4] = {&icon->m_rect.left, &icon->m_rect.top, &icon->m_rect.right, &icon->m_rect.bottom};
    for (int32_t *c : v)
      *c = static_cast<int32_t>(step < 0 ? hc_ShrinkCoordinate(*c) : hc_EnlargeCoordinate(*c));
  }
  StopTrackingAll();
  SetDiagramModified();
  return 1;
}

/* ---- archive ---------------------------------------------------------------------- */

void HcDiagram::SerializeDiagram(CArchive &ar) {
  HcStudyDocItems items;
  items.modules = &m_modules;
  items.tasks = &m_tasks;
  items.zoom = m_nZoom;
  items.kind = m_nAssistantKind;
  if (ar.IsStoring()) {
    // The assistant is lent to items for the writing and must be moved back, or storing would
    // leave the document without one.
    items.assistant = std::move(m_pAssistant);
    hc_SerializeStudyDoc(ar, items);
    m_pAssistant = std::move(items.assistant);
    return;
  }
  HcDiagram *was_active = g_active;
  // Icons made while reading take their m_pDoc from the active diagram, so it must be this one
  // before the first is created.
  g_active = this;
  DeleteIcons();
  // A damaged archive leaves both lists empty, every object it made freed.
  hc_SerializeStudyDoc(ar, items);
  // Zoom, kind and assistant were read into items, so on an error the members still hold their old
  // values.
  if (!ar.GetError()) {
    m_nZoom = items.zoom;
    m_nAssistantKind = items.kind;
    m_pAssistant = std::move(items.assistant);
  }
  // When no diagram was active before, this one stays active.
  if (was_active)
    g_active = was_active;
}

/* ---- result windows and dependent tasks -------------------------------------------- */

void HcResultWindows::Add(void *window, std::vector<HcShownObject> shown) {
  m_entries.push_back(Entry{window, std::move(shown)});
}

int HcResultWindows::Remove(void *window) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    if (it->window == window) {
      m_entries.erase(it);
      return 1;
    }
  return 0;
}

std::vector<void *> HcResultWindows::Using(long id, long sample) const {
  std::vector<void *> out;
  for (const Entry &e : m_entries)
    for (const HcShownObject &o : e.shown)
      if (o.id == id && (sample == -1 || o.sample == -1 || o.sample == sample)) {
        // The break lists an entry once even when several of its objects match. An entry showing
        // sample 2 matches sample 2 and -1, but not 3.
        out.push_back(e.window);
        break;
      }
  return out;
}

std::vector<void *> HcResultWindows::All() const {
  std::vector<void *> out;
  for (const Entry &e : m_entries)
    out.push_back(e.window);
  return out;
}

int HcDiagram::DeleteDependentTasks(long object_id, long sample) {
  if (!m_pStudyManager)
    return -1;
  CloseWindowsUsing(object_id, sample);
  // The jobs to go are gathered first: the walk must not see its table
  // change under it.
  std::vector<HCJob *> doomed;
  HCStudyIterator it(*m_pStudyManager, 1);
  while (!it.atEnd()) {
    HCJob *job = nullptr;
    // No job has been removed yet, so a failed walk leaves the study's jobs and their icons as
    // they were.
    if (it.getNextJob(job) != 0 || !job)
      return -1;
    if (!job->isUses(object_id))
      continue;
    if (sample != -1) {
      HCOutputMask mask;
      // Sample 3 tests the bit of value 8. A sample outside 0 to 15 matches no job, which also
      // keeps the shift in range, and a job whose mask cannot be read is kept.
      if (job->getInputMask(mask) != 0 || sample < 0 || sample > 15 || !(mask.mask & (1u << sample)))
        continue;
    }
    doomed.push_back(job);
  }
  for (HCJob *job : doomed) {
    // The icon is found through its job, so it must go before the job is destroyed. ForgetIcon
    // runs while the icon still exists.
    if (CGUITask *icon = FindTaskIcon(job)) {
      RemoveTask(icon);
      ForgetIcon(icon);
      delete icon;
    }
    CloseWindowsUsing(job->getId(), -1);
    // Only a job that the study has let go is destroyed; when remove fails the job is left alone.
    if (m_pStudyManager->remove(job) == 0)
      HCObject::destroy(job);
  }
  UpdateViews();
  return 0;
}
