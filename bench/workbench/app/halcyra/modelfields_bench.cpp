// Filling the models dialog's fields grid for a model of 1,000 fields (its
// field map read, each field looked up in the topic, the "Use" drop-down
// styled, names, usages and hidden ids written, the grid redrawn) against
// writing the same cells into a bare grid window of the same size (the
// texts worked out before the timing; the same drop-down style, the same
// redraw). The study, the dialog and the bare grid are made once; rows per
// second are reported, and the total length of the grid's cell texts after
// a fill as a checksum of each variant.
#include <benchmark/benchmark.h>

#include "appframe.h"
#include "gridwnd.h"
#include "hcdiagram.h"
#include "hcfield.h"
#include "hcmodeldlgs.h"
#include "hcmodeledit.h"
#include "hcmodelobj.h"
#include "hcmodelres.h"
#include "hcstudy.h"

#include <string>
#include <vector>

namespace {

constexpr int kMfFields = 1000;

struct MfSetup {
  HCStudyManager study;
  HcDiagram diagram;
  HCModel *model = nullptr;
  CModelsDlg *dlg = nullptr;
  CGridDlg *host = nullptr;
  CGridWnd *bare = nullptr;
  // The bare variant's cells: name, usage text, id text per row.
  std::vector<std::string> names, uses, ids;

  MfSetup() {
    GxInitLibrary(0x0420);
    diagram.m_pStudyManager = &study;
    hc_SetActiveDiagram(&diagram);
    HcModelServices services;
    services.study = hc_ActiveStudy;
    HcSetModelServices(services);
    HCTopic *topic = study.getTopic();
    HCINT32Array fields;
    for (int i = 0; i < kMfFields; ++i) {
      long id = -1;
      std::string name = "Field " + std::to_string(i);
      if (i % 2)
        topic->generateNumericField(id, name.c_str(), 1, HC_VIEW_SOURCE);
      else
        topic->generateStringField(id, name.c_str(), 1, HC_VIEW_SOURCE);
      fields.insert(static_cast<INT32>(id));
    }
    model = study.getModel("Wide", 1);
    HCFidAndUsageRWGOrderedVector requested;
    for (int i = 0; i < kMfFields; i += 7)
      requested.insert(HCFidAndUsage{fields(static_cast<unsigned>(i)), static_cast<uint32_t>(2 + i % 2)});
    model->setFieldsUsage(requested);
    model->setOutputField(fields(3));
    model->addCandidateForDefaultUsage(fields);
    for (const HcFieldUsageRow &row : hc_FieldUsageRows(*model, topic).rows) {
      names.push_back(row.name);
      uses.push_back(row.usage_text);
      ids.push_back(row.id_text);
    }
    dlg = new CModelsDlg(nullptr);
    dlg->m_pModel = model;
    dlg->Create(IDD_HC_MODELS, nullptr);
    dlg->ShowWindow(SW_SHOW);
    // The bare grid: a window of the dialog's fields grid's size.
    host = new CGridDlg(IDD_HC_MODELS, nullptr);
    host->Create(IDD_HC_MODELS, nullptr);
    host->ShowWindow(SW_SHOW);
    CRect r;
    dlg->m_gridFields.GetWindowRect(&r);
    dlg->ScreenToClient(&r);
    bare = new CGridWnd(nullptr);
    bare->CreateGrid(r, host, 0xFFF0);
    bare->Initialize();
    bare->SetColCount(3);
    bare->HideCols(3, 3);
  }

  void FillBare() {
    const GXROWCOL n = static_cast<GXROWCOL>(names.size());
    bare->SetRowCount(0);
    bare->SetRowCount(n);
    GxStyle use;
    use.SetControl(GX_CONTROL_DROPDOWN).SetChoiceList(hc_UsageChoices).SetValue("Uninitialized");
    bare->SetStyleRange(GxRange::Cells(1, 2, n, 2), use);
    for (GXROWCOL r = 1; r <= n; ++r) {
      bare->SetValueRange(GxRange::Cell(r, 3), ids[r - 1]);
      bare->SetValueRange(GxRange::Cell(r, 1), names[r - 1]);
      bare->SetValueRange(GxRange::Cell(r, 2), uses[r - 1]);
    }
    bare->Redraw();
  }
};

MfSetup &mf_setup() {
  static MfSetup *made = new MfSetup; // lives to the end of the process
  return *made;
}

long mf_checksum(CGridWnd &grid) {
  long sum = 0;
  for (GXROWCOL r = 1; r <= grid.GetRowCount(); ++r)
    for (GXROWCOL c = 1; c <= 3; ++c)
      sum += static_cast<long>(grid.GetValueRowCol(r, c).size());
  return sum;
}

void BM_ModelsDialogFieldsFill(benchmark::State &state) {
  MfSetup &s = mf_setup();
  for (auto _ : state)
    s.dlg->FillFields();
  state.SetItemsProcessed(state.iterations() * kMfFields);
  state.counters["checksum"] = static_cast<double>(mf_checksum(s.dlg->m_gridFields));
}

void BM_BareGridSameCells(benchmark::State &state) {
  MfSetup &s = mf_setup();
  for (auto _ : state)
    s.FillBare();
  state.SetItemsProcessed(state.iterations() * kMfFields);
  state.counters["checksum"] = static_cast<double>(mf_checksum(*s.bare));
}

BENCHMARK(BM_BareGridSameCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelsDialogFieldsFill)->Unit(benchmark::kMillisecond);

} // namespace
