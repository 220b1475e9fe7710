// openfile: see openfile.h.
#include "openfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "dmz_msg.h"
#include "iff.h"
#include "qz_classify.h"
#include "qz_crunch.h"
#include "qz_data.h"
#include "qz_err.h"
#include "qz_import.h"
#include "qz_inst.h"
#include "qz_label.h"
#include "qz_make.h"
#include "qz_split.h"
#include "qz_tree.h"
#include "strerr.h"
#include "tempfile.h"

namespace {

// Calls into the window table; every missing slot does nothing.
int win_close_tree(wad *w, uint32_t confirm)
{
    const dmz_window_ops *t = dmz_window();
    if (t == nullptr || t->close_tree == nullptr)
        return 1;
    char text[IMPORT_MESSAGE_SIZE];
    dmz_msg_set(text, confirm);
    return t->close_tree(w, text);
}
void win_state(wad *w, int flags)
{
    const dmz_window_ops *t = dmz_window();
    if (t != nullptr && t->set_state != nullptr)
        t->set_state(w, flags);
}
void win_title(wad *w, const char *name)
{
    const dmz_window_ops *t = dmz_window();
    if (t != nullptr && t->set_title != nullptr)
        t->set_title(w, name);
}
void win_sync(wad *w)
{
    const dmz_window_ops *t = dmz_window();
    if (t != nullptr && t->sync_view != nullptr)
        t->sync_view(w);
}
void win_redraw(wad *w)
{
    const dmz_window_ops *t = dmz_window();
    if (t != nullptr && t->redraw != nullptr)
        t->redraw(w);
}
void win_message(wad *w, const char *text)
{
    const dmz_window_ops *t = dmz_window();
    if (t != nullptr && t->message != nullptr)
        t->message(w, text);
}
void win_message_id(wad *w, uint32_t id)
{
    char text[IMPORT_MESSAGE_SIZE];
    dmz_msg_set(text, id);
    win_message(w, text);
}
void win_warning(wad *w, const char *text)
{
    const dmz_window_ops *t = dmz_window();
    if (t != nullptr && t->warning != nullptr)
        t->warning(w, text);
}
void win_engine_error(wad *w, int code, const char *arg)
{
    const dmz_window_ops *t = dmz_window();
    if (t != nullptr && t->engine_error != nullptr)
        t->engine_error(w, code, arg);
}
int win_instance(wad *w)
{
    const dmz_window_ops *t = dmz_window();
    return t != nullptr && t->instance != nullptr ? t->instance(w) : -1;
}
void win_set_tree(wad *w, qzt *tree, qzt *current)
{
    const dmz_window_ops *t = dmz_window();
    if (t != nullptr && t->set_tree != nullptr)
        t->set_tree(w, tree, current);
}
// The window takes name (owned); without a slot it is freed here.
void win_set_file_name(wad *w, char *name)
{
    const dmz_window_ops *t = dmz_window();
    if (t != nullptr && t->set_file_name != nullptr)
        t->set_file_name(w, name);
    else
        free(name);
}

// The first field whose data-set name equals name exactly, or -1.
int32_t find_field(qzt *tree, const char *name)
{
    qzd *d = qz_tree_data(tree);
    for (int32_t f = 0; f < qz_dataset_nf(d); f++) {
        const char *fn = qz_data_field_name(tree, f);
        if (fn != nullptr && strcmp(fn, name) == 0)
            return f;
    }
    return -1;
}

} // namespace

import_request *import_request_create(void)
{
    return static_cast<import_request *>(calloc(1, sizeof(import_request)));
}

