// Study indexes from outside: any bytes are read without harm, and an index
// that is read whole is saved and loads again to the same tables and names.
#include "hcobject.h"
#include "hcstudy.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The scratch folder of this process, removed at exit (kept in a plain
// array: it must outlive the static objects destroyed before the handler).
char g_fuzzStudyDir[64];

std::string fuzz_studyDir()
{
    if (!g_fuzzStudyDir[0]) {
        snprintf(g_fuzzStudyDir, sizeof g_fuzzStudyDir, "/tmp/fuzz_hcstudy_%ld",
                 static_cast<long>(getpid()));
        mkdir(g_fuzzStudyDir, 0700);
        atexit([] {
            std::string cmd = std::string("rm -rf '") + g_fuzzStudyDir + "'";
            if (system(cmd.c_str()) != 0)
                fprintf(stderr, "could not remove %s\n", g_fuzzStudyDir);
        });
    }
    return g_fuzzStudyDir;
}

bool fuzz_sameStudy(HCStudyManager &a, HCStudyManager &b)
{
    if (!(a.getTitle() == b.getTitle()) || !(a.getDescription() == b.getDescription()) ||
        a.getSignature() != b.getSignature() ||
        a.getRememberedNames().length() != b.getRememberedNames().length())
        return false;
    for (long t = 1; t < HC_STUDY_TABLES; ++t) {
        if (a.tableLength(t) != b.tableLength(t))
            return false;
        for (unsigned i = 0; i < a.tableLength(t); ++i) {
            HCObject *x = a.getObject(static_cast<long>(i), t);
            HCObject *y = b.getObject(static_cast<long>(i), t);
            if ((x == nullptr) != (y == nullptr) ||
                (x && (x->getObjectType() != y->getObjectType() || x->getId() != y->getId())))
                return false;
        }
    }
    for (unsigned i = 0; i < a.getRememberedNames().length(); ++i)
        if (!(a.getRememberedNames()(i) == b.getRememberedNames()(i)) ||
            a.getRememberedIds()(i) != b.getRememberedIds()(i))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string dir = fuzz_studyDir();
    {
        std::ofstream out(dir + "/study.hc", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    HCStudyManager first;
    first.setPath(dir.c_str());
    long rc = first.load();
    // An index read whole whose objects did not all load still counts: the
    // slots of the failed objects are free and are saved so.
    bool objectsOnly = rc == -1 && first.getError() && first.getError()->getErrorId() == 605;
    if (rc != 0 && rc != 5 && !objectsOnly)
        return 0;
    if (first.save() != 0)
        abort();
    HCStudyManager second;
    second.setPath(dir.c_str());
    long again = second.load();
    if ((again != 0 && again != 5) || !fuzz_sameStudy(first, second))
        abort();
    return 0;
}
