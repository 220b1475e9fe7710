// Stand-in for the diagram view (see hcseams.h).
#include "hcseams.h"

IMPLEMENT_DYNCREATE(CStudyViewSeam, CView)

void CStudyViewSeam::OnDraw(CDC *) {}
