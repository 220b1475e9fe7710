/* chartres.h - resource ids of the chart windows: the "Chart" window's
 * template and the texts its failures show. A program that opens chart
 * windows includes chartres.rc in its resource script. */
#ifndef CHARTRES_H
#define CHARTRES_H

#define IDD_CHART_WINDOW 193
#define IDS_CHART2D_NOT_CREATED 134
#define IDS_CHART3D_NOT_CREATED 135

#endif
