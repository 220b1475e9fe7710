// Matrix grid drawing: a 1,000 rows x 50 columns matrix (row and column
// labels, one fixed column, a text in every cell) in a 780 x 560 window.
// The full redraw clears and draws every clip window (XbaeMatrixRefresh);
// the one-row scroll moves the scrolling band by one row height, down and
// back up in turn, copying what stays visible and drawing the uncovered
// strip. The scroll should cost at most a fifth of the full redraw. The
// matrix is built once, outside the timed loops.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Xbae.h"

namespace {

constexpr int kRows = 1000, kColumns = 50;

struct Fixture {
  XtAppContext app = nullptr;
  Widget shell = nullptr;
  Widget matrix = nullptr;
  std::vector<std::string> texts, row_label_texts, column_label_texts;
  std::vector<String> cells, row_labels, column_labels;
  std::vector<String *> rows;
};

void drain() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageA(&msg);
}

Fixture &fixture() {
  static Fixture f;
  if (f.shell)
    return f;
  XtRegisterWindowClass(GetModuleHandleA(nullptr));
  f.shell = XtVaAppInitialize(&f.app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)0, XtNy,
                              (XtArgVal)0, XtNwidth, (XtArgVal)800, XtNheight, (XtArgVal)580, 0);
  Widget board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, f.shell, 0);
  f.texts.resize(kRows * kColumns);
  f.cells.resize(kRows * kColumns);
  for (int r = 0; r < kRows; r++) {
    for (int c = 0; c < kColumns; c++) {
      f.texts[r * kColumns + c] = std::to_string(r * 7 + c * 13) + "." + std::to_string(c);
      f.cells[r * kColumns + c] = const_cast<char *>(f.texts[r * kColumns + c].c_str());
    }
    f.row_label_texts.push_back(std::to_string(r + 1));
  }
  for (int r = 0; r < kRows; r++)
    f.rows.push_back(&f.cells[r * kColumns]);
  for (int c = 0; c < kColumns; c++)
    f.column_label_texts.push_back("Field " + std::to_string(c));
  for (auto &t : f.row_label_texts)
    f.row_labels.push_back(const_cast<char *>(t.c_str()));
  for (auto &t : f.column_label_texts)
    f.column_labels.push_back(const_cast<char *>(t.c_str()));
  f.matrix = XtVaCreateManagedWidget("matrix", xbaeMatrixWidgetClass, board, XtNx, (XtArgVal)5, XtNy, (XtArgVal)5,
                                     XtNwidth, (XtArgVal)780, XtNheight, (XtArgVal)560, XmNrows, (XtArgVal)kRows,
                                     XmNcolumns, (XtArgVal)kColumns, XmNrowLabels, f.row_labels.data(),
                                     XmNcolumnLabels, f.column_labels.data(), XmNfixedColumns, (XtArgVal)1,
                                     XmNcells, f.rows.data(), 0);
  XtRealizeWidget(f.shell);
  drain();
  XbaeMatrixRefresh(f.matrix); // the automatic widths of the shown columns settle
  drain();
  return f;
}

void BM_MatrixFullRedraw(benchmark::State &state) {
  Fixture &f = fixture();
  XbaeMatrixPart *p = XbaeMatrixPartOf(f.matrix);
  if (!p || !p->normal_gc) {
    state.SkipWithError("no matrix");
    return;
  }
  uint64_t checksum = 0;
  for (auto _ : state) {
    XbaeMatrixRefresh(f.matrix);
    GdiFlush();
    checksum += static_cast<uint64_t>(p->total_width);
    state.PauseTiming();
    drain();
    state.ResumeTiming();
  }
  state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_MatrixFullRedraw)->Unit(benchmark::kMicrosecond);

void BM_MatrixScrollOneRow(benchmark::State &state) {
  Fixture &f = fixture();
  XbaeMatrixPart *p = XbaeMatrixPartOf(f.matrix);
  if (!p || !p->normal_gc) {
    state.SkipWithError("no matrix");
    return;
  }
  const XbaeClip &c = p->clips[2][2];
  const int top = c.min_y + 10 * p->row_height;
  XbaeMatrixScrollTo(f.matrix, c.view_x, top);
  drain();
  uint64_t checksum = 0;
  int step = 1;
  for (auto _ : state) {
    XbaeMatrixScrollTo(f.matrix, c.view_x, top + step * p->row_height);
    GdiFlush();
    step ^= 1;
    checksum += static_cast<uint64_t>(c.view_y);
    state.PauseTiming();
    drain();
    state.ResumeTiming();
  }
  state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_MatrixScrollOneRow)->Unit(benchmark::kMicrosecond);

} // namespace

