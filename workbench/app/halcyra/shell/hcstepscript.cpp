// Script steps for the Assistant window, so that a test script can walk the
// assistants' step chains:
//   assistant click <row>     a left click on the row (posted: the step's
//                             dialogs then run in the program's loop), once
//                             the window takes clicks again (it takes one
//                             in HC_ASSISTANT_CLICK_GUARD seconds)
//   assistant move <row>      the mouse moved onto the row
//   assistant states <path>   the assistant's name and each row's state
//                             ("<row> <state> <name>"), then for the
//                             clustering assistant "keep models", "keep
//                             files", "iterations" and "clusters" lines,
//                             and "zoom <level>" of the active diagram
//   assistant waitfor <row> <state> <ms>
//                             holds until the row has that state (fails
//                             after ms)
#include "hcstepdlgs.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "afscript.h"
#include "hcassist.h"
#include "hcassistdlg.h"
#include "hcassistwin.h"
#include "hcdiagram.h"
#include "hcframes.h"

namespace {

CAssistantDlg *ss_window(std::string *error) {
  auto *main = dynamic_cast<CMainFrame *>(AfxGetMainWnd());
  auto *window = main ? dynamic_cast<CAssistantDlg *>(main->m_pAssistantWnd) : nullptr;
  if (!window || !window->GetSafeHwnd()) {
    *error = "assistant: no Assistant window";
    return nullptr;
  }
  return window;
}

int ss_states(CAssistantDlg *window, const std::string &path, std::string *error) {
  CAssistant *a = window->GetAssistant();
  if (!a) {
    *error = "assistant: no assistant shown";
    return -1;
  }
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) {
    *error = "assistant: cannot write " + path;
    return -1;
  }
  std::fprintf(f, "%s\n", a->GetName());
  for (short r = 0; r < a->GetStepCount(); ++r)
    std::fprintf(f, "%d %d %s\n", r, a->GetStepState(r), a->GetStepName(r).c_str());
  if (auto *c = dynamic_cast<CClusteringAssistant *>(a))
    std::fprintf(f, "keep models %d\nkeep files %d\niterations %d\nclusters %d\n", c->m_bKeepModels, c->m_bKeepFiles,
                 c->m_nIterations, c->m_nClusters);
  if (HcDiagram *diagram = hc_ActiveDiagram())
    std::fprintf(f, "zoom %d\n", static_cast<int>(diagram->m_nZoom));
  std::fclose(f);
  return 0;
}

int ss_wait_state(const afl_step &step, std::string *error) {
  char *end = nullptr;
  long row = std::strtol(step.args[1].c_str(), &end, 10);
  bool ok = end && !*end && row >= 0 && row < HC_ASSISTANT_ROWS;
  long state = std::strtol(step.args[2].c_str(), &end, 10);
  ok = ok && end && !*end;
  long ms = std::strtol(step.args[3].c_str(), &end, 10);
  if (!ok || !end || *end || ms < 0) {
    *error = "assistant waitfor needs a row, a state and milliseconds";
    return -1;
  }
  // The Assistant window or its assistant may come and go while a study
  // opens: without them the state is not reached yet.
  auto *main = dynamic_cast<CMainFrame *>(AfxGetMainWnd());
  auto *window = main ? dynamic_cast<CAssistantDlg *>(main->m_pAssistantWnd) : nullptr;
  CAssistant *a = window && window->GetSafeHwnd() ? window->GetAssistant() : nullptr;
  int now = a && row < a->GetStepCount() ? a->GetStepState(static_cast<short>(row)) : -1;
  return AfScriptHold(static_cast<DWORD>(ms), now == state,
                      "assistant row " + step.args[1] + " not in state " + step.args[2] + " (it is " +
                          std::to_string(now) + ")",
                      error);
}

int ss_assistant(const afl_step &step, std::string *error) {
  if (step.args.size() == 4 && step.args[0] == "waitfor")
    return ss_wait_state(step, error);
  if (step.args.size() != 2) {
    *error = "assistant needs click, move or states and a row or path";
    return -1;
  }
  CAssistantDlg *window = ss_window(error);
  if (!window)
    return -1;
  const std::string &kind = step.args[0];
  if (kind == "states")
    return ss_states(window, step.args[1], error);
  char *end = nullptr;
  long row = std::strtol(step.args[1].c_str(), &end, 10);
  if (!end || *end || row < 0 || row >= HC_ASSISTANT_ROWS || (kind != "click" && kind != "move")) {
    *error = "assistant: \"" + kind + " " + step.args[1] + "\" is not a click or move on a row";
    return -1;
  }
  if (kind == "click") {
    const long now = static_cast<long>(std::time(nullptr));
    if (now - window->m_guard.last < HC_ASSISTANT_CLICK_GUARD)
      return AfScriptHold(10000, false, "assistant: the window took no click", error);
    AfScriptHold(0, true, std::string(), error);
  }
  // The middle of the row's label (rows are 24 pixels apart from y 12).
  LPARAM at = MAKELPARAM(40, 24 + 24 * row);
  ::PostMessageA(window->GetSafeHwnd(), kind == "click" ? WM_LBUTTONUP : WM_MOUSEMOVE, 0, at);
  return 0;
}

}  // namespace

void hc_InstallStepScriptOps() { AfScriptAddOp("assistant", ss_assistant); }
