// Internals shared by the matrix grid's two modules (xbaematrix.cpp:
// resources, layout, drawing, scrolling, tables and selection;
// xbaeedit.cpp: editing, traversal, mouse and focus).
#ifndef GUI_XBAEINTERN_H
#define GUI_XBAEINTERN_H

#include "Xbae.h"
#include "xmlists.h"

// The clip record of a clip window of the matrix, or none.
XbaeClip *XbaeClipOf(XbaeMatrixPart *p, Widget view);
// Fills the process-wide draw-cell record of a cell (valid until the next
// lookup).
XbaeMatrixDrawCellCallbackStruct *XbaeLookupCell(Widget w, int row, int column);
void XbaeRecompute(Widget w);
void XbaeLayoutMatrix(Widget w, int width, int height);
void XbaeDrawFrame(Widget w);
void XbaeDrawCell(Widget w, XbaeClip &clip, int row, int column);
void XbaeDrawRect(Widget w, XbaeClip &clip, int x, int y, int width, int height);
void XbaeRelayoutCheck(Widget w);

// Edit field: made at realize (callbacks, key handling); given the focus
// when the matrix gets it; hidden while a scroll bar drags.
int XbaeCreateEditField(Widget w);
void XbaeFocusEditField(Widget w);
void XbaeEditorOnScroll(Widget w, bool dragging);
// Unmaps the edit field; the focus leaving it then enters no cell.
void XbaeHideEditField(Widget w);

#endif
