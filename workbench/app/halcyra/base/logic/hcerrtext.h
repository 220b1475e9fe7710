/* hcerrtext.h - the texts of the error dialog: a class-library error record
 * worded from the string table (id 20000 + its code, "Undefined error." at
 * 20000 when the code has no text), the dialog's message (the caller's
 * prompt, a line feed and the failing record) and its details (each record
 * that caused it, one a line, ended by CR LF).
 */
#ifndef HCERRTEXT_H
#define HCERRTEXT_H

#include <string>

class HCAtom;
class HCError;

#define HC_IDS_ERROR_BASE 20000u

/* Text of a string-table id; false when the table has none. */
using HcStringLookup = bool (*)(unsigned id, std::string &out, void *context);

std::string hc_ErrorText(const HCError &error, HcStringLookup lookup, void *context);

/* Message and details of the dialog for prompt and (possibly null) object. */
void hc_ErrorDialogTexts(const std::string &prompt, const HCAtom *object, HcStringLookup lookup, void *context,
                         std::string &message, std::string &details);

/* Width of a run of text in some font (the caller's unit). */
using HcTextMeasure = int (*)(const char *text, size_t length, void *context);

/* The text with a line break put into every word (a run without blank or
 * line end) that is wider than width, so that a box wrapping at blanks
 * shows it whole: each piece is the longest that fits, cut after its last
 * ':' , ',', ';', '/', '\', '-' or '.' when one lies in its second half.
 * Words that fit are left as they are. */
std::string hc_BreakLongWords(const std::string &text, int width, HcTextMeasure measure, void *context);

/* Help context of a dialog template id. */
inline long hc_HelpContext(int dialog_id) { return 0x20000L + dialog_id; }

#endif
