/* hcdiagramview.cpp - the diagram view's rules without a window. */
#include "hcdiagramview.h"

#include "hcobject.h"

#include <cstdio>

// The comparison finds the page side that limits the picture, and the other side follows from the
// proportion. A diagram of 800 x 400 gets a window of 800 x 500. A page of 2000 x 1000 is
// relatively wider (1000000 > 800000), so the viewport is 1600 x 1000; a page of 1000 x 2000 gives
// 1000 x 625. When false is returned, out holds only zeros and is no usable mapping.
bool hc_DiagramPrintFit(int width, int height, int horzres, int vertres, HcDiagramPrintFit &out)
{
    out = HcDiagramPrintFit{};
    if (width <= 0 || height <= 0 || horzres <= 0 || vertres <= 0)
        return false;
    out.window_w = width;
    out.window_h = height + height / 4;
    /* The proportion r = w / h is compared and applied in whole numbers,
     * so that an exact product is not truncated one below by rounding. */
    long long w = out.window_w, h = out.window_h;
    if (static_cast<long long>(horzres) * h > w * vertres) {
        /* The page is relatively wider: full height. */
        out.viewport_w = static_cast<int>(w * vertres / h);
        out.viewport_h = vertres;
    } else {
        out.viewport_w = horzres;
        out.viewport_h = static_cast<int>(horzres * h / w);
    }
    return true;
}

// For a window of 800 x 500 this is (100, 400, 700, 500), which begins where a diagram 400 units
// high ends.
HcCaptionRect hc_DiagramCaptionRect(int w, int h)
{
    HcCaptionRect r;
    r.left = w / 8;
    r.top = 4 * h / 5;
    r.right = 7 * w / 8;
    r.bottom = h;
    return r;
}

std::string hc_DiagramCaption(const std::string &study_path)
{
    return "Study: " + study_path + "\nHalcyra Data Flow Diagram";
}

HcPick hc_PickLeft(bool module_hit, bool task_hit)
{
    if (module_hit)
        return HC_PICK_MODULE;
    return task_hit ? HC_PICK_TASK : HC_PICK_NONE;
}

HcPick hc_PickRight(bool module_hit, bool task_hit)
{
    if (task_hit)
        return HC_PICK_TASK;
    return module_hit ? HC_PICK_MODULE : HC_PICK_NONE;
}

HcPopupPos hc_PopupFor(HcIconKind kind)
{
    switch (kind) {
    case HC_ICON_MODEL:
        return HC_POPUP_MODEL;
    case HC_ICON_TABLE:
        return HC_POPUP_TABLE;
    case HC_ICON_OTHER_MODULE:
        return HC_POPUP_MODULE;
    case HC_ICON_TASK:
        return HC_POPUP_TASK;
    case HC_ICON_NONE:
        break;
    }
    return HC_POPUP_ROOT;
}

HcViewRect hc_WidenTracked(HcViewRect r)
{
    r.left -= 4;
    r.top -= 5;
    r.right += 5;
    r.bottom += 4;
    return r;
}

// last carries the drag from one call to the next, so the caller has to put it back to (-1, -1)
// when a drag ends. With last at (10, 20), a move to (13, 18) gives (3, -2).
HcViewOffset hc_DragStep(HcViewPoint &last, HcViewPoint q)
{
    HcViewOffset off;
    if (hc_Dragging(last)) {
        off.dx = q.x - last.x;
        off.dy = q.y - last.y;
    }
    last = q;
    return off;
}

namespace {

const HcResultCommand hc_result_commands[] = {
    {32787, HC_TYPE_MODEL, 344}, /* Understanding View */
    {32800, HC_TYPE_LDS, 345}, /* Table View */
    {32797, HC_TYPE_MODEL, 347}, /* Case Prediction */
    {32803, HC_TYPE_MODEL, 348}, /* Fields Ranking View */
    {32824, HC_TYPE_MODEL, 349}, /* Data Distribution Summary */
    {32819, HC_TYPE_MODEL, 350}, /* Evaluation View */
};

} // namespace

// The result points into the constant table above: it stays valid while the program runs and is
// not to be freed.
const HcResultCommand *hc_ResultCommand(unsigned id)
{
    for (const HcResultCommand &c : hc_result_commands)
        if (c.id == id)
            return &c;
    return nullptr;
}

const char hc_FieldsDefFilter[] = "Fields Definition File (*.fld)|*.fld|All Files (*.*)|*.*||";

std::string hc_FieldsDefPath(const std::string &study_path, bool table)
{
    return study_path + (table ? "StudyDoc.fld" : "Study.fld");
}

std::string hc_ModulePropertiesText(long module)
{
    char text[48];
    std::snprintf(text, sizeof text, "Properties of Module %ld", module);
    return text;
}

bool HcMissingReports::Missed(const std::string &report)
{
    // known_ is not cleared by TakePending, so an object that fails in every paint is queued only
    // the first time.
    if (!known_.insert(report).second)
        return false;
    pending_.push_back(report);
    return true;
}

void HcMissingReports::Found(const std::string &report) { known_.erase(report); }

std::vector<std::string> HcMissingReports::TakePending()
{
    std::vector<std::string> out;
    // The queue is empty before the caller shows anything, so a paint set off by a message can
    // queue new reports without disturbing the list being shown.
    out.swap(pending_);
    return out;
}
