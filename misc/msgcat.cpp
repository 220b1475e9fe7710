// msgcat: message catalogue files (see msgcat.h). Owns the process-wide
// list of open catalogues (newest first) and the text buffer they share.
//
// File layout, big-endian throughout:
//   OFFSET  SIZE      MEANING
//   0       8         magic "msgcat01"
//   8       4         S, number of sets
//   12      8 x S     per set: u32 offset of its texts (from the data
//                     start), u32 M, number of messages in the set
//   then    8 x M     per message of each set, sets in order: u32 length of
//                     the text in bytes (its NUL included; 0: no text),
//                     u32 offset of the text (from the set's offset)
//   data    ...       the texts; the data start is the position right
//                     behind the last index entry
// Every count, offset and length is checked against the file's size when
// the index is read: a catalogue that points outside itself is refused
// (EBADF) and never read past its end.
//
// States of a catalogue: closed; open (index in memory, descriptor in the
// list). A text is read with one positioned read when asked for.
#include "msgcat.h"

#include "bytes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static const char msgcat_magic[8] = {'m', 's', 'g', 'c', 'a', 't', '0', '1'};

enum { MSGCAT_HEAD = 12, MSGCAT_ENTRY = 8 };

struct msgcat_entry {
    uint32_t length;
    uint32_t offset;
};

struct msgcat_set {
    uint32_t offset;
    uint32_t count;
    msgcat_entry *entries;
};

struct msgcat {
    msgcat *next;
    int key;
    uint32_t nsets;
    msgcat_set *sets;
    uint64_t data_start;
};

static msgcat *msgcat_list = nullptr;
static char *msgcat_buf = nullptr;
static size_t msgcat_buf_size = 0;


static void msgcat_put32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Reads exactly n bytes at pos; 0, or -1 on a short or failed read.
static int msgcat_read_at(int fd, void *buf, size_t n, uint64_t pos)
{
    unsigned char *p = static_cast<unsigned char *>(buf);
    while (n > 0) {
        ssize_t got = pread(fd, p, n, static_cast<off_t>(pos));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return -1;
        p += got;
        n -= static_cast<size_t>(got);
        pos += static_cast<uint64_t>(got);
    }
    return 0;
}

static void msgcat_free(msgcat *cat)
{
    if (!cat)
        return;
    for (uint32_t i = 0; cat->sets && i < cat->nsets; ++i)
        std::free(cat->sets[i].entries);
    std::free(cat->sets);
    std::free(cat);
}

// Reads and checks the index of an open catalogue file; NULL with errno
// EBADF (not a catalogue, corrupt, truncated) or ENOMEM.
static msgcat *msgcat_read_index(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < MSGCAT_HEAD) {
        errno = EBADF;
        return nullptr;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    unsigned char head[MSGCAT_HEAD];
    if (msgcat_read_at(fd, head, sizeof head, 0) != 0 ||
        std::memcmp(head, msgcat_magic, sizeof msgcat_magic) != 0) {
        errno = EBADF;
        return nullptr;
    }
    const uint32_t nsets = be32(head + 8);
    uint64_t pos = MSGCAT_HEAD;
    if (pos + static_cast<uint64_t>(nsets) * MSGCAT_ENTRY > size) {
        errno = EBADF;
        return nullptr;
    }

    int err = ENOMEM;
    unsigned char *raw = nullptr;
    msgcat *cat = static_cast<msgcat *>(std::calloc(1, sizeof(msgcat)));
    if (!cat)
        goto fail;
    cat->key = fd;
    cat->nsets = nsets;
    if (nsets > 0) {
        cat->sets = static_cast<msgcat_set *>(std::calloc(nsets, sizeof(msgcat_set)));
        raw = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(nsets) * MSGCAT_ENTRY));
        if (!cat->sets || !raw)
            goto fail;
        err = EBADF;
        if (msgcat_read_at(fd, raw, static_cast<size_t>(nsets) * MSGCAT_ENTRY, pos) != 0)
            goto fail;
        pos += static_cast<uint64_t>(nsets) * MSGCAT_ENTRY;
        for (uint32_t i = 0; i < nsets; ++i) {
            cat->sets[i].offset = be32(raw + i * MSGCAT_ENTRY);
            cat->sets[i].count = be32(raw + i * MSGCAT_ENTRY + 4);
        }
        std::free(raw);
        raw = nullptr;
    }

    // The entries of every set, checked against the bytes there.
    for (uint32_t i = 0; i < nsets; ++i) {
        msgcat_set *set = &cat->sets[i];
        const uint64_t bytes = static_cast<uint64_t>(set->count) * MSGCAT_ENTRY;
        err = EBADF;
        if (pos + bytes > size)
            goto fail;
        if (set->count == 0)
            continue;
        err = ENOMEM;
        set->entries = static_cast<msgcat_entry *>(std::calloc(set->count, sizeof(msgcat_entry)));
        raw = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(bytes)));
        if (!set->entries || !raw)
            goto fail;
        err = EBADF;
        if (msgcat_read_at(fd, raw, static_cast<size_t>(bytes), pos) != 0)
            goto fail;
        for (uint32_t m = 0; m < set->count; ++m) {
            set->entries[m].length = be32(raw + m * MSGCAT_ENTRY);
            set->entries[m].offset = be32(raw + m * MSGCAT_ENTRY + 4);
        }
        std::free(raw);
        raw = nullptr;
        pos += bytes;
    }
    cat->data_start = pos;

    // Every text must lie inside the file.
    err = EBADF;
    for (uint32_t i = 0; i < nsets; ++i) {
        const msgcat_set *set = &cat->sets[i];
        for (uint32_t m = 0; m < set->count; ++m) {
            const msgcat_entry *e = &set->entries[m];
            if (e->length == 0)
                continue;
            if (cat->data_start + set->offset + e->offset + e->length > size)
                goto fail;
        }
    }
    return cat;

