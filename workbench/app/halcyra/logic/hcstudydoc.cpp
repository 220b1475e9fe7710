// The diagram's zoom arithmetic and the study document's archive items
// (see hcstudydoc.h).
#include "hcstudydoc.h"

#include "afarchive.h"

namespace {

const double kShrink = 0.75;
const double kEnlarge = 1.3333333333333333;

// A negative power uses the reciprocal factor. The factors are multiplied up first and the result
// is cut towards zero once: 100 at 0.75 and power 2 is 56.25, so 56.
long sd_scaled(long v, double factor, int power) {
  double f = power < 0 ? 1.0 / factor : factor;
  int n = power < 0 ? -power : power;
  double p = 1.0;
  for (int i = 0; i < n; ++i)
    p *= f;
  return static_cast<long>(static_cast<double>(v) * p);
}

}  // namespace

long hc_ShrinkCoordinate(long v) { return static_cast<long>(static_cast<double>(v) * kShrink); }

long hc_EnlargeCoordinate(long v) { return static_cast<long>(static_cast<double>(v) * kEnlarge); }

long hc_ToBase(long v, int zoom) { return sd_scaled(v, kShrink, zoom); }

long hc_FromBase(long v, int zoom) { return sd_scaled(v, kEnlarge, zoom); }

void hc_SerializeStudyDoc(CArchive &ar, HcStudyDocItems &doc) {
  // These take the place of a list the caller does not give, so that the archive still holds two
  // lists in the same order; items loaded into them are deleted below.
  CObArray no_modules, no_tasks;
  (doc.modules ? *doc.modules : no_modules).Serialize(ar);
  (doc.tasks ? *doc.tasks : no_tasks).Serialize(ar);
  if (ar.IsStoring()) {
    if (!doc.assistant)
      return;
    ar << doc.zoom << doc.kind;
    doc.assistant->Serialize(ar);
    return;
  }
  for (CObArray *own : {&no_modules, &no_tasks})
    for (int i = 0; i < own->GetSize(); ++i)
      delete own->GetAt(i);
  if (ar.GetError())
    return;
  int32_t zoom = 0, kind = 0;
  ar >> zoom >> kind;
  if (ar.GetError())
    return;
  // Checked before zoom, kind and assistant are assigned, so a refused archive leaves those three
  // as they were. The lists have been read by then.
  if (zoom < HC_ZOOM_MIN || zoom > HC_ZOOM_MAX) {
    ar.SetError(AFA_GENERIC);
    return;
  }
  doc.zoom = zoom;
  bool clustering = kind == HC_ASSISTANT_CLUSTERING || kind == 3;
  doc.kind = clustering ? kind : static_cast<int32_t>(HC_ASSISTANT_CLASSIFICATION);
  doc.assistant = hc_MakeAssistant(doc.kind);
  // Tests the kind as stored, not the mapped one: for 0 a new classification assistant is made and
  // nothing is read into it.
  if (kind != 0)
    doc.assistant->Serialize(ar);
}
