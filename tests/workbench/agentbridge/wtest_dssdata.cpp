// The connection against automation objects of the test's own (handed in
// through the framework's creation seam, no registration): class ids, the
// login modes and the login dialog, the report pipeline end to end with its
// status texts, the result's types, names and cells, copies, wiped
// passwords, and servers that raise, answer with bad statuses or return
// arrays of the wrong shape.
#include "appframe.h"
#include "dssdata.h"
#include "dssres.h"

#include "../../gui/wtest_util.h"
#include "../framework/appframe/wtest_dispatch.h"

#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

using wtest::report_fd;

// ---- the test's server --------------------------------------------------------------------------

enum FdKind { FD_ENGINE, FD_XTAB, FD_SERVER };

struct FdColumn {
  VARTYPE type; // reported in row -1
  std::vector<VARIANT> cells;
};

// Script and log of the fake server in one: a check sets the answers first, and the objects write
// down what reached them. FdObject keeps a plain pointer to it, so a state has to outlive the
// connections that use it. The checks therefore declare it before them.
struct FdState {
  SHORT tier = 0;
  SHORT initialised = 0;     // what both "initialised" properties answer
  bool tier_as_text = false; // the tier property answers a text
  // Any nonzero value is returned before an output string is written, so the caller gets its
  // strings back as it sent them.
  SHORT init_status = 0;
  std::vector<std::string> init_in; // project, u1, p1, u2, p2, u3, p3 as received
  // Stays at -1 until an initialize call has passed the argument checks.
  SHORT init_mode = -1;
  // Same order as init_in. Slot 0, the project, goes back on each success; slots 1 to 6 only when
  // the first user id came in empty.
  std::vector<std::string> init_out = {"Sales", "meta", "mpw", "ware", "wpw", "mart", "dpw"};
  std::string report_seen;
  std::string templ = "T1", filter = "F1";
  SHORT def_status = 0;
  SHORT sql_status = 0;
  SHORT exec_status = 0;
  LONG exec_count = 42;
  std::set<DISPID> raise;         // members that raise instead of answering
  std::function<void(VARIANT *)> descriptors; // SQL output 3
  std::function<void(VARIANT *)> result;      // the query result
  // Counted per member id, including calls that then raise. Reading a missing id through
  // operator[] yields 0, which is what the "was not called" checks compare with.
  std::map<DISPID, int> calls;
  int live = 0; // objects alive
  std::vector<std::string> sql_args; // filter, template as received
};

// Read by fd_create at the moment an object is made. Objects that already exist keep the pointer
// they were built with.
FdState *fd_state = nullptr;

std::string fd_text(BSTR s) { return AfBstrToAnsi(s); }

// One class plays all three servers. Call receives the arguments in reading order, so a[0] is the
// first one, checks their count and types strictly, and then answers from the shared FdState.
// Apart from the cross-tab's execute, which looks at kind_, a member is answered whichever object
// it is called on.
class FdObject final : public WtDispatch {
public:
  FdObject(FdKind kind, FdState *state) : WtDispatch(&state->live), kind_(kind), state_(state) {}
  HRESULT Call(DISPID id, std::vector<VARIANTARG *> &a, VARIANT *result, EXCEPINFO *ei) override {
    FdState &s = *state_;
    // Counted before the raise test, so a raising member still shows up as called.
    s.calls[id]++;
    if (s.raise.count(id)) {
      // The caller may pass no EXCEPINFO. When it does, the structure is zeroed first so that its
      // other strings and the deferred fill-in pointer are null; the description then belongs to
      // the caller.
      if (ei) {
        std::memset(ei, 0, sizeof *ei);
        ei->scode = E_FAIL;
        ei->bstrDescription = AfAnsiToBstr("the server raised");
      }
      return DISP_E_EXCEPTION;
    }
    // The member's status travels in the result as a VT_I2 while the call itself succeeds with
    // S_OK. A bad status and a raised exception are thus two separate failure paths for the
    // client.
    auto answer = [&](SHORT status) {
      if (result) {
        V_VT(result) = VT_I2;
        V_I2(result) = status;
      }
      return S_OK;
    };
    // Replaces a by-reference string: the caller's old BSTR is freed first, as overwriting the
    // pointer would leak it, and the caller owns the new one.
    auto put = [](VARIANTARG *arg, const std::string &text) {
      ::SysFreeString(*V_BSTRREF(arg));
      *V_BSTRREF(arg) = AfAnsiToBstr(text.c_str());
    };
    switch (id) {
    case DSS_ENGINE_TIER:
      // The text is "0", whose number would be an accepted tier, so the check that expects a
      // failure here tests the type of the answer and not its value.
      if (s.tier_as_text) {
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = AfAnsiToBstr("0");
        return S_OK;
      }
      return answer(s.tier);
    // Both ids give the same answer, but raise goes by id, so a check can make just one of them
    // fail.
    case DSS_ENGINE_INITIALISED_A:
    case DSS_ENGINE_INITIALISED_B:
      return answer(s.initialised);
    case DSS_ENGINE_INITIALIZE: {
      // Tested before anything is indexed, because the code below reads a[0] to a[7].
      if (a.size() != 8 || V_VT(a[7]) != VT_I2)
        return DISP_E_BADPARAMCOUNT;
      // Started afresh on each call, so the log holds the last login and not a run of several.
      s.init_in.clear();
      for (int i = 0; i < 7; i++) {
        if (V_VT(a[i]) != (VT_BSTR | VT_BYREF))
          return DISP_E_TYPEMISMATCH;
        s.init_in.push_back(fd_text(*V_BSTRREF(a[i])));
      }
      s.init_mode = V_I2(a[7]);
      // Placed after the recording and before the outputs: a refused login is still visible in
      // init_in.
      if (s.init_status)
        return answer(s.init_status);
      // An empty login is answered with the server's own.
      if (s.init_in[1].empty())
        for (int i = 1; i < 7; i++)
          put(a[i], s.init_out[i]);
      // The project is replaced even when the caller supplied a login of its own.
      put(a[0], s.init_out[0]);
      return answer(0);
    }
    case DSS_ENGINE_REPORT_DEF:
      if (a.size() != 3 || V_VT(a[0]) != VT_BSTR || V_VT(a[1]) != (VT_BSTR | VT_BYREF) ||
          V_VT(a[2]) != (VT_BSTR | VT_BYREF))
        return DISP_E_TYPEMISMATCH;
      // Logged before the status is considered, so a refused definition still shows which report
      // was asked for.
      s.report_seen = fd_text(V_BSTR(a[0]));
      if (s.def_status)
        return answer(s.def_status);
      // Template first, filter second here; the SQL call below takes the two in the opposite
      // order.
      put(a[1], s.templ);
      put(a[2], s.filter);
      return answer(0);
    case DSS_ENGINE_GENERATE_SQL: {
      if (a.size() != 7 || V_VT(a[0]) != VT_BSTR || V_VT(a[1]) != VT_BSTR || V_VT(a[6]) != VT_I2)
        return DISP_E_TYPEMISMATCH;
      // The filter is argument 0 and the template argument 1, so a client that passes on the
      // definition's outputs in the order it got them is caught by the sql_args comparison.
      s.sql_args = {fd_text(V_BSTR(a[0])), fd_text(V_BSTR(a[1]))};
      for (int i = 2; i < 6; i++) {
        VARIANT *out = V_VARIANTREF(a[i]);
        // Each output comes prepared as a two-string array.
        if (V_VT(a[i]) != (VT_VARIANT | VT_BYREF) || V_VT(out) != (VT_ARRAY | VT_BSTR))
          return DISP_E_TYPEMISMATCH;
      }
      // Only reached with well-formed arguments, so the bad-status case also proves that the four
      // outputs were prepared properly.
      if (s.sql_status)
        return answer(s.sql_status);
      // The prepared array has to be cleared before the type is overwritten, or it would leak.
      // Outputs two and four keep their prepared arrays, and so does output three when no
      // descriptors are set.
      VARIANT *sql1 = V_VARIANTREF(a[2]);
      ::VariantClear(sql1);
      V_VT(sql1) = VT_BSTR;
      V_BSTR(sql1) = AfAnsiToBstr("select 1");
      if (s.descriptors)
        s.descriptors(V_VARIANTREF(a[4]));
      return answer(0);
    }
    case DSS_XTAB_EXECUTE: {
      // The one member bound to a kind: sent to the engine or the server object, it fails as
      // unknown.
      if (kind_ != FD_XTAB)
        return DISP_E_MEMBERNOTFOUND;
      if (a.size() != 4 || V_VT(a[2]) != (VT_VARIANT | VT_BYREF) || V_VT(a[3]) != (VT_I4 | VT_BYREF))
        return DISP_E_TYPEMISMATCH;
      if (s.exec_status)
        return answer(s.exec_status);
      // Without a result function the caller's VARIANT is left untouched, yet the count is written
      // and status 0 returned. The client has to notice the missing array itself.
      if (s.result)
        s.result(V_VARIANTREF(a[2]));
      *V_I4REF(a[3]) = s.exec_count;
      return answer(0);
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
    }
  }

private:
  FdKind kind_;
  FdState *state_;
};

// The index is shared by three places: this table, the names in fd_from_progid and the FdKind
// values. fd_create casts the index to a kind, so the orders must agree.
const CLSID fd_clsids[3] = {{0x1D5A0001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}},
                            {0x1D5A0002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}},
                            {0x1D5A0003, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}}};
