// The study-transfer protocol: client calls, command lines, stream workers,
// server line helpers, tags and tokens (see hcbx.h).
#include "hcbx.h"

#include "hcerror.h"
#include "hclog.h"
#include "hcmem.h"
#include "hcrbpack.h"
#include "sys_deps.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <ctime>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

thread_local std::string g_bxRefusal;
// Whether g_bxRefusal is a reply of the server (else a note of ours).
thread_local bool g_bxRefusalIsReply = false;

// Why no reply line came: the server closed the connection (or it was
// cut), or it stayed silent for the whole time-out.
const char *bx_noReplyNote(const ClientSocket *socket)
{
    if (socket && socket_peer_quiet(const_cast<ClientSocket *>(socket)) == 1)
        return "the compute server did not answer in time";
    return "the connection to the compute server was lost";
}
std::atomic<int> g_bxTagCounter{0};
std::atomic<int> g_bxLastWasStat{0};

void bx_logf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void bx_logf(const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    hc_BxLog(line);
}

short bx_error(long callId, long sub, const char *text)
{
    hc_LogErrorCode(0, nullptr, -1, callId, sub, text);
    return -1;
}

// Formats one command into an 80-character buffer and sends it.
short bx_command(ClientSocket *socket, char *reply, unsigned size, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
short bx_command(ClientSocket *socket, char *reply, unsigned size, const char *format, ...)
{
    char line[80];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0 || n >= static_cast<int>(sizeof line))
        return bx_error(HCBX_ID_COMMAND, 3, "command too long");
    return client_send_with_response(socket, line, reply, size);
}

// Ends a compression state, dropping what it still gives.
void bx_endState(CompressState **state)
{
    char drop[10240];
    while (state && *state) {
        uint16_t n = sizeof drop;
        if (compress_end(state, drop, &n) != 0 || n == 0)
            break;
    }
    // A state that refuses to end (corrupt input) is freed all the same.
    if (state && *state) {
        uint16_t n = 0;
        (*state)->failed = 1;
        compress_end(state, nullptr, &n);
    }
}

// One line and its CR LF in one write: a line split over two small writes
// would wait for the peer's delayed acknowledgement.
bool bx_writeLine(ClientSocket *socket, const char *text)
{
    std::string line = std::string(text) + "\r\n";
    long len = static_cast<long>(line.size());
    return socket_write(socket, line.data(), len) == len;
}

// The stream stops at every checkpoint for one byte back: small segments
// go out at once instead of waiting for acknowledgements.
void bx_noDelay(ClientSocket *socket)
{
    int on = 1;
    setsockopt(socket->socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool bx_usable(const HCbxConnection *conn) { return conn && conn->connected == 1 && conn->client; }

// Writes a compressed buffer at stream position *pos, stopping at every
// multiple of 32,768 for the receiver's '.'. 0, or -1 (sub code in *sub).
short bx_writeStream(ClientSocket *socket, const char *bytes, long length, unsigned long *pos, int *sub)
{
    long done = 0;
    while (done < length) {
        unsigned long toBoundary = HCBX_CHECKPOINT - (*pos % HCBX_CHECKPOINT);
        long piece = length - done;
        bool checkpoint = false;
        if (static_cast<unsigned long>(piece) >= toBoundary) {
            piece = static_cast<long>(toBoundary);
            checkpoint = true;
        }
        if (socket_write(socket, bytes + done, piece) != piece) {
            *sub = 5;
            return -1;
        }
        done += piece;
        *pos += static_cast<unsigned long>(piece);
        if (checkpoint) {
            int c = 0;
            if (socket_read_char(socket, &c) != 0 || c != '.') {
                *sub = 8;
                return -1;
            }
        }
    }
    return 0;
}

// Packs the study on a thread of its own, ahead of the compression, in
// pieces of whole 1,024-byte blocks (but for the stream's last). At most
// HCBX_SEND_AHEAD bytes wait.
class BxPackReader {
public:
    BxPackReader(HCPackHandle *pack, unsigned long total) : pack_(pack), left_(total), thread_([this] { run(); })
    {
    }
    BxPackReader(const BxPackReader &) = delete;
    BxPackReader &operator=(const BxPackReader &) = delete;
    ~BxPackReader()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // The next piece of the packed stream; false when packing failed.
    bool next(std::string &piece)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || ended_; });
        if (queue_.empty())
            return false;
        piece = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= piece.size();
        lock.unlock();
        changed_.notify_all();
        return true;
    }

private:
    static constexpr unsigned long kPiece = 64 * 1024;

    void run()
    {
        while (left_ > 0) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || queuedBytes_ < HCBX_SEND_AHEAD; });
                if (stop_)
                    return;
            }
            std::string piece(std::min((left_ + 1023) / 1024 * 1024, kPiece), '\0');
            long n = 0;
            if (HCPackTransfer(pack_, piece.data(), static_cast<long>(piece.size()), &n) == 0 || n <= 0)
                break;
            piece.resize(static_cast<size_t>(n));
            left_ -= std::min(left_, static_cast<unsigned long>(n));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                queuedBytes_ += piece.size();
                queue_.push_back(std::move(piece));
            }
            changed_.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    HCPackHandle *pack_;
    unsigned long left_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    size_t queuedBytes_ = 0;
    bool stop_ = false;
    bool ended_ = false;
    std::thread thread_;
};

