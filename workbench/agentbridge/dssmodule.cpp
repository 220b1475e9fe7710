// dssmodule.cpp - the module itself: its application object, its single
// connection and the exported entry function. Part of the DLL only (a
// program linking the core keeps its own application object).
#include "dssentry.h"
#include "dssres.h"

#include <memory>
#include <new>

namespace {

CDssModuleApp dss_module_app;

struct DssModule {
  CDssData connection;
  CDssRequestHandler handler{&connection};
  CDssRequestRouter router{&handler};
};

bool dss_started = false;
bool dss_start_ok = false;

DssModule *dss_module() {
  static std::unique_ptr<DssModule> module;
  if (!module)
    module.reset(new (std::nothrow) DssModule);
  return module.get();
}

} // namespace

BOOL CDssModuleApp::InitInstance() {
  if (!m_oleStart()) {
    AfxMessageBox(IDS_DSS_OLE_INIT_FAILED);
    return FALSE;
  }
  AfxEnableControlContainer();
  return TRUE;
}

CDssRequestHandler *DssModuleHandler() {
  DssModule *module = dss_module();
  return module ? &module->handler : nullptr;
}

BOOL DssStartModule() {
  if (!dss_started) {
    dss_started = true;
    dss_start_ok = dss_module_app.InitInstance() != FALSE;
  }
  return dss_start_ok ? TRUE : FALSE;
}

extern "C" int __cdecl cdeclDssEntryProc(DSSPARAMS *params) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  DssStartModule();
  DssModule *module = dss_module();
  if (!params)
    return 0;
  if (!dss_start_ok || !module) {
    params->result = DSS_RES_FAILED;
    return 1;
  }
  return module->router.Run(params);
}

/* Test hosts answer the module's dialogs and message boxes through the
 * module's own copy of the framework's modal seam (the hook is called as
 * the framework calls its own: only a host built like the module can
 * install one). */
extern "C" void __cdecl DssSetModalHook(AfModalHook hook, void *context) { AfSetModalHook(hook, context); }

/* A test host that checks the module's start-up gives it another way to
 * start OLE before its first call of the entry. */
extern "C" void __cdecl DssSetOleStart(DssOleStartFn start) { dss_module_app.SetOleStart(start); }
