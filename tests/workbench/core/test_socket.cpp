// TCP endpoints over the loopback address: connecting and accepting, reads
// with time-outs, partial and whole transfers, a peer that goes away, and
// the resolution of services and hosts. Only 127.0.0.1 and ephemeral ports
// are used; host-name failures are injected so that no name server is asked.

#include "core_test_env.h"
#include "hc_socket.h"
#include "hc_tls.h"
#include "../../support/tls_pair.h"
#include "hcerror.h"
#include "profile.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <string>
#include <future>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A port that was free a moment ago: bound on 127.0.0.1 with port 0 and
// released.
std::string ephemeral_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    // With port 0 the kernel picks the number during bind; getsockname writes it back into `at`,
    // whose sin_port would otherwise still be 0.
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length), 0);
    close(fd);
    return std::to_string(ntohs(at.sin_port));
}

// Filled by keep_connection during server_check. The connection then belongs to the test, which
// has to close it with server_client_shutdown or hand it to the fixture's `server`.
struct Accepted {
    ClientSocket *connection = nullptr;
    std::string peer;
};

// The callback given to server_check, with an Accepted as its user pointer. Its 7 comes back as
// the result of server_check, which tells an accepted connection from 0 (nobody came) and -1
// (failure).
short keep_connection(ClientSocket *connection, const char *peer, void *user)
{
    auto *a = static_cast<Accepted *>(user);
    a->connection = connection;
    a->peer = peer;
    return 7;
}

// Gives the same bytes for the same n, so that both ends can be compared. The first term alone
// would repeat every 256 bytes; i / 977 shifts it, so a lost 256-byte block is still noticed. Byte
// 2 is 262 & 0xFF = 6, and byte 977 is 244 where the first term alone gives 243.
std::vector<char> pattern(size_t n)
{
    std::vector<char> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return b;
}

// Reads until `want` bytes arrived or a read gives nothing more.
std::vector<char> read_all(ClientSocket *s, size_t want, long chunk = 1000)
{
    std::vector<char> got;
    std::vector<char> buffer(static_cast<size_t>(chunk));
    while (got.size() < want) {
        // Each read asks for a full chunk, not for what is still missing, so the result can be
        // longer than `want` if the peer sent more. A time-out or a close ends the loop and the
        // caller gets what came so far.
        const long n = socket_read_buf(s, buffer.data(), chunk, 1);
        if (n <= 0)
            break;
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    }
    return got;
}

// A few bytes each way: a buffer read whole, one byte read alone.
void expect_exchange(ClientSocket *client, ClientSocket *server)
{
    EXPECT_EQ(socket_write(client, "hello", 5), 5);
    // Zeroed, so that the five bytes read are followed by a terminator for the string comparison.
    char buffer[16] = {};
    EXPECT_EQ(socket_read_buf(server, buffer, sizeof buffer, 1), 5);
    EXPECT_STREQ(buffer, "hello");
    // A byte above 0x7F shows that socket_read_char gives 0 to 255: sign extension would turn 0xE9
    // into -23, and -1 is the value `c` starts with.
    EXPECT_EQ(socket_write(server, "\xE9", 1), 1);
    int c = -1;
    EXPECT_EQ(socket_read_char(client, &c), 0);
    EXPECT_EQ(c, 0xE9);
}

// Holds both ends of one connection and its listener. A pointer that is not null still has to be
// closed by TearDown; the shutdown calls take the pointer's address and clear it, so a test may
// close an end early and leave nothing behind.
class SocketTest : public CoreTestEnv {
protected:
    ListenSocket *listener = nullptr;
    ClientSocket *client = nullptr;
    ClientSocket *server = nullptr;
    std::string port;

