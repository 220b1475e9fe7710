// filedmz: the import-driver registry (one array of NUM_IMPORTS records,
// filled once from the rows of dmz_rows.cpp), its lookups, and the table of
// tree-window operations. Also the current-node mark and the guarded
// deletion of files that a description names.
#include "filedmz.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "dmz_msg.h"
#include "filename.h"
#include "iff.h"
#include "massert.h"
#include "qz_classify.h"
#include "qz_crunch.h"
#include "qz_data.h"
#include "qz_err.h"
#include "qz_import.h"
#include "qz_inst.h"
#include "qz_label.h"
#include "qz_split.h"
#include "qz_tree.h"
#include "strerr.h"
#include "tempfile.h"

namespace {

// Keeps the table of import drivers, opens sources through it and serves the tree windows.
// init_drivers builds the table from dmz_rows and lets each row's plug function complete its
// record; until then get_driver finds nothing and open_source reports that there is no driver.
// open_source calls the driver's open and, for files, words a failure anew. The rest works on
// trees and paths: texts on left-out records and fields set aside, the current-node mark, file
// names, deletion that may ask through the installed window operations, and opening of regular
// files. Table, plugs and window operations are globals shared by all calls.
import_driver *g_drivers = nullptr;
// Plug functions in force, one per row (tests may replace them).
void (*g_plugs[NUM_IMPORTS])(import_driver *) = {};
bool g_plugs_set = false;

dmz_window_ops g_window{};
bool g_window_set = false;

void load_plugs()
{
    // The rows are copied once only. dmz_set_row_plug may replace a plug before init_drivers runs,
    // and a second copy there would put the row's own plug back.
    if (g_plugs_set)
        return;
    for (int i = 0; i < NUM_IMPORTS; i++)
        g_plugs[i] = dmz_rows[i].plug;
    g_plugs_set = true;
}

// A copy of the text, or of "" for none (NULL only when memory is short).
char *str_dup_or_empty(const char *text)
{
    return strdup(text != nullptr ? text : "");
}

// The name is a heap copy owned by the record and freed by dmz_reset_drivers; extension and filter
// still point to the row's texts.
void register_row(import_driver *d, const dmz_row &row, void (*plug)(import_driver *))
{
    d->name = str_dup_or_empty(dmz_text(row.name_msg));
    d->id = row.id;
    d->extension = row.extension;
    d->filter = row.filter;
    d->caps = row.caps;
    d->kind = row.kind;
    d->names_in_source = (row.flags & DMZ_ROW_NAMES) != 0;
    d->delimited = (row.flags & DMZ_ROW_DELIM) != 0;
    d->user_widths = (row.flags & DMZ_ROW_WIDTHS) != 0;
    d->autodetect = (row.flags & DMZ_ROW_AUTO) != 0;
    // The plug runs last, so it sees the row's values and can override them. The record comes from
    // calloc, so without a plug its open stays null and open_source answers with
    // DMZ_MSG_NO_DRIVER.
    if (plug != nullptr)
        plug(d);
}

} // namespace

// Gives back the plug that was in force, so that a test can restore it; null also stands for an
// unknown id. Records already built keep what the old plug set: the new one runs at the next
// init_drivers after dmz_reset_drivers.
void (*dmz_set_row_plug(int id, void (*plug)(import_driver *d)))(import_driver *d)
{
    load_plugs();
    for (int i = 0; i < NUM_IMPORTS; i++) {
        if (dmz_rows[i].id == id) {
            void (*old)(import_driver *) = g_plugs[i];
            g_plugs[i] = plug;
            return old;
        }
    }
    return nullptr;
}

// Pointers from get_driver and the names inside lists from list_drivers end with the table.
// Replaced plugs stay in force for the next init_drivers.
void dmz_reset_drivers(void)
{
    if (g_drivers != nullptr) {
        for (int i = 0; i < NUM_IMPORTS; i++)
            free(const_cast<char *>(g_drivers[i].name));
        free(g_drivers);
    }
    g_drivers = nullptr;
}

