/* hcseams.h - stand-ins the program uses until the study document and the
 * data-flow diagram view land: a document with no study and a blank view,
 * so that the study template, its child frames and the New command work.
 * seam: replaced by the study document and the diagram view. */
#ifndef HCSEAMS_H
#define HCSEAMS_H

#include "appframe.h"

class CStudyDocSeam : public CDocument {
  DECLARE_DYNCREATE(CStudyDocSeam)
public:
  CStudyDocSeam();
  ~CStudyDocSeam() override;
};

class CStudyViewSeam : public CView {
  DECLARE_DYNCREATE(CStudyViewSeam)
public:
  void OnDraw(CDC *dc) override;
};

#endif
