// OLE automation of the framework: ANSI and automation strings both ways,
// the creation seam, the dispatch driver's argument kinds in order and by
// reference, its results and their conversion, calls the object raises,
// references held by copies, and the module-state guard.
#include "appframe.h"

#include "../../../gui/wtest_util.h"
#include "wtest_dispatch.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

// Count of live probes, shared by all the checks: WtDispatch gets its address, and the checks
// expect 0 once the last reference is released.
int ole_live = 0;

// Records what it is called with; by-reference arguments are changed the
// way a server fills its outputs.
class OleProbe final : public WtDispatch {
public:
  OleProbe() : WtDispatch(&ole_live) {}
  std::vector<VARTYPE> kinds;
  std::vector<std::string> values;
  // Tells whether the driver passed a result pointer; a call made with VT_EMPTY is expected to
  // pass none.
  bool result_given = false;
  WORD flags_seen = 0;
  // Owned by the probe: Call copies it out, so a check must clear a string held here before
  // storing another.
  VARIANT answer = {}; // what the call returns
  bool raise = false;

  // Starts a fresh record on each call, so a check sees just the latest one. The driver's
  // arguments are expected here in call order.
  HRESULT Call(DISPID id, std::vector<VARIANTARG *> &args, VARIANT *result, EXCEPINFO *ei) override {
    kinds.clear();
    values.clear();
    result_given = result != nullptr;
    // Raising comes before the arguments are looked at, so such a call leaves both records empty.
    // The description string passes to the caller along with the record.
    if (raise) {
      ei->bstrDescription = AfAnsiToBstr("refused");
      ei->scode = E_FAIL;
      return DISP_E_EXCEPTION;
    }
    char buf[64];
    for (VARIANTARG *a : args) {
      kinds.push_back(V_VT(a));
      switch (V_VT(a)) {
      case VT_I2:
        values.push_back(std::to_string(V_I2(a)));
        break;
      case VT_I4:
        values.push_back(std::to_string(V_I4(a)));
        break;
      case VT_R8:
        std::snprintf(buf, sizeof buf, "%g", V_R8(a));
        values.push_back(buf);
        break;
      case VT_BSTR:
        values.push_back(AfBstrToAnsi(V_BSTR(a)));
        break;
      case VT_BOOL:
        values.push_back(V_BOOL(a) ? "true" : "false");
        break;
      // Records the incoming value first, then writes through the pointer, so one call proves both
      // directions: 5 goes in and 22 comes back.
      case VT_I2 | VT_BYREF:
        values.push_back(std::to_string(*V_I2REF(a)));
        *V_I2REF(a) = 22;
        break;
      case VT_I4 | VT_BYREF:
        values.push_back(std::to_string(*V_I4REF(a)));
        *V_I4REF(a) = 44;
        break;
      // An in/out string belongs to the caller, so the old one is freed before its replacement is
      // stored; otherwise it would leak.
      case VT_BSTR | VT_BYREF:
        values.push_back(AfBstrToAnsi(*V_BSTRREF(a)));
        ::SysFreeString(*V_BSTRREF(a));
        *V_BSTRREF(a) = AfAnsiToBstr("changed");
        break;
      // Records the type held inside the variant, not its value: a string gives "8", the number of
      // VT_BSTR. Clearing must come before the new type is set, or the string would be lost.
      case VT_VARIANT | VT_BYREF:
        values.push_back(std::to_string(V_VT(V_VARIANTREF(a))));
        ::VariantClear(V_VARIANTREF(a));
        V_VT(V_VARIANTREF(a)) = VT_I4;
        V_I4(V_VARIANTREF(a)) = 7;
        break;
      default:
        values.push_back("?");
        break;
      }
    }
    if (result)
      ::VariantCopy(result, &answer);
    // Member 99 plays the one the object lacks; its arguments are still recorded and the answer is
    // still copied.
    return id == 99 ? DISP_E_MEMBERNOTFOUND : S_OK;
  }
};

