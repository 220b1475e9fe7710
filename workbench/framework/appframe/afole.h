/* afole.h - OLE automation in the framework.
 *
 * Owns: COM start-up for the program (AfxOleInit), the module-state guard
 * that makes a library's own resources current (AFX_MANAGE_STATE), the
 * conversion between ANSI texts and automation strings, and the dispatch
 * driver (COleDispatchDriver) that creates an automation object from its
 * class id and calls its members by dispatch id.
 * Does not own: the objects it drives, and their registration.
 *
 * The driver never throws: a failed call returns its HRESULT (an exception
 * raised by the object arrives as DISP_E_EXCEPTION with its EXCEPINFO
 * kept in m_lastException). Program-id look-ups and object creation pass a
 * seam (AfSetOleHooks) so that tests can hand in objects of their own
 * without any registration.
 */
#ifndef AFOLE_H
#define AFOLE_H

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdarg>
#include <string>

/* Starts COM (apartment-threaded) for the program's thread once; TRUE when
 * it runs. Later calls answer what the first one found. */
BOOL AfxOleInit();
/* Control containment needs nothing beyond COM in this framework. */
void AfxEnableControlContainer();

/* ---- module state ---------------------------------------------------------------------------
 * A library with its own resources brackets each exported entry with
 * AFX_MANAGE_STATE(AfxGetStaticModuleState()): while the guard lives,
 * templates and strings come from the library's module. */
struct AFX_MODULE_STATE {
  HINSTANCE m_hCurrentResourceHandle = nullptr;
};
/* The state of the module whose code calls it (the module holding the
 * caller's copy of this framework). */
AFX_MODULE_STATE *AfxGetStaticModuleState();

class AfModuleStateGuard {
public:
  explicit AfModuleStateGuard(AFX_MODULE_STATE *state);
  ~AfModuleStateGuard();
  AfModuleStateGuard(const AfModuleStateGuard &) = delete;
  AfModuleStateGuard &operator=(const AfModuleStateGuard &) = delete;

private:
  HINSTANCE previous_;
};
#define AFX_MANAGE_STATE(state) AfModuleStateGuard af_module_state_guard_(state)

/* ---- strings ---------------------------------------------------------------------------------- */
/* A new automation string holding the ANSI text (null: an empty string);
 * null only when memory runs out. The caller frees it (SysFreeString). */
BSTR AfAnsiToBstr(const char *text);
/* The automation string in the ANSI code page (null: empty). */
std::string AfBstrToAnsi(BSTR text);

/* ---- the seam of object creation ---------------------------------------------------------------
 * When installed, a hook replaces the registry: from_progid answers the
 * class id of a program id, create makes the object of a class id. Either
 * may be null (the system call is used). */
struct AfOleHooks {
  HRESULT (*from_progid)(const char *progid, CLSID *clsid, void *context) = nullptr;
  HRESULT (*create)(REFCLSID clsid, IDispatch **object, void *context) = nullptr;
  void *context = nullptr;
};
/* Installs hooks (null: none) and returns the previous ones. */
AfOleHooks AfSetOleHooks(const AfOleHooks *hooks);
/* CLSIDFromProgID through the seam. */
HRESULT AfClsidFromProgId(const char *progid, CLSID *clsid);

/* ---- the dispatch driver -----------------------------------------------------------------------
 * Argument kinds of InvokeHelper, one byte each in a NUL-terminated string
 * (VTS_I2 VTS_PBSTR ...). VTS_BSTR takes a const char* and passes it as an
 * automation string; the by-reference kinds take pointers to the caller's
 * variables. */
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R8 "\x05"
#define VTS_BSTR "\x08"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_PI2 "\x42"
#define VTS_PI4 "\x43"
#define VTS_PBSTR "\x48"
#define VTS_PVARIANT "\x4C"
#define VTS_NONE ""

class COleDispatchDriver {
public:
  IDispatch *m_lpDispatch = nullptr;
  BOOL m_bAutoRelease = TRUE;
  /* The exception record of the last call that the object raised. */
  EXCEPINFO m_lastException = {};

  COleDispatchDriver() = default;
  explicit COleDispatchDriver(IDispatch *dispatch, BOOL auto_release = TRUE);
  /* Each copy holds its own reference to the same object. */
  COleDispatchDriver(const COleDispatchDriver &other);
  COleDispatchDriver &operator=(const COleDispatchDriver &other);
  ~COleDispatchDriver();

  /* Makes the object of the class id (through the seam); FALSE on failure,
   * the reason in *error when given. A held object is released first. */
  BOOL CreateDispatch(REFCLSID clsid, HRESULT *error = nullptr);
  BOOL CreateDispatch(const char *progid, HRESULT *error = nullptr);
  void AttachDispatch(IDispatch *dispatch, BOOL auto_release = TRUE);
  IDispatch *DetachDispatch();
  void ReleaseDispatch();

  /* Calls member id with flags DISPATCH_METHOD or DISPATCH_PROPERTYGET;
   * the result (of type result_type, VT_EMPTY for none) goes to *result:
   * a VARIANT for VT_VARIANT, else a variable of that type. The arguments
   * follow param_info in order. S_OK, or the failure's HRESULT (no object:
   * E_POINTER; an argument kind it does not know: E_INVALIDARG; a result
   * of another type that cannot be changed: that change's error). */
  HRESULT InvokeHelper(DISPID id, WORD flags, VARTYPE result_type, void *result, const char *param_info, ...);
  HRESULT InvokeHelperV(DISPID id, WORD flags, VARTYPE result_type, void *result, const char *param_info,
                        va_list args);
  /* A property read into a VARIANT. */
  HRESULT GetProperty(DISPID id, VARIANT *value);

private:
  void ClearException();
};

#endif
