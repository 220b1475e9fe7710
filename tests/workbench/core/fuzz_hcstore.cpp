// Fuzz target of the agent store's reading: the input is an agent file. It
// is opened read only (header, descriptor, directory chains and tables are
// checked), every id that the tables name is fetched and handed back, and
// the store is closed. A bad file must give -1, never a crash, and a
// read-only store must leave the file's bytes as they were.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hcerror.h"
#include "hchandle.h"
#include "hcstore.h"

namespace {

std::string tempPath()
{
    /* In memory where the system has a memory file system. */
    static std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz_hcstore_" +
                              std::to_string((long)getpid()) + ".pyx";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = tempPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write((const char *)data, (long)size);
    }
    ModelHandle *model = nullptr;
    if (GetInitIdModel(9, &model) != 0)
        abort();
    model->pxHeadSize = 128;
    model->layout = PB_LAYOUT_NORMAL;
    if (pb_OpenStore(&model->store, path.c_str(), 3, PB_BLOCK_SIZE, PB_LAYOUT_NORMAL, 4, 1, nullptr) == 0) {
        BlockStore *s = model->store;
        int32_t last = (int32_t)s->starts.size();
        for (int32_t id = 1, fetched = 0; id < last && fetched < 256; id++) {
            PxRecord *r = nullptr;
            short rc = pb_GetPyxo(model, id, &r, 0);
            if (rc == 0) {
                fetched++;
                if (r == nullptr || r->varOffset < 128 || r->allocSize < r->varOffset)
                    abort();
                pb_StorePyxo(model, id, r, 1);
            } else if (r != nullptr) {
                abort();
            }
        }
        pb_CloseStore(s, model);
        model->store = nullptr;
    }
    is_FreeInitIdModel(model);
    hc_ResetError();

    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> after((size_t)std::max<std::streamoff>(in.tellg(), 0));
    in.seekg(0);
    in.read((char *)after.data(), (std::streamsize)after.size());
    if (after.size() != size || (size > 0 && memcmp(after.data(), data, size) != 0))
        abort(); // a read-only store wrote
    unlink(path.c_str());
    return 0;
}
