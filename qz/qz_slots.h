// qz_slots: settings of an engine record read and written by key, for the
// keyed accessors of tree information and analysis attributes: each key
// names an integer or a real member of the record (the other NULL), and a
// read-only key is refused when written.
#pragma once

#include <cstdint>

template <class R> struct qz_slot {
    int32_t R::*integer;
    double R::*real;
    bool read_only;
};

// The slot of key in a table of n slots, or NULL for a key out of range.
template <class R> const qz_slot<R> *qz_slot_of(const qz_slot<R> *slots, int n, int key)
{
    return key >= 0 && key < n ? &slots[key] : nullptr;
}

template <class R> double qz_slot_read(const R *record, const qz_slot<R> *slot)
{
    if (!record || !slot || (!slot->real && !slot->integer))
        return 0;
    return slot->real ? record->*slot->real : record->*slot->integer;
}

template <class R> void qz_slot_write(R *record, const qz_slot<R> *slot, double value)
{
    if (!record || !slot || slot->read_only)
        return;
    if (slot->real)
        record->*slot->real = value;
    else if (slot->integer)
        record->*slot->integer = static_cast<int32_t>(value);
}
