// A study for the field editor's tests and benchmark: a number field
// "Income", a string field "City" and an output field "Class", and an
// accountant of the study (the statistics) over the three, filled with
// chosen rows. The study's folder is a scratch folder made here; nothing is
// written into it, and only that empty folder is removed.
#ifndef FIELDS_STUDY_H
#define FIELDS_STUDY_H

#include "hcaccountant.h"
#include "hcexample.h"
#include "hcfield.h"
#include "hcsettings.h"
#include "hcstudy.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

struct FsStudy {
  std::string dir; // the scratch folder made here (empty: none)
  HCAppSettings settings;
  HCStudyManager study;
  HCAccountant *accountant = nullptr;
  long income = -1, city = -1, cls = -1;
  HCField *incomeField = nullptr, *cityField = nullptr, *classField = nullptr;

  FsStudy() {
    char tmpl[] = "/tmp/fields_study.XXXXXX";
    if (mkdtemp(tmpl))
      dir = tmpl;
    study.setPath((dir.empty() ? std::string("/tmp/") : dir + "/").c_str());
    study.setDefaultSettings(&settings);
    HCTopic *topic = study.getTopic();
    topic->generateNumericField(income, "Income", 1, HC_VIEW_SOURCE);
    topic->generateStringField(city, "City", 1, HC_VIEW_SOURCE);
    topic->generateStringField(cls, "Class", 1, HC_VIEW_SOURCE);
    topic->setFieldUsage(cls, HCUsageOutput);
    topic->getField(income, incomeField);
    topic->getField(city, cityField);
    topic->getField(cls, classField);
    accountant = HCAccountant::create();
    long id = -1;
    study.addAccountant(accountant, id);
    accountant->setName("Default");
    accountant->setOutputFieldId(cls);
    HCINT32Array ids;
    ids.insert(static_cast<INT32>(income));
    ids.insert(static_cast<INT32>(city));
    accountant->setFields(ids, 0);
  }
  ~FsStudy() {
    study.deleteObjects();
    // Only the folder made above, and only when it is empty.
    if (!dir.empty() && std::strncmp(dir.c_str(), "/tmp/fields_study.", 18) == 0)
      rmdir(dir.c_str());
  }
  FsStudy(const FsStudy &) = delete;
  FsStudy &operator=(const FsStudy &) = delete;

  // One record: the Income text, the City text and the class.
  long add(const std::string &income_text, const std::string &city_text, const std::string &class_text = "a") {
    HCExample ex;
    ex.add(HCValue(income, income_text.c_str(), ""));
    ex.add(HCValue(city, city_text.c_str(), ""));
    ex.add(HCValue(cls, class_text.c_str(), ""));
    return accountant->addExample(ex, 1);
  }
};

#endif
