// The error dialog on screen: the prompt and the failing record's text in
// the message, the causes in the hidden Details box, the window 110 pixels
// shorter until "&Details" shows the box and full height again after a
// second press; a prompt by string id; the prompt alone without an object;
// a long message with a word wider than the box shown whole, the box grown.
// The Welcome dialog's choice and check box, About's version line. A chart
// page printed to the printer on "FILE:": one page whose text has the
// archive path, today's date and the title, the main window disabled while
// it prints; the chart component's 2D and 3D charts printed through their
// windows, scaled to the page and centred.
#include "appframe.h"
#include "chartwnd.h"
#include "hcatom.h"
#include "hcchartpage.h"
#include "hcdialogs.h"
#include "hcres.h"
#include "hcsettings.h"
#include "hcsplash.h"
#include "hcassist.h"
#include "hcassiststeps.h"
#include "hcdiagram.h"
#include "hcstepdlgs.h"
#include "hcstepsres.h"
#include "hcstudy.h"
#include "profile.h"

#include "../../../gui/wtest_util.h"
#include "../../../scratch_dir.h"
#include "../../../support/files.h"

#include <ctime>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <strings.h>

namespace {

using wtest::report_fd;

class EdAtom : public HCAtom {
public:
  unsigned long getAtomType() const override { return 1; }
  void fail(unsigned long code, long detail, const char *text, HCError *related = nullptr) {
    setErrorCode(1, code, detail, text, related);
  }
  void failExt(unsigned long code, const char *text, const char *second_text) {
    setErrorCodeExt(1, code, 0, 0, text, second_text);
  }
};

// What to do with the next dialog once it is open.
std::function<void(HWND)> ed_drive;
// File dialogs are shown and driven (else answered without a window).
bool ed_drive_files = false;

// Answers of the print and file dialogs of a chart page.
struct EdPrint {
  int print_dialogs = 0;
  int print_result = IDOK;
  // The print dialog's page range as it opened: min, max, from, to.
  std::vector<unsigned> pages;
  std::vector<std::string> file_dialogs;
  std::string save_path;
} ed_print;

// Help runs (command, context, file) with the help program's answer, and
// the prompts shown (answered OK).
struct EdHelpRun {
  UINT command;
  UINT context;
  std::string file;
};
struct EdHelp {
  std::vector<EdHelpRun> runs;
  INT_PTR result = 1;
  std::vector<UINT> prompts;
  std::vector<std::string> prompt_texts;
} ed_help;

int ed_hook(AfModalRun *run, int phase, void *) {
  if (run->kind == AF_RUN_PRINT_DIALOG) {
    ed_print.print_dialogs++;
    if (auto *pd = dynamic_cast<CPrintDialog *>(run->wnd))
      ed_print.pages = {pd->m_pd.nMinPage, pd->m_pd.nMaxPage, pd->m_pd.nFromPage, pd->m_pd.nToPage};
    run->result = ed_print.print_result;
    return AF_HOOK_ANSWER;
  }
  if (run->kind == AF_RUN_FILE_DIALOG && ed_drive_files) {
    if (phase == AF_PHASE_BEFORE)
      return AF_HOOK_DRIVE;
    ed_drive(run->hwnd);
    return AF_HOOK_RUN;
  }
  if (run->kind == AF_RUN_FILE_DIALOG) {
    ed_print.file_dialogs.push_back(run->text ? run->text : "");
    run->answer_text = ed_print.save_path;
    run->result = ed_print.save_path.empty() ? IDCANCEL : IDOK;
    return AF_HOOK_ANSWER;
  }
  if (run->kind == AF_RUN_HELP) {
    ed_help.runs.push_back({run->type, run->id, run->text ? run->text : ""});
    run->result = ed_help.result;
    return AF_HOOK_ANSWER;
  }
  if (run->kind == AF_RUN_MESSAGE_BOX) {
    ed_help.prompts.push_back(run->id);
    ed_help.prompt_texts.push_back(run->text ? run->text : "");
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  }
  if (run->kind != AF_RUN_DIALOG)
    return AF_HOOK_RUN;
  if (phase == AF_PHASE_BEFORE)
    return AF_HOOK_DRIVE;
  if (ed_drive)
    ed_drive(run->hwnd);
  return AF_HOOK_RUN;
}

std::string ed_text(HWND dlg, int id) {
  char buf[1024] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

int ed_height(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return r.bottom - r.top;
}

void ed_error_checks() {
  EdAtom first, second, third;
  third.fail(588, 0, "a.hcs");
  second.fail(589, 2, "b.hcs", third.getError());
  first.fail(586, 0, "html", second.getError());

  int reduced = 0, full = 0, again = 0;
  bool hidden_first = false, shown = false, hidden_again = false;
  std::string message, details;
  ed_drive = [&](HWND dlg) {
    HWND box = GetDlgItem(dlg, IDC_HC_ERR_DETAILS);
    message = ed_text(dlg, IDC_HC_ERR_MESSAGE);
    details = ed_text(dlg, IDC_HC_ERR_DETAILS);
    reduced = ed_height(dlg);
    hidden_first = !IsWindowVisible(box);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_HC_ERR_DETAILS_BUTTON, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_HC_ERR_DETAILS_BUTTON)));
    full = ed_height(dlg);
    shown = IsWindowVisible(box);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_HC_ERR_DETAILS_BUTTON, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_HC_ERR_DETAILS_BUTTON)));
    again = ed_height(dlg);
    hidden_again = !IsWindowVisible(box);
    PostMessageA(dlg, WM_COMMAND, IDOK, 0);
  };
  CErrorDlg dlg(nullptr);
  CHECK(dlg.ShowError("The report cannot be generated.", &first) == IDOK);
  // The reason at the end of the chain is named in the message too.
  CHECK(message == "The report cannot be generated.\nDirectory 'html' cannot be created.\nFile 'a.hcs' cannot be found.");
  CHECK(details == "File 'b.hcs' cannot be opened (mode = 2).\r\nFile 'a.hcs' cannot be found.\r\n");
  CHECK(hidden_first && shown && hidden_again);
  CHECK(full - reduced == 110);
  CHECK(again == reduced);
  if (wtest::failures)
    dprintf(report_fd, "heights %d %d %d\nmessage \"%s\"\n", reduced, full, again, message.c_str());

  // A prompt by id and an object without a record: the prompt alone.
  EdAtom clean;
  ed_drive = [&](HWND h) {
    message = ed_text(h, IDC_HC_ERR_MESSAGE);
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  };
  CErrorDlg by_id(nullptr);
  by_id.ShowErrorId(700, &clean);
  CHECK(message == "The report cannot be generated.");
  // A code without a text of its own.
  EdAtom odd;
  odd.fail(999, 0, "x");
  CErrorDlg undefined(nullptr);
  undefined.ShowError("", &odd);
  CHECK(message == "\nUndefined error.");
  // A field whose type changed after the model learnt it: the field and
  // both types are named; an engine failure without a text of its own has
  // a text too.
  EdAtom changed;
  changed.failExt(645, "Wind", "String");
  CErrorDlg type(nullptr);
  type.ShowError("The task cannot be run.", &changed);
  CHECK(message == "The task cannot be run.\nThe model learnt field 'Wind' as String; the study now gives it as Number, "
                   "so the model has forgotten what it learnt. Run the discovery task again to teach the model the "
                   "field as it is now.");
  EdAtom engine;
  engine.fail(94, 147, nullptr);
  CErrorDlg silent(nullptr);
  silent.ShowError("", &engine);
  CHECK(message.find("Undefined error.") == std::string::npos && message.find("147") != std::string::npos);
}

