// The study document's task commands.
#include "hcdoc.h"

#include "hcedittask.h"
#include "hctasksdlg.h"

void CHalcyraDoc::OnAddTask() {
  CEditTaskDlg dlg(nullptr);
  dlg.DoModal();
}

void CHalcyraDoc::OnTasks() {
  CTasksDlg dlg(nullptr);
  dlg.DoModal();
}
