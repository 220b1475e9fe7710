// qz_hdl: the handle bank. The engine's public interface names its objects
// (instances, open trees, progress tokens) by small integers: a handle is the
// index of its entry in the process-wide bank, counted from 0. Released
// entries at the end of the array are dropped, so a handle in the middle is
// never reused while later handles live; when no entry is left the bank is
// freed and numbering starts at 0 again.
#pragma once

enum {
    HDL_INST = 1,     // engine instance: its qz_ctx
    HDL_TREE = 2,     // open tree: its root qzt
    HDL_PROGRESS = 5, // progress token
};

struct hdl_entry {
    void *object;
    int type;
};

struct hdl_bank {
    int count;    // entries in use (the last one is never released)
    int capacity;
    hdl_entry *entries;
};

// The process-wide bank (NULL until the first registration).
extern hdl_bank *qz_handles;

// Registers the object; *handle receives the new handle. 0, or -10013 when
// memory runs out (the bank is made on first use with room for 5 entries
// and grows by 5).
int hdl_alloc(hdl_bank **bank, int type, void *object, int *handle);
// The object of a handle. A handle out of range or of another type is
// reported by an assertion and gives NULL; a released entry gives NULL.
void *hdl_object(hdl_bank *bank, int type, int handle);
// Replaces the object of a handle (same checks as hdl_object).
void hdl_set(hdl_bank *bank, int type, void *object, int handle);
// The handle of (type, object): 0, or -5 when the bank holds no such entry.
int hdl_find(hdl_bank *bank, int type, const void *object, int *handle);
// Clears the entry and returns its object; trailing cleared entries are
// dropped and an empty bank is freed (*bank becomes NULL).
void *hdl_release(hdl_bank **bank, int type, int handle);
// 1 when handle is not -1, below the entry count and of the type; no report.
int hdl_valid(const hdl_bank *bank, int type, int handle);