// The client rectangle of a control in its dialog's client coordinates.
RECT ed_place(HWND dlg, HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// A message far longer than the box, with a word wider than it (the
// compute server's certificate named by its fingerprint): every word of
// the shown text fits the box's width in its own font, the text wrapped at
// that width fits its height, the box lies inside its group, the Details
// box below them, and the text is the message with line breaks only.
void ed_long_message_checks() {
  std::string fingerprint;
  for (int i = 0; i < 32; ++i)
    fingerprint += std::string(i ? ":" : "") + "9F";
  const std::string reason = "the compute server's certificate is not the one named in BrevanServerFingerprint "
                             "(it showed SHA-256 fingerprint " + fingerprint + ")";
  EdAtom remote;
  remote.fail(620, 0, reason.c_str());
  std::string shown;
  int widest = 0, width = 0, need_width = 0, need_height = 0, height = 0;
  bool inside_group = false, details_below = false, inside_dialog = false;
  ed_drive = [&](HWND dlg) {
    HWND text = GetDlgItem(dlg, IDC_HC_ERR_MESSAGE);
    shown = ed_text(dlg, IDC_HC_ERR_MESSAGE);
    RECT client;
    GetClientRect(text, &client);
    width = client.right;
    height = client.bottom;
    HDC dc = GetDC(text);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(text, WM_GETFONT, 0, 0)));
    size_t from = 0;
    while (from < shown.size()) {
      size_t end = shown.find_first_of(" \n", from);
      if (end == std::string::npos)
        end = shown.size();
      SIZE size = {0, 0};
      GetTextExtentPoint32A(dc, shown.c_str() + from, static_cast<int>(end - from), &size);
      widest = size.cx > widest ? size.cx : widest;
      from = end + 1;
    }
    RECT need = {0, 0, width, 0};
    DrawTextA(dc, shown.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    need_width = need.right;
    need_height = need.bottom;
    SelectObject(dc, old);
    ReleaseDC(text, dc);
    RECT box = ed_place(dlg, text), group = ed_place(dlg, GetDlgItem(dlg, IDC_HC_ERR_GROUP));
    inside_group = box.left >= group.left && box.right <= group.right && box.top >= group.top &&
                   box.bottom <= group.bottom;
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_HC_ERR_DETAILS_BUTTON, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_HC_ERR_DETAILS_BUTTON)));
    RECT details = ed_place(dlg, GetDlgItem(dlg, IDC_HC_ERR_DETAILS)), all;
    GetClientRect(dlg, &all);
    details_below = details.top >= group.bottom;
    inside_dialog = details.bottom <= all.bottom && group.bottom <= all.bottom;
    PostMessageA(dlg, WM_COMMAND, IDOK, 0);
  };
  CErrorDlg dlg(nullptr);
  CHECK(dlg.ShowError("The task cannot be run.", &remote) == IDOK);
  CHECK(widest > 0 && widest <= width);
  CHECK(need_width <= width);
  CHECK(need_height > 0 && need_height <= height);
  CHECK(inside_group && details_below && inside_dialog);
  std::string joined;
  for (char c : shown)
    if (c != '\n')
      joined += c;
  CHECK(joined == "The task cannot be run.Remote run: " + reason + ".");
  if (wtest::failures)
    dprintf(report_fd, "long message: widest word %d, box %dx%d, wrapped %dx%d\n\"%s\"\n", widest, width, height,
            need_width, need_height, shown.c_str());
}

void ed_welcome_about_checks() {
  const struct {
    int button, check, choice, show;
  } cases[] = {
      {IDC_HC_NEW_STUDY, BST_UNCHECKED, 2, 0},
      {IDC_HC_OPEN_STUDY, BST_CHECKED, 3, 1},
      {IDCANCEL, BST_UNCHECKED, 0, 0},
  };
  for (const auto &c : cases) {
    ed_drive = [&](HWND h) {
      CheckDlgButton(h, IDC_HC_SHOW_AT_STARTUP, static_cast<UINT>(c.check));
      SendMessageA(h, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, c.button)));
    };
    CWelcomeDlg welcome(nullptr);
    welcome.m_bShowAtStartup = TRUE;
    CHECK(welcome.DoModal() == IDCANCEL);
    CHECK(welcome.m_nChoice == c.choice);
    CHECK(welcome.m_bShowAtStartup == c.show);
  }
  std::string version, caption;
  ed_drive = [&](HWND h) {
    version = ed_text(h, IDC_HC_VERSION);
    char buf[100];
    GetWindowTextA(h, buf, sizeof buf);
    caption = buf;
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  };
  CAboutDlg about;
  about.DoModal();
  CHECK(caption == "About Halcyra");
  CHECK(version == "Halcyra Version 2.1.1-08");
}

