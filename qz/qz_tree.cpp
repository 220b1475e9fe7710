// qz_tree: the tree file (.qzt) and the node block; opening, saving, closing
// and removing a tree's files; the update-open rule that keeps an open tree
// file from other writers. The data file itself (.qzd) is the data-set
// module's; the blocks inside a node belong to their record modules.
//
// Tree file, big-endian:
//   OFFSET SIZE MEANING
//   0      4    magic "QZT1"
//   4      4    node count
//   8      2    tag of the node blocks
//   10     ...  node blocks in pre-order (a node, then the subtrees of its
//               splits in split order, each split's children in group order)
//
// Node block, current version (tag 0x4B11) and first version (0x4B02):
//   SIZE MEANING
//   4    id
//   2    cur_split
//   2    nsplits
//   2    parent_split
//   2    parent_group
//   4    format, all three bytes (first version: 2 bytes, its low 16 bits,
//        read back sign-extended)
//   2    format2 (read back sign-extended)
//   4    cases
//   1    1: the tree information follows (the root), else 0
//   ...  when 1: information tag and the information block
//   2    split tag, then nsplits split blocks (children named by id)
//   1    bit 0: stats follow; bit 1: test_stats follow
//   ...  when not 0: statistics tag, stats when bit 0, test_stats when bit 1
//
// States of an open tree: the tree file held open for update with a write
// lock (or read-only, open flag 8), the data file held open read-only.
// Saving writes a temporary file beside the tree file and renames it over.
#include "qz_tree.h"
#include "qz_rec.h"

#include "filename.h"
#include "qz_block.h"
#include "qz_bytes.h"
#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_err.h"
#include "qz_hdl.h"
#include "qz_label.h"
#include "qz_pubtree.h"
#include "qz_split.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// A split without a map counts as having no groups, so loops over its children do nothing.
static int32_t groups_of(const qz_split *sp)
{
    return sp && sp->map ? sp->map->n_out : 0;
}

// ---- node block

static int node_write(FILE *fp, const qzt *node, bool wide)
{
    // The split count is stored in two bytes, so a larger one is refused rather than cut off.
    if (!fp || !node || node->nsplits < 0 || node->nsplits > 0xFFFF) {
        errno = EINVAL;
        return -1;
    }
    // Room for the wide form: 4 + 5 fields of 2 + 4 (format) + 4 (cases) + 1 = 23 bytes. The
    // narrow form has a 2-byte format and fills 21, which is why the length written is taken from
    // p.
    unsigned char b[23];
    unsigned char *p = b;
    p = write_u32_be(p, node->id);
    p = write_u16_be(p, static_cast<uint32_t>(node->cur_split));
    p = write_u16_be(p, static_cast<uint32_t>(node->nsplits));
    p = write_u16_be(p, static_cast<uint32_t>(node->parent_split));
    p = write_u16_be(p, static_cast<uint32_t>(node->parent_group));
    p = wide ? write_u32_be(p, node->format) : write_u16_be(p, node->format);
    p = write_u16_be(p, static_cast<uint32_t>(node->format2));
    p = write_u32_be(p, static_cast<uint32_t>(node->cases));
    *p++ = node->info ? 1 : 0;
    if (qz_put_bytes(fp, b, static_cast<size_t>(p - b)) < 0)
        return -1;
    if (node->info) {
        qz_block_write_fn w = qz_block_writer(fp, QZ_BLK_INFO);
        if (!w || w(fp, node->info) < 0)
            return -1;
    }
    // This is done even for a node without splits, because the layout has the split tag in every
    // node block.
    qz_block_write_fn ws = qz_block_writer(fp, QZ_BLK_SPLIT);
    if (!ws)
        return -1;
    for (int32_t s = 0; s < node->nsplits; ++s)
        if (!node->splits[s] || ws(fp, node->splits[s]) < 0) {
            // An empty split slot fails without setting errno, so callers get EINVAL in that case;
            // an error already in errno is kept.
            errno = errno ? errno : EINVAL;
            return -1;
        }
    // With both records present the byte is 3. When it is 0 the statistics tag is left out as
    // well, and node_read relies on the same rule.
    uint32_t bits = (node->stats ? 1u : 0u) | (node->test_stats ? 2u : 0u);
    if (qz_put_u8(fp, bits) < 0)
        return -1;
    if (bits) {
        qz_block_write_fn wc = qz_block_writer(fp, QZ_BLK_STATS);
        if (!wc || (node->stats && wc(fp, node->stats) < 0) ||
            (node->test_stats && wc(fp, node->test_stats) < 0))
            return -1;
    }
    return 0;
}