// The one program id that lookups should fail for. It matches none of them once cleared.
std::string fd_missing_progid;

// The name set as missing is tested first, so it fails even though it is in the table.
HRESULT fd_from_progid(const char *progid, CLSID *clsid, void *) {
  const char *names[3] = {"DSSAPI.ENGINE", "DSSAPI.XTAB", "DSSAPI.SERVER"};
  for (int i = 0; i < 3; i++)
    if (fd_missing_progid != progid && std::strcmp(progid, names[i]) == 0) {
      *clsid = fd_clsids[i];
      return S_OK;
    }
  return CO_E_CLASSSTRING;
}

HRESULT fd_create(REFCLSID clsid, IDispatch **object, void *) {
  for (int i = 0; i < 3; i++)
    if (IsEqualCLSID(clsid, fd_clsids[i])) {
      *object = new FdObject(static_cast<FdKind>(i), fd_state);
      return S_OK;
    }
  return REGDB_E_CLASSNOTREG;
}

// ---- what the user sees -------------------------------------------------------------------------------

std::vector<std::string> fd_boxes;  // message box texts
std::vector<std::string> fd_status; // status texts
int fd_dialogs = 0;
std::function<void(HWND)> fd_drive;

// Message boxes are recorded and answered with IDOK without being shown. A dialog passes through
// twice: the first phase counts it and asks to drive it, the later one has a window to work on.
// Whatever the driver does must lead to the dialog closing, or the run would not end.
int fd_hook(AfModalRun *run, int phase, void *) {
  if (run->kind == AF_RUN_MESSAGE_BOX) {
    fd_boxes.push_back(run->text);
    run->result = IDOK;
    return AF_HOOK_ANSWER;
  }
  if (run->kind != AF_RUN_DIALOG)
    return AF_HOOK_RUN;
  // Counting in this phase only keeps a dialog from being counted twice.
  if (phase == AF_PHASE_BEFORE) {
    fd_dialogs++;
    return AF_HOOK_DRIVE;
  }
  // With no driver set, the dialog gets the IDCANCEL command, the same one Esc produces. It is
  // posted, not sent, so it is handled by the message loop after the hook has returned.
  if (fd_drive)
    fd_drive(run->hwnd);
  else
    PostMessageA(run->hwnd, WM_COMMAND, IDCANCEL, 0);
  return AF_HOOK_RUN;
}

void fd_status_sink(const char *text, void *) { fd_status.push_back(text); }

// Brings the server's script, its counters and the recorded output back to the start. Dropping
// fd_drive matters too: drivers capture locals of their block by reference and must not be run
// after it. Anything a check wants to differ is set after this call.
void fd_reset(FdState &s) {
  s = FdState();
  fd_state = &s;
  fd_boxes.clear();
  fd_status.clear();
  fd_dialogs = 0;
  fd_drive = nullptr;
  fd_missing_progid.clear();
}