    void SetUp() override
    {
        CoreTestEnv::SetUp();
        // A time-out of one second keeps the tests with silent peers short; it is also the 1 in
        // the logged "select(...)" lines.
        ASSERT_EQ(profile_WriteString("Halcyra", "SocketTimeout", "1"), 0);
        log_to("BXLog", "bx.log");
        log_to("Log File", "error.log");
        // Starts with a clear error record, so that the tests expecting code 0 do not see what an
        // earlier test left.
        hc_ResetError();
    }
    void TearDown() override
    {
        // Comes first: the tables installed by the tests are locals of test bodies that have
        // ended, and the shutdowns below are to use the real system calls.
        socket_set_ops(nullptr);
        if (server)
            server_client_shutdown(&server);
        if (client)
            client_shutdown(&client);
        if (listener)
            server_shutdown(&listener);
        CoreTestEnv::TearDown();
    }
    // A client connected to a listener on 127.0.0.1, and the accepted end.
    void connect_pair()
    {
        port = ephemeral_port();
        ASSERT_EQ(server_setup(&listener, port.c_str()), 0);
        // One thread can do both sides, because the kernel completes the connection in the
        // listener's queue before anyone accepts it. The listener must exist first, or the connect
        // is refused.
        ASSERT_EQ(client_setup(&client, port.c_str(), "127.0.0.1"), 0);
        Accepted a;
        ASSERT_EQ(server_check(listener, 5, keep_connection, &a), 7);
        ASSERT_NE(a.connection, nullptr);
        EXPECT_EQ(a.peer, "127.0.0.1");
        server = a.connection;
    }
    std::string bx() const { return slurp("bx.log"); }
};

// ---------------------------------------------------------------------------
// Connecting and accepting

TEST_F(SocketTest, ClientAndAcceptedConnectionExchangeBytes)
{
    connect_pair();
    // The record keeps the port in network byte order, hence htons on the expected number.
    EXPECT_EQ(client->port, htons(static_cast<uint16_t>(std::stoi(port))));
    EXPECT_STREQ(client->host, "127.0.0.1");
    expect_exchange(client, server);
    EXPECT_NE(bx().find("Listening for connection"), std::string::npos);
    EXPECT_NE(bx().find("Got some data"), std::string::npos);
    ASSERT_EQ(server_shutdown(&listener), 0);
    EXPECT_EQ(listener, nullptr);
    EXPECT_NE(bx().find("Shutting down the connection"), std::string::npos);
    // The pointer is null after the first shutdown, and a second one answers -1.
    EXPECT_EQ(server_shutdown(&listener), -1);
}

TEST_F(SocketTest, ServerBindsToTheLoopbackAddressByDefault)
{
    port = ephemeral_port();
    ASSERT_EQ(server_setup(&listener, port.c_str()), 0);
    sockaddr_in at = {};
    socklen_t length = sizeof at;
    ASSERT_EQ(getsockname(listener->socket, reinterpret_cast<sockaddr *>(&at), &length), 0);
    EXPECT_EQ(at.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(at.sin_port), std::stoi(port));
}

TEST_F(SocketTest, ServerSetupFailuresAreLoggedAndLeaveNoListener)
{
    port = ephemeral_port();
    ASSERT_EQ(server_setup(&listener, port.c_str()), 0);
    // Not null to begin with, so that the nullptr expected below can only have been written by the
    // failing call.
    ListenSocket *second = reinterpret_cast<ListenSocket *>(0x1);
    EXPECT_EQ(server_setup(&second, port.c_str()), -1);  // the port is taken
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(bx().find("bind() failure"), std::string::npos);
    EXPECT_NE(slurp("error.log").find("(4C02:2)"), std::string::npos);

    // The address is read from the profile at each setup, so the change affects the next listener.
    // That one also gets a fresh port, which leaves the address as the only cause of failure.
    ASSERT_EQ(profile_WriteString("Halcyra", HC_KEY_SERVER_ADDRESS, "not an address"), 0);
    EXPECT_EQ(server_setup(&second, ephemeral_port().c_str()), -1);
    EXPECT_EQ(second, nullptr);
    int16_t callId = 0, code = 0;
    hc_GetErrCode(&callId, &code);
    EXPECT_EQ(code, 0);  // the error record is never set here
}

TEST_F(SocketTest, ServerCheckWithoutAConnectionGivesZero)
{
    port = ephemeral_port();
    ASSERT_EQ(server_setup(&listener, port.c_str()), 0);
    Accepted a;
    // With no client waiting the callback is not run, so `a` keeps its null connection.
    EXPECT_EQ(server_check(listener, 0, keep_connection, &a), 0);
    EXPECT_EQ(a.connection, nullptr);
    EXPECT_EQ(server_check(nullptr, 0, keep_connection, &a), -1);
}

