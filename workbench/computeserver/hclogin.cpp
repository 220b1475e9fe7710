// The login side of the compute server (see hclogin.h).
#include "hclogin.h"

#include "hcbx.h"
#include "hclog.h"
#include "hcserver.h"
#include "hc_tls.h"
#include "sys_deps.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <iterator>
#include <random>
#include <system_error>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using LoginClock = std::chrono::steady_clock;

// The log lines a connection that has not logged in may hold back.
constexpr size_t HCLOGIN_HELD_LINES = 64;
// How often a connection that has not logged in looks whether its place
// went to another login.
constexpr int HCLOGIN_SLICE_MS = 100;
// Refused TLS clients told once their first bytes have come: at most this
// many at once (others are told at once), each within the time.
constexpr size_t HCLOGIN_TLS_REFUSALS = 16;
constexpr int HCLOGIN_TLS_REFUSAL_MS = 2000;

// The reason of a refusal without what varies ("; try again in ...").
std::string login_reasonOf(const std::string &refusal) { return refusal.substr(0, refusal.find(';')); }

// A line about the client of the calling thread (which names it).
void login_log(const std::string &text) { hc_BxLog(hcbx_log_text(text.c_str()).c_str()); }

// The wait before the connection's next proof: none before its first
// failure, then half a second doubling with each failure.
std::chrono::milliseconds login_delay(const HCLoginState &state)
{
    if (state.failures <= 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(500L << std::min(state.failures - 1, 5));
}

// Lines of a connection that has not logged in: written while its source's
// share allows, else held back until it logs in.
struct LoginGateOf {
    HCLogLimiter *record;
    HCLoginState *state;
};

} // namespace