// The chart: a frame around its rectangle; the main window's state seen
// while it draws.
bool ed_main_disabled = false;
int ed_draws = 0;
int ed_draw_chart(HDC dc, const RECT &r, void *) {
  ed_draws++;
  ed_main_disabled = AfxGetMainWnd() && !AfxGetMainWnd()->IsWindowEnabled();
  return Rectangle(dc, r.left, r.top, r.right, r.bottom) ? 1 : 0;
}

// The page boxes of a PostScript file (one "llx lly urx ury" in points
// per page, as Ghostscript's bounding-box device finds the marks).
struct EdBox {
  double llx = 0, lly = 0, urx = 0, ury = 0;
};
std::vector<EdBox> ed_page_boxes(const std::string &ps) {
  std::string out = wtest_command_output("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + ps + "' 2>&1");
  std::vector<EdBox> boxes;
  for (size_t at = out.find("%%HiResBoundingBox:"); at != std::string::npos;
       at = out.find("%%HiResBoundingBox:", at + 1)) {
    EdBox b;
    std::sscanf(out.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &b.llx, &b.lly, &b.urx, &b.ury);
    boxes.push_back(b);
  }
  return boxes;
}

// Dark pixels of the first page of a PostScript file, rendered at 36 dots
// an inch, inside the rectangle (x0, y0)-(x1, y1) in points from the
// page's lower left corner; -1 when the page cannot be rendered.
int ed_dark_pixels(const std::string &ps, double x0, double y0, double x1, double y1) {
  std::string pgm = ps + ".pgm";
  wtest_command_output("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r36 -dLastPage=1 -sOutputFile='" + pgm +
                       "' '" + ps + "' 2>&1");
  FILE *f = std::fopen(pgm.c_str(), "rb");
  if (!f)
    return -1;
  // "P5", then width, height and the largest value, each after white
  // space or a comment line, then one byte a pixel.
  int fields[3] = {0, 0, 0}, n = 0;
  char magic[3] = "";
  bool ok = std::fread(magic, 1, 2, f) == 2 && magic[0] == 'P' && magic[1] == '5';
  while (ok && n < 3) {
    int c = std::fgetc(f);
    if (c == '#') {
      while (c != '\n' && c != EOF)
        c = std::fgetc(f);
    } else if (c >= '0' && c <= '9') {
      std::ungetc(c, f);
      ok = std::fscanf(f, "%d", &fields[n++]) == 1;
    } else if (c == EOF) {
      ok = false;
    }
  }
  ok = ok && std::fgetc(f) != EOF && fields[0] > 0 && fields[1] > 0;
  std::vector<unsigned char> px(ok ? static_cast<size_t>(fields[0]) * fields[1] : 0);
  ok = ok && std::fread(px.data(), 1, px.size(), f) == px.size();
  std::fclose(f);
  if (!ok)
    return -1;
  const int w = fields[0], h = fields[1];
  int dark = 0;
  for (int row = 0; row < h; ++row) {
    double y = (h - row - 0.5) * 2; // points: 72 / 36
    for (int col = 0; col < w; ++col) {
      double x = (col + 0.5) * 2;
      if (x >= x0 && x <= x1 && y >= y0 && y <= y1 && px[static_cast<size_t>(row) * w + col] < 128)
        ++dark;
    }
  }
  return dark;
}

std::string ed_today() {
  std::time_t now = std::time(nullptr);
  std::tm today = {};
  localtime_r(&now, &today);
  char date[40];
  std::snprintf(date, sizeof date, "%d/%d/%d", today.tm_mon + 1, today.tm_mday, today.tm_year + 1900);
  return date;
}

// Every wanted text is in the page's text (ps2ascii).
void ed_expect_text(const std::string &ps, const std::vector<std::string> &wanted) {
  std::string text = wtest_printed_text(ps);
  for (const std::string &wanted_text : wanted) {
    const std::string want = wtest_normalise_space(wanted_text);
    CHECK(text.find(want) != std::string::npos);
    if (text.find(want) == std::string::npos)
      dprintf(report_fd, "not in the printed text of %s: %s\n%s\n", ps.c_str(), want.c_str(), text.c_str());
  }
}

std::string ed_artefact(const char *name) {
  std::string dir = TEST_ARTEFACT_DIR;
  CreateDirectoryA(("Z:" + dir).c_str(), nullptr);
  std::string ps = dir + "/" + name;
  std::remove(ps.c_str());
  return ps;
}

// A frame window as the application's main window; null (a failed check)
// when it cannot be made.
CFrameWnd *ed_main_frame(const char *title, const CRect &rect) {
  auto *frame = new CFrameWnd;
  if (!frame->Create(nullptr, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, rect)) {
    delete frame;
    CHECK(!"frame");
    return nullptr;
  }
  AfxGetApp()->m_pMainWnd = frame;
  return frame;
}

void ed_print_checks() {
  CFrameWnd *frame = ed_main_frame("Print owner", CRect(20, 20, 420, 320));
  if (!frame)
    return;
  std::string ps = ed_artefact("halcyra_chart_page.ps");
  ed_print.save_path = "Z:" + ps;
  HcChartPrintSource chart;
  chart.client = CRect(0, 0, 400, 300);
  chart.draw = ed_draw_chart;
  CHECK(HcPrintChartPage(chart, "Fields Ranking", "Z:\\studies\\Churn\\StudyDoc.hcs") == 1);
  CHECK(ed_print.print_dialogs == 1);
  CHECK((ed_print.pages == std::vector<unsigned>{1, 1, 1, 1})); // one page
  CHECK(ed_print.file_dialogs.size() == 1);
  CHECK(ed_draws == 1);
  CHECK(ed_main_disabled);
  CHECK(frame->IsWindowEnabled());
  CHECK(ed_page_boxes(ps).size() == 1);
  ed_expect_text(ps, {"Z:\\studies\\Churn\\StudyDoc.hcs", ed_today(), "Fields Ranking"});
  dprintf(report_fd, "printed: %s\n", ps.c_str());
  AfxGetApp()->m_pMainWnd = nullptr;
  frame->DestroyWindow();
}

// A 2D bar chart of three points and a 3D surface over a 4 x 3 grid, each
// with a header of its own; their data stay with the caller.
CChart2D *ed_chart2d(CWnd *frame, XrtData **data) {
  auto *c = new CChart2D;
  if (!c->Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), frame, 0))
    return c;
  *data = XrtDataCreate(XRT_DATA_ARRAY, 1, 0);
  const double values[] = {3, 7, 12};
  for (int i = 0; i < 3; ++i)
    XrtArrDataAppendPts(*data, i + 1.0, &values[i]);
  char head[] = "Lift Of The Model";
  char *header[] = {head, nullptr};
  XrtSetValues(c->m_hChart, XRTN_TYPE, XRT_TYPE_BAR, XRTN_DATA, *data, XRTN_HEADER_STRINGS, header,
               XRTN_YAXIS_TITLE, "Responders", 0);
  return c;
}

