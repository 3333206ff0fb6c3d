/*
 * tov_com_net.cpp -- TCP sockets and the C-shell command runner.
 *
 * The functions keep no state besides the host address buffer and the short
 * delay; every call works on the sockets it is given or creates.
 */
#include "tov/tov_com.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "port/port_net.h"
#include "tov/tov_assert.h"
#include "tov/tov_unix.h"

enum {
    COM_ADDR_BUF = 100,      /* the host address text holds 99 characters */
    COM_HOST_NAME_BUF = 101, /* the own host name: up to 100 characters */
    // Room for the peer's full name, so that tov__com_accept can cut it to the caller's length
    // itself.
    COM_PEER_NAME_BUF = 1025,
    COM_BACKLOG = 5,
    COM_SHORT_DELAY = 5,     /* seconds */
    COM_COMMAND_BUF = 2560   /* a command is shorter */
};

// Each thread has its own buffer. The pointer tov__com_host_addr returns leads here, so the
// thread's next successful call overwrites the text; callers parse or copy it at once.
static thread_local char com_host_address[COM_ADDR_BUF];
// Unlike the address buffer this is one value for all threads; tov__com_full_read reads it before
// each wait.
static int com_short_delay_ms = COM_SHORT_DELAY * 1000;

// Zero or a negative value brings back the default of 5000 ms.
void tov_com_set_short_delay_ms(int ms)
{
    com_short_delay_ms = ms > 0 ? ms : COM_SHORT_DELAY * 1000;
}

// The built-in 5 seconds; a delay set in milliseconds does not show here.
int tov__com_get_short_delay(void) { return COM_SHORT_DELAY; }

// The environment variable wins over host_name, which is then neither checked nor resolved. Its
// text is returned unparsed, so callers must still test that it is a dotted address.
const char *tov__com_host_addr(const char *host_name)
{
    const char *forced = tov__unix_getenv("BRENIC_IP_ADDRESS");
    if (forced != nullptr) {
        // Strictly less, because the copy below includes the terminating zero.
        TOV_CHECK(strlen(forced) < sizeof com_host_address,
                  "strlen(ip_address) < sizeof(host_addr)", nullptr);
        memcpy(com_host_address, forced, strlen(forced) + 1);
        return com_host_address;
    }
    TOV_CHECK_PTR(host_name, nullptr);
    unsigned char addr[4];
    if (port_net_resolve(host_name, addr) != 0)
        return nullptr;
    snprintf(com_host_address, sizeof com_host_address, "%u.%u.%u.%u", addr[0], addr[1], addr[2],
             addr[3]);
    return com_host_address;
}

/* The four numbers of a dotted IPv4 text, or false. */
static bool com_dotted(const char *text, unsigned char addr[4])
{
    unsigned int a, b, c, d;
    if (sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d) != 4 || a > 255 || b > 255 || c > 255 ||
        d > 255)
        return false;
    addr[0] = (unsigned char)a;
    addr[1] = (unsigned char)b;
    addr[2] = (unsigned char)c;
    addr[3] = (unsigned char)d;
    return true;
}

// Tries the ports from first_port up to, but not including, end_port: 5000 and 5003 give 5000,
// 5001, 5002. first_port is tried even when end_port is not above it. *port and *sock are written
// only on success; each failure after the socket exists closes it.
int tov__com_create_socket(int first_port, int end_port, int *port, int *sock)
{
    TOV_CHECK_PTR(port, TOV_COM_ERR);
    TOV_CHECK_PTR(sock, TOV_COM_ERR);
    // ms is the listening socket here, not a time.
    int ms = port_net_tcp_socket();
    if (ms < 0) {
        tov__log_assert("ms>=0", __FILE__, __LINE__);
        tov__log_syserr("socket", __FILE__, __LINE__);
        return TOV_COM_ERR_SOCKET;
    }
    char host[COM_HOST_NAME_BUF];
    if (tov__unix_get_host_name(host, sizeof host) != 0) {
        tov__log_assert("status >= 0", __FILE__, __LINE__);
        tov__log_syserr("gethostname", __FILE__, __LINE__);
        tov__unix_close_socket(ms);
        return TOV_COM_ERR;
    }
    const char *dotted = tov__com_host_addr(host);
    unsigned char addr[4];
    if (dotted == nullptr || !com_dotted(dotted, addr)) {
        status_check(__FILE__, __LINE__);
        tov__unix_close_socket(ms);
        return TOV_COM_ERR;
    }
    int try_port = first_port;
    bool bound = false;
    for (;;) {
        // The range test keeps a number outside 0 to 65535 away from port_net_bind; it counts as a
        // failed try and the search goes on.
        if (try_port >= 0 && try_port <= 65535 && port_net_bind(ms, addr, try_port) == 0) {
            bound = true;
            break;
        }
        tov__log_write("WARNING", TOV_MSG("GENERAL", "Port %d is busy\n"), try_port);
        // Tested before the increment, so end_port itself is never tried.
        if (try_port >= end_port - 1)
            break;
        try_port++;
    }
    if (!bound) {
        tov__log_assert("status == 0", __FILE__, __LINE__);
        tov__log_syserr("bind", __FILE__, __LINE__);
        tov__unix_close_socket(ms);
        return TOV_COM_ERR_NO_PORT;
    }
    if (port_net_listen(ms, COM_BACKLOG) != 0) {
        tov__log_syserr("listen", __FILE__, __LINE__);
        tov__unix_close_socket(ms);
        return TOV_COM_ERR_NO_PORT;
    }
    *port = try_port;
    *sock = ms;
    return 0;
}

