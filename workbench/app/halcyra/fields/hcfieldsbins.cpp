// The field editor's binning group and the editing of bins in the
// distribution grid (hcfieldsdlg.h).
#include "hcfieldsdlg.h"

#include "hcbinner.h"
#include "hcdialogs.h"
#include "hcfield.h"
#include "hcstatiter.h"
#include "hcstudy.h"

#include <cstdlib>
#include <string>

// The four inner controls are set on every call, even when the group's state is unchanged, because
// ShowBinningState can disable them on its own without touching m_bBinningGroupEnabled. Only the
// frame and the Bins box rely on that flag.
void CFieldsDlg::EnableBinningGroup(BOOL state) {
  for (int id : {IDC_HC_FD_BINS_NUMBER, IDC_HC_FD_BINS_SPIN, IDC_HC_FD_ZERO_BIN, IDC_HC_FD_STRATEGY})
    SetControlState(id, state);
  if (state == m_bBinningGroupEnabled)
    return;
  SetControlState(IDC_HC_FD_BINNING_GROUP, state);
  SetControlState(IDC_HC_FD_BINS, state);
  m_bBinningGroupEnabled = state;
}

// Resetting the list also drops its selection, so the caller has to select the current strategy
// again afterwards.
void CFieldsDlg::FillStrategyCombo(HCField *field) {
  auto *list = static_cast<CComboBox *>(GetDlgItem(IDC_HC_FD_STRATEGY));
  if (!list || !field)
    return;
  list->ResetContent();
  HCStringArray names;
  field->getAllBinStrategies(names);
  for (unsigned i = 0; i < names.length(); ++i)
    list->AddString(names(i).data());
}

// Merges the binning of all selected fields into one display. The group is cleared and disabled
// first, so that the early returns for an empty selection or a non-number field leave it that way.
void CFieldsDlg::ShowBinningState() {
  EnableBinningGroup(FALSE);
  // Nothing of the fields shown before stays: a selection that is not all
  // numbers shows an empty group.
  CheckDlgButton(IDC_HC_FD_BINS, BST_UNCHECKED);
  if (auto *list = static_cast<CComboBox *>(GetDlgItem(IDC_HC_FD_STRATEGY)))
    list->SetCurSel(-1);
  SetDlgItemText(IDC_HC_FD_BINS_NUMBER, "");
  CheckDlgButton(IDC_HC_FD_ZERO_BIN, BST_UNCHECKED);
  std::vector<HCField *> fields = SelectedFields();
  if (fields.empty())
    return;
  int binning = -1, zero = -1;
  std::string strategy;
  bool strategy_common = true, bins_common = true, zero_common = true;
  int bins = -1;
  bool any_binned = false;
  for (size_t i = 0; i < fields.size(); ++i) {
    HCField *f = fields[i];
    if (!f || f->getFieldType() != HCFieldNumber)
      return;
    HCBinner *b = f->getBinner();
    const int state = b ? 1 : 0;
    // 0 means no field is binned, 1 all of them, 2 a mixture. A binned field followed by an
    // unbinned one goes from 1 to 2, and 2 sticks because state is only ever 0 or 1.
    binning = i == 0 ? state : (binning == state ? binning : 2);
    if (!b) {
      // One unbinned field is enough to leave strategy, bin count and zero bin blank, since there
      // is no value that holds for the whole selection.
      strategy_common = bins_common = zero_common = false;
      continue;
    }
    any_binned = true;
    RWCString name;
    f->getBinStrategy(name);
    if (strategy.empty() && strategy_common)
      strategy = name.str();
    else if (strategy != name.str())
      strategy_common = false;
    // -1 marks that no binned field has been seen yet; the first one sets the value and later ones
    // are compared with it. Counts of 10 and 10 show 10, while 10 and 20 leave the box empty.
    if (bins < 0)
      bins = b->getBinsNumber();
    else if (bins != b->getBinsNumber())
      bins_common = false;
    // Unlike the bin count, differing zero bins are not left blank: 2 becomes the indeterminate
    // check mark below.
    if (zero < 0)
      zero = b->isBinZero() ? 1 : 0;
    else if (zero != (b->isBinZero() ? 1 : 0))
      zero = 2;
  }
  EnableBinningGroup(TRUE);
  CheckDlgButton(IDC_HC_FD_BINS, binning == 1 ? BST_CHECKED : binning == 2 ? BST_INDETERMINATE : BST_UNCHECKED);
  FillStrategyCombo(fields[0]);
  auto *list = static_cast<CComboBox *>(GetDlgItem(IDC_HC_FD_STRATEGY));
  if (list)
    list->SetCurSel(-1);
  SetDlgItemText(IDC_HC_FD_BINS_NUMBER, "");
  CheckDlgButton(IDC_HC_FD_ZERO_BIN, BST_UNCHECKED);
  if (list && strategy_common && any_binned)
    list->SelectString(-1, strategy.c_str());
  if (bins_common && bins >= 0)
    SetDlgItemText(IDC_HC_FD_BINS_NUMBER, std::to_string(bins).c_str());
  if (zero_common && zero >= 0)
    CheckDlgButton(IDC_HC_FD_ZERO_BIN, zero == 1 ? BST_CHECKED : zero == 2 ? BST_INDETERMINATE : BST_UNCHECKED);
  // With nothing binned, only the Bins box stays usable, so that binning can still be switched on
  // from here.
  if (!any_binned) {
    for (int id : {IDC_HC_FD_BINS_NUMBER, IDC_HC_FD_BINS_SPIN, IDC_HC_FD_ZERO_BIN, IDC_HC_FD_STRATEGY})
      SetControlState(id, FALSE);
  }
}

