// Fuzz target over the data-set file reader: the input is a whole .qzd
// file. Opening it must either fail with an engine code or give a data set
// whose records and categories can all be read, and reading a record
// through the shared view and through the file must agree.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "qz_data.h"
#include "qz_rec.h"
#include "qz_view.h"

namespace {

// The input lives in an in-memory file, reached by name like any data file.
int g_fd = -1;
std::string g_path;

bool put_input(const uint8_t *data, size_t size)
{
    if (g_fd < 0) {
        g_fd = memfd_create("fuzz_qzd", 0);
        if (g_fd < 0)
            return false;
        g_path = "/proc/self/fd/" + std::to_string(g_fd);
    }
    if (ftruncate(g_fd, 0) != 0)
        return false;
    return size == 0 || pwrite(g_fd, data, size, 0) == (ssize_t)size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!put_input(data, size))
        return 0;

    int code = 0;
    qzd *d = qz_data_open(g_path.c_str(), &code);
    if (d == nullptr)
        return 0;
    long limit = d->nrec < 200 ? d->nrec : 200;
    const unsigned char *view = d->view;
    for (long r = 0; r < limit; r++) {
        qz_row *row = qz_data_read(d, r);
        if (row == nullptr)
            continue;
        // keep the indexes of the mapped read, then read through the file
        int32_t seen[64];
        int n = d->nf < 64 ? d->nf : 64;
        for (int k = 0; k < n; k++)
            seen[k] = row->slots[k].value.payload.i;
        if (view != nullptr) {
            d->view = nullptr;
            qz_row *again = qz_data_read(d, r);
            d->view = view;
            if (again != nullptr)
                for (int k = 0; k < n; k++)
                    if (d->fields[k]->ncat != 0 && again->slots[k].value.payload.i != seen[k])
                        __builtin_trap();
        }
        for (int k = 0; k < n; k++) {
            qz_value v = {};
            v.type = d->fields[k]->ncat != 0 ? V_INDEX : V_DOUBLE;
            v.payload.i = seen[k];
            qz_data_value(d, k, &v);
        }
    }
    fclose(qz_data_free(d));
    return 0;
}