int tov__com_accept(int sock, int *new_sock, char *host_name, int host_name_len)
{
    TOV_CHECK_PTR(new_sock, TOV_COM_ERR);
    TOV_CHECK_PTR(host_name, TOV_COM_ERR);
    TOV_CHECK(host_name_len > 0, "host_name_len > 0", TOV_COM_ERR);
    unsigned char peer[4];
    int s = port_net_accept(sock, peer);
    if (s < 0) {
        tov__log_syserr("accept", __FILE__, __LINE__);
        return TOV_COM_ERR_ACCEPT;
    }
    char name[COM_PEER_NAME_BUF];
    // A peer without a name is still accepted, under the name "Unknown".
    if (port_net_peer_name(peer, name, sizeof name) != 0)
        snprintf(name, sizeof name, "%s", "Unknown");
    int len = (int)strlen(name);
    // A name that is too long is logged and cut, not refused: with host_name_len 8, a name of 14
    // characters keeps its first 7 and the zero.
    if (len > host_name_len - 1) {
        tov__log_assert("(int)strlen(hostent->h_name) < host_name_len", __FILE__, __LINE__);
        len = host_name_len - 1;
    }
    memcpy(host_name, name, (size_t)len);
    host_name[len] = '\0';
    // host_name is already filled by now, but on failure the socket is closed and *new_sock stays
    // untouched, so the caller has nothing to close.
    if (port_net_set_keepalive(s) != 0) {
        tov__log_assert("status == 0", __FILE__, __LINE__);
        tov__log_syserr("setsockopt", __FILE__, __LINE__);
        tov__unix_close_socket(s);
        return TOV_COM_ERR_SOCKET;
    }
    *new_sock = s;
    return 0;
}

/*
 * The attempts of connect and try-connect: each a new socket connected to
 * the host's address; with keep the first connected socket is handed out,
 * without it is closed at once.  *sock_p is the connected socket's number or
 * -1.  Returns 0, 5001 or 5003; *last_errno is the error of the last failed
 * attempt (0 when none failed).
 */
static int com_attempts(int timeout, int attempts, const char *host, int port, int *sock_p,
                        bool keep, int *last_errno)
{
    // Zero attempts are allowed: the loop is skipped and the result is status 0 with *sock_p -1.
    TOV_CHECK(attempts >= 0, "num_retries >=0", TOV_COM_ERR);
    TOV_CHECK(timeout >= 0, "timeout >=0", TOV_COM_ERR);
    TOV_CHECK(TOV_PTR_OK(host), "((unsigned int)(hostname) > 1000)", TOV_COM_ERR);
    TOV_CHECK(TOV_PTR_OK(sock_p), "((unsigned int)(ret_sd) > 1000)", TOV_COM_ERR);
    *sock_p = -1;
    *last_errno = 0;
    unsigned char addr[4];
    // A dotted host is used as it stands. Any other text goes through tov__com_host_addr, where
    // BRENIC_IP_ADDRESS can replace it.
    if (!com_dotted(host, addr)) {
        const char *dotted = tov__com_host_addr(host);
        if (dotted == nullptr || !com_dotted(dotted, addr)) {
            status_check(__FILE__, __LINE__);
            return TOV_COM_ERR;
        }
    }
    for (int i = 0; i < attempts; i++) {
        // POSIX leaves a socket's state unspecified after a failed connect, so no attempt reuses
        // an earlier one. Failing to create a socket ends the attempts at once.
        int sd = port_net_tcp_socket();
        if (sd < 0) {
            tov__log_assert("sd >= 0", __FILE__, __LINE__);
            tov__log_syserr("socket", __FILE__, __LINE__);
            return TOV_COM_ERR_SOCKET;
        }
        if (port_net_connect(sd, addr, port) == 0) {
            if (!keep)
                tov__unix_close_socket(sd);
            *sock_p = sd;
            return 0;
        }
        *last_errno = errno;
        // errno was saved before this call, since closing may change it.
        tov__unix_close_socket(sd);
    }
    // Status 0 although nothing connected: the callers tell the cases apart by *sock_p.
    return 0;
}