// Writes the sender's compressed pieces on a thread of its own, in order,
// stopping at each checkpoint for the '.', so that packing and compressing
// go on while a piece is in flight. At most HCBX_SEND_AHEAD bytes wait.
class BxStreamWriter {
public:
    explicit BxStreamWriter(ClientSocket *socket) : socket_(socket), thread_([this] { run(); }) {}
    BxStreamWriter(const BxStreamWriter &) = delete;
    BxStreamWriter &operator=(const BxStreamWriter &) = delete;
    // Stops after the piece in flight; what still waits is dropped.
    ~BxStreamWriter()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Queues a piece (taken over); false once a write or checkpoint failed.
    bool push(std::string &piece)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return sub_ != 0 || queuedBytes_ < HCBX_SEND_AHEAD; });
        if (sub_ != 0)
            return false;
        queuedBytes_ += piece.size();
        queue_.push_back(std::move(piece));
        piece.clear();
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    // Waits until every queued piece is written. 0, or the failure's sub code.
    int finish()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return sub_ != 0 || (queue_.empty() && !busy_); });
        return sub_;
    }

    int failure()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sub_;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_)
                return;
            std::string piece = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            int sub = 0;
            const bool ok = bx_writeStream(socket_, piece.data(), static_cast<long>(piece.size()), &pos_, &sub) == 0;
            lock.lock();
            busy_ = false;
            queuedBytes_ -= piece.size();
            if (!ok) {
                sub_ = sub;
                queue_.clear();
            }
            changed_.notify_all();
            if (!ok)
                return;
        }
    }

    ClientSocket *socket_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    size_t queuedBytes_ = 0;
    bool busy_ = false;
    bool stop_ = false;
    int sub_ = 0;
    unsigned long pos_ = 0;
    std::thread thread_;
};

// The window a received stream's least rate is judged on (HCbxFloor): the
// bytes of the last seconds in buckets of a 64th of them, each piece spread
// over the time since the one before it. Times are of the stream's own
// clock, which stands still while the expansion holds the reading back.
// The window is judged on what arrived: once the pieces that came together
// are all in (nothing more came for a grace, a bucket's width and at least
// a tenth of a second), or a grace after the first of them for a stream
// that never pauses; a burst is never judged on its first piece.
class BxFloorWindow {
public:
    using clock = std::chrono::steady_clock;
    explicit BxFloorWindow(const HCbxFloor *floor)
        : on_(floor && floor->bytesPerSecond > 0 && floor->seconds > 0),
          rate_(on_ ? static_cast<double>(floor->bytesPerSecond) : 0), window_(on_ ? static_cast<double>(floor->seconds) : 1),
          width_(window_ / Slots), begin_(floor && floor->since != clock::time_point{} ? floor->since : clock::now()),
          bytes_(Slots + 2, 0.0)
    {
    }
    // Time that does not count.
    void pause(clock::duration d) { paused_ += d; }
    // n bytes came now.
    void arrived(long n, clock::time_point now)
    {
        if (!on_)
            return;
        const double t = at(now), from = std::max(last_, t - window_);
        last_ = t;
        advance(slot(t));
        if (t - from <= 1e-9) {
            bytes_[ring(slot(t))] += static_cast<double>(n);
        } else {
            for (long long k = slot(from); k <= slot(t); ++k) {
                const double lo = std::max(from, static_cast<double>(k) * width_),
                             hi = std::min(t, static_cast<double>(k + 1) * width_);
                if (hi > lo)
                    bytes_[ring(k)] += static_cast<double>(n) * (hi - lo) / (t - from);
            }
        }
        if (!pending_)
            pendingSince_ = t;
        pending_ = true;
    }
    // Whether arrivals wait to be judged, and how long to wait for more.
    bool pending() const { return pending_; }
    int graceMs() const { return static_cast<int>(1000 * grace()); }
    // Whether the stream has fallen below the floor, judged on the window
    // that ends at the last arrival; quiet: nothing more came for the
    // grace. Without quiet, arrivals are judged a grace after the first.
    bool below(clock::time_point now, bool quiet)
    {
        if (!on_ || !pending_ || (!quiet && at(now) - pendingSince_ < grace()))
            return false;
        pending_ = false;
        if (last_ < window_)
            return false;
        double sum = 0;
        for (long long k = slot(last_ - window_); k <= slot(last_); ++k)
            sum += bytes_[ring(k)];
        return sum < rate_ * window_;
    }
    // Whether nothing has come for the whole window.
    bool stalled(clock::time_point now) const
    {
        if (!on_)
            return false;
        const double t = at(now);
        return t >= window_ && t - last_ >= window_;
    }

private:
    static constexpr long long Slots = 64;
    double grace() const { return std::max(width_, 0.1); }
    double at(clock::time_point now) const
    {
        return std::chrono::duration<double>(now - begin_ - paused_).count();
    }
    long long slot(double t) const { return static_cast<long long>(std::floor(std::max(0.0, t) / width_)); }
    size_t ring(long long k) const { return static_cast<size_t>(k % static_cast<long long>(bytes_.size())); }
    // Clears the buckets that the newest one now reuses.
    void advance(long long newest)
    {
        if (newest <= newest_)
            return;
        const long long from = std::max(newest_ + 1, newest - static_cast<long long>(bytes_.size()) + 1);
        for (long long k = from; k <= newest; ++k)
            bytes_[ring(k)] = 0;
        newest_ = newest;
    }

    bool on_;
    double rate_, window_, width_;
    clock::time_point begin_;
    clock::duration paused_{};
    double last_ = 0;
    long long newest_ = 0;
    std::vector<double> bytes_;
    bool pending_ = false;
    double pendingSince_ = 0;
};

// Reads the stream on a thread of its own and answers every checkpoint with
// '.' as soon as its last byte is in, so that the sender does not wait for
// the expansion. At most HCBX_RECV_AHEAD bytes wait to be expanded. The
// stream's end is known only to the expansion, which stops the reader.
class BxStreamReader {
public:
    BxStreamReader(ClientSocket *socket, const HCbxFloor *floor) : socket_(socket), window_(floor)
    {
        if (pipe2(stop_pipe_, O_CLOEXEC) != 0)
            stop_pipe_[0] = stop_pipe_[1] = -1;
        thread_ = std::thread([this] { run(); });
    }
    BxStreamReader(const BxStreamReader &) = delete;
    BxStreamReader &operator=(const BxStreamReader &) = delete;
    ~BxStreamReader()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (stop_pipe_[1] >= 0) {
            const char wake = 0;
            (void)!write(stop_pipe_[1], &wake, 1);
        }
        thread_.join();
        for (int fd : stop_pipe_)
            if (fd >= 0)
                close(fd);
    }

    // Waits for stream bytes and hands them over in piece. 0, or the sub
    // code of the failure that ended the reading once every byte read
    // before it was taken.
    int take(std::string &piece)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || sub_ != 0; });
        if (queue_.empty())
            return sub_;
        piece = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= piece.size();
        lock.unlock();
        changed_.notify_all();
        return 0;
    }

    // Whether the reading has ended (the peer closed, or a failure).
    bool ended()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sub_ != 0;
    }

    // Bytes read and never taken (after the reader stopped).
    size_t left()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return queuedBytes_;
    }