void hclogin_drain(ClientSocket *socket, int ms)
{
    if (!socket || socket->socket < 0)
        return;
    ::shutdown(socket->socket, SHUT_WR);
    const auto until = LoginClock::now() + std::chrono::milliseconds(ms);
    char sink[4096];
    for (long drained = 0; drained < HCLOGIN_DRAIN_BYTES;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - LoginClock::now()).count();
        if (left <= 0)
            return;
        pollfd p{socket->socket, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        const ssize_t n = recv(socket->socket, sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return;
        drained += n > 0 ? n : 0;
    }
}

HCLogPeerScope::HCLogPeerScope(const std::string &peer) { hc_LogSetPeer(peer.c_str()); }
HCLogPeerScope::~HCLogPeerScope() { hc_LogSetPeer(nullptr); }

HCLoginDesk::HCLoginDesk(const Settings &settings, const std::atomic<bool> &stopping)
    : settings_(settings), stopping_(stopping), admission_(settings.limits),
      chanceState_(std::random_device{}()), serverBudget_{HCSERVER_SERVER_FAILURES, LoginClock::now()},
      toldLeftOut_(LoginClock::now())
{
}

HCLoginDesk::~HCLoginDesk() { stop(); }

int HCLoginDesk::acceptorGate(void *user, const char *, const char *)
{
    auto *self = static_cast<HCLoginDesk *>(user);
    const std::string source = acceptingFrom_.empty() ? "the listener" : acceptingFrom_;
    if (self->preLoginLog_.allow(source, LoginClock::now()))
        return 1;
    self->preLoginLog_.leftOut(source, 1, LoginClock::now());
    return 0;
}

int HCLoginDesk::connectionGate(void *user, const char *key, const char *line)
{
    auto *gate = static_cast<LoginGateOf *>(user);
    HCLoginState &c = *gate->state;
    if (c.heldLines.empty() && c.heldOver == 0 && gate->record->allow(c.address, LoginClock::now()))
        return 1;
    if (c.heldLines.size() < HCLOGIN_HELD_LINES)
        c.heldLines.emplace_back(key, line);
    else
        ++c.heldOver;
    return 0;
}

// The connection has logged in: its lines go straight to the logs, those
// held back first.
void HCLoginDesk::openGate(HCLoginState &c)
{
    hc_LogSetGate(nullptr, nullptr);
    for (const auto &held : c.heldLines)
        hc_LogAppend(held.first.c_str(), held.second.c_str());
    if (c.heldOver > 0)
        login_log("left out " + std::to_string(c.heldOver) + " lines of this connection before its login");
    c.heldLines.clear();
    c.heldOver = 0;
}

void HCLoginDesk::enterAcceptor() { hc_LogSetGate(&HCLoginDesk::acceptorGate, this); }
void HCLoginDesk::leaveAcceptor() { hc_LogSetGate(nullptr, nullptr); }

void HCLoginDesk::tellLeftOut(bool final)
{
    std::lock_guard<std::mutex> hold(tellLock_);
    const auto now = LoginClock::now();
    if (!final && now - toldLeftOut_ < std::chrono::seconds(1))
        return;
    toldLeftOut_ = now;
    for (const std::string &line : preLoginLog_.due(now, final))
        hc_BxLog(line.c_str());
}

void HCLoginDesk::refill(FailureBudget &budget, double most, long refillMs, HCAdmitClock::time_point now)
{
    double ms = std::chrono::duration<double, std::milli>(now - budget.at).count();
    budget.left = std::min(most, budget.left + ms / static_cast<double>(refillMs));
    budget.at = now;
}

// Takes one wrong proof's answer from the address's budget and the server's;
// false (nothing taken) when either is spent. Under the lock.
bool HCLoginDesk::takeFailure(const std::string &address)
{
    const auto now = LoginClock::now();
    refill(serverBudget_, HCSERVER_SERVER_FAILURES, HCSERVER_SERVER_REFILL_MS, now);
    // Addresses whose budget has filled up again are forgotten.
    if (addressBudgets_.size() > 256)
        for (auto it = addressBudgets_.begin(); it != addressBudgets_.end();) {
            refill(it->second, HCSERVER_ADDRESS_FAILURES, HCSERVER_ADDRESS_REFILL_MS, now);
            it = it->second.left >= HCSERVER_ADDRESS_FAILURES ? addressBudgets_.erase(it) : std::next(it);
        }
    auto it = addressBudgets_.find(address);
    if (it == addressBudgets_.end()) {
        // Too many addresses failing at once: the server's budget alone.
        if (addressBudgets_.size() >= 4096) {
            if (serverBudget_.left < 1)
                return false;
            serverBudget_.left -= 1;
            return true;
        }
        it = addressBudgets_.emplace(address, FailureBudget{HCSERVER_ADDRESS_FAILURES, now}).first;
    }
    FailureBudget &mine = it->second;
    refill(mine, HCSERVER_ADDRESS_FAILURES, HCSERVER_ADDRESS_REFILL_MS, now);
    if (mine.left < 1 || serverBudget_.left < 1)
        return false;
    mine.left -= 1;
    serverBudget_.left -= 1;
    return true;
}

// Joins the refusal threads that have ended. Under the lock.
void HCLoginDesk::reap()
{
    for (auto it = refusals_.begin(); it != refusals_.end();) {
        if ((*it)->done.load()) {
            (*it)->thread.join();
            it = refusals_.erase(it);
        } else {
            ++it;
        }
    }
}

void HCLoginDesk::stop()
{
    std::list<std::unique_ptr<Refusal>> refusals;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto &r : refusals_)
            if (!r->done.load() && r->socket)
                ::shutdown(r->socket->socket, SHUT_RDWR);
        refusals.swap(refusals_);
    }
    for (auto &r : refusals)
        r->thread.join();
}

std::string hclogin_source(const std::string &address)
{
    in6_addr six{};
    if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &six) != 1 ||
        IN6_IS_ADDR_LOOPBACK(&six))
        return address;
    // One network's prefix: its first 64 bits, the rest zero.
    memset(six.s6_addr + 8, 0, 8);
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(AF_INET6, &six, text, sizeof text);
    return std::string(text) + "/64";
}

