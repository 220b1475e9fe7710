// Fixtures of the import tests: a private temporary directory (also the
// process's TEMP while it lives), descriptor counting, native data files
// written through the engine's import from rows in memory, and a recording
// fake of the tree window.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../qz/qz_test_drivers.h"
#include "dmz_msg.h"
#include "filedmz.h"
#include "iff.h"
#include "qz_data.h"
#include "qz_dataset.h"
#include "qz_tree.h"
#include "../support/files.h"

namespace dmz_fix {

// A directory of its own under /tmp; TEMP points at it while it lives
// (unless it is made as a plain directory).
struct temp_dir {
    std::string dir;
    std::string old_temp;
    // Tells a TEMP that was unset from one set to an empty string, so the destructor can bring
    // back either state.
    bool had_temp = false;
    bool sets_temp = true;
    explicit temp_dir(bool is_temp = true) : sets_temp(is_temp)
    {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char templ[] = "/tmp/dmz_test_XXXXXX";
        const char *made = mkdtemp(templ);
        dir = made != nullptr ? made : "/tmp";
        if (!sets_temp)
            return;
        const char *t = getenv("TEMP");
        had_temp = t != nullptr;
        // Copied into a string before setenv runs, since the pointer from getenv need not survive
        // a change of that variable.
        old_temp = t != nullptr ? t : "";
        setenv("TEMP", dir.c_str(), 1);
    }
    // Puts back the TEMP found at construction, so objects that set it must end in reverse order
    // of creation. The directory goes with everything still in it.
    ~temp_dir()
    {
        if (sets_temp && had_temp)
            setenv("TEMP", old_temp.c_str(), 1);
        else if (sets_temp)
            unsetenv("TEMP");
        remove_tree(dir);
    }
    // A copy would remove the same directory and restore TEMP a second time.
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;

    std::string path(const std::string &name) const { return dir + "/" + name; }

    // Names only, without the directory and without descending into subdirectories. The order is
    // whatever readdir gives, so sort before comparing more than one name. A directory that can't
    // be opened gives an empty list, just like an empty one.
    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        DIR *d = opendir(dir.c_str());
        if (d == nullptr)
            return out;
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                out.push_back(e->d_name);
        closedir(d);
        return out;
    }

    // Works depth first, because rmdir only removes an empty directory. Failures are ignored, and
    // a path that can't be opened still gets its rmdir attempt.
    static void remove_tree(const std::string &path)
    {
        DIR *d = opendir(path.c_str());
        if (d != nullptr) {
            while (dirent *e = readdir(d)) {
                if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
                    continue;
                std::string p = path + "/" + e->d_name;
                struct stat st;
                // lstat does not follow links, so a symbolic link to a directory is unlinked
                // itself and the tree it points to is left alone.
                if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    remove_tree(p);
                else
                    unlink(p.c_str());
            }
            closedir(d);
        }
        rmdir(path.c_str());
    }
};