private:
    // 1 when the socket is readable, 0 when stopped, -1 after the socket
    // time-out or on an error, -3 when the stream fell below the floor.
    int waitReadable(long seconds)
    {
        using clock = std::chrono::steady_clock;
        const auto deadline = clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            if (window_.stalled(clock::now()))
                return -3;
            // What came is judged once the rest of its burst is in.
            if (window_.pending()) {
                const int more = socket_poll_read(socket_, window_.graceMs());
                if (more == 1)
                    return 1;
                if (window_.below(clock::now(), true))
                    return -3;
            }
            // Bytes the session has already decrypted need no wait (unless
            // the reader is stopping).
            if (socket_is_tls(socket_)) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (stop_)
                        return 0;
                }
                if (socket_poll_read(socket_, 0) == 1)
                    return 1;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            pollfd p[2] = {{socket_->socket, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            const int rc = socket_ops()->poll(p, stop_pipe_[0] >= 0 ? 2 : 1,
                                              left.count() > 0 ? static_cast<int>(std::min<long long>(left.count(), 1000)) : 0);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_)
                    return 0;
            }
            if (rc > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
                return 1;
            if (rc < 0 && errno != EINTR)
                return -1;
            if (left.count() <= 0)
                return -1;
        }
    }

    void fail(int sub)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sub_ = sub;
        changed_.notify_all();
    }

    void run()
    {
        const long seconds = socket_read_timeout();
        unsigned long received = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (queuedBytes_ >= HCBX_RECV_AHEAD) {
                    const auto began = std::chrono::steady_clock::now();
                    changed_.wait(lock, [&] { return stop_ || queuedBytes_ < HCBX_RECV_AHEAD; });
                    // The wait was the expansion's, not the sender's.
                    window_.pause(std::chrono::steady_clock::now() - began);
                }
                if (stop_)
                    return;
            }
            const int ready = waitReadable(seconds);
            if (ready == 0)
                return;
            if (ready == -3)
                return fail(9);
            if (ready < 0)
                return fail(5);
            // Up to the next checkpoint: the sender stops there.
            std::string piece(HCBX_CHECKPOINT - received % HCBX_CHECKPOINT, '\0');
            const long n = socket_recv_some(socket_, piece.data(), static_cast<long>(piece.size()));
            if (n == 0)
                return fail(5);
            if (n == -1)
                continue;
            if (n < 0)
                return fail(2);
            piece.resize(static_cast<size_t>(n));
            received += static_cast<unsigned long>(n);
            window_.arrived(n, std::chrono::steady_clock::now());
            if (window_.below(std::chrono::steady_clock::now(), false))
                return fail(9);
            if (received % HCBX_CHECKPOINT == 0) {
                socket_block(socket_, 1);
                const bool acknowledged = socket_write(socket_, ".", 1) == 1;
                socket_block(socket_, 0);
                if (!acknowledged)
                    return fail(2);
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                queuedBytes_ += piece.size();
                queue_.push_back(std::move(piece));
            }
            changed_.notify_all();
        }
    }

    ClientSocket *socket_;
    BxFloorWindow window_;
    int stop_pipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    size_t queuedBytes_ = 0;
    bool stop_ = false;
    int sub_ = 0;
    std::thread thread_;
};

} // namespace

// ---- lines and commands --------------------------------------------------------

long hcbx_read_line(ClientSocket *socket, char *line, unsigned size)
{
    if (!socket || !line || size == 0)
        return -1;
    unsigned kept = 0;
    for (;;) {
        int c = 0;
        if (socket_read_char(socket, &c) != 0) {
            line[kept] = '\0';
            return -1;
        }
        if (c == '\n')
            break;
        if (kept + 1 < size)
            line[kept++] = static_cast<char>(c);
    }
    if (kept > 0 && line[kept - 1] == '\r')
        --kept;
    line[kept] = '\0';
    return static_cast<long>(kept);
}

short client_send_with_response(ClientSocket *socket, const char *line, char *reply, unsigned size)
{
    char own[HCBX_LINE_MAX];
    if (!reply || size == 0) {
        reply = own;
        size = sizeof own;
    }
    reply[0] = '\0';
    if (!socket || !line)
        return -1;
    socket_block(socket, 1);
    if (!bx_writeLine(socket, line)) {
        g_bxRefusal = "the connection to the compute server was lost";
        g_bxRefusalIsReply = false;
        return bx_error(HCBX_ID_COMMAND, 1, "command write error");
    }
    if (hcbx_read_line(socket, reply, size) < 0) {
        g_bxRefusal = bx_noReplyNote(socket);
        g_bxRefusalIsReply = false;
        reply[0] = '\0';
        return bx_error(HCBX_ID_COMMAND, 2, "response read error");
    }
    if (reply[0] == '2' || reply[0] == '3')
        return 0;
    g_bxRefusal = reply;
    g_bxRefusalIsReply = true;
    return -1;
}

const std::string &HCbxLastRefusal() { return g_bxRefusal; }

bool HCbxLastRefusalIsReply() { return !g_bxRefusal.empty() && g_bxRefusalIsReply; }

void HCbxClearRefusal()
{
    g_bxRefusal.clear();
    g_bxRefusalIsReply = false;
}

