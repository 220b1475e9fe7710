/* hcfieldscmds.h - the field editor reached from the program: the seam it
 * asks the application through, and the opener of "&Fields..." (32793). */
#ifndef HCFIELDSCMDS_H
#define HCFIELDSCMDS_H

/* Installs the field editor's services and the command's opener. */
void hc_InstallFieldsEditor();

#endif
