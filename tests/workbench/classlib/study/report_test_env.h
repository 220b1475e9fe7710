// Shared set-up of the report tests: a study in the scratch folder, a
// help-files folder with a glossary page, and an HTML report put into the
// study with its protected parts open to the tests.
#ifndef REPORT_TEST_ENV_H
#define REPORT_TEST_ENV_H

#include "classlib_test_env.h"

#include "hchtmlreport.h"

#include <sys/stat.h>

#include <string>

class RtReport : public HCHtmlReport {
public:
    static RtReport *make()
    {
        auto *r = new RtReport();
        r->makeSafeForDelete();
        return r;
    }
    using HCHtmlReport::imageNumbers_;
    using HCReport::isOpen;
};

class ReportTestEnv : public ClassLibTestEnv {
protected:
    static constexpr const char *glossaryText = "<HTML><A NAME=\"Study\">study</A></HTML>\n";

    void SetUp() override
    {
        ClassLibTestEnv::SetUp();
        ASSERT_EQ(study.setPath(dir.c_str()), 0);
        mkdir(path("helpsrc").c_str(), 0755);
        spit("helpsrc/glossary.htm", glossaryText);
        report = RtReport::make();
        ASSERT_EQ(report->insertReportInStudy(&study, "HtmlReport"), 0);
        report->setHelpFilesDir(path("helpsrc").c_str());
    }
    // A file of the report directory.
    std::string page(const std::string &name) const { return slurp("html/" + name); }

    HCStudyManager study;
    RtReport *report = nullptr; // the study's
};

#endif