const CLSID ole_clsid = {0x0AE10001, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
// Borrowed pointer to the newest probe. The reference belongs to whoever asked for the object, so
// this dangles once that holder releases it.
OleProbe *ole_last = nullptr;
bool ole_refuse = false;

HRESULT ole_progid(const char *progid, CLSID *clsid, void *) {
  if (std::strcmp(progid, "Probe.Object") != 0)
    return CO_E_CLASSSTRING;
  *clsid = ole_clsid;
  return S_OK;
}

HRESULT ole_create(REFCLSID clsid, IDispatch **object, void *) {
  // Refusing leaves ole_last and the live count as they were, since no probe is made.
  if (ole_refuse || !IsEqualCLSID(clsid, ole_clsid))
    return REGDB_E_CLASSNOTREG;
  ole_last = new OleProbe;
  *object = ole_last;
  return S_OK;
}

void ole_string_checks() {
  // A null text becomes an empty string that is itself not null, and it still has to be freed.
  BSTR empty = AfAnsiToBstr(nullptr);
  CHECK(empty && ::SysStringLen(empty) == 0);
  ::SysFreeString(empty);
  // The accented letters are single bytes above 127, so the length check holds only if each byte
  // becomes one wide character.
  const char *texts[] = {"", "Region", "Caf\xe9 & cr\xe8me", "a\tb"};
  for (const char *t : texts) {
    BSTR b = AfAnsiToBstr(t);
    CHECK(b && ::SysStringLen(b) == std::strlen(t));
    CHECK(AfBstrToAnsi(b) == t);
    ::SysFreeString(b);
  }
  CHECK(AfBstrToAnsi(nullptr).empty());
}

void ole_seam_checks() {
  CLSID id;
  CHECK(AfClsidFromProgId(nullptr, &id) == E_POINTER);
  CHECK(AfClsidFromProgId("Probe.Object", nullptr) == E_POINTER);
  // Without the seam the registry answers: nothing is registered.
  CHECK(FAILED(AfClsidFromProgId("Probe.Object", &id)));
  COleDispatchDriver none;
  // Starts as success so that the check proves CreateDispatch wrote the failure code.
  HRESULT hr = S_OK;
  CHECK(!none.CreateDispatch("Probe.Object", &hr) && FAILED(hr));

  AfOleHooks hooks;
  hooks.from_progid = ole_progid;
  hooks.create = ole_create;
  // The hooks stay installed after this function: the later checks create probes by ole_clsid and
  // depend on it, until InitInstance removes them.
  AfOleHooks previous = AfSetOleHooks(&hooks);
  CHECK(!previous.from_progid && !previous.create);
  CHECK(AfClsidFromProgId("Probe.Object", &id) == S_OK && IsEqualCLSID(id, ole_clsid));
  CHECK(AfClsidFromProgId("Other.Object", &id) == CO_E_CLASSSTRING);
  COleDispatchDriver d;
  CHECK(d.CreateDispatch("Probe.Object", &hr) && hr == S_OK && d.m_lpDispatch == ole_last);
  ole_refuse = true;
  // A refused creation leaves the driver empty rather than holding its earlier object.
  CHECK(!d.CreateDispatch(ole_clsid, &hr) && hr == REGDB_E_CLASSNOTREG && !d.m_lpDispatch);
  ole_refuse = false;
  CHECK(ole_live == 0); // the first object went with the second attempt
}

void ole_invoke_checks() {
  COleDispatchDriver d;
  SHORT s = 0;
  // A driver without an object reports E_POINTER instead of making the call.
  CHECK(d.InvokeHelper(1, DISPATCH_METHOD, VT_I2, &s, VTS_NONE) == E_POINTER);
  CHECK(d.CreateDispatch(ole_clsid));
  OleProbe *p = ole_last;

  // Every kind, in call order; the by-reference ones come back changed.
  SHORT short_ref = 5;
  LONG long_ref = 6;
  BSTR text_ref = AfAnsiToBstr("before");
  VARIANT var_ref;
  ::VariantInit(&var_ref);
  V_VT(&var_ref) = VT_BSTR;
  V_BSTR(&var_ref) = AfAnsiToBstr("x");
  VARIANT by_value;
  ::VariantInit(&by_value);
  V_VT(&by_value) = VT_I4;
  V_I4(&by_value) = 31;
  V_VT(&p->answer) = VT_I4;
  V_I4(&p->answer) = 3;
  LONG result = 0;
  // 70000 does not fit in 16 bits, so a long cut to a short would show. The by-value variant is
  // passed by address but arrives as its content, a VT_I4 of 31.
  HRESULT hr = d.InvokeHelper(5, DISPATCH_METHOD, VT_I4, &result,
                              VTS_I2 VTS_I4 VTS_R8 VTS_BSTR VTS_BOOL VTS_VARIANT VTS_PI2 VTS_PI4 VTS_PBSTR VTS_PVARIANT,
                              -2, 70000, 2.5, "text", TRUE, &by_value, &short_ref, &long_ref, &text_ref, &var_ref);
  CHECK(hr == S_OK && result == 3);
  // IDispatch carries arguments last first, so this list of differing kinds would expose a missing
  // reversal.
  std::vector<VARTYPE> kinds = {VT_I2,
                                VT_I4,
                                VT_R8,
                                VT_BSTR,
                                VT_BOOL,
                                VT_I4,
                                VT_I2 | VT_BYREF,
                                VT_I4 | VT_BYREF,
                                VT_BSTR | VT_BYREF,
                                VT_VARIANT | VT_BYREF};
  std::vector<std::string> values = {"-2", "70000", "2.5", "text", "true", "31", "5", "6", "before", "8"};
  CHECK(p->kinds == kinds && p->values == values);
  CHECK(short_ref == 22 && long_ref == 44 && AfBstrToAnsi(text_ref) == "changed");
  CHECK(V_VT(&var_ref) == VT_I4 && V_I4(&var_ref) == 7);
  ::SysFreeString(text_ref);

  // Results: changed to the type asked for, handed over, or none at all.
  V_VT(&p->answer) = VT_I4;
  V_I4(&p->answer) = 12;
  // The answer is a VT_I4 of 12 while a short is asked for, so the driver has to convert it.
  CHECK(d.InvokeHelper(1, DISPATCH_PROPERTYGET, VT_I2, &s, VTS_NONE) == S_OK && s == 12 && p->result_given);
  ::VariantClear(&p->answer);
  V_VT(&p->answer) = VT_BSTR;
  V_BSTR(&p->answer) = AfAnsiToBstr("12.5");
  double r8 = 0;
  CHECK(d.InvokeHelper(1, DISPATCH_PROPERTYGET, VT_R8, &r8, VTS_NONE) == S_OK && r8 == 12.5);
  BSTR got = nullptr;
  // The returned string now belongs to the caller, who frees it.
  CHECK(d.InvokeHelper(1, DISPATCH_PROPERTYGET, VT_BSTR, &got, VTS_NONE) == S_OK && AfBstrToAnsi(got) == "12.5");
  ::SysFreeString(got);
  VARIANT v;
  ::VariantInit(&v);
  CHECK(d.GetProperty(1, &v) == S_OK && V_VT(&v) == VT_BSTR);
  ::VariantClear(&v);
  ::VariantClear(&p->answer);
  V_VT(&p->answer) = VT_BSTR;
  V_BSTR(&p->answer) = AfAnsiToBstr("not a number");
  // A marker value: when the text cannot become a number, the output variable must stay untouched.
  s = 9;
  CHECK(FAILED(d.InvokeHelper(1, DISPATCH_PROPERTYGET, VT_I2, &s, VTS_NONE)) && s == 9);
  CHECK(d.InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_NONE) == S_OK && !p->result_given);
  ::VariantClear(&p->answer);

  // Failures: an unknown kind calls nothing; a member the object lacks; a
  // call the object raises keeps its exception record until the next call.
  p->kinds = {VT_NULL};
  CHECK(d.InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, "\x7f", 1) == E_INVALIDARG);
  // The marker set before the call survives, which proves Call was not reached, as it would have
  // cleared the list.
  CHECK(p->kinds.size() == 1 && p->kinds[0] == VT_NULL);
  CHECK(d.InvokeHelper(99, DISPATCH_METHOD, VT_I2, &s, VTS_BSTR, "gone") == DISP_E_MEMBERNOTFOUND);
  p->raise = true;
  CHECK(d.InvokeHelper(1, DISPATCH_METHOD, VT_I2, &s, VTS_NONE) == DISP_E_EXCEPTION);
  CHECK(AfBstrToAnsi(d.m_lastException.bstrDescription) == "refused" && d.m_lastException.scode == E_FAIL);
  p->raise = false;
  CHECK(d.InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_NONE) == S_OK);
  CHECK(d.m_lastException.bstrDescription == nullptr);
}

