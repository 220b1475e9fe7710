/* hcchartpage.h - a chart printed on one page: the print dialog for one
 * page, the output file of a print to file, a header with the study's
 * archive path (left), the date (right) and the title (centred, two lines
 * down), and the chart scaled uniformly to the page's width or height and
 * centred in the other direction. */
#ifndef HCCHARTPAGE_H
#define HCCHARTPAGE_H

#include "appframe.h"

#include <string>

/* seam: what printing needs of a chart window until the chart control
 * lands - its client rectangle and a drawing of the chart into a printer
 * context at a rectangle in device units. */
struct HcChartPrintSource {
  CRect client;
  void (*draw)(HDC dc, const RECT &device_rect, void *context) = nullptr;
  void *context = nullptr;
};

/* One page, the print dialog; FALSE cancelled. */
BOOL HcPreparePrinting(CPrintInfo *info);

/* Prints the page; prepare (null: HcPreparePrinting) runs the dialog. The
 * main window is disabled while printing. */
void HcPrintChartPage(const HcChartPrintSource &chart, const CString &title, const std::string &archive_path,
                      BOOL (*prepare)(CPrintInfo *, void *) = nullptr, void *context = nullptr);

#endif