std::string fd_join(const std::vector<std::string> &v) {
  std::string out;
  for (const std::string &s : v)
    out += (out.empty() ? "" : " | ") + s;
  return out;
}

// Compares all boxes since the last use and then empties the list, so each use covers only its own
// stretch. With no arguments it demands that there were none. Being a macro, it reports the line
// of the check that used it.
#define FD_EXPECT_BOXES(...)                                                                               \
  do {                                                                                                     \
    std::vector<std::string> want_ = {__VA_ARGS__};                                                        \
    CHECK(fd_boxes == want_);                                                                              \
    if (fd_boxes != want_)                                                                                 \
      dprintf(report_fd, "%d: boxes \"%s\"\n", __LINE__, fd_join(fd_boxes).c_str());                       \
    fd_boxes.clear();                                                                                      \
  } while (0)

// ---- results the test's server returns ----------------------------------------------------------------

VARIANT fd_v_i2(SHORT v) {
  VARIANT x;
  ::VariantInit(&x);
  V_VT(&x) = VT_I2;
  V_I2(&x) = v;
  return x;
}

// descriptors: (name, first, last, parts) as a (7, n) array of texts.
std::function<void(VARIANT *)> fd_descriptors(std::vector<std::vector<const char *>> ds) {
  // The list is captured by value because the function runs later, when the SQL call is answered.
  // Each run builds a new array, since the caller takes it over.
  return [ds](VARIANT *out) {
    ::VariantClear(out);
    // Each bound is a count followed by a lower bound: seven attributes in the first dimension,
    // one descriptor per step of the second, both from 0.
    SAFEARRAYBOUND b[2] = {{7, 0}, {static_cast<ULONG>(ds.size()), 0}};
    SAFEARRAY *a = ::SafeArrayCreate(VT_BSTR, 2, b);
    for (size_t d = 0; d < ds.size(); d++) {
      // The name sits at attribute 2, first and last column at 4 and 5, the parts at 6. {"Region",
      // "1", "2", ""} becomes "", "", "Region", "", "1", "2", "".
      const char *attrs[7] = {"", "", ds[d][0], "", ds[d][1], ds[d][2], ds[d][3]};
      for (LONG i = 0; i < 7; i++) {
        LONG index[2] = {i, static_cast<LONG>(d)};
        // SafeArrayPutElement stores a copy of the string, so this one is freed after each
        // element.
        BSTR s = AfAnsiToBstr(attrs[i]);
        ::SafeArrayPutElement(a, index, s);
        ::SysFreeString(s);
      }
    }
    V_VT(out) = VT_ARRAY | VT_BSTR;
    V_ARRAY(out) = a;
  };
}

// The result: columns x (types row + rows) VARIANTs, row index from -1.
std::function<void(VARIANT *)> fd_result(std::vector<VARTYPE> types, long rows,
                                         std::function<VARIANT(long col, long row)> cell) {
  return [types, rows, cell](VARIANT *out) {
    ::VariantClear(out);
    // The row dimension has one element more than there are rows and starts at -1: ten rows give
    // indices -1 to 9, with the types in row -1.
    SAFEARRAYBOUND b[2] = {{static_cast<ULONG>(types.size()), 0}, {static_cast<ULONG>(rows + 1), -1}};
    SAFEARRAY *a = ::SafeArrayCreate(VT_VARIANT, 2, b);
    for (size_t c = 0; c < types.size(); c++) {
      LONG index[2] = {static_cast<LONG>(c), -1};
      // A column type is stored as a small integer, so VT_CY arrives as an I2 with the value 6.
      VARIANT t = fd_v_i2(static_cast<SHORT>(types[c]));
      ::SafeArrayPutElement(a, index, &t);
      for (long r = 0; r < rows; r++) {
        index[1] = r;
        // The array takes a copy of the VARIANT, so the cell's own one is cleared after storing;
        // otherwise its string would leak.
        VARIANT v = cell(static_cast<long>(c), r);
        ::SafeArrayPutElement(a, index, &v);
        ::VariantClear(&v);
      }
    }
    V_VT(out) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(out) = a;
  };
}

// The report of the pipeline checks: store, region pair, units, price and
// a flag; five columns, ten rows.
VARIANT fd_sales_cell(long col, long row) {
  VARIANT v;
  ::VariantInit(&v);
  switch (col) {
  case 0:
    V_VT(&v) = VT_BSTR;
    // Even rows are empty texts, which makes an empty but valid cell part of the checks.
    V_BSTR(&v) = AfAnsiToBstr(row % 2 ? "North" : "");
    break;
  case 1:
    V_VT(&v) = VT_I2;
    // Runs from -3 to 6 over the ten rows, so the sign has to survive the conversion.
    V_I2(&v) = static_cast<SHORT>(row - 3);
    break;
  case 2:
    V_VT(&v) = VT_I4;
    V_I4(&v) = 1000 * row;
    break;
  case 3:
    V_VT(&v) = VT_CY;
    // A currency value is an integer scaled by 10000: row 4 holds 125004, which is 12.5004.
    V_CY(&v).int64 = 125000 + row; // 12.5 and a bit
    break;
  default:
    V_VT(&v) = VT_BOOL;
    // True in rows 0, 3, 6 and 9. VARIANT_TRUE is -1, not 1.
    V_BOOL(&v) = row % 3 ? VARIANT_FALSE : VARIANT_TRUE;
    break;
  }
  return v;
}

// The three descriptors cover columns 0, 1 to 2 and 3 to 4, exactly the five columns of the
// result. Changing one side without the other makes the data preparation fail, as the hostile
// cases show.
void fd_sales(FdState &s) {
  s.descriptors = fd_descriptors({{"Store", "0", "0", ""}, {"Region", "1", "2", ""}, {"Sales", "3", "4", ""}});
  s.result = fd_result({VT_BSTR, VT_I2, VT_I4, VT_CY, VT_BOOL}, 10, fd_sales_cell);
}

// A connection whose class ids are known.
void fd_connect(CDssData &d) { CHECK(d.GetDSSClassId() == 0); }

// ---- checks ----------------------------------------------------------------------------------------------

