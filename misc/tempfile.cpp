// tempfile: temporary directory, exclusive temporary files and the exit
// register (see tempfile.h).
#include "tempfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "massert.h"

// tmp_name_make picks the directory, fills in the template and creates the file; the other name
// functions build on it. tmp_name_alloc gives the name a block of its own, and tmp_name_register
// also links that block into the list that tmp_delete_all empties. The static name buffer, the
// random generator and the list are shared by the whole process without a lock, so calls must not
// overlap.
static bool usable_dir(const char *path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode) && access(path, R_OK | W_OK | X_OK) == 0;
}

const char *tmp_dir(void)
{
    static const char *const names[] = {"TEMP", "TMPDIR", "TMP"};
    for (const char *name : names) {
        const char *value = std::getenv(name);
        if (usable_dir(value))
            return value;
    }
    // A desktop session here sets none of them: the system's temporary
    // folder, not whatever folder the program was started in.
    if (usable_dir(P_tmpdir))
        return P_tmpdir;
    return "./";
}

// Random digits for the nines; seeded from the system's entropy once.
static char random_digit()
{
    static std::mt19937_64 rng{std::random_device{}()};
    return static_cast<char>('0' + rng() % 10);
}

// How many names are tried before giving up with EEXIST.
enum { TMP_ATTEMPTS = 1000 };

const char *tmp_name_make(char *dest, const char *templ)
{
    static char name[TMP_NAME_SIZE];
    if (!templ)
        templ = "99999999";
    // Without a nine, each attempt would try the same name again.
    if (!MASSERT(std::strchr(templ, '9') != nullptr)) {
        errno = EINVAL;
        return nullptr;
    }
    const char *dir = tmp_dir();
    size_t dir_len = std::strlen(dir);
    const char *sep = dir_len > 0 && dir[dir_len - 1] == '/' ? "" : "/";
    int n = std::snprintf(name, sizeof name, "%s%s%s", dir, sep, templ);
    // snprintf returns the length it wanted to write, so a value of sizeof name or more means the
    // path was cut.
    if (n < 0 || static_cast<size_t>(n) >= sizeof name) {
        name[0] = '\0';
        errno = ENAMETOOLONG;
        return nullptr;
    }
    // Replacing starts behind the directory, so a 9 in the directory's own path is kept.
    size_t start = dir_len + std::strlen(sep);
    for (int attempt = 0; attempt < TMP_ATTEMPTS; ++attempt) {
        // The nines are looked up in templ because name holds digits after the first attempt. With
        // "/tmp" and "99.qzd", start is 5 and positions 5 and 6 are redrawn.
        for (size_t i = start; name[i]; ++i)
            if (templ[i - start] == '9')
                name[i] = random_digit();
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            if (dest)
                std::memcpy(dest, name, TMP_NAME_SIZE);
            return name;
        }
        // Only a taken name is worth another draw; for other failures the errno of open goes to
        // the caller.
        if (errno != EEXIST)
            return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

char *tmp_name_alloc(const char *templ)
{
    char *block = static_cast<char *>(std::calloc(TMP_NAME_SIZE, 1));
    if (!block) {
        errno = ENOMEM;
        return nullptr;
    }
    if (!tmp_name_make(block, templ)) {
        std::free(block);
        return nullptr;
    }
    return block;
}

struct tmp_entry {
    tmp_entry *next;
    char *name;
};

static tmp_entry *tmp_register = nullptr;
static bool tmp_handler_installed = false;

char *tmp_name_register(const char *templ)
{
    char *name = tmp_name_alloc(templ);
    if (!name)
        return nullptr;
    tmp_entry *entry = static_cast<tmp_entry *>(std::calloc(1, sizeof(tmp_entry)));
    if (!entry)
        return name;
    // The flag is set only on success, so a failed installation is tried again at the next
    // registration.
    if (!tmp_handler_installed && std::atexit(tmp_delete_all) == 0)
        tmp_handler_installed = true;
    entry->name = name;
    entry->next = tmp_register;
    tmp_register = entry;
    return name;
}

void tmp_delete_all(void)
{
    while (tmp_register) {
        tmp_entry *entry = tmp_register;
        // The entry leaves the list before it is freed, and the list ends up empty, so a call
        // before exit does not disturb the one at exit.
        tmp_register = entry->next;
        unlink(entry->name);
        std::free(entry->name);
        std::free(entry);
    }
}
