* The syntax that wrote header_only.sav with GNU PSPP (pspp header_only.sps):
* an SPSS system file with a dictionary of two variables and no cases.
DATA LIST LIST /age (F3) sex (A6).
BEGIN DATA.
END DATA.
SAVE OUTFILE='header_only.sav'.