// The new state is worked out from the old one and set by hand. An indeterminate box counts as
// ticked, so clicking it on a mixed selection removes the binning of every number field selected.
void CFieldsDlg::OnBins() {
  const BOOL tick = IsDlgButtonChecked(IDC_HC_FD_BINS) == BST_UNCHECKED;
  if (!Topic(TRUE))
    return;
  CheckDlgButton(IDC_HC_FD_BINS, tick ? BST_CHECKED : BST_UNCHECKED);
  std::vector<GXROWCOL> rows;
  std::vector<HCField *> fields = SelectedFields(&rows);
  // The grid is opened for writing only while the Y/N marks in column 3 are updated; rows[i] is
  // the grid row of fields[i].
  m_wndFieldsGrid.SetReadOnly(false);
  for (size_t i = 0; i < fields.size(); ++i) {
    HCField *f = fields[i];
    if (!f || f->getFieldType() != HCFieldNumber) // only numbers are binned
      continue;
    if (tick) {
      // A field that already has a binner keeps it as it is; only the missing ones are created.
      if (!f->getBinner())
        f->setBinning(1, GetStatIterator(f));
      m_wndFieldsGrid.SetValueRange(GxRange::Cell(rows[i], 3), "Y");
    } else {
      if (f->getBinner())
        f->setBinning(0, nullptr);
      m_wndFieldsGrid.SetValueRange(GxRange::Cell(rows[i], 3), "N");
    }
  }
  m_wndFieldsGrid.SetReadOnly(true);
  m_wndFieldsGrid.Redraw();
  // Reads the state back from the fields, so the group shows what they now hold rather than what
  // was clicked.
  ShowBinningState();
  ShowDistribution();
}

