/* hcchartpage.h - a chart printed on one page: the print dialog for one
 * page, the output file of a print to file, a header with the study's
 * archive path (left), the date (right) and the title (centred, two lines
 * down), and the chart scaled uniformly to the page's width or height and
 * centred in the other direction, drawn by the chart component. */
#ifndef HCCHARTPAGE_H
#define HCCHARTPAGE_H

#include "appframe.h"
#include "chartwnd.h"

#include <string>

/* What printing needs of a chart: the client rectangle of its window and a
 * drawing of the chart into a printer context at a rectangle in device
 * units (1 drawn, 0 failed). */
struct HcChartPrintSource {
  CRect client;
  int (*draw)(HDC dc, const RECT &device_rect, void *context) = nullptr;
  void *context = nullptr;
};

/* The source for a chart window: exactly one of the two is given, and it
 * holds a chart. false (out untouched) otherwise. */
bool HcChartSource(CChart2D *chart2d, CChart3D *chart3d, HcChartPrintSource *out);

/* One page, the print dialog; FALSE cancelled. */
BOOL HcPreparePrinting(CPrintInfo *info);

/* Prints the page; prepare (null: HcPreparePrinting) runs the dialog. The
 * main window is disabled while printing. 1 printed; 0 cancelled by the
 * user or failed (the failure's prompt shown). */
int HcPrintChartPage(const HcChartPrintSource &chart, const CString &title, const std::string &archive_path,
                     BOOL (*prepare)(CPrintInfo *, void *) = nullptr, void *context = nullptr);

#endif
