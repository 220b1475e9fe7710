// Modify verify of one keystroke in a text field holding 10,000 characters:
// the control's EN_UPDATE notification handled by the toolkit (caret and
// text read from the control, the change found against the last text seen,
// the callback called with its record) against the baseline of one
// WM_GETTEXT of the same control. Before each notification the last text
// seen is set back to the text without its last character (a copy made in
// the timed part, so the toolkit is, if anything, charged too much).
#include <benchmark/benchmark.h>

#include <string>

#include "Xt.h"

namespace {

constexpr int kLength = 10000;

struct Fixture {
  XtAppContext app = nullptr;
  Widget shell = nullptr;
  Widget field = nullptr;
  std::string typed, before; // the control's text, and without its last character
  long calls = 0;
};

void accept(Widget, XtPointer closure, XtPointer data) {
  auto *f = static_cast<Fixture *>(closure);
  f->calls += static_cast<XmTextVerifyCallbackStruct *>(data)->text->length;
}

Fixture &fixture() {
  static Fixture f;
  if (!f.shell) {
    XtRegisterWindowClass(GetModuleHandleA(nullptr));
    f.shell = XtVaAppInitialize(&f.app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNwidth, (XtArgVal)400,
                                XtNheight, (XtArgVal)100, 0);
    Widget box = XtVaCreateManagedWidget("box", xmManagerWidgetClass, f.shell, 0);
    XtRealizeWidget(f.shell);
    for (int i = 0; i < kLength; i++)
      f.typed += static_cast<char>('a' + (i * 7) % 26);
    f.before = f.typed.substr(0, kLength - 1);
    f.field = XtVaCreateManagedWidget("field", xmTextFieldWidgetClass, box, XmNvalue,
                                      reinterpret_cast<XtArgVal>(f.typed.c_str()), 0);
    XtAddCallback(f.field, XmNmodifyVerifyCallback, accept, &f);
    SendMessageA(XtWidgetHwnd(f.field), EM_SETSEL, kLength, kLength);
  }
  return f;
}

void BM_TextFieldModifyVerify(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.field) {
    state.SkipWithError("no display");
    return;
  }
  XmTextFieldPart *p = XmTextFieldPartOf(f.field);
  HWND parent = XtWidgetHwnd(f.field->parent), control = XtWidgetHwnd(f.field);
  const WPARAM notice = MAKEWPARAM(f.field->command_id, EN_UPDATE);
  f.calls = 0;
  for (auto _ : state) {
    XtFree(p->current);
    p->current = XtNewString(f.before.c_str());
    SendMessageA(parent, WM_COMMAND, notice, reinterpret_cast<LPARAM>(control));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["checksum"] = static_cast<double>(f.calls); // one character offered per keystroke
}
BENCHMARK(BM_TextFieldModifyVerify)->Unit(benchmark::kMicrosecond);

void BM_Win32GetText(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.field) {
    state.SkipWithError("no display");
    return;
  }
  HWND control = XtWidgetHwnd(f.field);
  std::string buffer(kLength + 1, '\0');
  uint64_t checksum = 0;
  for (auto _ : state) {
    checksum += static_cast<uint64_t>(
        SendMessageA(control, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(&buffer[0])));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["checksum"] = static_cast<double>(checksum / (state.iterations() ? state.iterations() : 1));
}
BENCHMARK(BM_Win32GetText)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
