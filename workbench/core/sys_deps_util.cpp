/* sys_deps_util.cpp - owns the portability layer's small services: string
 * and number helpers, the message-pump hook, sleeping, random numbers,
 * file-name wildcard matching, starting a program and waiting for it, and
 * the critical-section hooks (which lock nothing).
 */
#include "sys_deps.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Mostly thin wrappers over C library and POSIX calls that give null or unusable arguments a
// defined result. Two groups hold state between calls: the yield functions share three atomics
// that tie a hook to the thread that set it, and the random helper keeps a seeded flag. A command
// line is split into words in buffers allocated for it, then spawned directly without a shell and
// waited for, so the caller blocks until the program ends.
extern char **environ;

namespace {

/* The message pump belongs to the thread that installed it: a worker thread
 * that yields must not pump another thread's window messages. The owner is
 * published last, so a thread that sees itself as the owner also sees the
 * hook and context it stored. */
std::atomic<sys_deps_yield_hook> yield_hook{nullptr};
std::atomic<void *> yield_context{nullptr};
// A default-constructed id matches no running thread, so it stands for "no owner".
std::atomic<std::thread::id> yield_owner{std::thread::id()};
bool random_seeded;

/* -1, 0 or 1 from any comparison result. */
int util_sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

/* a[0..an) equals b[0..bn), ignoring case when fold is set. */
bool util_same(const char *a, size_t an, const char *b, size_t bn, bool fold)
{
    // Equal lengths let one index serve both ranges; neither needs a terminator, so a stem inside
    // a longer name can be compared in place.
    if (an != bn) return false;
    for (size_t i = 0; i < an; i++) {
        int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (fold) {
            x = tolower(x);
            y = tolower(y);
        }
        if (x != y) return false;
    }
    return true;
}

} // namespace

/* ---- Strings and numbers ----------------------------------------------- */

long sys_deps_str_len(const char *text) { return text ? static_cast<long>(strlen(text)) : 0; }

// The destination must have room for the source and its terminator; a null argument leaves it
// untouched.
char *sys_deps_str_cpy(char *destination, const char *source)
{
    if (!destination || !source) return nullptr;
    return strcpy(destination, source);
}

char *sys_deps_str_cat(char *destination, const char *source)
{
    if (!destination || !source) return nullptr;
    return strcat(destination, source);
}

char *sys_deps_str_lwr(char *text)
{
    if (!text) return nullptr;
    for (char *c = text; *c; c++) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    return text;
}

char *sys_deps_str_upr(char *text)
{
    if (!text) return nullptr;
    for (char *c = text; *c; c++) *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    return text;
}

// The order follows the current locale's collation. A null on either side gives 0, the same answer
// as equal texts.
int sys_deps_str_cmp(const char *text1, const char *text2)
{
    if (!text1 || !text2) return 0;
    return util_sign(strcoll(text1, text2));
}

// Digits come out lowest first and are reversed into the buffer: 31 in radix 16 yields 'f', then
// '1', stored as "1f", which needs a length of 3. A failure leaves an empty string wherever the
// buffer can hold one.
short sys_deps_ltostr(int32_t value, int radix, char *buffer, int length)
{
    if (!buffer || length <= 0) return -1;
    buffer[0] = '\0';
    if (radix < 2 || radix > 36) return -1;
    // The longest result is 32 binary digits; a minus sign occurs only in radix 10.
    char digits[40];
    int n = 0;
    // Negating as unsigned keeps the lowest value defined: -2147483648 becomes 2147483648.
    bool negative = radix == 10 && value < 0;
    /* Other radices show the 32-bit pattern, as ltoa does. */
    uint32_t rest = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // The body runs once even for zero, which gives "0".
    do {
        digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[rest % static_cast<uint32_t>(radix)];
        rest /= static_cast<uint32_t>(radix);
    } while (rest);
    if (negative) digits[n++] = '-';
    if (n + 1 > length) return -1;
    for (int i = 0; i < n; i++) buffer[i] = digits[n - 1 - i];
    buffer[n] = '\0';
    return 0;
}

// The return value is 0 whatever the text holds; null text, or text with no leading number, stores
// 0.
short sys_deps_strtol(const char *text, int radix, int32_t *value)
{
    if (value) *value = text ? static_cast<int32_t>(strtol(text, nullptr, radix)) : 0;
    return 0;
}

short sys_deps_strtod(const char *text, double *value)
{
    if (value) *value = text ? strtod(text, nullptr) : 0.0;
    return 0;
}

short sys_deps_strtof(const char *text, float *value)
{
    if (value) *value = text ? static_cast<float>(strtod(text, nullptr)) : 0.0f;
    return 0;
}

uint16_t sys_deps_ntohs(uint16_t value) { return ntohs(value); }

/* ---- Processes, time and hooks ----------------------------------------- */

void sys_deps_set_yield_hook(sys_deps_yield_hook hook, void *context)
{
    // The old owner is withdrawn before hook and context change; a null hook leaves it withdrawn.
    yield_owner.store(std::thread::id(), std::memory_order_release);
    yield_hook.store(hook, std::memory_order_relaxed);
    yield_context.store(context, std::memory_order_relaxed);
    if (hook) yield_owner.store(std::this_thread::get_id(), std::memory_order_release);
}