// Looks at the entry itself, so a symbolic link whose target is gone still counts as existing.
inline bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// bytes are written out by the time the function returns; binary mode keeps line ends as given.
inline void write_file(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Open descriptors of the process.
inline int open_fds()
{
    // With only descriptors 0, 1 and 2 open, the listing also shows the one opendir uses: n
    // reaches 4 and the result is 3. Compare counts taken before and after an action; -1 means the
    // listing could not be opened.
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    if (d == nullptr)
        return -1;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            n++;
    closedir(d);
    return n - 1; // the directory stream itself
}

// Writes the rows of a memory source as a native data file; true on success.
inline bool write_qzd(const std::string &path, qzt_fix::mem_source &src, int inst)
{
    import_ops ops = src.ops();
    // Opened for update, since the header is read back through the same stream after the import.
    FILE *fp = fopen(path.c_str(), "wb+");
    if (fp == nullptr)
        return false;
    qzd *d = qz_data_import(inst, &ops, &src, fp, nullptr);
    bool ok = d != nullptr;
    long block = 0;
    if (ok) {
        rewind(fp);
        // The order matters: reading the header yields the block offset, the seek goes there, and
        // only then is the block written from d. The chain stops at the first failure, and ok then
        // reports false.
        ok = qz_data_read_header(fp, &block) == 0 && fseek(fp, block, SEEK_SET) == 0 &&
             qz_data_write_block(fp, d) >= 0;
        qz_data_free(d); // returns fp, closed below
    }
    fclose(fp);
    return ok;
}

// ---------------------------------------------------------------------------
// Fake tree window: records every call, owns the tree it is given.

struct fake_window {
    int instance = -1;
    // Owned here and closed by drop_tree. current is never closed on its own, only cleared or
    // replaced together with tree.
    qzt *tree = nullptr;
    qzt *current = nullptr;
    std::string file_name;
    bool has_file_name = false;
    int refuse_close = 0;    // close_tree answers 0
    int answer = 0;          // question answer
    bool can_ask = true;     // the question slot is there
    // One list for these calls, so a test can check their order. Messages, warnings, questions and
    // engine errors go to lists of their own, and their order relative to the events is not kept.
    std::vector<std::string> events; // "close:<text>", "state:8", "title:", ...
    std::vector<std::string> messages, warnings, questions;
    std::vector<std::pair<int, std::string>> engine_errors;

    ~fake_window() { drop_tree(); }
    // Clears both pointers, so a second call, such as the destructor's after close_tree, does
    // nothing.
    void drop_tree()
    {
        if (tree != nullptr)
            qz_tree_close(tree);
        tree = current = nullptr;
    }
    // The engine's window handle is just this object's address in disguise. It must come from
    // as_wad and is never read as a real wad.
    static fake_window *of(wad *w) { return reinterpret_cast<fake_window *>(w); }
    wad *as_wad() { return reinterpret_cast<wad *>(this); }

    static int close_tree(wad *w, const char *text)
    {
        fake_window *f = of(w);
        // Recorded before the refusal is checked, so a refused close shows up too; the tree then
        // stays in place and the answer is 0.
        f->events.push_back(std::string("close:") + text);
        if (f->refuse_close)
            return 0;
        f->drop_tree();
        return 1;
    }
    static void set_state(wad *w, int flags) { of(w)->events.push_back("state:" + std::to_string(flags)); }
    static void set_title(wad *w, const char *name)
    {
        of(w)->events.push_back(std::string("title:") + (name != nullptr ? name : ""));
    }
    static void sync_view(wad *w) { of(w)->events.push_back("sync"); }
    static void redraw(wad *w) { of(w)->events.push_back("redraw"); }
    static void message(wad *w, const char *text) { of(w)->messages.push_back(text); }
    static void warning(wad *w, const char *text) { of(w)->warnings.push_back(text); }
    static void engine_error(wad *w, int code, const char *arg)
    {
        of(w)->engine_errors.push_back({code, arg != nullptr ? arg : ""});
    }
    static int question(wad *w, const char *text)
    {
        of(w)->questions.push_back(text);
        return of(w)->answer;
    }
    static int get_instance(wad *w) { return of(w)->instance; }
    static void set_tree(wad *w, qzt *tree, qzt *current)
    {
        fake_window *f = of(w);
        // Handing over the tree already held, perhaps with another current, must not close it; a
        // different one replaces the old tree, which is closed first.
        if (f->tree != nullptr && f->tree != tree)
            qz_tree_close(f->tree);
        f->tree = tree;
        f->current = current;
        f->events.push_back("tree");
    }
    // Takes ownership of name, which must come from malloc or be null. has_file_name keeps a null
    // name apart from an empty one.
    static void set_file_name(wad *w, char *name)
    {
        fake_window *f = of(w);
        f->file_name = name != nullptr ? name : "";
        f->has_file_name = name != nullptr;
        free(name);
    }

    // Installs this kind of window as the tree window.
    void install() const
    {
        dmz_window_ops ops{};
        ops.close_tree = close_tree;
        ops.set_state = set_state;
        ops.set_title = set_title;
        ops.sync_view = sync_view;
        ops.redraw = redraw;
        ops.message = message;
        ops.warning = warning;
        ops.engine_error = engine_error;
        // can_ask is read here only, so changing it later has no effect until install is called
        // again. The slots are static functions that find their window through the handle passed
        // in, so one install serves every fake_window.
        ops.question = can_ask ? question : nullptr;
        ops.instance = get_instance;
        ops.set_tree = set_tree;
        ops.set_file_name = set_file_name;
        dmz_set_window_ops(&ops);
    }
};

} // namespace dmz_fix
