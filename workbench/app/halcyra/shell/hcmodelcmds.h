/* hcmodelcmds.h - the model, goal and mapping dialogs reached from the
 * program: their services filled from the application and the active
 * study document, and the commands that open them.
 *
 * Owns: nothing (the dialogs are modal and live on the stack). */
#ifndef HCMODELCMDS_H
#define HCMODELCMDS_H

class HCModel;

/* Fills the model services (study, views, placement beside the
 * Assistant) and sets the openers of "Model Properties...", "Specify
 * Goal..." and "Table Mapping..." on the diagram's selected object. */
void hc_InstallModelCommands();

/* "&Models..." (null: the first model is current) and "Model
 * Properties..." (that model). */
void hc_ShowModels(HCModel *model);

#endif