TEST_F(SocketTest, ConnectToAPortWithoutListenerFailsAndFreesTheRecord)
{
    port = ephemeral_port();
    EXPECT_EQ(client_setup(&client, port.c_str(), "127.0.0.1"), -1);
    EXPECT_EQ(client, nullptr);
    EXPECT_NE(bx().find("connect() failure"), std::string::npos);
    EXPECT_NE(slurp("error.log").find("(4C04:2)"), std::string::npos);
    int16_t callId = 0, code = 0;
    hc_GetErrCode(&callId, &code);
    EXPECT_EQ(code, 0);
}

TEST_F(SocketTest, ResetConnectsAgainToTheSameHostAndPort)
{
    connect_pair();
    const uint16_t portBefore = client->port;
    // The old accepted end stays in `server` for TearDown. The new connection waits in the
    // listener's queue and needs its own server_check below.
    ASSERT_EQ(client_reset(&client), 0);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->port, portBefore);
    Accepted a;
    ASSERT_EQ(server_check(listener, 5, keep_connection, &a), 7);
    EXPECT_EQ(socket_write(client, "again", 5), 5);
    char buffer[8] = {};
    EXPECT_EQ(socket_read_buf(a.connection, buffer, sizeof buffer, 1), 5);
    EXPECT_STREQ(buffer, "again");
    server_client_shutdown(&a.connection);
    EXPECT_EQ(a.connection, nullptr);

    // With the listener gone the reconnect fails and the record goes.
    server_shutdown(&listener);
    // The same call as above, now refused because nothing listens on the port any more. It must
    // also clear the caller's pointer, or TearDown would close a record that is gone.
    EXPECT_EQ(client_reset(&client), -1);
    EXPECT_EQ(client, nullptr);
}

// ---------------------------------------------------------------------------
// Reads, time-outs and transfers

TEST_F(SocketTest, ReadsOnASilentPeerTimeOut)
{
    connect_pair();
    const auto start = std::chrono::steady_clock::now();
    int c = -1;
    EXPECT_EQ(socket_read_char(client, &c), -1);
    // The time-out is one second; 900 ms leaves some room for the timer while still proving that
    // the call waited.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    char buffer[8];
    // A buffer read that times out gives 0, where the single-byte read gives -1. A closed peer
    // also gives 0, so the result alone does not tell the two apart.
    EXPECT_EQ(socket_read_buf(client, buffer, sizeof buffer, 1), 0);
    EXPECT_EQ(socket_wait_read(client, 0), 0);
    // Without waiting: nothing there, -1, and nothing logged.
    const std::string before = bx();
    EXPECT_EQ(socket_read_buf(client, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(bx(), before);
}

TEST_F(SocketTest, WaitsOnAClosedSocketFailAtOnce)
{
    connect_pair();
    ASSERT_EQ(socket_close(client), 0);
    // A real wait of 600 seconds would hang the test, so the closed socket has to be noticed
    // before waiting.
    EXPECT_EQ(socket_wait_read(client, 600), -1);
    int c = -1;
    EXPECT_EQ(socket_read_char(client, &c), -1);
    // The first number in the log line is the descriptor plus one, so the 0 shows that
    // socket_close left -1 in the record.
    EXPECT_NE(bx().find("select(0,,,,600) returned error [" + std::to_string(EBADF) + "]"), std::string::npos);
}

TEST_F(SocketTest, PartialReadsAddUpToWhatWasSent)
{
    connect_pair();
    const std::vector<char> data = pattern(15);
    EXPECT_EQ(socket_write(server, data.data(), 10), 10);
    // The rest is sent only after the first read has returned, so that read
    // can see no more than the first ten bytes however the threads are run.
    std::promise<void> first_read_done;
    std::thread later([&, done = first_read_done.get_future()]() mutable {
        done.wait();
        socket_write(server, data.data() + 10, 5);
    });
    char buffer[100];
    // TCP may deliver fewer bytes than were sent at once, so any count from 1 to 10 is accepted.
    // If 10 arrive, read_all below is asked for the remaining 5.
    const long first = socket_read_buf(client, buffer, sizeof buffer, 1);
    first_read_done.set_value();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 10);
    std::vector<char> got(buffer, buffer + first);
    const std::vector<char> rest = read_all(client, 15 - got.size());
    // The thread uses `data` and `server`, so it must have ended before the test does.
    later.join();
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, data);
}

