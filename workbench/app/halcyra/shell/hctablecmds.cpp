// The table windows reached from the program (hctablecmds.h).
#include "hctablecmds.h"

#include "hcapp.h"
#include "hcassistwin.h"
#include "hcdoc.h"
#include "hcframes.h"
#include "hclds.h"
#include "hcres.h"
#include "hcstudy.h"
#include "hctabledlgs.h"
#include "hcview.h"

// String resource shown by hc_OpenTableView when it is called without a table.
#define HC_IDS_SELECT_TABLE_TO_VIEW 345

namespace {

HCStudyManager *tc_study() { return HcApp()->GetStudyManager(); }
HCAppSettings *tc_settings() { return HcApp()->GetAppSettings(); }

CHalcyraDoc *tc_active_doc() { return dynamic_cast<CHalcyraDoc *>(HcApp()->GetActiveDocument()); }

// The active document's views redrawn; hint 1 names the icon of a renamed table.
void tc_update_views(long hint, long table_id) {
  CHalcyraDoc *doc = tc_active_doc();
  if (!doc)
    return;
  // Stays null for other hints, or when the table id is not found; the views are then updated
  // without a particular icon.
  CGUITable *icon = nullptr;
  if (hint == 1 && doc->m_pStudyManager) {
    HCLogicalDataSource *table = nullptr;
    if (doc->m_pStudyManager->getLDS(table, table_id) == 0)
      icon = doc->FindTableIcon(table);
  }
  doc->UpdateAllViews(nullptr, hint, icon);
}

void *tc_active_document() { return HcApp()->GetActiveDocument(); }

// The pointer must be one that tc_active_document gave out: it went into the void pointer as a
// CDocument and is cast back to the same type.
void tc_activate_document(void *doc) { HcApp()->SetActiveDocument(static_cast<CDocument *>(doc), 0); }

void tc_remove_result_window(void *doc, CWnd *wnd) {
  if (doc)
    static_cast<CHalcyraDoc *>(doc)->RemoveResultWindow(wnd);
}

// Beside the main frame's Assistant window, keeping the size; without one
// the dialog stays where it is.
void tc_place_beside(CWnd *dlg) {
  auto *main = dynamic_cast<CMainFrame *>(AfxGetMainWnd());
  CWnd *assistant = main ? main->m_pAssistantWnd : nullptr;
  if (!dlg || !assistant || !assistant->GetSafeHwnd())
    return;
  CRect a, d;
  assistant->GetWindowRect(&a);
  dlg->GetWindowRect(&d);
  // Only the position comes from the Assistant's rectangle and the screen width; the dialog's own
  // rectangle goes in so that its size is kept.
  HcRect to = hc_PlaceBeside(HcRect{a.left, a.top, a.right, a.bottom}, ::GetSystemMetrics(SM_CXSCREEN),
                             HcRect{d.left, d.top, d.right, d.bottom});
  dlg->MoveWindow(to.left, to.top, to.right - to.left, to.bottom - to.top);
}

} // namespace

// Fills one service table and hands it over whole. The fields assigned after
// HcUseDiagramTableServices hold this file's functions whatever that call puts in them, so keep
// them below it.
void hc_InstallTableServices() {
  HcTableServices s;
  s.study = tc_study;
  s.settings = tc_settings;
  HcUseDiagramTableServices(s);
  s.update_views = tc_update_views;
  s.active_document = tc_active_document;
  s.activate_document = tc_activate_document;
  s.remove_result_window = tc_remove_result_window;
  s.place_beside = tc_place_beside;
  HcSetTableServices(s);
  HcInstallOdbcPicker();
  HcInstallPasswordProvider();
  hc_InstallTableOpeners();
}

// Runs the definition dialog and returns its DoModal code. The caller may pass null for created;
// otherwise it receives the dialog's table on IDOK and null on any other result, so it need not be
// set beforehand.
int hc_DefineTable(CWnd *parent, HCLogicalDataSource **created) {
  CTableDefinitionDlg dlg(parent);
  int result = static_cast<int>(dlg.DoModal());
  if (created)
    *created = result == IDOK ? dlg.m_pTable : nullptr;
  return result;
}

void hc_ShowTableProperties(HCLogicalDataSource *table) {
  CTablesDlg dlg(nullptr);
  dlg.m_pTable = table;
  dlg.DoModal();
}

CWnd *hc_OpenTableView(CHalcyraDoc *doc, HCLogicalDataSource *table) {
  if (!table) {
    AfxMessageBox(HC_IDS_SELECT_TABLE_TO_VIEW, MB_OK);
    return nullptr;
  }
  // The view is modeless and must outlive this function, hence the heap. If its window could not
  // be made, it is deleted here and the caller gets null, so a pointer returned has a window
  // behind it.
  auto *view = new CTableViewDlg(table, doc, nullptr);
  if (!view->GetSafeHwnd()) {
    delete view;
    return nullptr;
  }
  view->ShowWindow(SW_SHOW);
  return view; // the diagram lists it on the document with the table it shows
}

namespace {

// The dialog is modal and already gone on return, so there is no window to hand back;
// tc_open_view, in contrast, returns its open window. An object that is not a table reaches the
// dialog as null.
CWnd *tc_open_properties(unsigned, HCObject *object, CHalcyraDoc *) {
  hc_ShowTableProperties(dynamic_cast<HCLogicalDataSource *>(object));
  return nullptr;
}

CWnd *tc_open_view(unsigned, HCObject *object, CHalcyraDoc *doc) {
  return hc_OpenTableView(doc, dynamic_cast<HCLogicalDataSource *>(object));
}

} // namespace

void hc_InstallTableOpeners() {
  HcSetViewOpener(ID_HC_TABLE_PROPERTIES, tc_open_properties);
  HcSetViewOpener(ID_HC_TABLE_VIEW, tc_open_view);
}
