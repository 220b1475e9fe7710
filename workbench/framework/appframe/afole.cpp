// OLE automation of the framework: COM start-up, the module-state guard,
// string conversion and the dispatch driver. Nothing here throws: failures
// are HRESULTs.
#include "afintern.h"

#include <cstring>
#include <new>
#include <vector>

// ---- start-up and module state -----------------------------------------------------------------

BOOL AfxOleInit() {
  // The outcome of the first call is kept, so a failure is reported again without another try.
  // S_FALSE, meaning OLE was already running, counts as success.
  static int state = 0; // 0 not tried, 1 running, 2 failed
  if (!state) {
    HRESULT hr = ::OleInitialize(nullptr);
    state = SUCCEEDED(hr) ? 1 : 2;
  }
  return state == 1;
}

void AfxEnableControlContainer() {}

// Finds the module that contains this very function by its address, so code in a DLL gets the
// DLL's resources and not the program's. The handle is looked up on the first call, without adding
// a reference that someone would have to free; if that fails, the program's own module serves.
AFX_MODULE_STATE *AfxGetStaticModuleState() {
  static AFX_MODULE_STATE state;
  if (!state.m_hCurrentResourceHandle) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCSTR>(&AfxGetStaticModuleState), &module) ||
        !module)
      module = ::GetModuleHandleA(nullptr);
    state.m_hCurrentResourceHandle = module;
  }
  return &state;
}

// Switches the resource module for the lifetime of the guard and remembers the one before. Nested
// guards are undone in reverse order, so the outer setting comes back.
AfModuleStateGuard::AfModuleStateGuard(AFX_MODULE_STATE *state)
    : previous_(AfxSetResourceHandle(state ? state->m_hCurrentResourceHandle : nullptr)) {}

AfModuleStateGuard::~AfModuleStateGuard() { AfxSetResourceHandle(previous_); }

// ---- strings ------------------------------------------------------------------------------------

BSTR AfAnsiToBstr(const char *text) {
  // Null and empty text both give an empty string that is allocated, so a null result means that
  // memory ran out. The caller frees the result.
  if (!text || !*text)
    return ::SysAllocStringLen(nullptr, 0);
  int len = static_cast<int>(std::strlen(text));
  // This first pass only measures: one ANSI character can take more than one byte, so the two
  // lengths may differ.
  int wide = ::MultiByteToWideChar(CP_ACP, 0, text, len, nullptr, 0);
  if (wide <= 0)
    return ::SysAllocStringLen(nullptr, 0);
  BSTR out = ::SysAllocStringLen(nullptr, static_cast<UINT>(wide));
  if (!out)
    return nullptr;
  ::MultiByteToWideChar(CP_ACP, 0, text, len, out, wide);
  out[wide] = 0;
  return out;
}

// A null BSTR counts as empty. The length comes from the string's own prefix, so zeros inside the
// text are kept; the caller still owns the argument.
std::string AfBstrToAnsi(BSTR text) {
  if (!text)
    return std::string();
  int len = static_cast<int>(::SysStringLen(text));
  if (len <= 0)
    return std::string();
  int n = ::WideCharToMultiByte(CP_ACP, 0, text, len, nullptr, 0, nullptr, nullptr);
  if (n <= 0)
    return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, len, &out[0], n, nullptr, nullptr);
  return out;
}

// ---- the seam -----------------------------------------------------------------------------------

namespace {
AfOleHooks af_ole_hooks;
} // namespace

// Replaces the hooks as a whole and returns the old set, which can be passed back later to restore
// it. Null goes back to the system's own functions.
AfOleHooks AfSetOleHooks(const AfOleHooks *hooks) {
  AfOleHooks previous = af_ole_hooks;
  af_ole_hooks = hooks ? *hooks : AfOleHooks();
  return previous;
}

HRESULT AfClsidFromProgId(const char *progid, CLSID *clsid) {
  if (!progid || !clsid)
    return E_POINTER;
  // The pointers have been checked by now, so a hook gets no null argument.
  if (af_ole_hooks.from_progid)
    return af_ole_hooks.from_progid(progid, clsid, af_ole_hooks.context);
  BSTR wide = AfAnsiToBstr(progid);
  if (!wide)
    return E_OUTOFMEMORY;
  HRESULT hr = ::CLSIDFromProgID(wide, clsid);
  ::SysFreeString(wide);
  return hr;
}

// ---- the dispatch driver ------------------------------------------------------------------------

COleDispatchDriver::COleDispatchDriver(IDispatch *dispatch, BOOL auto_release)
    : m_lpDispatch(dispatch), m_bAutoRelease(auto_release) {}

// The copy takes a reference of its own and will release it, even where the original was set not
// to release.
COleDispatchDriver::COleDispatchDriver(const COleDispatchDriver &other)
    : m_lpDispatch(other.m_lpDispatch), m_bAutoRelease(TRUE) {
  if (m_lpDispatch)
    m_lpDispatch->AddRef();
}