CChart3D *ed_chart3d(CWnd *frame, Xrt3dData **data) {
  auto *c = new CChart3D;
  if (!c->Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 400), frame, 0))
    return c;
  *data = Xrt3dMakeGridData(4, 3, -1e30, 1.0, 1.0, 0.0, 0.0, 0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      (*data)->values[i][j] = 10.0 * i + 25.0 * j;
  char head[] = "Impact Surface";
  char *header[] = {head, nullptr};
  Xrt3dSetValues(c->m_hChart, XRTN_DATA, *data, XRTN_HEADER_STRINGS, header, XRT3DN_ZAXIS_TITLE, "Impact", 0);
  return c;
}

// The charts of the chart component printed through their windows: the
// chart's own texts on the page, the header readable over it, a wide chart across the
// full printable width and centred from top to bottom, a tall one over the
// full height and centred from side to side; cancelling either dialog
// prints nothing; a source needs exactly one chart.
void ed_chart_print_checks() {
  CFrameWnd *frame = ed_main_frame("Charts", CRect(20, 20, 460, 460));
  if (!frame)
    return;
  XrtData *data2d = nullptr;
  Xrt3dData *data3d = nullptr;
  CChart2D *chart2d = ed_chart2d(frame, &data2d);
  CChart3D *chart3d = ed_chart3d(frame, &data3d);
  CHECK(chart2d->m_hChart && chart3d->m_hChart);

  // The printable area of the test printer, in points from the page's
  // lower left corner, as the bounding-box device counts.
  CPrintDialog pd(FALSE, PD_RETURNDC);
  CHECK(pd.GetDefaults());
  HDC dc = pd.GetPrinterDC();
  double area_l = 0, area_r = 0, area_t = 0, area_b = 0;
  if (dc) {
    double dx = GetDeviceCaps(dc, LOGPIXELSX) / 72.0, dy = GetDeviceCaps(dc, LOGPIXELSY) / 72.0;
    area_l = GetDeviceCaps(dc, PHYSICALOFFSETX) / dx;
    area_r = area_l + GetDeviceCaps(dc, HORZRES) / dx;
    area_t = GetDeviceCaps(dc, PHYSICALHEIGHT) / dy - GetDeviceCaps(dc, PHYSICALOFFSETY) / dy;
    area_b = area_t - GetDeviceCaps(dc, VERTRES) / dy;
  }

  const struct {
    const char *file;
    bool wide;
    const char *title, *path, *chart_text;
  } cases[] = {
      {"halcyra_chart2d_page.ps", true, "Fields Ranking", "Z:\\studies\\Churn\\StudyDoc.hcs", "Lift Of The Model"},
      {"halcyra_chart3d_page.ps", false, "Surface Of The Model", "", "Impact Surface"},
  };
  for (const auto &c : cases) {
    std::string ps = ed_artefact(c.file);
    ed_print.save_path = "Z:" + ps;
    HcChartPrintSource source;
    CHECK(c.wide ? HcChartSource(chart2d, nullptr, &source) : HcChartSource(nullptr, chart3d, &source));
    CHECK(source.client.Width() == (c.wide ? 400 : 300) && source.client.Height() == (c.wide ? 300 : 400));
    CHECK(HcPrintChartPage(source, c.title, c.path) == 1);
    std::vector<EdBox> boxes = ed_page_boxes(ps);
    CHECK(boxes.size() == 1);
    std::vector<std::string> wanted = {ed_today(), c.title, c.chart_text};
    if (*c.path)
      wanted.push_back(c.path);
    ed_expect_text(ps, wanted);
    if (boxes.size() == 1 && dc) {
      const EdBox &b = boxes[0];
      double w = area_r - area_l, h = area_t - area_b;
      if (c.wide) {
        // 400 x 300 over the full width: 3/4 of the width high, centred.
        double chart_h = w * 300 / 400, bottom = area_b + (h - chart_h) / 2;
        CHECK(b.llx <= area_l + 2 && b.urx >= area_r - 2);
        CHECK(b.lly >= bottom - 2 && b.lly <= bottom + 0.1 * chart_h);
      } else {
        // 300 x 400 over the full height: 3/4 of the height wide, centred
        // (no path on the left; the date is on the right), reaching below
        // the page's middle.
        double chart_w = h * 300 / 400, left = area_l + (w - chart_w) / 2;
        CHECK(b.lly < area_b + h / 2);
        CHECK(b.llx >= left - 2 && b.llx <= left + 0.1 * chart_w);
      }
      // The date in the top right corner is readable over the chart.
      CHECK(ed_dark_pixels(ps, area_r - 60, area_t - 14, area_r - 10, area_t) > 0);
      if (*c.path) {
        CHECK(ed_dark_pixels(ps, area_l, area_t - 14, area_l + 60, area_t) > 0);
      }
      if (wtest::failures)
        dprintf(report_fd, "%s: box %.1f %.1f %.1f %.1f, printable %.1f %.1f %.1f %.1f\n", c.file, b.llx, b.lly,
                b.urx, b.ury, area_l, area_b, area_r, area_t);
    }
    dprintf(report_fd, "printed: %s\n", ps.c_str());
  }

  // Cancelled at the print dialog or at the output file: no file.
  std::string ps = ed_artefact("halcyra_chart_cancelled.ps");
  HcChartPrintSource source;
  CHECK(HcChartSource(chart2d, nullptr, &source));
  ed_print.save_path.clear();
  CHECK(HcPrintChartPage(source, "Cancelled", "") == 0);
  ed_print.print_result = IDCANCEL;
  ed_print.save_path = "Z:" + ps;
  CHECK(HcPrintChartPage(source, "Cancelled", "") == 0);
  ed_print.print_result = IDOK;
  CHECK(GetFileAttributesA(("Z:" + ps).c_str()) == INVALID_FILE_ATTRIBUTES);
  CHECK(frame->IsWindowEnabled());

  // Exactly one chart, and one that holds a chart.
  CHECK(!HcChartSource(nullptr, nullptr, &source));
  CHECK(!HcChartSource(chart2d, chart3d, &source));
  CChart2D empty;
  CHECK(!HcChartSource(&empty, nullptr, &source));
  CHECK(!HcChartSource(chart2d, nullptr, nullptr));

  delete chart2d;
  delete chart3d;
  XrtDataDestroy(data2d);
  Xrt3dDestroyData(data3d, 1);
  AfxGetApp()->m_pMainWnd = nullptr;
  frame->DestroyWindow();
}

