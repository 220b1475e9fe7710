// A grid of 5,000 cells (100 rows of 49 columns with their headers, some
// cells bold, red or aligned) written as a report page through the views'
// grid writer, beside the class library's writer producing the same table
// from styles and texts worked out beforehand, in the same run. Cells per
// second and a checksum of the page bytes are reported; both pages must
// give the same checksum.
#include "hcreportout.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "hchtmlreport.h"
#include "hcstudy.h"
#include "../../../../tests/scratch_dir.h"

namespace {

constexpr GXROWCOL kBrRows = 100, kBrCols = 49; // with headers: 101 x 50 = 5,050 cells

struct BrSetup {
  ScratchDir scratch{"bench_hcreport"};
  std::string dir;
  HCStudyManager study;
  HCHtmlReport *report = nullptr;
  GxGridCore grid;
  std::vector<HcReportCell> cells; // the table as the direct writer takes it

  BrSetup() {
    if (!scratch.ok())
      std::abort();
    dir = scratch.path();
    study.setPath((dir + "/").c_str());
    report = HCHtmlReport::create();
    report->insertReportInStudy(&study, "HtmlReport");
    report->setHelpFilesDir(dir.c_str());
    std::mt19937 rng(20261217);
    grid.SetRowCount(kBrRows);
    grid.SetColCount(kBrCols);
    for (GXROWCOL c = 1; c <= kBrCols; ++c)
      grid.SetValueRange(GxRange::Cell(0, c), "Column " + std::to_string(c));
    for (GXROWCOL r = 1; r <= kBrRows; ++r) {
      grid.SetValueRange(GxRange::Cell(r, 0), std::to_string(r));
      for (GXROWCOL c = 1; c <= kBrCols; ++c) {
        GxStyle s;
        s.SetValue(std::to_string(rng() % 100000) + (rng() % 7 == 0 ? " & more" : ""));
        if (rng() % 5 == 0)
          s.SetWeight(700);
        if (rng() % 9 == 0)
          s.SetTextColor(gx_rgb(255, 0, 0));
        if (rng() % 4 == 0)
          s.SetHorizontalAlignment(GX_ALIGN_RIGHT);
        grid.SetStyleRange(GxRange::Cell(r, c), s);
      }
    }
    for (GXROWCOL r = 0; r <= kBrRows; ++r)
      for (GXROWCOL c = 0; c <= kBrCols; ++c)
        cells.push_back(hc_ReportCellOf(r, c, true, grid.ComposeStyleRowCol(r, c)));
  }
};

BrSetup &br_setup() {
  static BrSetup s;
  return s;
}

// Starts a page, writes the body, ends it, takes the page out of the
// outline again (so that every run writes the same file) and returns a
// checksum of its bytes.
template <typename F> unsigned long br_page(BrSetup &s, F body) {
  s.report->start(2, "Grid", "");
  body();
  const std::string file = s.report->getReportPath().data() + std::string(s.report->getCurrentFileName().data());
  s.report->done();
  HCReportSectionArray *sections = s.report->getSectionArray();
  sections->delPage(2, static_cast<short>(sections->getNumberOfPages(2) - 1));
  std::ifstream in(file, std::ios::binary);
  unsigned long sum = 0;
  for (char ch; in.get(ch);)
    sum = sum * 31 + static_cast<unsigned char>(ch);
  return sum;
}

void BM_GridWriter(benchmark::State &state) {
  BrSetup &s = br_setup();
  const HcReportHost host;
  unsigned long sum = 0;
  for (auto _ : state)
    sum = br_page(s, [&] { hc_WriteGridTable(s.report, hc_GridReaderOf(s.grid), host); });
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.cells.size()));
  state.counters["checksum"] = static_cast<double>(sum % 1000000007UL);
}

void BM_DirectTable(benchmark::State &state) {
  BrSetup &s = br_setup();
  unsigned long sum = 0;
  for (auto _ : state)
    sum = br_page(s, [&] {
      s.report->setAlign(HCReport::AlignCenter);
      s.report->table(HCReport::BorderedTable);
      size_t i = 0;
      for (GXROWCOL r = 0; r <= kBrRows; ++r) {
        s.report->newRow();
        for (GXROWCOL c = 0; c <= kBrCols; ++c, ++i) {
          const HcReportCell &cell = s.cells[i];
          s.report->setTextStyle(cell.text_style);
          s.report->setCellStyle(cell.cell_style);
          s.report->newCell(HCReport::PlainCell);
          s.report->text(RWCString(cell.text.c_str()));
        }
      }
      s.report->doneTable();
    });
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.cells.size()));
  state.counters["checksum"] = static_cast<double>(sum % 1000000007UL);
}

BENCHMARK(BM_DirectTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridWriter)->Unit(benchmark::kMillisecond);

}  // namespace