COleDispatchDriver &COleDispatchDriver::operator=(const COleDispatchDriver &other) {
  if (this != &other) {
    // The new reference is taken before the old one is dropped. If both drivers point to one
    // object whose single reference is held here, the count goes 1, 2, 1; the other order would
    // destroy the object at 0.
    IDispatch *held = other.m_lpDispatch;
    if (held)
      held->AddRef();
    ReleaseDispatch();
    m_lpDispatch = held;
    m_bAutoRelease = TRUE;
  }
  return *this;
}

COleDispatchDriver::~COleDispatchDriver() {
  ReleaseDispatch();
  ClearException();
}

void COleDispatchDriver::ClearException() {
  ::SysFreeString(m_lastException.bstrSource);
  ::SysFreeString(m_lastException.bstrDescription);
  ::SysFreeString(m_lastException.bstrHelpFile);
  // Zeroed so that a second call frees nothing twice; freeing a null string is allowed.
  std::memset(&m_lastException, 0, sizeof m_lastException);
}

// The object held before is released first, so after a failure the driver is empty. The error, if
// asked for, is also set on success.
BOOL COleDispatchDriver::CreateDispatch(REFCLSID clsid, HRESULT *error) {
  ReleaseDispatch();
  IDispatch *object = nullptr;
  HRESULT hr;
  if (af_ole_hooks.create)
    hr = af_ole_hooks.create(clsid, &object, af_ole_hooks.context);
  else
    hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                            reinterpret_cast<void **>(&object));
  // A success that delivers no object is turned into a failure, so TRUE means there is an object
  // to call.
  if (SUCCEEDED(hr) && !object)
    hr = E_NOINTERFACE;
  if (error)
    *error = hr;
  if (FAILED(hr))
    return FALSE;
  // Creation already counted one reference, which the driver takes over without adding another.
  m_lpDispatch = object;
  m_bAutoRelease = TRUE;
  return TRUE;
}

// If the name cannot be resolved, the object held so far stays in place; it is released only once
// the class id is known.
BOOL COleDispatchDriver::CreateDispatch(const char *progid, HRESULT *error) {
  CLSID clsid;
  HRESULT hr = AfClsidFromProgId(progid, &clsid);
  if (FAILED(hr)) {
    if (error)
      *error = hr;
    return FALSE;
  }
  return CreateDispatch(clsid, error);
}

// Adds no reference: with auto_release set, the driver takes over the caller's; without it, the
// caller must keep the object alive.
void COleDispatchDriver::AttachDispatch(IDispatch *dispatch, BOOL auto_release) {
  ReleaseDispatch();
  m_lpDispatch = dispatch;
  m_bAutoRelease = auto_release;
}

// The reference passes to the caller and the driver is left empty, so its destructor releases
// nothing.
IDispatch *COleDispatchDriver::DetachDispatch() {
  IDispatch *held = m_lpDispatch;
  m_lpDispatch = nullptr;
  return held;
}

void COleDispatchDriver::ReleaseDispatch() {
  if (m_lpDispatch && m_bAutoRelease)
    m_lpDispatch->Release();
  m_lpDispatch = nullptr;
}

HRESULT COleDispatchDriver::InvokeHelper(DISPID id, WORD flags, VARTYPE result_type, void *result,
                                         const char *param_info, ...) {
  va_list args;
  va_start(args, param_info);
  HRESULT hr = InvokeHelperV(id, flags, result_type, result, param_info, args);
  va_end(args);
  return hr;
}

