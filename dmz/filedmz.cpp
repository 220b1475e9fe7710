// filedmz: the import-driver registry (one array of NUM_IMPORTS records,
// filled once from the rows of dmz_rows.cpp), its lookups, and the whole
// operations that bring data into a tree window: import_into_window,
// open_argument_file and load_tree_file, reached through the table of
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
#include "qz_rec.h"
#include "qz_split.h"
#include "qz_tree.h"
#include "strerr.h"
#include "tempfile.h"

namespace {

import_driver *g_drivers = nullptr;
// Plug functions in force, one per row (tests may replace them).
void (*g_plugs[NUM_IMPORTS])(import_driver *) = {};
bool g_plugs_set = false;

dmz_window_ops g_window{};
bool g_window_set = false;

void load_plugs()
{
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
    if (plug != nullptr)
        plug(d);
}

} // namespace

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
    auto *list = static_cast<driver_list *>(
        malloc(sizeof(driver_list) + (size_t)n * sizeof(driver_list_entry)));
    if (list == nullptr)
        return nullptr;
    list->count = n;
    list->entries = reinterpret_cast<driver_list_entry *>(list + 1);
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

int open_source(const char *source, int id, char *message, iff_desc **description,
                import_driver **driver, void **handle, wad *window)
{
    // Drivers keep the message buffer for failures of later calls (fields,
    // next), so a caller that wants no message still needs one that
    // outlives this call: a sink nobody reads.
    static thread_local char unread[IMPORT_MESSAGE_SIZE];
    if (message == nullptr)
        message = unread;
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
    return h != nullptr ? 1 : 0;
}

int driver_has_extension(const char *path, int id)
{
    import_driver *d = get_driver(id);
    if (d == nullptr || path == nullptr || d->extension == nullptr)
        return 0;
    size_t n = strlen(path), e = strlen(d->extension);
    if (n <= e)
        return 0;
    return strcasecmp(path + n - e, d->extension) == 0 ? 1 : 0;
}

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
    memcpy(out + n, d->extension, e + 1);
    return out;
}

