/*
 * TCP sockets on loopback against a python3 peer (tests/tov/com_peer.py),
 * and the C-shell command runner with Debian's csh as the product's shell.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/log_recorder.h"
#include "tov/tov_com.h"
#include "tov/tov_unix.h"

// Checks the tov__com_ calls from outside the process: sockets talk to a python3 child, and
// tov__com_system runs a real csh. One peer object serves all socket tests in lock step, with a
// command written to its input and an answer line read back, so an answer left unread would be
// taken for the reply to the next command. For incoming connections our side listens first and
// then tells the peer to dial with a named behaviour. The shell tests use a temporary product
// folder that is set up once for their suite.
extern char **environ;

namespace {

/* The python3 peer: commands go to its standard input, answers come back
 * one line each. */
class peer {
  public:
    peer()
    {
        const char *src = getenv("CORELUMETH_SOURCE_DIR");
        std::string script = std::string(src ? src : ".") + "/tests/tov/com_peer.py";
        const char *python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        int to_child[2], from_child[2];
        // With O_CLOEXEC the child loses the pipe ends it should not have, while the dup2 actions
        // below give it plain copies as descriptors 0 and 1. If the child kept the write end of
        // its own input, it would not see the end of that input when we close ours.
        if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&fa, from_child[1], 1);
        char *argv[] = {(char *)python, (char *)script.c_str(), nullptr};
        if (posix_spawnp(&pid_, python, &fa, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        // The child's ends are closed here as well. As long as this process held the write end of
        // the answer pipe, reading from a child that has died would block instead of reporting the
        // end.
        close(to_child[0]);
        close(from_child[1]);
        in_ = fdopen(to_child[1], "w");
        out_ = fdopen(from_child[0], "r");
    }
    // The order matters: closing in_ gives the peer the end of its input, and only then is it
    // waited for. Nothing kills it, so waiting first would hang with a peer that is still reading
    // commands.
    ~peer()
    {
        if (in_ != nullptr)
            fclose(in_);
        if (out_ != nullptr)
            fclose(out_);
        if (pid_ > 0) {
            int st;
            waitpid(pid_, &st, 0);
        }
    }
    /* Sends a command and gives the answer line. */
    std::string ask(const std::string &command)
    {
        // A stream on a pipe is buffered in full, so without the flush the command would stay here
        // while both sides wait for each other.
        fprintf(in_, "%s\n", command.c_str());
        fflush(in_);
        return answer();
    }
    std::string answer()
    {
        char buf[512];
        if (fgets(buf, sizeof buf, out_) == nullptr)
            return "";
        std::string line = buf;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }
    // Skips the five characters of the prefix, so "port 42017" gives 42017. An answer with nothing
    // after the prefix gives -1.
    int port_of(const std::string &command)
    {
        std::string a = ask(command);
        EXPECT_EQ(a.rfind("port ", 0), 0u) << a;
        return a.size() > 5 ? atoi(a.c_str() + 5) : -1;
    }

  private:
    // These defaults let the destructor run after the constructor has returned early: each part is
    // released just when it was really obtained.
    pid_t pid_ = -1;
    FILE *in_ = nullptr;
    FILE *out_ = nullptr;
};

peer &the_peer()
{
    static peer p;
    return p;
}

class ComNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
        // While this variable is set it decides the address for every host name, which keeps the
        // listening sockets on loopback.
        setenv("BRENIC_IP_ADDRESS", "127.0.0.1", 1);
        // Zero brings back the default delay, which HostAddress reads as 5.
        tov_com_set_short_delay_ms(0);
        /* Without MSG_NOSIGNAL a send to a closed peer would end the
         * process here. */
        signal(SIGPIPE, SIG_DFL);
    }
    void TearDown() override
    {
        unsetenv("BRENIC_IP_ADDRESS");
        tov_com_set_short_delay_ms(0);
    }
};

std::string local_address(int fd)
{
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    getsockname(fd, (sockaddr *)&sa, &len);
    char text[32];
    inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    return text;
}

int count_format(const std::string &format)
{
    int n = 0;
    for (const auto &r : log_recorder::records())
        n += r.text.find(format) != std::string::npos;
    return n;
}

/* Records at the warning level. */
int warnings()
{
    int n = 0;
    for (const auto &r : log_recorder::records())
        n += r.level == 4;
    return n;
}

/* A listening socket of ours with one python client connected to it:
 * accepts it and gives the new socket. */
