// Shared set-up of the report tests: a study in the scratch folder, a
// help-files folder with a glossary page, and an HTML report put into the
// study with its protected parts open to the tests.
#ifndef REPORT_TEST_ENV_H
#define REPORT_TEST_ENV_H

#include "classlib_test_env.h"

#include "hchtmlreport.h"

#include <sys/stat.h>

#include <cstdint>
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

// A 2 x 2 24-bit bitmap of four colours, as the chart kit draws one.
inline std::string rt_bitmap()
{
    std::string b(54 + 16, '\0');
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    b[26] = 1;
    b[28] = 24;
    const unsigned char px[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    for (int i = 0; i < 16; ++i)
        b[54 + static_cast<size_t>(i)] = static_cast<char>(px[i]);
    return b;
}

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