TEST_F(SocketTest, LargeWritesCompleteAgainstASlowReader)
{
    connect_pair();
    // 8388608 bytes, which the reader takes in at least 128 reads of up to 65536 bytes.
    const std::vector<char> data = pattern(8u << 20);
    std::vector<char> got;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the send buffer fill
        got = read_all(server, data.size(), 65536);
    });
    // The client socket is non-blocking: a full send buffer is waited out.
    EXPECT_EQ(socket_write(client, data.data(), static_cast<long>(data.size())), static_cast<long>(data.size()));
    // `got` is written by the reader thread and may be looked at only after the join.
    reader.join();
    // Compared inside EXPECT_TRUE, so that a failure does not print the contents of the two
    // vectors.
    EXPECT_TRUE(got == data);
}

TEST_F(SocketTest, APeerClosingMidBufferIsReported)
{
    connect_pair();
    const std::vector<char> data = pattern(100);
    ASSERT_EQ(socket_write(server, data.data(), 100), 100);
    // Closing right after the write loses nothing: TCP delivers the queued 100 bytes before it
    // reports the end of the stream.
    ASSERT_EQ(server_client_shutdown(&server), 0);
    EXPECT_EQ(server, nullptr);
    // The reader asked for 200 bytes: it gets the 100, then the close.
    const std::vector<char> got = read_all(client, 200);
    EXPECT_EQ(got, data);
    char buffer[200];
    EXPECT_EQ(socket_read_buf(client, buffer, sizeof buffer, 1), 0);
    EXPECT_NE(bx().find("returned sock closed [0]"), std::string::npos);
    int c = -1;
    EXPECT_EQ(socket_read_char(client, &c), -1);
}

TEST_F(SocketTest, WritingToAPeerThatWentAwayStopsShortWithoutKillingTheProcess)
{
    connect_pair();
    ASSERT_EQ(server_client_shutdown(&server), 0);
    // Gives the close time to reach the client's side before the first send.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<char> data = pattern(8u << 20);
    // A first send to a closed peer can still succeed, since the kernel only queues it; the peer's
    // reset makes later ones fail. The large buffer ensures that there are later ones. Such a send
    // normally raises SIGPIPE, which ends a process that does not handle it, so reaching the
    // checks is part of the test.
    const long sent = socket_write(client, data.data(), static_cast<long>(data.size()));
    EXPECT_LT(sent, static_cast<long>(data.size()));
    EXPECT_NE(bx().find("send("), std::string::npos);
    EXPECT_NE(bx().find("returned error ["), std::string::npos);
}

// ---------------------------------------------------------------------------
// Injected system calls

struct Injected {
    int sendCalls = 0;
    int pollInterrupts = 0;
    int nameLookups = 0;
    int connects = 0;
    size_t sendLimit = 7;
};
Injected injected;

ssize_t short_send(int fd, const void *buffer, size_t length, int flags)
{
    // The counter is compared before it is raised, so the second call fails: the interruption
    // comes after seven bytes have gone out, and a retry must neither repeat nor skip them.
    if (injected.sendCalls++ == 1) {
        errno = EINTR;
        return -1;
    }
    return ::send(fd, buffer, std::min(length, injected.sendLimit), flags);
}

int interrupted_poll(pollfd *fds, nfds_t count, int milliseconds)
{
    // Counts down to the real call: with 2, the first two waits fail with EINTR and the third one
    // polls. Below zero the test stays false, so later waits are real too.
    if (injected.pollInterrupts-- > 0) {
        errno = EINTR;
        return -1;
    }
    return ::poll(fds, count, milliseconds);
}

int unknown_names(const char *, const char *, const addrinfo *, addrinfo **)
{
    // Returns without touching the result pointer, as there is no address list to give.
    injected.nameLookups++;
    return EAI_NONAME;
}

int counted_lookup(const char *node, const char *service, const addrinfo *hints, addrinfo **result)
{
    injected.nameLookups++;
    return ::getaddrinfo(node, service, hints, result);
}

int counted_connect(int fd, const sockaddr *address, socklen_t length)
{
    injected.connects++;
    return ::connect(fd, address, length);
}

// Copies the table in use and lets `change` replace single entries, so that calls a test does not
// name stay as they were. The lambdas passed in capture nothing and therefore convert to the
// function pointer.
SocketOps ops_with(void (*change)(SocketOps &))
{
    SocketOps o = *socket_ops();
    change(o);
    return o;
}