int qz_node_write_block(FILE *fp, const qzt *node)
{
    return node_write(fp, node, true);
}

int qz_node_write_block_old(FILE *fp, const qzt *node)
{
    return node_write(fp, node, false);
}

// Reads the fixed part in one go, then fills the node piece by piece, so that a failure can
// release what was read so far through the node itself. Children stay named by id; qz_tree_read
// links them.
static qzt *node_read(FILE *fp, bool wide)
{
    unsigned char b[23];
    size_t fixed = wide ? 23 : 21;
    if (!fp || qz_get_bytes(fp, b, fixed) < 0)
        return nullptr;
    const unsigned char *p = b;
    uint32_t id = read_u32_be(p);
    int32_t cur = read_i16_be(p + 4);
    uint32_t nsplits = static_cast<uint32_t>((p[6] << 8) | p[7]);
    int32_t psplit = read_i16_be(p + 8);
    int32_t pgroup = read_i16_be(p + 10);
    p += 12;
    uint32_t format;
    if (wide) {
        format = read_u32_be(p);
        p += 4;
    } else {
        // The narrow form keeps only 16 bits and sign-extends them, so bytes 80 01 become
        // 0xFFFF8001.
        format = static_cast<uint32_t>(read_i16_be(p));
        p += 2;
    }
    int32_t format2 = read_i16_be(p);
    // From here p stands at format2, in both forms: cases is 2 bytes further on and the
    // information flag 6 bytes further on, the last byte of the fixed part.
    uint32_t cases = read_u32_be(p + 2);
    unsigned has_info = p[6];
    qzt *n = qz_node_new(nullptr, static_cast<int32_t>(nsplits));
    if (!n)
        return nullptr;
    n->id = id;
    n->cur_split = cur;
    n->parent_split = psplit;
    n->parent_group = pgroup;
    n->format = format;
    n->format2 = format2;
    qz_node_set_count(n, static_cast<long>(cases));
    uint32_t bits = 0;
    // The flag can only be 0 or 1; another value means that the data is not a node block, and
    // reading on would misplace all that follows.
    if (has_info > 1) {
        errno = EINVAL;
        goto fail;
    }
    if (has_info) {
        qz_block_read_fn r = qz_block_reader(fp, QZ_BLK_INFO);
        if (!r || !(n->info = static_cast<qzi *>(r(fp))))
            goto fail;
        // A file pointer has no meaning in a stored block; qz_tree_open sets it once the whole
        // tree has been read.
        n->info->tree_fp = nullptr;
    }
    {
        qz_block_read_fn r = qz_block_reader(fp, QZ_BLK_SPLIT);
        if (!r)
            goto fail;
        // Each split is stored in the node as soon as it is read, so the fail path finds it there.
        for (uint32_t s = 0; s < nsplits; ++s)
            if (!(n->splits[s] = static_cast<qz_split *>(r(fp))))
                goto fail;
    }
    if (qz_get_u8(fp, &bits) < 0)
        goto fail;
    // A bit outside the two known ones would announce data that this reader cannot step over.
    if (bits & ~3u) {
        errno = EINVAL;
        goto fail;
    }
    if (bits) {
        qz_block_read_fn r = qz_block_reader(fp, QZ_BLK_STATS);
        // The order is fixed, stats before test_stats, and both are read by the one reader chosen
        // by the single tag.
        if (!r || ((bits & 1) && !(n->stats = static_cast<qzc *>(r(fp)))) ||
            ((bits & 2) && !(n->test_stats = static_cast<qzc *>(r(fp)))))
            goto fail;
    }
    return n;
fail:
    // Covers failures that left errno at 0, so that the caller still finds a reason there.
    if (!errno)
        errno = EINVAL;
    qz_tree_free(n);
    return nullptr;
}

qzt *qz_node_read_block(FILE *fp)
{
    return node_read(fp, true);
}

qzt *qz_node_read_block_old(FILE *fp)
{
    return node_read(fp, false);
}

// ---- tree file