sample_spec *make_sample_spec(const iff_desc *description)
{
    if (description == nullptr)
        return nullptr;
    int kind = description->sample_kind;
    double value = description->sample_value;
    if ((kind != IFF_SAMPLE_RECORDS && kind != IFF_SAMPLE_FRACTION) || !(value > 0.0))
        return nullptr;
    auto *spec = static_cast<sample_spec *>(calloc(1, sizeof(sample_spec)));
    if (spec == nullptr)
        return nullptr;
    if (kind == IFF_SAMPLE_RECORDS) {
        spec->mode = SAMPLE_COUNT;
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
    g_window = *ops;
    g_window_set = true;
}

const dmz_window_ops *dmz_window(void)
{
    return g_window_set ? &g_window : nullptr;
}

namespace {

// Calls into the window table; every missing slot does nothing.
int win_close_tree(wad *w, uint32_t confirm)
{
    if (!g_window_set || g_window.close_tree == nullptr)
        return 1;
    char text[IMPORT_MESSAGE_SIZE];
    dmz_msg_set(text, confirm);
    return g_window.close_tree(w, text);
}
void win_state(wad *w, int flags)
{
    if (g_window_set && g_window.set_state != nullptr)
        g_window.set_state(w, flags);
}
void win_title(wad *w, const char *name)
{
    if (g_window_set && g_window.set_title != nullptr)
        g_window.set_title(w, name);
}
void win_sync(wad *w)
{
    if (g_window_set && g_window.sync_view != nullptr)
        g_window.sync_view(w);
}
void win_redraw(wad *w)
{
    if (g_window_set && g_window.redraw != nullptr)
        g_window.redraw(w);
}
void win_message(wad *w, const char *text)
{
    if (g_window_set && g_window.message != nullptr)
        g_window.message(w, text);
}
void win_message_id(wad *w, uint32_t id)
{
    char text[IMPORT_MESSAGE_SIZE];
    dmz_msg_set(text, id);
    win_message(w, text);
}
void win_warning(wad *w, const char *text)
{
    if (g_window_set && g_window.warning != nullptr)
        g_window.warning(w, text);
}
void win_engine_error(wad *w, int code, const char *arg)
{
    if (g_window_set && g_window.engine_error != nullptr)
        g_window.engine_error(w, code, arg);
}
int win_instance(wad *w)
{
    return g_window_set && g_window.instance != nullptr ? g_window.instance(w) : -1;
}
void win_set_tree(wad *w, qzt *tree, qzt *current)
{
    if (g_window_set && g_window.set_tree != nullptr)
        g_window.set_tree(w, tree, current);
}
// The window takes name (owned); without a slot it is freed here.
void win_set_file_name(wad *w, char *name)
{
    if (g_window_set && g_window.set_file_name != nullptr)
        g_window.set_file_name(w, name);
    else
        free(name);
}

// The first field whose data-set name equals name exactly, or -1.
int32_t find_field(qzt *tree, const char *name)
{
    qzd *d = qz_tree_data(tree);
    for (int32_t f = 0; d != nullptr && f < d->nf; f++) {
        const char *fn = qz_data_field_name(tree, f);
        if (fn != nullptr && strcmp(fn, name) == 0)
            return f;
    }
    return -1;
}

} // namespace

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
        const qzi *info = qz_tree_info(tree);
        const char *name = qz_data_field_name(tree, info->target);
        dmz_msg_printf_n(line, sizeof line, DMZ_MSG_LEFT_OUT_TARGET, out.no_target, out.records, name ? name : "");
        said = line;
    }
    if (out.no_weight > 0) {
        dmz_msg_printf_n(line, sizeof line, DMZ_MSG_LEFT_OUT_WEIGHT, out.no_weight, out.records);
        said += (said.empty() ? "" : "\n") + std::string(line);
    }
    snprintf(text, size, "%s", said.c_str());
    return said.empty() ? 0 : 1;
}

void dmz_load_target_categories(qzt *tree)
{
    qzi *info = qz_tree_info(tree);
    if (info == nullptr || info->target < 0)
        return;
    if (qz_data_load_categories(tree, info->target) == 0) {
        qzd *d = qz_tree_data(tree);
        for (int32_t f = 0; d != nullptr && f < d->nf; f++)
            if (!qz_data_categories_loaded(tree, f))
                qz_data_load_categories(tree, f);
    } else {
        qz_data_load_all_categories(tree, info->target);
    }
}

import_request *import_request_create(void)
{
    return static_cast<import_request *>(calloc(1, sizeof(import_request)));
}