// Builds the argument list from param_info, one byte an argument, calls the object and converts
// the result to result_type. The variable arguments must match those bytes in number and type, as
// nothing can check them. A failed Invoke leaves its details in m_lastException.
HRESULT COleDispatchDriver::InvokeHelperV(DISPID id, WORD flags, VARTYPE result_type, void *result,
                                          const char *param_info, va_list args) {
  if (!m_lpDispatch)
    return E_POINTER;
  try {
    size_t count = param_info ? std::strlen(param_info) : 0;
    // Arguments go in reverse order; strings made here are freed after.
    std::vector<VARIANTARG> argv(count);
    std::vector<BSTR> made;
    HRESULT hr = S_OK;
    for (size_t i = 0; i < count && SUCCEEDED(hr); i++) {
      // With three arguments, the first one goes to index 2 and the last to index 0, as Invoke
      // expects.
      VARIANTARG &a = argv[count - 1 - i];
      ::VariantInit(&a);
      switch (static_cast<unsigned char>(param_info[i])) {
      case 0x02:
        V_VT(&a) = VT_I2;
        // Types smaller than int are widened when passed as variable arguments, so an int must be
        // read here.
        V_I2(&a) = static_cast<SHORT>(va_arg(args, int));
        break;
      case 0x03:
        V_VT(&a) = VT_I4;
        V_I4(&a) = static_cast<LONG>(va_arg(args, int));
        break;
      case 0x05:
        V_VT(&a) = VT_R8;
        V_R8(&a) = va_arg(args, double);
        break;
      case 0x08: {
        BSTR s = AfAnsiToBstr(va_arg(args, const char *));
        if (!s) {
          // Leaves just the switch; the loop then ends on the failed result, and the strings made
          // so far are freed below.
          hr = E_OUTOFMEMORY;
          break;
        }
        made.push_back(s);
        V_VT(&a) = VT_BSTR;
        V_BSTR(&a) = s;
        break;
      }
      case 0x0B:
        V_VT(&a) = VT_BOOL;
        // VARIANT_TRUE is -1, so a C truth value of 1 cannot be stored as it is.
        V_BOOL(&a) = va_arg(args, int) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case 0x0C: {
        const VARIANT *v = va_arg(args, const VARIANT *);
        // A null pointer leaves the argument an empty variant.
        if (v)
          a = *v; // borrowed: not cleared afterwards
        break;
      }
      // The by-reference kinds store the caller's pointer, so the object writes straight into the
      // caller's variable.
      case 0x42:
        V_VT(&a) = VT_I2 | VT_BYREF;
        V_I2REF(&a) = va_arg(args, SHORT *);
        break;
      case 0x43:
        V_VT(&a) = VT_I4 | VT_BYREF;
        V_I4REF(&a) = va_arg(args, LONG *);
        break;
      case 0x48:
        V_VT(&a) = VT_BSTR | VT_BYREF;
        // Not added to the list of strings made here: what it points to stays the caller's to
        // free.
        V_BSTRREF(&a) = va_arg(args, BSTR *);
        break;
      case 0x4C:
        V_VT(&a) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&a) = va_arg(args, VARIANT *);
        break;
      default:
        hr = E_INVALIDARG;
        break;
      }
    }
    VARIANT out;
    ::VariantInit(&out);
    if (SUCCEEDED(hr)) {
      DISPPARAMS params = {argv.empty() ? nullptr : argv.data(), nullptr, static_cast<UINT>(count), 0};
      // The strings of the previous exception are freed before Invoke can overwrite them.
      ClearException();
      UINT bad_arg = 0;
      hr = m_lpDispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                result_type == VT_EMPTY ? nullptr : &out, &m_lastException, &bad_arg);
    }
    // Done whether the call worked or not, since input arguments remain the property of the
    // calling side.
    for (BSTR s : made)
      ::SysFreeString(s);
    if (FAILED(hr)) {
      ::VariantClear(&out);
      return hr;
    }
    if (result_type == VT_EMPTY || !result) {
      ::VariantClear(&out);
      return S_OK;
    }
    if (result_type == VT_VARIANT) {
      // The target must be an initialized variant, since its old content is cleared first. The
      // result then moves over bit by bit, and out is not cleared, as the target owns the content
      // now.
      VARIANT *target = static_cast<VARIANT *>(result);
      ::VariantClear(target);
      *target = out;
      return S_OK;
    }
    if (V_VT(&out) != result_type) {
      // Converted in place, so an object that answers with a long still serves a caller asking for
      // a double.
      hr = ::VariantChangeType(&out, &out, 0, result_type);
      if (FAILED(hr)) {
        ::VariantClear(&out);
        return hr;
      }
    }
    switch (result_type) {
    case VT_I2:
      *static_cast<SHORT *>(result) = V_I2(&out);
      break;
    case VT_I4:
      *static_cast<LONG *>(result) = V_I4(&out);
      break;
    case VT_R8:
      *static_cast<double *>(result) = V_R8(&out);
      break;
    case VT_BOOL:
      *static_cast<VARIANT_BOOL *>(result) = V_BOOL(&out);
      break;
    case VT_BSTR:
      *static_cast<BSTR *>(result) = V_BSTR(&out); // handed over to the caller
      // Marked empty so that the clearing below does not free the string just given away.
      V_VT(&out) = VT_EMPTY;
      break;
    default:
      ::VariantClear(&out);
      return E_INVALIDARG;
    }
    ::VariantClear(&out);
    return S_OK;
  } catch (...) {
    // Running out of memory in the vectors ends here: the exception is counted and becomes an
    // HRESULT.
    af_exception_caught();
    return E_UNEXPECTED;
  }
}

// The value must be initialized beforehand, because InvokeHelperV clears it before storing the
// result.
HRESULT COleDispatchDriver::GetProperty(DISPID id, VARIANT *value) {
  return InvokeHelper(id, DISPATCH_PROPERTYGET, VT_VARIANT, value, VTS_NONE);
}
