/* hcstataccount.h - the study's current accountant and the statistics jobs
 * that fill it, without windows: what the Statistics dialog does to the
 * study, and what the assistants' default binning asks of it.
 *
 * Owns: the choice of the current accountant (the study remembers it as
 * "LRU_Accountant" in table 5), the accountant of a group-by field, the
 * text of the tables an accountant's jobs read, removing an accountant with
 * its jobs. Does not own: the dialog, running jobs, messages.
 *
 * Every function takes the study as a borrowed pointer; a null study gives
 * a null or empty answer and changes nothing.
 */
#ifndef HCSTATACCOUNT_H
#define HCSTATACCOUNT_H

#include <string>
#include <vector>

class HCAccountant;
class HCJobAccountant;
class HCStudyManager;

#define HC_LRU_ACCOUNTANT "LRU_Accountant"
#define HC_NEW_ACCOUNTANT_NAME "Accountant"

/* The remembered "LRU_Accountant" when it still is an accountant of the
 * study, else the study's first accountant, else null. */
HCAccountant *hc_CurrentAccountant(HCStudyManager *study);

/* The accountant of the group-by field (-1: none): the last accountant of
 * the study whose output field id is field_id, else a new one named
 * "Accountant" added to the study. It becomes the remembered
 * "LRU_Accountant" (every older entry of that name is forgotten). Null
 * only without a study or when the study refuses the new accountant. */
HCAccountant *hc_GroupAccountant(HCStudyManager *study, long field_id);

/* The statistics jobs of the study that fill the accountant, in the
 * study's order. */
std::vector<HCJobAccountant *> hc_AccountantJobs(HCStudyManager *study, HCAccountant *accountant);

/* The names of the input tables of those jobs, each followed by "; ". */
std::string hc_AccountantTables(HCStudyManager *study, HCAccountant *accountant);

/* Removes the accountant's jobs from the study and destroys them (each
 * handed to gone first, when given, while it still is whole), then the
 * accountant itself; the remembered entries of the accountant are
 * forgotten so that no name points at a slot another object may take. */
void hc_ForgetAccountant(HCStudyManager *study, HCAccountant *accountant,
                         void (*gone)(HCJobAccountant *job, void *context) = nullptr, void *context = nullptr);

#endif