// Applies the chosen strategy to each binned field of the selection, keeping its bin count; fields
// without a binner are skipped. For a percentage split the parameters are asked for once per
// field, and for other strategies they stay empty.
void CFieldsDlg::OnSelchangeStrategy() {
  const CString algorithm = ControlText(IDC_HC_FD_STRATEGY);
  if (algorithm.IsEmpty() || !Topic(TRUE))
    return;
  const bool percentage = algorithm == HC_STRATEGY_PERCENTAGE;
  bool handled = false;
  for (HCField *f : SelectedFields()) {
    if (!f || !f->getBinner())
      continue;
    handled = true;
    RWCString parameters;
    const short bins = f->getBinner()->getBinsNumber();
    HCStatIterator *it = GetStatIterator(f);
    if (percentage) {
      if (bins <= HC_SPLIT_MAX_BINS) {
        CPercentSplitDlg dlg(this);
        dlg.m_nBins = bins;
        dlg.m_strParameters = f->getBinner()->getStrategyParameters().data();
        dlg.DoModal();
        parameters = dlg.m_strParameters.GetString();
      } else {
        AfxMessageBox("Percentage Split requires < 40 bins", MB_OK);
      }
    }
    if (f->initBinStrategy(RWCString(algorithm.GetString()), parameters, static_cast<unsigned long>(bins), it) != 0) {
      CErrorDlg dlg(this);
      dlg.ShowError(CString("Binning Strategy Init Failed."), f);
      // After a failure the list goes back to the strategy the field reports.
      RWCString now;
      f->getBinStrategy(now);
      if (auto *list = static_cast<CComboBox *>(GetDlgItem(IDC_HC_FD_STRATEGY)))
        list->SelectString(-1, now.data());
    }
    // The count is read again from the binner, so that the box follows what the split produced.
    if (percentage)
      SetDlgItemText(IDC_HC_FD_BINS_NUMBER, std::to_string(f->getBinner()->getBinsNumber()).c_str());
  }
  if (handled && m_wndFieldsGrid.GetSelectedRows().size() == 1)
    RefillBinned();
}

// Fields already at n are skipped, so leaving the box unchanged, or after the spin button has
// applied its number, does not bin them again. Fields without a binner or a strategy are left
// alone.
void CFieldsDlg::ApplyBinsNumber(int n) {
  if (!Topic(TRUE))
    return;
  bool changed = false;
  for (HCField *f : SelectedFields()) {
    HCBinner *b = f ? f->getBinner() : nullptr;
    if (!b || b->getStrategy().isNull() || b->getBinsNumber() == n)
      continue;
    f->setBinsNumber(static_cast<short>(n), GetStatIterator(f));
    changed = true;
  }
  if (changed && m_wndFieldsGrid.GetSelectedRows().size() == 1 && IsChecked(IDC_HC_FD_AFTER_BINNING)) {
    ShowBinningState();
    RefillBinned();
  }
}

void CFieldsDlg::OnKillfocusBinsNumber() {
  bool out_of_range = false;
  const int n = hc_ClampBinsCount(std::atol(ControlText(IDC_HC_FD_BINS_NUMBER).GetString()), &out_of_range);
  // The corrected number is put in the box before the message appears, and it is this number that
  // gets applied.
  if (out_of_range) {
    SetDlgItemText(IDC_HC_FD_BINS_NUMBER, std::to_string(n).c_str());
    AfxMessageBox(IDS_HC_FD_BINS_RANGE, MB_OK | MB_ICONINFORMATION);
  }
  ApplyBinsNumber(n);
}

void CFieldsDlg::OnVScroll(UINT code, UINT pos, CScrollBar *bar) {
  HWND spin = ::GetDlgItem(m_hWnd, IDC_HC_FD_BINS_SPIN);
  // Scroll messages of other bars only go on to the base class; the spin button is recognised by
  // its window handle.
  if (bar && spin && bar->GetSafeHwnd() == spin) {
    const CString text = ControlText(IDC_HC_FD_BINS_NUMBER);
    if (!text.IsEmpty()) {
      long n = std::atol(text.GetString());
      if (code == SB_LINEUP)
        ++n;
      else if (code == SB_LINEDOWN)
        --n;
      // At 256 a step up gives 257, which brings the message and leaves both box and fields at
      // 256; a step down from 1 is refused in the same way.
      if (n < 1 || n > 256) {
        AfxMessageBox(IDS_HC_FD_TOO_MANY_BINS, MB_OK | MB_ICONINFORMATION);
      } else {
        SetDlgItemText(IDC_HC_FD_BINS_NUMBER, std::to_string(n).c_str());
        ApplyBinsNumber(static_cast<int>(n));
      }
    }
  }
  CGridDlg::OnVScroll(code, pos, bar);
}

