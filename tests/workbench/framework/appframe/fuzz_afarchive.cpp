// Fuzz target over the framework's archive reader: the input is read as a
// document would read it (two object arrays, two 32-bit values, one more
// object), then what loaded is stored again and read back, and the second
// store must give the same bytes as the first. What a load made is freed
// through the archive's own record of it, which must hold every object of
// the graph: an array read as an element (a nested object array) and what
// only it holds included.
#include "afarchive.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// The target's own objects alive: none may outlive the frees below.
std::set<CObject *> fz_arc_live;

// A node as the documents have them: a rectangle-like value, a name,
// children and a link anywhere in the graph.
class FzArcNode : public CObject {
  DECLARE_SERIAL(FzArcNode)
public:
  FzArcNode() { fz_arc_live.insert(this); }
  ~FzArcNode() override { fz_arc_live.erase(this); }
  int32_t value = 0;
  std::string name;
  CObArray children;
  CObject *link = nullptr;
  void Serialize(CArchive &ar) override {
    if (ar.IsStoring()) {
      ar << value << name;
      children.Serialize(ar);
      ar.WriteObject(link);
    } else {
      ar >> value >> name;
      children.Serialize(ar);
      link = ar.ReadObject(nullptr);
    }
  }
};
IMPLEMENT_SERIAL(FzArcNode, CObject, 0)

class FzArcLeaf : public CObject {
  DECLARE_SERIAL(FzArcLeaf)
public:
  FzArcLeaf() { fz_arc_live.insert(this); }
  ~FzArcLeaf() override { fz_arc_live.erase(this); }
  double value = 0;
  void Serialize(CArchive &ar) override {
    if (ar.IsStoring())
      ar << value;
    else
      ar >> value;
  }
};
IMPLEMENT_SERIAL(FzArcLeaf, CObject, 1)

struct FzArcDoc {
  CObArray first, second;
  int32_t a = 0, b = 0;
  CObject *extra = nullptr;
  void Serialize(CArchive &ar) {
    first.Serialize(ar);
    second.Serialize(ar);
    if (ar.IsStoring()) {
      ar << a << b;
      ar.WriteObject(extra);
    } else {
      ar >> a >> b;
      extra = ar.ReadObject(nullptr);
    }
  }
};

// Every object the archive made, once each.
void fz_arc_free(const CArchive &ar) {
  for (CObject *obj : ar.GetLoadedObjects())
    delete obj;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FzArcDoc doc;
  CArchive in(data, size);
  doc.Serialize(in);
  if (in.GetError() != AFA_OK) {
    if (in.GetErrorPosition() > size)
      abort();
    fz_arc_free(in);
    if (!fz_arc_live.empty())
      abort(); // an object the archive did not record
    return 0;
  }
  CArchive out;
  doc.Serialize(out);
  if (out.GetError() != AFA_OK)
    abort();
  FzArcDoc again;
  CArchive in2(out.GetBytes().data(), out.GetBytes().size());
  again.Serialize(in2);
  if (in2.GetError() != AFA_OK)
    abort();
  CArchive out2;
  again.Serialize(out2);
  if (out2.GetBytes() != out.GetBytes())
    abort();
  fz_arc_free(in);
  fz_arc_free(in2);
  if (!fz_arc_live.empty())
    abort();
  return 0;
}
