// The records of the missing-value fixture (corpus/spss/missing.por and
// tests/data/dmz/kit/missing.sav,
// written by pspp from tests/data/dmz/make_stat_fixtures.sh): CODE has the
// discrete missing values 2, 4 and 5, SCORE the range LO THRU 0 and the
// value 100, TOWN the missing texts Bern, Chur and Zug. One string per
// record, one character per field (ID, CODE, SCORE, TOWN): '1' a value,
// '0' no value.
#pragma once

#include <string>
#include <vector>

#include "qz_row.h"

namespace spss_missing {

inline const std::vector<std::string> &shape()
{
    static const std::vector<std::string> rows = {"1111", "1000", "1100", "1011", "1010", "1111"};
    return rows;
}

// The shape of a record as read.
inline std::string shape_of(const qz_row *r)
{
    std::string s;
    for (int32_t k = 0; k < r->nf; k++)
        s += r->slots[k].value.type == V_NONE ? '0' : '1';
    return s;
}

} // namespace spss_missing
