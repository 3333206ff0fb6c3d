/*
 * port_net.cpp -- TCP over IPv4 on POSIX sockets.
 */
#include "port/port_net.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

// Wraps IPv4 TCP calls behind plain descriptors and four-byte addresses. Addresses stay in network
// byte order from resolving to connecting, while ports arrive in host order and are swapped on the
// way into the socket address. A client resolves a name, makes a socket and connects; a server
// makes a socket, binds, listens and accepts. Nothing is remembered between calls and no
// descriptor is closed here, even after a failure, so closing stays with the caller.
static struct sockaddr_in net_address(const unsigned char addr[4], int port)
{
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons((uint16_t)port);
    memcpy(&sa.sin_addr, addr, 4);
    return sa;
}

int port_net_tcp_socket(void)
{
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

int port_net_resolve(const char *name, unsigned char addr[4])
{
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
        return -1;
    // The hints ask for AF_INET alone, which makes this cast valid; of several addresses the first
    // is taken.
    const struct sockaddr_in *sa = (const struct sockaddr_in *)found->ai_addr;
    memcpy(addr, &sa->sin_addr, 4);
    freeaddrinfo(found);
    return 0;
}

int port_net_bind(int fd, const unsigned char addr[4], int port)
{
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return -1;
    struct sockaddr_in sa = net_address(addr, port);
    return bind(fd, (const struct sockaddr *)&sa, sizeof sa);
}

int port_net_listen(int fd, int backlog) { return listen(fd, backlog); }

int port_net_accept(int fd, unsigned char peer[4])
{
    for (;;) {
        struct sockaddr_in sa;
        socklen_t len = sizeof sa;
        int s = accept4(fd, (struct sockaddr *)&sa, &len, SOCK_CLOEXEC);
        if (s >= 0) {
            memcpy(peer, &sa.sin_addr, 4);
            return s;
        }
        if (errno == EINTR)
            continue;
        // EAGAIN means a non-blocking listener with no connection queued. After the poll the loop
        // accepts again, since another thread may have taken the connection meanwhile.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR)
            return -1;
    }
}

int port_net_peer_name(const unsigned char addr[4], char *name, size_t size)
{
    struct sockaddr_in sa = net_address(addr, 0);
    // Without NI_NAMEREQD an address that has no name would succeed with its dotted text.
    return getnameinfo((const struct sockaddr *)&sa, sizeof sa, name, (socklen_t)size, nullptr, 0,
                       NI_NAMEREQD) == 0
               ? 0
               : -1;
}

int port_net_connect(int fd, const unsigned char addr[4], int port)
{
    struct sockaddr_in sa = net_address(addr, port);
    if (connect(fd, (const struct sockaddr *)&sa, sizeof sa) == 0)
        return 0;
    // The kernel carries on connecting after EINTR, and a second connect would only report
    // EALREADY. A non-blocking socket gets here through EINPROGRESS.
    if (errno != EINTR && errno != EINPROGRESS)
        return -1;
    /* The connection goes on in the background: wait for its outcome. */
    for (;;) {
        struct pollfd p = {fd, POLLOUT, 0};
        int n = poll(&p, 1, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        int err = 0;
        socklen_t len = sizeof err;
        // Writable means only that the attempt has ended. A refused connection shows up as
        // ECONNREFUSED in SO_ERROR, and is moved to errno for the caller.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            return -1;
        if (err != 0) {
            errno = err;
            return -1;
        }
        return 0;
    }
}

int port_net_set_keepalive(int fd)
{
    int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

int port_net_wait_readable(int fd, int timeout_ms)
{
    struct pollfd p = {fd, POLLIN, 0};
    int n = poll(&p, 1, timeout_ms);
    if (n < 0)
        return -1;
    // Hang-ups and socket errors count as ready too, so the next recv may return 0 or fail.
    return n > 0 ? 1 : 0;
}

ssize_t port_net_recv(int fd, void *buf, size_t len) { return recv(fd, buf, len, 0); }

ssize_t port_net_send(int fd, const void *buf, size_t len)
{
    // May accept fewer than len bytes; the caller sends the rest.
    return send(fd, buf, len, MSG_NOSIGNAL);
}
