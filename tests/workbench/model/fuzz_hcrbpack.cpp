// Fuzz target of the study unpacker: the input is a packed stream under the
// tag "1-2-3". It is unpacked twice, whole and in slices whose sizes come
// from the input's bytes; both must agree on the outcome and, when it is a
// success, on the files written. A refused stream leaves nothing behind
// (not even a temporary file). Never a crash.
// fuzz-runs: 4000

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "hcrbpack.h"
#include "../../scratch_dir.h"

namespace {

namespace fpk = std::filesystem;

// The scratch folder of this process, cleared at exit.
ScratchDir &fpk_scratch()
{
    static ScratchDir root("fuzz_hcrbpack_");
    return root;
}
std::string g_fpkRoot;

std::map<std::string, std::string> fpk_listing(const std::string &dir)
{
    std::map<std::string, std::string> out;
    for (const auto &e : fpk::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out[e.path().filename().string()] = ss.str();
    }
    return out;
}

int fpk_unpack(const std::string &dir, const uint8_t *data, size_t size, bool sliced)
{
    if (!fpk_scratch().Remove(dir))
        abort();
    fpk::create_directory(dir);
    HCPackHandle *h = nullptr;
    if (HCUnpackSetup(&h, dir.c_str(), "1-2-3", 0) != 0)
        abort();
    int rc = 0;
    size_t at = 0, k = 0;
    while (at < size && rc == 0) {
        size_t n = sliced ? 1 + data[k++ % size] % 17 : size;
        n = std::min(n, size - at);
        rc = HCUnpackTransfer(h, data + at, static_cast<long>(n));
        at += n;
    }
    return HCPackClose(h) == 0 && rc == 0 ? 0 : -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_fpkRoot.empty()) {
        if (!fpk_scratch().ok())
            abort();
        g_fpkRoot = fpk_scratch().path();
    }
    const std::string whole = g_fpkRoot + "/whole", sliced = g_fpkRoot + "/sliced";
    int a = fpk_unpack(whole, data, size, false);
    int b = fpk_unpack(sliced, data, size, true);
    if (a != b)
        abort();
    auto la = fpk_listing(whole), lb = fpk_listing(sliced);
    if (la != lb)
        abort();
    if (a != 0 && !la.empty())
        abort();
    return 0;
}
