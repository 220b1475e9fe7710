// Texts of every script as the windows show them, print them and picture
// them, as a user meets them: a UTF-8 table whose cities are Chinese,
// Greek, Cyrillic, German and one with an emoji, whose sizes column's name
// ends in an emoji, and whose goal column `Ergebnis_ψ` holds Greek and
// Cyrillic classes (the Greek one with an emoji). The Classification
// Assistant walks the chain: the goal chosen from its combo box, Fields
// Properties, the Understanding View (its Output list, its chart put into
// the report as a picture), the Evaluation Results printed, Case Prediction
// with 北京 and then Αθήνα chosen from the value list the program filled.
//
// What is judged is what is drawn, not the strings handed over: the
// framework's record of every text drawn with the characters its font
// lacked (screen, pictures and printer), the glyphs each control's font
// has for the texts it holds, the printed pages as ghostscript reads them,
// and the report's picture decoded by giflib; for the emoji, the pixels of
// its cell wherever it is drawn (one glyph, not the two boxes of its two
// UTF-16 halves), in the windows' own drawing and in the system's static
// texts, list and combo boxes alike. Whatever fonts are installed, a text drawn as boxes fails;
// the emoji is checked when an outline face that has it is installed.
//
// Scratch files are made and removed with POSIX calls on paths inside the
// folder this test made; nothing is removed recursively.
#include "appframe.h"
#include "hcres.h"

#include "../../../gui/wtest_util.h"
#include "wtest_program.h"
#include "wtest_scratch.h"

#include "../../../support/files.h"

#include <gif_lib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

WtScratch ts_scratch;

std::string ts_path(const std::string &name) { return ts_scratch.dir + "/" + name; }

std::string ts_shot(const std::string &name) { return TEST_ARTEFACT_DIR "/textshown_" + name; }

int ts_run(const std::string &name, const std::string &script_text, int seconds) {
  const std::string script = ts_path(name + ".txt");
  if (!ts_scratch.Write(script, script_text))
    return -1;
  return wp_run(HALCYRA_EXE, ts_scratch.dir, ts_path("win.ini"), script, "", ts_path(name + ".log"), seconds);
}

// The goal column's name and classes, the cities (in UTF-8), and the class
// each city belongs to.
const char kTsGoal[] = "Ergebnis_\xCF\x88";
const char kTsYesWord[] = "\xCE\xBD\xCE\xB1\xCE\xB9"; // ναι
const char kTsYes[] = "\xCE\xBD\xCE\xB1\xCE\xB9 \xF0\x9F\x8F\xA0"; // ναι and an emoji
const char kTsNo[] = "\xD0\xBD\xD0\xB5\xD1\x82";   // нет
const char kTsBeijing[] = "\xE5\x8C\x97\xE4\xBA\xAC"; // 北京
const char kTsAthens[] = "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"; // Αθήνα
const char kTsMoscow[] = "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"; // Москва
const char kTsZurich[] = "Z\xC3\xBCrich";
const char kTsHouse[] = "Haus \xF0\x9F\x8F\xA0"; // an emoji, beyond the 16-bit plane
const char kTsSize[] = "Gr\xC3\xB6\xC3\x9F" "e_\xF0\x9F\x8F\xA0"; // Größe_ and the emoji
struct TsCity {
  const char *name;
  const char *kind;
};
const TsCity kTsCities[] = {
    {kTsBeijing, kTsYes}, {kTsAthens, kTsYes}, {kTsMoscow, kTsNo}, {kTsZurich, kTsNo}, {kTsHouse, kTsNo}};

// 100 rows; a second column of sizes that tells nothing of the class.
std::string ts_csv() {
  std::string csv = std::string("Ort,") + kTsSize + "," + kTsGoal + "\n";
  for (int i = 0; i < 100; ++i) {
    const TsCity &c = kTsCities[i % 5];
    csv += std::string(c.name) + "," + (i % 3 == 0 ? "klein" : "gro\xC3\x9F") + "," + c.kind + "\n";
  }
  return csv;
}

// One line of a record: "<n>\t<text>" (glyphs) or "<device>\t<n>\t<text>"
// (drawn).
struct TsShown {
  std::string device;
  int missing = 0;
  std::string text;
};

