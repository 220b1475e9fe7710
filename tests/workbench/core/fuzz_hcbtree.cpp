// Fuzz target of the name index's page reading: the input is an index file.
// Every page goes through the decoder; then the file is opened from memory,
// scanned both ways (a scan must end within one step per stored entry), and
// searched, changed and closed. Bad pages must give -1, never a crash or an
// endless loop.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "btree_memio.h"
#include "hcbtree.h"
#include "hcerror.h"

namespace {

void scan(BTreeIndex *ix, size_t pages, bool forward, std::vector<std::string> &seen)
{
    char key[BT_KEY_LEN];
    int32_t value = 0;
    size_t limit = pages * BT_ORDER + 2;
    size_t steps = 0;
    short r = forward ? prem_cle(ix, key, &value) : dern_cle(ix, key, &value);
    while (r == 1) {
        if (strnlen(key, BT_KEY_LEN) >= BT_KEY_LEN || ++steps > limit)
            abort(); // unterminated key, or a scan that does not end
        if (seen.size() < 64)
            seen.emplace_back(key);
        r = forward ? cle_suiv(ix, key, &value) : cle_prec(ix, key, &value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t pages = size / BT_PAGE_SIZE;
    BTreePage page;
    for (size_t p = 0; p < pages; p++)
        btree_decode_page(data + p * BT_PAGE_SIZE, (uint32_t)p, (uint32_t)pages, &page, nullptr);

    MemFile file;
    file.bytes.assign(data, data + size);
    BTreeIo io = memIo(&file);
    BTreeIndex *ix = nullptr;
    if (btree_open_io(&ix, &io) == 0) {
        std::vector<std::string> seen;
        scan(ix, pages, true, seen);
        scan(ix, pages, false, seen);
        char found[BT_KEY_LEN];
        int32_t value = 0;
        seen.push_back("k05");
        seen.push_back(std::string(300, 'z'));
        for (size_t i = 0; i < seen.size(); i++) {
            const char *k = seen[i].c_str();
            cherche_cle(ix, k, &value);
            cherche_sup(ix, k, found, &value);
            if (i % 3 == 0)
                sup_cle(ix, k);
            else
                ajout_cle(ix, (int32_t)i, (seen[i] + "#").c_str());
        }
        for (int i = 0; i < 30; i++)
            ajout_cle(ix, i, ("n" + std::to_string(i * 7919 % 1000)).c_str());
        btree_close(ix);
    }
    hc_ResetError();
    return 0;
}
