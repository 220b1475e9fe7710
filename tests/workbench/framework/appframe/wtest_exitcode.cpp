// The exit code of a framework program is what its application object's
// ExitInstance returns, also when static objects of the program still call
// into Win32 as they are destroyed (a document template destroying its
// menu, here a static menu holder and the template both): through the
// message loop after the frame is closed, and (as "noinit") when
// InitInstance refuses. Each run names the code on its command line.
// wtest-run: code3 3 3
// wtest-run: noinit 4 noinit 4
#include "appframe.h"

#include "../../../gui/wtest_util.h"
#include "wtest_afres.h"

#include <cstdlib>
#include <cstring>

namespace {

// Destroyed after the program's end, as static objects are.
struct MenuHolder {
  HMENU menu = nullptr;
  ~MenuHolder() {
    if (menu)
      DestroyMenu(menu);
  }
} menu_holder;

class ExitDoc : public CDocument {
  DECLARE_DYNCREATE(ExitDoc)
};
IMPLEMENT_DYNCREATE(ExitDoc, CDocument)

class ExitApp : public CWinApp {
public:
  int code = 0;
  ExitApp() : CWinApp("Exit code checks") {}

  BOOL InitInstance() override {
    const char *line = m_lpCmdLine ? m_lpCmdLine : "";
    const bool noinit = std::strncmp(line, "noinit", 6) == 0;
    code = std::atoi(noinit ? line + 6 : line);
    menu_holder.menu = CreateMenu();
    CHECK(menu_holder.menu != nullptr);
    // The template loads its menu now and destroys it with the application.
    AddDocTemplate(new CMultiDocTemplate(IDR_AF_DOCTYPE, RUNTIME_CLASS(ExitDoc), RUNTIME_CLASS(CMDIChildWnd),
                                         RUNTIME_CLASS(CView)));
    if (noinit)
      return FALSE;
    auto *frame = new CFrameWnd;
    CHECK(frame->Create(nullptr, "Exit code", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 220, 120)));
    m_pMainWnd = frame;
    frame->PostMessage(WM_CLOSE);
    return TRUE;
  }

  int ExitInstance() override {
    CWinApp::ExitInstance();
    dprintf(wtest::report_fd, "wtest_workbench_framework_appframe_exitcode: %d failure(s), ending with %d\n",
            wtest::failures, code);
    return wtest::failures ? 1 : code;
  }
};

ExitApp exit_app;

} // namespace
