// The diagram's zoom arithmetic and the study document's archive items
// (see hcstudydoc.h).
#include "hcstudydoc.h"

#include "afarchive.h"
#include "hcguiobj.h"

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace {

const double kShrink = 0.75;
const double kEnlarge = 1.3333333333333333;

long sd_scaled(long v, double factor, int power) {
  double f = power < 0 ? 1.0 / factor : factor;
  int n = power < 0 ? -power : power;
  double p = 1.0;
  for (int i = 0; i < n; ++i)
    p *= f;
  return static_cast<long>(static_cast<double>(v) * p);
}

// The lists read are sound when every entry of the module list is a table
// or model icon, every entry of the task list a task icon, and each object
// this load made stands in exactly one place of the two lists: no object
// twice (it would be freed twice), none from before the load, and none
// read only inside another object (a nested array), which nobody would
// free.
bool sd_lists_sound(const CObArray &modules, const CObArray &tasks, const std::vector<CObject *> &made,
                    size_t first_new) {
  std::unordered_set<const CObject *> fresh(made.begin() + static_cast<std::ptrdiff_t>(first_new), made.end());
  std::unordered_set<const CObject *> placed;
  auto take = [&](const CObArray &list, bool module_list) {
    for (int i = 0; i < list.GetSize(); ++i) {
      CObject *obj = list.GetAt(i);
      bool kind_ok = module_list ? (dynamic_cast<CGUITable *>(obj) || dynamic_cast<CGUIModel *>(obj))
                                 : dynamic_cast<CGUITask *>(obj) != nullptr;
      if (!kind_ok || !fresh.count(obj) || !placed.insert(obj).second)
        return false;
    }
    return true;
  };
  return take(modules, true) && take(tasks, false) && placed.size() == fresh.size();
}

// Items 3 to 5 of a load.
void sd_read_rest(CArchive &ar, HcStudyDocItems &doc) {
  int32_t zoom = 0, kind = 0;
  ar >> zoom >> kind;
  if (ar.GetError())
    return;
  if (zoom < HC_ZOOM_MIN || zoom > HC_ZOOM_MAX) {
    ar.SetError(AFA_GENERIC);
    return;
  }
  bool clustering = kind == HC_ASSISTANT_CLUSTERING || kind == 3;
  int32_t own_kind = clustering ? kind : static_cast<int32_t>(HC_ASSISTANT_CLASSIFICATION);
  std::unique_ptr<CAssistant> assistant = hc_MakeAssistant(own_kind);
  if (kind != 0)
    assistant->Serialize(ar);
  if (ar.GetError())
    return;
  doc.zoom = zoom;
  doc.kind = own_kind;
  doc.assistant = std::move(assistant);
}

}  // namespace

long hc_ShrinkCoordinate(long v) { return static_cast<long>(static_cast<double>(v) * kShrink); }

long hc_EnlargeCoordinate(long v) { return static_cast<long>(static_cast<double>(v) * kEnlarge); }

long hc_ToBase(long v, int zoom) { return sd_scaled(v, kShrink, zoom); }

long hc_FromBase(long v, int zoom) { return sd_scaled(v, kEnlarge, zoom); }

void hc_SerializeStudyDoc(CArchive &ar, HcStudyDocItems &doc) {
  CObArray no_modules, no_tasks;
  CObArray &modules = doc.modules ? *doc.modules : no_modules;
  CObArray &tasks = doc.tasks ? *doc.tasks : no_tasks;
  if (ar.IsStoring()) {
    modules.Serialize(ar);
    tasks.Serialize(ar);
    if (!doc.assistant)
      return;
    ar << doc.zoom << doc.kind;
    doc.assistant->Serialize(ar);
    return;
  }
  const size_t first_new = ar.GetLoadedObjects().size();
  modules.Serialize(ar);
  tasks.Serialize(ar);
  if (!ar.GetError() && !sd_lists_sound(modules, tasks, ar.GetLoadedObjects(), first_new))
    ar.SetError(AFA_GENERIC);
  if (!ar.GetError())
    sd_read_rest(ar, doc);
  if (ar.GetError()) {
    // Everything read is dropped: the archive's own record of the objects
    // it made frees each of them once, wherever (and however often) the
    // damaged file put it.
    modules.RemoveAll();
    tasks.RemoveAll();
    const std::vector<CObject *> &made = ar.GetLoadedObjects();
    for (size_t i = first_new; i < made.size(); ++i)
      delete made[i];
    return;
  }
  // Lists the caller did not want: sound, so each object stands there once.
  for (CObArray *own : {&no_modules, &no_tasks})
    for (int i = 0; i < own->GetSize(); ++i)
      delete own->GetAt(i);
}
