/* hcfielddlgs.h - the two small dialogs that name a study field: Add
 * Field (a new numeric or string field of the study's topic) and Rename
 * Field (asks for a field's new name; the caller applies it).
 *
 * Owns: these dialogs. Does not own: the study and its topic (class
 * library), reached through HcModelServices (hcmodeldlgs.h).
 */
#ifndef HCFIELDDLGS_H
#define HCFIELDDLGS_H

#include "appframe.h"

/* "Add Field": IDOK once a field of the typed name exists in the topic
 * (made here, or already there as name or synonym); the caller then reads
 * m_strName. */
class CAddFieldDlg : public CDialog {
public:
  explicit CAddFieldDlg(CWnd *parent = nullptr);

  CString m_strName;
  int m_nKind = 0; /* 0 string, 1 numeric */

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  afx_msg void OnKind();
  afx_msg void OnHelpButton();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

private:
  DECLARE_MESSAGE_MAP()
};

/* "Rename Field": the caller sets m_strOldName and reads m_strNewName
 * after IDOK. */
class CRenameFieldDlg : public CDialog {
public:
  explicit CRenameFieldDlg(CWnd *parent = nullptr);

  CString m_strOldName;
  CButton m_wndNameGroup;
  CString m_strNewName;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  afx_msg void OnHelpButton();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

private:
  DECLARE_MESSAGE_MAP()
};

#endif
