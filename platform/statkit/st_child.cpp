// The readers of outside files in a process of their own: the reader
// program (st_reader) opens the file with the libraries and streams what it
// reads over a pipe; the kit's input here reads that stream. A crash, a
// runaway or a limit reached in the reader becomes "damaged file" for the
// program, which the reader's libraries can no longer take down.
//
// The stream, each record a type byte and its bytes (sizes 4 bytes, this
// machine's order):
//   'H' records(8) weight(4, -1: none) count(4) then per variable: name,
//       kind(4), labelled(1), level(4), codes count(4) then per code:
//       label, code(8)
//   'B' begin done;   'R' a row: per variable 0 | 1 number(8) | 2 text
//   'Z' the end;      'E' text: a failure and its reason
// (texts: size(4) and bytes).
#include "st_impl.h"
#include "statkit.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

#if defined(__SANITIZE_ADDRESS__)
#define ST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ST_ADDRESS_SANITIZER 1
#endif
#endif

namespace st {

namespace {

// The limits of a reader's process: processor time and address space.
std::atomic<long> g_readerSeconds{120};
std::atomic<long long> g_readerBytes{4LL << 30};

const char *const DAMAGED = "The file is damaged or not supported (its reader stopped)";

// --- the reader's side -----------------------------------------------

struct writer {
    FILE *out;
    bool ok = true;
    void bytes(const void *p, size_t n) { ok = ok && fwrite(p, 1, n, out) == n; }
    void u8(unsigned char v) { bytes(&v, 1); }
    void u32(uint32_t v) { bytes(&v, 4); }
    void f64(double v) { bytes(&v, 8); }
    void i64(int64_t v) { bytes(&v, 8); }
    void text(const std::string &t)
    {
        u32(static_cast<uint32_t>(t.size()));
        bytes(t.data(), t.size());
    }
};

// --- the program's side ----------------------------------------------

// Where the reader program lies: STATKIT_READER, else beside the module
// that holds the kit (the program, or its library), else in the native
// tree's bin folder beside a Winelib tree.
std::string reader_path()
{
    if (const char *named = getenv("STATKIT_READER"))
        return named;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&reader_path), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    std::string dir = info.dli_fname;
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    for (const std::string &candidate : {dir + "/st_reader", dir + "/../../bin/st_reader"})
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    return std::string();
}

class child_input : public input {
public:
    child_input(int format, std::string program) : format_(format), program_(std::move(program)) {}
    ~child_input() override { end(); }

    int open(const std::string &path) override
    {
        int pipefd[2];
        if (pipe2(pipefd, O_CLOEXEC) != 0)
            return fail("The file cannot be read: no pipe for its reader");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string format = std::to_string(format_), bytes = std::to_string(g_readerBytes.load());
        char *argv[] = {const_cast<char *>(program_.c_str()), const_cast<char *>(format.c_str()),
                        const_cast<char *>(path.c_str()), const_cast<char *>(bytes.c_str()), nullptr};
        const int rc = posix_spawn(&pid_, program_.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipefd[1]);
        if (rc != 0) {
            close(pipefd[0]);
            pid_ = -1;
            return fail("The file cannot be read: its reader cannot be started");
        }
        // Its processor time, at once; its address space it limits itself
        // (a reader built with the address sanitizer, which reserves its
        // shadow, cannot), as it is told.
        const rlim_t seconds = static_cast<rlim_t>(g_readerSeconds.load());
        struct rlimit cpu{seconds, seconds};
        prlimit(pid_, RLIMIT_CPU, &cpu, nullptr);
        in_ = fdopen(pipefd[0], "rb");
        if (in_ == nullptr) {
            close(pipefd[0]);
            return fail(DAMAGED);
        }
        int type = fgetc(in_);
        if (type == 'E')
            return fail_told();
        int64_t count = 0;
        int32_t weighting = -1;
        uint32_t n = 0;
        if (type != 'H' || !get(&count, 8) || !get(&weighting, 4) || !get(&n, 4))
            return fail(DAMAGED);
        records = count;
        for (uint32_t i = 0; i < n; ++i) {
            var v;
            int32_t kind = 0, measure = 0;
            unsigned char labelled = 0;
            uint32_t codes = 0;
            if (!text(v.name) || !get(&kind, 4) || !get(&labelled, 1) || !get(&measure, 4) || !get(&codes, 4))
                return fail(DAMAGED);
            v.kind = kind;
            v.labelled = labelled != 0;
            v.measure = measure;
            for (uint32_t k = 0; k < codes; ++k) {
                std::string label;
                double code = 0;
                if (!text(label) || !get(&code, 8))
                    return fail(DAMAGED);
                v.codes.emplace(label, code);
            }
            vars.push_back(std::move(v));
        }
        weight = weighting >= 0 && static_cast<uint32_t>(weighting) < n ? weighting : -1;
        return 0;
    }

