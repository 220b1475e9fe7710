// date: Julian day numbers and calendar dates. Years count without a year
// 0 (1 is 1 AD, -1 is 1 BC). The Julian calendar applies up to 4 October
// 1582, the Gregorian calendar from 15 October 1582 (day number 2299160.5).
// Day numbers of midnight end in .5.
#pragma once

// Day number at midnight of the date. Months outside 1..12 carry into the
// year (13 is January of the next year, 0 December of the previous one);
// the dates 5 to 14 October 1582 give the day numbers of 15 to 24 October.
double date_ymd_to_jd(int year, int month, int day);

// The calendar date of the day that contains the day number (through the
// out-pointers, each may be NULL) and the part of that day elapsed. Valid
// from day number 59.5 (1 March 4713 BC) on. A day number that is not a
// number or whose year would pass the int range gives 0-0-0 and -1.
double date_jd_to_ymd(double jd, int *year, int *month, int *day);

// The current time as a day number: 2440587.5 + seconds since 1970 / 86400.
double date_now_jd(void);

// Day number of a text holding year, month and day: three decimal integers
// (the first may be negative) separated by any characters that are not
// digits; -1 when a number is missing or out of range, or for NULL.
double date_parse_jd(const char *text);
