* A weighted survey as a user's SPSS file holds it: q an ordered item
* (Low, Mid, High) declared ordinal, region nominal, w the frequency
* weight of each row. Run in a folder, it writes survey_weight.sav there.
DATA LIST FREE / q region w (F8.0) y (A3).
BEGIN DATA
1 1 5 yes
2 2 1 no
3 1 2 yes
1 2 4 no
2 1 3 yes
3 2 1 no
END DATA.
VALUE LABELS q 1 'Low' 2 'Mid' 3 'High' /region 1 'North' 2 'South'.
VARIABLE LEVEL q (ORDINAL) /region (NOMINAL) /w (SCALE).
WEIGHT BY w.
SAVE OUTFILE='survey_weight.sav'.