short send_version_cmd(ClientSocket *s) { return bx_command(s, nullptr, 0, "VERS %ld %ld", 1L, 1L); }
short send_comp_cmd(ClientSocket *s, const char *method)
{
    return bx_command(s, nullptr, 0, "COMP %s", method ? method : "");
}
short send_send_cmd(ClientSocket *s, const char *tag, long count)
{
    return bx_command(s, nullptr, 0, "SEND %s %ld", tag, count);
}
short send_recv_cmd(ClientSocket *s, const char *tag, char *reply, unsigned size)
{
    return bx_command(s, reply, size, "RECV %s", tag);
}
short send_rvfl_cmd(ClientSocket *s, const char *tag, const char *pattern, char *reply, unsigned size)
{
    return bx_command(s, reply, size, "RVFL %s %s", tag, pattern);
}
short send_done_cmd(ClientSocket *s) { return bx_command(s, nullptr, 0, "DONE"); }
short send_oper_cmd(ClientSocket *s, const char *tag, long objectId)
{
    return bx_command(s, nullptr, 0, "OPER %s %ld", tag, objectId);
}
short send_status_cmd(ClientSocket *s, const char *tag, char *reply, unsigned size)
{
    return bx_command(s, reply, size, "STAT %s", tag);
}
short send_purge_cmd(ClientSocket *s, const char *tag) { return bx_command(s, nullptr, 0, "PURG %s", tag); }
short send_abort_cmd(ClientSocket *s, const char *tag) { return bx_command(s, nullptr, 0, "ABRT %s", tag); }

short hcbx_negotiate(ClientSocket *socket, CompressState **state, short direction)
{
    // "hc_lzw" is never asked: the core cannot produce it.
    short method = COMPRESS_COPY;
    if (send_comp_cmd(socket, "hc_arith") == 0)
        method = COMPRESS_HUFFMAN;
    else if (send_comp_cmd(socket, "hc_rle") == 0)
        method = COMPRESS_RLE;
    if (compress_init(state, method, direction) != 0)
        return -1;
    return method;
}

// ---- connections -----------------------------------------------------------------

namespace {

// HCbxConnect, to the given address of host when there is one (the
// connection and any reset of it go there, never to a new answer for the
// name).
short bx_connect(HCbxConnection **out, const char *service, const char *host, const in_addr *address)
{
    if (!out)
        return -1;
    *out = nullptr;
    auto *conn = static_cast<HCbxConnection *>(hcAlloc(static_cast<long>(sizeof(HCbxConnection))));
    if (!conn)
        return -1;
    conn->client = nullptr;
    conn->connected = 0;
    if (!host || !*host ||
        (address ? client_setup_at(&conn->client, service, host, *address)
                 : client_setup(&conn->client, service, host)) != 0) {
        hcFree(conn);
        return -1;
    }
    conn->connected = 1;
    *out = conn;
    return 0;
}

} // namespace

short HCbxConnect(HCbxConnection **out, const char *service, const char *host)
{
    return bx_connect(out, service, host, nullptr);
}

HcTlsPin hcbx_pin_from(const char *certFile, const char *fingerprint)
{
    HcTlsPin pin;
    pin.certFile = certFile ? certFile : "";
    pin.fingerprint = fingerprint ? fingerprint : "";
    return pin;
}

short HCbxOpen(HCbxConnection **out, const char *service, const char *host, const HcTlsPin &pin,
               std::string &reason)
{
    reason.clear();
    if (!out)
        return -1;
    *out = nullptr;
    const std::string where = std::string(host ? host : "") + " port " + (service && *service ? service : "9860");
    // A plain session is for this computer only: elsewhere anyone on the
    // way could read the study and answer in the server's place. The name
    // is resolved once, and the address checked is the one connected to.
    in_addr address{};
    if (!pin.named()) {
        if (!host || !*host || socket_host_address(host, &address) != 0) {
            reason = "no connection to " + where;
            return -1;
        }
        if ((ntohl(address.s_addr) >> 24) != 127) {
            reason = std::string("the compute server at ") + host +
                     " is not on this computer: name its certificate (" HCBX_KEY_SERVER_CERT_FILE " or "
                     HCBX_KEY_SERVER_FINGERPRINT ") for an encrypted session";
            return -1;
        }
    }
    HCbxConnection *conn = nullptr;
    if (bx_connect(&conn, service, host, pin.named() ? nullptr : &address) != 0) {
        reason = "no connection to " + where;
        return -1;
    }
    if (pin.named() && tls_client_start(conn->client, pin, reason) != 0) {
        HCbxCloseConnection(&conn);
        return -1;
    }
    if (pin.named())
        bx_logf("TLS session with %.200s (%s)", where.c_str(), socket_tls_version(conn->client).c_str());
    *out = conn;
    return 0;
}

short HCbxCloseConnection(HCbxConnection **conn)
{
    if (!conn || !*conn)
        return -1;
    HCbxConnection *c = *conn;
    short rc = c->connected == 1 ? 0 : -1;
    if (c->client)
        client_shutdown(&c->client);
    c->connected = 0;
    hcFree(c);
    *conn = nullptr;
    return rc;
}

short HCbxCanConnect(const char *service, const char *host)
{
    HCbxConnection *conn = nullptr;
    short rc = HCbxConnect(&conn, service, host);
    if (rc == 0)
        HCbxCloseConnection(&conn);
    return rc;
}

short HCbxAuthenticate(HCbxConnection *conn, const char *token)
{
    if (!bx_usable(conn) || !token || !*token)
        return -1;
    char line[HCBX_LINE_MAX];
    // The token proved in the first line, bound to the port connected to.
    sockaddr_storage peer{};
    socklen_t peerLen = sizeof peer;
    unsigned port = 0;
    if (getpeername(conn->client->socket, reinterpret_cast<sockaddr *>(&peer), &peerLen) == 0)
        port = peer.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&peer)->sin6_port)
                                          : ntohs(reinterpret_cast<sockaddr_in *>(&peer)->sin_port);
    const std::string nonce = hcbx_make_nonce();
    if (nonce.empty() || port == 0)
        return -1;
    const long long now = static_cast<long long>(time(nullptr));
    const std::string proof = hcbx_proof_line(token, nonce, now, std::to_string(port));
    if (client_send_with_response(conn->client, proof.c_str(), line, sizeof line) == 0)
        return 0;
    // A server of before the one-line proof refuses it as a command before
    // the login; it is asked for a nonce of its own then.
    if (strncmp(line, "530 ", 4) != 0 && strncmp(line, "500 ", 4) != 0)
        return -1;
    if (client_send_with_response(conn->client, "AUTH", line, sizeof line) != 0 || strncmp(line, "334 ", 4) != 0)
        return -1;
    std::string answer = hcbx_token_answer(token, line + 4);
    return client_send_with_response(conn->client, answer.c_str(), line, sizeof line);
}

