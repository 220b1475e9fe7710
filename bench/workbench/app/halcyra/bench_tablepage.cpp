// The table view's last page of a 100,000-row tab file (40 rows after
// skipping the 99,960 before them) against one plain iterator pass over
// the whole table: the page should cost at most 1.5 times the pass. The
// rows counted and the cells' characters are reported as checksums.
#include <benchmark/benchmark.h>

#include "hcascii.h"
#include "hcexample.h"
#include "hclds.h"
#include "hcstudy.h"
#include "hctables.h"
#include "profile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr long kTpRows = 100000;
constexpr long kTpPage = 40;

// A study over a scratch folder holding the tab file "big.txt" (a header,
// then "<i>\t<7 i>\tname<i>"), and its table.
struct TpTable {
  std::string dir;
  HCStudyManager study;
  HCLogicalDataSource *lds = nullptr;

  TpTable() {
    char tmpl[] = "/tmp/hctablepage.XXXXXX";
    if (!mkdtemp(tmpl))
      return;
    dir = tmpl;
    setenv(PROFILE_ENV_VAR, (dir + "/win.ini").c_str(), 1);
    FILE *f = std::fopen((dir + "/big.txt").c_str(), "wb");
    if (!f)
      return;
    std::fputs("id\tvalue\tname\n", f);
    for (long i = 1; i <= kTpRows; ++i)
      std::fprintf(f, "%ld\t%ld\tname%ld\n", i, 7 * i, i);
    std::fclose(f);
    if (study.setPath((dir + "/").c_str()) != 0)
      return;
    lds = study.getLDS("big", 1);
    if (!lds || lds->createOfType(HCDsr::Ascii) != 0)
      return;
    auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
    ascii->setPath((dir + "/").c_str());
    ascii->setFileName("big.txt");
    ascii->setSeparator("\t");
    ascii->setSkipFirstLine(1);
    if (lds->initDefaultMapping() != 0)
      lds = nullptr;
  }
  // The plain files of the scratch folder, then the folder (no recursion).
  ~TpTable() {
    if (dir.rfind("/tmp/hctablepage.", 0) != 0)
      return;
    if (DIR *d = opendir(dir.c_str())) {
      while (dirent *e = readdir(d)) {
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
          unlink(path.c_str());
      }
      closedir(d);
    }
    rmdir(dir.c_str());
  }
};

TpTable &tp_table() {
  static TpTable table;
  return table;
}

void BM_LastPage(benchmark::State &state) {
  TpTable &t = tp_table();
  if (!t.lds) {
    state.SkipWithError("the table cannot be made");
    return;
  }
  const long last = (kTpRows - 1) / kTpPage;
  long rows = 0, chars = 0;
  for (auto _ : state) {
    HcTablePage out;
    unsigned rc = hc_ReadTablePage(*t.lds, last, kTpPage, out, [&](const HcTableRow &row) {
      ++rows;
      for (const std::string &c : row.cells)
        chars += static_cast<long>(c.size());
    });
    if (rc != 0) {
      state.SkipWithError("the page cannot be read");
      return;
    }
  }
  state.counters["rows_shown"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
  state.counters["chars"] = static_cast<double>(chars);
}

// One pass of the table's iterator over every row, each row's values taken.
void BM_IteratorPass(benchmark::State &state) {
  TpTable &t = tp_table();
  if (!t.lds) {
    state.SkipWithError("the table cannot be made");
    return;
  }
  long rows = 0, chars = 0;
  for (auto _ : state) {
    HCOutputMask mask;
    t.lds->getMaskAll(mask);
    HCLogicalDataSourceIterator it(*t.lds, mask);
    if (it.open(HCLogicalDataSourceIterator::Read) != 0) {
      state.SkipWithError("the iterator does not open");
      return;
    }
    HCExample example;
    HCOutputMask bucket;
    while (!it.atEnd() && it.getNext(example, bucket) == 0) {
      ++rows;
      chars += static_cast<long>(example.length());
    }
    it.close();
  }
  state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
  state.counters["cells"] = static_cast<double>(chars);
}

BENCHMARK(BM_IteratorPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastPage)->Unit(benchmark::kMillisecond);

} // namespace