void fd_classid_checks() {
  FdState s;
  fd_reset(s);
  CDssData d;
  // No class ids have been looked up yet, so the engine cannot be created. The same connection
  // succeeds with the lookup further down, so the failure is not sticky.
  CHECK(d.DssInitialize(nullptr, 3, 0) == 1);
  FD_EXPECT_BOXES("Error Creating Dispatch For ENGINE");
  CHECK(s.live == 0);

  const char *missing[3] = {"DSSAPI.ENGINE", "DSSAPI.XTAB", "DSSAPI.SERVER"};
  // One lookup at a time is made to fail, each on a new connection, and the box has to name the
  // one that is missing.
  for (const char *m : missing) {
    fd_missing_progid = m;
    CDssData e;
    CHECK(e.GetDSSClassId() == 1);
    FD_EXPECT_BOXES(std::string("Error: ") + m + " ClassId Not Found");
  }
  fd_missing_progid.clear();
  CHECK(d.GetDSSClassId() == 0);
  CHECK(IsEqualCLSID(d.EngineClassId(), fd_clsids[0]) && IsEqualCLSID(d.XTabClassId(), fd_clsids[1]) &&
        IsEqualCLSID(d.ServerClassId(), fd_clsids[2]));
  FD_EXPECT_BOXES();
}

void fd_login_checks() {
  FdState s;
  fd_reset(s);
  {
    // The engine's own login: empty credentials go in, the returned ones
    // are kept; the project comes back too.
    CDssData d;
    fd_connect(d);
    d.m_strProject = "Proj";
    // Mode 3 goes to the engine without a dialog, even with option bit 0 set.
    CHECK(d.DssInitialize(nullptr, 3, 1) == 0);
    CHECK(fd_dialogs == 0);
    CHECK(s.init_mode == 3);
    std::vector<std::string> empty_login = {"Proj", "", "", "", "", "", ""};
    CHECK(s.init_in == empty_login);
    CHECK(d.m_bCredentials && d.m_strUserId[0] == "meta" && d.m_strPassword[0] == "mpw" &&
          d.m_strUserId[2] == "mart" && d.m_strPassword[2] == "dpw" && d.m_strProject == "Sales");
    // The server's tier value 0 is reported as mode 2; further down, 1 is reported as 3.
    CHECK(d.TierMode() == 2 && d.HasXTab() && d.HasServer());
    // Engine, cross-tab and server object, one of each.
    CHECK(s.live == 3);
    FD_EXPECT_BOXES();

    // Again, with the engine initialised: one message, success.
    s.initialised = 1;
    // Succeeds without a second login: the call count below stays at 1.
    CHECK(d.DssInitialize(nullptr, 3, 1) == 0);
    FD_EXPECT_BOXES("DSS Objects Already Initialized");
    CHECK(s.calls[DSS_ENGINE_INITIALIZE] == 1);

    // Forgetting: passwords and the credentials flag go, user ids stay.
    d.CleanUp(1);
    // An argument of 1 keeps passwords and tier; only the 0 that follows drops them.
    CHECK(d.m_strPassword[0] == "mpw" && d.TierMode() == 2);
    d.CleanUp(0);
    CHECK(d.m_strPassword[0].IsEmpty() && d.m_strPassword[1].IsEmpty() && d.m_strPassword[2].IsEmpty());
    CHECK(!d.m_bCredentials && d.TierMode() == 0 && d.ColumnCount() == 0 && d.RowCount() == 0);
    CHECK(d.m_strUserId[0] == "meta");
  }
  CHECK(s.live == 0);

  {
    // The engine initialised by someone else: the connection still makes
    // the objects its queries need.
    fd_reset(s);
    s.initialised = 1;
    fd_sales(s);
    CDssData d;
    fd_connect(d);
    CHECK(d.DssInitialize(nullptr, 3, 0) == 0);
    FD_EXPECT_BOXES("DSS Objects Already Initialized");
    CHECK(d.HasXTab() && d.HasServer());
    d.m_strReport = "Sales";
    CHECK(d.CheckTier() == 0);
    CHECK(d.ProcessReport() == 0 && d.ColumnCount() == 5);
    // The report ran although this connection sent no login at all.
    CHECK(s.calls[DSS_ENGINE_INITIALIZE] == 0);
  }

  {
    // The module's login dialog: what was typed goes to the engine.
    fd_reset(s);
    CDssData d;
    fd_connect(d);
    d.m_strUserId[0] = "alice";
    std::string shown;
    bool warehouse_enabled = true;
    // Runs inside the dialog: it reads what was prefilled, types over it and then posts the button
    // click. The captured locals are alive because DssInitialize does not return before the dialog
    // is closed.
    fd_drive = [&](HWND dlg) {
      char buf[64] = "";
      GetDlgItemTextA(dlg, IDC_DSS_USER1, buf, sizeof buf);
      shown = buf;
      // In the two-tier case the second login is not needed, and its field has to be disabled.
      warehouse_enabled = IsWindowEnabled(GetDlgItem(dlg, IDC_DSS_USER2));
      SetDlgItemTextA(dlg, IDC_DSS_USER1, "bob");
      SetDlgItemTextA(dlg, IDC_DSS_PASSWORD1, "hunter2");
      PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_DSS_LOGIN, BN_CLICKED), 0);
    };
    CHECK(d.DssInitialize(nullptr, 0, 1) == 0);
    CHECK(fd_dialogs == 1 && shown == "alice" && !warehouse_enabled);
    // The project was not set and the other two logins are not in use, so those slots arrive
    // empty. As the user id is not, the server leaves the login as typed.
    std::vector<std::string> typed = {"", "bob", "hunter2", "", "", "", ""};
    CHECK(s.init_in == typed && s.init_mode == 0);
    CHECK(d.m_bCredentials && d.m_strUserId[0] == "bob" && d.m_strPassword[0] == "hunter2");
    // Passwords never reach a message or a status.
    for (const std::string &b : fd_boxes)
      CHECK(b.find("hunter2") == std::string::npos);
    FD_EXPECT_BOXES();
  }

  {
    // Cancel (the button, then Esc): failure, no cross-tab object.
    fd_reset(s);
    CDssData d;
    fd_connect(d);
    fd_drive = [](HWND dlg) {
      // Typed before cancelling, so the check below can show that the connection does not keep it.
      SetDlgItemTextA(dlg, IDC_DSS_PASSWORD1, "typed");
      PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_DSS_CANCEL, BN_CLICKED), 0);
    };
    CHECK(d.DssInitialize(nullptr, 0, 1) == 1);
    // Without a driver the hook posts IDCANCEL, which covers Esc after the button.
    fd_drive = nullptr;
    CHECK(d.DssInitialize(nullptr, 0, 1) == 1);
    CHECK(fd_dialogs == 2 && !d.HasXTab() && s.calls[DSS_ENGINE_INITIALIZE] == 0);
    CHECK(d.m_strPassword[0].IsEmpty() && !d.m_bCredentials);
    FD_EXPECT_BOXES();
    // Mode 0 without option bit 0: no dialog.
    CHECK(d.DssInitialize(nullptr, 0, 0) == 0 && fd_dialogs == 2);
  }

  {
    // Three-tier: the dialog fills and reads all three logins; the query
    // refuses to run.
    fd_reset(s);
    s.tier = 1;
    fd_sales(s);
    CDssData d;
    fd_connect(d);
    // The driver leaves these two user ids alone, so "w" and "m" in the login sent prove that they
    // made the trip into the dialog and back.
    d.m_strUserId[1] = "w";
    d.m_strUserId[2] = "m";
    std::string shown2, shown3;
    fd_drive = [&](HWND dlg) {
      char buf[64] = "";
      GetDlgItemTextA(dlg, IDC_DSS_USER2, buf, sizeof buf);
      shown2 = buf;
      GetDlgItemTextA(dlg, IDC_DSS_USER3, buf, sizeof buf);
      shown3 = buf;
      SetDlgItemTextA(dlg, IDC_DSS_USER1, "u1");
      SetDlgItemTextA(dlg, IDC_DSS_PASSWORD1, "p1");
      SetDlgItemTextA(dlg, IDC_DSS_PASSWORD2, "p2");
      SetDlgItemTextA(dlg, IDC_DSS_PASSWORD3, "p3");
      PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_DSS_LOGIN, BN_CLICKED), 0);
    };
    CHECK(d.DssInitialize(nullptr, 0, 1) == 0);
    CHECK(d.TierMode() == 3 && shown2 == "w" && shown3 == "m");
    std::vector<std::string> typed = {"", "u1", "p1", "w", "p2", "m", "p3"};
    CHECK(s.init_in == typed);
    d.m_strReport = "Sales";
    fd_status.clear();
    d.SetStatusSink(fd_status_sink, nullptr);
    CHECK(d.ProcessReport() == 1);
    FD_EXPECT_BOXES("3-Tier Not Presently Supported");
    // The refusal comes late: the SQL is still generated, and only the execution is left out.
    CHECK(s.calls[DSS_ENGINE_GENERATE_SQL] == 1 && s.calls[DSS_XTAB_EXECUTE] == 0);
    CHECK(!fd_status.empty() && fd_status.back() == "Error Executing SQL");
  }

  // Failures of the engine.
  struct Bad {
    const char *what;
    std::function<void(FdState &)> set;
    const char *box;
    bool dialog_tier_read;
  };
  // A failure while reading the tier or the initialised property gives no box; a failing
  // initialize gives the same one whether it answers a bad status or raises.
  const Bad bads[] = {
      {"tier is text", [](FdState &t) { t.tier_as_text = true; }, nullptr, false},
      {"tier 2", [](FdState &t) { t.tier = 2; }, nullptr, false},
      {"tier raises", [](FdState &t) { t.raise.insert(DSS_ENGINE_TIER); }, nullptr, false},
      {"initialised raises", [](FdState &t) { t.raise.insert(DSS_ENGINE_INITIALISED_B); }, nullptr, false},
      {"status 5", [](FdState &t) { t.init_status = 5; }, "Error Trying To Initialize OLAP Engine", true},
      {"initialize raises", [](FdState &t) { t.raise.insert(DSS_ENGINE_INITIALIZE); },
       "Error Trying To Initialize OLAP Engine", true},
  };
  for (const Bad &b : bads) {
    fd_reset(s);
    b.set(s);
    CDssData d;
    fd_connect(d);
    long rc = d.DssInitialize(nullptr, 3, 0);
    // Whichever step fails, the connection must end up without a cross-tab object and without
    // credentials.
    bool ok = rc == 1 && !d.HasXTab() && !d.m_bCredentials;
    std::vector<std::string> want;
    if (b.box)
      want.push_back(b.box);
    ok = ok && fd_boxes == want;
    CHECK(ok);
    if (!ok)
      dprintf(report_fd, "engine failure \"%s\": %ld, boxes \"%s\"\n", b.what, rc, fd_join(fd_boxes).c_str());
  }
  CHECK(s.live == 0);
}