short HCbxLogin(HCbxConnection *conn, const char *tokenFile, std::string &reason)
{
    reason.clear();
    HCbxClearRefusal();
    if (!bx_usable(conn)) {
        reason = "no connection to the compute server";
        return -1;
    }
    if (tokenFile && *tokenFile) {
        std::string token;
        if (hcbx_read_token(tokenFile, token) != 0) {
            reason = std::string("the token file ") + tokenFile +
                     " cannot be read (missing, empty, or readable by others than its owner)";
            return -1;
        }
        if (HCbxAuthenticate(conn, token.c_str()) != 0) {
            reason = HCbxLastRefusal().empty() ? "the token was refused" : HCbxLastRefusal();
            return -1;
        }
    }
    if (send_version_cmd(conn->client) != 0) {
        reason = HCbxLastRefusal().empty() ? "the compute server refused the version" : HCbxLastRefusal();
        return -1;
    }
    return 0;
}

short HCbxTestServer(const char *service, const char *host, const char *tokenFile, std::string &reason,
                     const HcTlsPin *pin)
{
    HCbxConnection *conn = nullptr;
    if (HCbxOpen(&conn, service, host, pin ? *pin : HcTlsPin(), reason) != 0)
        return -1;
    short rc = HCbxLogin(conn, tokenFile, reason);
    HCbxCloseConnection(&conn);
    return rc;
}

// ---- the stream workers -------------------------------------------------------

short _sendPackedDir(ClientSocket **socket, CompressState **state, const char *tag, const char *dir,
                     const char *pattern, int resetOnQuit, HCbxCallback cb, int *connected)
{
    HCPackHandle *pack = nullptr;
    auto fail = [&](int sub, const char *text, const char *logLine) -> short {
        if (logLine)
            hc_BxLog(logLine);
        if (pack)
            HCPackClose(pack);
        bx_endState(state);
        return bx_error(HCBX_ID_SEND, sub, text);
    };
    auto reset = [&] {
        if (resetOnQuit && client_reset(socket) != 0 && connected)
            *connected = 0;
    };
    if (!socket || !*socket || !state || !*state)
        return -1;
    if (HCPackSetup(&pack, dir, tag, pattern, 0) != 0) {
        pack = nullptr;
        return fail(1, "pack setup", nullptr);
    }
    unsigned long total = 0;
    if (HCPackageByteCount(pack, &total, nullptr) != 0)
        return fail(2, "pack byte count", nullptr);
    hc_BxLog("Sending Study");
    socket_block(*socket, 1);
    bx_noDelay(*socket);
    char out[2048];
    unsigned long sent = 0;
    // Compressed buffers are gathered into pieces for the writer; the bytes
    // on the wire and their checkpoints are the same.
    std::string pending;
    pending.reserve(HCBX_SEND_GATHER + sizeof out);
    auto packer = std::make_unique<BxPackReader>(pack, total);
    auto writer = std::make_unique<BxStreamWriter>(*socket);
    auto writeFailure = [&](int sub) -> short {
        packer.reset();
        writer.reset();
        if (sub == 8)
            return fail(8, "xfer checkpoint failure", nullptr);
        reset();
        return fail(5, "_send write error", "Socket write failure");
    };
    // Any other failure stops the writer before the socket is touched again.
    auto stopped = [&](int sub, const char *text, const char *logLine) -> short {
        packer.reset();
        writer.reset();
        return fail(sub, text, logLine);
    };
    // The packed stream is compressed in blocks of 1,024 bytes.
    std::string packed;
    size_t packedAt = 0;
    while (sent < total) {
        if (packedAt == packed.size()) {
            if (!packer->next(packed))
                return stopped(3, "pack xfer == 0", nullptr);
            packedAt = 0;
        }
        const long n = static_cast<long>(std::min<size_t>(1024, packed.size() - packedAt));
        // Compress, then drain what the output room could not take.
        const char *in = packed.data() + packedAt;
        packedAt += static_cast<size_t>(n);
        uint32_t inLength = static_cast<uint32_t>(n);
        for (;;) {
            uint16_t len = sizeof out;
            if (compress_buffer(*state, in, inLength, out, &len) != 0)
                return stopped(6, "compression failure", nullptr);
            pending.append(out, len);
            if (pending.size() >= HCBX_SEND_GATHER && !writer->push(pending))
                return writeFailure(writer->failure());
            in = nullptr;
            inLength = 0;
            if (len < sizeof out)
                break;
        }
        sent += static_cast<unsigned long>(n);
        if (cb && cb(n, static_cast<long>(total), tag) != 0) {
            packer.reset();
            writer.reset();
            reset();
            return fail(7, "caller quit", "Caller says to quit during send");
        }
    }
    for (;;) {
        uint16_t len = sizeof out;
        if (!*state)
            break;
        if (compress_end(state, out, &len) != 0)
            return stopped(6, "compression failure", nullptr);
        if (len == 0)
            break;
        pending.append(out, len);
    }
    if (!pending.empty() && !writer->push(pending))
        return writeFailure(writer->failure());
    if (int sub = writer->finish(); sub != 0)
        return writeFailure(sub);
    packer.reset();
    writer.reset();
    hc_BxLog("Study sent successfully");
    HCPackClose(pack);
    return 0;
}