int qz_tree_write(FILE *fp, qzt *node)
{
    if (!fp || !node) {
        errno = EINVAL;
        return -1;
    }
    std::vector<qzt *> nodes;
    // Whichever node is passed, the whole tree is written, starting at its root.
    qz_tree_nodes(qz_node_root(node), nodes);
    // Children are stored by id, so all ids must be set before the first block goes out. They
    // start at 1 because qz_tree_read takes 0 to mean that a group has no child. The nodes in
    // memory are renumbered too, even when writing then fails.
    for (size_t k = 0; k < nodes.size(); ++k)
        nodes[k]->id = static_cast<uint32_t>(k + 1);
    if (qz_put_bytes(fp, "QZT1", 4) < 0 || qz_put_u32(fp, static_cast<uint32_t>(nodes.size())) < 0)
        return -1;
    qz_block_write_fn w = qz_block_writer(fp, QZ_BLK_NODE);
    if (!w)
        return -1;
    for (qzt *n : nodes)
        if (w(fp, n) < 0)
            return -1;
    // Buffered output may fail only now, so the flush is part of the result.
    return std::fflush(fp) == 0 ? 0 : -1;
}

// Frees nodes read but not (yet) linked into one tree.
static void free_loose(std::vector<qzt *> &nodes)
{
    // Each node in the list is freed on its own turn. A child pointer left in place would have it
    // freed once with its parent and once more for itself.
    for (qzt *n : nodes) {
        if (!n)
            continue;
        // Children named by id were never linked: nothing below is owned.
        for (int32_t s = 0; s < n->nsplits; ++s)
            if (n->splits[s])
                for (int32_t g = 0; g < groups_of(n->splits[s]); ++g)
                    n->splits[s]->children[g] = nullptr;
        qz_tree_free(n);
    }
    nodes.clear();
}

// Smallest size of a node block: the fixed part, the split tag and the
// statistics bits.
enum { NODE_BLOCK_MIN = 21 + 2 + 1 };

// Works in two stages: it reads the nodes as a flat list, then links them by id from the first
// one, which is the root. A list that does not form exactly one tree is refused with EINVAL. The
// caller owns the root returned.
qzt *qz_tree_read(FILE *fp)
{
    unsigned char head[8];
    if (!fp || qz_get_bytes(fp, head, 8) < 0)
        return nullptr;
    if (std::memcmp(head, "QZT1", 4) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    uint32_t count = read_u32_be(head + 4);
    long left = qz_file_remaining(fp);
    // The count is checked against the smallest possible blocks before memory is reserved for it:
    // 1000 nodes need at least 24000 bytes. The 64-bit product cannot overflow.
    if (count == 0 || left < 0 || uint64_t{count} * NODE_BLOCK_MIN > static_cast<uint64_t>(left)) {
        errno = EINVAL;
        return nullptr;
    }
    qz_block_read_fn r = qz_block_reader(fp, QZ_BLK_NODE);
    if (!r)
        return nullptr;
    std::vector<qzt *> nodes;
    nodes.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        qzt *n = static_cast<qzt *>(r(fp));
        if (!n) {
            // Freeing the nodes may change errno, so the reason for the failure is kept aside.
            int e = errno ? errno : EINVAL;
            free_loose(nodes);
            errno = e;
            return nullptr;
        }
        nodes.push_back(n);
    }
    qzt *root = nodes[0];
    // A sorted copy serves the search by id, while nodes keeps the file order in which the root
    // comes first.
    std::vector<qzt *> sorted(nodes);
    std::sort(sorted.begin(), sorted.end(), [](const qzt *a, const qzt *b) { return a->id < b->id; });
    // After sorting, equal ids are neighbours. A duplicate would make a child's id ambiguous.
    for (size_t k = 1; k < sorted.size(); ++k)
        if (sorted[k]->id == sorted[k - 1]->id) {
            free_loose(nodes);
            errno = EINVAL;
            return nullptr;
        }
    // Relink from the root; every node must be reached exactly once.
    std::vector<qzt *> stack{root};
    // The root counts as reached from the start, since no link leads to it.
    size_t reached = 1;
    bool ok = true;
    while (ok && !stack.empty()) {
        qzt *n = stack.back();
        stack.pop_back();
        for (int32_t s = 0; ok && s < n->nsplits; ++s) {
            qz_split *sp = n->splits[s];
            for (int32_t g = 0; ok && g < groups_of(sp); ++g) {
                uint32_t id = sp->child_ids ? sp->child_ids[g] : 0;
                sp->children[g] = nullptr;
                if (id == 0)
                    continue;
                auto it = std::lower_bound(sorted.begin(), sorted.end(), id,
                                           [](const qzt *a, uint32_t v) { return a->id < v; });
                // Refuses an unknown id, a node that already has a parent and the root as a child.
                // As each node is linked at most once, the walk cannot run in a circle and must
                // end.
                if (it == sorted.end() || (*it)->id != id || (*it)->parent || *it == root) {
                    ok = false;
                    break;
                }
                qzt *c = *it;
                c->parent = n;
                // The position at which the child was found replaces the one stored in its block,
                // so the back references always agree with the links.
                c->parent_split = s;
                c->parent_group = g;
                sp->children[g] = c;
                ++reached;
                stack.push_back(c);
            }
        }
    }
    // A smaller count means that some nodes hang on no split; they would be lost if the root were
    // returned.
    if (!ok || reached != nodes.size()) {
        // Unlink what was linked, then free every node on its own.
        for (qzt *n : nodes)
            n->parent = nullptr;
        free_loose(nodes);
        errno = EINVAL;
        return nullptr;
    }
    for (qzt *n : nodes)
        for (int32_t s = 0; s < n->nsplits; ++s) {
            // The ids have done their work once the pointers are set; from here on only children
            // describes the tree.
            std::free(n->splits[s]->child_ids);
            n->splits[s]->child_ids = nullptr;
        }
    return root;
}