int accepted_from_peer(const std::string &behaviour, std::string *host = nullptr)
{
    int port = 0, ls = -1;
    EXPECT_EQ(tov__com_create_socket(42000, 42100, &port, &ls), 0);
    // The kernel completes a connection to a listening socket before accept is called, so the peer
    // can answer first and the accept below finds the connection waiting. The listening socket is
    // closed afterwards without harm to the accepted one, which the caller has to close.
    EXPECT_EQ(the_peer().ask("dial " + std::to_string(port) + " " + behaviour), "ok");
    int s = -1;
    char name[256];
    EXPECT_EQ(tov__com_accept(ls, &s, name, sizeof name), 0);
    tov__unix_close_socket(ls);
    if (host != nullptr)
        *host = name;
    return s;
}

TEST_F(ComNetTest, HostAddress)
{
    EXPECT_STREQ(tov__com_host_addr("no.such.host.invalid"), "127.0.0.1");
    // 99 characters and the terminator fill the 100-byte buffer exactly, so this is the longest
    // address that is taken.
    setenv("BRENIC_IP_ADDRESS", std::string(99, '1').c_str(), 1);
    EXPECT_EQ(strlen(tov__com_host_addr("x")), 99u);
    /* 100 characters do not fit the 100-byte buffer with its terminator. */
    setenv("BRENIC_IP_ADDRESS", std::string(100, '1').c_str(), 1);
    EXPECT_EQ(tov__com_host_addr("x"), nullptr);
    EXPECT_EQ(log_recorder::count_check("strlen(ip_address) < sizeof(host_addr)"), 1);
    int port = 0, s = -1;
    EXPECT_EQ(tov__com_create_socket(42000, 42100, &port, &s), TOV_COM_ERR);

    unsetenv("BRENIC_IP_ADDRESS");
    EXPECT_STREQ(tov__com_host_addr("localhost"), "127.0.0.1");
    EXPECT_STREQ(tov__com_host_addr("127.0.0.9"), "127.0.0.9");
    EXPECT_EQ(tov__com_host_addr("no.such.host.invalid"), nullptr);
    EXPECT_EQ(tov__com_get_short_delay(), 5);

    /* Without the variable the socket listens on the host name's address. */
    std::string want = the_peer().ask("hostaddr");
    ASSERT_EQ(want.rfind("addr ", 0), 0u);
    ASSERT_EQ(tov__com_create_socket(42000, 42100, &port, &s), 0);
    EXPECT_EQ(local_address(s), want.substr(5));
    tov__unix_close_socket(s);
}

TEST_F(ComNetTest, BusyFirstPort)
{
    int held = the_peer().port_of("hold");
    int port = 0, s = -1;
    ASSERT_EQ(tov__com_create_socket(held, held + 10, &port, &s), 0);
    EXPECT_EQ(port, held + 1);
    EXPECT_EQ(local_address(s), "127.0.0.1");
    int busy = 0;
    for (const auto &r : log_recorder::records())
        busy += r.level == 4 && r.text == "Port " + std::to_string(held) + " is busy\n";
    EXPECT_EQ(busy, 1);
    EXPECT_EQ(warnings(), 1);

    /* A live listener on every port of the range. */
    log_recorder::clear();
    int s2 = -1, port2 = 0;
    // The upper end of the range is not tried: held belongs to the peer and held + 1 to s, which
    // gives the two warnings, and held + 2 is left alone.
    EXPECT_EQ(tov__com_create_socket(held, held + 2, &port2, &s2), TOV_COM_ERR_NO_PORT);
    EXPECT_EQ(warnings(), 2);
    EXPECT_EQ(log_recorder::count_check("status == 0"), 1);
    /* The first port is tried even when the range is empty. */
    log_recorder::clear();
    EXPECT_EQ(tov__com_create_socket(held, held, &port2, &s2), TOV_COM_ERR_NO_PORT);
    EXPECT_EQ(warnings(), 1);
    tov__unix_close_socket(s);
    EXPECT_EQ(the_peer().ask("release " + std::to_string(held)), "ok");

    /* A port held only by closed connections is free again. */
    int first = -1;
    ASSERT_EQ(tov__com_create_socket(held, held + 10, &port, &first), 0);
    EXPECT_EQ(port, held);
    EXPECT_EQ(the_peer().ask("dial " + std::to_string(port) + " silent"), "ok");
    int conn = -1;
    char name[64];
    ASSERT_EQ(tov__com_accept(first, &conn, name, sizeof name), 0);
    tov__unix_close_socket(conn); /* we close first: TIME_WAIT on our side */
    tov__unix_close_socket(first);
    int again = -1;
    // The range contains the single port held, so success means that this very port was bound
    // again. On Linux a port with connections in TIME_WAIT can be bound for listening when
    // SO_REUSEADDR is set.
    ASSERT_EQ(tov__com_create_socket(held, held + 1, &port, &again), 0);
    EXPECT_EQ(port, held);
    tov__unix_close_socket(again);
    EXPECT_EQ(tov__com_create_socket(1, 2, nullptr, &again), TOV_COM_ERR);
}

