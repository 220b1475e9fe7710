// Stand-ins for the study document and the diagram view (see hcseams.h).
#include "hcseams.h"

#include "hcapp.h"

IMPLEMENT_DYNCREATE(CStudyDocSeam, CDocument)

// A new document makes itself the active one; its end clears that.
CStudyDocSeam::CStudyDocSeam() { HcApp()->SetActiveDocument(this, 0); }

CStudyDocSeam::~CStudyDocSeam() {
  if (HcApp()->GetActiveDocument() == this)
    HcApp()->SetActiveDocument(nullptr, 0);
}

IMPLEMENT_DYNCREATE(CStudyViewSeam, CView)

void CStudyViewSeam::OnDraw(CDC *) {}