TEST_F(SocketTest, ShortAndInterruptedSendsStillSendEverything)
{
    connect_pair();
    injected = {};
    const SocketOps o = ops_with([](SocketOps &x) { x.send = short_send; });
    socket_set_ops(&o);
    const std::vector<char> data = pattern(1000);
    EXPECT_EQ(socket_write(client, data.data(), 1000), 1000);
    // 142 sends of 7 bytes carry 994, one more carries the last 6, and the interrupted one makes
    // 144 calls, against a bound of 1000 / 7 = 142.
    EXPECT_GT(injected.sendCalls, 1000 / 7);
    socket_set_ops(nullptr);
    EXPECT_EQ(read_all(server, 1000), data);
}

TEST_F(SocketTest, InterruptedWaitsAreLoggedAndRetried)
{
    connect_pair();
    injected = {};
    injected.pollInterrupts = 2;
    const SocketOps o = ops_with([](SocketOps &x) { x.poll = interrupted_poll; });
    socket_set_ops(&o);
    // Sent before the read, so that the first poll that is not interrupted finds the byte at once.
    ASSERT_EQ(socket_write(server, "z", 1), 1);
    int c = -1;
    EXPECT_EQ(socket_read_char(client, &c), 0);
    EXPECT_EQ(c, 'z');
    char expected[64];
    // The log shows the descriptor plus one, then the time-out: descriptor 8 would give
    // "select(9,,,,1)".
    std::snprintf(expected, sizeof expected, "select(%d,,,,1) returned error [%d]", client->socket + 1, EINTR);
    const std::string log = bx();
    const size_t first = log.find(expected);
    ASSERT_NE(first, std::string::npos);
    // Searching on from just behind the first match finds the second line, one for each
    // interrupted wait.
    EXPECT_NE(log.find(expected, first + 1), std::string::npos);
}

TEST_F(SocketTest, AHostNameThatDoesNotResolveFailsWithoutConnecting)
{
    port = ephemeral_port();
    // A listener is up, so an attempt to connect would have a target; that makes the zero count of
    // connects below meaningful.
    ASSERT_EQ(server_setup(&listener, port.c_str()), 0);
    injected = {};
    const SocketOps o = ops_with([](SocketOps &x) {
        x.getaddrinfo = unknown_names;
        x.connect = counted_connect;
    });
    socket_set_ops(&o);
    EXPECT_EQ(client_setup(&client, port.c_str(), "no-such-host.invalid"), -1);
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(injected.nameLookups, 1);
    EXPECT_EQ(injected.connects, 0);
    EXPECT_NE(bx().find("host not found"), std::string::npos);
}

// A name whose answer moves to another network after the first lookup.
int moving_name(const char *node, const char *service, const addrinfo *hints, addrinfo **result)
{
    injected.nameLookups++;
    const bool moving = std::strcmp(node, "moving.test") == 0;
    // The counter has already been raised, so 1 means the first lookup. That one gives the
    // loopback address, and every later one an address that loopback_connect refuses. Other names
    // go through unchanged.
    return ::getaddrinfo(moving ? (injected.nameLookups == 1 ? "127.0.0.1" : "10.255.255.1") : node, service,
                         hints, result);
}

// Connects only within this computer; any other address is counted and
// refused, never tried.
int loopback_connect(int fd, const sockaddr *address, socklen_t length)
{
    const auto *to = reinterpret_cast<const sockaddr_in *>(address);
    if ((ntohl(to->sin_addr.s_addr) >> 24) != 127) {
        injected.connects++;
        errno = ECONNREFUSED;
        return -1;
    }
    return ::connect(fd, address, length);
}

TEST_F(SocketTest, AReconnectGoesToTheAddressFirstConnected)
{
    port = ephemeral_port();
    ASSERT_EQ(server_setup(&listener, port.c_str()), 0);
    injected = {};
    const SocketOps o = ops_with([](SocketOps &x) {
        x.getaddrinfo = moving_name;
        x.connect = loopback_connect;
    });
    socket_set_ops(&o);
    ASSERT_EQ(client_setup(&client, port.c_str(), "moving.test"), 0);
    Accepted first;
    ASSERT_EQ(server_check(listener, 5, keep_connection, &first), 7);
    server_client_shutdown(&first.connection);
    ASSERT_EQ(client_reset(&client), 0);
    Accepted second;
    ASSERT_EQ(server_check(listener, 5, keep_connection, &second), 7);
    server = second.connection;
    expect_exchange(client, server);
    // The record still holds the name as the caller gave it, although the reconnect did not
    // resolve it again.
    EXPECT_STREQ(client->host, "moving.test");
    EXPECT_EQ(injected.nameLookups, 1);
    // Counts only refused addresses outside 127.x, not the successful connects.
    EXPECT_EQ(injected.connects, 0);
}

