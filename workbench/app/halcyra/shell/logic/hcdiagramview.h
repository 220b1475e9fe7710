/* hcdiagramview.h - what the data-flow diagram view decides without a
 * window: the printed page's fit and caption, which icon a press picks and
 * which popup it opens, the tracker's repaint margin, the drag steps, the
 * result-window commands with the object type they need, the fields
 * definition file names, and the missing-object reports that are shown
 * once, after a paint, instead of from inside it.
 *
 * Owns: these rules. Does not own: the icons, the document or the window
 * (hcview.h in the program's own folder).
 */
#ifndef HCDIAGRAMVIEW_H
#define HCDIAGRAMVIEW_H

#include <set>
#include <string>
#include <vector>

/* ---- printing ---------------------------------------------------------------------------- */

/* A diagram of width x height units printed on a page of horzres x vertres
 * device units: the window extent is (w, h) with w = width and h = height
 * plus a quarter of it (room for the caption); the viewport keeps the
 * proportion w / h and fills the page's width or height. */
struct HcDiagramPrintFit {
    int window_w = 0, window_h = 0;
    int viewport_w = 0, viewport_h = 0;
};

/* false (print with the plain mapping) when a size is not positive. */
bool hc_DiagramPrintFit(int width, int height, int horzres, int vertres, HcDiagramPrintFit &out);

/* Where the caption of a printed page goes, in the window extent's units:
 * (w div 8, 4h div 5, 7w div 8, h), the bottom fifth. */
struct HcCaptionRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
HcCaptionRect hc_DiagramCaptionRect(int w, int h);

/* "Study: <path>\nHalcyra Data Flow Diagram". */
std::string hc_DiagramCaption(const std::string &study_path);

/* ---- picking and popups ------------------------------------------------------------------ */

enum HcPick { HC_PICK_NONE = 0, HC_PICK_MODULE = 1, HC_PICK_TASK = 2 };

/* A left press prefers the module icon under the point, a right press the
 * task whose link passes there. */
HcPick hc_PickLeft(bool module_hit, bool task_hit);
HcPick hc_PickRight(bool module_hit, bool task_hit);

/* Submenus of the diagram's popup menu, by position. */
enum HcPopupPos {
    HC_POPUP_MODULE = 0,
    HC_POPUP_TASK = 1,
    HC_POPUP_ROOT = 2,
    HC_POPUP_MODEL = 3,
    HC_POPUP_TABLE = 4,
    HC_POPUP_CHART = 5,
    HC_POPUP_PRINTING = 6
};

/* What a pick landed on. */
enum HcIconKind { HC_ICON_NONE = 0, HC_ICON_MODEL, HC_ICON_TABLE, HC_ICON_OTHER_MODULE, HC_ICON_TASK };

/* The popup of a right press on an icon of that kind (Root for none). */
HcPopupPos hc_PopupFor(HcIconKind kind);

/* ---- repaint, drag ----------------------------------------------------------------------- */

struct HcViewRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

/* A tracked icon's repaint area: its rectangle widened by the tracker's
 * frame (4 left, 5 up, 5 right, 4 down). */
HcViewRect hc_WidenTracked(HcViewRect r);

/* One mouse move of a drag: the offset to give the icon. The first move
 * after a press only records the position (offset 0, 0); later ones move
 * the icon by the pointer's travel since the previous move. last is
 * (-1, -1) while no drag is in progress and holds q afterwards. */
struct HcViewPoint {
    int x = -1, y = -1;
};
struct HcViewOffset {
    int dx = 0, dy = 0;
};
HcViewOffset hc_DragStep(HcViewPoint &last, HcViewPoint q);
inline bool hc_Dragging(const HcViewPoint &last) { return !(last.x == -1 && last.y == -1); }

/* ---- commands ---------------------------------------------------------------------------- */

/* A command that opens a result window on the selected object: the object
 * type it needs (the class library's HC_TYPE_MODEL or HC_TYPE_LDS) and the message shown when the selection is not one. */
struct HcResultCommand {
    unsigned id;
    long required_type;
    unsigned message;
};

/* Null for a command that is not one of them. */
const HcResultCommand *hc_ResultCommand(unsigned id);

/* The default name of a fields definition file: the study directory (it
 * ends with a backslash) and "Study.fld", or "StudyDoc.fld" for a table's. */
std::string hc_FieldsDefPath(const std::string &study_path, bool table);

/* The file dialogs' filter. */
extern const char hc_FieldsDefFilter[];

/* "Properties of Module <n>". */
std::string hc_ModulePropertiesText(long module);

/* ---- missing objects --------------------------------------------------------------------- */

/* The objects the icons could not look up while they were drawn, by the
 * text of their report ("Model '7' cannot be accessed."). Drawing only
 * notes them; the view reports each one after the paint, once, and again
 * only after it was found in between. */
class HcMissingReports {
public:
    /* true when this is news (the report is queued). */
    bool Missed(const std::string &report);
    /* The object was found: a later failure is reported again. */
    void Found(const std::string &report);
    /* The queued reports, oldest first; the queue is emptied. */
    std::vector<std::string> TakePending();
    bool HasPending() const { return !pending_.empty(); }

private:
    std::set<std::string> known_;
    std::vector<std::string> pending_;
};

#endif