fail:
    std::free(raw);
    msgcat_free(cat);
    errno = err;
    return nullptr;
}

int msgcat_open(const char *path)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    msgcat *cat = msgcat_read_index(fd);
    if (!cat) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    cat->next = msgcat_list;
    msgcat_list = cat;
    return fd;
}

static msgcat *msgcat_find(int key)
{
    for (msgcat *cat = msgcat_list; cat; cat = cat->next)
        if (cat->key == key)
            return cat;
    return nullptr;
}

static const msgcat_set *msgcat_set_of(int key, uint32_t set)
{
    msgcat *cat = msgcat_find(key);
    if (!cat || set == 0 || set > cat->nsets)
        return nullptr;
    return &cat->sets[set - 1];
}

const char *msgcat_get(int key, uint32_t set, uint32_t number, const char *def)
{
    msgcat *cat = msgcat_find(key);
    const msgcat_set *s = msgcat_set_of(key, set);
    if (!s || number == 0 || number > s->count)
        return def;
    const msgcat_entry *e = &s->entries[number - 1];
    if (e->length == 0)
        return def;
    const size_t need = static_cast<size_t>(e->length) + 1;
    if (need > msgcat_buf_size) {
        char *grown = static_cast<char *>(std::realloc(msgcat_buf, need));
        if (!grown)
            return def;
        msgcat_buf = grown;
        msgcat_buf_size = need;
    }
    if (msgcat_read_at(key, msgcat_buf, e->length, cat->data_start + s->offset + e->offset) != 0)
        return def;
    msgcat_buf[e->length] = '\0'; // a text without its NUL stays inside the buffer
    return msgcat_buf;
}

long msgcat_set_count(int key)
{
    msgcat *cat = msgcat_find(key);
    return cat ? static_cast<long>(cat->nsets) : -1;
}

long msgcat_message_count(int key, uint32_t set)
{
    const msgcat_set *s = msgcat_set_of(key, set);
    return s ? static_cast<long>(s->count) : -1;
}

int msgcat_close(int key)
{
    for (msgcat **link = &msgcat_list; *link; link = &(*link)->next) {
        msgcat *cat = *link;
        if (cat->key != key)
            continue;
        *link = cat->next;
        msgcat_free(cat);
        int rc = close(key);
        if (!msgcat_list) {
            std::free(msgcat_buf);
            msgcat_buf = nullptr;
            msgcat_buf_size = 0;
        }
        return rc == 0 ? 0 : -1;
    }
    errno = EBADF;
    return -1;
}

unsigned char *msgcat_build(uint32_t nsets, const msgcat_text_set *sets, size_t *size)
{
    // Sizes first: the index, then each set's texts one after another.
    uint64_t entries = 0, data = 0;
    for (uint32_t i = 0; i < nsets; ++i) {
        entries += sets[i].count;
        for (uint32_t m = 0; m < sets[i].count; ++m)
            if (sets[i].texts[m])
                data += std::strlen(sets[i].texts[m]) + 1;
    }
    const uint64_t index = MSGCAT_HEAD + static_cast<uint64_t>(nsets) * MSGCAT_ENTRY +
                           entries * MSGCAT_ENTRY;
    const uint64_t total = index + data;
    if (data > UINT32_MAX || total > SIZE_MAX) {
        errno = EINVAL;
        return nullptr;
    }
    unsigned char *out = static_cast<unsigned char *>(std::calloc(1, total ? total : 1));
    if (!out) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(out, msgcat_magic, sizeof msgcat_magic);
    msgcat_put32(out + 8, nsets);
    unsigned char *set_rec = out + MSGCAT_HEAD;
    unsigned char *entry = set_rec + static_cast<size_t>(nsets) * MSGCAT_ENTRY;
    unsigned char *text = out + index;
    uint32_t set_offset = 0;
    for (uint32_t i = 0; i < nsets; ++i) {
        msgcat_put32(set_rec, set_offset);
        msgcat_put32(set_rec + 4, sets[i].count);
        set_rec += MSGCAT_ENTRY;
        uint32_t text_offset = 0;
        for (uint32_t m = 0; m < sets[i].count; ++m) {
            const char *t = sets[i].texts[m];
            uint32_t length = t ? static_cast<uint32_t>(std::strlen(t) + 1) : 0;
            msgcat_put32(entry, length);
            msgcat_put32(entry + 4, length ? text_offset : 0);
            entry += MSGCAT_ENTRY;
            if (length) {
                std::memcpy(text, t, length);
                text += length;
                text_offset += length;
            }
        }
        set_offset += text_offset;
    }
    *size = static_cast<size_t>(total);
    return out;
}

int msgcat_write(const char *path, uint32_t nsets, const msgcat_text_set *sets)
{
    size_t size = 0;
    unsigned char *bytes = msgcat_build(nsets, sets, &size);
    if (!bytes)
        return -1;
    int rc = -1;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        size_t done = 0;
        while (done < size) {
            ssize_t n = write(fd, bytes + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        int err = errno;
        if (close(fd) == 0 && done == size)
            rc = 0;
        else
            errno = done == size ? errno : err;
    }
    std::free(bytes);
    return rc;
}