bool HCLoginDesk::admit(ClientSocket *&socket, const std::string &peerAddress, const std::string &peer,
                        HCLoginState &state)
{
    // The source whose share the connection takes.
    const std::string address = hclogin_source(peerAddress);
    acceptingFrom_ = address;
    struct Accepting {
        ~Accepting() { acceptingFrom_.clear(); }
    } accepting;
    std::lock_guard<std::mutex> hold(lock_);
    const bool login = !settings_.token.empty();
    const long id = ++lastId_;
    std::string refusal;
    HCAdmission::Decision admitted;
    const auto now = LoginClock::now();
    long wait = 0;
    if (served_ >= settings_.maxConnections)
        refusal = "too many connections";
    // Each TLS connection costs a handshake: a source has a budget of them.
    else if (settings_.tls && (wait = takeHandshake(address)) > 0)
        refusal = "too many TLS handshakes from this address; try again in " + std::to_string(wait) + " seconds";
    else if (login && !(admitted = admission_.admit(id, address, now, static_cast<unsigned>(rand_r(&chanceState_)),
                                                    // A TLS client whose handshake has come is in it.
                                                    settings_.tls && socket_poll_read(socket, 0) == 1
                                                        ? HCAdmitStage::Handshake
                                                        : HCAdmitStage::Waiting))
                           .admitted)
        refusal = admitted.refusal;
    if (!refusal.empty()) {
        preLoginLog_.refused(address, login_reasonOf(refusal), login && admission_.recent(address, now), now);
        HCLogPeerScope scope(peer);
        login_log("refused: " + refusal);
        // Told before any handshake, in plain words (a TLS client reads
        // them as the server's answer); then cut. A TLS client is told once
        // its first bytes have come, so that it reads the words as an
        // answer, on a thread of its own while few are told so.
        std::string line = "421 " + refusal + "\r\n";
        reap();
        if (settings_.tls && refusals_.size() < HCLOGIN_TLS_REFUSALS) {
            auto r = std::make_unique<Refusal>();
            r->socket = socket;
            r->line = line;
            Refusal *raw = r.get();
            try {
                r->thread = std::thread([this, raw] {
                    pollfd p{raw->socket->socket, POLLIN, 0};
                    if (poll(&p, 1, HCLOGIN_TLS_REFUSAL_MS) == 1) {
                        send(raw->socket->socket, raw->line.data(), raw->line.size(), MSG_NOSIGNAL);
                        hclogin_drain(raw->socket, HCLOGIN_DRAIN_MS);
                    }
                    {
                        std::lock_guard<std::mutex> hold(lock_);
                        server_client_shutdown(&raw->socket);
                    }
                    raw->done.store(true);
                });
                refusals_.push_back(std::move(r));
                socket = nullptr;
                return false;
            } catch (const std::system_error &) {
            }
        }
        send(socket->socket, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        server_client_shutdown(&socket);
        return false;
    }
    if (admitted.displaced) {
        auto it = waiting_.find(admitted.displaced);
        if (it != waiting_.end()) {
            // That login gives way: its thread tells it why and ends; one
            // whose session cannot carry a line yet is cut.
            HCLoginState &c = *it->second;
            c.displacedWhy = admitted.why;
            c.displaced.store(true);
            if (c.socket && !c.sessionBegun)
                ::shutdown(c.socket->socket, SHUT_RDWR);
            preLoginLog_.refused(c.address, "cut for another login", false, now);
            waiting_.erase(it);
        }
    }
    state.socket = socket;
    state.peer = peer;
    state.address = address;
    state.id = id;
    state.loggedIn = !login;
    state.sessionBegun = !settings_.tls;
    if (login)
        waiting_[id] = &state;
    else
        ++served_;
    return true;
}

// Takes one TLS handshake from the source's budget; the seconds until
// one is there again when it is spent (0: taken). Under the lock.
long HCLoginDesk::takeHandshake(const std::string &address)
{
    const auto now = LoginClock::now();
    if (handshakeBudgets_.size() >= 4096)
        for (auto it = handshakeBudgets_.begin(); it != handshakeBudgets_.end();) {
            refill(it->second, HCLOGIN_HANDSHAKES, HCLOGIN_HANDSHAKE_REFILL_MS, now);
            it = it->second.left >= HCLOGIN_HANDSHAKES ? handshakeBudgets_.erase(it) : std::next(it);
        }
    // Sources beyond the most followed share one budget.
    const std::string key = handshakeBudgets_.size() >= 4096 && !handshakeBudgets_.count(address) ? "" : address;
    auto it = handshakeBudgets_.try_emplace(key, FailureBudget{HCLOGIN_HANDSHAKES, now}).first;
    refill(it->second, HCLOGIN_HANDSHAKES, HCLOGIN_HANDSHAKE_REFILL_MS, now);
    if (it->second.left >= 1) {
        it->second.left -= 1;
        return 0;
    }
    const double ms = (1 - it->second.left) * HCLOGIN_HANDSHAKE_REFILL_MS;
    return std::max(1L, static_cast<long>(ms / 1000 + 0.999));
}

void HCLoginDesk::beginThread(HCLoginState &state)
{
    if (settings_.token.empty())
        return;
    // The gate lives as long as the thread's lines may reach it: until
    // ended() or the login opens it.
    thread_local LoginGateOf gate;
    gate = LoginGateOf{&preLoginLog_, &state};
    hc_LogSetGate(&HCLoginDesk::connectionGate, &gate);
}

void HCLoginDesk::ended(HCLoginState &state)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        waiting_.erase(state.id);
        if (state.loggedIn)
            --served_;
        admission_.end(state.id, false, LoginClock::now());
    }
    if (!state.heldLines.empty() || state.heldOver > 0)
        preLoginLog_.leftOut(state.address, static_cast<long>(state.heldLines.size()) + state.heldOver,
                             LoginClock::now());
    hc_LogSetGate(nullptr, nullptr);
}

