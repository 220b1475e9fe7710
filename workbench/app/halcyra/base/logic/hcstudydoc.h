/* hcstudydoc.h - what the study document keeps without windows: the
 * diagram's zoom rules and the document archive "StudyDoc.hcs".
 *
 * Archive layout (little-endian, the framework's archive):
 *   ITEM  ENCODING
 *   1     module icon list: the framework's object array (16-bit count, or
 *         0xFFFF and a 32-bit count, then each object)
 *   2     task icon list, the same
 *   3     zoom level, 32-bit signed, -5 .. 4
 *   4     assistant kind, 32-bit signed: 0 none stored, 1 classification,
 *         2 or 3 clustering
 *   5     the assistant's own state (hcassist.h), when the kind is not 0
 * Items 3 to 5 are written only when the document has an assistant. Twelve
 * zero bytes are an empty archive (the new study's "s.hct"); bytes after
 * the items are not read. A zoom level outside -5 .. 4 is a damaged file
 * (AFA_GENERIC); a kind other than 2 or 3 reads as classification.
 *
 * The module list holds only table and model icons, the task list only
 * task icons, and every object of the archive stands in exactly one place
 * of the two lists. An object named twice (a back-reference), an object of
 * a kind its list may not hold, or an object that stands nowhere (read
 * inside another one, such as an array nested in a list) makes the file
 * damaged (AFA_GENERIC).
 */
#ifndef HCSTUDYDOC_H
#define HCSTUDYDOC_H

#include <cstdint>
#include <memory>

#include "hcassist.h"

class CArchive;
class CObArray;

#define HC_ZOOM_MIN (-5)
#define HC_ZOOM_MAX 4

/* Command states of Shrink All and Enlarge All at a zoom level. */
inline int hc_CanShrink(int zoom) { return zoom > HC_ZOOM_MIN ? 1 : 0; }
inline int hc_CanEnlarge(int zoom) { return zoom < HC_ZOOM_MAX ? 1 : 0; }

/* One Shrink All (times 0.75) or Enlarge All (times 4/3) of an icon
 * coordinate, truncated: 10 shrinks to 7, which enlarges to 9. */
long hc_ShrinkCoordinate(long v);
long hc_EnlargeCoordinate(long v);

/* A coordinate of the diagram at a zoom level to the unzoomed grid (times
 * 0.75 to the power zoom) and back (times 4/3 to the power zoom),
 * truncated; the power by repeated multiplication, a negative power with
 * the reciprocal factor. */
long hc_ToBase(long v, int zoom);
long hc_FromBase(long v, int zoom);

/* The document's part of its archive. The lists are the document's icon
 * arrays; objects read into them belong to the document. */
struct HcStudyDocItems {
  CObArray *modules = nullptr;
  CObArray *tasks = nullptr;
  int32_t zoom = 0;
  int32_t kind = HC_ASSISTANT_CLASSIFICATION;
  std::unique_ptr<CAssistant> assistant;
};

/* Stores or loads the items in order; loading replaces the assistant by
 * one of the stored kind (kind 0: a classification assistant in its
 * initial states, kind 1). The archive's error tells of a failure; after a
 * failed load both lists are empty, every object the load made is freed
 * and the zoom, kind and assistant are as they were. A null list is read
 * and its objects freed. */
void hc_SerializeStudyDoc(CArchive &ar, HcStudyDocItems &doc);

#endif
