/* hcdiagram.h - the study document's part that needs no window: the icon
 * lists of the data-flow diagram, the diagram grid and placement, the
 * finds and hit tests, the zoom, and the document archive.
 *
 * Owns: HcDiagram (the windowed study document derives from it), the
 * active diagram of the process, the services through which icons show
 * their messages. Does not own: the icons' own payloads and drawing
 * (hcguiobj.h), the archive items' encoding (hcstudydoc.h), views.
 *
 * Grid (all in unzoomed units; W_T, H_T table size, W_M, H_M model size,
 * M_X, M_Y margins, K tables per model band):
 *   table row pitch     P_T = 2 M_Y + H_T           (100)
 *   model band pitch    P_M = K P_T                 (200)
 *   column pair width   Q   = 4 M_X + W_T + W_M     (300)
 *   table cell (r, c even): x from M_X + (c/2) Q + 20, y from r P_T + M_Y + 20
 *   model cell (b, c odd):  x from M_X + (c/2) Q + 20 + 2 M_X + W_T,
 *                           y from b P_M + (P_M - H_M)/2 + 20
 * Stored rectangles are the cell scaled by (4/3)^zoom and truncated; a
 * stored coordinate goes back by (3/4)^zoom, less 20.
 */
#ifndef HCDIAGRAM_H
#define HCDIAGRAM_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "afarchive.h"
#include "hcassist.h"
#include "hcguiobj.h"
#include "hcstudydoc.h"

class HCStudyManager;

/* Message ids the icons and the document show. */
#define HC_IDS_NO_ACTIVE_STUDY 169
#define HC_IDS_MODEL_ACCESS 365
#define HC_IDS_TABLE_ACCESS 147
#define HC_IDS_TASK_ACCESS 392
#define HC_IDS_MODEL_ICON 364
#define HC_IDS_TABLE_ICON 386
#define HC_IDS_TASK_ICON 402

/* The text of one of the ids above (with "%1" where the id goes). */
const char *hc_DiagramText(unsigned id);

/* What icons need from the program: a message box with a text, and the
 * error dialog with a text and the study whose error chain it lists. */
struct HcDiagramServices {
  void (*message)(const std::string &text, void *context);
  void (*error)(const std::string &text, HCStudyManager *study, void *context);
  void *context;
};
/* Null restores the default, which drops the messages. */
void hc_SetDiagramServices(const HcDiagramServices *services);
const HcDiagramServices &hc_DiagramServices();

/* What a diagram view answers about an icon (the windowed views implement
 * it; the document asks each of its views). */
class HcIconView {
public:
  virtual ~HcIconView() = default;
  virtual int IsSelectedIcon(const CGUIObject *icon) = 0;
  virtual int IsTracked(const CGUIObject *icon) = 0;
  virtual void StopTracking() = 0;
  virtual void DeselectIcon() = 0;
  /* Where the mouse was last pressed (client coordinates). */
  virtual HcPoint GetLastPress() { return HcPoint{}; }
};

class HcDiagram;
/* The application's active document, as a diagram; null when none. */
HcDiagram *hc_ActiveDiagram();
void hc_SetActiveDiagram(HcDiagram *diagram);
/* The study of the active diagram, or null. */
HCStudyManager *hc_ActiveStudy();

/* A study object a result window shows: a table, model or task id, and
 * for a table the sample shown (-1: the whole table). */
struct HcShownObject {
  long id = -1;
  long sample = -1;
};

/* The result windows open on a study, in order of opening, each with the
 * study objects it shows. Windows are the caller's; they are only named. */
class HcResultWindows {
public:
  void Add(void *window, std::vector<HcShownObject> shown = {});
  /* Takes out the first entry of the window; 0 when it had none. */
  int Remove(void *window);
  /* The windows showing the object: any of its samples when sample is -1,
   * else that sample or the whole table. */
  std::vector<void *> Using(long id, long sample) const;
  std::vector<void *> All() const;
  int Count() const { return static_cast<int>(m_entries.size()); }

private:
  struct Entry {
    void *window;
    std::vector<HcShownObject> shown;
  };
  std::vector<Entry> m_entries;
};

struct HcSize {
  long cx = 0;
  long cy = 0;
};

class HcDiagram {
public:
  HcDiagram();
  virtual ~HcDiagram();
  HcDiagram(const HcDiagram &) = delete;
  HcDiagram &operator=(const HcDiagram &) = delete;