// Sleeps up to the time, less when the server stops.
void HCLoginDesk::pause(std::chrono::milliseconds time, const HCLoginState *state)
{
    auto until = LoginClock::now() + time;
    while (!stopping_.load() && LoginClock::now() < until && !(state && state->displaced.load()))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// A logged-in connection leaves the count of those logging in, unless its
// place went to a newer login or the logged-in ones are too many.
bool HCLoginDesk::noteLogin(HCLoginState &state, const char *&refusal)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (state.displaced) {
        refusal = nullptr;
        return false;
    }
    waiting_.erase(state.id);
    // A handshake that led to a login is given back: a holder's logins do
    // not spend its address's budget, a flood's handshakes do.
    if (settings_.tls) {
        auto it = handshakeBudgets_.find(state.address);
        if (it != handshakeBudgets_.end())
            it->second.left = std::min<double>(HCLOGIN_HANDSHAKES, it->second.left + 1);
    }
    // It proved the token: no failure, and its source is known.
    admission_.end(state.id, true, LoginClock::now());
    if (served_ >= settings_.maxConnections) {
        refusal = "421 too many connections";
        return false;
    }
    state.loggedIn = true;
    ++served_;
    return true;
}

// A wrong proof or a misbehaviour before the login, charged to the
// connection's source.
void HCLoginDesk::charge(HCLoginState &state)
{
    std::lock_guard<std::mutex> hold(lock_);
    admission_.fail(state.id, LoginClock::now());
}

void HCLoginDesk::stageOf(HCLoginState &state, HCAdmitStage stage)
{
    std::lock_guard<std::mutex> hold(lock_);
    admission_.stage(state.id, stage, LoginClock::now());
}

