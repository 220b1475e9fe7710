// units: conversion of lengths between the units of the page layout
// through the common unit 1/7200 inch.
#pragma once

enum { UNIT_INCH = 0, UNIT_CM = 1, UNIT_POINT = 2, UNIT_MM = 3 };

// The value converted from one unit to the other; errno is cleared first.
// An unknown unit is reported by an assertion: errno EINVAL, result 0.
double units_convert(int from, double value, int to);
