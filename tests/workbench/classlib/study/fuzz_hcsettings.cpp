// The application's settings table ("halcyra.app") from outside: any bytes
// are read without harm; a table that reads is written back whole, and
// that table reads and writes again to the very same bytes.
//
// Each input writes and replaces the table twice: fewer runs than the
// default.
// fuzz-runs: 2000
#include "hcsettings.h"

#include "scratch_folder.h"
#include "../../../support/files.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char *const g_files[] = {HC_SETTINGS_FILE, HC_SETTINGS_FILE HC_SETTINGS_NEW_SUFFIX, nullptr};

// Reads the table at path and writes it back; the writer's answer.
long fuzz_rewrite(const std::string &path)
{
    HCAppSettings settings(path.c_str());
    return settings.writeAllChanges();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string file = scratch::folder("fuzz_hcsettings", g_files, nullptr) + "/" + HC_SETTINGS_FILE;
    scratch::put(file, data, size);
    if (fuzz_rewrite(file) != 0)
        return 0;
    std::string written = test_support::file_bytes(file);
    if (fuzz_rewrite(file) != 0 || test_support::file_bytes(file) != written)
        abort();
    return 0;
}
