// Object files from outside: any bytes are read without harm, and a file
// that loads is written back and loads again to the same object.
#include "hcobject.h"
#include "hcstudy.h"

#include "../../../support/files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A study object with fields of each stored kind after the HCObject part.
class FuzzObject : public HCObject {
public:
    FuzzObject() { makeSafeForDelete(); }
    long writeTo(RWpostream &out) override
    {
        long rc = HCObject::writeTo(out);
        if (rc != 0)
            return rc;
        out << names << ids << hists << mask.mask;
        return out.good() ? 0 : -1;
    }
    long readFrom(RWpistream &in) override
    {
        long rc = HCObject::readFrom(in);
        if (rc != 0)
            return rc;
        in >> names >> ids >> hists;
        mask.readFrom(in);
        return 0;
    }
    void handleNotification(long, short) override {}
    long updateAll() override { return 0; }
    long getObjectType() const override { return HC_TYPE_LDS; }
    unsigned short getObjectVersion() const override { return 7; }

    HCStringArray names;
    HCINT32Array ids;
    HCHistogramArray hists;
    HCOutputMask mask;
};

// The scratch folder of this process, removed at exit (kept in a plain
// array: it must outlive the static objects destroyed before the handler).
char g_fuzzDir[64];

std::string fuzz_dir()
{
    if (!g_fuzzDir[0]) {
        snprintf(g_fuzzDir, sizeof g_fuzzDir, "%s/fuzz_hcobject_%ld", test_support::scratch_root(),
                 static_cast<long>(getpid()));
        mkdir(g_fuzzDir, 0700);
        atexit([] {
            char file[96];
            snprintf(file, sizeof file, "%s/00040001.hcx", g_fuzzDir);
            unlink(file);
            rmdir(g_fuzzDir);
        });
    }
    return g_fuzzDir;
}

// Both objects hold the same stored state.
bool fuzz_same(FuzzObject &a, FuzzObject &b)
{
    if (a.getId() != b.getId() || !(a.getName() == b.getName()) ||
        a.getInUseByCount() != b.getInUseByCount() || a.names.length() != b.names.length() ||
        a.ids.entries() != b.ids.entries() || a.hists.entries() != b.hists.entries() ||
        a.mask.mask != b.mask.mask)
        return false;
    for (unsigned i = 0; i < a.names.length(); ++i)
        if (!(a.names(i) == b.names(i)))
            return false;
    for (unsigned i = 0; i < a.ids.entries(); ++i)
        if (a.ids(i) != b.ids(i))
            return false;
    for (unsigned i = 0; i < a.hists.entries(); ++i)
        if (!(a.hists(i) == b.hists(i)))
            return false;
    HCError *ea = a.getError();
    HCError *eb = b.getError();
    for (; ea && eb; ea = ea->getRelatedError(), eb = eb->getRelatedError())
        if (ea->getErrorId() != eb->getErrorId() || !(ea->getText() == eb->getText()))
            return false;
    return ea == nullptr && eb == nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HCStudyManager study;
    study.setPath(fuzz_dir().c_str());
    study.setSignature(4242);
    std::string file = fuzz_dir() + "/00040001.hcx";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    FuzzObject first;
    first.setStudy(&study);
    first.setId(0x40001);
    if (first.load() != 0)
        return 0;
    // Loaded: write it back under its own id and read that again.
    first.setId(0x40001);
    if (first.save() != 0)
        abort();
    FuzzObject second;
    second.setStudy(&study);
    second.setId(0x40001);
    if (second.load() != 0 || !fuzz_same(first, second))
        abort();
    return 0;
}
