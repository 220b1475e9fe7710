// The data-flow diagram of the workbench program driven by a script as the
// user would meet it. The study is made beforehand with the class library: a
// table "Customers" with two samples read from a delimited file, a model
// "Churn Model", a discovery task over sample 0 (run, so Done) and an
// evaluation task over sample 1 (not run), and a model "Holdout Model"
// without tasks (the first start places its icon itself); the document
// archive with a table, a model and a table icon whose table is missing is
// written by hand. Checks: a screenshot with yellow inside the model, cyan inside the
// table, the evaluation link's shaft solid blue and the discovery link's
// hatched red; a right press on the table shows the "Table Popup" and the
// Action menu then holds its items;
// where the evaluation band crosses the model a left press selects the
// model and a right press the task; Task Delete takes the evaluation link
// away; a right press on empty space shows the "Root Popup"; Move and two
// presses inside the tracker move the table, a click outside ends
// tracking; the missing table's error is shown once over several repaints;
// Save and Load Fields Definition give back the fields; Table Delete
// removes the task left on the table before the table; printing to "FILE:"
// gives one page with the caption; the preview opens. A second start,
// with the model "Holdout Model" between the table and "Churn Model" so
// that the discovery link passes through its name: the name is whole (no
// link colour within its letters), the link shows on either side of the
// name and the evaluation link across the icon's body and band across
// "Churn Model" stay.
#include "appframe.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"
#include "../../../scratch_dir.h"

#include "hcassistant.h"
#include "hcascii.h"
#include "hcdiscovery.h"
#include "hcevaluate.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "../../../support/files.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

// The folder the test works in: a scratch folder diagram_checks makes and
// removes. The screenshots are kept in DIAGRAM_ART, overwritten at each run.
std::string diagram_dir;
#define DIAGRAM_STUDY (diagram_dir + "/study/")
#define DIAGRAM_ART TEST_ARTEFACT_DIR "/halcyra_diagram"

// ---- the study ----------------------------------------------------------------------------------

struct DiagramStudy {
  long table = -1, model = -1, discovery = -1, evaluation = -1, holdout = -1;
};

// Rows of the table: the class follows the rule, a noise field does not.
std::string diagram_rows() {
  std::string text = "rule,noise,class\r\n";
  for (int i = 0; i < 120; ++i) {
    int rule = (i * 7) % 3;
    text += "r" + std::to_string(rule) + ",n" + std::to_string(i % 2) + ",c" + std::to_string(rule) + "\r\n";
  }
  return text;
}

// A task of the study on the model over the samples of the mask.
HCJob *diagram_task(HCStudyManager &study, HCJob *job, const char *name, HCModel *model, HCLogicalDataSource *lds,
                    unsigned short samples) {
  long id = -1;
  study.addJob(job, id);
  job->setName(name);
  job->setModel(model);
  HCOutputMask mask;
  mask.mask = samples;
  job->setInputLDS(lds, mask);
  return job;
}

bool diagram_make_study(DiagramStudy *out) {
  if (mkdir(DIAGRAM_STUDY.c_str(), 0700) != 0 || mkdir((diagram_dir + "/app").c_str(), 0700) != 0)
    return false;
  std::ofstream(DIAGRAM_STUDY + "customers.csv", std::ios::binary) << diagram_rows();
  HCAppSettings settings;
  HCStudyManager study;
  if (study.setPath(DIAGRAM_STUDY.c_str()) != 0)
    return false;
  study.setDefaultSettings(&settings);
  HCTopic *topic = study.getTopic();
  long rule = -1, noise = -1, cls = -1;
  topic->generateStringField(rule, "rule", 1, HC_VIEW_SOURCE);
  topic->generateStringField(noise, "noise", 1, HC_VIEW_SOURCE);
  topic->generateStringField(cls, "class", 1, HC_VIEW_SOURCE);
  topic->setFieldUsage(cls, HCUsageOutput);

  HCLogicalDataSource *lds = study.getLDS("Customers", 1);
  HCSampleArray samples;
  samples.setAt(0, 0.5);
  samples.add(0.5);
  lds->setOutputs(samples);
  if (lds->createOfType(HCDsr::Ascii) != 0)
    return false;
  auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
  ascii->setPath(DIAGRAM_STUDY.c_str());
  ascii->setFileName("customers.csv");
  ascii->setSeparator(",");
  ascii->setSkipFirstLine(1);
  HCINT32Array map;
  for (long id : {rule, noise, cls})
    map.insert(static_cast<INT32>(id));
  lds->setMapping(map);

  HCModel *model = study.getModel("Churn Model", 1);
  // A model without tasks: its icon is where the second start's links pass.
  out->holdout = study.getModel("Holdout Model", 1)->getId();
  HCJob *discovery = diagram_task(study, HCDiscoveryJob::create(), "Discover churn", model, lds, 1);
  HCJob *evaluation = diagram_task(study, HCJobEvaluate::create(), "Evaluate churn", model, lds, 2);
  long ran = discovery->run();
  if (ran != 0)
    dprintf(report_fd, "discovery run: %ld\n", ran);
  out->table = lds->getId();
  out->model = model->getId();
  out->discovery = discovery->getId();
  out->evaluation = evaluation->getId();
  long saved = study.save();
  study.deleteObjects();
  return ran == 0 && saved == 0 && discovery->getStatus() == JobDone;
}