namespace {

// What a source declares of its fields (ops' weight_field and level slots,
// asked before the engine takes the source): the frequency weight, -1 for
// none, and each field's measurement level.
void declared_of(const import_ops *ops, void *handle, int32_t *weight, std::vector<int> *levels)
{
    *weight = ops->weight_field != nullptr ? ops->weight_field(handle) : -1;
    if (ops->level == nullptr)
        return;
    for (int32_t k = 0; k < 0xFFFF; k++) {
        const int level = ops->level(handle, k);
        if (level == IMPORT_LEVEL_NONE)
            break;
        levels->push_back(level);
    }
}

// Gives a new tree what its source declared: the weight field as the
// tree's frequency weight (as Weighting's "Weight as frequency" sets it),
// each ordinal field taken as Ordinal where it would be a Category.
void take_declared(qzt *tree, int32_t weight, const std::vector<int> &levels)
{
    const int32_t nattrs = qz_dataset_nf(qz_tree_data(tree));
    for (size_t k = 0; k < levels.size() && (int32_t)k < nattrs; k++) {
        qz_attr *a = qz_tree_attr(tree, (int32_t)k);
        if (a != nullptr && levels[k] == IMPORT_LEVEL_ORDINAL && qz_attr_int(a, QZ_ATTR_PRED_TYPE) == 0)
            qz_attr_set(a, QZ_ATTR_PRED_TYPE, 2);
    }
    if (weight >= 0 && weight < nattrs) {
        qz_data_load_categories(tree, weight);
        qz_tree_set_weight(tree, weight, 2, 1.0);
    }
}

} // namespace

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
    // what the source declares: its weight field and its fields' levels
    int32_t weight = -1;
    std::vector<int> levels;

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
    declared_of(ops, handle, &weight, &levels);
    win_state(w, 8);
    qz_inst_clear_errors(inst);
    // From here the engine owns the source: it closes it, or the driver's
    // failed fields() did.
    source_open = false;
    data = qz_data_import(inst, ops, handle, fp, spec);
    win_state(w, 0);
    free(spec);
    spec = nullptr;
    if (data == nullptr) {
        // Why, naming the source, as every way of opening says it.
        const int err = qz_inst_last_error(inst);
        if (err != 0 && err != 4 && request->message[0] != '\0' && request->name != nullptr) {
            // the driver's own words on what broke the reading (a file cut
            // short in its records), not the system's text of its error
            ui_name_the_file(request->message, request->name);
            qz_inst_clear_errors(inst);
        } else if (err == ENODATA && request->name != nullptr) {
            dmz_msg_printf(request->message, DMZ_MSG_NO_RECORDS, request->name);
            qz_inst_clear_errors(inst);
        } else if (err != 0 && err != 4 && request->name != nullptr) {
            snprintf(request->message, sizeof request->message, "%s", qz_inst_error_text(inst));
            ui_name_the_file(request->message, request->name);
            qz_inst_clear_errors(inst);
        }
        goto fail;
    }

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
    qz_data_set_file(data, fp);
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
            qz_info_set_data_file(qz_node_info(tree), copy);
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
    take_declared(tree, weight, levels);
    dmz_load_target_categories(tree);
    {
        char left[2 * IMPORT_MESSAGE_SIZE];
        if (dmz_left_out_text(tree, left, sizeof left))
            win_warning(w, left);
        if (dmz_set_aside_text(tree, left, sizeof left))
            win_warning(w, left);
    }

    dmz_node_set_current(tree, 1);
    win_set_tree(w, tree, tree);
    win_set_file_name(w, strdup(tmp));
    qz_info_set_open_flags(qz_node_info(tree), qz_info_open_flags(qz_node_info(tree)) | QZ_OPEN_TEMPORARY);
    // Without a target the tree holds nothing but the imported records:
    // closing it has nothing to save until a target is chosen.
    if (qz_info_int(qz_node_info(tree), QZ_INFO_TARGET) >= 0)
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
        qz_data_set_file(data, nullptr);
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

    int flags = qz_info_open_flags(qz_node_info(tree));
    char text[IMPORT_MESSAGE_SIZE];
    if (flags & QZ_OPEN_READ_ONLY) {
        dmz_msg_printf(text, DMZ_MSG_READ_ONLY_HELD, name);
        win_warning(window, text);
    } else if (flags & QZ_OPEN_NOT_WRITABLE) {
        dmz_msg_printf(text, DMZ_MSG_WRITE_PROTECTED, name);
        win_warning(window, text);
    }
    if (flags & QZ_OPEN_FROM_DATA) {
        dmz_msg_printf(text, DMZ_MSG_OPEN_CONDITION, name);
        win_warning(window, text);
    }
    win_title(window, name);
    win_redraw(window);
    win_sync(window);
    return 1;
}