// ---- files of a tree

// Takes a write lock on the whole file, denying other writers.
static int lock_for_update(FILE *fp)
{
    // The zeroed l_len makes the lock reach to the end of the file, however far it grows. F_SETLK
    // fails at once instead of waiting. Such a lock belongs to the process and goes when the
    // process closes any descriptor of the file, so the tree file should not be opened and closed
    // elsewhere meanwhile.
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return fcntl(fileno(fp), F_SETLK, &fl);
}

// Tries update with a lock first and falls back to plain reading. A file locked by another process
// gets only QZ_OPEN_READ_ONLY; one without write permission gets QZ_OPEN_NOT_WRITABLE as well.
// NULL means that it could not be read either.
FILE *qz_file_open_update(const char *name, int *flags)
{
    if (flags)
        *flags = 0;
    if (!name) {
        errno = EINVAL;
        return nullptr;
    }
    if (access(name, W_OK) != 0 && flags)
        *flags |= QZ_OPEN_NOT_WRITABLE;
    FILE *fp = std::fopen(name, "r+b");
    // A file open for update without the lock must not be handed out, so it is closed and the
    // read-only way is tried.
    if (fp && lock_for_update(fp) != 0) {
        std::fclose(fp);
        fp = nullptr;
    }
    if (fp)
        return fp;
    fp = std::fopen(name, "rb");
    if (fp && flags)
        *flags |= QZ_OPEN_READ_ONLY;
    return fp;
}

// Callers may pass an errno that was never set; 0 is treated as EIO, so a failure never turns into
// a success code.
static int errno_code(int e)
{
    int code = qz_errno_code(e ? e : EIO);
    return code == -1 ? QZ_ERR_FAIL : code;
}

// Gives the tree file name or the data file name that belongs to name; an empty string means that
// no names could be formed.
static std::string derived(const char *name, bool tree)
{
    std::vector<char> d(4096), t(4096);
    if (fname_data_tree_names(name, d.data(), d.size(), t.data(), t.size()) < 0)
        return std::string();
    return std::string(tree ? t.data() : d.data());
}

