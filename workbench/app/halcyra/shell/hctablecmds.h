/* hctablecmds.h - the study's table windows reached from the program: the
 * table services filled from the application, the active study document
 * and its diagram, and the commands that open the windows.
 *
 * Owns: nothing (the table view deletes itself; the document lists it). */
#ifndef HCTABLECMDS_H
#define HCTABLECMDS_H

class CHalcyraDoc;
class CWnd;
class HCLogicalDataSource;

/* Fills the table services (study, settings, icons, tasks, views, result
 * windows, placement beside the Assistant) and installs the ODBC picker. */
void hc_InstallTableServices();

/* The Table Definition dialog of the task dialogs' New and Add Table
 * buttons: its modal result, and the table OK added to the study. */
int hc_DefineTable(CWnd *parent, HCLogicalDataSource **created);

/* "Table Properties...": the Tables dialog with the table preselected
 * (null: the first). */
void hc_ShowTableProperties(HCLogicalDataSource *table);

/* "Table View...": the modeless table view of the table on the document
 * (the diagram lists it among the document's result windows); null
 * (message 345) without a table. */
CWnd *hc_OpenTableView(CHalcyraDoc *doc, HCLogicalDataSource *table);
/* "Table Properties..." and "Table View..." of the diagram view on its
 * selected table. */
void hc_InstallTableOpeners();

#endif