int init_drivers(void)
{
    if (g_drivers != nullptr)
        return 1;
    g_drivers = static_cast<import_driver *>(calloc(NUM_IMPORTS, sizeof(import_driver)));
    if (g_drivers == nullptr)
        return 0;
    load_plugs();
    int i = 0;
    for (; i < NUM_IMPORTS; i++)
        register_row(&g_drivers[i], dmz_rows[i], g_plugs[i]);
    MASSERT(i <= NUM_IMPORTS);
    return 1;
}

// A driver is listed when it shares at least one bit with the mask, so mask 0 lists none. Null
// means no table, no match or no memory. The entries borrow name and filter from the table, so a
// list must not be used after dmz_reset_drivers.
driver_list *list_drivers(unsigned mask)
{
    if (g_drivers == nullptr)
        return nullptr;
    int n = 0;
    for (int i = 0; i < NUM_IMPORTS; i++)
        if ((g_drivers[i].caps & mask) != 0)
            n++;
    if (n == 0)
        return nullptr;
    // Header and entries share one block, with the entries right behind the header; that is why
    // free_driver_list needs a single free.
    auto *list = static_cast<driver_list *>(
        malloc(sizeof(driver_list) + (size_t)n * sizeof(dmz_driver_list_entry)));
    if (list == nullptr)
        return nullptr;
    list->count = n;
    list->entries = reinterpret_cast<dmz_driver_list_entry *>(list + 1);
    int k = 0;
    for (int i = 0; i < NUM_IMPORTS; i++) {
        if ((g_drivers[i].caps & mask) == 0)
            continue;
        list->entries[k].name = g_drivers[i].name;
        list->entries[k].filter = g_drivers[i].filter;
        list->entries[k].id = g_drivers[i].id;
        k++;
    }
    return list;
}

void free_driver_list(driver_list *list)
{
    free(list);
}

import_driver *get_driver(int id)
{
    if (g_drivers == nullptr)
        return nullptr;
    for (int i = 0; i < NUM_IMPORTS; i++)
        if (g_drivers[i].id == id)
            return &g_drivers[i];
    return nullptr;
}

int driver_is_kind(int id, int kind)
{
    import_driver *d = get_driver(id);
    return d != nullptr && d->kind == kind ? 1 : 0;
}