short _recvPackedDir(ClientSocket **socket, CompressState **state, const char *tag, const char *dir,
                     int resetOnQuit, long count, HCbxCallback cb, int *connected, HCbxFloor *floor,
                     HCUnpackAdmit admit, void *admitUser)
{
    HCPackHandle *pack = nullptr;
    auto endState = [&] { bx_endState(state); };
    auto fail = [&](int sub, const char *text, const char *logLine) -> short {
        // Nothing of a failed stream is put in place.
        if (pack)
            HCPackDiscard(pack);
        if (logLine)
            hc_BxLog(logLine);
        endState();
        return bx_error(HCBX_ID_RECV, sub, text);
    };
    if (!socket || !*socket || !state || !*state || count < 0)
        return -1;
    if (HCUnpackSetup(&pack, dir, tag, 0) != 0) {
        pack = nullptr;
        return fail(1, "pack setup", nullptr);
    }
    HCUnpackSetAdmit(pack, admit, admitUser);
    hc_BxLog("Receiving Study");
    socket_block(*socket, 0);
    bx_noDelay(*socket);
    auto reader = std::make_unique<BxStreamReader>(*socket, floor);
    // Any failure stops the reader before the socket is touched again.
    auto stopped = [&](int sub, const char *text, const char *logLine) -> short {
        reader.reset();
        return fail(sub, text, logLine);
    };
    std::string piece;
    char out[10240];
    unsigned long unpacked = 0;
    const unsigned long limit = static_cast<unsigned long>(count);
    while (unpacked < limit) {
        if (const int sub = reader->take(piece); sub == 5)
            return stopped(5, "_recv read socket closed", "Socket read closed");
        else if (sub == 9) {
            floor->cut = true;
            return stopped(9, "_recv too slow", "Stream below its least rate");
        }
        else if (sub != 0)
            return stopped(2, "_recv read err", "Socket read failure");
        const char *in = piece.data();
        const long r = static_cast<long>(piece.size());
        // Expanded in slices of 1,024 bytes, each drained before the next.
        for (long off = 0; off < r; off += 1024) {
            uint32_t slice = static_cast<uint32_t>(std::min<long>(1024, r - off));
            uint16_t len = sizeof out;
            // A stream expands to the announced count exactly: more is
            // never unpacked, so the count bounds what lands on disk.
            if (compress_buffer(*state, in + off, slice, out, &len) != 0 || unpacked + len > limit ||
                (len > 0 && HCUnpackTransfer(pack, out, len) != 0))
                return stopped(3, "_recv pack err", "HCUnpackTransfer failed");
            unpacked += len;
            for (;;) {
                len = sizeof out;
                if (compress_buffer(*state, nullptr, 0, out, &len) != 0 || unpacked + len > limit)
                    return stopped(4, "_recv pack err", "HCUnpackTransfer failure(2)");
                if (len == 0)
                    break;
                if (HCUnpackTransfer(pack, out, len) != 0)
                    return stopped(4, "_recv pack err", "HCUnpackTransfer failure(2)");
                unpacked += len;
            }
        }
        if (cb && cb(r, count, tag) != 0) {
            reader.reset();
            if (resetOnQuit && client_reset(socket) != 0 && connected)
                *connected = 0;
            return fail(7, "caller quit", "Caller says to quit during receive");
        }
    }
    // Whatever the sender added behind the study within a second is
    // dropped; a sender that has closed its side can add nothing more, so
    // the wait ends there.
    for (int waited = 0; waited < 1000 && !reader->ended(); waited += 10)
        sys_deps_sleep(10);
    const bool readAhead = reader->left() > 0;
    reader.reset();
    char cruft[1024];
    if (readAhead || socket_read_buf(*socket, cruft, sizeof cruft, 0) > 0)
        hc_BxLog("Read cruft at end of _recvPackedDir()");
    endState();
    // A stream that stopped before its end mark puts nothing in place.
    if (HCPackClose(pack) != 0) {
        pack = nullptr;
        return fail(6, "_recv incomplete study", "Study incomplete");
    }
    hc_BxLog("Study received successfully");
    return 0;
}

// ---- client calls ------------------------------------------------------------------

// The tag the server gave a study: the last word of its 354 reply to SEND
// when that is one; else the name sent.
static std::string bx_issuedTag(const char *reply, const char *name)
{
    const char *last = strrchr(reply, ' ');
    if (last && hcbx_tag_is_issued(last + 1))
        return last + 1;
    return name;
}

static short bx_sendStudy(HCbxConnection *conn, const char *dir, const char *pattern, const char *tag,
                          HCbxCallback cb, int retried, std::string *issued = nullptr)
{
    if (!bx_usable(conn) || !dir || !tag)
        return -1;
    CompressState *state = nullptr;
    if (hcbx_negotiate(conn->client, &state, COMPRESS_DIR_COMPRESS) < 0)
        return -1;
    HCPackHandle *pack = nullptr;
    unsigned long count = 0, files = 0;
    if (HCPackSetup(&pack, dir, tag, pattern, 0) != 0) {
        hc_BxLog("HCPackSetup failed");
        pack = nullptr;
    } else if (HCPackageByteCount(pack, &count, &files) != 0) {
        hc_BxLog("HCPackPackageByteCount failed");
    }
    if (pack && HCPackageClose(pack, 1) != 0)
        hc_BxLog("HCPackageClose failed");
    char sendReply[HCBX_LINE_MAX] = "";
    if (bx_command(conn->client, sendReply, sizeof sendReply, "SEND %s %ld", tag, static_cast<long>(count)) != 0) {
        bx_endState(&state);
        return -1;
    }
    if (issued)
        *issued = bx_issuedTag(sendReply, tag);
    short rc = _sendPackedDir(&conn->client, &state, tag, dir, pattern, 1, cb, &conn->connected);
    if (rc == 0) {
        char line[HCBX_LINE_MAX];
        if (hcbx_read_line(conn->client, line, sizeof line) < 0 || (line[0] != '2' && line[0] != '3'))
            return -1;
        return 0;
    }
    if (!conn->client) {
        conn->connected = 0;
        return rc;
    }
    if (retried)
        return rc;
    if (client_reset(&conn->client) != 0) {
        conn->connected = 0;
        return rc;
    }
    return bx_sendStudy(conn, dir, pattern, tag, cb, 1, issued);
}

short HCbxSendStudy(HCbxConnection *conn, const char *dir, const char *tag, HCbxCallback cb)
{
    return bx_sendStudy(conn, dir, "*.*", tag, cb, 0);
}