std::vector<TsShown> ts_read(const std::string &path, bool with_device) {
  std::vector<TsShown> out;
  for (const std::string &line : wp_lines(test_support::file_bytes(path))) {
    TsShown s;
    size_t at = 0;
    if (with_device) {
      at = line.find('\t');
      if (at == std::string::npos)
        continue;
      s.device = line.substr(0, at++);
    }
    const size_t tab = line.find('\t', at);
    if (tab == std::string::npos)
      continue;
    s.missing = std::atoi(line.substr(at, tab - at).c_str());
    s.text = line.substr(tab + 1);
    out.push_back(s);
  }
  return out;
}

// Whether a record holds text (a part of a line) shown whole: some line
// holds it, and every line that holds it lacks no glyph.
bool ts_shown_whole(const std::vector<TsShown> &record, const std::string &text, const std::string &device = "") {
  bool found = false;
  for (const TsShown &s : record)
    if (s.text.find(text) != std::string::npos && (device.empty() || s.device == device)) {
      found = true;
      if (s.missing != 0) {
        dprintf(report_fd, "drawn with %d boxes (%s): %s\n", s.missing, s.device.c_str(), s.text.c_str());
        return false;
      }
    }
  if (!found)
    dprintf(report_fd, "never drawn (%s): %s\n", device.c_str(), text.c_str());
  return found;
}

// The text ghostscript reads from a printed file, in UTF-8.
std::string ts_printed(const std::string &ps) {
  return wtest_normalise_space(wtest_command_output("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite "
                                                    "-sOutputFile=- '" + ps + "' 2>/dev/null"));
}

// The report's picture decoded by giflib: its size and how many of its
// pixels are not the background (the first pixel's colour).
bool ts_gif(const std::string &path, int *width, int *height, long *ink) {
  int error = 0;
  GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif)
    return false;
  bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
  if (ok) {
    const SavedImage &image = gif->SavedImages[0];
    *width = image.ImageDesc.Width;
    *height = image.ImageDesc.Height;
    const long n = static_cast<long>(*width) * *height;
    *ink = 0;
    for (long i = 1; i < n; ++i)
      *ink += image.RasterBits[i] != image.RasterBits[0];
  }
  DGifCloseFile(gif, &error);
  return ok;
}

// Whether an outline face without colour glyphs (one that Wine draws, as
// the stand-in faces are) has the emoji of the data, as fontconfig tells.
bool ts_emoji_face() {
  return !wtest_normalise_space(wtest_command_output("fc-list ':charset=1f3e0:outline=true:color=false' family "
                                                     "2>/dev/null")).empty();
}

// The record's lines "ink<TAB><look><TAB><where><TAB><text>" of a text
// drawn in windows of a class ("grid": the grid's window or a picture in
// memory), or the lines "cell<TAB>..." of the script's look at the screen
// where a control shows its texts (kind "cell"): at least one, and in each
// every code point beyond the 16-bit plane drawn as a glyph (its cell
// inked, and not as the font's box drawn once or twice).
bool ts_ink_one_glyph(const std::string &path, const std::string &text, const std::string &where,
                      const std::string &kind = "ink") {
  int seen = 0;
  bool one = true;
  const size_t k = kind.size() + 1;
  for (const std::string &line : wp_lines(test_support::file_bytes(path))) {
    if (line.compare(0, k, kind + "\t") != 0)
      continue;
    const size_t a = line.find('\t', k), b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos || line.substr(b + 1).find(text) == std::string::npos)
      continue;
    const std::string class_name = line.substr(a + 1, b - a - 1);
    const bool in_grid = class_name == "memory" || class_name.find("Gx") != std::string::npos ||
                         class_name.find("Grid") != std::string::npos;
    if (where == "grid" ? !in_grid : class_name != where)
      continue;
    ++seen;
    if (line.substr(k, a - k) != "glyph") {
      dprintf(report_fd, "not one glyph in %s (%s): %s\n", class_name.c_str(),
              line.substr(k, a - k).c_str(), text.c_str());
      one = false;
    }
  }
  if (!seen)
    dprintf(report_fd, "never drawn with its cells looked at (%s): %s\n", where.c_str(), text.c_str());
  return seen > 0 && one;
}

