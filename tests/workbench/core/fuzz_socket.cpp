// Fuzz target of the TCP endpoint's reads and its parsers. The input's
// first part (up to its first NUL) is given to the service-to-port, host
// address and time-out parsers (host names are never resolved: the name
// lookup is replaced by one that finds nothing). The rest scripts a peer
// through the replaceable system calls: each wait and each receive takes a
// control byte (ready, time-out, interrupted, would block, closed, error or
// a short transfer of the bytes that follow), and a further byte chooses
// the next read (one byte, a buffer with or without waiting, a wait). A
// read must never report more bytes than it was given room for.

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "fuzz_files.h"
#include "hc_socket.h"

namespace {

struct Script {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t at = 0;
    bool next(uint8_t *b)
    {
        if (at >= size)
            return false;
        *b = data[at++];
        return true;
    }
} g_script;

int fakePoll(struct pollfd *fds, nfds_t count, int)
{
    uint8_t c;
    if (!g_script.next(&c))
        return (int)count; /* a peer out of script is ready, and then closes */
    switch (c % 4) {
    case 0: errno = EINTR; return -1;
    case 1: return 0;
    case 2: errno = EBADF; return -1;
    default: fds[0].revents = fds[0].events; return 1;
    }
}

ssize_t fakeRecv(int, void *buffer, size_t length, int)
{
    uint8_t c;
    if (!g_script.next(&c))
        return 0;
    switch (c % 6) {
    case 0: errno = EAGAIN; return -1;
    case 1: errno = EINTR; return -1;
    case 2: return 0;
    case 3: errno = ECONNRESET; return -1;
    default: {
        size_t n = std::min<size_t>({length, (size_t)(c / 6) + 1, g_script.size - g_script.at});
        memcpy(buffer, g_script.data + g_script.at, n);
        g_script.at += n;
        return (ssize_t)n;
    }
    }
}

int noAddress(const char *, const char *, const struct addrinfo *, struct addrinfo **result)
{
    *result = nullptr;
    return EAI_NONAME;
}

void noFree(struct addrinfo *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzfiles::scratchDir("fuzz_socket");
    static int fd = open("/dev/null", O_RDONLY);
    SocketOps ops = *socket_ops();
    ops.poll = fakePoll;
    ops.recv = fakeRecv;
    ops.getaddrinfo = noAddress;
    ops.freeaddrinfo = noFree;
    socket_set_ops(&ops);

    const uint8_t *nul = (const uint8_t *)memchr(data, 0, size);
    const size_t textLength = nul != nullptr ? (size_t)(nul - data) : size;
    const std::string text((const char *)data, textLength);
    long port = socket_service_port(text.c_str());
    if (port != -1 && (port < 1 || port > 65535))
        abort();
    in_addr address;
    socket_host_address(text.c_str(), &address);
    if (socket_timeout_value(text.c_str()) <= 0)
        abort();

    g_script = Script{data, size, nul != nullptr ? textLength + 1 : size};
    ClientSocket record{};
    record.socket = fd;
    char buffer[64];
    for (int steps = 0; steps < 256; steps++) {
        uint8_t op;
        if (!g_script.next(&op))
            break;
        int c = -1;
        long n = 0;
        switch (op % 4) {
        case 0:
            if (socket_read_char(&record, &c) == 0 && (c < 0 || c > 255))
                abort();
            break;
        case 1:
        case 2:
            n = socket_read_buf(&record, buffer, 1 + (op >> 2) % (long)sizeof buffer, op % 4 == 1);
            if (n > 1 + (op >> 2) % (long)sizeof buffer)
                abort();
            break;
        default:
            socket_wait_read(&record, 0);
            break;
        }
    }
    socket_set_ops(nullptr);
    return 0;
}
