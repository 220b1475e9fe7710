// The common dialogs (open and save file, font, colour, print) run through
// one place: the Win32 call, or a hook installed in its stead that gets
// the filled record and answers as the dialog would.
#include "Xt.h"

namespace {

XtCommonDialogHook xt_dialog_hook;
void *xt_dialog_hook_closure;

BOOL run_win32(int kind, void *record) {
  switch (kind) {
  case XtOpenFileDialog:
    return GetOpenFileNameA(static_cast<OPENFILENAMEA *>(record));
  case XtSaveFileDialog:
    return GetSaveFileNameA(static_cast<OPENFILENAMEA *>(record));
  case XtFontDialog:
    return ChooseFontA(static_cast<CHOOSEFONTA *>(record));
  case XtColorDialog:
    return ChooseColorA(static_cast<CHOOSECOLORA *>(record));
  case XtPrintDialog:
    return PrintDlgA(static_cast<PRINTDLGA *>(record));
  default:
    return FALSE;
  }
}

} // namespace

XtCommonDialogHook XtSetCommonDialogHook(XtCommonDialogHook hook, void *closure) {
  XtCommonDialogHook previous = xt_dialog_hook;
  xt_dialog_hook = hook;
  xt_dialog_hook_closure = closure;
  return previous;
}

BOOL XtRunCommonDialog(int kind, void *record, DWORD *extended_error) {
  DWORD error = 0;
  BOOL chosen;
  if (!record) {
    chosen = FALSE;
    error = CDERR_INITIALIZATION;
  } else if (xt_dialog_hook) {
    chosen = xt_dialog_hook(kind, record, &error, xt_dialog_hook_closure);
    if (chosen)
      error = 0;
  } else {
    chosen = run_win32(kind, record);
    error = chosen ? 0 : CommDlgExtendedError();
  }
  if (extended_error)
    *extended_error = error;
  return chosen;
}