struct HostCase {
    const char *host;
    bool byName;
    const char *address;  // dotted result, null when resolution fails
};

TEST_F(SocketTest, DottedAddressesAreNotResolvedByName)
{
    const HostCase cases[] = {
        {"127.0.0.1", false, "127.0.0.1"},
        {"10.1.2.3", false, "10.1.2.3"},
        {"127.1", false, "127.0.0.1"},
        {"192.168.7", false, "192.168.0.7"},
        {"localhost", true, "127.0.0.1"},  // from the hosts file
        {"256.1.1.1", true, nullptr},
        {"1.2.3.4.5", true, nullptr},
        {"1..2", true, nullptr},
        {"12", true, nullptr},
        {"", true, nullptr},
    };
    for (const HostCase &c : cases) {
        injected = {};
        // True only for "localhost", which needs the real resolver. The other cases get the
        // failing one, so an unexpected lookup is counted and goes nowhere.
        const bool real = c.address && c.byName;
        // The unary plus turns each lambda into a function pointer; the two lambdas have different
        // types, and the conditional needs a common one.
        const SocketOps o = ops_with(real ? +[](SocketOps &x) { x.getaddrinfo = counted_lookup; }
                                          : +[](SocketOps &x) { x.getaddrinfo = unknown_names; });
        socket_set_ops(&o);
        in_addr address = {};
        const short rc = socket_host_address(c.host, &address);
        EXPECT_EQ(injected.nameLookups, c.byName ? 1 : 0) << c.host;
        if (!c.address) {
            EXPECT_EQ(rc, -1) << c.host;
            continue;
        }
        ASSERT_EQ(rc, 0) << c.host;
        char text[INET_ADDRSTRLEN];
        EXPECT_STREQ(inet_ntop(AF_INET, &address, text, sizeof text), c.address) << c.host;
    }
}

TEST_F(SocketTest, ServicesGiveTheirPorts)
{
    // No service, an empty one and "0" quietly give the default 9860. An unknown name gives it too
    // but is logged, while a number above 65535 is refused with -1.
    const struct {
        const char *service;
        long port;
        bool logged;
    } cases[] = {
        {nullptr, 9860, false}, {"", 9860, false},   {"0", 9860, false},
        {"5000", 5000, false},  {"65535", 65535, false}, {"echo", 7, false},
        {"no-such-service", 9860, true},  {"77777", -1, true},
    };
    for (const auto &c : cases) {
        // Emptied for each case, so that `logged` speaks of this call alone.
        spit("bx.log", "");
        EXPECT_EQ(socket_service_port(c.service), c.port) << (c.service ? c.service : "(null)");
        EXPECT_EQ(!bx().empty(), c.logged) << (c.service ? c.service : "(null)");
    }
    EXPECT_NE(slurp("error.log").find("(4C01:1)"), std::string::npos);
}

TEST(SocketTimeout, ProfileTextGivesSeconds)
{
    // A leading number counts even with text behind it, as in "20s". Zero, a negative number, text
    // without a number and null all fall back to 300 seconds.
    const struct {
        const char *text;
        long seconds;
    } cases[] = {{"300", 300}, {"15", 15}, {"0", 300}, {"", 300}, {"abc", 300}, {"-4", 300}, {"20s", 20},
                 {nullptr, 300}};
    for (const auto &c : cases)
        EXPECT_EQ(socket_timeout_value(c.text), c.seconds) << (c.text ? c.text : "(null)");
}

TEST_F(SocketTest, BlockingModeFailuresAreLogged)
{
    // A record with descriptor -1 makes the system calls fail without needing a connection.
    ClientSocket bad = {};
    bad.socket = -1;
    EXPECT_EQ(socket_block(&bad, 1), -1);
    // Blocking mode 1 means the non-blocking flag is off, hence the &0 in the log line.
    EXPECT_NE(bx().find("ioctlsocket(-1, FIONBIO, &0) returned error ["), std::string::npos);
    EXPECT_EQ(socket_close(&bad), -1);
    EXPECT_NE(bx().find("closesocket() returned error ["), std::string::npos);
}

} // namespace

// ---------------------------------------------------------------------------
// Encrypted sessions: the same calls over TLS

