* A survey item as a user's SPSS file holds it: q1 coded 1 to 3 with value
* labels and 9 (refused) declared missing; id has no missing value.
* Run in a folder, it writes survey_missing.sav there.
DATA LIST FREE / id q1 (F8.0).
BEGIN DATA
1 1
2 2
3 3
4 9
5 1
6 2
7 9
8 3
END DATA.
VALUE LABELS q1 1 'Low' 2 'Middle' 3 'High' 9 'Refused'.
MISSING VALUES q1 (9).
SAVE OUTFILE='survey_missing.sav'.