void fd_pipeline_checks() {
  FdState s;
  fd_reset(s);
  fd_sales(s);
  CDssData d;
  fd_connect(d);
  CHECK(d.DssInitialize(nullptr, 3, 0) == 0);
  d.SetStatusSink(fd_status_sink, nullptr);

  GLBLMEM hdrs = {};
  // Asking before a report has run fails and must leave the caller's block all zero, so there is
  // nothing to free.
  CHECK(d.GetColumnHdrs(&hdrs) == 1);
  GLBLMEM zero = {};
  CHECK(std::memcmp(&hdrs, &zero, sizeof hdrs) == 0);

  d.m_strReport = "Sales by store";
  CHECK(d.ProcessReport() == 0);
  std::vector<std::string> steps = {"Processing Report ...", "Generating SQL ...", "Executing Query ...",
                                    "Preparing Data ...",    "Data Ready ...",     "Report Processed."};
  // The whole list is compared, so a missing, repeated or reordered text fails. The sink was set
  // after the login, so only the report's own texts are in it.
  CHECK(fd_status == steps);
  if (fd_status != steps)
    dprintf(report_fd, "status \"%s\"\n", fd_join(fd_status).c_str());
  CHECK(s.report_seen == "Sales by store" && d.m_strTemplate == "T1" && d.m_strFilter == "F1");
  std::vector<std::string> sql_args = {"F1", "T1"};
  CHECK(s.sql_args == sql_args);
  CHECK(d.ColumnCount() == 5 && d.RowCount() == 10 && d.ExecutionCount() == 42);
  CHECK(d.m_bQueryExecuted && d.m_bDataReady && d.m_bNamesPrepared);
  FD_EXPECT_BOXES();

  GLBLMEM types = {};
  CHECK(d.GetColumnTypes(&types) == 0);
  // One DWORD per column, hence the 20 bytes below: text, I2, I4, currency and boolean.
  const DWORD want_types[5] = {8, 2, 3, 6, 11};
  CHECK(types.size == 20 && types.flags == (GLBL_ALLOCATED | GLBL_FILLED) &&
        std::memcmp(types.address, want_types, sizeof want_types) == 0);
  CHECK(d.GetColumnHdrs(&hdrs) == 0);
  // A descriptor spanning two columns yields two names, the first with "_Id" added: Region over 1
  // to 2 gives Region_Id and Region. The expected size is 43 bytes, since sizeof also counts the
  // literal's own terminator, which is taken off below.
  const char want_names[] = "Store\0Region_Id\0Region\0Sales_Id\0Sales\0\0\0\0\0\0";
  CHECK(hdrs.size == sizeof want_names - 1 && std::memcmp(hdrs.address, want_names, hdrs.size) == 0);

  // Every cell against what the server put there.
  int bad = 0;
  for (long r = 0; r < 10; r++)
    for (long c = 0; c < 5; c++) {
      DSSFIELD f;
      // Filled with a pattern so that a member GetCellData fails to set is noticed; for numeric
      // cells the text handle has to be reset to null.
      std::memset(&f, 0x5C, sizeof f);
      long rc = d.GetCellData(r, c, static_cast<int>(want_types[c]), &f);
      bool ok = rc == 0;
      switch (c) {
      case 0:
        // The block is exactly as long as the text with its terminator: 6 bytes for "North", 1 for
        // the empty text.
        ok = ok && f.text && std::strcmp(DssFieldText(&f), r % 2 ? "North" : "") == 0 &&
             ::GlobalSize(f.text) == (r % 2 ? 6u : 1u);
        // The text handle belongs to the caller, who has to unlock it and then free it.
        if (f.text) {
          ::GlobalUnlock(f.text);
          ::GlobalFree(f.text);
        }
        break;
      case 1:
        ok = ok && !f.text && DssFieldLong(&f) == r - 3;
        break;
      case 2:
        ok = ok && !f.text && DssFieldLong(&f) == 1000 * r;
        break;
      case 3:
        // The same division is done here, so an exact comparison of doubles holds.
        ok = ok && !f.text && DssFieldDouble(&f) == (125000.0 + r) / 10000.0;
        break;
      default:
        // True comes through as -1, the VARIANT_BOOL value, and is not turned into 1.
        ok = ok && !f.text && DssFieldLong(&f) == (r % 3 ? 0 : -1);
        break;
      }
      // Each bad cell is counted, but only the first five are printed.
      if (!ok && bad++ < 5)
        dprintf(report_fd, "cell (%ld, %ld): result %ld\n", c, r, rc);
    }
  CHECK(bad == 0);
  // Outside the result, and the types row read as a text cell.
  DSSFIELD f = {};
  // Rows are 0 to 9 and columns 0 to 4, so row 10 and column 5 are the first ones outside, and -2
  // lies just below the types row.
  CHECK(d.GetCellData(10, 0, 8, &f) == 1 && !f.text);
  CHECK(d.GetCellData(0, 5, 3, &f) == 1);
  CHECK(d.GetCellData(-2, 0, 3, &f) == 1);
  CHECK(d.GetCellData(0, 0, 3, nullptr) == 1);
  GlblFree(&types);
  GlblFree(&hdrs);

  // The report definition without a filter.
  fd_reset(s);
  fd_sales(s);
  s.filter = "";
  CDssData e;
  fd_connect(e);
  CHECK(e.DssInitialize(nullptr, 3, 0) == 0);
  e.SetStatusSink(fd_status_sink, nullptr);
  CHECK(e.ProcessReport() == 1);
  CHECK(!fd_status.empty() && fd_status.back() == "Filter or Template Length == 0");
  // An empty filter stops the report before the SQL call.
  CHECK(s.calls[DSS_ENGINE_GENERATE_SQL] == 0);
}