int import_into_window(import_request *request)
{
    if (request == nullptr)
        return 0;
    iff_desc *desc = request->description;
    request->description = nullptr;
    request->message[0] = '\0';
    wad *w = request->window;
    const import_ops *ops = request->ops;
    void *handle = request->handle;
    bool source_open = handle != nullptr && ops != nullptr && ops->close != nullptr;

    char *tmp = nullptr;
    FILE *fp = nullptr;
    sample_spec *spec = nullptr;
    qzd *data = nullptr;
    qzt *tree = nullptr;
    int inst = -1;
    long block = 0;
    int rc;

    // A request without a source, or a window without an engine instance,
    // cannot be imported (the source is still closed).
    if (ops == nullptr || handle == nullptr || ops->fields == nullptr || ops->next == nullptr ||
        ops->close == nullptr || (inst = win_instance(w)) < 0 || qz_inst_ctx(inst) == nullptr)
        goto fail;
    if (!win_close_tree(w, DMZ_MSG_CONFIRM_IMPORT))
        goto fail;
    tmp = tmp_name_alloc("99999999.qzd");
    if (tmp == nullptr) {
        win_message_id(w, DMZ_MSG_NO_MEMORY);
        goto fail;
    }
    spec = make_sample_spec(desc);
    fp = fopen(tmp, "wb+");
    if (fp == nullptr) {
        win_message_id(w, DMZ_MSG_TEMP_FILE);
        goto fail;
    }
    win_state(w, 8);
    qz_inst_clear_errors(inst);
    // From here the engine owns the source: it closes it, or the driver's
    // failed fields() did.
    source_open = false;
    data = qz_data_import(inst, ops, handle, fp, spec);
    win_state(w, 0);
    free(spec);
    spec = nullptr;
    if (data == nullptr)
        goto fail;

    rewind(fp);
    rc = qz_data_read_header(fp, &block);
    if (rc != 0) {
        win_engine_error(w, rc, tmp);
        goto fail;
    }
    if (fseek(fp, block, SEEK_SET) != 0 || qz_data_write_block(fp, data) < 0 || fflush(fp) != 0) {
        win_engine_error(w, qz_errno_code(errno ? errno : EIO), tmp);
        goto fail;
    }
    data->fp = fp;
    tree = qz_tree_create(data);
    if (tree == nullptr) {
        win_message_id(w, DMZ_MSG_NO_MEMORY);
        goto fail;
    }
    fp = nullptr; // the data set holds it now
    data = nullptr;
    {
        char *copy = strdup(tmp);
        if (copy != nullptr)
            qz_info_set_data_file(tree->info, copy);
    }

    if (desc != nullptr && desc->inherit_from != nullptr && desc->inherit_from[0] != '\0') {
        qzt *old = nullptr;
        rc = qz_tree_open(inst, desc->inherit_from, &old);
        if (rc != 0) {
            std::string text = std::string(desc->inherit_from) + ": " + qz_err_text(rc);
            win_message(w, text.c_str());
        } else {
            qz_tree_inherit(tree, old);
            qz_tree_close(old);
        }
    }
    qz_tree_set_inst(tree, inst);
    if (desc != nullptr && desc->target != nullptr && desc->target[0] != '\0') {
        int32_t f = find_field(tree, desc->target);
        if (f >= 0) {
            if (qz_field_shown_groups(tree, f) < 201)
                qz_tree_set_target(tree, f);
            else
                win_message_id(w, DMZ_MSG_TARGET_GROUPS);
        }
    }
    dmz_load_target_categories(tree);
    {
        char left[2 * IMPORT_MESSAGE_SIZE];
        if (dmz_left_out_text(tree, left, sizeof left))
            win_warning(w, left);
    }

    dmz_node_set_current(tree, 1);
    win_set_tree(w, tree, tree);
    win_set_file_name(w, strdup(tmp));
    tree->info->open_flags |= 4;
    qz_tree_set_modified(tree);
    win_title(w, nullptr);
    win_state(w, 0);
    win_redraw(w);
    win_sync(w);
    free(tmp);
    iff_free(desc);
    return 1;

fail:
    if (source_open)
        ops->close(handle);
    free(spec);
    if (tree != nullptr) {
        qz_tree_close(tree);
    } else if (data != nullptr) {
        data->fp = nullptr;
        qz_data_free(data);
    }
    if (fp != nullptr)
        fclose(fp);
    if (tmp != nullptr) {
        remove(tmp);
        free(tmp);
    }
    iff_free(desc);
    return 0;
}