// Any handle in info->tree_fp must be closed before the call, as qz_tree_save does, because the
// pointer is overwritten at the end.
int qz_tree_write_file(const char *tree_name, qzt *tree)
{
    qzi *info = qz_node_info(tree);
    if (!tree_name || !tree || !info)
        return QZ_ERR_FAIL;
    struct stat st;
    bool exists = stat(tree_name, &st) == 0;
    // Renaming needs permission only for the directory, so without this test a write-protected
    // tree file would be replaced.
    if (exists && access(tree_name, W_OK) != 0)
        return QZ_ERR_NOT_WRITABLE;
    // The new content goes to a temporary file in the same directory, which
    // then replaces the old file: a failed save leaves the old file whole.
    std::string tmp = std::string(tree_name) + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return exists ? QZ_ERR_WRITE_OPEN : QZ_ERR_TREE_OPEN;
    // The mask can be read only by setting it, so it is set to 0 and put back at once. It is
    // needed because mkstemp creates the file for its owner alone: with a mask of 022 a new tree
    // file gets mode 0644, while an existing file's mode is carried over.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~mask));
    FILE *fp = fdopen(fd, "w+b");
    if (!fp) {
        int e = errno;
        close(fd);
        unlink(tmp.c_str());
        return errno_code(e);
    }
    // Cleared so that an old value is not reported as the reason when writing fails without
    // setting errno.
    errno = 0;
    int rc = qz_tree_write(fp, tree);
    int e = errno;
    // The data must be on disk before the rename, or a crash could leave the tree's name on a file
    // with incomplete content.
    if (rc == 0 && fsync(fileno(fp)) != 0) {
        rc = -1;
        e = errno;
    }
    // The file is closed in either case, but an earlier error is kept as the one to report.
    if (std::fclose(fp) != 0 && rc == 0) {
        rc = -1;
        e = errno;
    }
    if (rc == 0 && std::rename(tmp.c_str(), tree_name) != 0) {
        rc = -1;
        e = errno;
    }
    if (rc != 0) {
        unlink(tmp.c_str());
        return errno_code(e);
    }
    qz_tree_set_saved(tree);
    int flags = 0;
    // The old name now stands for a new file, so it has to be opened and locked afresh. If that
    // fails, the save still counts as done and tree_fp is NULL.
    info->tree_fp = qz_file_open_update(tree_name, &flags);
    info->open_flags = flags;
    return QZ_OK;
}

int qz_tree_save(const char *name, qzt *tree)
{
    qzi *info = qz_node_info(tree);
    if (!name || !info)
        return QZ_ERR_FAIL;
    // The handle refers to the file about to be replaced, and its lock goes with it;
    // qz_tree_write_file opens the new one.
    if (info->tree_fp) {
        std::fclose(info->tree_fp);
        info->tree_fp = nullptr;
    }
    std::string tname = derived(name, true);
    if (tname.empty())
        return errno_code(errno);
    return qz_tree_write_file(tname.c_str(), tree);
}

// Takes any node of the tree and closes the whole of it, including the data set and both files.
void qz_tree_close(qzt *tree)
{
    if (!tree)
        return;
    qzi *info = qz_node_info(tree);
    // The file pointer is fetched first, because the information record goes away with the tree.
    FILE *tfp = info ? info->tree_fp : nullptr;
    if (info)
        info->tree_fp = nullptr;
    // Freeing the tree hands back its data set, and freeing that hands back its file; each has to
    // be passed on to the next step to be released.
    qzd *data = qz_tree_free(qz_node_root(tree));
    if (data) {
        FILE *dfp = qz_data_free(data);
        if (dfp)
            std::fclose(dfp);
    }
    if (tfp)
        std::fclose(tfp);
}

// Tries the data file first, then the tree file, and goes on after a failure. The result is the
// errno of the first failure, not a QZ_ERR code; a file that does not exist is no failure.
int qz_tree_remove_files(const char *name)
{
    int first = 0;
    for (bool tree : {false, true}) {
        std::string f = derived(name, tree);
        if (f.empty())
            return errno ? errno : EINVAL;
        if (access(f.c_str(), F_OK) == 0 && std::remove(f.c_str()) != 0 && first == 0)
            first = errno;
    }
    return first;
}