// Servers that fail or answer with things of the wrong shape: the pipeline
// ends with 1 and its text, the connection holds no result.
void fd_hostile_checks() {
  auto text_result = [](VARIANT *out) {
    ::VariantClear(out);
    V_VT(out) = VT_BSTR;
    V_BSTR(out) = AfAnsiToBstr("no array");
  };
  // Right element type, but one dimension where two are needed.
  auto flat_result = [](VARIANT *out) {
    ::VariantClear(out);
    SAFEARRAYBOUND b = {3, 0};
    V_VT(out) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(out) = ::SafeArrayCreate(VT_VARIANT, 1, &b);
  };
  // The descriptor array has the right 7 by 1 shape here, and only its element type is wrong.
  auto long_descriptors = [](VARIANT *out) {
    ::VariantClear(out);
    SAFEARRAYBOUND b[2] = {{7, 0}, {1, 0}};
    V_VT(out) = VT_ARRAY | VT_I4;
    V_ARRAY(out) = ::SafeArrayCreate(VT_I4, 2, b);
  };
  // Two dimensions of VARIANTs, but the rows start at 0, so there is no row -1 to take the types
  // from.
  auto no_types_row = [](VARIANT *out) {
    ::VariantClear(out);
    SAFEARRAYBOUND b[2] = {{5, 0}, {3, 0}};
    V_VT(out) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(out) = ::SafeArrayCreate(VT_VARIANT, 2, b);
  };
  // One row of the table: set spoils a good server, status is the last text expected, and a null
  // box means that no message may appear.
  struct Case {
    const char *what;
    std::function<void(FdState &)> set;
    const char *status;
    const char *box;
  };
  // A failed definition adds no error text, so the first step's text stays the last. Where the
  // server answers 0 but hands back unusable data, the failure shows up in the preparation: a box,
  // followed by the execution's error text. In the last row each range fits the five columns by
  // itself, but both claim columns 0 and 1.
  const Case cases[] = {
      {"definition status", [](FdState &t) { t.def_status = 3; }, "Processing Report ...", nullptr},
      {"definition raises", [](FdState &t) { t.raise.insert(DSS_ENGINE_REPORT_DEF); }, "Processing Report ...",
       nullptr},
      {"sql status", [](FdState &t) { t.sql_status = 1; }, "Error Generating SQL", nullptr},
      {"sql raises", [](FdState &t) { t.raise.insert(DSS_ENGINE_GENERATE_SQL); }, "Error Generating SQL", nullptr},
      {"execute status", [](FdState &t) { t.exec_status = 9; }, "Error Executing SQL", nullptr},
      {"execute raises", [](FdState &t) { t.raise.insert(DSS_XTAB_EXECUTE); }, "Error Executing SQL", nullptr},
      {"no result", [](FdState &t) { t.result = nullptr; }, "Error Executing SQL", "Error In PrepData"},
      {"result is a text", [=](FdState &t) { t.result = text_result; }, "Error Executing SQL", "Error In PrepData"},
      {"result is flat", [=](FdState &t) { t.result = flat_result; }, "Error Executing SQL", "Error In PrepData"},
      {"result without types row", [=](FdState &t) { t.result = no_types_row; }, "Error Executing SQL",
       "Error In PrepData"},
      {"no descriptors", [](FdState &t) { t.descriptors = nullptr; }, "Error Executing SQL", "Error In PrepData"},
      {"descriptors of numbers", [=](FdState &t) { t.descriptors = long_descriptors; }, "Error Executing SQL",
       "Error In PrepData"},
      {"descriptors past the result",
       [](FdState &t) { t.descriptors = fd_descriptors({{"Store", "0", "0", ""}, {"Far", "7", "8", ""}}); },
       "Error Executing SQL", "Error In PrepData"},
      {"descriptor number not a number",
       [](FdState &t) { t.descriptors = fd_descriptors({{"Store", "0", "zero", ""}}); }, "Error Executing SQL",
       "Error In PrepData"},
      {"descriptors overflow",
       [](FdState &t) { t.descriptors = fd_descriptors({{"A", "0", "1", ""}, {"B", "0", "1", ""}}); },
       "Error Executing SQL", "Error In PrepData"},
  };
  for (const Case &c : cases) {
    FdState s;
    fd_reset(s);
    fd_sales(s);
    // Applied after fd_sales, so each case differs from a working report in one point only.
    c.set(s);
    CDssData d;
    fd_connect(d);
    CHECK(d.DssInitialize(nullptr, 3, 0) == 0);
    d.SetStatusSink(fd_status_sink, nullptr);
    d.m_strReport = "Sales";
    long rc = d.ProcessReport();
    std::vector<std::string> want_boxes;
    if (c.box)
      want_boxes.push_back(c.box);
    GLBLMEM hdrs = {}, types = {};
    // Besides the texts, the getters must refuse as well: after a failed report no headers, types
    // or cells are handed out.
    bool ok = rc == 1 && !fd_status.empty() && fd_status.back() == c.status && fd_boxes == want_boxes &&
              !d.m_bDataReady && d.GetColumnHdrs(&hdrs) == 1 && d.GetColumnTypes(&types) == 1;
    DSSFIELD f = {};
    ok = ok && d.GetCellData(0, 0, 8, &f) == 1 && !f.text;
    CHECK(ok);
    if (!ok)
      dprintf(report_fd, "hostile \"%s\": %ld, status \"%s\", boxes \"%s\"\n", c.what, rc,
              fd_join(fd_status).c_str(), fd_join(fd_boxes).c_str());
  }

  // Cells of another type than their column says fail one by one.
  FdState s;
  fd_reset(s);
  s.descriptors = fd_descriptors({{"A", "0", "0", ""}, {"B", "1", "1", ""}});
  // Column 0 is declared VT_I4 but holds the text "12"; column 1 is declared VT_BSTR but holds a
  // double. The text could be read as a number, so the failure expected below shows that cells are
  // not converted.
  s.result = fd_result({VT_I4, VT_BSTR}, 2, [](long col, long) {
    VARIANT v;
    ::VariantInit(&v);
    if (col == 0) {
      V_VT(&v) = VT_BSTR;
      V_BSTR(&v) = AfAnsiToBstr("12");
    } else {
      V_VT(&v) = VT_R8;
      V_R8(&v) = 1.5;
    }
    return v;
  });
  CDssData d;
  fd_connect(d);
  CHECK(d.DssInitialize(nullptr, 3, 0) == 0);
  d.m_strReport = "Mixed";
  // The report itself succeeds: a cell's type is compared with its column only when the cell is
  // read.
  CHECK(d.ProcessReport() == 0);
  DSSFIELD f;
  // The pattern makes the next check meaningful: a failed read has to clear the field, not leave
  // it as it was.
  std::memset(&f, 0x11, sizeof f);
  CHECK(d.GetCellData(0, 0, 3, &f) == 1 && !f.text && DssFieldLong(&f) == 0);
  CHECK(d.GetCellData(1, 1, 8, &f) == 1 && !f.text);
}

