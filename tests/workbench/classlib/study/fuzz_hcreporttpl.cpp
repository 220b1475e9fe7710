// Report templates from outside: any bytes are taken as the template of a
// page without harm. A page made from a template holding the tag is the
// template's bytes ahead of the first tag, the page's body and common
// footer, then the template's bytes after that tag; a template without
// the tag makes no page.
#include "hchtmlreport.h"
#include "hcstudy.h"

#include "scratch_folder.h"
#include "../../../support/files.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char *const g_files[] = {"tpl.htm", "helpsrc/glossary.htm", "html/page.htm", "html/help/glossary.htm",
                               nullptr};
const char *const g_folders[] = {"helpsrc", "html", "html/images", "html/help", nullptr};

const std::string kTag = "***HALCYRA***";
const std::string kFooter = "<HR>\r\n<ADDRESS>www.halcyra.example</ADDRESS>\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string dir = scratch::folder("fuzz_hcreporttpl", g_files, g_folders);
    static const bool ready = [&] {
        const char glossary[] = "<HTML><A NAME=\"Study\">study</A></HTML>\n";
        scratch::put(dir + "/helpsrc/glossary.htm", glossary, sizeof glossary - 1);
        return true;
    }();
    (void)ready;
    std::string tpl(reinterpret_cast<const char *>(data), size);
    scratch::put(dir + "/tpl.htm", data, size);
    HCStudyManager study;
    study.setPath(dir.c_str());
    HCHtmlReport *report = HCHtmlReport::create();
    if (report->insertReportInStudy(&study, "HtmlReport") != 0)
        abort();
    report->setHelpFilesDir((dir + "/helpsrc").c_str());
    report->setHasTemplate(1);
    report->setTemplateFile((dir + "/tpl.htm").c_str());
    report->setTemplateTag(kTag.c_str());
    size_t at = tpl.find(kTag);
    if (report->start(0, "T", "page.htm") != 0) {
        if (at != std::string::npos)
            abort();
        return 0;
    }
    if (at == std::string::npos || report->text("BODY") != 0 || report->done() != 0)
        abort();
    std::string want = tpl.substr(0, at) + "BODY" + kFooter + tpl.substr(at + kTag.size());
    if (test_support::file_bytes(dir + "/html/page.htm") != want)
        abort();
    return 0;
}
