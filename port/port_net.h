/*
 * port_net.h -- TCP over IPv4 on POSIX sockets.
 *
 * Nothing needs starting.  Every socket is close-on-exec.  Sends never raise
 * SIGPIPE: a peer that has gone gives EPIPE or ECONNRESET instead.  Waits use
 * poll, so any descriptor number works.  Calls that fail return -1 and leave
 * errno as the system set it.
 */
#ifndef PORT_NET_H
#define PORT_NET_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

/* A new TCP socket (close-on-exec), or -1. */
int port_net_tcp_socket(void);

/* The IPv4 address of a host name (a name or a dotted address) into addr[4];
 * 0, or -1 when it cannot be resolved. */
int port_net_resolve(const char *name, unsigned char addr[4]);

/* bind(2) to addr:port with SO_REUSEADDR set first, so that a port held only
 * by closed connections can be taken again (a live listener still holds
 * it).  0 or -1. */
int port_net_bind(int fd, const unsigned char addr[4], int port);

int port_net_listen(int fd, int backlog);

/* accept(2) of a close-on-exec socket, retried after EINTR; on a
 * non-blocking listener it waits for a connection instead of spinning.  The
 * peer's IPv4 address goes to peer[4].  The socket, or -1. */
int port_net_accept(int fd, unsigned char peer[4]);

/* The host name of an IPv4 address into name (size bytes) when the system
 * knows one: 0, or -1 when there is none. */
int port_net_peer_name(const unsigned char addr[4], char *name, size_t size);

/* connect(2) to addr:port; an interrupted connect is waited for.  0 or -1. */
int port_net_connect(int fd, const unsigned char addr[4], int port);

int port_net_set_keepalive(int fd);

/* Waits until fd is readable: 1 readable (or at its end), 0 after timeout_ms,
 * -1 on an error (EINTR included, for the caller to retry). */
int port_net_wait_readable(int fd, int timeout_ms);

/* recv(2) and send(2) (the latter with MSG_NOSIGNAL). */
ssize_t port_net_recv(int fd, void *buf, size_t len);
ssize_t port_net_send(int fd, const void *buf, size_t len);

#endif