void CFieldsDlg::OnZeroBin() {
  // Flips the box as OnBins does: an indeterminate one is cleared, which switches the zero bin off
  // for the whole selection.
  const BOOL tick = IsDlgButtonChecked(IDC_HC_FD_ZERO_BIN) == BST_UNCHECKED;
  CheckDlgButton(IDC_HC_FD_ZERO_BIN, tick ? BST_CHECKED : BST_UNCHECKED);
  HCStudyManager *study = Study(FALSE);
  if (!Topic(TRUE))
    return;
  bool changed = false;
  for (HCField *f : SelectedFields()) {
    HCBinner *b = f ? f->getBinner() : nullptr;
    // Only fields whose zero bin really changes are set and announced to the study.
    if (!b || (b->isBinZero() != 0) == (tick != FALSE))
      continue;
    f->setBinZero(tick ? 1 : 0);
    study->notify(f->getId(), HC_NOTIFY_FIELD_CHANGED);
    changed = true;
  }
  if (changed && m_wndFieldsGrid.GetSelectedRows().size() == 1)
    RefillBinned();
}

// Writes one edited cell of the distribution grid into the single selected field. FALSE is
// returned only without a study or topic; an edit that does not concern a bin is ignored with
// TRUE.
BOOL CFieldsDlg::ApplyBinCellEdit(GXROWCOL row, GXROWCOL column, BOOL refill) {
  if (!Study(TRUE))
    return FALSE;
  if (row == 0 || !IsChecked(IDC_HC_FD_AFTER_BINNING))
    return TRUE;
  std::vector<GXROWCOL> rows = m_wndFieldsGrid.GetSelectedRows();
  if (!Topic(TRUE))
    return FALSE;
  if (rows.size() != 1)
    return TRUE;
  HCField *field = FieldOfRow(rows[0]);
  HCBinner *binner = field ? field->getBinner() : nullptr;
  if (!binner)
    return TRUE;
  const int bin = hc_BinOfGridRow(static_cast<long>(row), binner->isBinZero() != 0);
  // -1 stands for the zero bin, which has a name but no limits; anything lower, or at or past the
  // bin count, is not a bin row.
  if (bin < -1 || bin >= binner->getBinsNumber())
    return TRUE;
  const std::string text = m_wndBinsGrid.GetValueRowCol(row, column);
  double lo = 0, hi = 0;
  if (bin >= 0)
    binner->getBinLimits(static_cast<short>(bin), lo, hi);
  auto show_strategy = [&]() {
    RWCString now;
    field->getBinStrategy(now);
    if (auto *list = static_cast<CComboBox *>(GetDlgItem(IDC_HC_FD_STRATEGY)))
      list->SelectString(-1, now.data());
  };
  if (column == 2 && bin >= 0) {
    const double value = std::atof(text.c_str());
    // Limits are set as a pair, so the one not edited is passed back as read. For a bin from 0 to
    // 10, typing 5 in column 2 sets 5 and 10; typing 0 changes nothing and leaves the strategy
    // alone.
    if (value != lo) {
      field->setBinLimits(static_cast<short>(bin), value, hi);
      show_strategy();
    }
  } else if (column == 3 && bin >= 0) {
    const double value = std::atof(text.c_str());
    if (value != hi) {
      field->setBinLimits(static_cast<short>(bin), lo, value);
      show_strategy();
    }
  } else if (column == 1) {
    if (bin >= 0)
      field->setBinName(static_cast<short>(bin), RWCString(text));
    else
      field->setBinZeroName(RWCString(text));
  }
  // Refilling rewrites the grid from the field, so a paste passes FALSE: cells it has not yet read
  // would otherwise be overwritten.
  if (refill)
    FillDistributionGrid(field, TRUE, FALSE);
  return TRUE;
}

BOOL CFieldsDlg::OnGridValidateCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) {
  if (grid != &m_wndBinsGrid)
    return TRUE;
  return ApplyBinCellEdit(row, col, TRUE);
}

BOOL CFieldsDlg::OnGridPasted(CGridWnd *grid, const GxRange &range) {
  if (grid != &m_wndBinsGrid)
    return TRUE;
  // Cells are applied one by one from the left, so a pasted lower limit is stored before the upper
  // one is handled, and that step reads the limits afresh. Row 0 and column 0 hold no bin data.
  for (GXROWCOL r = range.top; r <= range.bottom; ++r)
    for (GXROWCOL c = range.left; c <= range.right; ++c)
      if (r > 0 && c > 0)
        ApplyBinCellEdit(r, c, FALSE);
  return TRUE;
}