TEST_F(ComNetTest, AcceptNamesThePeer)
{
    std::string host;
    int s = accepted_from_peer("closenow", &host);
    ASSERT_GE(s, 0);
    EXPECT_EQ(host, "localhost");
    int on = 0;
    socklen_t len = sizeof on;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, &len), 0);
    EXPECT_EQ(on, 1);
    EXPECT_NE(fcntl(s, F_GETFD) & FD_CLOEXEC, 0);
    tov__unix_close_socket(s);

    /* A buffer too short for the name: cut, after the assertion record. */
    int port = 0, ls = -1;
    ASSERT_EQ(tov__com_create_socket(42000, 42100, &port, &ls), 0);
    ASSERT_EQ(the_peer().ask("dial " + std::to_string(port) + " closenow"), "ok");
    char name[5];
    ASSERT_EQ(tov__com_accept(ls, &s, name, sizeof name), 0);
    EXPECT_STREQ(name, "loca");
    EXPECT_EQ(log_recorder::count_check("(int)strlen(hostent->h_name) < host_name_len"), 1);
    tov__unix_close_socket(s);
    /* Not a listening socket. */
    EXPECT_EQ(tov__com_accept(ls + 1000, &s, name, sizeof name), TOV_COM_ERR_ACCEPT);
    tov__unix_close_socket(ls);
}

TEST_F(ComNetTest, ConnectAndProbe)
{
    int port = the_peer().port_of("serve");
    for (const char *host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        int s = -1;
        // The first argument is the timeout and the second the number of attempts, as the check
        // texts further down confirm.
        ASSERT_EQ(tov__com_connect(10, 3, host, port, &s), 0);
        EXPECT_GE(s, 0);
        EXPECT_NE(fcntl(s, F_GETFD) & FD_CLOEXEC, 0);
        tov__unix_close_socket(s);
        int result = -2;
        EXPECT_EQ(tov__com_try_connect(0, 1, host, port, &result), 0);
        EXPECT_GE(result, 0);
    }
    the_peer().ask("release " + std::to_string(port));

    int closed = the_peer().port_of("free");
    int s = 7;
    // Two attempts are made but the refusal is recorded once, so the record belongs to the call as
    // a whole and not to each attempt.
    EXPECT_EQ(tov__com_connect(0, 2, "127.0.0.1", closed, &s), TOV_COM_ERR_CONNECT);
    EXPECT_EQ(count_format("connect:" + std::string(strerror(ECONNREFUSED))), 1);
    int result = 7;
    // For a probe a refused connection is a normal result: the status stays 0 and the -1 is in
    // result, so a caller has to look at both.
    EXPECT_EQ(tov__com_try_connect(0, 2, "127.0.0.1", closed, &result), 0);
    EXPECT_EQ(result, -1);
    /* No attempt at all. */
    log_recorder::clear();
    EXPECT_EQ(tov__com_connect(0, 0, "127.0.0.1", closed, &s), TOV_COM_ERR_CONNECT);
    int connect_records = 0;
    for (const auto &r : log_recorder::records())
        connect_records += r.type == "INTERNAL" && r.text.rfind("connect:", 0) == 0;
    EXPECT_EQ(connect_records, 1);
    result = 7;
    EXPECT_EQ(tov__com_try_connect(0, 0, "127.0.0.1", closed, &result), 0);
    EXPECT_EQ(result, -1);

    /* The argument checks, in their order. */
    log_recorder::clear();
    // The attempts are checked before the timeout: with both at -1 the record names num_retries,
    // and the second call, with a valid count, gets as far as the timeout. The host name and the
    // result pointer come after these.
    EXPECT_EQ(tov__com_connect(-1, -1, nullptr, 1, nullptr), TOV_COM_ERR);
    EXPECT_EQ(tov__com_connect(-1, 1, nullptr, 1, nullptr), TOV_COM_ERR);
    EXPECT_EQ(tov__com_connect(1, 1, nullptr, 1, nullptr), TOV_COM_ERR);
    EXPECT_EQ(tov__com_try_connect(1, 1, "127.0.0.1", 1, nullptr), TOV_COM_ERR);
    EXPECT_EQ(log_recorder::checks(),
              (std::vector<std::string>{"num_retries >=0", "timeout >=0",
                                        "((unsigned int)(hostname) > 1000)",
                                        "((unsigned int)(ret_sd) > 1000)"}));
    unsetenv("BRENIC_IP_ADDRESS");
    EXPECT_EQ(tov__com_connect(0, 1, "no.such.host.invalid", 1, &s), TOV_COM_ERR);
}