    int begin() override
    {
        const int type = in_ ? fgetc(in_) : EOF;
        if (type == 'E')
            return fail_told();
        return type == 'B' ? 0 : fail(DAMAGED);
    }

    int read() override
    {
        const int type = in_ ? fgetc(in_) : EOF;
        if (type == 'Z') {
            end();
            return 1;
        }
        if (type == 'E')
            return fail_told();
        if (type != 'R')
            return fail(DAMAGED);
        cells_.assign(vars.size(), cell());
        texts_.assign(vars.size(), std::string());
        for (size_t i = 0; i < vars.size(); ++i) {
            unsigned char has = 0;
            if (!get(&has, 1))
                return fail(DAMAGED);
            if (has == 1) {
                cells_[i].has = true;
                if (!get(&cells_[i].num, 8))
                    return fail(DAMAGED);
            } else if (has == 2) {
                cells_[i].has = true;
                if (!text(texts_[i]))
                    return fail(DAMAGED);
                cells_[i].text = texts_[i].c_str();
            } else if (has != 0) {
                return fail(DAMAGED);
            }
        }
        row = cells_.data();
        return 0;
    }

private:
    bool get(void *p, size_t n) { return in_ && fread(p, 1, n, in_) == n; }
    bool text(std::string &t)
    {
        uint32_t n = 0;
        if (!get(&n, 4) || n > (64u << 20))
            return false;
        t.assign(n, '\0');
        return n == 0 || get(t.data(), n);
    }
    int fail(const char *why)
    {
        error = why;
        end();
        return -1;
    }
    int fail_told()
    {
        std::string why;
        if (!text(why) || why.empty())
            why = DAMAGED;
        error = why;
        end();
        return -1;
    }
    // Ends the reader's process (it may still be reading) and waits for it.
    void end()
    {
        if (in_) {
            fclose(in_);
            in_ = nullptr;
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
    }

    int format_;
    std::string program_;
    pid_t pid_ = -1;
    FILE *in_ = nullptr;
    std::vector<cell> cells_;
    std::vector<std::string> texts_;
};

} // namespace

std::unique_ptr<input> make_child_input(int format)
{
    const std::string program = reader_path();
    if (program.empty())
        return nullptr;
    return std::make_unique<child_input>(format, program);
}

} // namespace st

void st_reader_limits(long seconds, long long bytes)
{
    if (seconds > 0)
        st::g_readerSeconds = seconds;
    if (bytes > 0)
        st::g_readerBytes = bytes;
}

int st_reader_main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    // No core dump, no file written, and the address space it was given.
    struct rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &none);
#ifndef ST_ADDRESS_SANITIZER
    const rlim_t bytes = static_cast<rlim_t>(strtoll(argv[3], nullptr, 10));
    struct rlimit space{bytes, bytes};
    if (bytes > 0)
        setrlimit(RLIMIT_AS, &space);
#endif
    st::writer w{stdout};
    const int format = atoi(argv[1]);
    std::unique_ptr<st::input> in = st::make_local_input(format);
    auto failed = [&](const std::string &why) {
        w.u8('E');
        w.text(why.empty() ? "The file cannot be read" : why);
        fflush(stdout);
        return 1;
    };
    if (!in)
        return failed("The format cannot be read");
    if (in->open(argv[2]) != 0)
        return failed(in->error);
    w.u8('H');
    w.i64(in->records);
    w.u32(static_cast<uint32_t>(in->weight));
    w.u32(static_cast<uint32_t>(in->vars.size()));
    for (const st::var &v : in->vars) {
        w.text(v.name);
        w.u32(static_cast<uint32_t>(v.kind));
        w.u8(v.labelled ? 1 : 0);
        w.u32(static_cast<uint32_t>(v.measure));
        w.u32(static_cast<uint32_t>(v.codes.size()));
        for (const auto &[label, code] : v.codes) {
            w.text(label);
            w.f64(code);
        }
    }
    if (in->begin() != 0)
        return failed(in->error);
    w.u8('B');
    for (;;) {
        const int rc = in->read();
        if (rc == 1)
            break;
        if (rc != 0)
            return failed(in->error);
        w.u8('R');
        for (size_t i = 0; i < in->vars.size(); ++i) {
            const st::cell &c = in->row[i];
            if (!c.has) {
                w.u8(0);
            } else if (in->vars[i].kind == ST_ITYPE_STRING) {
                w.u8(2);
                w.text(c.text ? c.text : "");
            } else {
                w.u8(1);
                w.f64(c.num);
            }
        }
        if (!w.ok)
            return 1;
    }
    w.u8('Z');
    return fflush(stdout) == 0 && w.ok ? 0 : 1;
}
