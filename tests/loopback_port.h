// A port on the loopback interface where nothing listens (the kernel's
// choice of a free one, given back at once): for a server a test starts, or
// for a connection that must find no one.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A socket bound to a free loopback port of the kernel's choice, its port
// in *port; listening when backlog is above 0.
inline int test_bind_loopback(int *port, int backlog)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    *port = ntohs(a.sin_port);
    if (backlog > 0)
        listen(fd, backlog);
    return fd;
}

inline int test_free_loopback_port()
{
    int port = 0;
    close(test_bind_loopback(&port, 0));
    return port;
}

// A socket connected to the loopback port; -1 when nobody listens there.
inline int test_dial_loopback(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