namespace {

// Adds a TLS server to the plain fixture. The order is load_server, connect_pair, begin: the
// session needs the loaded key pair and a connection that already stands. After that the tests use
// the same socket calls as on a plain connection.
class TlsSocketTest : public SocketTest {
protected:
    void TearDown() override
    {
        // Ends the client's session while the server's side still exists. The base class tests the
        // pointer again, so this relies on client_shutdown clearing it.
        if (client)
            client_shutdown(&client);
        tls_server_free(tls);
        SocketTest::TearDown();
    }
    // The server's pair in the test's folder, loaded.
    void load_server()
    {
        pair = test_support::tls_make_pair(path("server"));
        ASSERT_FALSE(pair.fingerprint.empty());
        std::string why;
        tls = tls_server_load(pair.certFile.c_str(), pair.keyFile.c_str(), why);
        ASSERT_NE(tls, nullptr) << why;
    }
    // Begins the session on both ends of accepted and client.
    void begin(ClientSocket *accepted)
    {
        std::string serverWhy, clientWhy;
        short serverRc = -9;
        // Each side of the handshake waits for messages from the other, so the two cannot run one
        // after the other in a single thread.
        std::thread side([&] { serverRc = tls_server_accept(tls, accepted, 5000, serverWhy); });
        const short clientRc = tls_client_start(client, hcTlsPin(), clientWhy);
        // Joined before the assertions: a failed ASSERT returns at once, and destroying a thread
        // that was not joined ends the process. The join also makes serverRc and serverWhy ready
        // to read.
        side.join();
        ASSERT_EQ(clientRc, 0) << clientWhy;
        ASSERT_EQ(serverRc, 0) << serverWhy;
    }
    // Gives the client the fingerprint of the pair made for this test, which is how it recognises
    // the server.
    HcTlsPin hcTlsPin() const
    {
        HcTlsPin pin;
        pin.fingerprint = pair.fingerprint;
        return pin;
    }
    test_support::TlsPair pair;
    HcTlsServer *tls = nullptr;
};

} // namespace

TEST_F(TlsSocketTest, TheSameCallsMoveTheSameBytesAndTimeOutAlike)
{
    load_server();
    connect_pair();
    begin(server);
    EXPECT_EQ(socket_is_tls(client), 1);
    EXPECT_EQ(socket_is_tls(server), 1);
    expect_exchange(client, server);
    char buffer[16] = {};
    int c = -1;

    // A silent peer: reads time out as on a plain connection.
    EXPECT_EQ(socket_read_char(client, &c), -1);
    EXPECT_EQ(socket_read_buf(client, buffer, sizeof buffer, 1), 0);
    EXPECT_EQ(socket_read_buf(client, buffer, sizeof buffer, 0), -1);
    // 1 while the session is open with nothing to read; the same call gives 0 at the end of the
    // test, after the peer has closed.
    EXPECT_EQ(socket_peer_quiet(client), 1);

    // 8 MB against a slow reader, in records of the session's size.
    const std::vector<char> data = pattern(8u << 20);
    std::vector<char> got;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        got = read_all(server, data.size(), 65536);
    });
    EXPECT_EQ(socket_write(client, data.data(), static_cast<long>(data.size())), static_cast<long>(data.size()));
    reader.join();
    EXPECT_TRUE(got == data);

    // The peer ends the session: the rest, then the close.
    ASSERT_EQ(socket_write(server, data.data(), 100), 100);
    ASSERT_EQ(server_client_shutdown(&server), 0);
    // Asking for 200 bytes when 100 were sent makes the reader run into the close, which must not
    // cost any of the bytes before it.
    EXPECT_EQ(read_all(client, 200), std::vector<char>(data.begin(), data.begin() + 100));
    EXPECT_EQ(socket_read_buf(client, buffer, sizeof buffer, 1), 0);
    EXPECT_EQ(socket_peer_quiet(client), 0);
}

