// Field definitions tables from outside: any bytes are read into a topic
// without harm; the fields of a table that reads are written to a new
// table, which reads into a fresh topic and writes again to the very same
// bytes.
#include "hcascii.h"
#include "hcfield.h"

#include "scratch_folder.h"
#include "../../../support/files.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char *const g_files[] = {"defs.txt", "again.txt", "third.txt", nullptr};

using FuzzTopic = std::unique_ptr<HCTopic, void (*)(HCObject *)>;

// Reads the table at from into a fresh topic and writes the fields read to
// the table at to; 0 when both went well.
long fuzz_copy(const std::string &from, const std::string &to)
{
    FuzzTopic topic(HCTopic::create(), HCObject::destroy);
    HCDsr *in = nullptr;
    if (topic->createFieldsDefDrs(in, from.c_str(), 0) != 0 || !in)
        return -1;
    std::unique_ptr<HCDsr> reader(in);
    HCINT32Array map;
    if (topic->loadFieldsDef(in, map) != 0)
        return -1;
    HCDsr *out = nullptr;
    if (topic->createFieldsDefDrs(out, to.c_str(), 1) != 0 || !out)
        abort();
    std::unique_ptr<HCDsr> writer(out);
    if (map.entries() == 0)
        return -1; // nothing to write: an empty id list means every field
    return topic->saveFieldsDef(out, map);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string dir = scratch::folder("fuzz_hcfielddefs", g_files, nullptr);
    scratch::put(dir + "/defs.txt", data, size);
    if (fuzz_copy(dir + "/defs.txt", dir + "/again.txt") != 0)
        return 0;
    if (fuzz_copy(dir + "/again.txt", dir + "/third.txt") != 0 ||
        test_support::file_bytes(dir + "/again.txt") != test_support::file_bytes(dir + "/third.txt"))
        abort();
    return 0;
}
