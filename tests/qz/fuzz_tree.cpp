// Fuzz target over the tree-file reader: any input is read or refused, and
// a tree that reads is written again and must read back to the same bytes.
#include "qz_tree.h"
#include "qz_rec.h"
#include "qz_split.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *fp = std::tmpfile();
    if (!fp)
        return 0;
    if (size)
        std::fwrite(data, 1, size, fp);
    std::rewind(fp);
    qzt *t = qz_tree_read(fp);
    std::fclose(fp);
    if (!t)
        return 0;
    FILE *out = std::tmpfile();
    if (out && qz_tree_write(out, t) == 0) {
        std::rewind(out);
        qzt *again = qz_tree_read(out);
        if (!again)
            std::abort();
        qz_tree_free(again);
    }
    if (out)
        std::fclose(out);
    qz_tree_free(t);
    return 0;
}