void ole_reference_checks() {
  {
    COleDispatchDriver a;
    CHECK(a.CreateDispatch(ole_clsid));
    COleDispatchDriver b(a);
    COleDispatchDriver c;
    c = a;
    // Self-assignment must leave the count at three. A lost reference would destroy the probe when
    // b releases, and an extra one would keep it alive after the block.
    c = c;
    CHECK(b.m_lpDispatch == a.m_lpDispatch && c.m_lpDispatch == a.m_lpDispatch);
    a.ReleaseDispatch();
    CHECK(!a.m_lpDispatch && ole_live == 1);
    b.ReleaseDispatch();
    // c still holds the last reference; its destructor gives it up at the end of the block.
    CHECK(ole_live == 1);
  }
  CHECK(ole_live == 0);

  // Attached without release: the driver leaves the reference alone.
  auto *probe = new OleProbe;
  {
    COleDispatchDriver borrowed;
    // With FALSE the driver's destructor does not release, so the reference from new stays with
    // this function.
    borrowed.AttachDispatch(probe, FALSE);
  }
  CHECK(ole_live == 1);
  {
    COleDispatchDriver owner(probe);
    // Detaching hands the reference back without releasing it, which is why the probe outlives the
    // owner and needs the explicit Release below.
    CHECK(owner.DetachDispatch() == probe && !owner.m_lpDispatch);
  }
  CHECK(ole_live == 1);
  probe->Release();
  CHECK(ole_live == 0);
}