// Help for a dialog and the contents, from the application directory of
// the user profile: the context alone without a window, the topic or the
// contents through the seam with the help file, the framework's prompt
// when the help program refuses or the file is missing.
void ed_help_checks() {
  ScratchDir scratch("halcyra_help.");
  CHECK(scratch.ok());
  if (!scratch.ok())
    return;
  std::string dir = scratch.path();
  std::string profile = dir + "/win.ini";
  CHECK(mkdir((dir + "/app").c_str(), 0700) == 0);
  const std::string dos_app = test_support::dos_path(dir + "/app");
  std::ofstream(profile) << "[Halcyra]\nHC Directory=" << dos_app << "\n";
  const char *saved = std::getenv(PROFILE_ENV_VAR);
  std::string saved_profile = saved ? saved : "";
  setenv(PROFILE_ENV_VAR, profile.c_str(), 1);
  CFrameWnd *frame = ed_main_frame("Help owner", CRect(20, 20, 320, 220));
  const std::string help_file = dos_app + "\\hc.hlp";

  const struct {
    bool file_there;
    int dialog;
    bool window;
    INT_PTR help_result;
    int returned;
    UINT command, context; // of the help run; command 0: none
    bool prompt;
  } cases[] = {
      {true, 148, false, 1, 131220, 0, 0, false},
      {true, 148, true, 1, 1, HELP_CONTEXT, 131220, false},
      {true, 0, true, 1, 1, HELP_CONTENTS, 0, false},
      {true, 196, true, 0, IDOK, HELP_CONTEXT, 0x20000 + 196, true},
      {false, 0, true, 1, IDOK, 0, 0, true},
      {false, 148, true, 1, IDOK, 0, 0, true},
      {false, 148, false, 1, 131220, 0, 0, false},
  };
  for (const auto &c : cases) {
    if (c.file_there)
      std::ofstream(dir + "/app/hc.hlp") << "?";
    else
      std::remove((dir + "/app/hc.hlp").c_str());
    ed_help = EdHelp{};
    ed_help.result = c.help_result;
    int r = HcShowHelp(c.dialog, c.window ? frame : nullptr);
    CHECK(r == c.returned);
    CHECK(ed_help.runs.size() == (c.command ? 1u : 0u));
    if (c.command && ed_help.runs.size() == 1) {
      CHECK(ed_help.runs[0].command == c.command);
      CHECK(ed_help.runs[0].context == c.context);
      CHECK(ed_help.runs[0].file == help_file);
    }
    CHECK(ed_help.prompts == (c.prompt ? std::vector<UINT>{AF_IDP_FAILED_TO_LAUNCH_HELP} : std::vector<UINT>{}));
    if (wtest::failures)
      dprintf(report_fd, "help case %d %d %d: returned %d, %zu run(s)%s%s\n", c.file_there, c.dialog, c.window, r,
              ed_help.runs.size(), ed_help.runs.empty() ? "" : " of ",
              ed_help.runs.empty() ? "" : ed_help.runs[0].file.c_str());
  }
  if (saved)
    setenv(PROFILE_ENV_VAR, saved_profile.c_str(), 1);
  else
    unsetenv(PROFILE_ENV_VAR);
  if (frame) {
    AfxGetApp()->m_pMainWnd = nullptr;
    frame->DestroyWindow();
  }
  CHECK(scratch.Remove());
}

// A screenshot's pixels (24-bit, bottom-up rows as written).
struct EdShot {
  int w = 0, h = 0;
  std::string bytes;
  // Blue, green and red of the pixel at (x, y) from the top left.
  std::string at(int x, int y) const {
    int stride = (w * 3 + 3) & ~3;
    return bytes.substr(54 + static_cast<size_t>(h - 1 - y) * stride + static_cast<size_t>(x) * 3, 3);
  }
};

EdShot ed_shot(HWND h, const std::string &path) {
  EdShot shot;
  if (!wtest_save_window_bmp(h, path.c_str()))
    return shot;
  std::ifstream in(path, std::ios::binary);
  shot.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  int32_t w = 0, hh = 0;
  if (shot.bytes.size() >= 54) {
    std::memcpy(&w, shot.bytes.data() + 18, 4);
    std::memcpy(&hh, shot.bytes.data() + 22, 4);
  }
  shot.w = w;
  shot.h = hh;
  if (shot.bytes.size() < 54 + static_cast<size_t>((w * 3 + 3) & ~3) * hh)
    shot = EdShot{};
  return shot;
}

// A splash window of the program's picture, made as the application makes
// it apart from the given timing; null when no window came.
HWND ed_splash(UINT timeout, int user_may_close, UINT min_time, const char *text) {
  auto *splash = new CSplashWnd(nullptr, IDB_HC_SPLASH, timeout, user_may_close, min_time, text, 40, 200, 450, 250,
                                DT_WORDBREAK | DT_NOPREFIX);
  HWND h = splash->m_hWnd;
  if (!h)
    delete splash;
  wtest_pump_idle(100);
  return h;
}