int load_tree_file(wad *window, const char *name, int report)
{
    int inst = win_instance(window);
    qzt *tree = nullptr;
    int rc = qz_tree_open(inst, name, &tree);
    if (rc != 0 || tree == nullptr) {
        if (report)
            win_engine_error(window, rc != 0 ? rc : QZ_ERR_FAIL, name);
        return 0;
    }
    char *copy = strdup(name);
    if (copy == nullptr) {
        char text[IMPORT_MESSAGE_SIZE];
        snprintf(text, sizeof text, "%s", strerr_text(errno ? errno : ENOMEM));
        win_message(window, text);
        qz_tree_close(tree);
        return 0;
    }
    if (!win_close_tree(window, DMZ_MSG_CONFIRM_OPEN)) {
        qz_tree_close(tree);
        free(copy);
        return 0;
    }
    qzt *current = find_current_node(tree);
    if (current == nullptr) {
        current = tree;
        dmz_node_set_current(tree, 1);
    }
    win_set_file_name(window, copy);
    win_set_tree(window, tree, current);
    win_state(window, 0);
    dmz_load_target_categories(tree);

    int flags = tree->info != nullptr ? tree->info->open_flags : 0;
    char text[IMPORT_MESSAGE_SIZE];
    if (flags & 8) {
        dmz_msg_printf(text, DMZ_MSG_READ_ONLY_HELD, name);
        win_warning(window, text);
    } else if (flags & 1) {
        dmz_msg_printf(text, DMZ_MSG_WRITE_PROTECTED, name);
        win_warning(window, text);
    }
    if (flags & 2) {
        dmz_msg_printf(text, DMZ_MSG_OPEN_CONDITION, name);
        win_warning(window, text);
    }
    win_title(window, name);
    win_redraw(window);
    win_sync(window);
    return 1;
}

int open_argument_file(const char *argument, wad *window)
{
    char *name = argument != nullptr ? strdup(argument) : nullptr;
    if (name == nullptr) {
        win_message_id(window, DMZ_MSG_NO_MEMORY);
        return 0;
    }
    size_t n = strlen(name);
    if (n > 0 && name[0] == '"') {
        memmove(name, name + 1, n);
        n--;
    }
    if (n > 0 && name[n - 1] == '"')
        name[--n] = '\0';

    if (load_tree_file(window, name, 0)) {
        free(name);
        return 1;
    }
    import_request *req = import_request_create();
    if (req == nullptr) {
        win_message_id(window, DMZ_MSG_NO_MEMORY);
        free(name);
        return 0;
    }
    import_driver *driver = nullptr;
    void *handle = nullptr;
    if (!open_source(name, DMZ_ID_AUTO, req->message, &req->description, &driver, &handle,
                     window)) {
        iff_free(req->description);
        free(req);
        free(name);
        return 0;
    }
    free(name);
    req->ops = &driver->ops;
    req->handle = handle;
    req->window = window;
    int ok = import_into_window(req);
    free(req);
    return ok;
}

// ---------------------------------------------------------------------------
// Current-node mark

int dmz_node_is_current(const qzt *node)
{
    return node != nullptr && (node->format2 & DMZ_NODE_CURRENT) != 0 ? 1 : 0;
}

void dmz_node_set_current(qzt *node, int on)
{
    if (node == nullptr)
        return;
    if (on)
        node->format2 |= DMZ_NODE_CURRENT;
    else
        node->format2 &= ~(int32_t)DMZ_NODE_CURRENT;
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
        if (dmz_node_is_current(n))
            return n;
        if (n->nsplits <= 0 || n->cur_split < 0 || n->cur_split >= n->nsplits)
            continue;
        qz_split *split = n->splits[n->cur_split];
        if (split == nullptr || split->map == nullptr)
            continue;
        for (int32_t g = split->map->n_out; g-- > 0;)
            if (split->children[g] != nullptr)
                stack.push_back(split->children[g]);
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
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char *dir = realpath(tmp_dir(), nullptr);
    if (dir == nullptr)
        return false;
    std::string parent(path);
    size_t slash = parent.find_last_of('/');
    parent = slash == std::string::npos ? std::string(".") : parent.substr(0, slash + (slash == 0));
    char *real_parent = realpath(parent.c_str(), nullptr);
    bool inside = real_parent != nullptr && strcmp(real_parent, dir) == 0;
    free(dir);
    free(real_parent);
    return inside;
}

} // namespace

int dmz_delete_described_file(wad *window, const char *path)
{
    if (path == nullptr || path[0] == '\0')
        return 0;
    if (!in_temp_dir(path)) {
        struct stat st;
        if (lstat(path, &st) != 0)
            return 0;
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

FILE *dmz_open_regular(const char *path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0) {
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
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *fp = fdopen(fd, "rb");
    if (fp == nullptr) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return fp;
}
