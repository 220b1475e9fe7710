// qz_hdl: the process-wide handle bank of the engine's public interface
// (see qz_hdl.h). Owns the bank's entry array; never the objects.
#include "qz_hdl.h"

#include <cstdlib>

#include "massert.h"
#include "qz_err.h"

hdl_bank *qz_handles = nullptr;

enum { HDL_GROW = 5 };

// A handle is the entry's index. New objects go at the end, so gaps that hdl_release leaves below
// the last live entry are not refilled. The first call creates the bank, and *handle is written
// only on success.
int hdl_alloc(hdl_bank **bank, int type, void *object, int *handle)
{
    if (!bank)
        return QZ_ERR_FAIL;
    if (!*bank) {
        *bank = static_cast<hdl_bank *>(std::calloc(1, sizeof(hdl_bank)));
        if (!*bank)
            return QZ_ERR_ENOMEM;
    }
    hdl_bank *b = *bank;
    if (b->count == b->capacity) {
        int capacity = b->capacity + HDL_GROW;
        hdl_entry *entries = static_cast<hdl_entry *>(
            std::realloc(b->entries, static_cast<size_t>(capacity) * sizeof(hdl_entry)));
        if (!entries) {
            // An empty bank is dropped again, so *bank returns to null; one with entries survives
            // intact, because a failed realloc leaves the old block in place.
            if (b->count == 0) {
                std::free(b->entries);
                std::free(b);
                *bank = nullptr;
            }
            return QZ_ERR_ENOMEM;
        }
        b->entries = entries;
        b->capacity = capacity;
    }
    b->entries[b->count].object = object;
    b->entries[b->count].type = type;
    if (handle)
        *handle = b->count;
    ++b->count;
    return QZ_OK;
}

// The entry of a handle, or NULL (reported) for a bad handle or type.
static hdl_entry *hdl_entry_of(hdl_bank *bank, int type, int handle)
{
    if (!MASSERT(bank && handle >= 0 && handle < bank->count))
        return nullptr;
    // This pointer lasts only until the next hdl_alloc, whose realloc may move the array.
    hdl_entry *e = &bank->entries[handle];
    if (!MASSERT(e->type == type))
        return nullptr;
    return e;
}

void *hdl_object(hdl_bank *bank, int type, int handle)
{
    hdl_entry *e = hdl_entry_of(bank, type, handle);
    return e ? e->object : nullptr;
}

void hdl_set(hdl_bank *bank, int type, void *object, int handle)
{
    hdl_entry *e = hdl_entry_of(bank, type, handle);
    if (e)
        e->object = object;
}

int hdl_find(hdl_bank *bank, int type, const void *object, int *handle)
{
    if (!bank)
        return QZ_ERR_BAD_HANDLE;
    for (int i = 0; i < bank->count; ++i) {
        // Released entries keep their type beside a null object, so a search for null must match
        // nothing.
        if (bank->entries[i].type == type && bank->entries[i].object == object &&
            object != nullptr) {
            if (handle)
                *handle = i;
            return QZ_OK;
        }
    }
    return QZ_ERR_BAD_HANDLE;
}

void *hdl_release(hdl_bank **bank, int type, int handle)
{
    if (!bank)
        return nullptr;
    hdl_entry *e = hdl_entry_of(*bank, type, handle);
    if (!e)
        return nullptr;
    void *object = e->object;
    e->object = nullptr;
    hdl_bank *b = *bank;
    // Only the tail shrinks, so live handles keep their indexes. With 0, 1 and 2 in use, releasing
    // 1 leaves the count at 3; releasing 2 then drops it to 1, which is the next handle given out.
    while (b->count > 0 && b->entries[b->count - 1].object == nullptr)
        --b->count;
    if (b->count == 0) {
        std::free(b->entries);
        std::free(b);
        *bank = nullptr;
    }
    return object;
}

// Tests range and type without reporting, so unlike hdl_object it can be asked about any number.
int hdl_valid(const hdl_bank *bank, int type, int handle)
{
    return bank && handle != -1 && handle >= 0 && handle < bank->count &&
           bank->entries[handle].type == type;
}
