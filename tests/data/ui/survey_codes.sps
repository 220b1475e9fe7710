* Labelled items whose labels sort otherwise than their codes: regions
* coded 3 East, 1 North, 2 South, 4 West and a five-point agreement item.
* Run in a folder, it writes survey_codes.sav there.
DATA LIST FREE / id region item (F8.0).
BEGIN DATA
1 1 1
2 2 2
3 3 3
4 4 4
5 1 5
6 2 1
7 3 2
8 4 3
9 1 4
10 2 5
END DATA.
VALUE LABELS region 3 'East' 1 'North' 2 'South' 4 'West'
 /item 1 'Strongly disagree' 2 'Disagree' 3 'Neutral' 4 'Agree' 5 'Strongly agree'.
SAVE OUTFILE='survey_codes.sav'.