void fd_copy_checks() {
  FdState s;
  fd_reset(s);
  fd_sales(s);
  {
    // Held by pointer so that the source can be destroyed while its copies live on.
    auto *d = new CDssData;
    fd_connect(*d);
    CHECK(d->DssInitialize(nullptr, 3, 0) == 0);
    d->m_strReport = "Sales";
    CHECK(d->ProcessReport() == 0);
    auto *copy = new CDssData(*d);
    CDssData assigned;
    assigned = *d;
    // Self-assignment must not free the result before copying it; the reads further down would
    // fail on an emptied object.
    assigned = assigned;
    // The copies refer to the same three automation objects and create none, while their arrays
    // and name blocks are separate.
    CHECK(s.live == 3);
    // Deep copies: arrays and names of their own.
    for (CDssData *c : {copy, &assigned}) {
      CHECK(c->ResultArray() && c->ResultArray() != d->ResultArray());
      CHECK(c->ColumnNames().address && c->ColumnNames().address != d->ColumnNames().address);
      CHECK(c->ColumnNames().handle != d->ColumnNames().handle);
    }
    delete d; // the copies keep their own objects, VARIANTs and names
    // The objects outlive the connection that made them, because each copy holds references of its
    // own.
    CHECK(s.live == 3);
    for (CDssData *c : {copy, &assigned}) {
      CHECK(c->ColumnCount() == 5 && c->RowCount() == 10 && c->m_bDataReady);
      DSSFIELD f = {};
      // Row 9 of the units column is 1000 * 9.
      CHECK(c->GetCellData(9, 2, 3, &f) == 0 && DssFieldLong(&f) == 9000);
      CHECK(c->GetCellData(1, 0, 8, &f) == 0 && std::strcmp(DssFieldText(&f), "North") == 0);
      ::GlobalUnlock(f.text);
      ::GlobalFree(f.text);
      GLBLMEM hdrs = {};
      CHECK(c->GetColumnHdrs(&hdrs) == 0 && std::strcmp(static_cast<char *>(hdrs.address), "Store") == 0);
      GlblFree(&hdrs);
      CHECK(c->m_strPassword[0] == "mpw");
    }
    delete copy;
    CHECK(s.live == 3);
    // Assignment over a connection that holds a result of its own.
    CDssData other;
    fd_connect(other);
    CHECK(other.DssInitialize(nullptr, 3, 0) == 0);
    other.m_strReport = "Again";
    CHECK(other.ProcessReport() == 0);
    // Here the target already owns objects, an array and names, which the assignment has to give
    // up. The live count at the end shows whether its objects were released.
    other = assigned;
    CHECK(other.GetCellData(2, 1, 2, nullptr) == 1);
    DSSFIELD f = {};
    // Row 2 of the I2 column holds 2 - 3.
    CHECK(other.GetCellData(2, 1, 2, &f) == 0 && DssFieldLong(&f) == -1);
  }
  // Zero only if each reference taken by copying and assigning was released again.
  CHECK(s.live == 0);
}