TEST_F(ComNetTest, FullReadAcrossPausesAndFailures)
{
    char buf[64];
    int s = accepted_from_peer("pauses");
    auto start = std::chrono::steady_clock::now();
    // The 30 bytes arrive in pieces, and the call has to go on until it has all of them. The
    // elapsed time checked below shows that it really waited through the pauses.
    ASSERT_EQ(tov__com_full_read(s, buf, 30), 0);
    EXPECT_EQ(std::string(buf, 30), "012345678911234567892123456789");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(tov__com_full_read(s, buf, 0), 0);
    tov__unix_close_socket(s);

    /* A silent peer: no data within the (lowered) short delay. */
    tov_com_set_short_delay_ms(300);
    s = accepted_from_peer("silent");
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(tov__com_full_read(s, buf, 10), TOV_COM_ERR_CLOSED);
    // Running into the delay gives the same status as a closed connection, so a caller cannot tell
    // the two apart. The limit is far above the 300 ms to allow for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    tov__unix_close_socket(s);
    tov_com_set_short_delay_ms(0);

    s = accepted_from_peer("close");
    EXPECT_EQ(tov__com_full_read(s, buf, 10), TOV_COM_ERR_CLOSED);
    tov__unix_close_socket(s);

    /* A peer that sends more than asked: exactly the length, the rest at
     * the next read. */
    s = accepted_from_peer("more");
    // The fill character marks bytes that were not written: after reading 8 the ninth is still #,
    // so the call stores no more than was asked for even though more has arrived.
    memset(buf, '#', sizeof buf);
    ASSERT_EQ(tov__com_full_read(s, buf, 8), 0);
    EXPECT_EQ(std::string(buf, 9), "ABCDEFGH#");
    ASSERT_EQ(tov__com_full_read(s, buf, 12), 0);
    EXPECT_EQ(std::string(buf, 13), "IJKLMNOPQRST#");

    log_recorder::clear();
    EXPECT_EQ(tov__com_full_read(s, buf, -1), TOV_COM_ERR);
    EXPECT_EQ(tov__com_full_read(s, nullptr, 4), TOV_COM_ERR);
    EXPECT_EQ(log_recorder::checks(),
              (std::vector<std::string>{"length >= 0", "((unsigned int)(buffer) > 1000)"}));
    tov__unix_close_socket(s);
    EXPECT_EQ(tov__com_full_read(s, buf, 4), TOV_COM_ERR_RECV);
}

TEST_F(ComNetTest, WriteToSlowAndClosedPeers)
{
    // 64 MiB is far more than the socket buffers usually hold, so with a slow reader the data
    // cannot go out in one piece and the write has to continue where it stopped.
    const int size = 64 << 20;
    std::vector<char> data(size);
    // Unsigned wrap-around and the top byte give a varied pattern (1 gives 158), so that lost or
    // exchanged blocks change the checksum.
    for (int i = 0; i < size; i++)
        data[i] = (char)(i * 2654435761u >> 24);
    int s = accepted_from_peer("slowread " + std::to_string(size));
    ASSERT_EQ(tov__com_write(s, data.data(), size), 0);
    unsigned long crc = crc32(0, (const Bytef *)data.data(), (uInt)size);
    EXPECT_EQ(the_peer().answer(), "got " + std::to_string(size) + " " + std::to_string(crc));
    tov__unix_close_socket(s);

    /* A peer that has closed: 5010, and the process lives on. */
    s = accepted_from_peer("closenow");
    int status = 0;
    // The first writes may succeed because the kernel just buffers them until the peer's reset
    // arrives, so the error is awaited over several writes, with a limit that keeps the loop from
    // running forever.
    for (int i = 0; i < 50 && status == 0; i++)
        status = tov__com_write(s, data.data(), 1 << 20);
    EXPECT_EQ(status, TOV_COM_ERR_CLOSED);
    /* The reset is reported once; from then on the pipe is broken. */
    EXPECT_EQ(tov__com_write(s, data.data(), 1000), TOV_COM_ERR_CLOSED);
    tov__unix_close_socket(s);

    log_recorder::clear();
    EXPECT_EQ(tov__com_write(s, data.data(), -1), TOV_COM_ERR);
    EXPECT_EQ(tov__com_write(s, nullptr, 1), TOV_COM_ERR);
    EXPECT_EQ(log_recorder::checks().size(), 2u);
    // The descriptor is already closed, yet zero bytes succeed, while a single byte on the next
    // line fails.
    EXPECT_EQ(tov__com_write(s, data.data(), 0), 0);
    EXPECT_EQ(tov__com_write(s, data.data(), 1), TOV_COM_ERR_SEND); /* closed descriptor */
    EXPECT_EQ(count_format("System write call error"), 1);
}