// A line before the login (see hcbx_read_line_until): 1 a line, 0 the
// connection ends (told why), -1 the line was too long (told so).
int HCLoginDesk::preLoginLine(HCLoginState &state, std::string &line, HCAdmitClock::time_point deadline)
{
    // Read in slices, so that a place given to another login is seen.
    int got = 0;
    for (;;) {
        const auto slice = std::min(deadline, LoginClock::now() + std::chrono::milliseconds(HCLOGIN_SLICE_MS));
        got = hcbx_read_line_until(state.socket, state.pending, line, HCSERVER_PRELOGIN_LINE_MAX, slice);
        // Back well before the slice ended: the peer closed or failed (the
        // wait is counted in whole milliseconds).
        if (got != 0 || state.displaced.load() || LoginClock::now() + std::chrono::milliseconds(2) < slice ||
            LoginClock::now() >= deadline)
            break;
    }
    if (state.displaced.load())
        return 0;
    if (got < 0) {
        login_log("a line too long before the login: closed");
        reply(state.socket, "500 the line is too long");
        charge(state);
    } else if (got == 0 && LoginClock::now() >= deadline) {
        login_log("login not finished in time");
        charge(state);
    }
    return got;
}

// AUTH: one proof of the token within the login's deadline. A wrong one
// slows this connection only; Ended closes it.
HCLoginDesk::Login HCLoginDesk::authenticate(HCLoginState &state, HCAdmitClock::time_point deadline)
{
    ClientSocket *socket = state.socket;
    auto delay = login_delay(state);
    if (delay.count() > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - LoginClock::now());
        login_log("login waits " + std::to_string(delay.count()) + " ms after failures");
        if (left < delay) {
            login_log("login not finished in time");
            return Login::Ended;
        }
        pause(delay, &state);
        if (state.displaced.load())
            return Login::Ended;
    }
    std::string nonce = hcbx_make_nonce();
    if (nonce.empty()) {
        reply(socket, "454 no nonce");
        return Login::Ended;
    }
    if (reply(socket, ("334 " + nonce).c_str()) != 0)
        return Login::Ended;
    std::string line;
    if (preLoginLine(state, line, deadline) != 1)
        return Login::Ended;
    std::string want = hcbx_token_answer(settings_.token, nonce);
    if (line.size() == want.size() && CRYPTO_memcmp(line.data(), want.data(), want.size()) == 0)
        return admitProved(state);
    return answerWrongProof(state, deadline, "535 authentication failed");
}

// The token was proved: the connection logs in, unless its place went to
// another or the logged-in ones are too many.
HCLoginDesk::Login HCLoginDesk::admitProved(HCLoginState &state)
{
    ClientSocket *socket = state.socket;
    // One line at a time: what the client sent before the answer would be
    // lost to the lines and streams read after the login.
    if (!state.pending.empty()) {
        login_log("login refused: lines sent before the answer");
        reply(socket, "501 nothing may follow the proof before its answer");
        charge(state);
        return Login::Ended;
    }
    const char *refusal = nullptr;
    if (!noteLogin(state, refusal)) {
        if (refusal) {
            login_log("login refused: too many connections");
            preLoginLog_.refused(state.address, refusal + 4, true, LoginClock::now());
            reply(socket, refusal);
            hclogin_drain(socket, HCLOGIN_DRAIN_MS);
        }
        return Login::Ended;
    }
    preLoginLog_.proved(state.address, LoginClock::now());
    openGate(state);
    login_log("login accepted");
    return reply(socket, "235 authenticated") == 0 ? Login::Accepted : Login::Ended;
}

