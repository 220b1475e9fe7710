// The study document's task commands.
#include "hcdoc.h"

#include "hcedittask.h"
#include "hcjob.h"
#include "hctasksdlg.h"

void CHalcyraDoc::OnAddTask() {
  CEditTaskDlg dlg(nullptr);
  dlg.DoModal();
}

void CHalcyraDoc::OnTasks() {
  CTasksDlg dlg(nullptr);
  dlg.DoModal();
}

// "Task Properties..." of the diagram: the Tasks dialog with the selected
// task preselected.
CWnd *hc_OpenTaskProperties(unsigned, HCObject *object, CHalcyraDoc *) {
  CTasksDlg dlg(nullptr);
  dlg.m_pSelectedJob = dynamic_cast<HCJob *>(object);
  dlg.DoModal();
  return nullptr;
}
