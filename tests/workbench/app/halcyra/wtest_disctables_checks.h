// The discovery tables dialog on screen, part of the table windows' test
// (wtest_tables.cpp includes it after its helpers). A study of its own
// with tables split into buckets: the rows of a 70/30 table whose discovery
// task reads bucket 0, unticking and ticking again, 33.5 stored as 0.33, 0
// and 101 refused with 148, Delete of a table's only bucket taking the
// table and its icon, two tables each given only their own buckets, the
// clustering form's OK twice leaving one "Cluster Results" table and one
// prediction task, Next in assistant mode, a study without tables whose
// table definition is cancelled, and Delete of a table's first bucket
// renumbering the rows and the masks of the tasks left.
#ifndef WTEST_DISCTABLES_CHECKS_H
#define WTEST_DISCTABLES_CHECKS_H

#include "hcassistops.h"
#include "hcdiscovery.h"
#include "hcdisctables.h"
#include "hcdisctablesdlg.h"
#include "hcdisctablesres.h"
#include "hcpredict.h"
#include "hctaskservices.h"
#include "study_jobs.h"

namespace {

// A table of the study split into buckets of the ratios.
HCLogicalDataSource *dw_table(HCStudyManager &study, const char *name, std::initializer_list<double> ratios) {
  HCLogicalDataSource *t = study.getLDS(name, 1);
  HCSampleArray buckets;
  buckets.clear();
  for (double r : ratios)
    buckets.add(r);
  t->setOutputs(buckets);
  if (hc_ActiveDiagram())
    new CGUITable(0, 0, t); // the active diagram keeps it
  return t;
}

// Runs the dialog; drive gets it once it is on screen (and it is then
// cancelled unless it ended). A table definition it opens is filled by
// define and accepted, or cancelled without define.
INT_PTR dw_run(CDiscoveryTablesDlg &dlg, const std::function<void(CDiscoveryTablesDlg &, HWND)> &drive,
               const std::function<void(HWND)> &define = nullptr) {
  tw_seam.drive = [&](CWnd *wnd, HWND h) {
    if (auto *d = dynamic_cast<CDiscoveryTablesDlg *>(wnd)) {
      drive(*d, h);
      if (!d->m_bEndModal)
        tw_click(h, IDCANCEL);
      return;
    }
    auto *definition = dynamic_cast<CTableDefinitionDlg *>(wnd);
    if (define && definition) {
      define(h);
      tw_click(h, IDOK);
    }
    if (!definition || !definition->m_bEndModal)
      tw_click(h, IDCANCEL);
  };
  INT_PTR r = dlg.DoModal();
  tw_seam.drive = nullptr;
  return r;
}

std::vector<std::string> dw_row(CDiscoveryTablesDlg &d, GXROWCOL r) {
  std::vector<std::string> out;
  for (GXROWCOL c = 1; c <= 5; ++c)
    out.push_back(d.m_grid.GetValueRowCol(r, c));
  return out;
}

void tw_discovery_checks() {
  HcDiagram diagram;
  diagram.m_pStudyManager = new HCStudyManager;
  HCStudyManager &study = *diagram.m_pStudyManager;
  CHECK(study.setPath((tw_scratch + "/").c_str()) == 0);
  hc_SetActiveDiagram(&diagram);
  const HcTaskServices saved = HcGetTaskServices();
  HcTaskServices tasks;
  tasks.study = hc_ActiveStudy;
  tasks.task_icon = [](HCJob *job) { new CGUITask(job); };
  tasks.table_icon = [](HCLogicalDataSource *t, int row, int column) { new CGUITable(row, column, t); };
  tasks.task_deleted = [](HCJob *job) {
    if (HcDiagram *d = hc_ActiveDiagram())
      if (CGUITask *icon = d->FindTaskIcon(job))
        delete icon; // leaves the task list
  };
  HcSetTaskServices(tasks);

  HCModel *model = study.getModel("Discovery Model", 1);
  study.remember(model->getId(), "Discovery Model");

  // A study without tables: the definition opens at once; cancelled, the
  // dialog ends with IDCANCEL.
  {
    CDiscoveryTablesDlg dlg(nullptr);
    bool driven = false;
    INT_PTR r = dw_run(dlg, [&](CDiscoveryTablesDlg &, HWND) { driven = true; });
    CHECK(r == IDCANCEL);
    CHECK(!driven);
  }

  // Add: a table defined over a tab file joins the rows, ticked at 100.
  {
    CDiscoveryTablesDlg dlg(nullptr);
    std::vector<std::string> added;
    BOOL ok_enabled = FALSE;
    INT_PTR r = dw_run(
        dlg,
        [&](CDiscoveryTablesDlg &d, HWND h) {
          if (d.m_grid.GetRowCount() >= 1)
            added = dw_row(d, d.m_grid.GetRowCount());
          ok_enabled = IsWindowEnabled(GetDlgItem(h, IDOK));
        },
        [](HWND h) { tw_ascii(h, tw_dos("forty.txt"), "Tab", 1); });
    CHECK(r == IDCANCEL); // the dialog itself was cancelled after the add
    std::vector<HCLogicalDataSource *> all = tw_tables(study);
    CHECK(all.size() == 1);
    if (!all.empty()) {
      CHECK((added == std::vector<std::string>{std::to_string(all[0]->getId()), "0", "1", tw_name(all[0]), "100"}));
      CHECK(diagram.FindTableIcon(all[0]) != nullptr);
      // Its only bucket deleted, it goes again with its icon.
      CDiscoveryTablesDlg again(nullptr);
      dw_run(again, [&](CDiscoveryTablesDlg &d, HWND h) {
        d.OnGridClickedCell(&d.m_grid, 1, 4);
        tw_click(h, IDC_HC_DT_DELETE);
      });
      CHECK(tw_tables(study).empty());
      CHECK(diagram.ModuleCount() == 0);
    }
    CHECK(ok_enabled);
  }

  HCLogicalDataSource *cars = dw_table(study, "Cars", {0.7, 0.3});
  HCDiscoveryJob *job = HCDiscoveryJob::create();
  long id = -1;
  CHECK(study.addJob(job, id) == 0);
  job->setModel(model);
  HCOutputMask first;
  first.mask = 1;
  CHECK(job->setInputLDS(cars, first) == 0);
  new CGUITask(job);

  // The rows, unticking and ticking again, 0 and 101 refused, 33.5 kept
  // as 0.33; Next in assistant mode.
  {
    CDiscoveryTablesDlg dlg(nullptr);
    dlg.m_bAssistantMode = TRUE;
    std::vector<std::string> row1, row2, unticked, ticked;
    std::vector<UINT> refusals;
    BOOL next_visible = FALSE, next_enabled = FALSE;
    INT_PTR r = dw_run(dlg, [&](CDiscoveryTablesDlg &d, HWND h) {
      next_visible = IsWindowVisible(GetDlgItem(h, IDC_HC_DT_NEXT));
      next_enabled = IsWindowEnabled(GetDlgItem(h, IDC_HC_DT_NEXT));
      row1 = dw_row(d, 1);
      row2 = dw_row(d, 2);
      d.m_grid.ToggleCheckBox(1, 3);
      unticked = dw_row(d, 1);
      d.m_grid.ToggleCheckBox(1, 3);
      ticked = dw_row(d, 1);
      tw_seam.boxes.clear();
      for (const char *bad : {"0", "101"}) {
        d.m_grid.SetValueRange(GxRange::Cell(1, 5), bad);
        tw_click(h, IDOK);
      }
      refusals = tw_box_ids({HC_IDS_DT_BAD_PERCENT});
      d.m_grid.SetValueRange(GxRange::Cell(1, 5), "33.5");
      tw_click(h, IDC_HC_DT_NEXT);
    });
    const std::string cid = std::to_string(cars->getId());
    CHECK((row1 == std::vector<std::string>{cid, "0", "1", "Cars", "70"}));
    CHECK((row2 == std::vector<std::string>{cid, "1", "0", "Cars", "30"}));
    CHECK(unticked.size() == 5 && unticked[2] == "0" && unticked[4] == "0");
    CHECK(ticked.size() == 5 && ticked[2] == "1" && ticked[4] == "70");
    CHECK((refusals == std::vector<UINT>{HC_IDS_DT_BAD_PERCENT, HC_IDS_DT_BAD_PERCENT}));
    CHECK(next_visible && next_enabled);
    CHECK(r == IDOK);
    CHECK(dlg.m_bNextPressed);
    CHECK(cars->getOutputs().getRatio(0) == 0.33);
    CHECK(sj_jobs(study, HC_TYPE_JOB_DISCOVERY).size() == 1 && job->getInputMask() == 1);
    if (wtest::failures)
      dprintf(report_fd, "discovery rows: %s/%s/%s, %s/%s, ratio %g\n", row1.size() > 2 ? row1[2].c_str() : "",
              row1.size() > 4 ? row1[4].c_str() : "", row2.size() > 4 ? row2[4].c_str() : "",
              unticked.size() > 4 ? unticked[4].c_str() : "", ticked.size() > 4 ? ticked[4].c_str() : "",
              cars->getOutputs().getRatio(0));
  }

  // Two tables: each task reads only its own table's buckets.
  HCLogicalDataSource *trucks = dw_table(study, "Trucks", {0.5, 0.5});
  {
    CDiscoveryTablesDlg dlg(nullptr);
    INT_PTR r = dw_run(dlg, [&](CDiscoveryTablesDlg &d, HWND h) {
      d.m_grid.ToggleCheckBox(2, 3); // Cars bucket 1
      d.m_grid.ToggleCheckBox(4, 3); // Trucks bucket 1
      tw_click(h, IDOK);
    });
    CHECK(r == IDOK);
    std::vector<HCJob *> found = sj_jobs(study, HC_TYPE_JOB_DISCOVERY);
    CHECK(found.size() == 2);
    for (HCJob *j : found) {
      CHECK(j->getModelId() == model->getId());
      CHECK(j->getInputLdsId() == cars->getId() || j->getInputLdsId() == trucks->getId());
      CHECK(j->getInputMask() == (j->getInputLdsId() == cars->getId() ? 3 : 2));
      CHECK(diagram.FindTaskIcon(j) != nullptr);
    }
  }

  // The clustering form, OK twice: one results table, one prediction task.
  {
    for (int round = 0; round < 2; ++round) {
      CDiscoveryTablesDlg dlg(nullptr);
      dlg.m_bClustering = TRUE;
      dlg.m_pModel = model;
      CHECK(dw_run(dlg, [&](CDiscoveryTablesDlg &, HWND h) { tw_click(h, IDOK); }) == IDOK);
    }
    HCObject *results = hc_Remembered(study, "Cluster Results", 4);
    CHECK(results != nullptr);
    CHECK(hc_Remembered(study, "res_0.txt", 4) == results);
    int results_tables = 0;
    for (HCLogicalDataSource *t : tw_tables(study))
      results_tables += tw_name(t) == "res_0.txt" ? 1 : 0;
    CHECK(results_tables == 1);
    std::vector<HCJob *> predictions = sj_jobs(study, HC_TYPE_JOB_PREDICT);
    CHECK(predictions.size() == 1);
    if (!predictions.empty() && results)
      CHECK(static_cast<HCJobPredict *>(predictions[0])->getResultLdsId() == results->getId());
    CHECK(results && diagram.FindTableIcon(static_cast<HCLogicalDataSource *>(results)) != nullptr);
  }

  // Delete: a table's only bucket takes the table and its icon; nothing
  // selected is refused with 203.
  HCLogicalDataSource *lone = dw_table(study, "Lone", {1.0});
  const long lone_id = lone->getId();
  {
    CDiscoveryTablesDlg dlg(nullptr);
    std::vector<UINT> boxes;
    GXROWCOL rows_after = 0;
    dw_run(dlg, [&](CDiscoveryTablesDlg &d, HWND h) {
      tw_seam.boxes.clear();
      d.m_grid.ClearSelection();
      tw_click(h, IDC_HC_DT_DELETE);
      boxes = tw_box_ids({HC_IDS_DT_SELECT_TABLE});
      GXROWCOL lone_row = 0;
      for (GXROWCOL r = 1; r <= d.m_grid.GetRowCount(); ++r)
        if (d.m_grid.GetValueRowCol(r, 1) == std::to_string(lone_id))
          lone_row = r;
      CHECK(lone_row != 0);
      d.OnGridClickedCell(&d.m_grid, lone_row, 4);
      tw_click(h, IDC_HC_DT_DELETE);
      rows_after = d.m_grid.GetRowCount();
    });
    CHECK((boxes == std::vector<UINT>{HC_IDS_DT_SELECT_TABLE}));
    HCLogicalDataSource *gone = nullptr;
    CHECK(study.getLDS(gone, lone_id) != 0 || gone == nullptr);
    bool icon_left = false;
    for (int i = 0; i < diagram.ModuleCount(); ++i)
      if (auto *icon = dynamic_cast<CGUITable *>(diagram.ModuleAt(i)))
        icon_left = icon_left || icon->m_lTableId == lone_id;
    CHECK(!icon_left);
    CHECK(rows_after == 4 + 1); // Cars and Trucks, two each, and the results table
  }

  // Delete of a first bucket: its task goes, the task on the last bucket
  // reads the same rows under their new number, and the rows are numbered
  // afresh.
  HCLogicalDataSource *trio = dw_table(study, "Trio", {0.2, 0.3, 0.5});
  HCModel *second = study.getModel("Second", 1);
  auto bucket_task = [&](HCModel *m, unsigned short bits) {
    HCDiscoveryJob *t = HCDiscoveryJob::create();
    long tid = -1;
    CHECK(study.addJob(t, tid) == 0);
    t->setModel(m);
    HCOutputMask mask;
    mask.mask = bits;
    CHECK(t->setInputLDS(trio, mask) == 0);
    new CGUITask(t);
    return t;
  };
  HCDiscoveryJob *last = bucket_task(model, 4);
  bucket_task(second, 1);
  {
    CDiscoveryTablesDlg dlg(nullptr);
    std::vector<std::vector<std::string>> trio_rows;
    dw_run(dlg, [&](CDiscoveryTablesDlg &d, HWND h) {
      const std::string tid = std::to_string(trio->getId());
      for (GXROWCOL r = 1; r <= d.m_grid.GetRowCount(); ++r)
        if (d.m_grid.GetValueRowCol(r, 1) == tid && d.m_grid.GetValueRowCol(r, 2) == "0") {
          d.OnGridClickedCell(&d.m_grid, r, 4);
          break;
        }
      tw_click(h, IDC_HC_DT_DELETE);
      for (GXROWCOL r = 1; r <= d.m_grid.GetRowCount(); ++r)
        if (d.m_grid.GetValueRowCol(r, 1) == tid)
          trio_rows.push_back(dw_row(d, r));
    });
    const std::string tid = std::to_string(trio->getId());
    CHECK((trio_rows == std::vector<std::vector<std::string>>{{tid, "0", "0", "Trio", "30"}, {tid, "1", "1", "Trio", "50"}}));
    CHECK(trio->getOutputs().length() == 2);
    std::vector<HCJob *> on_trio;
    for (HCJob *j : sj_jobs(study, HC_TYPE_JOB_DISCOVERY))
      if (j->getInputLdsId() == trio->getId())
        on_trio.push_back(j);
    CHECK(on_trio.size() == 1 && on_trio[0] == last);
    CHECK(last->getInputMask() == 2);
  }

  HcSetTaskServices(saved);
  hc_SetActiveDiagram(nullptr);
}

} // namespace

#endif