// A wrong proof: charged, and answered when the budgets allow it.
HCLoginDesk::Login HCLoginDesk::answerWrongProof(HCLoginState &state, HCAdmitClock::time_point deadline,
                                                 const char *answer)
{
    ++state.failures;
    charge(state);
    login_log("login failed");
    // The answer waits until the budgets allow it: reconnecting gets a
    // guesser no more answers than waiting does.
    for (bool told = false;;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            state.held = !takeFailure(state.address);
            if (!state.held)
                break;
            if (state.displaced) {
                state.held = false;
                return Login::Ended;
            }
        }
        if (!told) {
            login_log("wrong proofs beyond the budget: the answer waits");
            told = true;
        }
        if (stopping_.load() || LoginClock::now() >= deadline) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                state.held = false;
            }
            login_log("login not finished in time");
            return Login::Ended;
        }
        pause(std::chrono::milliseconds(50));
    }
    if (reply(state.socket, answer) != 0)
        return Login::Ended;
    if (state.failures >= HCSERVER_LOGIN_TRIES) {
        login_log("login failed too often: closed");
        return Login::Ended;
    }
    return Login::Failed;
}

// Takes a nonce of a one-line proof: empty when it is new (it is then
// remembered for the window), else why it is refused. Under the lock.
std::string HCLoginDesk::takeNonce(const std::string &nonce, HCAdmitClock::time_point now)
{
    while (!noncesByTime_.empty() && noncesByTime_.begin()->first <= now) {
        nonces_.erase(noncesByTime_.begin()->second);
        noncesByTime_.erase(noncesByTime_.begin());
    }
    if (nonces_.count(nonce))
        return "535 this proof was given before";
    if (nonces_.size() >= HCLOGIN_NONCES_MOST)
        return "421 too many logins; try again";
    nonces_.insert(nonce);
    // Remembered while a time within the window may still come with it.
    noncesByTime_.emplace(now + std::chrono::seconds(2 * HCBX_PROOF_WINDOW + 1), nonce);
    return std::string();
}

// The token proved in the connection's first line, without waiting for
// anything of the server's.
HCLoginDesk::Login HCLoginDesk::proveInOneLine(HCLoginState &state, const std::string &line,
                                               HCAdmitClock::time_point deadline)
{
    std::string nonce, proof;
    long long seconds = 0;
    if (!hcbx_parse_proof_line(line, nonce, seconds, proof)) {
        login_log("login refused: a proof of the wrong form");
        return answerWrongProof(state, deadline, "501 a proof of the wrong form");
    }
    const std::string want = hcbx_proof_mac(settings_.token, nonce, seconds, settings_.identity);
    if (proof.size() != want.size() || CRYPTO_memcmp(proof.data(), want.data(), want.size()) != 0)
        return answerWrongProof(state, deadline, "535 authentication failed");
    // The token is proved; the time and the nonce tell whether it is now.
    const long long now = static_cast<long long>(time(nullptr));
    const long long off = seconds - now;
    if (off > HCBX_PROOF_WINDOW || off < -HCBX_PROOF_WINDOW) {
        const std::string why = "535 the client's clock is " + std::to_string(off < 0 ? -off : off) + " seconds " +
                                (off < 0 ? "behind" : "ahead of") + " the server's (at most " +
                                std::to_string(HCBX_PROOF_WINDOW) + " allowed)";
        login_log("login refused: " + why.substr(4));
        reply(state.socket, why.c_str());
        return Login::Ended;
    }
    std::string refusal;
    {
        std::lock_guard<std::mutex> hold(lock_);
        refusal = takeNonce(nonce, LoginClock::now());
    }
    if (!refusal.empty()) {
        login_log("login refused: " + refusal.substr(4));
        if (refusal[0] == '5')
            return answerWrongProof(state, deadline, refusal.c_str());
        reply(state.socket, refusal.c_str());
        return Login::Ended;
    }
    return admitProved(state);
}