void ole_state_checks() {
  CHECK(AfxOleInit() && AfxOleInit());
  AfxEnableControlContainer();
  HINSTANCE program = AfxGetResourceHandle();
  AFX_MODULE_STATE outer, inner;
  // Handles of two loaded system libraries serve merely as values that differ from each other and
  // from the program's own.
  outer.m_hCurrentResourceHandle = GetModuleHandleA("kernel32.dll");
  inner.m_hCurrentResourceHandle = GetModuleHandleA("user32.dll");
  {
    AFX_MANAGE_STATE(&outer);
    CHECK(AfxGetResourceHandle() == outer.m_hCurrentResourceHandle);
    {
      AFX_MANAGE_STATE(&inner);
      CHECK(AfxGetResourceHandle() == inner.m_hCurrentResourceHandle);
    }
    // Leaving the inner scope restores the outer state, not the program's, so the guards nest.
    CHECK(AfxGetResourceHandle() == outer.m_hCurrentResourceHandle);
  }
  CHECK(AfxGetResourceHandle() == program);
  CHECK(AfxGetStaticModuleState()->m_hCurrentResourceHandle == GetModuleHandleA(nullptr));
}

class OleTestApp : public CWinApp {
public:
  OleTestApp() : CWinApp("OLE checks") {}
  // The order matters: the seam checks need the hooks still absent and then leave them installed
  // for the next two. Returning FALSE ends the program without a message loop.
  BOOL InitInstance() override {
    ole_state_checks();
    ole_string_checks();
    ole_seam_checks();
    ole_invoke_checks();
    ole_reference_checks();
    AfSetOleHooks(nullptr);
    CHECK(ole_live == 0);
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_framework_appframe_ole", wtest::failures);
    // The exit code carries the outcome: 1 if any check failed, otherwise 0.
    return wtest::failures ? 1 : 0;
  }
};

OleTestApp ole_app;

} // namespace
