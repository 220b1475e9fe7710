// The module as a DLL: its dialog templates are its own (the test program
// has none), and the login dialog of the connection opens from them only
// while the module's state is in force (AFX_MANAGE_STATE); the state is
// given back afterwards.
#include "appframe.h"
#include "dssdata.h"
#include "dssres.h"

#include "../../gui/wtest_util.h"
#include "../framework/appframe/wtest_dispatch.h"

#include <string>

namespace {

using wtest::report_fd;

// Answers every member with 0: two-tier, not initialised, logins accepted.
class MoEngine final : public WtDispatch {
public:
  HRESULT Call(DISPID, std::vector<VARIANTARG *> &, VARIANT *result, EXCEPINFO *) override {
    if (result) {
      V_VT(result) = VT_I2;
      V_I2(result) = 0;
    }
    return S_OK;
  }
};

HRESULT mo_progid(const char *, CLSID *clsid, void *) {
  *clsid = IID_IDispatch;
  return S_OK;
}

HRESULT mo_create(REFCLSID, IDispatch **object, void *) {
  *object = new MoEngine;
  return S_OK;
}

int mo_dialogs_opened = 0;

int mo_hook(AfModalRun *run, int phase, void *) {
  if (run->kind == AF_RUN_MESSAGE_BOX) {
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  }
  if (run->kind != AF_RUN_DIALOG)
    return AF_HOOK_RUN;
  if (phase == AF_PHASE_BEFORE)
    return AF_HOOK_DRIVE;
  mo_dialogs_opened++;
  SetDlgItemTextA(run->hwnd, IDC_DSS_USER1, "carol");
  SetDlgItemTextA(run->hwnd, IDC_DSS_PASSWORD1, "pw");
  PostMessageA(run->hwnd, WM_COMMAND, MAKEWPARAM(IDC_DSS_LOGIN, BN_CLICKED), 0);
  return AF_HOOK_RUN;
}

void mo_checks() {
  std::string path = std::string("Z:") + AGENTBRIDGE_DLL;
  HMODULE dll = LoadLibraryA(path.c_str());
  CHECK(dll != nullptr);
  if (!dll) {
    dprintf(report_fd, "cannot load %s (%lu)\n", path.c_str(), static_cast<unsigned long>(GetLastError()));
    return;
  }
  HINSTANCE program = AfxGetResourceHandle();
  CHECK(FindResourceA(dll, MAKEINTRESOURCEA(IDD_DSS_LOGIN), MAKEINTRESOURCEA(5)) != nullptr);
  CHECK(FindResourceA(program, MAKEINTRESOURCEA(IDD_DSS_LOGIN), MAKEINTRESOURCEA(5)) == nullptr);

  CDssData d;
  CHECK(d.GetDSSClassId() == 0);
  // Without the module's state the template is not found: no login.
  CHECK(d.DssInitialize(nullptr, 0, 1) == 1);
  CHECK(mo_dialogs_opened == 0 && !d.m_bCredentials);

  AFX_MODULE_STATE state;
  state.m_hCurrentResourceHandle = dll;
  {
    AFX_MANAGE_STATE(&state);
    CHECK(AfxGetResourceHandle() == dll);
    CHECK(d.DssInitialize(nullptr, 0, 1) == 0);
  }
  CHECK(mo_dialogs_opened == 1 && d.m_bCredentials && d.m_strUserId[0] == "carol");
  CHECK(AfxGetResourceHandle() == program);
  // The program's own module state names the program.
  CHECK(AfxGetStaticModuleState()->m_hCurrentResourceHandle == GetModuleHandleA(nullptr));
  FreeLibrary(dll);
}

class MoTestApp : public CWinApp {
public:
  MoTestApp() : CWinApp("Module checks") {}
  BOOL InitInstance() override {
    AfxOleInit();
    AfSetModalHook(mo_hook, nullptr);
    AfOleHooks hooks;
    hooks.from_progid = mo_progid;
    hooks.create = mo_create;
    AfSetOleHooks(&hooks);
    mo_checks();
    AfSetOleHooks(nullptr);
    AfSetModalHook(nullptr, nullptr);
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_agentbridge_module", wtest::failures);
    return wtest::failures ? 1 : 0;
  }
};

MoTestApp module_app;

} // namespace
