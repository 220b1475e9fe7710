// The framework's empty MDI program: a main frame from resource 128, shown
// and idle; the yardstick of the workbench program's start-up.
#include "appframe.h"

namespace {

class EmptyMdiApp : public CWinApp {
public:
  EmptyMdiApp() : CWinApp("Empty") {}
  BOOL InitInstance() override {
    auto *main = new CMDIFrameWnd;
    if (!main->LoadFrame(128)) {
      delete main;
      return FALSE;
    }
    m_pMainWnd = main;
    main->ShowWindow(m_nCmdShow);
    main->UpdateWindow();
    return TRUE;
  }
};

EmptyMdiApp empty_app;

} // namespace
