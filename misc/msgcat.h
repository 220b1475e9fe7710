// msgcat: the reader (and writer) of message catalogue files. A catalogue
// holds numbered texts in sets; an open catalogue is known by its key (the
// file descriptor). Failures set errno: EBADF for a file that is not a
// catalogue or is corrupt or truncated, ENOMEM when memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens a catalogue file read-only and reads its index. Returns the key or
// -1 (errno set); a file whose index cannot be read is closed again.
int msgcat_open(const char *path);

// Text number of set (both from 1) of the catalogue with key, or def when
// there is no such catalogue, set or text, or it cannot be read. The text is
// held in a buffer shared by all catalogues and stays valid until the next
// msgcat_get.
const char *msgcat_get(int key, uint32_t set, uint32_t number, const char *def);

// Number of sets of a catalogue, and of messages in one of its sets; -1
// for an unknown key or set.
long msgcat_set_count(int key);
long msgcat_message_count(int key, uint32_t set);

// Closes the catalogue: 0, or -1 with EBADF for an unknown key (or the
// close's own errno).
int msgcat_close(int key);

// One set of texts to write: count texts, texts[i] is message i + 1 (NULL
// for a number without text).
struct msgcat_text_set {
    uint32_t count;
    const char *const *texts;
};

// The bytes of a catalogue of nsets sets (a new malloc block, *size its
// length); NULL with ENOMEM, or with EINVAL when it would not fit the
// format's 32-bit offsets.
unsigned char *msgcat_build(uint32_t nsets, const msgcat_text_set *sets, size_t *size);
// Writes such a catalogue to path: 0, or -1 with errno.
int msgcat_write(const char *path, uint32_t nsets, const msgcat_text_set *sets);
