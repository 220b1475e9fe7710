// dir: home directory, program directory and the search list (see dir.h).
#include "dir.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Finds the program's home directory and looks up files and directories along it. The setting is
// one bounded text that may list several directories separated by ';', and it is split afresh on
// each search. It has to be set before searching; while it is empty, names are tried just as
// given. Returned texts live in static storage, so callers must copy what they want to keep.
static char home_setting[HOME_DIR_MAX + 1];

void home_dir_set(const char *dir)
{
    if (!dir)
        dir = home_dir_lookup();
    std::strncpy(home_setting, dir, HOME_DIR_MAX);
    // strncpy writes no terminator when the text fills all 129 characters, so the extra byte of
    // the buffer is set here.
    home_setting[HOME_DIR_MAX] = '\0';
}

const char *home_dir(void)
{
    return home_setting;
}

// The arguments of this process's command line.
static std::vector<std::string> own_arguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == '\0') {
            args.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
    return args;
}

const char *home_dir_lookup(void)
{
    static std::string result;
    std::vector<std::string> args = own_arguments();
    // Starts behind the program name and stops one short of the end, so a final "-s" without a
    // value is ignored. The first "-s" with a value wins.
    for (size_t i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "-s") {
            result = args[i + 1];
            return result.c_str();
        }
    }
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink does not terminate its result, so the length is taken from n. If the link cannot be
    // read, the name from the command line serves instead.
    std::string program = n > 0 ? std::string(exe, static_cast<size_t>(n)) : (args.empty() ? "" : args[0]);
    result = path_program_dir(program.c_str(), "DENDRAVA");
    return result.c_str();
}

static bool is_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

static bool is_dir(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits text at every separator (an empty text is one empty part).
static std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// dir, a '/' when dir is not empty and does not end in one, and name.
static std::string join(const std::string &dir, const std::string &name)
{
    if (dir.empty() || dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

const char *path_program_dir(const char *program, const char *env_name)
{
    static std::string result;
    if (env_name) {
        const char *value = std::getenv(env_name);
        if (value) {
            result = value;
            return result.c_str();
        }
    }
    std::string path = program ? program : "";
    std::string dir;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        dir = path.substr(0, slash + 1);
    } else {
        const char *env_path = std::getenv("PATH");
        if (env_path)
            for (const std::string &d : split(env_path, ':'))
                if (!d.empty() && is_file(join(d, path))) {
                    dir = d;
                    break;
                }
    }
    if (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    // Goes up one level: "/opt/x/bin/prog" has become "/opt/x/bin" here and ends as "/opt/x",
    // while "bin/prog" has become "bin" and ends as ".". A plain "." has no component to remove,
    // so it becomes "..".
    if (dir == ".") {
        dir = "..";
    } else {
        size_t last = dir.rfind('/');
        dir = last == std::string::npos ? "." : dir.substr(0, last);
    }
    result = dir;
    return result.c_str();
}

// The search of the home-directory list for a name that passes exists.
static const char *search(const char *name, bool (*exists)(const std::string &))
{
    // Shared by the file and directory searches, so a call of either overwrites the other's
    // result.
    static std::string result;
    std::string candidate;
    // split gives at least one part even for an empty setting, so a candidate is always built.
    // Without a match, the loop leaves the one from the last directory.
    for (const std::string &dir : split(home_setting, ';')) {
        candidate = join(dir, name ? name : "");
        if (exists(candidate))
            break;
    }
    for (char &c : candidate)
        if (c == '\\')
            c = '/';
    result = candidate;
    return result.c_str();
}

const char *path_find_file(const char *name)
{
    return search(name, is_file);
}

const char *path_find_dir(const char *name)
{
    return search(name, is_dir);
}

FILE *path_fopen(const char *name, const char *mode)
{
    if (!name || !mode)
        return nullptr;
    // When no file exists yet, a mode that creates one does so at the last candidate, that is, in
    // the last directory of the list.
    return std::fopen(path_find_file(name), mode);
}