// ---- the document archive, by hand ------------------------------------------------------------

void diagram_put16(std::string &b, uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}
void diagram_put32(std::string &b, int32_t v) {
  for (int i = 0; i < 4; ++i)
    b += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}
void diagram_class(std::string &b, const char *name) {
  diagram_put16(b, 0xFFFF);
  diagram_put16(b, 0);
  diagram_put16(b, static_cast<uint16_t>(std::strlen(name)));
  b += name;
}
void diagram_module(std::string &b, int l, int t, int r, int bottom, int number, long id) {
  for (int v : {l, t, r, bottom, number})
    diagram_put32(b, v);
  diagram_put32(b, static_cast<int32_t>(id));
}

// A module icon of a hand-written archive.
struct DiagramIcon {
  const char *cls;
  int left, top, right, bottom;
  long id;
};

// The icons (numbered from 100, each class written in full the first time
// and by its index after), both tasks, zoom 0 and no assistant state.
std::string diagram_archive(const DiagramStudy &s, std::initializer_list<DiagramIcon> icons) {
  std::string b;
  std::vector<std::string> classes;
  diagram_put16(b, static_cast<uint16_t>(icons.size()));
  int number = 100;
  for (const DiagramIcon &icon : icons) {
    size_t at = 0;
    while (at < classes.size() && classes[at] != icon.cls)
      ++at;
    if (at < classes.size()) {
      diagram_put16(b, static_cast<uint16_t>(0x8001 + at));
    } else {
      diagram_class(b, icon.cls);
      classes.push_back(icon.cls);
    }
    diagram_module(b, icon.left, icon.top, icon.right, icon.bottom, number++, icon.id);
  }
  diagram_put16(b, 2);
  diagram_class(b, "CGUITask");
  diagram_put32(b, static_cast<int32_t>(s.discovery));
  diagram_put16(b, static_cast<uint16_t>(0x8001 + classes.size()));
  diagram_put32(b, static_cast<int32_t>(s.evaluation));
  diagram_put32(b, 0);
  diagram_put32(b, 0);
  return b;
}

// The table at cell (0, 0), the model at (0, 1), a table icon of a missing
// table at cell (4, 0).
std::string diagram_first_archive(const DiagramStudy &s) {
  return diagram_archive(s, {{"CGUITable", 45, 45, 145, 95, s.table},
                             {"CGUIModel", 195, 60, 295, 180, s.model},
                             {"CGUITable", 45, 445, 145, 495, 0x4FFFF}});
}

// The second start's diagram: the table at (45, 55), "Holdout Model" at
// cell (0, 1), "Churn Model" at cell (0, 3). The table's outputs are at y
// 71 and 87, so the discovery link runs at y 69..73 from the table to x
// 320, through the first line of "Holdout Model"'s name (from y 65), and
// the evaluation link at y 85..89 across its body.
std::string diagram_crossed_archive(const DiagramStudy &s) {
  return diagram_archive(s, {{"CGUITable", 45, 55, 145, 105, s.table},
                             {"CGUIModel", 195, 60, 295, 180, s.holdout},
                             {"CGUIModel", 495, 60, 595, 180, s.model}});
}