// The destructor leaves no password behind in the object's memory.
void fd_wipe_checks() {
  FdState s;
  fd_reset(s);
  // The object is built in a buffer of the check's own, so its bytes can still be examined once
  // the destructor has run.
  alignas(CDssData) unsigned char storage[sizeof(CDssData)];
  auto *d = new (storage) CDssData;
  d->m_strPassword[0] = "Pw4me!";
  d->m_strPassword[1] = "Sec2";
  d->m_strPassword[2] = "Zz9";
  // Called by hand because the object was placed in the buffer; nothing else destroys it.
  d->~CDssData();
  // Looks for the text at each byte offset, with the bound keeping the comparison inside the
  // buffer. It covers the object's own bytes, not memory the object points to.
  auto found = [&](const char *secret) {
    size_t n = std::strlen(secret);
    for (size_t i = 0; i + n <= sizeof storage; i++)
      if (std::memcmp(storage + i, secret, n) == 0)
        return true;
    return false;
  };
  CHECK(!found("Pw4me!") && !found("Sec2") && !found("Zz9"));
}

void fd_string_array_checks() {
  CDssData d;
  VARIANT v;
  ::VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  // The VARIANT starts with a string in it, so the call has to replace existing contents and not
  // just fill an empty one.
  V_BSTR(&v) = AfAnsiToBstr("old");
  CHECK(d.MakeStringArrayArg(&v) == 0);
  CHECK(V_VT(&v) == (VT_ARRAY | VT_BSTR) && ::SafeArrayGetDim(V_ARRAY(&v)) == 1);
  // Preset to -1, so a bounds call that fails does not pass for a lower bound of 0.
  LONG lo = -1, hi = -1;
  ::SafeArrayGetLBound(V_ARRAY(&v), 1, &lo);
  ::SafeArrayGetUBound(V_ARRAY(&v), 1, &hi);
  CHECK(lo == 0 && hi == 1);
  BSTR *items = nullptr;
  // Access locks the array. It has to be released before the VariantClear below, since a locked
  // array cannot be destroyed.
  CHECK(SUCCEEDED(::SafeArrayAccessData(V_ARRAY(&v), reinterpret_cast<void **>(&items))));
  if (items) {
    // The two elements differ: the first is an allocated string of length 0, the second a null
    // pointer.
    CHECK(items[0] != nullptr && ::SysStringLen(items[0]) == 0);
    CHECK(items[1] == nullptr);
    ::SafeArrayUnaccessData(V_ARRAY(&v));
  }
  ::VariantClear(&v);
  CHECK(d.MakeStringArrayArg(nullptr) == 1);
}

class FdTestApp : public CWinApp {
public:
  FdTestApp() : CWinApp("Connection checks") {}
  // The checks run here, with OLE started and both hooks in place, since they create objects and
  // open dialogs. Returning FALSE ends the application without entering its message loop.
  BOOL InitInstance() override {
    AfxOleInit();
    AfSetModalHook(fd_hook, nullptr);
    AfOleHooks hooks;
    hooks.from_progid = fd_from_progid;
    hooks.create = fd_create;
    AfSetOleHooks(&hooks);
    fd_classid_checks();
    fd_login_checks();
    fd_pipeline_checks();
    fd_hostile_checks();
    fd_copy_checks();
    fd_wipe_checks();
    fd_string_array_checks();
    // Taken out before returning, as hooks is a local of this function.
    AfSetOleHooks(nullptr);
    AfSetModalHook(nullptr, nullptr);
    // An exception caught by the framework would not fail a check by itself, so the count is
    // tested once at the end.
    CHECK(AfCaughtExceptions() == 0);
    return FALSE;
  }
  int ExitInstance() override {
    dprintf(report_fd, "%s: %d failure(s)\n", "wtest_workbench_agentbridge_dssdata", wtest::failures);
    // The failure count becomes the exit code as 1 or 0, so a large count cannot wrap round to
    // success.
    return wtest::failures ? 1 : 0;
  }
};

// As with MFC, the one static application object is what the framework starts from, so defining it
// is enough to run the checks.
FdTestApp data_app;

} // namespace
