/* hcseams.h - the stand-in the program uses until the data-flow diagram
 * view lands: a blank view, so that the study template, its child frames
 * and the New command work.
 * seam: replaced by the diagram view. */
#ifndef HCSEAMS_H
#define HCSEAMS_H

#include "appframe.h"

class CStudyViewSeam : public CView {
  DECLARE_DYNCREATE(CStudyViewSeam)
public:
  void OnDraw(CDC *dc) override;
};

#endif