// ---- screenshots ---------------------------------------------------------------------------------

// A screenshot's pixels, top row first.
struct DiagramShot {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb; // 0xRRGGBB
  int dx = 0, dy = 0;        // where diagram point (0, 0) lies
  bool ok() const { return w > 0 && h > 0; }
  uint32_t at(int x, int y) const {
    x += dx;
    y += dy;
    if (x < 0 || y < 0 || x >= w || y >= h)
      return 0xFFFFFFFFu;
    return rgb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
  }
};

DiagramShot diagram_shot(const std::string &path) {
  DiagramShot s;
  std::string b = test_support::file_bytes(path);
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
    return s;
  int32_t off, w, h;
  uint16_t bpp;
  std::memcpy(&off, b.data() + 10, 4);
  std::memcpy(&w, b.data() + 18, 4);
  std::memcpy(&h, b.data() + 22, 4);
  std::memcpy(&bpp, b.data() + 28, 2);
  bool bottom_up = h > 0;
  h = h < 0 ? -h : h;
  if ((bpp != 24 && bpp != 32) || w <= 0 || h <= 0)
    return s;
  size_t row = ((static_cast<size_t>(w) * bpp / 8) + 3) & ~static_cast<size_t>(3);
  if (static_cast<size_t>(off) + row * static_cast<size_t>(h) > b.size())
    return s;
  s.w = w;
  s.h = h;
  s.rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const unsigned char *p =
        reinterpret_cast<const unsigned char *>(b.data()) + off + row * static_cast<size_t>(bottom_up ? h - 1 - y : y);
    for (int x = 0; x < w; ++x) {
      const unsigned char *q = p + static_cast<size_t>(x) * (bpp / 8);
      s.rgb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[0];
    }
  }
  return s;
}

// Finds the model's yellow inside (its left edge is at diagram x 195, top
// at 60, with a pen of one unit): the first rows with a long yellow run.
bool diagram_locate(DiagramShot &s) {
  for (int y = 0; y < s.h; ++y) {
    int run = 0;
    for (int x = 0; x < s.w; ++x) {
      run = s.rgb[static_cast<size_t>(y) * static_cast<size_t>(s.w) + static_cast<size_t>(x)] == 0xFFFF00 ? run + 1 : 0;
      if (run == 60) {
        s.dx = x - 59 - 196;
        s.dy = y - 61;
        return true;
      }
    }
  }
  return false;
}

// How many of the pixels of a diagram rectangle have the colour.
int diagram_count(const DiagramShot &s, int l, int t, int r, int b, uint32_t colour) {
  int n = 0;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x)
      n += s.at(x, y) == colour ? 1 : 0;
  return n;
}