/* The command runner with "<edir>/nv/bin/csh": the product folder is taken
 * from BRENIC_EDIR at its first use, so this suite sets it first. */
class ComSystemTest : public ::testing::Test {
protected:
    static std::string edir;
    // Runs once before the first test of the suite. mkdtemp writes the final name into its
    // argument, which is why the template is an array and not a literal.
    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/com_system_XXXXXX";
        edir = mkdtemp(tmpl);
        setenv("BRENIC_EDIR", edir.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        std::string cmd = "rm -rf " + edir;
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    void SetUp() override
    {
        log_recorder::install();
        log_recorder::clear();
    }
    static std::string slurp(const std::string &path)
    {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};
std::string ComSystemTest::edir;

TEST_F(ComSystemTest, RunsThroughTheProductShell)
{
    /* No shell yet. */
    tov__unix_test_forget_csh();
    EXPECT_EQ(tov__com_system("true"), TOV_UNIX_ERR);
    EXPECT_EQ(count_format(edir + "/nv/bin/csh does not exist"), 1);

    ASSERT_EQ(mkdir((edir + "/nv").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((edir + "/nv/bin").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/usr/bin/csh", (edir + "/nv/bin/csh").c_str()), 0);
    // The first lookup failed, so it has to be forgotten again before the new link can be found.
    tov__unix_test_forget_csh();

    std::string out = edir + "/out.txt";
    /* A C-shell line: "set" and the ":t" modifier. */
    ASSERT_EQ(tov__com_system(("   set x = /a/hello; echo $x:t > " + out).c_str()), 0);
    EXPECT_EQ(slurp(out), "hello\n");
    /* Backslashes reach the shell as slashes. */
    ASSERT_EQ(tov__com_system(("echo a\\b\\c > " + out).c_str()), 0);
    EXPECT_EQ(slurp(out), "a/b/c\n");
    /* The line is one argument of the shell: quotes and blanks stay. */
    ASSERT_EQ(tov__com_system(("echo 'x  y' \"z\" > " + out).c_str()), 0);
    EXPECT_EQ(slurp(out), "x  y z\n");

    // The exit code itself is lost: the caller learns that the command failed, not that it
    // returned 3.
    EXPECT_EQ(tov__com_system("exit 3"), TOV_UNIX_ERR);
    // The parts add up to 2559: 5 for the echo and its blank, 3 for the redirection, the path, and
    // letters for the rest. With its terminator this fills 2560 bytes, and the one letter added
    // further down is refused.
    std::string longest = "echo " + std::string(2554 - out.size() - 3, 'q') + " > " + out;
    ASSERT_EQ(longest.size(), 2559u);
    EXPECT_EQ(tov__com_system(longest.c_str()), 0);
    // The shell's echo adds a line break, hence one more than the number of letters.
    EXPECT_EQ(slurp(out).size(), 2554 - out.size() - 3 + 1);
    log_recorder::clear();
    EXPECT_EQ(tov__com_system((longest + "q").c_str()), TOV_COM_ERR);
    EXPECT_EQ(log_recorder::count_check("strlen(command) < 2560"), 1);
    EXPECT_EQ(tov__com_system(nullptr), TOV_COM_ERR);
    EXPECT_EQ(log_recorder::count_check("((unsigned int)(command) > 1000)"), 1);
}

} // namespace