// Begins the connection's encrypted session within the login's time; false
// when it did not come about (the connection is then to be closed).
bool HCLoginDesk::beginSession(HCLoginState &state, HCAdmitClock::time_point deadline)
{
    ClientSocket *socket = state.socket;
    // Waiting for the handshake's first bytes is no handshake yet: that place
    // gives way to other sources' logins.
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - LoginClock::now()).count();
        const int ready =
            left > 0 ? socket_poll_read(socket, static_cast<int>(std::min<long long>(left, 1000000))) : 0;
        if (ready > 0)
            break;
        if (ready < 0 && errno == EINTR)
            continue;
        if (left > 0 && ready == 0)
            continue;
        if (LoginClock::now() >= deadline) {
            login_log("login not finished in time");
            charge(state);
        }
        return false;
    }
    // A client that closes before it sends anything has not failed.
    char first = 0;
    if (recv(socket->socket, &first, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
        return false;
    if (!settings_.token.empty())
        stageOf(state, HCAdmitStage::Handshake);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - LoginClock::now());
    std::string why;
    const short rc = tls_server_accept(settings_.tls, socket, static_cast<long>(left.count()), why);
    if (rc == HC_TLS_NOT_TLS) {
        // Said in plain words the client can read; nothing of its own line
        // is taken.
        login_log("refused: a plain client");
        preLoginLog_.refused(state.address, "TLS only", false, LoginClock::now());
        static const char refusal[] = "421 TLS only\r\n";
        socket_write(socket, refusal, static_cast<long>(sizeof refusal - 1));
        charge(state);
        return false;
    }
    if (rc != 0) {
        login_log("no TLS session: " + why);
        charge(state);
        return false;
    }
    if (!settings_.token.empty())
        stageOf(state, HCAdmitStage::Waiting);
    {
        std::lock_guard<std::mutex> hold(lock_);
        state.sessionBegun = true;
    }
    login_log("TLS session begun (" + socket_tls_version(socket) + ")");
    return true;
}

// A login whose place went to another is told why before the close.
void HCLoginDesk::tellDisplaced(HCLoginState &state)
{
    if (!state.displaced.load() || !state.socket)
        return;
    std::string why;
    bool canTell = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        why = state.displacedWhy;
        canTell = state.sessionBegun;
    }
    login_log("login cut: " + why);
    if (canTell && reply(state.socket, ("421 " + why).c_str()) == 0)
        hclogin_drain(state.socket, HCLOGIN_DRAIN_MS);
}

bool HCLoginDesk::login(HCLoginState &state)
{
    if (runLogin(state))
        return true;
    // Its socket is about to close: no other login may reach it any more.
    std::lock_guard<std::mutex> hold(lock_);
    waiting_.erase(state.id);
    return false;
}

bool HCLoginDesk::runLogin(HCLoginState &state)
{
    // With a token the whole login has one time limit.
    const auto deadline = LoginClock::now() + std::chrono::seconds(settings_.loginSeconds);
    if (settings_.tls && !beginSession(state, deadline))
        return false;
    if (settings_.token.empty())
        return true;
    int refusedLines = 0;
    std::string line;
    while (!stopping_.load()) {
        if (preLoginLine(state, line, deadline) != 1)
            break;
        if (line == "AUTH" || line.rfind("AUTH ", 0) == 0) {
            stageOf(state, HCAdmitStage::Proving);
            const Login login = line == "AUTH" ? authenticate(state, deadline) : proveInOneLine(state, line, deadline);
            if (login == Login::Ended)
                break;
            if (login == Login::Accepted)
                return true;
            continue;
        }
        // Logged once: a peer that has not logged in cannot fill the log,
        // and after a few lines it is cut.
        const char *refusal = "530 authenticate first";
        if ((++refusedLines == 1 ? reply(state.socket, refusal) : reply_unlogged(state.socket, refusal)) != 0)
            break;
        if (refusedLines >= HCSERVER_PRELOGIN_LINES) {
            login_log("too many lines before the login: closed");
            charge(state);
            break;
        }
    }
    tellDisplaced(state);
    return false;
}