  /* ---- what the document does beyond the diagram (the windowed document
   * overrides these) ---- */
  virtual void SetDiagramModified() { m_bDiagramModified = 1; }
  /* Views stop tracking and drop their selection of an icon that goes. */
  virtual void ForgetIcon(CGUIObject *) {}
  /* Every view stops tracking (after a zoom). */
  virtual void StopTrackingAll() {}
  /* Closes the result windows showing a study object (sample as in
   * HcResultWindows::Using); the windows leave m_windows. */
  virtual void CloseWindowsUsing(long id, long sample) {
    for (void *w : m_windows.Using(id, sample))
      m_windows.Remove(w);
  }
  /* Every view updates itself. */
  virtual void UpdateViews() {}

  /* Before a table, model or a sample of a table goes: closes the windows
   * showing it, and removes from the study every job that uses it (for a
   * sample only the jobs whose input mask holds the sample), with its task
   * icon and its windows; the removed jobs are destroyed. 0, or -1 when
   * the study's jobs cannot be walked (or there is no study). */
  int DeleteDependentTasks(long object_id, long sample);

  /* ---- lists ---- */
  void AddModule(CGUIModule *icon);
  /* Takes the icon out of the module list (not deleted). */
  void RemoveObject(CGUIModule *icon);
  void AddTask(CGUITask *icon);
  void RemoveTask(CGUITask *icon);
  int ModuleCount() const { return m_modules.GetSize(); }
  int TaskCount() const { return m_tasks.GetSize(); }
  CGUIModule *ModuleAt(int i) const;
  CGUITask *TaskAt(int i) const;
  /* Deletes every module icon, then every task icon. */
  void DeleteIcons();

  /* ---- finds and hit tests ---- */
  CGUITable *FindTableIcon(HCLogicalDataSource *table);
  CGUIModel *FindModelIcon(HCModel *model);
  CGUITask *FindTaskIcon(HCJob *job);
  /* The topmost module icon containing the point (right and bottom edges
   * outside), or null. */
  CGUIModule *HitTestModule(HcPoint point) const;
  CGUITask *HitTestTask(HcPoint point);
  /* The module icons' bodies in list order, then the task icons, then
   * the module icons' faces (names and triangles) in list order; the
   * selected icon with the thick pen. */
  void DrawIcons(HcIconPainter &painter, const CGUIObject *selected);
  /* Largest right and bottom edge plus 20; (0, 0) without module icons. */
  HcSize GetDiagramExtent() const;

  /* ---- grid ---- */
  long ToBase(long v) const;
  long FromBase(long v) const;
  int RowOf(long v) const;
  int BandOf(long v) const;
  int ColumnOf(long v) const;
  /* Unscaled rectangles of a table cell (even column) and a model cell
   * (odd column). */
  HcIconRect TableCell(int row, int column) const;
  HcIconRect ModelCell(int band, int column) const;
  HcIconRect Scaled(const HcIconRect &r) const;
  void FindFreeTableCell(int &row, int &column) const;
  void FindFreeModelCell(int &band, int &column) const;

  /* ---- zoom ---- Shrink All (-1) or Enlarge All (+1): 0 when the
   * zoom level is at its end. */
  int ZoomAll(int step);

  /* ---- archive ---- The document's items in order. Loading makes this
   * the active diagram while the icons are read; the icons held before are
   * deleted first. A damaged archive (hcstudydoc.h) leaves no icons and the
   * zoom and assistant as they were. */
  void SerializeDiagram(CArchive &ar);

  CObArray m_modules;
  CObArray m_tasks;
  HcResultWindows m_windows;
  /* owned */
  HCStudyManager *m_pStudyManager = nullptr;
  std::unique_ptr<CAssistant> m_pAssistant;
  int32_t m_nAssistantKind = HC_ASSISTANT_CLASSIFICATION;
  int32_t m_nTableWidth = 100;
  int32_t m_nTableHeight = 50;
  int32_t m_nModelWidth = 100;
  int32_t m_nModelHeight = 120;
  int32_t m_nMarginX = 25;
  int32_t m_nMarginY = 25;
  int32_t m_nTablesPerBand = 2;
  int32_t m_nZoom = 0;
  int m_bDiagramModified = 0;

private:
  void FindFreeCell(int &line, int &column, int model) const;
};

#endif
