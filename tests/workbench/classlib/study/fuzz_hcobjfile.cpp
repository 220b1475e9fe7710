// The study objects' own files from outside: the first byte picks the kind
// of object (topic, model, table, accountant, report or one of the jobs),
// the rest is its file after the header (version and the study's
// signature). Any bytes are read without harm; a file that loads is saved
// under its place and read again by a fresh object of its kind, which
// saves the very same bytes.
#include "hcobject.h"
#include "hcstudy.h"

#include "scratch_folder.h"
#include "../../../support/files.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

const unsigned short kTypes[] = {HC_TYPE_TOPIC,          HC_TYPE_MODEL,          HC_TYPE_LDS,
                                 HC_TYPE_ACCOUNTANT,     HC_TYPE_JOB_PREDICT,    HC_TYPE_HTML_REPORT,
                                 HC_TYPE_JOB_EVALUATE,   HC_TYPE_JOB_UNDERSTAND, HC_TYPE_JOB_DISCOVERY,
                                 HC_TYPE_JOB_ACCOUNTANT, HC_TYPE_JOB_GETCOLUMNS};
constexpr size_t kKinds = sizeof kTypes / sizeof kTypes[0];
constexpr unsigned long kSignature = 4242;

// Each kind's file and its save's temporary file, named once.
char g_names[kKinds * 2][24];
const char *g_files[kKinds * 2 + 1];

long fuzz_id(size_t kind) { return (static_cast<long>(kTypes[kind]) << 16) + 1; }

std::string fuzz_folder()
{
    if (!g_files[0]) {
        for (size_t k = 0; k < kKinds; ++k) {
            std::string base = std::string(HCObject::baseFileNameOf(fuzz_id(k)).data()) + HC_OBJECT_FILE_EXT;
            snprintf(g_names[2 * k], sizeof g_names[0], "%s", base.c_str());
            snprintf(g_names[2 * k + 1], sizeof g_names[0], "%s.new", base.c_str());
            g_files[2 * k] = g_names[2 * k];
            g_files[2 * k + 1] = g_names[2 * k + 1];
        }
    }
    return scratch::folder("fuzz_hcobjfile", g_files, nullptr);
}

// A fresh object of the kind in the study, loaded from its file: null when
// the file does not load.
HCObject *fuzz_load(size_t kind, HCStudyManager &study)
{
    HCObject *o = HCStudyManager::hc_makeObject(kTypes[kind]);
    if (!o)
        abort();
    o->setStudy(&study);
    o->setId(fuzz_id(kind));
    if (o->load() != 0) {
        HCObject::destroy(o);
        return nullptr;
    }
    // The file's own idea of the id does not move it.
    o->setId(fuzz_id(kind));
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::string dir = fuzz_folder();
    size_t kind = data[0] % kKinds;
    HCStudyManager study;
    study.setPath(dir.c_str());
    study.setSignature(kSignature);
    std::ostringstream head;
    {
        RWpostream out(head);
        out << static_cast<unsigned short>(HC_OBJECT_FILE_VERSION) << kSignature;
    }
    std::string file = dir + "/" + g_names[2 * kind];
    std::string bytes = head.str();
    bytes.append(reinterpret_cast<const char *>(data) + 1, size - 1);
    scratch::put(file, bytes.data(), bytes.size());

    HCObject *first = fuzz_load(kind, study);
    if (!first)
        return 0;
    long saved = first->save();
    HCObject::destroy(first);
    if (saved != 0)
        return 0;
    std::string stored = test_support::file_bytes(file);
    HCObject *second = fuzz_load(kind, study);
    if (!second)
        abort();
    if (second->save() != 0 || test_support::file_bytes(file) != stored)
        abort();
    HCObject::destroy(second);
    return 0;
}