short HCbxSendStudyAs(HCbxConnection *conn, const char *dir, const char *tag, HCbxCallback cb,
                      std::string &issued)
{
    issued = tag ? tag : "";
    return bx_sendStudy(conn, dir, "*.*", tag, cb, 0, &issued);
}

short HCbxSendExplicitStudy(HCbxConnection *conn, const char *dir, const char *pattern, const char *tag,
                            HCbxCallback cb)
{
    return bx_sendStudy(conn, dir, pattern ? pattern : "*.*", tag, cb, 0);
}

static short bx_recvStudy(HCbxConnection *conn, const char *dir, const char *pattern, const char *tag,
                          bool explicitFiles, HCbxCallback cb)
{
    if (!bx_usable(conn) || !dir || !tag)
        return -1;
    CompressState *state = nullptr;
    if (hcbx_negotiate(conn->client, &state, COMPRESS_DIR_EXPAND) < 0)
        return -1;
    char line[HCBX_LINE_MAX];
    short sent = explicitFiles ? send_rvfl_cmd(conn->client, tag, pattern, line, sizeof line)
                               : send_recv_cmd(conn->client, tag, line, sizeof line);
    long code = 0, count = -1;
    char word[64] = "";
    if (sent != 0 || sscanf(line, "%ld %63s %ld", &code, word, &count) != 3 || count < 0) {
        bx_endState(&state);
        return -1;
    }
    short rc = _recvPackedDir(&conn->client, &state, tag, dir, 1, count, cb, &conn->connected);
    if (!conn->client) {
        conn->connected = 0;
        return -1;
    }
    if (send_done_cmd(conn->client) != 0)
        return -1;
    return rc;
}

short HCbxRecvStudy(HCbxConnection *conn, const char *dir, const char *tag, HCbxCallback cb)
{
    return bx_recvStudy(conn, dir, "*.*", tag, false, cb);
}

short HCbxRecvExplicitStudy(HCbxConnection *conn, const char *dir, const char *pattern, const char *tag,
                            HCbxCallback cb)
{
    return bx_recvStudy(conn, dir, pattern ? pattern : "*.*", tag, true, cb);
}

short HCbxExecuteSent(HCbxConnection *conn, const char *tag, long objectId)
{
    return bx_usable(conn) && tag ? send_oper_cmd(conn->client, tag, objectId) : -1;
}

short HCbxPurgeSent(HCbxConnection *conn, const char *tag)
{
    return bx_usable(conn) && tag ? send_purge_cmd(conn->client, tag) : -1;
}

short HCbxAbortSent(HCbxConnection *conn, const char *tag)
{
    return bx_usable(conn) && tag ? send_abort_cmd(conn->client, tag) : -1;
}