int ts_checks() {
  mkdir(TEST_ARTEFACT_DIR, 0755); // the build's artefact folder, when it is not there yet
  CHECK(ts_scratch.Make("wtest_textshown"));
  if (!ts_scratch.Made())
    return wtest::failures;
  const std::string app = ts_path("app"), studies = ts_path("studies");
  const std::string study = studies + "/Stdy_001";
  CHECK(ts_scratch.MakeDir(app) && ts_scratch.MakeDir(studies));
  CHECK(ts_scratch.Write(ts_path("mixed.csv"), ts_csv()));
  CHECK(ts_scratch.Write(ts_path("win.ini"), "[Halcyra]\nHC Directory=" + test_support::dos_path(app) + "\n"));
  CHECK(ts_scratch.Write(app + "/halcyra.app", "Name\tValue\r\nWelcomeAtStartup\t0\r\nStudiesDirectory\t" +
                                                   test_support::dos_path(studies) + "\r\n"));
  const std::string main_window = "waitfor 30000 Halcyra - [\n";
  const std::string eval_chart_ps = ts_path("eval_chart.ps"), eval_grid_ps = ts_path("eval_grid.ps");
  // Case Prediction: a city chosen from the Value cell's list (the grid's
  // cell editor), Apply, and what the view then shows.
  // The list is opened with F4 and closed again, so its choices are drawn.
  auto predict = [&](const char *city, const std::string &stem) {
    return "cell 1039 1 3\nwait 300\n"
           "glyphs 32513 " + ts_path(stem + "_list.txt") + "\n"
           "key f4\nwait 500\nkey f4\nwait 300\n"
           "set 32513 " + std::string(city) + "\nwait 300\n"
           "gridtext 1039 " + ts_path(stem + "_criteria.txt") + "\n"
           "click 1059\nwaittext 60000 1049\n"
           "glyphs 1104 " + ts_path(stem + "_predicted.txt") + "\n"
           "cells 1104 " + ts_path(stem + "_predicted_cells.txt") + "\n"
           "dump " + ts_path(stem + "_view.txt") + "\n";
  };
  const std::string script =
      "drawn " + ts_path("drawn.txt") + "\n"
      "answer 162 1 \"1120=Classification Assistant\" 1055=" + test_support::dos_path(study) + "\n" +
      wtest_command(ID_FILE_NEW) + main_window +
      "assistant waitfor 1 3 20000\n"
      "answer 158 1 1129=" + test_support::dos_path(ts_path("mixed.csv")) + " 1098=, 1174=1\n"
      "assistant click 1\n"
      "answered 20000\n"
      "waitfor 20000 For Discovery\n"
      "click 152\n"
      "waitfor 20000 Define Goal for\n"
      "glyphs 1143 " + ts_path("goal.txt") + "\n"
      // The sizes column chosen first, its list dropped and closed again,
      // so the selection field and the list draw the emoji's name.
      "set 1143 " + kTsSize + "\nwait 300\n"
      "into 1143\nwait 300\n"
      "key f4\nwait 500\n"
      "cells 1143 " + ts_path("goal_list_cells.txt") + "\n"
      "screenshot " + ts_shot("goal_list.bmp") + "\n"
      "key f4\nwait 300\n"
      "cells 1143 " + ts_path("goal_field_cells.txt") + "\n"
      "screenshot " + ts_shot("goal_size.bmp") + "\n"
      "set 1143 " + kTsGoal + "\n"
      "screenshot " + ts_shot("goal.bmp") + "\n"
      "click 152\n"
      "waitfor 120000 Fields Properties\n"
      "wait 500\n"
      "screenshot " + ts_shot("fields.bmp") + "\n"
      "click 152\n"
      "waitfor 120000 Understanding View\n"
      "click 1059\nwait 1000\n"
      "glyphs 1035 " + ts_path("outputs.txt") + "\n"
      "cells 1035 " + ts_path("outputs_cells.txt") + "\n"
      "screenshot " + ts_shot("understanding.bmp") + "\n"
      "answer * 1 \"1131=Understanding\"\n"
      "click 1061\n"
      "answered 60000\n"
      "dump " + ts_path("after_report.txt") + "\n"
      "waitfor 20000 Understanding View\n"
      "click 152\n"
      "waitfor 20000 for Evaluation\n"
      "click 1\n"
      "waitfor 120000 Evaluation Results\n"
      "wait 500\n"
      "screenshot " + ts_shot("evaluation.bmp") + "\n"
      "answer * 1\nanswer * 1\nanswer * 1 file=" + test_support::dos_path(eval_chart_ps) + "\n"
      "answer * 1\nanswer * 1\nanswer * 1 file=" + test_support::dos_path(eval_grid_ps) + "\n"
      "click 1060\n"
      "answered 60000\n"
      "waitfor 20000 Evaluation Results\n"
      "click 152\n"
      "waitfor 20000 Case Prediction\n" +
      predict(kTsBeijing, "beijing") +
      "screenshot " + ts_shot("prediction.bmp") + "\n" +
      predict(kTsAthens, "athens") +
      "click 152\n"
      "waitfor 20000 for Batch Prediction\n"
      "click 1\n"
      "assistant waitfor 13 0 120000\n"
      "drawn\n"
      "answer * 7\nclose\nended 30000\n";
  const int code = ts_run("run", script, 280);
  CHECK(code == 0);
  const std::string log = test_support::file_bytes(ts_path("run.log"));
  CHECK(log.find("script:") == std::string::npos);

  // The goal combo box and the Understanding View's Output list have the
  // glyphs of every text they hold.
  auto all_whole = [](const std::vector<TsShown> &texts, std::vector<std::string> wanted) {
    bool whole = true;
    for (const TsShown &t : texts) {
      for (auto it = wanted.begin(); it != wanted.end(); ++it)
        if (t.text == *it) {
          wanted.erase(it);
          break;
        }
      if (t.missing != 0) {
        dprintf(report_fd, "shown with %d boxes: %s\n", t.missing, t.text.c_str());
        whole = false;
      }
    }
    for (const std::string &w : wanted)
      dprintf(report_fd, "not held: %s\n", w.c_str());
    return whole && wanted.empty();
  };
  // The emoji is judged when a face has it (else it may show as the
  // font's box): without one, the texts holding it are left out.
  const bool emoji_face = ts_emoji_face();
  auto judged = [&](std::vector<TsShown> texts, std::vector<std::string> wanted) {
    const std::string emoji = "\xF0\x9F\x8F\xA0";
    if (!emoji_face) {
      for (auto it = texts.begin(); it != texts.end();)
        it = it->text.find(emoji) != std::string::npos ? texts.erase(it) : it + 1;
      for (auto it = wanted.begin(); it != wanted.end();)
        it = it->find(emoji) != std::string::npos ? wanted.erase(it) : it + 1;
    }
    return all_whole(texts, wanted);
  };
  CHECK(judged(ts_read(ts_path("goal.txt"), false), {kTsGoal, "Ort", kTsSize}));
  CHECK(judged(ts_read(ts_path("outputs.txt"), false), {kTsYes, kTsNo}));

  // Case Prediction: the list the program filled shows each city whole, the
  // chosen city stands in the cell as it is, and the prediction is the one
  // of that city: its class, validated (an unknown value gives the majority
  // class unvalidated with score 0).
  for (const char *stem : {"beijing", "athens"}) {
    CHECK(judged(ts_read(ts_path(std::string(stem) + "_list.txt"), false),
                 {kTsBeijing, kTsAthens, kTsMoscow, kTsZurich, kTsHouse, "Unknown"}));
    const char *city = std::string(stem) == "beijing" ? kTsBeijing : kTsAthens;
    const std::vector<std::string> criteria =
        wp_lines(test_support::file_bytes(ts_path(std::string(stem) + "_criteria.txt")));
    CHECK(criteria.size() == 3 && criteria[1] == std::string("0\tOrt\t") + city);
    CHECK(judged(ts_read(ts_path(std::string(stem) + "_predicted.txt"), false), {kTsYes}));
    CHECK(test_support::file_bytes(ts_path(std::string(stem) + "_view.txt")).find("\n1049 Static 0 \"V ") !=
          std::string::npos);
  }

  // What the windows drew, on the screen and in pictures (the values grid
  // of Fields Properties, the charts, the result grids) and on the printer
  // (the evaluation's grid and its chart page's title): every city and
  // class with the glyphs of its font.
  const std::vector<TsShown> drawn = ts_read(ts_path("drawn.txt"), true);
  for (const char *text : {kTsBeijing, kTsAthens, kTsMoscow, kTsZurich, kTsNo})
    CHECK(ts_shown_whole(drawn, text, "display"));
  // The emoji, beyond the 16-bit plane, drawn as one glyph with ink (not
  // two boxes, one for each half of its UTF-16 pair), as the pixels of its
  // cell show: in the values grid of Fields Properties (a picture in memory
  // or the grid's window) and in Case Prediction's list of values (the
  // program's own drawing), and in the system's controls: the goal combo's
  // selection field and its dropped list, the Understanding View's Output
  // list and Case Prediction's "Predicted Output" text.
  const std::string yes = std::string(kTsGoal) + " " + kTsYes, no = std::string(kTsGoal) + " " + kTsNo;
  if (emoji_face) {
    CHECK(ts_shown_whole(drawn, kTsHouse, "display"));
    CHECK(ts_shown_whole(drawn, kTsYes, "display"));
    CHECK(ts_ink_one_glyph(ts_path("drawn.txt"), kTsHouse, "ComboLBox"));
    CHECK(ts_ink_one_glyph(ts_path("drawn.txt"), kTsHouse, "grid"));
    CHECK(ts_ink_one_glyph(ts_path("drawn.txt"), kTsSize, "ComboBox"));
    CHECK(ts_ink_one_glyph(ts_path("drawn.txt"), kTsSize, "ComboLBox"));
    CHECK(ts_ink_one_glyph(ts_path("drawn.txt"), kTsYes, "ListBox"));
    CHECK(ts_ink_one_glyph(ts_path("drawn.txt"), kTsYes, "Static"));
    // The same controls' pixels where Wine lays out those texts, looked at
    // whoever drew them: the field with the sizes column chosen, the list
    // dropped, the Output list, the Predicted Output text after each Apply.
    CHECK(ts_ink_one_glyph(ts_path("goal_field_cells.txt"), kTsSize, "ComboBox", "cell"));
    CHECK(ts_ink_one_glyph(ts_path("goal_list_cells.txt"), kTsSize, "ComboLBox", "cell"));
    CHECK(ts_ink_one_glyph(ts_path("outputs_cells.txt"), kTsYes, "ListBox", "cell"));
    for (const char *stem : {"beijing", "athens"})
      CHECK(ts_ink_one_glyph(ts_path(std::string(stem) + "_predicted_cells.txt"), kTsYes, "Static", "cell"));
    CHECK(ts_shown_whole(drawn, yes, "printer"));
  } else {
    dprintf(report_fd, "no outline face with U+1F3E0 is installed: the emoji's drawing is not checked\n");
  }
  const std::string chart_title = std::string("Evaluation Results (%) for ") + kTsGoal;
  for (const std::string &text : {no, chart_title})
    CHECK(ts_shown_whole(drawn, text, "printer"));

  // The printed pages as ghostscript reads them (the emoji, printed as its
  // outline, is no text to it).
  const std::string grid_text = ts_printed(eval_grid_ps), chart_text = ts_printed(eval_chart_ps);
  CHECK(grid_text.find(std::string(kTsGoal) + " " + kTsYesWord) != std::string::npos &&
        grid_text.find(no) != std::string::npos);
  CHECK(chart_text.find(chart_title) != std::string::npos);

  // The report's picture of the Understanding View's chart: a GIF giflib
  // decodes, drawn on.
  int width = 0, height = 0;
  long ink = 0;
  CHECK(ts_gif(study + "/html/images/img0.gif", &width, &height, &ink));
  CHECK(width > 100 && height > 100 && ink > 0);

  dprintf(report_fd, "screenshots: %s %s %s %s %s %s %s\n", ts_shot("goal_list.bmp").c_str(),
          ts_shot("goal_size.bmp").c_str(), ts_shot("goal.bmp").c_str(), ts_shot("fields.bmp").c_str(),
          ts_shot("understanding.bmp").c_str(), ts_shot("evaluation.bmp").c_str(), ts_shot("prediction.bmp").c_str());
  if (wtest::failures)
    dprintf(report_fd, "exit %d\nprinted grid: %s\nprinted chart: %s\nlog (end):\n%s\n", code, grid_text.c_str(),
            chart_text.substr(0, 400).c_str(), log.substr(log.size() > 2000 ? log.size() - 2000 : 0).c_str());
  if (!wtest::failures) {
    // Kept for a look when something failed.
    for (const std::string &folder : {study + "/html/images", study + "/html/help", study + "/html", study, studies, app,
                                      ts_scratch.dir})
      ts_scratch.RemoveDir(folder);
  }
  return wtest::failures;
}

class TextShownApp : public CWinApp {
public:
  int failures = 0;
  TextShownApp() : CWinApp("Texts shown checks") {}
  BOOL InitInstance() override {
    failures = ts_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_textshown", failures);
    return failures ? 1 : 0;
  }
};

TextShownApp text_shown_app;

} // namespace
