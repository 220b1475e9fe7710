// The field names of a logical data source's mapping, in column order, each
// followed by a blank ("?" for an id the topic does not hold).
#ifndef MAPPING_NAMES_H
#define MAPPING_NAMES_H

#include "hcfield.h"
#include "hclds.h"
#include "hcstudy.h"

#include <string>

inline std::string cls_mappedNames(HCStudyManager &study, HCLogicalDataSource &lds)
{
    HCINT32Array map;
    lds.getMapping(map);
    std::string out;
    for (unsigned i = 0; i < map.entries(); ++i) {
        HCField *f = nullptr;
        out += study.getTopic()->getField(map(i), f) == 0 && f ? f->getName().data() : "?";
        out += ' ';
    }
    return out;
}

#endif
