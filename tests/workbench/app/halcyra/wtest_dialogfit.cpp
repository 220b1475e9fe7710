// Every dialog template of the workbench program opened as it is laid out,
// with the prefix's fonts: every shown control inside the dialog's client
// area and apart from the others, and every label, button, check box,
// radio button and group box title whole (wtest_fit.h). A template without
// a sizing border keeps that size, so this is also its least size; the
// windows that can be resized are checked at their least size with their
// own layout by their tests. A page of a sheet is shown in a frame of its
// own. Each dialog leaves a screenshot dlgfit_<id>.bmp among the artefacts.
// Wine draws the caption buttons, scroll arrows and check marks of its
// own controls with the Marlett font: the prefix has it.
#include "appframe.h"
#include "gxwnd.h"
#include "xrtwin.h"

#include "../../../gui/wtest_util.h"
#include "wtest_fit.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

INT_PTR CALLBACK df_proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

BOOL CALLBACK df_collect(HMODULE, LPCSTR, LPSTR name, LONG_PTR out) {
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::vector<WORD> *>(out)->push_back(static_cast<WORD>(reinterpret_cast<UINT_PTR>(name)));
  return TRUE;
}

void df_marlett_check() {
  LOGFONTA lf = {};
  lf.lfHeight = -13;
  lf.lfCharSet = SYMBOL_CHARSET;
  std::strcpy(lf.lfFaceName, "Marlett");
  HFONT font = CreateFontIndirectA(&lf);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  char face[LF_FACESIZE] = {};
  GetTextFaceA(dc, sizeof face, face);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  CHECK(std::strcmp(face, "Marlett") == 0);
  if (std::strcmp(face, "Marlett") != 0)
    dprintf(report_fd, "the symbol font of Wine's controls is missing: Marlett maps to '%s'\n", face);
}

void df_checks() {
  df_marlett_check();

  std::vector<WORD> ids;
  EnumResourceNamesA(nullptr, reinterpret_cast<LPCSTR>(RT_DIALOG), df_collect, reinterpret_cast<LONG_PTR>(&ids));
  CHECK(ids.size() >= 40);
  HINSTANCE inst = GetModuleHandleA(nullptr);
  for (WORD id : ids) {
    HRSRC res = FindResourceA(inst, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
    const auto *tmpl = static_cast<const DLGTEMPLATE *>(LockResource(LoadResource(inst, res)));
    CHECK(tmpl != nullptr);
    if (!tmpl)
      continue;
    // DIALOGEX templates start with the version word 1 and 0xFFFF.
    const bool ex = reinterpret_cast<const WORD *>(tmpl)[1] == 0xFFFF;
    const DWORD style = ex ? reinterpret_cast<const DWORD *>(tmpl)[3] : tmpl->style;
    HWND frame = nullptr, parent = nullptr;
    if (style & WS_CHILD) {
      frame = CreateWindowExA(0, "#32770", "page", WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 700, 600, nullptr,
                              nullptr, inst, nullptr);
      parent = frame;
    }
    HWND h = CreateDialogIndirectParamA(inst, tmpl, parent, df_proc, 0);
    CHECK(h != nullptr);
    if (!h) {
      dprintf(report_fd, "dialog %u: not made\n", id);
      if (frame)
        DestroyWindow(frame);
      continue;
    }
    if (frame) {
      // The frame holds the page at its size.
      RECT pr;
      GetWindowRect(h, &pr);
      RECT want = {0, 0, pr.right - pr.left, pr.bottom - pr.top};
      AdjustWindowRect(&want, WS_POPUP | WS_CAPTION, FALSE);
      SetWindowPos(frame, nullptr, 20, 20, want.right - want.left, want.bottom - want.top, SWP_NOZORDER);
      SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    } else {
      SetWindowPos(h, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    }
    // The Assistant window's caption is its assistant's name.
    if (id == 149)
      SetWindowTextA(h, "Classification Assistant");
    ShowWindow(h, SW_SHOWNORMAL);
    // Controls laid at the same place are alternatives the dialog shows
    // one at a time (a file path or a data source, a separator or a
    // database): only the first counts here.
    std::vector<POINT> corners;
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (!IsWindowVisible(c))
        continue;
      RECT r;
      GetWindowRect(c, &r);
      bool taken = false;
      for (const POINT &p : corners)
        taken = taken || (p.x == r.left && p.y == r.top);
      if (taken)
        ShowWindow(c, SW_HIDE);
      else
        corners.push_back(POINT{r.left, r.top});
    }
    fit::settle(frame ? frame : h);
    fit::settle(h);
    const std::vector<std::string> found = fit::faults(h);
    for (const std::string &f : found)
      dprintf(report_fd, "dialog %u: %s\n", id, f.c_str());
    if (!found.empty())
      wtest::failures++;
    const std::string shot = std::string(TEST_ARTEFACT_DIR) + "/dlgfit_" + std::to_string(id) + ".bmp";
    CHECK(wtest_save_window_bmp(frame ? frame : h, shot.c_str()));
    DestroyWindow(h);
    if (frame)
      DestroyWindow(frame);
  }
}

class DialogFitTestApp : public CWinApp {
public:
  DialogFitTestApp() : CWinApp("Dialog fit checks") {}
  BOOL InitInstance() override {
    GxInitLibrary(0x0420);
    XrtRegisterWindowClasses();
    df_checks();
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_app_halcyra_dialogfit", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

DialogFitTestApp dialogfit_app;

} // namespace
