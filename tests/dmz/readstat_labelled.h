// Writes SPSS and Stata files with ReadStat's own writer: a labelled number
// GROUP (the labels given; further values without a label; none at all
// when the list is empty) and an unlabelled number SCORE (10 r + 0.5 in
// observation r). A NaN group is a missing value. Stata keeps its labels
// after the data, SPSS before.
#ifndef TESTS_DMZ_READSTAT_LABELLED_H
#define TESTS_DMZ_READSTAT_LABELLED_H

#include <readstat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct rs_label {
    int value;
    std::string text;
};

inline ssize_t rs_write_bytes(const void *bytes, size_t len, void *ctx)
{
    return (ssize_t)fwrite(bytes, 1, len, static_cast<FILE *>(ctx));
}

inline bool rs_write_labelled(const std::string &path, bool stata, const std::vector<rs_label> &labels,
                              const std::vector<double> &groups)
{
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr)
        return false;
    readstat_writer_t *w = readstat_writer_init();
    readstat_set_data_writer(w, rs_write_bytes);
    readstat_type_t type = stata ? READSTAT_TYPE_INT32 : READSTAT_TYPE_DOUBLE;
    readstat_variable_t *group = readstat_add_variable(w, "GROUP", type, 0);
    readstat_variable_t *score = readstat_add_variable(w, "SCORE", READSTAT_TYPE_DOUBLE, 0);
    if (!labels.empty()) {
        readstat_label_set_t *set = readstat_add_label_set(w, type, "grp");
        for (const rs_label &l : labels) {
            if (stata)
                readstat_label_int32_value(set, l.value, l.text.c_str());
            else
                readstat_label_double_value(set, l.value, l.text.c_str());
        }
        readstat_variable_set_label_set(group, set);
    }
    readstat_error_t rc = stata ? readstat_begin_writing_dta(w, fp, (long)groups.size())
                                : readstat_begin_writing_sav(w, fp, (long)groups.size());
    for (size_t r = 0; r < groups.size() && rc == READSTAT_OK; r++) {
        rc = readstat_begin_row(w);
        if (std::isnan(groups[r]))
            readstat_insert_missing_value(w, group);
        else if (stata)
            readstat_insert_int32_value(w, group, (int32_t)groups[r]);
        else
            readstat_insert_double_value(w, group, groups[r]);
        readstat_insert_double_value(w, score, 10.0 * (double)r + 0.5);
        if (rc == READSTAT_OK)
            rc = readstat_end_row(w);
    }
    if (rc == READSTAT_OK)
        rc = readstat_end_writing(w);
    readstat_writer_free(w);
    return fclose(fp) == 0 && rc == READSTAT_OK;
}

#endif