namespace {

// The importing file driver that a path's extension names for the command
// line: ".csv", ".tsv", ".tab" and ".txt" delimited text with names (its
// delimiter found from its lines), else a file driver that File/Import
// lists and automatic detection leaves; -1 for none.
int driver_by_extension(const char *path)
{
    for (const char *text : {".csv", ".tsv", ".tab", ".txt"})
        if (dmz_has_extension(path, text))
            return DMZ_ID_TEXT_TD;
    for (int i = 0; i < NUM_IMPORTS; i++) {
        const import_driver *d = get_driver(dmz_rows[i].id);
        if (d != nullptr && d->kind == IMPORT_KIND_FILE && (d->caps & IMPORT_CAP_IMPORT) && d->autodetect != 1 &&
            d->extension != nullptr && d->extension[0] != '\0' && strcmp(d->extension, ".txt") != 0 &&
            driver_has_extension(path, d->id))
            return d->id;
    }
    return -1;
}

// Opens name with the driver of that id and imports it into the window.
// With tell set a failed open shows the driver's own words (no fields, no
// records, not text, ...) rather than the general "cannot open" and gives
// -1; without it the words go to reason (when given and still empty). An
// import that the engine refuses after the source opened is always told
// (-1).
int import_with(wad *window, const char *name, int id, bool tell, std::string *reason)
{
    import_request *req = import_request_create();
    if (req == nullptr) {
        win_message_id(window, DMZ_MSG_NO_MEMORY);
        return 0;
    }
    import_driver *driver = nullptr;
    void *handle = nullptr;
    if (!open_source(name, id, req->message, &req->description, &driver, &handle, window)) {
        const bool words = req->message[0] != '\0' && strcmp(req->message, dmz_text(DMZ_MSG_OPEN_FAILED)) != 0;
        const bool told = tell && words;
        if (told) {
            ui_name_the_file(req->message, name);
            win_message(window, req->message);
        } else if (words && reason != nullptr && reason->empty()) {
            *reason = req->message;
        }
        iff_free(req->description);
        free(req);
        return told ? -1 : 0;
    }
    req->ops = &driver->ops;
    req->handle = handle;
    req->window = window;
    req->name = name;
    int ok = import_into_window(req);
    if (!ok && req->message[0] != '\0') {
        win_message(window, req->message);
        ok = -1;
    }
    free(req);
    return ok;
}

} // namespace

int ui_open_file(wad *window, const char *path, int how)
{
    char *name = path != nullptr ? strdup(path) : nullptr;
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

    int rc = 0;
    std::string reason; // what automatic detection found, when it took nothing
    if ((how & UI_OPEN_TREE) && load_tree_file(window, name, (how & UI_OPEN_REPORT) != 0))
        rc = 1;
    if (rc == 0 && (how & UI_OPEN_DETECT))
        rc = import_with(window, name, DMZ_ID_AUTO, false, &reason);
    if (rc == 0 && (how & UI_OPEN_EXTENSION)) {
        // Automatic detection leaves delimited text and the conversion kit's
        // formats alone.
        int id = driver_by_extension(name);
        if (id >= 0)
            rc = import_with(window, name, id, true, nullptr);
    }
    if (rc == 0 && (how & UI_OPEN_EXTENSION) && !reason.empty()) {
        // The command line's ways are all tried and nothing took the file:
        // the reason detection gave, as File/Import with automatic detection
        // says it.
        char text[IMPORT_MESSAGE_SIZE];
        snprintf(text, sizeof text, "%s", reason.c_str());
        ui_name_the_file(text, name);
        win_message(window, text);
        rc = -1;
    }
    free(name);
    return rc;
}

void ui_name_the_file(char *message, const char *name)
{
    if (message == nullptr || message[0] == '\0' || name == nullptr || name[0] == '\0' ||
        strstr(message, name) != nullptr)
        return;
    const std::string why = message;
    dmz_msg_printf(message, DMZ_MSG_OPEN_WHY, name, why.c_str());
}