TEST_F(TlsSocketTest, AResetBeginsANewSessionWithTheSameServer)
{
    load_server();
    connect_pair();
    begin(server);
    Accepted again;
    std::string why;
    short serverRc = -9;
    // client_reset both connects and begins the new session before it returns, so the accepting
    // side has to run in its own thread. serverRc stays -9 if no connection was accepted.
    std::thread side([&] {
        if (server_check(listener, 5, keep_connection, &again) == 7)
            serverRc = tls_server_accept(tls, again.connection, 5000, why);
    });
    ASSERT_EQ(client_reset(&client), 0);
    side.join();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(serverRc, 0) << why;
    EXPECT_EQ(socket_is_tls(client), 1);
    EXPECT_EQ(socket_write(client, "again", 5), 5);
    char buffer[8] = {};
    EXPECT_EQ(socket_read_buf(again.connection, buffer, sizeof buffer, 1), 5);
    EXPECT_STREQ(buffer, "again");
    server_client_shutdown(&again.connection);
}

// The client's first flight sent more slowly than the server answers it:
// the answer is already waiting when the library would read the server's
// first record in the same call.
ssize_t slow_send(int fd, const void *buffer, size_t length, int flags)
{
    const ssize_t n = ::send(fd, buffer, length, flags);
    // Sleeps after the bytes have gone out, which gives the server time to answer before the
    // client's library goes on to read.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return n;
}

// A server that refuses in plain words at the client's first bytes is
// quoted, also when its words came before the client's library read.
TEST_F(TlsSocketTest, APlainRefusalIsQuotedWhenItCameBeforeTheFirstRead)
{
    // Made only for the fingerprint the client needs; no TLS server is loaded, because the
    // server's side of this test speaks plain text.
    pair = test_support::tls_make_pair(path("server"));
    ASSERT_FALSE(pair.fingerprint.empty());
    const SocketOps slow = ops_with([](SocketOps &x) { x.send = slow_send; });
    for (const SocketOps *ops : {static_cast<const SocketOps *>(nullptr), &slow}) {
        SCOPED_TRACE(ops ? "the refusal waits when the library reads" : "the refusal comes after");
        connect_pair();
        std::thread side([this] {
            char first[5];
            // Waits for the start of the client's first message, so that the refusal answers it as
            // a real server's would. The 26 bytes include the line end, which the quoted message
            // below leaves out.
            if (socket_read_buf(server, first, sizeof first, 1) > 0)
                socket_write(server, "421 too many connections\r\n", 26);
        });
        socket_set_ops(ops);
        std::string why;
        EXPECT_EQ(tls_client_start(client, hcTlsPin(), why), -1);
        socket_set_ops(nullptr);
        side.join();
        EXPECT_EQ(why, "the compute server answered without TLS: \"421 too many connections\"");
        // Everything is closed at the end of each round, because connect_pair sets up a new
        // listener, client and accepted end for the next one.
        client_shutdown(&client);
        server_client_shutdown(&server);
        server_shutdown(&listener);
    }
}

TEST(TlsFingerprint, WrittenAsTheUserMay)
{
    // The form every accepted spelling is brought to: 64 lower-case hex digits for 32 bytes.
    // Colons, blanks, a tab and capitals are allowed in the input, but 31 or 33 bytes or a label
    // in front are not.
    const std::string hex = "9d9ecec48300d52c9e2a556a4cfd94d728e29c19b156720c91e4cf27527d8b5d";
    const struct {
        const char *text;
        short rc;
    } cases[] = {
        {"9D:9E:CE:C4:83:00:D5:2C:9E:2A:55:6A:4C:FD:94:D7:28:E2:9C:19:B1:56:72:0C:91:E4:CF:27:52:7D:8B:5D", 0},
        {"9d9ecec48300d52c9e2a556a4cfd94d728e29c19b156720c91e4cf27527d8b5d", 0},
        {" 9d9e cec4 8300 d52c 9e2a 556a 4cfd 94d7 28e2 9c19 b156 720c 91e4 cf27 527d 8b5d\t", 0},
        {"9d9ecec48300d52c9e2a556a4cfd94d728e29c19b156720c91e4cf27527d8b", -1}, // 31 bytes
        {"9d9ecec48300d52c9e2a556a4cfd94d728e29c19b156720c91e4cf27527d8b5d00", -1},
        {"sha256 Fingerprint=9D:9E", -1},
        {"", -1},
    };
    for (const auto &c : cases) {
        // Filled beforehand to show that a refused text clears the output and does not leave an
        // old fingerprint in it.
        std::string out = "stale";
        EXPECT_EQ(tls_fingerprint_parse(c.text, out), c.rc) << c.text;
        EXPECT_EQ(out, c.rc == 0 ? hex : "") << c.text;
    }
    std::string none;
    EXPECT_EQ(tls_fingerprint_parse(nullptr, none), -1);
}
