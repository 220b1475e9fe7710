// Fuzz target of the chart-file reader: any bytes read as a chart file
// give charts or none without touching the file, and whatever is read
// can be taken over by a control.
// fuzz-runs: 2000
#include "grx_test_chart.h"

#include "grxfile.h"

#include "../support/files.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = std::string(test_support::scratch_root()) + "/grx_fuzz_" + std::to_string(getpid()) + ".qzg";
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    int count = grxFileCount(path.c_str());
    std::vector<grx_kept *> kept;
    if (grxFileReadAll(path.c_str(), &kept)) {
        if ((int)kept.size() != count)
            __builtin_trap();
        grx_test::cell_fonts fonts;
        grx_font_ops ops = fonts.ops();
        grxctl *ctl = grxCtlCreate(nullptr, 100, 100, &ops);
        for (grx_kept *k : kept)
            grxKeptApply(ctl, k);
        grxCtlFree(ctl);
    }
    grxKeptFreeAll(&kept);
    FILE *check = std::fopen(path.c_str(), "rb");
    if (!check)
        __builtin_trap(); // the reader never deletes
    std::fseek(check, 0, SEEK_END);
    if ((size_t)std::ftell(check) != size)
        __builtin_trap(); // nor changes
    std::fclose(check);
    std::remove(path.c_str());
    return 0;
}