namespace {

// The formats whose files are told apart by their contents: a file of
// theirs that their driver refuses is damaged or cut short.
bool known_format(int id)
{
    return id == DMZ_ID_DBASE || id == DMZ_ID_SPSS_POR || id == DMZ_ID_KIT_SPSS || id == DMZ_ID_KIT_STATA ||
           id == DMZ_ID_KIT_EXCEL;
}

// A failed open of a file, said the same way whichever way it was opened:
// a file that is not there is no such file (whatever the driver thought it
// was); a file of a known format, by its driver or (automatic detection)
// its extension, that the driver refused is damaged or cut short, the
// driver's own reason on the next line.
void explain_failed_open(const char *source, const import_driver *d, char *message)
{
    struct stat st;
    // Only a missing file gets a new message here. After any other stat error, such as a directory
    // that may not be searched, the driver's message stays.
    if (stat(source, &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            dmz_msg_printf(message, DMZ_MSG_OPEN_WHY, source, dmz_text(DMZ_MSG_NO_SUCH_FILE));
        return;
    }
    if (!S_ISREG(st.st_mode))
        return;
    const import_driver *format = d;
    // With automatic detection the driver itself names no format, so the first known format in row
    // order whose extension fits is taken. If none fits, the message stays as it was.
    if (d->kind == IMPORT_KIND_AUTODETECT) {
        format = nullptr;
        for (int i = 0; i < NUM_IMPORTS && format == nullptr; i++)
            if (known_format(dmz_rows[i].id) && driver_has_extension(source, dmz_rows[i].id))
                format = get_driver(dmz_rows[i].id);
    }
    if (format == nullptr || !known_format(format->id))
        return;
    std::string reason = message != nullptr ? message : "";
    // These two texts are general and give no reason, so repeating them below the new first line
    // would add nothing.
    if (reason == dmz_text(DMZ_MSG_OPEN_FAILED) || reason == dmz_text(DMZ_MSG_NOT_RECOGNISED))
        reason.clear();
    const size_t line = reason.find('\n');
    // Without a line end, find gives npos and substr takes the whole reason as the first line.
    const std::string first = reason.substr(0, line);
    char plain_open[IMPORT_MESSAGE_SIZE];
    bool plain = false;
    for (uint32_t id : {DMZ_MSG_READ_OPEN, DMZ_MSG_POR_OPEN}) {
        dmz_msg_printf(plain_open, id, source);
        plain = plain || first == plain_open;
    }
    if (plain) {
        // "Cannot open <name>" says nothing the new first line does not:
        // only what follows it is kept.
        reason = line != std::string::npos ? reason.substr(line + 1) : std::string();
    } else if (reason.find(source) != std::string::npos) {
        return; // the driver's own words name the file and say what is wrong
    }
    char text[IMPORT_MESSAGE_SIZE];
    dmz_msg_printf(text, DMZ_MSG_DAMAGED, source, format->name != nullptr ? format->name : "");
    // The reason goes behind the text already there, with only the remaining room as its limit, so
    // a long reason is cut at the end of the buffer.
    if (!reason.empty())
        snprintf(text + strlen(text), sizeof text - strlen(text), "\n%s", reason.c_str());
    snprintf(message, IMPORT_MESSAGE_SIZE, "%s", text);
}

} // namespace

// Returns 1 when the driver opened the source, else 0 with the message set. The driver found is
// stored even when its open fails, and the handle is null on every failure.
int open_source(const char *source, int id, char *message, iff_desc **description,
                import_driver **driver, void **handle, wad *window)
{
    // Drivers keep the message buffer for failures of later calls (fields,
    // next), so a caller that wants no message still needs one that
    // outlives this call: a sink nobody reads.
    static thread_local char unread[IMPORT_MESSAGE_SIZE];
    if (message == nullptr)
        message = unread;
    // Set before the driver runs, so that one failing without a word still leaves a text.
    // explain_failed_open recognises this text and does not take it for a reason.
    dmz_msg_set(message, DMZ_MSG_OPEN_FAILED);
    import_driver *d = get_driver(id);
    if (driver != nullptr)
        *driver = d;
    if (handle != nullptr)
        *handle = nullptr;
    if (d == nullptr || d->open == nullptr) {
        dmz_msg_set(message, DMZ_MSG_NO_DRIVER);
        return 0;
    }
    void *h = d->open(source, message, description, window);
    if (handle != nullptr)
        *handle = h;
    else if (h != nullptr)
        d->ops.close(h);
    // Only these kinds are examined further, since explain_failed_open looks the source up as a
    // path.
    if (h == nullptr && source != nullptr && (d->kind == IMPORT_KIND_FILE || d->kind == IMPORT_KIND_AUTODETECT))
        explain_failed_open(source, d, message);
    return h != nullptr ? 1 : 0;
}

int driver_has_extension(const char *path, int id)
{
    import_driver *d = get_driver(id);
    return d != nullptr ? dmz_has_extension(path, d->extension) : 0;
}

int dmz_has_extension(const char *name, const char *extension)
{
    if (name == nullptr || extension == nullptr)
        return 0;
    size_t n = strlen(name), e = strlen(extension);
    // The name must be longer than the extension, and case is ignored: for ".csv", "A.CSV" matches
    // but ".csv" alone does not.
    return n > e && strcasecmp(name + n - e, extension) == 0 ? 1 : 0;
}

// The result is a new string even when nothing is added, so the caller frees it in every case. An
// unknown id or a driver without an extension gives a plain copy.
char *add_driver_extension(const char *path, int id)
{
    if (path == nullptr)
        return nullptr;
    import_driver *d = get_driver(id);
    if (d == nullptr || d->extension == nullptr || d->extension[0] == '\0' ||
        driver_has_extension(path, id))
        return strdup(path);
    size_t n = strlen(path), e = strlen(d->extension);
    char *out = static_cast<char *>(malloc(n + e + 1));
    if (out == nullptr)
        return nullptr;
    memcpy(out, path, n);
    // One byte more than the extension's length, to take its terminator along.
    memcpy(out + n, d->extension, e + 1);
    return out;
}

char *export_file_name(const char *path, int id)
{
    if (path == nullptr)
        return nullptr;
    // Only the last path component counts: in "a.b/out" the dot belongs to the directory, so "out"
    // still gets the driver's extension.
    const char *base = strrchr(path, '/');
    base = base != nullptr ? base + 1 : path;
    const char *dot = strrchr(base, '.');
    // a dot that starts the name (".profile") or ends it ("out.") is no extension
    if (dot != nullptr && dot != base && dot[1] != '\0')
        return strdup(path);
    return add_driver_extension(path, id);
}

sample_spec *make_sample_spec(const iff_desc *description)
{
    if (description == nullptr)
        return nullptr;
    int kind = description->sample_kind;
    double value = description->sample_value;
    // Written as a negation so that NaN is refused together with zero and negative values. Null
    // then means no sampling, as it does for a missing description, but it also comes back when
    // memory is short.
    if ((kind != IFF_SAMPLE_RECORDS && kind != IFF_SAMPLE_FRACTION) || !(value > 0.0))
        return nullptr;
    auto *spec = static_cast<sample_spec *>(calloc(1, sizeof(sample_spec)));
    if (spec == nullptr)
        return nullptr;
    if (kind == IFF_SAMPLE_RECORDS) {
        spec->mode = SAMPLE_COUNT;
        // Converting a double beyond the int32_t range is undefined, so large values are capped
        // first: 3e9 becomes 2147483647. Decimals are cut off, 10.9 giving 10.
        spec->count = value >= (double)INT32_MAX ? INT32_MAX : (int32_t)value;
    } else {
        spec->mode = SAMPLE_FRACTION;
        spec->fraction = value;
    }
    return spec;
}

// ---------------------------------------------------------------------------
// Tree windows

void dmz_set_window_ops(const dmz_window_ops *ops)
{
    if (ops == nullptr) {
        g_window = dmz_window_ops{};
        g_window_set = false;
        return;
    }
    // The structure is copied, so the caller's own may go away, but the functions it points to
    // must stay callable until the operations are replaced or removed.
    g_window = *ops;
    g_window_set = true;
}

const dmz_window_ops *dmz_window(void)
{
    return g_window_set ? &g_window : nullptr;
}

namespace {

void win_message(wad *w, const char *text)
{
    // Single operations may be null in an installed set, so each one is tested before use; without
    // it the message is dropped.
    if (g_window_set && g_window.message != nullptr)
        g_window.message(w, text);
}

} // namespace

// Returns 1 when there is something to tell, with up to two lines in text, one for the target and
// one for the weight. On 0 the text is empty, provided size is not 0.
int dmz_left_out_text(qzt *tree, char *text, size_t size)
{
    if (size == 0)
        return 0;
    text[0] = '\0';
    qz_left_out out;
    if (qz_tree_left_out(tree, &out) != 0)
        return 0;
    std::string said;
    char line[IMPORT_MESSAGE_SIZE];
    if (out.no_target > 0) {
        const char *name = qz_data_field_name(tree, qz_tree_target(tree));
        dmz_msg_printf_n(line, sizeof line, DMZ_MSG_LEFT_OUT_TARGET, out.no_target, out.records, name ? name : "");
        said = line;
    }
    if (out.no_weight > 0) {
        dmz_msg_printf_n(line, sizeof line, DMZ_MSG_LEFT_OUT_WEIGHT, out.no_weight, out.records);
        said.append(said.empty() ? "" : "\n").append(line);
    }
    snprintf(text, size, "%s", said.c_str());
    return said.empty() ? 0 : 1;
}

// Collects one line for each field that has the lowest attribute flag bit set and is neither
// target nor weight, then puts the lines into the DMZ_MSG_ASIDE text. Returns 0 with an empty text
// when no field gives a line.
int dmz_set_aside_text(qzt *tree, char *text, size_t size)
{
    if (size == 0)
        return 0;
    text[0] = '\0';
    const qzd *data = qz_tree_data(tree);
    const qzi *info = qz_node_info(tree);
    if (data == nullptr || info == nullptr)
        return 0;
    const int32_t target = qz_info_int(info, QZ_INFO_TARGET), weight = qz_info_int(info, QZ_INFO_WEIGHT);
    std::string said;
    char line[IMPORT_MESSAGE_SIZE];
    for (int32_t f = 0; f < qz_dataset_nf(data); f++) {
        const qz_attr *a = qz_tree_attr(tree, f);
        if (a == nullptr || f == target || f == weight || !(qz_attr_int(a, QZ_ATTR_FLAGS) & 1))
            continue;
        const char *name = qz_data_field_name(tree, f);
        const int32_t kinds = qz_dataset_field_flags(data, f) & (QZ_FIELD_TEXTS | QZ_FIELD_INTEGERS | QZ_FIELD_REALS);
        // Three categories with missing values in category 0 leave 2 values; a single category
        // that holds the missing ones leaves 0, and the field is reported as empty.
        const qz_array *cats = qz_dataset_field_categories(data, f);
        // category 0 holds the missing values, when there are any
        const long values = (long)qz_dataset_field_ncat(data, f) - (cats != nullptr && cats->missing == 0 ? 1 : 0);
        // The order matters: no values first, then a single one, and only then texts, which are
        // reported with their number of values. A numeric field with two or more values reaches
        // the last branch and gets no line.
        if (kinds == 0 || values < 1)
            dmz_msg_printf(line, DMZ_MSG_ASIDE_EMPTY, name ? name : "");
        else if (values < 2)
            dmz_msg_printf(line, DMZ_MSG_ASIDE_ONE, name ? name : "");
        else if (kinds & QZ_FIELD_TEXTS)
            dmz_msg_printf_n(line, sizeof line, DMZ_MSG_ASIDE_TEXTS, name ? name : "", values);
        else
            continue;
        said.append(said.empty() ? "" : "\n").append(line);
    }
    if (said.empty())
        return 0;
    // The buffer can be used again here because said holds its own copy of the lines.
    dmz_msg_printf_n(line, sizeof line, DMZ_MSG_ASIDE, said.c_str());
    snprintf(text, size, "%s", line);
    return 1;
}

void dmz_load_target_categories(qzt *tree)
{
    // The target is asked for only when the tree has its info; otherwise -1 ends the call with
    // nothing loaded.
    int32_t target = qz_tree_info(tree) != nullptr ? qz_tree_target(tree) : -1;
    if (target < 0)
        return;
    // After a result of 0 for the target, the other fields follow one at a time, skipping those
    // already loaded. Any other result leaves the work to one call for all fields.
    if (qz_data_load_categories(tree, target) == 0) {
        qzd *d = qz_tree_data(tree);
        for (int32_t f = 0; f < qz_dataset_nf(d); f++)
            if (!qz_data_categories_loaded(tree, f))
                qz_data_load_categories(tree, f);
    } else {
        qz_data_load_all_categories(tree, target);
    }
}

// ---------------------------------------------------------------------------
// Current-node mark

int dmz_node_is_current(const qzt *node)
{
    return (qz_node_marks(node) & DMZ_NODE_CURRENT) != 0 ? 1 : 0;
}

void dmz_node_set_current(qzt *node, int on)
{
    if (node == nullptr)
        return;
    int32_t marks = qz_node_marks(node);
    // Only the one bit changes and the node's other marks are kept. No other node is touched, so
    // moving the mark means clearing it on the old node as well.
    qz_node_set_marks(node, on ? marks | DMZ_NODE_CURRENT : marks & ~(int32_t)DMZ_NODE_CURRENT);
}

qzt *find_current_node(qzt *node)
{
    // Pre-order over the current splits, with a stack of our own: a tree
    // file may hold a chain of any depth.
    std::vector<qzt *> stack;
    if (node != nullptr)
        stack.push_back(node);
    while (!stack.empty()) {
        qzt *n = stack.back();
        stack.pop_back();
        // A node is tested before its children are pushed, so if a node and one below it both
        // carry the mark, the upper one is returned.
        if (dmz_node_is_current(n))
            return n;
        qz_node_push_children(n, stack, true);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Described deletions

namespace {

// 1 when path is a regular file (not a link) directly in the temporary
// directory.
bool in_temp_dir(const char *path)
{
    struct stat st;
    // lstat does not follow a link, so a link in the temporary directory is refused even when it
    // points to a regular file.
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Both directories are resolved before they are compared, so links and ".." in either spelling
    // make no difference. They must be equal: a file in a subdirectory does not count.
    char *dir = realpath(tmp_dir(), nullptr);
    if (dir == nullptr)
        return false;
    std::string parent(path);
    size_t slash = parent.find_last_of('/');
    // For "/x" the slash itself is kept as the parent, for "a/b" the parent is "a", and a bare "b"
    // lies in the working directory.
    parent = slash == std::string::npos ? std::string(".") : parent.substr(0, slash + (slash == 0));
    char *real_parent = realpath(parent.c_str(), nullptr);
    bool inside = real_parent != nullptr && strcmp(real_parent, dir) == 0;
    free(dir);
    free(real_parent);
    return inside;
}

} // namespace

// Returns 1 only when the file was removed. A file in the temporary directory goes without a
// question; any other needs the user's consent.
int dmz_delete_described_file(wad *window, const char *path)
{
    if (path == nullptr || path[0] == '\0')
        return 0;
    if (!in_temp_dir(path)) {
        struct stat st;
        // A path that does not exist ends here, before the user is asked about it.
        if (lstat(path, &st) != 0)
            return 0;
        // With no way to ask there is no consent, so the file stays.
        if (!g_window_set || g_window.question == nullptr)
            return 0;
        char text[IMPORT_MESSAGE_SIZE];
        dmz_msg_printf(text, DMZ_MSG_DELETE_ASK, path);
        if (g_window.question(window, text) != 1)
            return 0;
    }
    if (remove(path) != 0) {
        char text[IMPORT_MESSAGE_SIZE];
        dmz_msg_printf(text, DMZ_MSG_DELETE_FAILED, path, strerr_text(errno));
        win_message(window, text);
        return 0;
    }
    return 1;
}

// Returns a binary read stream that the caller closes, or null with errno set; anything but a
// regular file gives EINVAL.
FILE *dmz_open_regular(const char *path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    // Without O_NONBLOCK, opening a named pipe that has no writer would wait here, before its type
    // can be checked.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // The open descriptor is checked, not the path, so the file tested is the one that will be
    // read.
    if (fstat(fd, &st) != 0) {
        // close may change errno, so the error of the failed call is kept across it.
        int err = errno;
        close(fd);
        errno = err;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    // The flag was needed only for the open and is taken off again for the reads that follow.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *fp = fdopen(fd, "rb");
    // On success the stream owns the descriptor and fclose closes it; after a failed fdopen it is
    // still ours to close.
    if (fp == nullptr) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return fp;
}