// The splash window: centred, top-most, its picture's size; the text drawn
// inside its rectangle only; a press, a key or the loss of focus closes it
// when the user may close it and the minimum time has passed, else it
// stays; the timer closes it; a picture that is not there is reported by
// prompt 383 and gives no window.
void ed_splash_checks() {
  std::string dir = std::string(TEST_ARTEFACT_DIR);
  HWND with_text = ed_splash(0, 0, 0, "Halcyra Version " HC_VERSION_SHORT);
  CHECK(with_text != nullptr);
  if (!with_text)
    return;
  RECT r;
  GetWindowRect(with_text, &r);
  CHECK(r.right - r.left == 520 && r.bottom - r.top == 317);
  CHECK(r.left == (GetSystemMetrics(SM_CXSCREEN) - 520) / 2 && r.top == (GetSystemMetrics(SM_CYSCREEN) - 317) / 2);
  CHECK((GetWindowLongA(with_text, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
  CHECK((GetWindowLongA(with_text, GWL_STYLE) & WS_POPUP) != 0);
  EdShot text_shot = ed_shot(with_text, dir + "/halcyra_splash.bmp");
  // No user close: a press and a key leave it.
  SendMessageA(with_text, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  SendMessageA(with_text, WM_CHAR, 'x', 0);
  CHECK(IsWindow(with_text));
  DestroyWindow(with_text);
  CHECK(!IsWindow(with_text));

  HWND bare = ed_splash(0, 1, 60000, "");
  CHECK(bare != nullptr);
  EdShot bare_shot = ed_shot(bare, dir + "/halcyra_splash_bare.bmp");
  // The minimum time not yet over: a press leaves it.
  SendMessageA(bare, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  CHECK(IsWindow(bare));
  DestroyWindow(bare);

  CHECK(text_shot.w == 520 && text_shot.h == 317 && bare_shot.w == 520 && bare_shot.h == 317);
  if (text_shot.w == 520 && text_shot.h == 317 && bare_shot.w == 520 && bare_shot.h == 317) {
    int inside = 0, outside = 0;
    for (int y = 0; y < 317; ++y)
      for (int x = 0; x < 520; ++x)
        if (text_shot.at(x, y) != bare_shot.at(x, y))
          ++(x >= 40 && x < 450 && y >= 200 && y < 250 ? inside : outside);
    CHECK(inside > 50);
    CHECK(outside == 0);
    if (wtest::failures)
      dprintf(report_fd, "splash text pixels: %d inside, %d outside\n", inside, outside);
  }

  // A press, a key and the loss of focus close it at once with no minimum
  // time.
  for (UINT message : {static_cast<UINT>(WM_LBUTTONDOWN), static_cast<UINT>(WM_CHAR),
                       static_cast<UINT>(WM_KILLFOCUS)}) {
    HWND h = ed_splash(0, 1, 0, "");
    Sleep(5);
    SendMessageA(h, message, message == WM_CHAR ? 'x' : MK_LBUTTON, 0);
    CHECK(h && !IsWindow(h));
  }
  // The timer closes it.
  HWND timed = ed_splash(200, 0, 0, "");
  CHECK(timed && IsWindow(timed));
  wtest_pump_idle(400);
  CHECK(!IsWindow(timed));

  // No picture: the prompt, and no window.
  ed_help = EdHelp{};
  auto *missing = new CSplashWnd(nullptr, 9999, 0, 1, 0, "", 0, 0, 0, 0, 0);
  CHECK(missing->m_hWnd == nullptr);
  CHECK(ed_help.prompts == std::vector<UINT>{IDS_HC_SPLASH_NO_BITMAP});
  delete missing;
  CSplashWnd::Show(nullptr, 9999, 0, 1, 0, "", 0, 0, 0, 0, 0);
  CHECK(ed_help.prompts.size() == 2);
}

// The new-study dialog: the numbered proposal under the studies directory,
// the kind from the list, a refused directory keeping the dialog open, a
// number consumed by Cancel. Study properties: the study's texts shown,
// edited on OK, kept on Cancel; without a study message 169.
HCAppSettings *ed_settings_obj = nullptr;
int ed_validate_answer = 0;
std::vector<std::string> ed_validated;

HCAppSettings *ed_settings() { return ed_settings_obj; }
int ed_validate(const CString &dir, int create) {
  ed_validated.push_back(std::string(dir.GetString()) + (create ? " +" : " -"));
  return ed_validate_answer;
}

void ed_study_dialog_checks() {
  HCAppSettings settings;
  settings.setSetting("StudiesDirectory", "c:\\no-such-dir-for-tests");
  settings.setIntSetting("StudyNumber", 5L);
  ed_settings_obj = &settings;
  HcDialogServices services;
  services.settings = ed_settings;
  services.validate = ed_validate;
  HcSetDialogServices(services);

  std::string shown;
  int items = 0, still_open = 0;
  ed_drive = [&](HWND h) {
    shown = ed_text(h, IDC_HC_STUDY_DIR);
    HWND list = GetDlgItem(h, IDC_HC_ASSISTANT_LIST);
    items = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    ed_validate_answer = 0;
    SendMessageA(h, WM_COMMAND, IDOK, 0);
    still_open = IsWindow(h) && IsWindowVisible(h);
    ed_validate_answer = 1;
    SendMessageA(h, WM_COMMAND, IDOK, 0);
  };
  CNewStudyDlg dlg(nullptr);
  CHECK(dlg.DoModal() == IDOK);
  CHECK(shown == "c:\\no-such-dir-for-tests\\Stdy_006");
  CHECK(items == 2);
  CHECK(still_open);
  CHECK(dlg.m_nAssistantKind == 2);
  CHECK(std::string(dlg.m_strStudyDir.GetString()) == shown);
  CHECK(ed_validated == std::vector<std::string>(2, shown + " +"));
  CHECK(settings.getIntSetting("StudyNumber", 0L) == 6);

  ed_drive = [&](HWND h) { SendMessageA(h, WM_COMMAND, IDCANCEL, 0); };
  CNewStudyDlg cancelled(nullptr);
  CHECK(cancelled.DoModal() == IDCANCEL);
  CHECK(cancelled.m_nAssistantKind == 1);
  CHECK(settings.getIntSetting("StudyNumber", 0L) == 7);
  HcSetDialogServices(HcDialogServices{});
  ed_settings_obj = nullptr;

  HCStudyManager study;
  study.setTitle("Old title");
  study.setDescription("Old description");
  study.setPath("c:\\studies\\Stdy_001");
  std::string name, dir, description;
  // Reads the fields, types an empty name and two lines, presses button.
  auto edit_and_press = [&](WPARAM button) {
    ed_drive = [&, button](HWND h) {
      name = ed_text(h, IDC_HC_STUDY_NAME);
      dir = ed_text(h, IDC_HC_STUDY_DIR);
      description = ed_text(h, IDC_HC_STUDY_DESCRIPTION);
      SetDlgItemTextA(h, IDC_HC_STUDY_NAME, "");
      SetDlgItemTextA(h, IDC_HC_STUDY_DESCRIPTION, "Line one\r\nLine two");
      SendMessageA(h, WM_COMMAND, button, 0);
    };
  };
  edit_and_press(IDCANCEL);
  CStudyPropertiesDlg cancel_props(nullptr);
  cancel_props.m_pStudy = &study;
  CHECK(cancel_props.DoModal() == IDCANCEL);
  CHECK(name == "Old title");
  CHECK(description == "Old description");
  CHECK(dir == std::string(study.getPath().data()));
  CHECK(std::string(study.getTitle().data()) == "Old title");

  edit_and_press(IDOK);
  CStudyPropertiesDlg props(nullptr);
  props.m_pStudy = &study;
  CHECK(props.DoModal() == IDOK);
  CHECK(std::string(study.getTitle().data()).empty());
  CHECK(std::string(study.getDescription().data()) == "Line one\r\nLine two");

  ed_help = EdHelp{};
  ed_drive = [&](HWND h) {
    SendMessageA(h, WM_COMMAND, IDOK, 0);
    still_open = IsWindow(h);
    SendMessageA(h, WM_COMMAND, IDCANCEL, 0);
  };
  CStudyPropertiesDlg none(nullptr);
  CHECK(none.DoModal() == IDCANCEL);
  CHECK(still_open);
  CHECK(ed_help.prompts == std::vector<UINT>(2, IDS_HC_NO_ACTIVE_STUDY));
}

// The confirmation: the check box stores "DontAskToApply" in the settings
// file at once, also when the dialog is then cancelled; at 1 the dialog
// closes with OK before it is shown; without settings the box is disabled.
void ed_confirm_checks() {
  char tmpl[] = "/tmp/hcconfirm.XXXXXX";
  CHECK(mkdtemp(tmpl) != nullptr);
  std::string file = std::string(tmpl) + "/halcyra.app";
  HCAppSettings *settings = HCAppSettings::create(file.c_str());
  CHECK(settings != nullptr);
  if (!settings)
    return;
  ed_settings_obj = settings;
  HcDialogServices services;
  services.settings = ed_settings;
  HcSetDialogServices(services);

  int opened = 0, enabled = 0;
  ed_drive = [&](HWND h) {
    ++opened;
    HWND box = GetDlgItem(h, IDC_HC_DONT_ASK);
    enabled = IsWindowEnabled(box);
    CheckDlgButton(h, IDC_HC_DONT_ASK, BST_CHECKED);
    SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_HC_DONT_ASK, BN_CLICKED), reinterpret_cast<LPARAM>(box));
    SendMessageA(h, WM_COMMAND, IDCANCEL, 0);
  };
  CConfirmDlg ask(nullptr);
  CHECK(ask.DoModal() == IDCANCEL);
  CHECK(opened == 1 && enabled);
  CHECK(settings->getIntSetting("DontAskToApply", 0) == 1);
  std::ifstream stored(file);
  std::string text((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
  CHECK(text.find("DontAskToApply") != std::string::npos);

  opened = 0;
  CConfirmDlg silent(nullptr);
  CHECK(silent.DoModal() == IDOK);

  HcSetDialogServices(HcDialogServices{});
  ed_drive = [&](HWND h) {
    ++opened;
    enabled = IsWindowEnabled(GetDlgItem(h, IDC_HC_DONT_ASK));
    SendMessageA(h, WM_COMMAND, IDOK, 0);
  };
  opened = 0;
  CConfirmDlg bare(nullptr);
  CHECK(bare.DoModal() == IDOK);
  CHECK(opened == 1 && !enabled);
  ed_settings_obj = nullptr;
  HCAppSettings::destroy(settings);
  std::remove(file.c_str());
  rmdir(tmpl);
}

// The directory chooser on the system's dialog: its caption, the file
// controls hidden, a name with a character no path
// may hold refused with its message, a checked directory accepted.
void ed_chooser_checks() {
  HcDialogServices services;
  services.validate = ed_validate;
  HcSetDialogServices(services);
  ed_validated.clear();
  ed_help = EdHelp{};
  ed_drive_files = true;
  std::string built, caption;
  int file_list_hidden = 0, still_open = 0;
  ed_drive = [&](HWND h) {
    built = ed_text(h, IDC_HC_DIR_NAME);
    char buf[100] = "";
    GetWindowTextA(h, buf, sizeof buf);
    caption = buf;
    file_list_hidden = !IsWindowVisible(GetDlgItem(h, 1120));
    SetDlgItemTextA(h, IDC_HC_DIR_NAME, "c:\\bad*name");
    SendMessageA(h, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(h, IDOK)));
    still_open = IsWindow(h);
    SetDlgItemTextA(h, IDC_HC_DIR_NAME, "c:\\good");
    ed_validate_answer = 1;
    PostMessageA(h, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(h, IDOK)));
  };
  CChooseDir chooser(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, nullptr);
  chooser.m_ofn.lpstrInitialDir = "c:\\windows\\";
  INT_PTR result = chooser.DoModal();
  ed_drive_files = false;
  CHECK(result == IDOK);
  CHECK(caption == "Choose Directory");
  CHECK(file_list_hidden);
  // The box shows the start folder as the directory list gives it.
  CHECK(strcasecmp(built.c_str(), "c:\\windows") == 0);
  CHECK(still_open);
  CHECK(ed_help.prompts.size() == 1);
  CHECK(std::string(chooser.m_strChosenPath.GetString()) == "c:\\good");
  CHECK(ed_validated == std::vector<std::string>{"c:\\good -"});
  if (wtest::failures)
    dprintf(report_fd, "chooser: result %d, caption \"%s\", built \"%s\", %zu prompt(s)\n", static_cast<int>(result),
            caption.c_str(), built.c_str(), ed_help.prompts.size());

  // OK at once, nothing clicked or typed: the start folder is taken.
  ed_validated.clear();
  ed_help = EdHelp{};
  ed_drive_files = true;
  ed_drive = [&](HWND h) { PostMessageA(h, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(h, IDOK))); };
  CChooseDir untouched(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, nullptr);
  untouched.m_ofn.lpstrInitialDir = "c:\\windows\\";
  result = untouched.DoModal();
  ed_drive_files = false;
  const std::string taken = untouched.m_strChosenPath.GetString();
  CHECK(result == IDOK);
  CHECK(strcasecmp(taken.c_str(), "c:\\windows") == 0);
  CHECK(ed_help.prompts.empty());
  if (wtest::failures)
    dprintf(report_fd, "chooser at once: result %d, taken \"%s\", %zu prompt(s)\n", static_cast<int>(result),
            taken.c_str(), ed_help.prompts.size());
  HcSetDialogServices(HcDialogServices{});
}

} // namespace

// The automatic clustering parameters through the step services: the
// values shown as filled, iterations and clusters outside 1..20 and
// 2..500 refused with a message while the dialog stays, the values taken
// back on OK, and left as they were on Cancel.
void ed_clustering_params_checks() {
  hc_InstallStepServices();
  const HcStepServices &s = hc_StepServices();
  CHECK(s.params_dialog != nullptr);
  if (!s.params_dialog)
    return;
  ed_help = EdHelp{};
  std::string iterations, clusters, caption;
  int models = -1, files = -1, refused = 0;
  ed_drive = [&](HWND h) {
    char buf[100] = "";
    GetWindowTextA(h, buf, sizeof buf);
    caption = buf;
    iterations = ed_text(h, IDC_HC_CP_ITERATIONS);
    clusters = ed_text(h, IDC_HC_CP_CLUSTERS);
    models = IsDlgButtonChecked(h, IDC_HC_CP_KEEP_MODELS);
    files = IsDlgButtonChecked(h, IDC_HC_CP_KEEP_FILES);
    struct Bad {
      const char *iterations, *clusters;
    } bad[] = {{"21", "5"}, {"0", "5"}, {"4", "1"}, {"4", "501"}};
    for (const Bad &b : bad) {
      size_t before = ed_help.prompts.size();
      SetDlgItemTextA(h, IDC_HC_CP_ITERATIONS, b.iterations);
      SetDlgItemTextA(h, IDC_HC_CP_CLUSTERS, b.clusters);
      SendMessageA(h, WM_COMMAND, IDOK, 0);
      refused += ed_help.prompts.size() == before + 1 ? 1 : 0;
    }
    SetDlgItemTextA(h, IDC_HC_CP_ITERATIONS, "20");
    SetDlgItemTextA(h, IDC_HC_CP_CLUSTERS, "500");
    CheckDlgButton(h, IDC_HC_CP_KEEP_MODELS, BST_UNCHECKED);
    CheckDlgButton(h, IDC_HC_CP_KEEP_FILES, BST_CHECKED);
    SendMessageA(h, WM_COMMAND, IDOK, 0);
  };
  HcClusteringParams p{1, 0, 3, 5};
  CHECK(s.params_dialog(s.context, &p) == IDOK);
  CHECK(caption == "Automatic Clustering Parameters");
  CHECK(iterations == "3" && clusters == "5");
  CHECK(models == BST_CHECKED && files == BST_UNCHECKED);
  CHECK(refused == 4);
  CHECK(p.iterations == 20 && p.clusters == 500 && p.keep_models == 0 && p.keep_files == 1);

  ed_drive = [&](HWND h) {
    SetDlgItemTextA(h, IDC_HC_CP_ITERATIONS, "7");
    SendMessageA(h, WM_COMMAND, IDCANCEL, 0);
  };
  HcClusteringParams kept{1, 1, 2, 9};
  CHECK(s.params_dialog(s.context, &kept) == IDCANCEL);
  CHECK(kept.iterations == 2 && kept.clusters == 9 && kept.keep_models == 1 && kept.keep_files == 1);
  ed_drive = nullptr;

  // A message with its field name in place of "%1".
  ed_help = EdHelp{};
  s.message_arg(s.context, IDS_HC_OUTPUT_FIELD_SET, "Class");
  CHECK(ed_help.prompt_texts.size() == 1);
  CHECK(!ed_help.prompt_texts.empty() && ed_help.prompt_texts[0].rfind("Field Class has been designated", 0) == 0);

  // The chain shrinks the active diagram down to -2, one level a step.
  {
    HcDiagram diagram;
    diagram.m_nZoom = 2;
    CClusteringAssistant clustering;
    clustering.ShrinkDiagram();
    CHECK(diagram.m_nZoom == -2);
    clustering.ShrinkDiagram();
    CHECK(diagram.m_nZoom == -2);
  }
  hc_SetStepServices(nullptr);
}

#include "wtest_report_checks.h"

namespace {

class HcDialogsTestApp : public CWinApp {
public:
  HcDialogsTestApp() : CWinApp("Error dialog checks") {}
  BOOL InitInstance() override {
    AfSetModalHook(ed_hook, nullptr);
    ed_error_checks();
    ed_long_message_checks();
    ed_welcome_about_checks();
    ed_print_checks();
    ed_chart_print_checks();
    ed_help_checks();
    ed_splash_checks();
    ed_study_dialog_checks();
    ed_confirm_checks();
    ed_chooser_checks();
    ed_clustering_params_checks();
    rc::rc_report_checks();
    AfSetModalHook(nullptr, nullptr);
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_dialogs", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

HcDialogsTestApp dialogs_app;

} // namespace