void sys_deps_yield(void)
{
    // Called once per row by the jobs: without a hook nothing else is read.
    if (!yield_hook.load(std::memory_order_relaxed)) return;
    if (yield_owner.load(std::memory_order_acquire) != std::this_thread::get_id()) return;
    // Read again after the acquire above, since the first, relaxed read may have seen an older
    // hook.
    sys_deps_yield_hook hook = yield_hook.load(std::memory_order_relaxed);
    if (hook) hook(yield_context.load(std::memory_order_relaxed));
}

void sys_deps_sleep(long milliseconds)
{
    if (milliseconds <= 0) return;
    // Split so the nanoseconds stay below one second: 1500 ms is 1 s and 500000000 ns.
    struct timespec want = {static_cast<time_t>(milliseconds / 1000),
                            static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep writes the time left into want, so the retry sleeps only the
    // remainder.
    while (nanosleep(&want, &want) != 0 && errno == EINTR) {
    }
}

int sys_deps_random(void)
{
    // Seeding once matters: reseeding on each call would repeat the same number within a second.
    if (!random_seeded) {
        srand(static_cast<unsigned>(time(nullptr)));
        random_seeded = true;
    }
    return rand();
}

// Returns 0 for a match, 1 for none and -1 for the "." and ".." entries. A nonzero flag makes case
// count.
int sys_deps_regcmp(const char *pattern, const char *name, int flag)
{
    if (!pattern || !name) return 1;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return -1;
    if (strcmp(pattern, "*.*") == 0) return 0;
    const bool fold = !flag;
    const size_t plen = strlen(pattern), nlen = strlen(name);
    const char *pdot = strchr(pattern, '.');
    const char *ndot = strchr(name, '.');
    if (!pdot) return util_same(pattern, plen, name, nlen, fold) ? 0 : 1;
    const size_t pstem = static_cast<size_t>(pdot - pattern);
    // Without a dot the whole name is the stem, so "readme.*" matches "readme".
    const size_t nstem = ndot ? static_cast<size_t>(ndot - name) : nlen;
    if (pattern[0] == '*') {
        if (!ndot) return 1;
        // Both sides are compared from their first dot: "*.gz" does not match "a.tar.gz", but
        // "*.tar.gz" does.
        return util_same(pdot, plen - pstem, ndot, nlen - nstem, fold) ? 0 : 1;
    }
    if (pdot[1] == '*') {
        /* "stem.*": the name's text before its first "." is the stem. */
        return util_same(name, nstem, pattern, pstem, fold) ? 0 : 1;
    }
    return util_same(pattern, plen, name, nlen, fold) ? 0 : 1;
}

// The words are written into storage, which needs the command line's length plus one, and argv
// points into it. Quotes group blanks and are dropped, so x"y z" becomes the single word xy z.
// Returns the word count, 0 for a blank line.
int sys_deps_split_command(const char *commandLine, char *storage, char **argv, int max)
{
    if (!commandLine || !storage || !argv || max < 1) return -1;
    int argc = 0;
    const char *c = commandLine;
    char *out = storage;
    for (;;) {
        while (*c == ' ' || *c == '\t') c++;
        if (!*c) break;
        // One slot stays reserved for the closing null pointer.
        if (argc >= max - 1) return -1;
        argv[argc++] = out;
        bool quoted = false;
        while (*c && (quoted || (*c != ' ' && *c != '\t'))) {
            if (*c == '\\' && c[1] == '"') {
                *out++ = '"';
                c += 2;
            } else if (*c == '"') {
                quoted = !quoted;
                c++;
            } else {
                *out++ = *c++;
            }
        }
        *out++ = '\0';
    }
    argv[argc] = nullptr;
    return argc;
}

short sys_deps_system_argv(const char *const argv[])
{
    if (!argv || !argv[0] || !argv[0][0]) return -1;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    /* The child inherits no handles beyond the three standard ones. */
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait; retrying keeps the child from being left unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A program ended by a signal has no exit status and counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

short sys_deps_system(const char *commandLine)
{
    if (!commandLine) return -1;
    size_t len = strlen(commandLine);
    char *storage = static_cast<char *>(malloc(len + 1));
    // Words need a blank between them, so "a b c" (length 5) has at most 3; 5 / 2 + 2 = 4 slots
    // also hold the null.
    char **argv = static_cast<char **>(malloc((len / 2 + 2) * sizeof(char *)));
    short rc = -1;
    if (storage && argv) {
        int argc = sys_deps_split_command(commandLine, storage, argv, static_cast<int>(len / 2 + 2));
        // A blank line (0) or a failed split (-1) starts nothing and leaves rc at -1.
        if (argc > 0) rc = sys_deps_system_argv(argv);
    }
    free(argv);
    free(storage);
    return rc;
}

short sys_deps_crit_enter(void) { return 0; }

void sys_deps_crit_exit(void) {}
