// Objects per second: 10,000 small objects (an id, a position and a weight)
// loaded through the archive (object array, class record once, a tag per
// object, each object's Serialize) against the same objects made by plain
// reads of the same bytes (the values copied out at known offsets, the tags
// skipped). Both build the objects and free them; both print the sum of the
// ids and positions they read as a checksum.
#include <benchmark/benchmark.h>

#include "afarchive.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

class BenchItem : public CObject {
  DECLARE_SERIAL(BenchItem)
public:
  int32_t id = 0, x = 0, y = 0;
  double weight = 0;
  void Serialize(CArchive &ar) override {
    if (ar.IsStoring())
      ar << id << x << y << weight;
    else
      ar >> id >> x >> y >> weight;
  }
};
IMPLEMENT_SERIAL(BenchItem, CObject, 0)

constexpr int kItems = 10000;

const std::string &bench_bytes() {
  static const std::string bytes = [] {
    std::vector<BenchItem> items(kItems);
    CObArray arr;
    uint32_t seed = 12345;
    for (int i = 0; i < kItems; ++i) {
      seed = seed * 1103515245u + 12345u;
      items[i].id = i;
      items[i].x = static_cast<int32_t>(seed % 1000);
      items[i].y = static_cast<int32_t>((seed >> 10) % 1000);
      items[i].weight = i * 0.5;
      arr.Add(&items[i]);
    }
    CArchive out;
    arr.Serialize(out);
    return out.GetBytes();
  }();
  return bytes;
}

uint64_t bench_sum(const std::vector<BenchItem *> &v) {
  uint64_t s = 0;
  for (const BenchItem *p : v)
    s += static_cast<uint64_t>(p->id) + static_cast<uint64_t>(p->x) + static_cast<uint64_t>(p->y);
  return s;
}

void BM_ArchiveLoad(benchmark::State &state) {
  const std::string &b = bench_bytes();
  uint64_t checksum = 0;
  for (auto _ : state) {
    CArchive in(b.data(), b.size());
    CObArray arr;
    arr.Serialize(in);
    std::vector<BenchItem *> items;
    items.reserve(static_cast<size_t>(arr.GetSize()));
    for (int i = 0; i < arr.GetSize(); ++i)
      items.push_back(static_cast<BenchItem *>(arr[i]));
    checksum = bench_sum(items);
    if (in.GetError() != AFA_OK || arr.GetSize() != kItems)
      state.SkipWithError("archive did not load");
    for (BenchItem *p : items)
      delete p;
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_ArchiveLoad);

void BM_PlainReads(benchmark::State &state) {
  const std::string &b = bench_bytes();
  // count (2), first object: tag, schema, name length, name; then a tag
  // before each later object.
  const size_t first = 2 + 6 + std::strlen("BenchItem");
  uint64_t checksum = 0;
  for (auto _ : state) {
    std::vector<BenchItem *> items;
    items.reserve(kItems);
    size_t pos = first;
    for (int i = 0; i < kItems; ++i) {
      if (i > 0)
        pos += 2;
      auto *p = new BenchItem;
      std::memcpy(&p->id, b.data() + pos, 4);
      std::memcpy(&p->x, b.data() + pos + 4, 4);
      std::memcpy(&p->y, b.data() + pos + 8, 4);
      std::memcpy(&p->weight, b.data() + pos + 12, 8);
      pos += 20;
      items.push_back(p);
    }
    checksum = bench_sum(items);
    for (BenchItem *p : items)
      delete p;
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_PlainReads);

} // namespace