// Compares the data files behind two names: 1 when they are the same file, 0 when they differ or
// the first cannot be found, -1 when only the second cannot be found.
int qz_files_same(const char *name1, const char *name2)
{
    struct stat a, b;
    std::string d1 = derived(name1, false), d2 = derived(name2, false);
    if (d1.empty() || stat(d1.c_str(), &a) != 0)
        return 0;
    if (d2.empty() || stat(d2.c_str(), &b) != 0)
        return -1;
    // Device and inode identify the file itself, so links and different spellings of a path are
    // recognized.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}

// Returns the name of the new data file, which the caller must free, or NULL with errno set by the
// failing step.
char *qz_data_copy_file(const char *to_name, const char *from_name)
{
    if (!to_name || !from_name) {
        errno = EINVAL;
        return nullptr;
    }
    std::string to = derived(to_name, false), from = derived(from_name, false);
    if (to.empty() || from.empty())
        return nullptr;
    // Opening the destination for writing would empty the source.
    if (qz_files_same(to_name, from_name) == 1) {
        errno = EINVAL;
        return nullptr;
    }
    FILE *in = std::fopen(from.c_str(), "rb");
    if (!in)
        return nullptr;
    FILE *out = std::fopen(to.c_str(), "wb");
    if (!out) {
        int err = errno;
        std::fclose(in);
        errno = err;
        return nullptr;
    }
    char block[4096];
    int err = 0;
    for (;;) {
        size_t n = std::fread(block, 1, sizeof block, in);
        // A count of 0 means either the end of the file or a read error; only ferror tells them
        // apart.
        if (n == 0) {
            if (std::ferror(in))
                err = errno ? errno : EIO;
            break;
        }
        if (std::fwrite(block, 1, n, out) != n) {
            err = errno ? errno : EIO;
            break;
        }
    }
    std::fclose(in);
    // The last buffered bytes are written on closing, so a full disk may show up only here. An
    // earlier error takes precedence.
    if (std::fclose(out) != 0 && err == 0)
        err = errno ? errno : EIO;
    if (err != 0) {
        // An incomplete copy is removed so that it cannot be mistaken for a data file.
        std::remove(to.c_str());
        errno = err;
        return nullptr;
    }
    char *name = strdup(to.c_str());
    if (!name)
        errno = ENOMEM;
    return name;
}

// A map over the categories of a field of ncat categories refers to none
// beyond them; an identity map is exactly as wide.
static bool map_fits(const qz_map *m, int32_t ncat)
{
    // A field without a map has nothing that could reach beyond its categories.
    if (!m)
        return true;
    switch (m->kind) {
    case M_IDENTITY:
        return m->n_in == ncat;
    case M_GROUPS:
    case M_PROPORTIONAL:
        // A narrower map is accepted: for 5 categories, n_in may be 3 or 5 but not 6.
        return m->n_in <= ncat;
    default:
        break;
    }
    if (qz_map_is_index_cut(m->kind) && ncat > 0) {
        // Index cuts are themselves category numbers, so with 4 categories each must lie from 0 to
        // 3. Kinds not handled in this function pass unchecked.
        for (int32_t k = 0; k < m->n_in; ++k)
            if (!(m->cuts[k] >= 0 && m->cuts[k] < ncat))
                return false;
    }
    return true;
}

// Tests that the field and category numbers kept in the tree stay within the data set, before the
// two are joined. It goes from the field counts to each field's maps and then to the split of each
// node; the first mismatch ends it.
bool qz_tree_fits_data(const qzt *tree, const qzd *data)
{
    const qzi *info = qz_node_info(tree);
    if (!tree || !info || !data || info->nattrs != data->nf)
        return false;
    if (info->target >= data->nf || info->weight >= data->nf)
        return false;
    for (int32_t f = 0; f < data->nf; ++f) {
        const qz_attr *a = info->attrs[f];
        const qz_field *fd = data->fields[f];
        if (!a || !fd)
            return false;
        for (const qz_map *m : {a->map, a->index_cut_map, a->value_cut_map})
            if (!map_fits(m, fd->ncat))
                return false;
    }
    std::vector<qzt *> nodes;
    qz_tree_nodes(const_cast<qzt *>(tree), nodes);
    for (const qzt *n : nodes)
        for (int32_t s = 0; s < n->nsplits; ++s) {
            const qz_split *sp = n->splits[s];
            if (!sp || sp->predictor < 0 || sp->predictor >= data->nf)
                return false;
            // The split groups the categories of the predictor's tree map.
            const qz_map *tm = qz_field_tree_map(tree, sp->predictor);
            // A split map is indexed by the output of the predictor's tree map when there is one.
            // If that map folds 10 categories into 4 groups, the split map may have at most 4
            // inputs, not 10.
            int32_t width = tm ? tm->n_out : data->fields[sp->predictor]->ncat;
            if (sp->map && sp->map->n_in > width)
                return false;
        }
    return true;
}

// A name ending in .qzd starts a new tree over that data file; another name opens a saved tree and
// then its data file. *out is set only on success, and on failure all that was opened is released
// at the fail label.
int qz_tree_open(int inst, const char *name, qzt **out)
{
    if (out)
        *out = nullptr;
    if (!name || !out)
        return QZ_ERR_FAIL;
    std::string dname = derived(name, false), tname = derived(name, true);
    if (dname.empty())
        return errno_code(errno);
    int code = 0;
    int flags = 0;
    qzt *tree = nullptr;
    qzd *data = nullptr;
    if (fname_suffix_pos(name, ".qzd") >= 0) {
        data = qz_data_open(dname.c_str(), &code);
        if (!data)
            goto fail;
        if (!(tree = qz_tree_create(data))) {
            code = errno_code(errno);
            goto fail;
        }
        qz_tree_set_data(tree, data);
        char *copy = strdup(dname.c_str());
        if (!copy) {
            code = QZ_ERR_ENOMEM;
            goto fail;
        }
        // The copied name is handed to the information record and is not freed here.
        qz_info_set_data_file(tree->info, copy);
        flags = QZ_OPEN_FROM_DATA;
    } else {
        FILE *fp = qz_file_open_update(tname.c_str(), &flags);
        if (!fp) {
            code = QZ_ERR_TREE_OPEN;
            goto fail;
        }
        errno = 0;
        tree = qz_tree_read(fp);
        // A tree without an information record cannot hold the file pointer, so the file is closed
        // right here while the fail path frees the tree.
        if (!tree || !tree->info) {
            code = errno_code(errno ? errno : EINVAL);
            std::fclose(fp);
            goto fail;
        }
        // From this point the fail path closes the file through qz_tree_close; closing it here as
        // well would close it twice.
        tree->info->tree_fp = fp;
        if (!(data = qz_data_open(dname.c_str(), &code)))
            goto fail;
        if (!qz_tree_fits_data(tree, data)) {
            // Read over another data set, the tree would be corrupt.
            code = errno_code(EINVAL);
            goto fail;
        }
        qz_tree_set_data(tree, data);
        char *copy = strdup(tname.c_str());
        if (!copy) {
            code = QZ_ERR_ENOMEM;
            goto fail;
        }
        // The name stored in the file may be out of date, for instance after the file was moved,
        // so the name it was opened under replaces it.
        std::free(tree->info->tree_file);
        tree->info->tree_file = copy;
    }
    tree->info->open_flags = flags;
    // Cleared after the steps above, so that setting up the tree does not count as a change by the
    // user.
    tree->info->modified = 0;
    qz_tree_set_inst(tree, inst);
    *out = tree;
    return QZ_OK;
fail:
    if (tree) {
        // Joining the data to the tree first lets qz_tree_close release both, also when the
        // failure came before they were joined.
        qz_tree_set_data(tree, data);
        qz_tree_close(tree);
    } else if (data) {
        FILE *dfp = qz_data_free(data);
        if (dfp)
            std::fclose(dfp);
    }
    return code ? code : QZ_ERR_FAIL;
}

// ---- public operations by handle

static qzt *tree_of(int handle)
{
    if (!hdl_valid(qz_handles, HDL_TREE, handle))
        return nullptr;
    return static_cast<qzt *>(hdl_object(qz_handles, HDL_TREE, handle));
}

static qzi *info_of(int handle)
{
    return qz_node_info(tree_of(handle));
}

// When no handle can be given out, nothing else refers to the tree, so it is closed before the
// error is returned.
int qz_pub_tree_open(int inst, const char *name, int *handle)
{
    qzt *tree = nullptr;
    int rc = qz_tree_open(inst, name, &tree);
    if (rc != 0)
        return rc;
    rc = hdl_alloc(&qz_handles, HDL_TREE, tree, handle);
    if (rc != 0)
        qz_tree_close(tree);
    return rc;
}

// The handle is needed to find the tree, so it is released last; pointers obtained from
// qz_pub_tree_info must not be used afterwards.
int qz_pub_tree_close(int handle)
{
    qzt *tree = tree_of(handle);
    if (!tree)
        return QZ_ERR_BAD_HANDLE;
    qz_tree_close(tree);
    hdl_release(&qz_handles, HDL_TREE, handle);
    return QZ_OK;
}

int qz_pub_tree_save(int handle, const char *name)
{
    qzt *tree = tree_of(handle);
    qzi *info = qz_node_info(tree);
    if (!info)
        return QZ_ERR_BAD_HANDLE;
    // A given name takes precedence; without one the tree goes to its own file, and QZ_ERR_NO_NAME
    // says that it has none.
    if (name)
        return qz_tree_save(name, tree);
    if (!info->tree_file)
        return QZ_ERR_NO_NAME;
    // Saving gets a copy, so the name does not depend on the information record while that is
    // being worked on.
    std::string own(info->tree_file);
    return qz_tree_save(own.c_str(), tree);
}

// An invalid handle gives 0 too, the same as an unchanged tree.
int qz_pub_tree_modified(int handle)
{
    qzi *i = info_of(handle);
    return i ? i->modified : 0;
}

int qz_pub_set_modified(int handle, int modified)
{
    qzi *i = info_of(handle);
    if (!i)
        return QZ_ERR_BAD_HANDLE;
    i->modified = modified;
    return QZ_OK;
}

int qz_pub_tree_open_flags(int handle)
{
    qzi *i = info_of(handle);
    return i ? i->open_flags : 0;
}

qzi *qz_pub_tree_info(int handle)
{
    return info_of(handle);
}

int qz_pub_get_target(int handle)
{
    qzi *i = info_of(handle);
    // The fallback is -1 because 0 is a valid field number.
    return i ? i->target : -1;
}

int qz_pub_set_target(int handle, int f)
{
    qzt *tree = tree_of(handle);
    if (!tree)
        return QZ_ERR_BAD_HANDLE;
    qz_tree_set_target(tree, f);
    qz_tree_set_modified(tree);
    return QZ_OK;
}

// Getters and setters of one integer or real setting each.
#define QZ_PUB_INT(getter, setter, field)                                                          \
    int getter(int handle)                                                                         \
    {                                                                                              \
        qzi *i = info_of(handle);                                                                  \
        return i ? i->field : 0;                                                                   \
    }                                                                                              \
    int setter(int handle, int v)                                                                  \
    {                                                                                              \
        qzi *i = info_of(handle);                                                                  \
        if (!i)                                                                                    \
            return QZ_ERR_BAD_HANDLE;                                                              \
        i->field = v;                                                                              \
        i->modified = 1;                                                                           \
        return QZ_OK;                                                                              \
    }
// The getter's 0.0 may be a real setting or an invalid handle, while the setter reports the
// latter. Values are stored without a range check, and the tree counts as modified even when the
// value is the same.
#define QZ_PUB_REAL(getter, setter, field)                                                         \
    double getter(int handle)                                                                      \
    {                                                                                              \
        qzi *i = info_of(handle);                                                                  \
        return i ? i->field : 0.0;                                                                 \
    }                                                                                              \
    int setter(int handle, double v)                                                               \
    {                                                                                              \
        qzi *i = info_of(handle);                                                                  \
        if (!i)                                                                                    \
            return QZ_ERR_BAD_HANDLE;                                                              \
        i->field = v;                                                                              \
        i->modified = 1;                                                                           \
        return QZ_OK;                                                                              \
    }

// Each line defines two complete functions, so no semicolon follows.
QZ_PUB_INT(qz_pub_get_exhaustive, qz_pub_set_exhaustive, exhaustive)
QZ_PUB_INT(qz_pub_get_test_method, qz_pub_set_test_method, test_method)
QZ_PUB_INT(qz_pub_get_flags, qz_pub_set_flags, flags)
QZ_PUB_INT(qz_pub_get_min_group, qz_pub_set_min_group, min_group)
QZ_PUB_INT(qz_pub_get_min_split_size, qz_pub_set_min_split_size, min_split_size)
QZ_PUB_INT(qz_pub_get_max_categories, qz_pub_set_max_categories, max_categories)
QZ_PUB_REAL(qz_pub_get_pvalue_factor, qz_pub_set_pvalue_factor, pvalue_factor)
QZ_PUB_REAL(qz_pub_get_alpha, qz_pub_set_alpha, alpha)

int qz_pub_add_flags(int handle, int flags)
{
    qzi *i = info_of(handle);
    if (!i)
        return QZ_ERR_BAD_HANDLE;
    // Flags already set are kept, whereas qz_pub_set_flags replaces the whole value.
    i->flags |= flags;
    i->modified = 1;
    return QZ_OK;
}

int qz_pub_clear_flags(int handle, int flags)
{
    qzi *i = info_of(handle);
    if (!i)
        return QZ_ERR_BAD_HANDLE;
    // Only the bits named are dropped: flags 7 with 2 cleared leaves 5.
    i->flags &= ~flags;
    i->modified = 1;
    return QZ_OK;
}

int qz_pub_field_count(int handle)
{
    qzt *tree = tree_of(handle);
    // The count comes from the attached data set, so it is 0 while the tree has none.
    return tree && tree->data ? tree->data->nf : 0;
}