static const char *bx_skipWord(const char *p)
{
    while (*p && *p != ' ' && *p != '\t')
        ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

short HCbxStatusSent(HCbxConnection *conn, const char *tag, char *out, unsigned outSize)
{
    if (!out)
        return -1;
    if (outSize > 0)
        out[0] = '\0';
    if (outSize < 12 || !bx_usable(conn) || !tag)
        return -1;
    char line[256];
    short rc = send_status_cmd(conn->client, tag, line, sizeof line);
    if (line[0] == '\0')
        return -1;
    long code = 0;
    if (sscanf(line, "%ld", &code) != 1)
        return -1;
    const char *rest = bx_skipWord(line);
    long first = 0, percent = 0, rows = 0;
    if (rc == 0 && code == 250 && sscanf(rest, "%ld %ld %ld", &first, &percent, &rows) == 3) {
        const char *text = bx_skipWord(bx_skipWord(bx_skipWord(rest)));
        snprintf(out, outSize, "%02ld%% %02ld %.*s", percent, rows, static_cast<int>(outSize - 12), text);
        return 0;
    }
    snprintf(out, outSize, "%s", rest);
    return rc;
}

static short bx_extern(HCbxConnection *conn, const char *dir, const char *tag, const char *direction)
{
    if (!conn || !conn->client || !tag)
        return -1;
    char port[16];
    snprintf(port, sizeof port, "%d", static_cast<int>(sys_deps_ntohs(conn->client->port)));
    char cwd[SYS_DEPS_MAX_PATH];
    if (!dir || !*dir) {
        if (sys_deps_dir_Cwd(cwd, sizeof cwd) != 0)
            return -1;
        dir = cwd;
    }
    // One argument each: blanks in the path or a host beginning with '-'
    // stay what they are.
    const char *argv[] = {"hcxfer", conn->client->host, port, dir, tag, direction, nullptr};
    return sys_deps_system_argv(argv) == 0 ? 0 : -1;
}

short HCbxExternSendStudy(HCbxConnection *conn, const char *dir, const char *tag)
{
    return bx_extern(conn, dir, tag, "0");
}

short HCbxExternRecvStudy(HCbxConnection *conn, const char *dir, const char *tag)
{
    return bx_extern(conn, dir, tag, "1");
}

// ---- server side ------------------------------------------------------------------

int parse_cmd(const char *line)
{
    static const char *const names[] = {"VERS", "COMP", "SEND", "OPER", "STAT", "RECV", "RVFL", "ABRT", "PURG"};
    if (!line)
        return HCBX_UNKNOWN;
    int cmd = HCBX_UNKNOWN;
    for (int i = 0; i < 9; ++i)
        if (strncmp(line, names[i], 4) == 0) {
            cmd = i;
            break;
        }
    const std::string shown = hcbx_log_text(line);
    if (cmd == HCBX_STAT) {
        if (!g_bxLastWasStat.exchange(1))
            bx_logf("Received command: %.60s", shown.c_str());
    } else {
        g_bxLastWasStat.store(0);
        if (cmd == HCBX_UNKNOWN)
            bx_logf("Received Unknown command: %.60s", shown.c_str());
        else
            bx_logf("Received command: %.60s", shown.c_str());
    }
    return cmd;
}

short reply(ClientSocket *socket, const char *text)
{
    bx_logf("Replying with %.60s", hcbx_log_text(text ? text : "").c_str());
    return reply_unlogged(socket, text);
}

short reply_unlogged(ClientSocket *socket, const char *text)
{
    if (!socket || !text)
        return -1;
    socket_block(socket, 1);
    if (!bx_writeLine(socket, text))
        return bx_error(HCBX_ID_REPLY, 1, "reply write error");
    return 0;
}

int hcbx_read_line_until(ClientSocket *socket, std::string &pending, std::string &line, size_t most,
                         std::chrono::steady_clock::time_point deadline)
{
    line.clear();
    if (!socket)
        return 0;
    for (;;) {
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            size_t length = end;
            if (length > 0 && pending[length - 1] == '\r')
                --length;
            if (length > most)
                return -1;
            line.assign(pending, 0, length);
            pending.erase(0, end + 1);
            return 1;
        }
        // No line end yet: only a CR right after the most a line holds may
        // still be followed by one.
        if (pending.size() > most + 1 || (pending.size() == most + 1 && pending.back() != '\r'))
            return -1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return 0;
        const int ready = socket_poll_read(socket, static_cast<int>(std::min<long long>(left, 1000000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return 0;
        if (ready == 0)
            continue;
        // What has arrived, at most what the line may still take and its end.
        char block[4096];
        const size_t room = std::min(sizeof block, most + 2 - pending.size());
        const long n = socket_recv_some(socket, block, static_cast<long>(room));
        if (n == -1)
            continue;
        if (n <= 0)
            return 0;
        pending.append(block, static_cast<size_t>(n));
    }
}

// ---- tags and tokens ----------------------------------------------------------------

void hcbx_make_tag(char *out, unsigned size, long objectId)
{
    if (!out || size == 0)
        return;
    snprintf(out, size, "%d-%d-%d", static_cast<int>(objectId), static_cast<int>(getpid()),
             g_bxTagCounter.fetch_add(1));
}

int hcbx_tag_is_valid(const char *tag)
{
    if (!tag)
        return 0;
    if (hcbx_tag_is_issued(tag))
        return 1;
    int parts = 0;
    const char *p = tag;
    for (;;) {
        int digits = 0;
        while (isdigit(static_cast<unsigned char>(*p))) {
            ++p;
            if (++digits > 10)
                return 0;
        }
        if (digits == 0)
            return 0;
        ++parts;
        if (*p == '\0')
            return parts == 3 ? 1 : 0;
        if (*p != '-' || parts == 3)
            return 0;
        ++p;
    }
}

int hcbx_tag_is_issued(const char *tag)
{
    if (!tag)
        return 0;
    size_t n = 0;
    for (; tag[n]; ++n)
        if (n >= 32 || !((tag[n] >= '0' && tag[n] <= '9') || (tag[n] >= 'a' && tag[n] <= 'f')))
            return 0;
    return n == 32 ? 1 : 0;
}

std::string hcbx_log_text(const char *text)
{
    std::string out;
    if (!text)
        return out;
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    for (const char *p = text; *p;) {
        const char *run = p;
        while (hex(*p))
            ++p;
        if (p - run >= 32)
            out.append(run, 6).append("...");
        else
            out.append(run, static_cast<size_t>(p - run));
        if (*p)
            out += *p++;
    }
    return out;
}

std::string hcbx_cut_name(const std::string &name)
{
    if (name.size() <= HCBX_NAME_SHOWN)
        return name;
    return name.substr(0, HCBX_NAME_SHOWN) + "...";
}

static std::string bx_hex(const unsigned char *bytes, unsigned length)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 15]);
    }
    return out;
}

short hcbx_read_token(const char *path, std::string &token)
{
    token.clear();
    if (!path || !*path)
        return -1;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0 || st.st_uid != geteuid())
        return -1;
    if (st.st_size <= 0 || st.st_size > HCBX_TOKEN_MAX)
        return -1;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    token = os.str();
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' ' ||
                              token.back() == '\t'))
        token.pop_back();
    return token.empty() ? -1 : 0;
}

std::string hcbx_token_answer(const std::string &token, const std::string &text)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), token.data(), static_cast<int>(token.size()),
         reinterpret_cast<const unsigned char *>(text.data()), text.size(), mac, &len);
    return bx_hex(mac, len);
}

std::string hcbx_make_issued_tag()
{
    unsigned char raw[16];
    size_t got = 0;
    while (got < sizeof raw) {
        ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::string();
        got += static_cast<size_t>(n);
    }
    return bx_hex(raw, sizeof raw);
}

std::string hcbx_proof_mac(const std::string &token, const std::string &nonce, long long seconds,
                           const std::string &identity)
{
    return hcbx_token_answer(token, "AUTH " + nonce + " " + std::to_string(seconds) + " " + identity);
}

std::string hcbx_proof_line(const std::string &token, const std::string &nonce, long long seconds,
                            const std::string &identity)
{
    return "AUTH " + nonce + " " + std::to_string(seconds) + " " + hcbx_proof_mac(token, nonce, seconds, identity);
}

bool hcbx_parse_proof_line(const std::string &line, std::string &nonce, long long &seconds, std::string &proof)
{
    auto hex = [](const std::string &text, size_t least, size_t most) {
        if (text.size() < least || text.size() > most)
            return false;
        for (char c : text)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        return true;
    };
    if (line.rfind("AUTH ", 0) != 0)
        return false;
    const size_t a = 5, b = line.find(' ', a);
    if (b == std::string::npos)
        return false;
    const size_t c = line.find(' ', b + 1);
    if (c == std::string::npos)
        return false;
    const std::string time = line.substr(b + 1, c - b - 1);
    if (time.empty() || time.size() > 18 || time.find_first_not_of("0123456789") != std::string::npos)
        return false;
    nonce = line.substr(a, b - a);
    proof = line.substr(c + 1);
    seconds = std::stoll(time);
    return hex(nonce, 32, 64) && hex(proof, 64, 64);
}

std::string hcbx_make_nonce()
{
    unsigned char raw[HCBX_NONCE_BYTES];
    if (RAND_bytes(raw, sizeof raw) != 1)
        return std::string();
    return bx_hex(raw, sizeof raw);
}