size_t diagram_occurrences(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

#define D(name) (diagram_dir + "/" name)
#define SHOT(name) DIAGRAM_ART "/" name

// The script step that leaves the next popup menu without a choice; a popup
// is known by the command id of its first item.
std::string diagram_popup_dismissed(unsigned first_item) { return "answer " + std::to_string(first_item) + " 0\n"; }

// Runs the program on the study's archive with the script; its exit code
// as printed.
std::string diagram_run(const char *script, const char *log) {
  std::string command = "cd " + diagram_dir + " && HALCYRA_PROFILE=" + D("win.ini") + " APPFRAME_SCRIPT=" +
                        diagram_dir + "/" + script + " timeout 90 " HALCYRA_EXE " '" +
                        test_support::dos_path(DIAGRAM_STUDY + "StudyDoc.hcs") + "' >" + diagram_dir + "/" + log + " 2>&1; echo $?";
  return wtest_command_output(command);
}

// The second start: a link passing through another icon's name.
void diagram_crossed_checks(const DiagramStudy &study) {
  std::ofstream(DIAGRAM_STUDY + "StudyDoc.hcs", std::ios::binary | std::ios::trunc) << diagram_crossed_archive(study);
  std::ofstream(D("crossed.txt")) << "waitfor 30000 Halcyra - [\n"
                                     "screenshot " SHOT("crossed.bmp") "\n"
                                     "answer * 7\n"
                                     "close\n"
                                     "wait 5000\n";
  std::string code = diagram_run("crossed.txt", "crossed.log");
  CHECK(std::atoi(code.c_str()) == 0);
  std::string log = test_support::file_bytes(D("crossed.log"));
  CHECK(log.find("script:") == std::string::npos);
  DiagramShot shot = diagram_shot(SHOT("crossed.bmp"));
  CHECK(shot.ok() && diagram_locate(shot));
  // The middle of the name's first line, where the link passes: no link
  // colour between the letters, and letters there.
  const int red_in_name = diagram_count(shot, 235, 69, 255, 74, 0xFF0000);
  const int ink_in_name = diagram_count(shot, 235, 65, 255, 78, 0x000000);
  CHECK(red_in_name == 0);
  CHECK(ink_in_name > 0);
  // The link on either side of the name, the evaluation link across the
  // icon's body beside its name, the band across "Churn Model".
  CHECK(diagram_count(shot, 150, 69, 190, 74, 0xFF0000) > 0);
  CHECK(diagram_count(shot, 300, 69, 316, 74, 0xFF0000) > 0);
  CHECK(shot.at(197, 87) == 0x0000FF);
  CHECK(shot.at(545, 120) == 0x0000FF);
  CHECK(shot.at(545, 150) == 0xFFFF00);
  dprintf(report_fd, "screenshot: %s (%d link pixels and %d ink pixels in the crossed name)\n", SHOT("crossed.bmp"),
          red_in_name, ink_in_name);
  if (wtest::failures)
    dprintf(report_fd, "second start: exit %s\nlog:\n%s\n", code.c_str(), log.c_str());
}

int diagram_checks() {
  ScratchDir scratch("halcyra_diagram.");
  CHECK(scratch.ok());
  CHECK(wtest_artefact_folder("halcyra_diagram"));
  if (!scratch.ok())
    return wtest::failures;
  diagram_dir = scratch.path();
  // A screenshot left by an earlier run must not stand in for this run's.
  for (const char *shot : {"diagram", "left", "task_deleted", "moved", "deleted", "crossed"})
    std::remove((std::string(DIAGRAM_ART "/") + shot + ".bmp").c_str());
  DiagramStudy study;
  bool made = diagram_make_study(&study);
  CHECK(made);
  if (!made)
    return wtest::failures;
  std::ofstream(DIAGRAM_STUDY + "StudyDoc.hcs", std::ios::binary) << diagram_first_archive(study);
  std::ofstream(D("win.ini")) << "[Halcyra]\nHC Directory=" << test_support::dos_path(D("app")) << "\n";
  std::ofstream(D("app/halcyra.app"), std::ios::binary) << "Name\tValue\r\nWelcomeAtStartup\t0\r\n";
  const std::string fields = test_support::dos_path(D("fields.fld"));
  const std::string ps = test_support::dos_path(D("diagram.ps"));
  std::string script =
      // The missing table's error comes with the first paint, once.
      "wait 1500\n"
      "dump " + D("error.txt") + "\n"
      "click 1\n"
      "wait 300\n"
      "screenshot " SHOT("diagram.bmp") "\n"
      // A right press on the table: its popup, then the Action menu.
      + diagram_popup_dismissed(ID_HC_TABLE_PROPERTIES) +
      "mouse rdown 95 70\n"
      "wait 200\n"
      "menu " + D("table_action.txt") + "\n"
      // Where the evaluation band crosses the model: left selects the
      // model, right the task.
      "mouse ldown 245 120\n"
      "mouse lup 245 120\n"
      "wait 300\n"
      "screenshot " SHOT("left.bmp") "\n"
      + diagram_popup_dismissed(ID_HC_TASK_PROPERTIES) +
      "mouse rdown 245 120\n"
      "wait 200\n"
      "menu " + D("task_action.txt") + "\n"
      // Task Properties on the selected task: the Tasks dialog (its fill
      // first tells that the evaluation task has no result file).
      + wtest_command(ID_HC_TASK_PROPERTIES) +
      "wait 500\n"
      "click 1\n"
      "wait 500\n"
      "dump " + D("task_props.txt") + "\n"
      "click 2\n"
      "wait 300\n"
      // Task Delete on the evaluation link; a right press on empty space
      // shows the "Root Popup".
      "mouse ldown 157 77\n"
      "mouse lup 157 77\n"
      + wtest_command(ID_HC_TASK_DELETE) +
      "wait 300\n"
      "screenshot " SHOT("task_deleted.bmp") "\n"
      + diagram_popup_dismissed(ID_HC_ADD_TABLE) +
      "mouse rdown 600 300\n"
      "wait 200\n"
      // The fields definition saved and loaded again.
      "answer * 1 file=" + fields + "\n"
      + wtest_command(ID_HC_SAVE_FIELDS_DEF) +
      "wait 300\n"
      "answer * 1 file=" + fields + "\n"
      + wtest_command(ID_HC_LOAD_FIELDS_DEF) +
      "wait 300\n"
      "dump " + D("loaded.txt") + "\n"
      // Move, two presses inside the tracker, a click outside.
      "mouse ldown 95 70\n"
      "mouse lup 95 70\n"
      + wtest_command(ID_HC_MODULE_MOVE) +
      "wait 200\n"
      "mouse ldown 95 70\n"
      "mouse drag 95 170\n"
      "mouse lup 95 220\n"
      "wait 200\n"
      "mouse ldown 95 220\n"
      "mouse drag 95 230\n"
      "mouse lup 95 240\n"
      "wait 200\n"
      "mouse ldown 600 300\n"
      "mouse lup 600 300\n"
      "wait 300\n"
      "screenshot " SHOT("moved.bmp") "\n"
      // Table Delete with the discovery task still on the table.
      "mouse ldown 95 240\n"
      "mouse lup 95 240\n"
      + wtest_command(ID_HC_OBJECT_DELETE) +
      "wait 300\n"
      "screenshot " SHOT("deleted.bmp") "\n"
      // Printed to the file port; then the preview.
      "answer * 1\n"
      "answer * 1 file=" + ps + "\n"
      + wtest_command(ID_FILE_PRINT) +
      "wait 1500\n"
      + wtest_command(ID_FILE_PRINT_PREVIEW) +
      "wait 800\n"
      "menu " + D("preview_action.txt") + "\n"
      "dump " + D("end.txt") + "\n"
      "answered\n"
      // Closing asks to save the changed diagram (No); the script must still
      // run to answer.
      "answer * 7\n"
      "close\n"
      "wait 5000\n";
  std::ofstream(D("script.txt")) << script;
  std::string code = diagram_run("script.txt", "run.log");
  CHECK(std::atoi(code.c_str()) == 0);
  std::string log = test_support::file_bytes(D("run.log"));
  CHECK(log.find("script:") == std::string::npos);

  // The missing table: its error dialog over the study window, once.
  std::string error = test_support::file_bytes(D("error.txt"));
  CHECK(error.find("Information about the data source (id:'327679') cannot be accessed.") != std::string::npos);
  std::string end = test_support::file_bytes(D("end.txt"));
  CHECK(end.find("window \"Halcyra - [") != std::string::npos);

  // The diagram: yellow model, cyan table, the evaluation link solid blue,
  // the discovery link (Done) hatched red.
  DiagramShot shot = diagram_shot(SHOT("diagram.bmp"));
  CHECK(shot.ok() && diagram_locate(shot));
  CHECK(shot.at(245, 150) == 0xFFFF00);
  CHECK(shot.at(95, 70) == 0x00FFFF);
  CHECK(shot.at(157, 77) == 0x0000FF);
  CHECK(shot.at(245, 120) == 0x0000FF); // the band across the model
  CHECK(shot.at(196, 100) == 0xFFFF00); // inside the model's thin frame
  int red = diagram_count(shot, 147, 60, 167, 63, 0xFF0000);
  CHECK(red > 0 && red < 60);
  dprintf(report_fd, "screenshot: %s (diagram at %d, %d; %d red of 60 on the discovery link)\n", SHOT("diagram.bmp"),
          shot.dx, shot.dy, red);

  // Right press on the table: "Table Popup" (answered), its items in the
  // Action menu.
  std::string table_action = test_support::file_bytes(D("table_action.txt"));
  for (const char *line : {"&Action\t32791\tTable Properties...\n", "&Action\t32786\tTable Delete\n",
                           "&Action\t32800\tTable View...\n", "&Action\t32805\tTable Mapping...\n",
                           "&Action\t32814\tTable Save Fields...\n", "&Action\t32783\tTable Icon Resize...\n"})
    CHECK(table_action.find(line) != std::string::npos);
  // Left on the crossing selects the model (its frame is thick), right the
  // task.
  DiagramShot left = diagram_shot(SHOT("left.bmp"));
  left.dx = shot.dx;
  left.dy = shot.dy;
  CHECK(left.ok() && left.at(196, 100) == 0x000000);
  std::string task_action = test_support::file_bytes(D("task_action.txt"));
  CHECK(task_action.find("&Action\t32789\tTask Properties...\n") != std::string::npos);
  CHECK(test_support::file_bytes(D("task_props.txt")).find("window \"Tasks\"") != std::string::npos);
  CHECK(task_action.find("&Action\t32788\tTask Delete\n") != std::string::npos);

  // Task Delete took the evaluation link away and left the discovery link.
  DiagramShot task_deleted = diagram_shot(SHOT("task_deleted.bmp"));
  task_deleted.dx = shot.dx;
  task_deleted.dy = shot.dy;
  CHECK(task_deleted.ok() && diagram_count(task_deleted, 146, 60, 300, 130, 0x0000FF) == 0);
  CHECK(diagram_count(task_deleted, 147, 60, 167, 63, 0xFF0000) == red);

  // The fields definition file names the fields; loading it shows nothing.
  std::string fld = test_support::file_bytes(D("fields.fld"));
  for (const char *field : {"rule", "noise", "class"})
    CHECK(fld.find(field) != std::string::npos);
  CHECK(test_support::file_bytes(D("loaded.txt")).find("window \"Halcyra - [") != std::string::npos);

  // Moved by 150 and then by 20 units down.
  DiagramShot moved = diagram_shot(SHOT("moved.bmp"));
  moved.dx = shot.dx;
  moved.dy = shot.dy;
  CHECK(moved.ok() && moved.at(95, 240) == 0x00FFFF);
  CHECK(moved.at(95, 70) != 0x00FFFF);

  // Table Delete: the table and the discovery link are gone, the model
  // stays.
  DiagramShot deleted = diagram_shot(SHOT("deleted.bmp"));
  deleted.dx = shot.dx;
  deleted.dy = shot.dy;
  CHECK(deleted.ok() && diagram_count(deleted, 45, 215, 145, 265, 0x00FFFF) == 0);
  CHECK(deleted.at(245, 150) == 0xFFFF00);
  CHECK(diagram_count(deleted, 150, 200, 300, 300, 0x0000FF) == 0);
  CHECK(diagram_count(deleted, 190, 110, 300, 130, 0x0000FF) == 0);

  // One printed page with the caption; the preview made the Action menu
  // "Unavailable".
  std::string ps_unix = D("diagram.ps");
  std::string boxes = wtest_command_output("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + ps_unix + "' 2>&1");
  CHECK(diagram_occurrences(boxes, "%%HiResBoundingBox:") == 1);
  std::string text = wtest_printed_text(ps_unix);
  CHECK(text.find("Halcyra Data Flow Diagram") != std::string::npos);
  CHECK(text.find("Study:") != std::string::npos);
  CHECK(test_support::file_bytes(D("preview_action.txt")).find("&Action\t32823\tUnavailable") != std::string::npos);

  diagram_crossed_checks(study);

  if (wtest::failures)
    dprintf(report_fd,
            "exit %s\nerror dump:\n%s\nend dump:\n%s\ntable action:\n%s\ntask action:\n%s\npreview action:\n%s\n"
            "printed text:\n%s\nlog:\n%s\n",
            code.c_str(), error.c_str(), end.c_str(), table_action.c_str(), task_action.c_str(),
            test_support::file_bytes(D("preview_action.txt")).c_str(), text.c_str(), log.c_str());
  CHECK(scratch.Remove());
  return wtest::failures;
}

// The checks run in place of the start-up; the exit code says how they went.
class DiagramTestApp : public CWinApp {
public:
  int failures = 0;
  DiagramTestApp() : CWinApp("Diagram checks") {}
  BOOL InitInstance() override {
    failures = diagram_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_diagram", failures);
    return failures ? 1 : 0;
  }
};

DiagramTestApp diagram_app;

} // namespace
