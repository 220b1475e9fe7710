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
#include "../../../scratch_dir.h"

namespace {

// The scratch folder of this process, cleared at exit.
std::string fuzz_studyDir()
{
    static ScratchDir dir("fuzz_hcstudy_");
    if (!dir.ok())
        abort();
    return dir.path();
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
    // failed objects keep their slots and are tried again by the next load.
    bool objectsOnly = rc == -1 && first.getError() && first.getError()->getErrorId() == 605;
    if (rc != 0 && rc != 5 && !objectsOnly)
        return 0;
    if (first.save() != 0)
        abort();
    HCStudyManager second;
    second.setPath(dir.c_str());
    long again = second.load();
    bool againObjectsOnly = again == -1 && second.getError() && second.getError()->getErrorId() == 605;
    if ((again != 0 && again != 5 && !(objectsOnly && againObjectsOnly)) || !fuzz_sameStudy(first, second))
        abort();
    if (first.getDamaged().size() != second.getDamaged().size())
        abort();
    for (size_t i = 0; i < first.getDamaged().size(); ++i)
        if (first.getDamaged()[i].id != second.getDamaged()[i].id)
            abort();
    return 0;
}