int tov__com_connect(int timeout, int attempts, const char *host, int port, int *sock)
{
    int last_errno = 0;
    int status = com_attempts(timeout, attempts, host, port, sock, true, &last_errno);
    if (status != 0)
        return status;
    // Here, unlike in tov__com_try_connect, a host that could not be reached is an error. On
    // success the caller owns the open socket.
    if (*sock >= 0)
        return 0;
    tov__log_write("INTERNAL", TOV_MSG("GENERAL", "connect:%s"), strerror(last_errno));
    return TOV_COM_ERR_CONNECT;
}

// An unreachable host is an answer, not an error: status 0 with *result -1. A value of 0 or more
// means only that a connection was made; that socket is already closed and its number must not be
// used.
int tov__com_try_connect(int timeout, int attempts, const char *host, int port, int *result)
{
    int last_errno = 0;
    return com_attempts(timeout, attempts, host, port, result, false, &last_errno);
}

// Returns 0 only when all length bytes have arrived. The delay limits each wait, not the whole
// read, so a slow sender that keeps sending does not time out. A timeout gives the same status as
// a closed peer, and bytes received before a failure remain in buffer.
int tov__com_full_read(int sock, char *buffer, int length)
{
    TOV_CHECK_PTR(buffer, TOV_COM_ERR);
    TOV_CHECK(length >= 0, "length >= 0", TOV_COM_ERR);
    int got = 0;
    while (got < length) {
        int ready = port_net_wait_readable(sock, com_short_delay_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            tov__log_syserr("poll", __FILE__, __LINE__);
            return TOV_COM_ERR_RECV;
        }
        if (ready == 0)
            return TOV_COM_ERR_CLOSED;
        ssize_t n = port_net_recv(sock, buffer + got, (size_t)(length - got));
        if (n == 0)
            return TOV_COM_ERR_CLOSED;
        if (n < 0) {
            // A socket reported readable may still have nothing to deliver; going round again
            // waits in port_net_wait_readable instead of failing.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            tov__log_syserr("recv", __FILE__, __LINE__);
            return TOV_COM_ERR_RECV;
        }
        got += (int)n;
    }
    return 0;
}

int tov__com_write(int sock, const char *data, int length)
{
    TOV_CHECK_PTR(data, TOV_COM_ERR);
    TOV_CHECK(length >= 0, "length >= 0", TOV_COM_ERR);
    int sent = 0;
    while (sent < length) {
        // A send may take only part: if 600 of 1000 bytes go out, the next round sends the other
        // 400 from data + 600.
        ssize_t n = port_net_send(sock, data + sent, (size_t)(length - sent));
        if (n >= 0) {
            sent += (int)n;
            continue;
        }
        if (errno == EINTR)
            continue;
        /* A peer that has closed: the pipe is broken, or it answered with a
         * reset. */
        if (errno == EPIPE || errno == ECONNRESET)
            return TOV_COM_ERR_CLOSED;
        // Kept because logging may change errno, and the status below depends on it.
        int err = errno;
        tov__log_syserr("write", __FILE__, __LINE__);
        return err == EAGAIN || err == EWOULDBLOCK ? TOV_COM_ERR_WOULD_BLOCK : TOV_COM_ERR_SEND;
    }
    return 0;
}

int tov__com_system(const char *command)
{
    TOV_CHECK_PTR(command, TOV_COM_ERR);
    // Leading blanks are dropped before the length check, so they do not count towards the limit.
    while (*command == ' ' || *command == '\t')
        command++;
    TOV_CHECK(strlen(command) < COM_COMMAND_BUF, "strlen(command) < 2560", TOV_COM_ERR);
    char line[COM_COMMAND_BUF];
    tov__unix_convert_backslash_to_slash(command, line);
    char *csh = nullptr;
    TOV_TRY(tov__unix_get_csh_path(&csh));
    // With -f csh skips its startup file, so the user's own settings do not affect the command; -c
    // takes line as the command text.
    const char *argv[] = {csh, "-cf", line, nullptr};
    tov_unix_run_opts opts = {-1, -1, -1, 0, 0, 1};
    int exit_code = 0;
    TOV_TRY(tov__unix_run(argv, &opts, &exit_code));
    // The caller learns only that the command failed; its exit code is not passed on.
    if (exit_code != 0)
        return TOV_TRACED(TOV_UNIX_ERR);
    return 0;
}
