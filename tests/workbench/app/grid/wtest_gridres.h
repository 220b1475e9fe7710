// Resource ids of the grid window's windowed test.
#ifndef WTEST_GRIDRES_H
#define WTEST_GRIDRES_H

#define IDD_GWT_TWO 400
#define IDC_GWT_GRID_A 1401
#define IDC_GWT_GRID_B 1402
#define IDC_GWT_NOTE 1403

#endif
